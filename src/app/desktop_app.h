// The windowed game: an SDL window (540 x 960 by default, resizable) showing the 1080 x 1920
// canvas letterboxed, on a steady clock paced to the target frame rate.
//
// runDesktop() is what `pebbleshot` runs without --headless. DesktopApp lets the benchmark
// and the tests drive the same runtime a frame at a time.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/cli.h"

namespace pb {
class World;
}

namespace pb::app {

struct DesktopConfig {
    int width = 540;
    int height = 960;
    bool hidden = false;
    // Sleep to the target frame rate; off for measuring how fast frames can be drawn.
    bool paced = true;
    // GLES 3.0 instead of GL 3.3 core (PB_GL=es also asks for it).
    bool gles = false;
    // Play the scene's sound and rumble through SDL; off keeps the world's own back ends.
    bool devices = true;
    // Print "READY: the first frame is on screen" on stdout after the first presented frame
    // (the window tests and the rendering benchmark wait for it).
    bool announceReady = true;
    // Called once after the first presented frame (the web page drops its loading text).
    std::function<void()> onFirstFrame;
    // The drawable's safe insets in pixels (left, right, top, bottom): what a phone's notch,
    // corners and home bar cover. None on a desktop window; the page reads the browser's.
    std::function<std::array<float, 4>()> safeInsets;
};

struct ViewGeometry;

// Per-frame timings for the overlay and the benchmark.
struct FrameTimes {
    double lastMs = 0;     // start of a frame's work to its swap returning
    double averageMs = 0;  // over the last 120 frames
    double p90Ms = 0;
    double maxMs = 0;
    double fps = 0;  // frames per second of wall time over the last 120 frames
    long frames = 0;
};

class DesktopApp {
public:
    DesktopApp(const Options& options, DesktopConfig config = {});
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Opens SDL, the window, the renderer and the devices and loads the first scene. On
    // failure prints why (and, without a display, points at --headless) and returns the
    // exit status; 0 when ready.
    int open();
    // One frame: events, the world's frame, drawing, the screenshot when due, the swap.
    // False once the run is over (quit, --seconds reached, screenshot written, or an error).
    bool step();
    // Runs frames until the end; returns the exit status.
    int run();
    int exitStatus() const { return status_; }

    World& world();
    const FrameTimes& times() const;
    // The window, what is drawn into and the game's letterboxed view inside it.
    const ViewGeometry& geometry() const;
    // The application pause (going to the background) and resume, once per change.
    void setPaused(bool paused);
    bool overlayShown() const;
    void setOverlayShown(bool shown);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int status_ = 0;
};

// The whole desktop game for the command line; returns the process's exit status.
int runDesktop(const Options& options);

}  // namespace pb::app
