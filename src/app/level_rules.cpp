/*
 * Proves from the scene data alone whether a level can be played to its end, turning each broken
 * rule into a DataError that names its place. check() handles scene 0 apart, noting only whether
 * it holds a SlowMotionController, so that scene has to be checked before the levels and through
 * the same object. For a level scene it goes through objectives, zones, enemies, finale and
 * explosives, and most rules carry on after a failure so that one pass reports several. The enemy
 * rule relies on enemyReachFromStops, which works out where the player rests on the path and how
 * near the camera or sling then comes. Errors go to the caller's list, while warnings gather in
 * the object from scene to scene.
 */
#include "app/level_rules.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

#include "ending/dummies.h"
#include "ending/ending_road.h"
#include "ending/finale_targets.h"
#include "ending/gallery.h"
#include "enemies/bird.h"
#include "enemies/bird_behaviour.h"
#include "enemies/hunter.h"
#include "flow/level_loader.h"
#include "game/markers.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/spline.h"
#include "props/crates.h"
#include "props/explosives.h"
#include "props/slow_motion.h"
#include "sling/fever_mode.h"
#include "sling/sling_controller.h"
#include "traversal/bezier_walker_for_player.h"
#include "traversal/character_movement.h"
#include "traversal/zone.h"

namespace pb::app {

namespace {

// Inactive objects are searched too, since a scene may hold parts that are shown later. Results
// follow the order of `roots`, so a caller that takes front() gets one from the earliest root that
// has any.
template <class T>
std::vector<T*> allOf(const std::vector<GameObject*>& roots) {
    std::vector<T*> out;
    for (GameObject* r : roots)
        for (T* c : r->getComponentsInChildren<T>(true)) out.push_back(c);
    return out;
}

// Active as the scene is written, counted from `holder` down (the holder itself may be shown
// later): what a zone's first count will see.
bool activeUnder(const GameObject& o, const GameObject& holder) {
    // The walk stops on reaching the holder, before testing it, so a hidden holder with an active
    // bird still gives true, while a bird under an inactive group inside the holder gives false.
    for (const GameObject* at = &o; at && at != &holder; at = at->transform().parent())
        if (!at->activeSelf()) return false;
    return true;
}

template <class T>
int countActiveUnder(const GameObject& holder) {
    int n = 0;
    // The search has to include inactive objects and filter afterwards: whether the holder is
    // shown at the start must not change the count.
    for (T* c : holder.getComponentsInChildren<T>(true))
        if (activeUnder(c->gameObject(), holder)) ++n;
    return n;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The largest number of panes the power bar can ask the big ball to smash.
int largestSmashTarget() {
    int most = 0;
    // Samples the power in hundredths from 0 to 1 and keeps the maximum, so the result doesn't
    // depend on smashFor growing with the power or peaking at full power.
    for (int i = 0; i <= 100; ++i) most = std::max(most, int(PowerShotUi::smashFor(float(i) / 100.0f)));
    return most;
}

// The walking player as the scene places it: its path, where it stops short of a stop marker
// and where its camera and sling sit from it.
struct PlayerRig {
    const BezierSpline* path = nullptr;
    float stopShort = 0.0f;   // distanceToStop less the braking past it
    float aimXShare = 0.25f;  // cameraTargetOffsetXMultiplier
    Vec3 camera{};            // offsets from the character, the rig facing +z
    Vec3 sling{};
    // Stays infinite until a camera or fog limits it; any dog at a finite distance then counts as
    // seen.
    float sight = std::numeric_limits<float>::infinity();
};

// Gives nothing when there is no character, when its walker is of another kind or when the walker
// has no spline; enemyReachFromStops then measures no enemy at all. Only the first character found
// is used.
std::optional<PlayerRig> playerRigOf(const std::vector<GameObject*>& roots) {
    std::vector<CharacterMovement*> characters = allOf<CharacterMovement>(roots);
    if (characters.empty()) return std::nullopt;
    const CharacterMovement& c = *characters.front();
    const auto* walker = dynamic_cast<const BezierWalkerForPlayer*>(c.bezierWalker.get());
    if (!walker || !walker->Spline()) return std::nullopt;
    PlayerRig rig;
    rig.path = walker->Spline();
    // The character rolls on by moveSpeed / kBrakeRate after it begins to brake. With a
    // distanceToStop of 6, a speed of 4 and a rate of 2, it would rest 6 - 2 = 4 before the
    // marker. A negative result means that it rests beyond the marker.
    rig.stopShort = c.distanceToStop - c.moveSpeed / CharacterMovement::kBrakeRate;
    rig.aimXShare = c.cameraTargetOffsetXMultiplier;
    const Vec3 at = c.transform().position();
    if (const Camera* cam = c.gameObject().getComponentInChildren<Camera>(true)) {
        // A plain difference of world positions, which rigOffsetToward later turns as an offset
        // from a rig facing +z; it therefore counts on the character being placed facing that way.
        rig.camera = cam->transform().position() - at;
        rig.sight = cam->farClip;
    }
    if (const SlingController* sling = c.gameObject().getComponentInChildren<SlingController>(true))
        rig.sling = sling->transform().position() - at;
    else
        rig.sling = rig.camera;
    // The shortest limit wins: a far clip of 100 with fog ending at 60 gives a sight of 60. An
    // Environment with its fog off changes nothing.
    for (const Environment* env : allOf<Environment>(roots))
        if (env->fog) rig.sight = std::min(rig.sight, env->fogEnd);
    return rig;
}

// Where the character comes to rest at a stop marker: on its path, `stopShort` before the
// marker's depth (the character stops by depth alone).
Vec3 restAt(const PlayerRig& rig, Vec3 stop) {
    // Only the depth of the marker is used; the sideways position and the height of the result
    // come from the path, wherever the marker itself stands.
    const float z = stop.z - rig.stopShort;
    constexpr int kSteps = 400;
    Vec3 prev = rig.path->getPoint(0.0f);
    // A path that begins at or past the wanted depth leaves the character at its start.
    if (prev.z >= z) return prev;
    // Looks for the first of 400 even steps in t that reaches the depth. Should the path turn back
    // and cross that depth again, the earliest crossing counts, as it is where the walking player
    // gets first.
    for (int i = 1; i <= kSteps; ++i) {
        const float t = float(i) / kSteps;
        const Vec3 p = rig.path->getPoint(t);
        if (p.z >= z) {
            // Interpolates between the two samples around the depth: for z = 10 between 9.9 and
            // 10.3, k is 0.1 / 0.4 = 0.25, a quarter of the way from prev to p.
            const float k = p.z > prev.z ? (z - prev.z) / (p.z - prev.z) : 0.0f;
            return prev + (p - prev) * k;
        }
        prev = p;
    }
    // The path ends before the wanted depth, so the character rests at its last point.
    return prev;
}

// The rig turns toward the focused enemy, its aim drawn toward the path's middle.
Vec3 rigOffsetToward(const PlayerRig& rig, Vec3 here, Vec3 enemy, Vec3 offset) {
    // Scaling x alone weakens the turn: with a share of 0.25, an enemy 8 to the side and 6 ahead
    // gives (2, 0, 6), a turn of about 18 degrees instead of 53. The zero y keeps the rig level
    // however high the enemy is.
    Vec3 dir{(enemy.x - here.x) * rig.aimXShare, 0.0f, enemy.z - here.z};
    // An enemy straight above or below leaves no direction to look along, so the offset is kept
    // unturned.
    if (dir.sqrLength() < 1e-10f) return offset;
    return Quat::lookRotation(dir, Vec3::up()) * offset;
}

// 12.34 becomes "12.3", and an infinite distance, which an enemy without any stop gets, prints as
// "inf". snprintf cuts what does not fit the buffer.
std::string oneDecimal(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(v));
    return buf;
}

}  // namespace

std::vector<EnemyReach> enemyReachFromStops(const std::vector<GameObject*>& roots) {
    std::vector<EnemyReach> out;
    std::optional<PlayerRig> rig = playerRigOf(roots);
    if (!rig) return out;
    std::vector<AimableObject*> allStops = allOf<AimableObject>(roots);
    std::vector<Zone*> zones = allOf<Zone>(roots);

    // The stops an enemy is met from: its zone's, else every one.
    auto stopsFor = [&](const GameObject& enemy) {
        // The first zone that both holds the enemy and has stops of its own decides. A zone
        // without stops is passed over, and with no other match the enemy is measured from all
        // stops of the scene.
        for (const Zone* z : zones) {
            const GameObject* holder = z->birdsHolder.get();
            if (!holder || !enemy.transform().isChildOf(*holder)) continue;
            std::vector<AimableObject*> own = z->gameObject().getComponentsInChildren<AimableObject>(true);
            if (!own.empty()) return own;
        }
        return allStops;
    };
    // The nearest the camera or the sling comes to `at` over those stops.
    auto nearest = [&](const GameObject& enemy, Vec3 at, bool fromSling) {
        // Stays infinite when there are no stops, so acts() is false and the enemy is reported
        // even if its own trigger distance is infinite.
        float best = std::numeric_limits<float>::infinity();
        for (const AimableObject* stop : stopsFor(enemy)) {
            const Vec3 here = restAt(*rig, stop->transform().position());
            // The rig is turned toward this enemy anew at each stop, so the same stop gives a
            // different camera or sling position for each enemy.
            const Vec3 from = here + rigOffsetToward(*rig, here, at, fromSling ? rig->sling : rig->camera);
            best = std::min(best, distance(from, at));
        }
        return best;
    };

    for (const BirdAttacking* b : allOf<BirdAttacking>(roots)) {
        // Birds that don't attack have no trigger to reach and are left out; hunters are filtered
        // the same way below.
        if (!b->hasAttackPlayer) continue;
        const Vec3 at = b->transform().position();
        const TheBird* bird = b->gameObject().getComponent<TheBird>();
        const std::string name(bird ? bird->traceName() : std::string_view(b->gameObject().name()));
        out.push_back(
            {b, "bird", name, "startMovingAtDistance", b->startMovingAtDistance, nearest(b->gameObject(), at, false)});
    }
    for (const Thehunter* h : allOf<Thehunter>(roots)) {
        if (!h->hasAttackPlayer) continue;
        const GameObject* root = h->rootObject.get();
        // A hunter is measured from its rootObject when that is set, which may stand elsewhere
        // than the object carrying the component.
        const Vec3 at = (root ? root : &h->gameObject())->transform().position();
        out.push_back({h, "hunter", std::string(h->traceName()), "startMovingAtDistance", h->startMovingAtDistance,
                       nearest(h->gameObject(), at, true)});
    }
    // Dogs have no trigger distance, so the player's sight takes its place as `needed`, and each
    // dog is listed without a condition.
    for (const DogEnemy* d : allOf<DogEnemy>(roots))
        out.push_back({d, "dog", d->gameObject().name(), "", rig->sight,
                       nearest(d->gameObject(), d->transform().position(), false)});
    return out;
}

SceneCheck LevelRules::asCheck() {
    return [this](const SceneCheckInput& in, std::vector<DataError>& errors) { check(in, errors); };
}

bool LevelRules::isLevelScene(std::string_view scene) const {
    const int index = scenes_.buildIndexOf(scene);
    const int bonus = scenes_.buildIndexOf(kBonusLevelScene);
    // Index 0 is the loading scene and a negative index an unknown one, so both fail. With
    // Loading, Level1, BonusLevel and Extra in the list, 1 and 2 are levels and 3 is not; without
    // a BonusLevel, each scene after the first is one.
    return index >= 1 && (bonus < 0 || index <= bonus);
}

void LevelRules::check(const SceneCheckInput& in, std::vector<DataError>& errors) {
    if (scenes_.buildIndexOf(in.scene) == 0) {
        // Kept for the levels checked later: until this has run, a level with barrels but no
        // controller of its own gets the warning at the end of check().
        sharedSlowMotion_ = !allOf<SlowMotionController>(in.roots).empty();
        return;
    }
    if (!isLevelScene(in.scene)) return;

    // `what` names the component (or object) at fault; `field` the field of it, when the
    // scene file writes it.
    auto report = [&](std::vector<DataError>& to, const Object& what, const std::string& field,
                      const std::string& message) {
        DataPlace at = in.placeOf(what);
        std::string path = at.path;
        std::string prefix;
        // An empty `inside` means the path can point right at the field. Otherwise the field is
        // named in the message instead: inside "gate" with field "hing" gives the prefix (in
        // "gate", hing).
        if (at.inside.empty()) {
            if (!field.empty()) path += "/" + field;
        } else {
            prefix = "(in " + quoted(at.inside) + (field.empty() ? "" : ", " + field) + ") ";
        }
        to.push_back({at.file.empty() ? in.file : at.file, path, prefix + message});
    };

    // There is no component to point at, so the error is built by hand and placed on the scene's
    // object list rather than sent through report.
    if (allOf<LevelObjectives>(in.roots).empty())
        errors.push_back({in.file, "/objects",
                          "expected an object with LevelObjectives in a level scene (it hands the star thresholds and "
                          "the shots to the sling; without it the level never starts), found none"});

    // Zones: each counts the birds and hunters under its holder and vanishes, with its stop,
    // when it finds none.
    for (Zone* z : allOf<Zone>(in.roots)) {
        GameObject* holder = z->birdsHolder.get();
        if (!holder) {
            report(errors, *z, "birdsHolder", "expected the object holding the zone's birds and hunters, found none");
            continue;
        }
        // Two birds under the holder, one of them switched off, and no hunter give 1, which
        // passes; with both switched off the sum is 0 and the zone is reported.
        const int targets = countActiveUnder<TheBird>(*holder) + countActiveUnder<Thehunter>(*holder);
        if (targets == 0)
            report(errors, *z, "birdsHolder",
                   "expected a holder with at least one bird or hunter active at the start (the zone counts only "
                   "those, not props, and vanishes with its stop when it finds none), found none under " +
                       quoted(holder->name()));
    }

    // Enemies that could never act: a bird that never flies, a hunter that never walks, a dog
    // no one can see to strike.
    for (const EnemyReach& e : enemyReachFromStops(in.roots)) {
        // acts() compares strictly, so an enemy found exactly at its trigger distance is reported
        // too.
        if (e.acts()) continue;
        const std::string name = quoted(e.name);
        if (e.kind == "dog")
            report(errors, *e.enemy, "",
                   "expected the dog " + name + " within " + oneDecimal(e.needed) +
                       " of the camera at a stop (the farthest the player sees, to strike it and wake it), found " +
                       oneDecimal(e.found));
        else if (e.kind == "bird")
            report(errors, *e.enemy, std::string(e.field),
                   "expected the camera at the bird's stop nearer than " + oneDecimal(e.needed) +
                       " (startMovingAtDistance) to the attacking bird " + name + ", found " + oneDecimal(e.found) +
                       ": it would never fly at the player");
        else
            report(errors, *e.enemy, std::string(e.field),
                   "expected the sling at the hunter's stop nearer than " + oneDecimal(e.needed) +
                       " (startMovingAtDistance) to the walking hunter " + name + ", found " + oneDecimal(e.found) +
                       ": it would never walk at the player");
    }

    std::vector<EndingRoadManager*> roads = allOf<EndingRoadManager>(in.roots);
    if (roads.empty())
        errors.push_back({in.file, "/objects",
                          "expected an object with EndingRoadManager (its flags pick the finale; isNoEnding for none), "
                          "found none"});
    // Starts at 1 because the rules below read the first manager; each further one is reported at
    // its own place.
    for (size_t i = 1; i < roads.size(); ++i)
        report(errors, *roads[i], "", "expected one EndingRoadManager per level scene, found another one");

    std::vector<EndingGallery*> galleries = allOf<EndingGallery>(in.roots);
    for (EndingGallery* g : galleries) {
        if (g->allObstacleVariations.empty())
            report(errors, *g, "allObstacleVariations", "expected at least one arrangement of ducks, found none");
        for (size_t i = 0; i < g->allObstacleVariations.size(); ++i) {
            GameObject* a = g->allObstacleVariations[i].get();
            // An empty slot counts as zero ducks and fails like an arrangement without any.
            // Inactive ducks do count. The slot's index goes into the reported field, so
            // allObstacleVariations/2 is the third.
            const int ducks = a ? int(a->getComponentsInChildren<EndingTarget>(true).size()) : 0;
            if (ducks == 0)
                report(errors, *g, "allObstacleVariations/" + std::to_string(i),
                       "expected an arrangement holding at least one duck (EndingTarget; a gallery without ducks "
                       "never ends), found " +
                           (a ? "none under " + quoted(a->name()) : std::string("no object")));
        }
    }

    // What follows reads the manager's flags and has nothing to go on without one; the slow motion
    // warning at the end is passed over as well.
    if (roads.empty()) return;
    EndingRoadManager& m = *roads.front();
    if (m.totalRoads < 0)
        report(errors, m, "totalRoads",
               "expected 0 or more numbered platforms (dummies to knock), found " + std::to_string(m.totalRoads));
    if (m.amountAdditionPerPlatfrom < 0)
        report(errors, m, "amountAdditionPerPlatfrom",
               "expected an amount of 0 or more per platform (the finale pays it), found " +
                   std::to_string(m.amountAdditionPerPlatfrom));

    // Several flags may be set at once, so they are ranked: roulette before glass before chicken.
    // With glass and chicken both set only the glass rules apply, and a roulette ending skips both
    // sets.
    const bool glass = m.isGlassEnding && !m.isRouletteEnding;
    const bool chicken = m.isChickenEnding && !m.isGlassEnding && !m.isRouletteEnding;
    if (glass) {
        GameObject* set = m.glass.get();
        const int panes = set ? int(set->getComponentsInChildren<BreakGlass>(true).size()) : 0;
        // Compared with the panes found, active or not: if the bar can ask for 12 and the set
        // holds 10, a strong shot would leave the finale waiting for two panes that don't exist.
        const int needed = largestSmashTarget();
        if (!set)
            report(errors, m, "glass", "expected the glass panes of the glass finale (a glass_set), found none");
        else if (panes < needed)
            report(errors, m, "glass",
                   "expected at least " + std::to_string(needed) + " glass panes under " + quoted(set->name()) +
                       " (the power bar's largest smash target; the finale waits for that many), found " +
                       std::to_string(panes));
    }
    // Both finales build their road from the template, but only the chicken one needs the chest
    // and its hinge. Each link is tested only once the one before it is found, so a missing
    // platform gives one error and not three.
    if (glass || chicken) {
        GameObject* tpl = m.templatePlatfrom.get();
        EndingPlatform* platform = tpl ? tpl->getComponent<EndingPlatform>() : nullptr;
        if (!platform) {
            report(
                errors, m, "templatePlatfrom",
                "expected an inactive ending_platform (an object with EndingPlatform) to build the road from, found " +
                    (tpl ? quoted(tpl->name()) + ", which has none" : std::string("none")));
        } else if (chicken) {
            GameObject* chestObject = platform->chest.get();
            EndingChest* chest = chestObject ? chestObject->getComponent<EndingChest>() : nullptr;
            if (!chest)
                report(errors, *platform, "chest",
                       "expected the platform's chest (an object with EndingChest) for the chicken to open, found " +
                           (chestObject ? quoted(chestObject->name()) + ", which has none" : std::string("none")));
            else if (!chest->hing.get())
                report(errors, *chest, "hing",
                       "expected the chest's hinge (the lid that turns before the win), found none");
        }
    }
    if (chicken) {
        GameObject* c = m.chicken.get();
        if (!c || !c->getComponent<BouncyChicken>())
            report(
                errors, m, "chicken",
                "expected the chicken of the chicken finale (an inactive chicken, 25 units left of its place), found " +
                    (c ? quoted(c->name()) + ", which has no BouncyChicken" : std::string("none")));
    }
    // isNoEnding counts as a choice here, since a level may end without a finale. Dummies or a
    // gallery in the scene, even inactive, also do without any flag.
    const bool anyFlag = m.isChickenEnding || m.isGlassEnding || m.isRouletteEnding || m.isNoEnding;
    if (!anyFlag && galleries.empty() && allOf<EndingDummy>(in.roots).empty())
        report(errors, m, "",
               "expected a finale: one of the flags isChickenEnding, isGlassEnding, isRouletteEnding, isNoEnding "
               "(no finale), or dummies or a gallery in the scene; found none, so nothing would end the level at "
               "the path end");

    // Slow motion is what makes an explosion readable; without it the level still plays.
    std::vector<BarrelExplosive*> barrels = allOf<BarrelExplosive>(in.roots);
    // Only the first barrel is named, so a level gets one warning however many it has. It goes to
    // warnings_, which keeps the level from being refused for it.
    if (!barrels.empty() && allOf<SlowMotionController>(in.roots).empty() && !sharedSlowMotion_)
        report(warnings_, *barrels.front(), "",
               "expected a SlowMotionController in a level with explosives (in the scene or the loading scene's "
               "shared root), found none: its explosions play at full speed");
}

}  // namespace pb::app
