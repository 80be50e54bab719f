// The world: owns every object, time, routines, the scene list, the stored settings, the
// random generator, the trace and the engine systems (physics, input, tweens, ...).
//
// One call of frame() runs one frame in this order (see frame() in world.cpp):
//   1. advance real and game time (game dt = real dt x time scale, capped at 1/3 s)
//   2. finish asynchronous scene loads requested in an earlier frame
//   3. fixed steps, one per 0.02 s of game time accumulated: fixedUpdate on all components,
//      then each system's fixedStep (physics steps and delivers contacts and triggers)
//   4. systems' input stage (this frame's taps and keys)
//   5. start on components that have not started
//   6. update
//   7. routines whose wait ended, and delayed calls
//   8. systems' animate stage (state machines and their events)
//   9. systems' tween stage
//  10. lateUpdate
//  11. deferred destruction
//  12. stored-settings flush when due, systems' render stage
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/random.h"
#include "platform/routine.h"
#include "platform/time.h"
#include "platform/trace.h"

namespace pb {

class StoredSettings;
class TypeRegistry;
class SceneManager;
class World;

// An engine service with hooks into the frame. Made by world.system<S>() on first use.
class WorldSystem {
public:
    explicit WorldSystem(World& world) : world_(world) {}
    virtual ~WorldSystem() = default;
    World& world() const { return world_; }

