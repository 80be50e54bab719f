/*
 * Draws a whole level scene from a seed, a difficulty and a finale, and installs it as JSON text.
 * The parsed options go to drawLevelDraft, which tries one Drafter after another: it places zones
 * of targets and props, checks them as plain numbers, and writes the scene. That text is then
 * loaded into a world and the enemies' reach is measured there; the first draft to pass both
 * checks is used. Within a draw the random choices come from one generator in code order, so
 * adding, removing or moving a choice changes what follows it for existing seeds.
 */
#include "app/level_draft.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "app/cli.h"
#include "app/level_files.h"
#include "app/level_rules.h"
#include "app/session.h"
#include "platform/data.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace pb::app {

using J = nlohmann::ordered_json;

namespace {

// Where the player's eye and sling are, relative to the stop that holds the character: the
// character halts up to 3 units before a stop, and its camera sits 3.9 behind and 2.7 above
// it, a little to the right. The reach rules below take the farthest of these places.
constexpr double kCamBack = 6.9, kCamUp = 2.7, kCamRight = 0.55;
constexpr double kSlingBack = 2.5, kSlingUp = 1.6, kSlingRight = 0.31;
// How far inside its trigger distance an enemy must stand, so that a hand edit of a unit or
// two, or the camera turning toward it, still lets it act.
constexpr double kReachMargin = 4.0;
// How many draws one seed gets before drawLevelDraft gives up with a message, so options that no
// draw can satisfy still come to an end.
constexpr int kDraws = 24;

// parseFinale compares its input with these words, so they are also the spellings --finale
// accepts.
const char* finaleName(DraftFinale f) {
    switch (f) {
        case DraftFinale::Road: return "road";
        case DraftFinale::Chest: return "chest";
        case DraftFinale::Glass: return "glass";
        case DraftFinale::Roulette: return "roulette";
        case DraftFinale::Gallery: return "gallery";
        case DraftFinale::Dummies: return "dummies";
        case DraftFinale::None: return "none";
        case DraftFinale::Random: return "random";
    }
    return "random";
}

// A small generator of our own: the same seed draws the same level with every compiler.
class DraftRandom {
public:
    explicit DraftRandom(uint64_t seed) : s_(seed) {}
    // The state moves on by a fixed step and a copy of it is mixed. Unsigned 64-bit arithmetic
    // wraps in a defined way, which is what keeps the sequence the same everywhere.
    uint64_t next() {
        uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // The top 53 bits over 2^53 give a fraction from 0 up to, but not reaching, 1. A double holds
    // 53 bits exactly, so nothing is lost in the conversion.
    double uniform(double a, double b) { return a + (b - a) * double(next() >> 11) / double(1ull << 53); }
    // Gives 0 to n - 1. For n of 0 or less it returns 0 without taking a number, so the sequence
    // does not move on.
    int below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }
    // Takes one number whatever p is; p = 0 is never true and p = 1 always is.
    bool chance(double p) { return uniform(0, 1) < p; }
    template <class T>
    void shuffle(std::vector<T>& v) {
        // Written out because the standard leaves open how std::shuffle uses its generator. From
        // the back, each place swaps with one at or before it, so three elements take two numbers.
        for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[size_t(below(int(i)))]);
    }

private:
    uint64_t s_;
};

// Numbers as a designer writes them: two decimals at most, whole ones without a point.
J num(double v) {
    // 3.456 becomes 3.46, and 2.999 becomes the integer 3. A tiny negative such as -0.001 comes
    // out as plain 0, since the integer has no minus zero.
    const double r = std::round(v * 100.0) / 100.0;
    if (std::fabs(r - std::round(r)) < 1e-9) return J(int64_t(std::llround(r)));
    return J(r);
}
J vec(double x, double y, double z) { return J::array({num(x), num(y), num(z)}); }

struct P {
    double x, y, z;
};
double dist(P a, P b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }
// 6.9 back is the 3 units the character may halt short plus the 3.9 its camera trails behind: a
// stop at 13 puts the camera at z = 6.1, the farthest it can be from that zone's targets.
P cameraAt(double stop) { return {kCamRight, kCamUp, stop - kCamBack}; }
// For a stop at 13 the sling is at z = 10.5, so it is nearer to the targets than the camera;
// walkers are measured from here and attackers from the camera.
P slingAt(double stop) { return {kSlingRight, kSlingUp, stop - kSlingBack}; }

// Egg is the exception among these: it does not count as a bird at the start, so it can neither
// fill a zone alone nor raise the objective counts.
enum class Kind { Perched, Helmet, Loop, Egg, Attacker, Hunter, HelmetHunter, Walker };

// A bird or a hunter of a zone, as the rules below see it.
struct Target {
    Kind kind;
    std::string name;
    // Level coordinates, with the path along +z. The kinds placeZone gives no height keep y at 0.
    P at;
    double post = 0;     // a perch's half height
    double speed = 0;    // flight, loop or walk
    double trigger = 0;  // startMovingAtDistance, or the loop's distanceBeforeStartMoving
};

// One stop on the path with what belongs to it. The targets stay plain numbers until the rules are
// checked, while the props are finished JSON objects that draw writes out unchanged.
struct DraftZone {
    double stop;
    std::vector<Target> targets;
    std::vector<J> props;  // barrels, balloons, crates, water, buttons, the dog: after the zone
};

// skyBottom is used for the fog as well; crown and top colour the two parts of the trees.
struct Palette {
    const char* skyTop;
    const char* skyBottom;
    const char* ground;
    const char* crown;
    const char* top;
};
// A draw picks its row by index, so adding or reordering rows can change the colours of an
// existing seed. The layout stays, because the pick takes one number however many rows there are.
const Palette kPalettes[] = {
    {"#5fb6f5", "#e3f4ff", "#86d16a", "#2f9e44", "#40c057"},  // spring day
    {"#3d8fe0", "#ffe3c4", "#8fc25a", "#2b8a3e", "#5c940d"},  // late afternoon
    {"#4aa3f0", "#fff0d9", "#a9c25a", "#d9480f", "#f08c00"},  // autumn
    {"#6cb8e8", "#f3e9ff", "#7cc48a", "#2f9e44", "#74b816"},  // morning haze
    {"#2f7fd0", "#ffd8a8", "#9cb85a", "#a61e4d", "#e8590c"},  // evening
    {"#74c0fc", "#e7f5ff", "#9ad17a", "#087f5b", "#20c997"},  // meadow
};

