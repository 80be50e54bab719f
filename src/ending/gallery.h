// The shooting gallery finale: one of several arrangements of ducks behind doors; each
// duck knocked down flies its amount of coins, and the finale ends when none stands.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/text3d.h"

namespace pb {

class TypeRegistry;

class EndingGallery : public Component {
    PB_COMPONENT(EndingGallery, Component)
public:
    static Ref<EndingGallery> instance;
    static constexpr float kRecount = 0.1f;
    static constexpr float kWinDelay = 0.5f;

    std::vector<Ref<GameObject>> allObstacleVariations;  // alternative arrangements of ducks
    std::vector<Ref<GameObject>> doors;                  // each with an "Open" tween
    Ref<GameObject> galleryHolder;
    int totalTargets = 0;
    bool hasCleared = false;
    bool hadMoreThanZeroInTheStarting = false;
    Ref<GameObject> groupOfDucksParent;  // the arrangement chosen

    void fields(FieldVisitor& v) override;
    void awake() override;
    void update() override;

    // Shows the gallery with a random arrangement (bound in data to the level's first tap).
    void showGallery();
    // The character reached the end of its path.
    void openTheDoor();
    int returnTheTotalGalleryDucks() const { return totalTargets; }
    // The doors have opened and not a duck has fallen yet: the player is to shoot them.
    bool isWaitingForShots() const {
        return doorsOpened_ && !hasCleared && totalTargets > 0 && totalTargets >= ducksAtFirst_;
    }

private:
    int countDucks() const;
    Routine recount();
    bool shown_ = false;
    bool doorsOpened_ = false;
    int ducksAtFirst_ = 0;
};

// One duck; its parent carries the "Fall" tween.
class EndingTarget : public Component {
    PB_COMPONENT(EndingTarget, Component)
public:
    Ref<GameObject> hitFx;
    Ref<Text3D> txt;
    std::vector<int> allPossibleAmounts;
    int amount = 0;
    bool hasKnocked = false;

    void fields(FieldVisitor& v) override;
    void start() override;
    void onCollisionEnter(const Collision& collision) override;
};

void registerGalleryTypes(TypeRegistry& registry);

}  // namespace pb
