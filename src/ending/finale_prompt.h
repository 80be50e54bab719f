// A short line that tells the player what the finale wants (tap the chicken, shoot the
// ducks), shown while the finale waits for it and shown again and again until the player
// acts. It lives on a canvas inside the finale's own prefab, under the chicken or the
// gallery whose wait it follows.
#pragma once

#include "platform/component.h"

namespace pb {

class TypeRegistry;

class FinalePrompt : public Component {
    PB_COMPONENT(FinalePrompt, Component)
public:
    Ref<GameObject> prompt;  // the widgets shown and hidden: the line, a pointing hand
    float showFor = 2.5f;    // seconds each showing lasts
    float hideFor = 1.0f;    // seconds between two showings
    int timesShown = 0;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void update() override;

    // The finale above waits for the player: a chicken called in and not yet flying, or a
    // gallery open with ducks standing; never once the level is won or lost.
    bool finaleWaits() const;

private:
    Routine cycle();
    void show(bool shown);
    RoutineHandle cycle_;
    bool cycling_ = false;
};

void registerFinalePromptTypes(TypeRegistry& registry);

}  // namespace pb