// nameFor looks a kind up with at(), which throws for a missing key, and divides by the list's
// size, so a new Kind needs an entry with at least one name. No name stands in two lists, because
// each kind is counted separately.
const std::map<Kind, std::vector<const char*>> kNames = {
    {Kind::Perched, {"Robin", "Wren", "Finch", "Lark", "Linnet", "Pipit", "Siskin", "Thrush", "Bunting", "Dunnock",
                     "Redpoll", "Sparrow", "Starling", "Warbler"}},
    {Kind::Helmet, {"Bucket", "Tinhead", "Bolt", "Kettle", "Thimble", "Rivet"}},
    {Kind::Loop, {"Swallow", "Martin", "Swift", "Kestrel", "Tern", "Circler"}},
    {Kind::Egg, {"Nest", "Clutch", "Hatchling", "Brood"}},
    {Kind::Attacker, {"Raider", "Diver", "Swoop", "Hawk", "Harrier", "Shrike", "Skua"}},
    {Kind::Hunter, {"Trapper", "Finn", "Ranger", "Fowler", "Tracker"}},
    {Kind::HelmetHunter, {"Moss", "Brick", "Ironside"}},
    {Kind::Walker, {"Stalker", "Walt", "Prowler", "Rover"}},
};

// One attempt at a level, to be drawn once: draw adds to zones_, used_ and barrels_ and does not
// reset them. The options are held by reference and must outlive the object.
class Drafter {
public:
    Drafter(const GenerateLevelOptions& o, uint64_t drawSeed)
        : o_(o), k_(draftKnobs(o.difficulty)), r_(drawSeed), d_(o.difficulty) {}

    // The scene, or empty with `why` set when this draw breaks a rule.
    std::string draw(std::string& why);

private:
    const GenerateLevelOptions& o_;
    DraftKnobs k_;
    DraftRandom r_;
    // The difficulty as given. draftKnobs clamps its own copy, but this one is not clamped; the
    // option parser holds it to 1 to 10, and the sizes worked out from it below rely on that
    // range.
    int d_;
    // Names handed out so far for each kind, counted over the whole level and not per zone.
    std::map<Kind, int> used_;
    std::vector<DraftZone> zones_;
    // Set once a barrel is placed; draw then adds the SlowMotion object.
    bool barrels_ = false;

    std::string nameFor(Kind k) {
        const auto& list = kNames.at(k);
        // Runs through the list, then starts again with a number: there are 14 perched names, so
        // the 15th such bird has n = 14 and is called Robin2.
        const int n = used_[k]++;
        const std::string base = list[size_t(n) % list.size()];
        return n < int(list.size()) ? base : base + std::to_string(n / int(list.size()) + 1);
    }
    void chooseKit(std::vector<Kind>& safe, std::vector<Kind>& threats, std::map<std::string, bool>& props);
    void placeZone(DraftZone& z, const std::vector<Kind>& safe, const std::vector<Kind>& threats);
    J targetObjects(const Target& t) const;
    J zoneObject(const DraftZone& z, int index) const;
    void addFinale(J& objects, DraftFinale f, double end) const;
};

// The bird kinds, the threats and the props are all read from one shortened list, so a piece that
// is cut is missing from the whole level. placeZone takes the two kind lists, and draw asks props
// before it places anything from them.
void Drafter::chooseKit(std::vector<Kind>& safe, std::vector<Kind>& threats, std::map<std::string, bool>& props) {
    // Beyond the perched birds, a level takes a few of the kit's pieces, more as it gets harder.
    std::vector<std::string> pieces = {"helmet", "loop", "egg", "barrels", "balloons", "crates", "water", "button"};
    if (d_ >= 2) pieces.push_back("hunter"), pieces.push_back("attacker");
    if (d_ >= 4) pieces.push_back("walker");
    if (d_ >= 5) pieces.push_back("dog");
    r_.shuffle(pieces);
    // Gives 3 pieces at difficulty 1 and 2, 4 at 3 to 5, 5 at 6 to 8, and 6 at 9 and 10. The min
    // keeps resize from growing the list with empty strings.
    pieces.resize(std::min(pieces.size(), size_t(3 + d_ / 3)));
    auto has = [&](const char* p) { return std::find(pieces.begin(), pieces.end(), p) != pieces.end(); };
    // Perched is put in whatever was shuffled out, so safe has at least one entry when placeZone
    // picks from it by index.
    safe = {Kind::Perched};
    if (has("helmet")) safe.push_back(Kind::Helmet);
    if (has("loop")) safe.push_back(Kind::Loop);
    if (has("egg")) safe.push_back(Kind::Egg);
    if (has("attacker")) threats.push_back(Kind::Attacker);
    // One piece brings both hunters, so a later pick among the threats meets the bare-headed and
    // the helmeted one equally often.
    if (has("hunter")) threats.push_back(Kind::Hunter), threats.push_back(Kind::HelmetHunter);
    if (has("walker")) threats.push_back(Kind::Walker);
    // A difficulty that asks for attackers or hunters gets at least one kind of them.
    if (threats.empty() && k_.threatShare > 0) threats.push_back(Kind::Attacker);
    for (const char* p : {"barrels", "balloons", "crates", "water", "button", "dog"}) props[p] = has(p);
}