    virtual void fixedStep(float /*dt*/) {}
    virtual void input() {}
    virtual void animate(float /*dt*/, float /*unscaledDt*/) {}
    virtual void tween(float /*dt*/, float /*unscaledDt*/) {}
    // After deferred destruction (apply queued structural changes).
    virtual void endFrame() {}
    virtual void render() {}

private:
    World& world_;
};

namespace detail {
uint32_t nextSystemTypeId();
template <class S>
uint32_t systemTypeId() {
    static const uint32_t id = nextSystemTypeId();
    return id;
}
}  // namespace detail

struct WorldConfig {
    // Real-time source; when null the world owns a VirtualClock (see virtualClock()).
    Clock* clock = nullptr;
    uint64_t seed = 1;
    // Folder of the stored settings; empty keeps them in memory only.
    std::string dataDir;
    // Folder holding game.json, scenes/ and prefabs/; empty: no scene list.
    std::string assetsDir;
    // Component types known by name to design data; null: the platform's own types only.
    const TypeRegistry* registry = nullptr;
};

class World {
public:
    explicit World(WorldConfig config = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- objects ---
    GameObject* createObject(std::string name = "GameObject", GameObject* parent = nullptr);
    // Destruction happens at the end of the frame (or after `delay` seconds of game time);
    // handles read null at once.
    void destroy(GameObject* object, float delay = 0.0f);
    void destroy(Component* component, float delay = 0.0f);
    // While held, objects destroyed at once stay alive and readable until the hold ends,
    // then go in the order asked. Physics holds it over a step's contact and trigger
    // callbacks, so a body removed by one side of a contact still hears that step's
    // contacts on its own side. Holds nest.
    void holdDestruction() { ++destructionHolds_; }
    void releaseDestruction();
    // Keeps a root object across scene loads.
    void dontDestroyOnLoad(GameObject* object);
    // Copies an object tree. References inside the copy point into the copy; others keep
    // their targets. The copy is active when the original is.
    GameObject* instantiate(const GameObject& original, GameObject* parent = nullptr);
    GameObject* instantiate(const GameObject& original, Vec3 position, Quat rotation, GameObject* parent = nullptr);

    // --- searches (active objects only, creation order) ---
    template <class T>
    T* findObjectOfType() const;
    template <class T>
    std::vector<T*> findObjectsOfType() const;
    // First active object with this name, or a root-relative path "Root/Child".
    GameObject* find(std::string_view nameOrPath) const;
    std::vector<GameObject*> findWithTag(std::string_view tag) const;
    const std::vector<GameObject*>& roots() const { return roots_; }
    size_t objectCount() const { return objects_.size(); }

    // --- time ---
    const Time& time() const { return time_; }
    void setTimeScale(float scale) { time_.timeScale = scale < 0 ? 0 : scale; }
    void setTargetFrameRate(int fps) { time_.targetFrameRate = fps; }
    Clock& clock() { return *clock_; }
    // The world's own clock when none was given (headless runs and tests).
    VirtualClock* virtualClock() { return ownClock_.get(); }

    // --- services ---
    Scheduler& scheduler() { return scheduler_; }
    Random& random() { return random_; }
    Trace& trace() { return trace_; }
    StoredSettings& settings() { return *settings_; }
    SceneManager& scenes() { return *scenes_; }
    const TypeRegistry& registry() const { return *registry_; }
    const WorldConfig& config() const { return config_; }

    template <class S>
    S& system();
    template <class S>
    S* findSystem() const;

    // --- running ---
    // Runs one frame; with a virtual clock, advances it by `dt` first.
    void frame();
    void frame(double dt);
    // Runs frames of `dt` real seconds until `seconds` of real time have passed.
    void runFor(double seconds, double dt = 1.0 / 60.0);
    // Application pause (background) and resume, delivered to every active component.
    void setPaused(bool paused);
    // Quit requested by the game or the runtime.
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // --- used by the loaders and the engine itself ---
    // Creates an object whose components do not wake until finishLoading(root).
    GameObject* createLoadingObject(std::string name, GameObject* parent);
    // Runs awake/onEnable in creation order for a tree built by a loader.
    void finishLoading(GameObject* root);
    // Destroys every object that is not kept across scene loads.
    void destroySceneObjects();

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend class SceneManager;

    enum List { kUpdate = 0, kFixed = 1, kLate = 2 };

    // Lifecycle
    void activateComponent(Component* c);
    void deactivateComponent(Component* c);
    void onHierarchyActiveChanged(GameObject* o, bool active);
    void refreshActive(GameObject* o);
    void addToLists(Component* c);
    void removeFromLists(Component* c);
    void typeListInsert(Component* c);
    void typeListErase(Component* c);
    void markDestroyed(GameObject* o);
    void markDestroyed(Component* c);
    void deleteObject(GameObject* o);
    void detachDestroyed(const std::vector<GameObject*>& objs);
    void flushDestroyed();
    void compactLists();
    void registerHandle(Object* o);
    void releaseHandle(Object* o);
    Component* attachComponent(GameObject* o, const ComponentType& type);
    void runStarts();
    void runList(List list);
    void setRootState(GameObject* o, bool isRoot);

    WorldConfig config_;
    std::unique_ptr<VirtualClock> ownClock_;
    Clock* clock_ = nullptr;
    HandleTable* handles_ = nullptr;
    Time time_;
    double accumulator_ = 0;
    double lastClock_ = 0;
    bool firstFrame_ = true;
    bool quitRequested_ = false;
    bool flushingDestroyed_ = false;
    uint64_t nextOrder_ = 1;
    int destructionHolds_ = 0;
    std::vector<Ref<GameObject>> heldDestroys_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> lists_[3];
    size_t listHoles_[3] = {0, 0, 0};
    std::vector<Component*> pendingStart_;
    std::vector<GameObject*> destroyedObjects_;
    std::vector<Component*> destroyedComponents_;
    // Per component type id: components on active objects, in creation order. Removal
    // leaves a hole (the entry keeps its order for the binary search) and the list is
    // compacted once holes make up half of it, so mass destruction stays linear.
    struct TypeEntry {
        uint64_t order;
        Component* component;  // null: a hole
    };
    struct TypeList {
        std::vector<TypeEntry> entries;
        size_t holes = 0;
    };
    std::vector<TypeList> typeLists_;

    Scheduler scheduler_;
    Random random_;
    Trace trace_;
    std::unique_ptr<StoredSettings> settings_;
    std::unique_ptr<TypeRegistry> ownRegistry_;
    const TypeRegistry* registry_ = nullptr;
    std::unique_ptr<SceneManager> scenes_;
    std::vector<std::unique_ptr<WorldSystem>> systems_;  // by system type id
    std::vector<WorldSystem*> systemOrder_;              // in creation order
    double lastFlushRealtime_ = 0;
};

template <class T>
T* World::findObjectOfType() const {
    uint32_t id = typeOf<T>().id;
    if (id >= typeLists_.size()) return nullptr;
    for (const TypeEntry& e : typeLists_[id].entries)
        if (e.component) return static_cast<T*>(e.component);
    return nullptr;
}

template <class T>
std::vector<T*> World::findObjectsOfType() const {
    std::vector<T*> out;
    uint32_t id = typeOf<T>().id;
    if (id >= typeLists_.size()) return out;
    const TypeList& list = typeLists_[id];
    out.reserve(list.entries.size() - list.holes);
    for (const TypeEntry& e : list.entries)
        if (e.component) out.push_back(static_cast<T*>(e.component));
    return out;
}

template <class S>
S& World::system() {
    uint32_t id = detail::systemTypeId<S>();
    if (id >= systems_.size()) systems_.resize(id + 1);
    if (!systems_[id]) {
        systems_[id] = std::make_unique<S>(*this);
        systemOrder_.push_back(systems_[id].get());
    }
    return static_cast<S&>(*systems_[id]);
}

template <class S>
S* World::findSystem() const {
    uint32_t id = detail::systemTypeId<S>();
    return id < systems_.size() ? static_cast<S*>(systems_[id].get()) : nullptr;
}

}  // namespace pb
