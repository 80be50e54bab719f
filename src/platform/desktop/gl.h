// OpenGL entry points for the renderer, loaded at run time through SDL_GL_GetProcAddress
// once a context is current. Only the GLES 3.0 header is included, so using anything a
// phone's GLES 3.0 lacks fails to compile; the same calls run on desktop GL 3.3 core.
//
// The pointers live in pb::gl so that they cannot stand in for libGL's own exported
// symbols; code that draws says `using namespace pb::gl;`.
#pragma once

// Turns one table of type and name pairs into OpenGL function pointers. PB_GL_FUNCTIONS passes
// each pair to a macro chosen by its user: here that macro makes a declaration, in gl.cpp first a
// definition and then a lookup by name, so the three cannot drift apart. The pointers start as
// null, so load() has to succeed before drawing code calls through them. GL_GLES_PROTOTYPES must
// be 0 before gl3.h is included: the header then supplies the function types and constants but
// does not declare functions under the names that the pointers use.
#define GL_GLES_PROTOTYPES 0
#include <string>

#include <GLES3/gl3.h>

// To use another OpenGL function, add its pair here; nothing else needs to change. For example
// X(PFNGLCLEARPROC, glClear) becomes `extern PFNGLCLEARPROC glClear;` below, a null pointer of
// that type in gl.cpp, and a lookup of the string "glClear" in load(). An entry is a requirement
// too: load() fails if the driver does not supply it, even when no drawing code calls it. The
// order matters only for which missing name is reported first. Each line but the last ends in a
// backslash, because the table is a single macro.
#define PB_GL_FUNCTIONS(X)                                         \
    X(PFNGLGETSTRINGPROC, glGetString)                             \
    X(PFNGLGETERRORPROC, glGetError)                               \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                         \
    X(PFNGLVIEWPORTPROC, glViewport)                               \
    X(PFNGLSCISSORPROC, glScissor)                                 \
    X(PFNGLENABLEPROC, glEnable)                                   \
    X(PFNGLDISABLEPROC, glDisable)                                 \
    X(PFNGLCLEARPROC, glClear)                                     \
    X(PFNGLCLEARCOLORPROC, glClearColor)                           \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)             \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                             \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                             \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                     \
    X(PFNGLCULLFACEPROC, glCullFace)                               \
    X(PFNGLFRONTFACEPROC, glFrontFace)                             \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                         \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                           \
    X(PFNGLREADPIXELSPROC, glReadPixels)                           \
    X(PFNGLFLUSHPROC, glFlush)                                     \
    X(PFNGLFINISHPROC, glFinish)                                   \
    X(PFNGLCREATESHADERPROC, glCreateShader)                       \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                       \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                     \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                         \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)               \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                       \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                     \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                       \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                         \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)             \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                     \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)           \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                             \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                             \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                             \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                             \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                             \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)               \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                           \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                     \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                           \
    X(PFNGLBUFFERDATAPROC, glBufferData)                           \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                     \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)           \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                 \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)         \
    X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)         \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                           \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)         \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                         \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                   \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                         \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                     \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                   \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                           \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)

namespace pb::gl {

// extern, so that files including this header share the one set of pointers defined in gl.cpp and
// filled by load().
#define PB_GL_DECLARE(type, name) extern type name;
PB_GL_FUNCTIONS(PB_GL_DECLARE)
#undef PB_GL_DECLARE

// Fills every pointer from the current context. False when one is missing; `missing` then
// names the first one that is.
bool load(std::string* missing = nullptr);

}  // namespace pb::gl