void Drafter::placeZone(DraftZone& z, const std::vector<Kind>& safe, const std::vector<Kind>& threats) {
    // Both ends can come up: a range of 2 to 3 adds 0 or 1. The upper end must not pass 5, because
    // each target takes its own entry of the five lanes.
    const int n = k_.minTargets + r_.below(k_.maxTargets - k_.minTargets + 1);
    // Five lanes across the path, one target each, so no perch stands behind another.
    std::vector<double> lanes = {-2.6, -1.3, 0, 1.3, 2.6};
    r_.shuffle(lanes);
    bool holds = false;  // a bird or hunter that counts from the start
    for (int i = 0; i < n; ++i) {
        Kind kind = !threats.empty() && r_.chance(k_.threatShare) ? threats[size_t(r_.below(int(threats.size())))]
                                                                  : safe[size_t(r_.below(int(safe.size())))];
        // When there have been just eggs so far, the last target becomes a perched bird. Otherwise
        // draftProblems would reject the zone for holding nothing at the start.
        if (i == n - 1 && !holds && kind == Kind::Egg) kind = Kind::Perched;
        holds = holds || kind != Kind::Egg;
        // Lanes are 1.3 apart and a target strays up to 0.25 either way, so two neighbours stay
        // about 0.8 apart, the distance draftProblems asks for.
        Target t{kind, nameFor(kind), {lanes[size_t(i)] + r_.uniform(-0.25, 0.25), 0, 0}};
        t.at.z = z.stop + r_.uniform(k_.nearDepth, k_.farDepth);
        switch (kind) {
            case Kind::Perched:
            case Kind::Helmet:
                t.post = r_.uniform(0.25, 1.2);
                // The post reaches from the ground to twice its half height, and the bird sits
                // 0.45 above that: a half height of 0.5 gives a top at 1.0 and a bird at 1.45.
                t.at.y = 2 * t.post + 0.45;
                break;
            case Kind::Loop:
                t.at.y = r_.uniform(1.8, 3.8);
                t.speed = k_.loopSpeed + r_.uniform(-0.3, 0.3);
                // The distance along z from the camera's farthest place, rounded up, with 2 to
                // spare. At a depth of 10 that is 16.9, so the trigger becomes 19.
                t.trigger = std::ceil(t.at.z - cameraAt(z.stop).z) + 2;
                break;
            case Kind::Attacker: {
                t.at.y = r_.uniform(2.2, 3.6);
                t.speed = k_.attackSpeed + r_.uniform(-0.2, 0.2);
                t.trigger = std::round(r_.uniform(20, 23));
                // Pulled in until it flies well before the camera's farthest place at its stop.
                const P cam = cameraAt(z.stop);
                const double reach = t.trigger - kReachMargin - 0.5;
                const double side = std::hypot(t.at.x - cam.x, t.at.y - cam.y);
                // Solves reach² = side² + dz² for the farthest depth still in reach. With a
                // trigger of 20 the reach is 15.5; a side of 3 leaves dz = 15.2, about 8.3 past
                // the stop. The min moves the bird nearer but not farther, the inner max keeps the
                // root's argument from going negative, and the extra 0.5 keeps the result clear of
                // draftProblems' limit.
                t.at.z = std::min(t.at.z, cam.z + std::sqrt(std::max(0.0, reach * reach - side * side)));
                break;
            }
            case Kind::Walker: {
                t.speed = k_.walkSpeed + r_.uniform(-0.1, 0.1);
                t.trigger = std::round(r_.uniform(20, 22));
                const P sling = slingAt(z.stop);
                const double reach = t.trigger - kReachMargin - 0.5;
                // The walker stands at y = 0, so the sling's height is the whole vertical part.
                // The depth then follows as for the attacker, but from the sling: a trigger of 20
                // and a side of 2 allow about 12.9 past the stop.
                const double side = std::hypot(t.at.x - sling.x, sling.y);
                t.at.z = std::min(t.at.z, sling.z + std::sqrt(std::max(0.0, reach * reach - side * side)));
                break;
            }
            // Eggs and standing hunters stay on the ground and need no speed or trigger.
            default: break;
        }
        z.targets.push_back(t);
    }
}

// Every rule a draft keeps, in one place: what check-data refuses and the generous margins
// a draft keeps on top, so that a designer's small edits keep it playable.
std::vector<std::string> draftProblems(const std::vector<DraftZone>& zones, double end) {
    // Problems are collected over the whole level; an empty list means the draft passes. draw
    // reports the first one.
    std::vector<std::string> out;
    auto say = [&](const Target& t, const std::string& what) { out.push_back(t.name + ": " + what); };
    for (size_t zi = 0; zi < zones.size(); ++zi) {
        const DraftZone& z = zones[zi];
        // A zone reaches to the next stop, and the last one to the start of the finale.
        const double next = zi + 1 < zones.size() ? zones[zi + 1].stop : end;
        if (std::none_of(z.targets.begin(), z.targets.end(), [](const Target& t) { return t.kind != Kind::Egg; }))
            out.push_back("zone " + std::to_string(zi + 1) + " holds no bird or hunter at the start");
        for (size_t i = 0; i < z.targets.size(); ++i) {
            const Target& t = z.targets[i];
            // Depth is counted from the stop: for a stop at 13 a target must stand at 18 or
            // beyond, and no farther than where the next zone begins.
            if (t.at.z < z.stop + 5 || t.at.z > next)
                say(t, "stands outside its zone (depth " + std::to_string(t.at.z - z.stop) + " from its stop)");
            // Comparing with the earlier targets alone looks at each pair once and keeps a target
            // from being compared with itself.
            for (size_t j = 0; j < i; ++j)
                if (std::fabs(z.targets[j].at.x - t.at.x) < 0.8)
                    say(t, "stands in the lane of " + z.targets[j].name + ", where a knocked bird would hide");
            if (t.kind == Kind::Attacker) {
                // The straight distance from the camera's farthest place, height included. A
                // trigger of 22 demands 18 or less.
                const double found = dist(t.at, cameraAt(z.stop));
                if (found > t.trigger - kReachMargin)
                    say(t, "would never fly: " + std::to_string(found) + " from its stop's camera, needs " +
                               std::to_string(t.trigger - kReachMargin));
            }
            if (t.kind == Kind::Walker) {
                // Giving the walker the sling's height leaves just the distance along the ground.
                // placeZone counted the height as well, so its placing is the stricter of the two.
                const double found = dist({t.at.x, kSlingUp, t.at.z}, slingAt(z.stop));
                if (found > t.trigger - kReachMargin)
                    say(t, "would never walk: " + std::to_string(found) + " from its stop's sling, needs " +
                               std::to_string(t.trigger - kReachMargin));
            }
            // Measured along z alone, as placeZone does when it sets this trigger.
            if (t.kind == Kind::Loop && t.at.z - cameraAt(z.stop).z > t.trigger)
                say(t, "would never start its loop");
        }
        // Props without a prefab, such as the kennel fence, read as an empty string and are
        // skipped. The barrels draw places stand at least 1 outside a target that is itself at
        // least 1 from the middle, so they lie at 2 or more.
        for (const J& p : z.props)
            if (p.value("prefab", "") == "barrel" && std::fabs(p["position"][0].get<double>()) < 1.7)
                out.push_back(p.value("name", "") +
                              ": stands in the path's middle, where the first tap's stone would blow the zone up");
    }
    return out;
}

