// An SDL window with an OpenGL 3.3 core (or OpenGL ES 3.0) context and the entry points
// loaded. SDL's video subsystem must be up before open().
#pragma once

#include <string>

struct SDL_Window;

namespace pb::desktop {

struct WindowConfig {
    std::string title = "Pebbleshot";
    int width = 540;
    int height = 960;
    bool resizable = true;
    bool hidden = false;
    // GLES 3.0 instead of GL 3.3 core; PB_GL=es in the environment asks for it too.
    bool gles = false;
};

class GlWindow {
public:
    GlWindow() = default;
    ~GlWindow() { close(); }
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    // False with SDL's reason on failure; nothing stays open then.
    bool open(const WindowConfig& config, std::string* error);
    void close();
    bool isOpen() const { return window_ != nullptr; }

    SDL_Window* sdl() const { return window_; }
    unsigned windowId() const;
    bool gles() const { return gles_; }
    // Size in pixels of what is drawn into (may differ from the window size on high-DPI).
    void drawableSize(int& width, int& height) const;
    void windowSize(int& width, int& height) const;
    void swap();
    // "llvmpipe (LLVM 15.0.6, 256 bits), 4.5 (Core Profile) Mesa 22.3.6", for the log.
    std::string description() const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool gles_ = false;
};

}  // namespace pb::desktop
