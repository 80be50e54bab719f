// What the outside services put on the window, drawn over the game as interface widgets on
// a canvas above every other: the full-screen ad with its countdown and close control, the
// banner strip at the bottom, the MREC box in the middle, and the review card. Each of them
// keeps taps off the game below. Only the window turns it on; headless runs draw nothing
// and their ads close by themselves.
#pragma once

#include <string>

#include "platform/ref.h"
#include "platform/world.h"

namespace pb {

class AdSimulator;
class GameObject;
class Image;
class Text;

class ServiceOverlay final : public WorldSystem {
public:
    using WorldSystem::WorldSystem;

    // Builds the widgets (kept across scene loads), makes the simulator's ads wait for the
    // close control and lets the review prompt show its card.
    void enable();
    bool enabled() const { return root_.get() != nullptr; }
    GameObject* root() const { return root_.get(); }
    // The close control of the full-screen ad and the review card's dismiss control.
    GameObject* closeControl() const { return close_.get(); }
    GameObject* reviewCard() const { return card_.get(); }

    void input() override;
    void endFrame() override;

private:
    void refresh();
    AdSimulator* simulator() const;

    Ref<GameObject> root_, full_, close_, banner_, mrec_, card_;
    Ref<Text> title_, tagline_, countdown_, bannerText_;
    Ref<Image> fullCard_, timer_, bannerBack_;
    int shownFormat_ = -1;
    // What the trace was last told of each card.
    std::string tracedFull_;
    bool tracedMrec_ = false, tracedReview_ = false;
};

}  // namespace pb