// Returns an array because a perched bird needs two objects, its post and itself. The other kinds
// give one, and zoneObject joins the arrays.
J Drafter::targetObjects(const Target& t) const {
    J out = J::array();
    const J facing = vec(0, 180, 0);
    auto instance = [&](const char* prefab) {
        J o;
        o["prefab"] = prefab;
        o["name"] = t.name;
        o["position"] = vec(t.at.x, t.at.y, t.at.z);
        if (t.kind != Kind::Egg) o["rotation"] = facing;
        return o;
    };
    // One override entry: the object's path inside the prefab, the component on it, and the fields
    // to replace there.
    auto setOn = [](const char* path, const char* component, J set) {
        J s;
        s["path"] = path;
        s["component"] = component;
        s["set"] = std::move(set);
        return s;
    };
    if (t.kind == Kind::Perched || t.kind == Kind::Helmet) {
        // Position and vertical scale both use the half height. The collider is 2 high before
        // scaling, so a half height of 0.5 makes a post 1 high whose foot is on the ground.
        J post;
        post["name"] = t.name + "Post";
        post["position"] = vec(t.at.x, t.post, t.at.z);
        post["scale"] = vec(0.3, t.post, 0.3);
        post["components"] = J::array({J{{"type", "MeshRenderer"}, {"shape", "cylinder"}, {"color", "#8e5b35"}},
                                       J{{"type", "BoxCollider"}, {"size", vec(1, 2, 1)}},
                                       J{{"type", "BlobShadow"}, {"radius", num(0.4)}}});
        out.push_back(post);
        out.push_back(instance(t.kind == Kind::Helmet ? "bird_helmet" : "bird"));
    } else if (t.kind == Kind::Loop) {
        J o = instance("bird_spline");
        // The last entry gives the inner Flyer the target's name too, so both the prefab's root
        // and the moving object inside carry it; the egg does the same for its chick.
        o["overrides"] = J::array({setOn("Carrier", "SplineSpeedWalker", J{{"speed", num(t.speed)}}),
                                   setOn("Carrier", "BirdMovementActivator",
                                         J{{"distanceBeforeStartMoving", num(t.trigger)}}),
                                   J{{"path", "Carrier/Flyer"}, {"name", t.name}}});
        out.push_back(o);
    } else if (t.kind == Kind::Egg) {
        J o = instance("bird_egg");
        o["overrides"] = J::array({J{{"path", "Hatched/Chick"}, {"name", t.name}}});
        out.push_back(o);
    } else if (t.kind == Kind::Attacker) {
        J o = instance("bird_attacking");
        o["overrides"] = J::array({setOn("Bird", "BirdAttacking",
                                         J{{"startMovingAtDistance", num(t.trigger)},
                                           {"moveSpeed", num(t.speed)},
                                           {"stopAtDistance", 3}})});
        out.push_back(o);
    } else if (t.kind == Kind::Walker) {
        J o = instance("hunter_walking");
        o["overrides"] = J::array(
            {setOn("Body", "Thehunter", J{{"startMovingAtDistance", num(t.trigger)}, {"moveSpeed", num(t.speed)}})});
        out.push_back(o);
    } else {
        // Both standing hunters share this branch and its prefab; the helmet is a single field on
        // the body.
        J o = instance("hunter");
        if (t.kind == Kind::HelmetHunter)
            o["overrides"] = J::array({setOn("Body", "Thehunter", J{{"wearingHelmet", true}})});
        out.push_back(o);
    }
    return out;
}

// Writes a zone with its stop and targets as children. birdsHolder refers to the child called
// Targets, so the two strings must stay equal. The zone gets no position of its own, because the
// children carry level coordinates.
J Drafter::zoneObject(const DraftZone& z, int index) const {
    J targets = J::array();
    for (const Target& t : z.targets)
        for (J& o : targetObjects(t)) targets.push_back(std::move(o));
    J zone;
    zone["name"] = "Zone" + std::to_string(index);
    zone["components"] = J::array({J{{"type", "Zone"}, {"birdsHolder", "Targets"}}});
    zone["children"] = J::array({J{{"name", "Stop"},
                                   {"position", vec(0, 0, z.stop)},
                                   {"components", J::array({J{{"type", "AimableObject"}}})}},
                                 J{{"name", "Targets"}, {"children", std::move(targets)}}});
    return zone;
}

// An inactive platform that the road and glass finales name as #roadTemplate. The id is fixed, so
// a scene may hold just one; each of those branches adds it once.
J platformTemplate(double z) {
    J o;
    o["prefab"] = "ending_platform";
    o["id"] = "roadTemplate";
    o["position"] = vec(0, 0.3, z);
    o["active"] = false;
    return o;
}

