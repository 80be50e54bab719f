/*
 * Defines the function pointers listed in gl.h as null, then fills them by asking SDL for each
 * name in turn, stopping at the first name that is not found.
 */
#include "platform/desktop/gl.h"

#include <SDL.h>

namespace pb::gl {

#define PB_GL_DEFINE(type, name) type name = nullptr;
PB_GL_FUNCTIONS(PB_GL_DEFINE)
#undef PB_GL_DEFINE

bool load(std::string* missing) {
#define PB_GL_LOAD(type, name)                                   \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name)); \
    if (!name) {                                                 \
        if (missing) *missing = #name;                           \
        return false;                                            \
    }
    PB_GL_FUNCTIONS(PB_GL_LOAD)
#undef PB_GL_LOAD
    return true;
}

}  // namespace pb::gl
