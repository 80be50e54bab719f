/*
 * Shows and hides a prompt in turn while the chicken or gallery above it waits for the player.
 * Each update compares that wait with cycling_ and acts only on a change, starting the endless
 * cycle or stopping it.
 */
#include "ending/finale_prompt.h"

#include "ending/finale_targets.h"
#include "ending/gallery.h"
#include "game/signals.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace pb {

void FinalePrompt::fields(FieldVisitor& v) {
    v.field("prompt", prompt);
    v.field("showFor", showFor);
    v.field("hideFor", hideFor);
    v.field("timesShown", timesShown);
}

void FinalePrompt::awake() { show(false); }

bool FinalePrompt::finaleWaits() const {
    if (game::signals().levelWon.ask() || game::signals().levelLost.ask()) return false;
    // The nearest owner decides: with a chicken above, the gallery is not asked.
    if (const BouncyChicken* c = getComponentInParent<BouncyChicken>()) return c->isWaitingForTheShot();
    if (const EndingGallery* g = getComponentInParent<EndingGallery>()) return g->isWaitingForShots();
    return false;
}

void FinalePrompt::update() {
    const bool waits = finaleWaits();
    if (waits && !cycling_) {
        cycling_ = true;
        cycle_ = startRoutine(cycle());
    } else if (!waits && cycling_) {
        cycling_ = false;
        // The cycle never returns by itself, and it may be stopped in the middle of a showing, so
        // the prompt has to be hidden here as well.
        stopRoutine(cycle_);
        show(false);
    }
}

void FinalePrompt::show(bool shown) {
    if (GameObject* p = prompt.get()) p->setActive(shown);
}

Routine FinalePrompt::cycle() {
    for (;;) {
        show(true);
        ++timesShown;
        const Text* line = prompt ? prompt->getComponentInChildren<Text>(true) : nullptr;
        world().trace().event("prompt").field("text", line ? line->text : std::string()).field("times", timesShown);
        co_await wait(showFor);
        show(false);
        co_await wait(hideFor);
    }
}

void registerFinalePromptTypes(TypeRegistry& r) { r.add<FinalePrompt>(); }

}  // namespace pb