// The branches fill in one EndingRoadManager and push the objects it refers to by #id, and the
// last line adds the manager itself. The gallery adds its own and returns early, because its tween
// has to find the manager under the id road.
void Drafter::addFinale(J& objects, DraftFinale f, double end) const {
    J road;
    road["type"] = "EndingRoadManager";
    if (f == DraftFinale::Road || f == DraftFinale::Chest) {
        // The chest run is the road cut to one platform: a good power tap opens the chest.
        objects.push_back(platformTemplate(end + 16));
        J chicken;
        chicken["prefab"] = "chicken";
        chicken["id"] = "chicken";
        chicken["position"] = vec(-25, 0.3, end + 8);
        chicken["active"] = false;
        chicken["overrides"] = J::array(
            {J{{"path", "."}, {"component", "BouncyChicken"}, {"set", J{{"forceMultipler", num(3.0)}}}}});
        objects.push_back(chicken);
        road["isChickenEnding"] = true;
        road["templatePlatfrom"] = "#roadTemplate";
        road["chicken"] = "#chicken";
        // The road grows from 3 platforms at difficulty 1 and 2 to 6 at 9 and 10. The chest run
        // has one platform, and that one counts 50 instead of 10.
        road["totalRoads"] = f == DraftFinale::Chest ? 1 : 3 + d_ / 3;
        road["amountAdditionPerPlatfrom"] = f == DraftFinale::Chest ? 50 : 10;
    } else if (f == DraftFinale::Glass) {
        objects.push_back(platformTemplate(end + 12));
        J ball;
        ball["prefab"] = "big_ball";
        ball["id"] = "bigBall";
        ball["name"] = "BigBall";
        ball["active"] = false;
        ball["overrides"] = J::array(
            {J{{"path", "."}, {"component", "Rigidbody"}, {"set", J{{"mass", num(0.1)}, {"constraints", 6}}}}});
        objects.push_back(ball);
        J run;
        run["prefab"] = "glass_run";
        run["id"] = "glassRun";
        run["position"] = vec(0, 0, end + 3);
        run["active"] = false;
        objects.push_back(run);
        road["isGlassEnding"] = true;
        road["templatePlatfrom"] = "#roadTemplate";
        road["glass"] = "#glassRun";
        road["totalRoads"] = 5;
        road["amountAdditionPerPlatfrom"] = 10;
    } else if (f == DraftFinale::Roulette) {
        const double at = end + 9;
        objects.push_back(J{{"prefab", "roulette"}, {"id", "roulette"}, {"name", "Roulette"},
                            {"position", vec(0, 0, at)}, {"active", false}});
        objects.push_back(J{{"prefab", "back_wall"}, {"name", "BackWall"}, {"position", vec(0, 5, at + 12)}});
        road["isRouletteEnding"] = true;
        road["rouletteEnding"] = "#roulette";
    } else if (f == DraftFinale::Gallery) {
        road["amountAdditionPerPlatfrom"] = 20;
        J gallery;
        gallery["prefab"] = "gallery";
        gallery["id"] = "gallery";
        gallery["position"] = vec(0, 0, end + 13);
        // A short tween at the level start readies the gallery; its doors open at the path end.
        gallery["components"] = J::array({J{
            {"type", "TweenAnimation"},
            {"id", "Arrive"},
            {"kind", "scale"},
            {"endValue", vec(1, 1, 1)},
            {"duration", num(0.4)},
            {"onComplete",
             J::array({J{{"target", "#gallery"}, {"component", "EndingGallery"}, {"op", "showGallery"}},
                       J{{"target", "#road"}, {"component", "EndingRoadManager"}, {"op", "increaseKnockedDummies"}}})}}});
        // The id is needed here and not in the other finales: the tween above calls the manager as
        // #road.
        objects.push_back(J{{"name", "EndingRoad"}, {"id", "road"}, {"components", J::array({road})}});
        objects.push_back(gallery);
        return;
    } else if (f == DraftFinale::Dummies) {
        // Gives 3 dummies up to difficulty 3, 4 up to 7 and 5 from 8 on, which stays within the
        // six sideways places in xs.
        const int dummies = 3 + d_ / 4;
        road["totalRoads"] = dummies;
        road["amountAdditionPerPlatfrom"] = 20;
        objects.push_back(J{{"name", "StageScreen"},
                            {"layer", 2},
                            {"position", vec(0, 16, end - 2)},
                            {"components", J::array({J{{"type", "BoxCollider"}, {"size", vec(60, 30, 1)}, {"isTrigger", true}},
                                                     J{{"type", "BackWall"}}})}});
        const double xs[] = {0.5, -2.8, 3.2, 0.4, -1.4, 2.0};
        for (int i = 0; i < dummies; ++i) {
            J pad;
            pad["prefab"] = "dummy_platform";
            pad["name"] = "DummyPad" + std::to_string(i + 1);
            // The first pad stands at end + 9; the others follow at 21, 23, 19 and 21 past the
            // end, staggered instead of in one row.
            pad["position"] = vec(xs[i], 0, end + (i == 0 ? 9 : 19 + 2 * (i % 3)));
            pad["rotation"] = vec(0, 180, 0);
            pad["overrides"] =
                i == 0 ? J::array({J{{"path", "Dummy"},
                                     {"component", "DummyPatroling"},
                                     {"set", J{{"minRandom", num(-0.2)}, {"maxRandom", num(0.2)}, {"amountToMove", num(0.3)}}}}})
                       : J::array({J{{"path", "Dummy"},
                                     {"component", "EndingDummy"},
                                     {"set", J{{"chaseSpeed", 14}, {"stopAtDistance", 6}}}}});
            objects.push_back(pad);
        }
    } else {
        // Reached for None; draw has replaced Random with a real finale before it calls this.
        road["isNoEnding"] = true;
    }
    objects.push_back(J{{"name", "EndingRoad"}, {"components", J::array({road})}});
}

// The coordinates pass through num and may be stored as integers; the code that reads them back
// uses get<double>, which accepts both forms.
J prop(const char* prefab, const std::string& name, P at) {
    J o;
    o["prefab"] = prefab;
    o["name"] = name;
    o["position"] = vec(at.x, at.y, at.z);
    return o;
}

