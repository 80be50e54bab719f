#include "ending/game_calls.h"

#include <cmath>
#include <map>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace pb::finale {

namespace {

// Remembers the component found for each type name, and the frame of the last miss, so
// per-frame queries (the core loop's flags) cost a handle check.
class PeerCache final : public WorldSystem {
public:
    using WorldSystem::WorldSystem;
    struct Entry {
        Ref<Component> found;
        uint64_t missFrame = ~uint64_t(0);
    };
    std::map<std::string, Entry, std::less<>> entries;
};

Component* searchTree(GameObject& o, const ComponentType& type) {
    if (!o.activeInHierarchy()) return nullptr;
    for (const auto& c : o.components())
        if (c->alive() && c->type().isA(type.id)) return c.get();
    for (GameObject* child : o.transform().children())
        if (Component* c = searchTree(*child, type)) return c;
    return nullptr;
}

Component* search(World& world, const ComponentType& type) {
    // Creation order decides between several, as a scene-wide search does.
    Component* best = nullptr;
    for (GameObject* root : world.roots()) {
        if (!root->alive()) continue;
        Component* c = searchTree(*root, type);
        if (c && (!best || c->creationOrder() < best->creationOrder())) best = c;
    }
    return best;
}

struct FieldReader final : NullFieldVisitor {
    std::string_view want;
    bool found = false;
    bool b = false;
    float f = 0;
    using NullFieldVisitor::field;
    void field(std::string_view name, bool& v) override {
        if (name == want && !found) found = true, b = v, f = v ? 1.0f : 0.0f;
    }
    void field(std::string_view name, int& v) override {
        if (name == want && !found) found = true, b = v != 0, f = float(v);
    }
    void field(std::string_view name, float& v) override {
        if (name == want && !found) found = true, b = v != 0, f = v;
    }
};

FieldReader readField(World& world, std::string_view type, std::string_view field) {
    FieldReader r;
    r.want = field;
    if (Component* c = peer(world, type)) c->fields(r);
    return r;
}

}  // namespace

Component* peer(World& world, std::string_view type) {
    auto& entries = world.system<PeerCache>().entries;
    auto it = entries.find(type);
    if (it == entries.end()) it = entries.emplace(std::string(type), PeerCache::Entry{}).first;
    PeerCache::Entry& e = it->second;
    if (Component* c = e.found.get(); c && c->gameObject().activeInHierarchy()) return c;
    const uint64_t frame = world.time().frameCount;
    if (e.missFrame == frame) return nullptr;
    const ComponentType* t = world.registry().find(type);
    Component* c = t ? search(world, *t) : nullptr;
    e.found = c;
    e.missFrame = c ? ~uint64_t(0) : frame;
    return c;
}

bool call(World& world, std::string_view type, std::string_view operation, const Arg& arg) {
    Component* c = peer(world, type);
    if (!c) return false;
    const Operation* op = c->type().findOperation(operation);
    if (!op) return false;
    op->invoke(*c, arg);
    return true;
}

bool readBool(World& world, std::string_view type, std::string_view field) {
    return readField(world, type, field).b;
}

float readFloat(World& world, std::string_view type, std::string_view field) {
    return readField(world, type, field).f;
}

bool carries(const GameObject& object, std::string_view type) {
    const ComponentType* t = object.world().registry().find(type);
    if (!t) return false;
    for (const auto& c : object.components())
        if (c->alive() && c->type().isA(t->id)) return true;
    return false;
}

void winGame(World& world, float delay, std::string_view source) {
    world.trace().event("win_signal").field("source", source).field("delay", delay);
    call(world, "CoreLoopUi", "onWinningGame", Arg(delay));
}

void setCoinAmount(World& world, int amount) { call(world, "CoreLoopUi", "setCoinAmount", Arg(amount)); }
void increaseCoinAmount(World& world, int amount) { call(world, "CoreLoopUi", "IncreaseCoinAmount", Arg(amount)); }
void spawnCoins(World& world, int amount) { call(world, "CoreLoopUi", "spawnCoins", Arg(amount)); }
bool levelWon(World& world) { return readBool(world, "CoreLoopUi", "hasWon"); }
bool levelLost(World& world) { return readBool(world, "CoreLoopUi", "hasLost"); }

void increaseTheMovesCount(World& world, int amount) {
    call(world, "MovesUiManager", "increaseTheMovesCount", Arg(amount));
}
void increaseTheRewardX(World& world, int amount) { call(world, "BonusShotsUi", "IncreaseTheRewardX", Arg(amount)); }

void pauseSlingInput(World& world) { call(world, "SlingController", "pauseTheInput"); }

bool playerPosition(World& world, Vec3& out) {
    Component* sling = peer(world, "SlingController");
    if (!sling) return false;
    out = sling->transform().position();
    return true;
}

int returnMaxToSmash(World& world) {
    const float v = readFloat(world, "PowerShotUi", "maxToSmash");
    return std::isfinite(v) ? int(std::floor(v)) : 0;
}

void followTarget(World& world, GameObject& target) {
    call(world, "FollowLastShot", "updateTheTarget", Arg(Ref<GameObject>(&target)));
}

void showCustomText(World& world, const std::string& text) {
    call(world, "GameplayUiFeedback", "showCustomText", Arg(text));
}

bool carriesStone(const GameObject& object, bool includeParents) {
    for (const GameObject* o = &object; o; o = includeParents ? o->transform().parent() : nullptr)
        if (carries(*o, "TheStone")) return true;
    return false;
}

bool isStoneBody(const GameObject& object) {
    return object.layer() == kStoneLayer || carriesStone(object, true);
}

}  // namespace pb::finale
