// The ending road: the finale flags of a level, the road of numbered multiplier platforms
// with the chest platform at its end, the chest worth 200, the trigger that lights a
// platform up, and the character's forward run along the road. The road runs along +z.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/render.h"
#include "platform/text3d.h"

namespace pb {

class EndingPlatform;
class TypeRegistry;

// One per level scene. The designer picks the finale with the flags; for the chicken and
// glass finales it builds the road from the inactive platform template.
class EndingRoadManager : public Component {
    PB_COMPONENT(EndingRoadManager, Component)
public:
    static Ref<EndingRoadManager> instance;
    static constexpr int kChestPrize = 200;
    static constexpr int kMovesForTheRoad = 15;
    static constexpr int kNoEndingCoins = 50;
    static constexpr float kChickenEntry = 1.0f;  // seconds the chicken takes to slide in

    // --- design data ---
    bool isChickenEnding = false;
    Ref<GameObject> templatePlatfrom;  // inactive; its position is the start of the road
    Ref<GameObject> chicken;
    int totalRoads = 0;                 // numbered platforms; also the dummies to knock for the chest
    int amountAdditionPerPlatfrom = 0;  // platform k shows k times this
    float RoadLength = 21.0f;           // between the centres of two platforms
    bool isGlassEnding = false;
    Ref<GameObject> glass;  // shown at the level start of the glass finale
    bool isRouletteEnding = false;
    Ref<GameObject> rouletteEnding;  // shown when the path is completed
    bool isNoEnding = false;

    // --- run time ---
    float PlatfromSpawnPosition = 0;  // z of the next platform; once built, the chest platform's
    int currentAmount = 0;
    int currentlySpawned = 0;
    Ref<EndingPlatform> lastPlatform;  // the chest platform
    int knockedDummies = 0;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void start() override;

    // The character has completed its path: show the finale and build the numbered platforms.
    void spawnNewPlatform();
    // One numbered platform; nothing once `totalRoads` are built.
    void SpawnNow();
    // A dummy of the dummy finale went down.
    void increaseKnockedDummies();
    // The power bar's first tap: the chicken slides in.
    void moveChickenIn();

    int returnTheChestPrize() const { return kChestPrize; }
    int returnTheKnockedDummies() const { return knockedDummies; }
    int returnTheTotalRoads() const { return totalRoads; }
    float returnLastSpawnedPlatformPos() const { return PlatfromSpawnPosition; }
    bool checkIfGlassEnding() const { return isGlassEnding; }
    bool checkIfRoletteEnding() const { return isRouletteEnding; }
    bool checkIfChickenEnding() const { return isChickenEnding; }
    bool checkIfNoEnding() const { return isNoEnding; }

    // Which finale the scene plays, as the trace names it: "chicken", "glass", "roulette",
    // "gallery", "dummies" or "none".
    std::string finaleKind() const;

private:
    // The flags that build a road: chicken or glass, without the roulette.
    bool buildsRoad() const { return (isGlassEnding || isChickenEnding) && !isRouletteEnding; }
    GameObject* copyTemplateAt(float z);
    bool pathCompleted_ = false;
};

// A platform of the road (the template and every copy), or the stand of a dummy.
class EndingPlatform : public Component {
    PB_COMPONENT(EndingPlatform, Component)
public:
    Ref<Text3D> amountTxt;
    Ref<GameObject> chest;                         // child with EndingChest, inactive until dropped
    Ref<GameObject> fx;                            // child effect, inactive
    Ref<MeshRenderer> fillerMesh;                  // the platform's surface
    Color lastGroundMat{1.0f, 0.84f, 0.2f, 1.0f};  // the colour of a reached platform
    int amount = 0;

    void fields(FieldVisitor& v) override;

    // Stores the amount and shows it as "X<amount>".
    void initValue(int _amount, bool isChestPlatfrom);
    void DropTheChest();
    // Lights the platform: the reached colour and its effect for 3 s.
    void platformEffects();
    int returnAmount() const { return amount; }
};

// The chest on the last platform: the chicken opens it and it pays 200.
class EndingChest : public Component {
    PB_COMPONENT(EndingChest, Component)
public:
    static constexpr float kLidDelay = 0.75f;
    static constexpr float kLidTurn = 0.25f;
    static constexpr int kChestPrize = EndingRoadManager::kChestPrize;

    Ref<GameObject> openingEffect;
    Ref<GameObject> hing;  // the lid's hinge
    Ref<GameObject> hitFx;
    bool hasKnocked = false;

    void fields(FieldVisitor& v) override;
    void onCollisionEnter(const Collision& collision) override;

private:
    void openTheChest();
    // A chest without its hinge opens when the lid would have finished turning.
    Routine openWithoutHinge();
};

// The trigger on a platform that lights its surface when the flying chicken or the big
// ball passes.
class PlatformDetector : public Component {
    PB_COMPONENT(PlatformDetector, Component)
public:
    Ref<MeshRenderer> meshRenderer;
    Ref<GameObject> chicken;
    Color mat{0.3f, 0.9f, 0.45f, 1.0f};

    void fields(FieldVisitor& v) override;
    void onTriggerEnter(Collider& other) override;
};

// On the character: the run along the road of the dummy finale, after the first dummy falls.
class EndingMovement : public Component {
    PB_COMPONENT(EndingMovement, Component)
public:
    static constexpr float kSlowDownDistance = 40.0f;

    float maxSpeed = 0;
    float increaseFactor = 0;
    bool canMove = false;
    float currentSpeed = 0;

    void fields(FieldVisitor& v) override;
    void update() override;
    // Starts the run 1 s from now.
    void startMovement();

private:
    Routine delayedStart();
};

void registerEndingRoadTypes(TypeRegistry& registry);

}  // namespace pb