// Makes the choices in a fixed order: kit, finale, palette, then the zones with their props. The
// rules are checked before any scene object is built, and what is still random after that, the
// path's bends and the trees, plays no part in those rules.
std::string Drafter::draw(std::string& why) {
    std::vector<Kind> safe, threats;
    std::map<std::string, bool> props;
    chooseKit(safe, threats, props);
    DraftFinale finale = o_.finale;
    // Counts on the seven real finales having the values 0 to 6, with Random after them. A new
    // finale needs a larger number here to be drawn.
    if (finale == DraftFinale::Random) finale = DraftFinale(r_.below(7));
    const Palette& pal = kPalettes[r_.below(int(std::size(kPalettes)))];

    // Zones one after the other along +z, with room between them for an interlude.
    int barrel = 0, balloon = 0, crate = 0, pond = 0, button = 0;
    bool dogPlaced = false;
    // The first zone is left out: with three zones this gives index 1 or 2. The -1 matches no
    // zone.
    const int dogZone = props["dog"] ? 1 + r_.below(k_.zones - 1) : -1;
    double stop = 13;
    for (int zi = 0; zi < k_.zones; ++zi) {
        DraftZone z{stop, {}, {}};
        placeZone(z, safe, threats);
        double deepest = z.stop;
        for (const Target& t : z.targets) deepest = std::max(deepest, t.at.z);
        // Barrels stand beside a target, on its outer side, in a row of two or three or as a
        // stack: never in the path's middle, where the stone of the first tap flies.
        // Not in the last zone before a chicken: a barrel blown ahead would trip it.
        const bool chickenNext = (finale == DraftFinale::Road || finale == DraftFinale::Chest) && zi + 1 == k_.zones;
        // Points into z.targets, so no target may be added while this list is in use.
        std::vector<const Target*> outer;
        for (const Target& t : z.targets)
            if (std::fabs(t.at.x) >= 1.0) outer.push_back(&t);
        if (props["barrels"] && !chickenNext && !outer.empty() && r_.chance(0.7)) {
            const Target& by = *outer[size_t(r_.below(int(outer.size())))];
            const double side = by.at.x > 0 ? 1 : -1;
            const bool stack = r_.chance(0.4);
            const int count = stack ? 2 : 2 + r_.below(2);
            for (int b = 0; b < count; ++b) {
                // A stack puts the second barrel 1.16 above the first; a row steps 0.95 outward
                // and 0.3 deeper each time. Beside a target at x = 1.3 a row stands at 2.3 and
                // 3.25, and a third at 4.2 is left out by the limit below.
                const P at = stack ? P{by.at.x + side * 1.0, 0.58 + 1.16 * b, by.at.z - 0.8}
                                   : P{by.at.x + side * (1.0 + 0.95 * b), 0.58, by.at.z - 0.8 + 0.3 * b};
                if (std::fabs(at.x) > 3.8) break;
                z.props.push_back(prop("barrel", "Barrel" + std::to_string(++barrel), at));
                barrels_ = true;
            }
            if (props["balloons"] && r_.chance(0.6)) {
                const J& last = z.props.back();
                z.props.push_back(prop("balloon_bunch", "Balloons" + std::to_string(++balloon),
                                       {last["position"][0].get<double>(), last["position"][1].get<double>() + 3.4,
                                        last["position"][2].get<double>()}));
            }
        } else if (props["balloons"] && r_.chance(0.6)) {
            const double side = r_.chance(0.5) ? -1 : 1;
            z.props.push_back(prop("balloon_bunch", "Balloons" + std::to_string(++balloon),
                                   {side * 3.4, r_.uniform(3.4, 4.4), z.stop + k_.nearDepth + 2}));
        }
        // Crates beside the path, in front of the targets, out of every line of fire.
        if (props["crates"] && r_.chance(0.6)) {
            const double side = r_.chance(0.5) ? -1 : 1;
            // This is 1.5 short of the nearest depth at which targets are drawn: 5.3 past the stop
            // at difficulty 1. A second crate goes on top of the first.
            const double cz = z.stop + k_.nearDepth - 1.5;
            const int count = 1 + r_.below(2);
            for (int c = 0; c < count; ++c) {
                J o = prop("crate_breakable", "Crate" + std::to_string(++crate), {side * 3.9, 0.5 + c, cz});
                o["rotation"] = vec(0, std::round(r_.uniform(-20, 20)), 0);
                z.props.push_back(o);
            }
        }
        // The dog sleeps in a kennel at the side, fenced toward the path and toward the
        // player: a stone thrown at a far zone flies on along a long diagonal.
        if (zi == dogZone && !dogPlaced) {
            dogPlaced = true;
            const double side = r_.chance(0.5) ? -1 : 1;
            const double kz = z.stop + 11;
            // Draws the two rails as plain boxes without colliders; the fence's own BoxCollider
            // does the blocking. The length passed in must therefore match that collider, as 3.4
            // and 4.8 do below.
            auto rails = [](double length, bool across) {
                J kids = J::array();
                for (double y : {0.35, 0.85})
                    kids.push_back(J{{"name", y < 0.5 ? "RailLow" : "RailHigh"},
                                     {"position", vec(0, y, 0)},
                                     {"scale", across ? vec(length, 0.12, 0.1) : vec(0.1, 0.12, length)},
                                     {"components", J::array({J{{"type", "MeshRenderer"}, {"shape", "box"}, {"color", "#a0522d"}}})}});
                return kids;
            };
            J front;
            front["name"] = "FrontFence";
            // Relative to KennelFence, whose child it becomes. The offset of 1.7 is half its own
            // length and 2.4 is half the side fence's, so the two meet at a corner on the player's
            // side.
            front["position"] = vec(side * 1.7, 0, -2.4);
            front["components"] =
                J::array({J{{"type", "BoxCollider"}, {"size", vec(3.4, 1.1, 0.2)}, {"center", vec(0, 0.55, 0)}}});
            front["children"] = rails(3.4, true);
            J fence;
            fence["name"] = "KennelFence";
            fence["position"] = vec(side * 7.4, 0, kz);
            fence["components"] =
                J::array({J{{"type", "BoxCollider"}, {"size", vec(0.2, 1.1, 4.8)}, {"center", vec(0, 0.55, 0)}}});
            fence["children"] = rails(4.8, false);
            fence["children"].push_back(front);
            z.props.push_back(fence);
            J dog = prop("dog", "Rex", {side * 8.8, 0, kz});
            dog["rotation"] = vec(0, side > 0 ? 240 : 120, 0);
            z.props.push_back(dog);
        }
        double nextStop = deepest + r_.uniform(3, 5);
        if (zi + 1 < k_.zones) {
            // Water just behind the targets catches the birds knocked back into it.
            if (props["water"] && r_.chance(0.6)) {
                J o = prop("water", "Pond" + std::to_string(++pond), {0, 0.02, deepest + 2.5});
                o["scale"] = vec(0.8, 1, 0.4);
                z.props.push_back(o);
                nextStop += 2;
            }
            // A button between zones is a stop of its own.
            if (props["button"] && r_.chance(0.6)) {
                const double side = r_.chance(0.5) ? -1 : 1;
                const double bz = nextStop + 3;
                J o = prop("target_button", "Button" + std::to_string(++button), {side * 1.4, 0, bz});
                o["rotation"] = vec(0, -side * 12, 0);
                // The sideways offset cancels the button's own, so a button at x = 1.4 has its
                // reward near the path's middle.
                o["overrides"] = J::array({J{{"path", "Reward"}, {"position", vec(-side * 1.4, 0.1, 3.5)}}});
                z.props.push_back(o);
                nextStop = bz + 8;
            }
        }
        zones_.push_back(std::move(z));
        // The next stop is at least 16 on, and farther when the targets or the interlude reach
        // deeper. With the deepest target at 22 and a draw of 4 it is 26; a pond makes it 28, and
        // a button then stands at 31 and moves the stop to 39.
        stop = std::max(nextStop, stop + 16);
    }
    // Just the last zone matters for the finale. With its stop at 45 and its deepest target at 58,
    // the larger of 61 and 68 is taken, so the path ends at 68.
    double deepest = 0;
    for (const Target& t : zones_.back().targets) deepest = std::max(deepest, t.at.z);
    // The finale stands clear of the last zone, where knocked birds and barrels land.
    const double end = std::round(std::max(zones_.back().stop + 16, deepest + 10));

    const std::vector<std::string> problems = draftProblems(zones_, end);
    if (!problems.empty()) {
        why = problems.front();
        return {};
    }

    int heads = 0, targets = 0;
    for (const DraftZone& z : zones_)
        for (const Target& t : z.targets) heads += t.kind != Kind::Egg, ++targets;
    // The three counts rise strictly, even with few targets. For 10 heads at difficulty 5 the
    // shares give 2.5, 5 and 7.75, which round to 3, 5 and 8.
    const int first = std::max(1, int(std::lround(0.25 * heads)));
    const int second = std::max(first + 1, int(std::lround(0.5 * heads)));
    const int third = std::clamp(int(std::lround(k_.thirdStarShare * heads)), second + 1, std::max(second + 1, heads));

    // From here the checked draft is written out. The ordered JSON type keeps keys in the order
    // they are set, so the same draw gives the same text.
    J objects = J::array();
    objects.push_back(J{{"name", "Sun"},
                        {"rotation", vec(50, -30, 0)},
                        {"components", J::array({J{{"type", "Light"},
                                                   {"color", "#fff4e0"},
                                                   {"intensity", num(0.85)},
                                                   {"ambient", vec(0.45, 0.47, 0.56)}}})}});
    // The fog takes the sky's lower colour so that distant ground fades into the horizon, and its
    // end grows with the level: an end of 68 gives 176.
    objects.push_back(J{{"name", "Environment"},
                        {"components", J::array({J{{"type", "Environment"},
                                                   {"skyTop", pal.skyTop},
                                                   {"skyBottom", pal.skyBottom},
                                                   {"fogColor", pal.skyBottom},
                                                   {"fogStart", 40},
                                                   {"fogEnd", num(std::round(end * 2 + 40))}}})}});
    // The collider is 10 long before scaling, hence the division by 10. For an end of 68 the
    // ground is 128 long and centred at 54, so it runs from -10 to 118, behind the start and past
    // the finale.
    const double groundLength = end + 60;
    objects.push_back(J{{"name", "Ground"},
                        {"position", vec(0, 0, groundLength / 2 - 10)},
                        {"scale", vec(6, 1, groundLength / 10)},
                        {"components", J::array({J{{"type", "MeshRenderer"}, {"shape", "plane"}, {"color", pal.ground}},
                                                 J{{"type", "BoxCollider"}, {"size", vec(10, 0.2, 10)}, {"center", vec(0, -0.1, 0)}}})}});
    // The path sways a little between the stops and runs straight into the finale.
    J points = J::array({J{{"position", vec(0, 0, 0)}, {"autoHandles", true}}});
    // About one bend for each 22 units, spread evenly and swinging to alternate sides. An end of
    // 68 gives three, at z = 17, 34 and 51.
    const int bends = std::max(1, int(end / 22));
    for (int b = 1; b <= bends; ++b) {
        const double sway = (b % 2 ? 1 : -1) * std::round(r_.uniform(0.6, 1.2) * 10) / 10;
        points.push_back(J{{"position", vec(sway, 0, std::round(end * b / (bends + 1)))}, {"autoHandles", true}});
    }
    points.push_back(J{{"position", vec(0, 0, end)}, {"autoHandles", true}});
    J overrides = J::array({J{{"path", "Path"}, {"component", "BezierSpline"}, {"set", J{{"points", points}}}},
                            J{{"path", "Character"}, {"position", vec(0, 0, 1.5)}}});
    // The power shot throws the big ball in this finale. The id bigBall exists in no other one, so
    // the override must stay tied to Glass.
    if (finale == DraftFinale::Glass)
        overrides.push_back(J{{"path", "Character/SlingAndCam/SlingSlot/Sling"},
                              {"component", "SlingController"},
                              {"set", J{{"stoneTemplatePowerShot", "#bigBall"}}}});
    objects.push_back(J{{"prefab", "player"}, {"name", "Player"}, {"overrides", overrides}});
    objects.push_back(J{{"name", "Path"},
                        {"position", vec(0, 0.01, end / 2)},
                        {"scale", vec(2.2, 0.02, end + 4)},
                        {"components", J::array({J{{"type", "MeshRenderer"}, {"shape", "box"}, {"color", "#e0c08a"}}})}});
    objects.push_back(J{{"name", "Redirect"}, {"components", J::array({J{{"type", "PlayFromAnyScene"}}})}});
    if (barrels_)
        objects.push_back(J{{"name", "SlowMotion"},
                            {"components", J::array({J{{"type", "SlowMotionController"}}, J{{"type", "SlowMoManager"}}})}});
    J objectives{{"type", "LevelObjectives"},
                 {"firstObjectiveCount", first},
                 {"secondObjectiveCount", second},
                 {"thirdObjectiveCount", third}};
    // The value falls from 6 at difficulty 7 to 3 at 10.
    if (d_ >= 7) objectives["randomHelmet"] = true, objectives["helmetRandomness"] = 13 - d_;
    objects.push_back(J{{"name", "LevelObjectives"}, {"components", J::array({objectives})}});
    for (size_t zi = 0; zi < zones_.size(); ++zi) {
        // Zones are numbered from 1, as in the messages of draftProblems. The props follow as
        // objects of the level and not as children of the zone.
        objects.push_back(zoneObject(zones_[zi], int(zi) + 1));
        for (const J& p : zones_[zi].props) objects.push_back(p);
    }
    addFinale(objects, finale, end);
    // Trees in two loose rows beside the path, in the palette's colours.
    int tree = 0;
    // The trees take the last random numbers of a draw, so changing them leaves the rest of an
    // existing seed's level as it was. About a quarter of the places stay empty.
    for (double z = 4; z < end + 24; z += r_.uniform(7, 11)) {
        for (double side : {-1.0, 1.0}) {
            if (r_.chance(0.25)) continue;
            J t;
            t["prefab"] = "tree";
            t["name"] = "Tree" + std::to_string(++tree);
            t["position"] = vec(side * r_.uniform(5.2, 7.6), 0, z + r_.uniform(-2, 2));
            t["scale"] = num(std::round(r_.uniform(0.85, 1.25) * 10) / 10);
            t["overrides"] =
                J::array({J{{"path", "Crown"}, {"component", "MeshRenderer"}, {"set", J{{"color", pal.crown}}}},
                          J{{"path", "Top"}, {"component", "MeshRenderer"}, {"set", J{{"color", pal.top}}}}});
            objects.push_back(t);
        }
    }
    J doc;
    doc["objects"] = objects;
    // The text has content whenever the draw succeeds, which lets an empty string stand for
    // failure.
    return doc.dump(1) + "\n";
}

