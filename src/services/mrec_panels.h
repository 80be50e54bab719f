// The MREC belongs to the panel it is shown with (the death panel): MrecPanel on that panel
// takes the MREC down when the panel goes, whichever way it goes (a retry, the skip key, a
// win that replaces it, the level's root destroyed). MrecCover on a card that can open over
// that panel (the settings card, the win panel) keeps the MREC off the screen while the card
// shows, so the ad never sits over the card's controls; it comes back when the card closes.
#pragma once

#include "platform/component.h"

namespace pb {

class MrecPanel : public Component {
    PB_COMPONENT(MrecPanel, Component)
public:
    void fields(FieldVisitor&) override {}
    void onDisable() override;
};

class MrecCover : public Component {
    PB_COMPONENT(MrecCover, Component)
public:
    void fields(FieldVisitor&) override {}
    void onEnable() override;
    void onDisable() override;

private:
    bool covering_ = false;
};

}  // namespace pb
