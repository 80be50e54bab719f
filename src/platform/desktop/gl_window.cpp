/*
 * Opens an SDL window with an OpenGL context and keeps the two together until close(). open()
 * creates the window, then the context, makes it current and loads the GL entry points, each step
 * needing the one before. window_ and context_ are null while nothing is open, and the size
 * queries, swap() and description() test them before use.
 */
#include "platform/desktop/gl_window.h"

#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "platform/desktop/gl.h"

namespace pb::desktop {

bool GlWindow::open(const WindowConfig& config, std::string* error) {
    // Reopening drops the old window and context first, so a failure further down leaves nothing
    // open.
    close();
    const char* want = std::getenv("PB_GL");
    gles_ = config.gles || (want && std::strcmp(want, "es") == 0);
    // The attributes must be set before SDL_CreateWindow, and the reset clears values left by an
    // earlier open().
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles_ ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles_ ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Asked for explicitly: EGL lists 10-bit colour configurations first.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                               config.height, flags);
    if (!window_) {
        if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        if (error)
            *error = std::string("cannot create an OpenGL ") + (gles_ ? "ES 3.0" : "3.3 core") +
                     " context: " + SDL_GetError();
        close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // No vsync exists on the virtual display and the loop paces itself; failing is fine.
    SDL_GL_SetSwapInterval(0);
    std::string missing;
    if (!gl::load(&missing)) {
        if (error) *error = "the OpenGL driver lacks " + missing;
        close();
        return false;
    }
    return true;
}

// The context goes before the window it was made for. Nulling both pointers makes a second call do
// nothing, so the destructor may follow an explicit close().
void GlWindow::close() {
    if (context_) SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

unsigned GlWindow::windowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }

// Gives 0 by 0 when no window is open.
void GlWindow::drawableSize(int& w, int& h) const {
    w = h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
}

void GlWindow::windowSize(int& w, int& h) const {
    w = h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
}

void GlWindow::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

// Asks the driver, so the context must be current; a null answer becomes "?" because a std::string
// cannot be built from null.
std::string GlWindow::description() const {
    if (!context_) return "no context";
    auto str = [](GLenum name) {
        const GLubyte* s = gl::glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_RENDERER) + ", " + str(GL_VERSION);
}

}  // namespace pb::desktop