// Tries the enum's values from 0 up to Random, so a finale added before Random is accepted as soon
// as finaleName knows its word. On failure ok is false and the returned value means nothing.
DraftFinale parseFinale(const std::string& s, bool& ok) {
    ok = true;
    for (int i = 0; i <= int(DraftFinale::Random); ++i)
        if (s == finaleName(DraftFinale(i))) return DraftFinale(i);
    ok = false;
    return DraftFinale::Random;
}

}  // namespace

// The divisions by 4 are whole-number ones, so the counts rise in steps while the rest rises
// evenly. Difficulty 5 gives 3 zones of 3 to 4 targets, a threat share of 0.22 and depths from 8
// to 12.25. The third star's share reaches 0.95 at 10 and so stays below the full count.
DraftKnobs draftKnobs(int d) {
    d = std::clamp(d, 1, 10);
    DraftKnobs k;
    k.zones = 2 + (d + 1) / 4;  // 2 at 1-2, 3 at 3-6, 4 at 7-10
    k.minTargets = 2 + d / 4;   // 2-3 a zone at first, 4-5 at the hardest
    k.maxTargets = std::min(5, 3 + d / 4);
    k.threatShare = (d - 1) / 18.0;  // none at 1, half at 10
    k.nearDepth = 6.5 + 0.3 * d;
    k.farDepth = 9.5 + 0.55 * d;
    k.attackSpeed = 2.0 + 0.25 * d;
    k.loopSpeed = 2.0 + 0.2 * d;
    k.walkSpeed = 0.9 + 0.12 * d;
    k.thirdStarShare = 0.6 + 0.035 * d;
    return k;
}

