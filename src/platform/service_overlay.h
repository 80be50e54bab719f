// What the outside services put on the window, drawn over the game as interface widgets on
// canvases above every other, laid out on the whole screen: the banner strip on the bottom
// edge and the MREC box in the middle (each keeps taps off what it covers), and, on a modal
// canvas that holds the whole game while it shows, the full-screen ad with its countdown and
// close control and the review card. Only the window turns it on; headless runs draw
// nothing and their ads close by themselves (a test may turn it on to see what a player
// would).
#pragma once

#include <array>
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
    // The modal layer: active while a full-screen ad or the review card shows.
    GameObject* modalRoot() const { return modal_.get(); }
    // The banner and MREC views (active while they show).
    GameObject* banner() const { return banner_.get(); }
    GameObject* mrec() const { return mrec_.get(); }
    GameObject* fullScreenAd() const { return full_.get(); }
    // The close control of the full-screen ad and the review card's dismiss control.
    GameObject* closeControl() const { return close_.get(); }
    GameObject* reviewCard() const { return card_.get(); }
    // The card's answers: its stars (one to five) and "Not now".
    GameObject* reviewStar(int stars) const {
        return stars >= 1 && stars <= 5 ? stars_[size_t(stars - 1)].get() : nullptr;
    }
    GameObject* reviewNotNow() const { return notNow_.get(); }

    void input() override;
    void endFrame() override;

private:
    void refresh();
    AdSimulator* simulator() const;

    Ref<GameObject> root_, modal_, full_, close_, banner_, mrec_, card_, reviewDim_, notNow_;
    std::array<Ref<GameObject>, 5> stars_;
    Ref<Text> title_, tagline_, countdown_, bannerText_, reviewTitle_, reviewHint_;
    Ref<Image> fullCard_, timer_, bannerBack_;
    int shownFormat_ = -1;
    // What the trace was last told of each card.
    std::string tracedFull_;
    bool tracedMrec_ = false, tracedReview_ = false;
};

}  // namespace pb