// Accepts the options and NAME in any order and stops at the first problem, returning nothing with
// error filled in.
std::optional<GenerateLevelOptions> parseGenerateLevelOptions(const std::vector<std::string>& args,
                                                              std::string& error) {
    GenerateLevelOptions o;
    bool difficultyGiven = false, finaleGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--seed" || a == "--difficulty" || a == "--finale" || a == "--assets") {
            // The next argument is taken as the value whatever it looks like: in "--seed --finale
            // road" the seed is "--finale", which then fails as a number.
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            const std::string& v = args[++i];
            // A repeated option is refused instead of letting the last one win. For --assets a
            // filled folder name serves as the mark, which works because an empty one is refused
            // below.
            bool twice = (a == "--seed" && o.seedGiven) || (a == "--difficulty" && difficultyGiven) ||
                         (a == "--finale" && finaleGiven) || (a == "--assets" && !o.assetsDir.empty());
            if (twice) {
                error = a + " is given twice";
                return std::nullopt;
            }
            if (a == "--seed") {
                // The pointer check demands that the whole text was read: "12x" stops at the x and
                // is refused. A number too large for the type comes back as an error code.
                auto r = std::from_chars(v.data(), v.data() + v.size(), o.seed);
                if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size()) {
                    error = "--seed needs a whole number, not \"" + v + "\"";
                    return std::nullopt;
                }
                o.seedGiven = true;
            } else if (a == "--difficulty") {
                auto r = std::from_chars(v.data(), v.data() + v.size(), o.difficulty);
                if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || o.difficulty < 1 ||
                    o.difficulty > 10) {
                    error = "--difficulty needs a whole number from 1 to 10, not \"" + v + "\"";
                    return std::nullopt;
                }
                difficultyGiven = true;
            } else if (a == "--finale") {
                bool ok;
                o.finale = parseFinale(v, ok);
                if (!ok) {
                    error = "--finale takes road, chest, glass, roulette, gallery, dummies, none or random, not \"" +
                            v + "\"";
                    return std::nullopt;
                }
                finaleGiven = true;
            } else {
                if (v.empty()) {
                    error = "--assets needs a folder, not an empty name";
                    return std::nullopt;
                }
                o.assetsDir = v;
            }
        } else if (!a.empty() && a[0] == '-') {
            error = "generate-level takes NAME, --seed N, --difficulty D, --finale KIND and --assets DIR, not " + a;
            return std::nullopt;
        } else if (o.name.empty()) {
            o.name = a;
        } else {
            error = "generate-level takes one NAME, found a second one: " + a;
            return std::nullopt;
        }
    }
    if (o.name.empty()) {
        error = "generate-level needs the NAME of the new level scene, e.g. pebbleshot generate-level Level11 --seed 7";
        return std::nullopt;
    }
    // Without a seed the same command would draw a different level each time.
    if (!o.seedGiven) {
        error = "generate-level needs --seed N, so that the same command draws the same level";
        return std::nullopt;
    }
    // Filled in last, so that the test for a repeated --assets sees just what the command line
    // gave.
    if (o.assetsDir.empty()) o.assetsDir = defaultAssetsDir();
    return o;
}

namespace {

// check-data's own measure of every attacker, walking hunter and dog of the built draft, with
// room to spare: the draft's enemies act well before their trigger distance.
std::string reachProblem(const std::string& text, const std::string& assetsDir) {
    // Loads the text into a world of its own, so the distances are measured on the rounded numbers
    // and built objects that an installed level would have, not on the plan. An empty result means
    // no problem.
    WorldConfig cfg;
    cfg.registry = &gameRegistry();
    cfg.assetsDir = assetsDir;
    World world(cfg);
    std::vector<DataError> errors;
    if (!world.scenes().loadBuildList(assetsDir, &errors)) return "the build list cannot be read";
    DataLoader loader(world, assetsDir);
    std::vector<GameObject*> roots;
    if (!loader.loadSceneText(text, "draft", errors, &roots))
        return errors.empty() ? "the draft does not build" : errors.front().text();
    constexpr float kSpare = 2.0f;
    // With a needed distance of 22, an enemy found at 20 just passes, while one at 20.5 is
    // refused.
    for (const EnemyReach& e : enemyReachFromStops(roots))
        if (e.found + kSpare > e.needed)
            return e.name + " (" + std::string(e.kind) + ") comes no nearer than " + std::to_string(e.found) +
                   " at its stop; it acts from under " + std::to_string(e.needed) + ", and a draft keeps " +
                   std::to_string(kSpare) + " to spare";
    return {};
}

}  // namespace

std::string drawLevelDraft(const GenerateLevelOptions& o, std::string& why) {
    // Each draw of a seed is its own; a draw that breaks a rule is drawn again.
    for (int draw = 0; draw < kDraws; ++draw) {
        // Difficulty, finale and draw number go into separate bits, so for one seed each
        // combination starts the generator from a different state. A finale that was asked for
        // thus gives another level than the same finale met through random.
        const uint64_t seed =
            o.seed * 0x100000001b3ull ^ (uint64_t(o.difficulty) << 40) ^ (uint64_t(o.finale) << 48) ^ uint64_t(draw);
        Drafter drafter(o, seed);
        std::string text = drafter.draw(why);
        if (text.empty()) continue;
        // Overwrites the reason left by an earlier draw, so why is empty when a draft is returned.
        why = reachProblem(text, o.assetsDir);
        if (why.empty()) return text;
    }
    // The right side is put together before the assignment, so the last draw's reason still stands
    // at the end of the message.
    why = "no draw of seed " + std::to_string(o.seed) + " in " + std::to_string(kDraws) +
          " keeps to the rules; the last one: " + why;
    return {};
}

// The name is prepared before the work of drawing starts, and install is reached just with a draft
// that passed its checks. Each failure ends in refuse, whose result becomes the command's return
// value.
int runGenerateLevel(const GenerateLevelOptions& o) {
    LevelInstall level("generate-level", o.assetsDir);
    std::string why;
    if (!level.prepare(o.name, why)) return level.refuse(why);
    const std::string text = drawLevelDraft(o, why);
    if (text.empty()) return level.refuse(why);
    if (!level.install(text, why)) return level.refuse(why);
    // Names the finale as it was asked for, so a random one is printed as "random" and not as the
    // kind that was drawn.
    level.printNextSteps("a draft of seed " + std::to_string(o.seed) + ", difficulty " +
                         std::to_string(o.difficulty) + ", finale " + finaleName(o.finale));
    return 0;
}

}  // namespace pb::app
