/*
 * Drives the object world one frame at a time and keeps the bookkeeping that lets components
 * appear, sleep and vanish while callbacks run. An attached or loaded component passes through
 * awake and onEnable, waits in a queue for start, and only then joins the per-frame callback
 * lists. Destruction has two halves: marking releases handles and takes components out of the
 * lists at once, while flushing runs onDisable and onDestroy and frees the memory later. Because
 * callbacks can re-enter the world, removal from the frame lists leaves null holes, which frame()
 * squeezes out after late update and destruction.
 */
#include "platform/world.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/settings.h"

namespace pb {

// Ids are dense and follow first use, because the header's template calls this once per system
// class and keeps the result in a static. They index systems_ in every world, so the counter is
// shared by the process; a world whose only system has id 5 still holds six entries.
uint32_t detail::nextSystemTypeId() {
    static std::atomic<uint32_t> next{0};
    return next++;
}

// --- HandleTable ---

uint32_t HandleTable::allocate(Object* object) {
    // Reuses the slot released last before growing the table. The free list runs through the slots
    // themselves and ends at UINT32_MAX: release 2 and then 5, and the next two calls return 5 and
    // then 2.
    uint32_t i;
    if (freeHead_ != UINT32_MAX) {
        i = freeHead_;
        freeHead_ = slots_[i].nextFree;
    } else {
        i = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    slots_[i].object = object;
    slots_[i].nextFree = UINT32_MAX;
    return i;
}

void HandleTable::release(uint32_t index) {
    Slot& s = slots_[index];
    s.object = nullptr;
    // The object took a copy of the generation when it was registered, so after this step that
    // copy no longer matches the slot, even once a new object has moved in.
    s.generation++;
    s.nextFree = freeHead_;
    freeHead_ = index;
}

void HandleTable::releaseAll() {
    // Occupied slots are emptied but not linked into the free list, which suits teardown, where
    // nothing more is allocated.
    for (Slot& s : slots_)
        if (s.object) {
            s.object = nullptr;
            s.generation++;
        }
}

// --- construction ---

World::World(WorldConfig config) : config_(std::move(config)), random_(config_.seed) {
    if (config_.clock) {
        clock_ = config_.clock;
    } else {
        // Only a world with its own clock can be stepped by hand: frame(dt) advances ownClock_ and
        // runFor refuses to run without it.
        ownClock_ = std::make_unique<VirtualClock>();
        clock_ = ownClock_.get();
    }
    // Baseline for the first frame. A supplied clock that already reads 500 s must not make that
    // frame 500 s long.
    lastClock_ = clock_->now();
    handles_ = HandleTable::create();
    if (config_.registry) {
        registry_ = config_.registry;
    } else {
        ownRegistry_ = std::make_unique<TypeRegistry>();
        // Platform types are added to the private registry only; a registry from the config is
        // used as it stands.
        registerPlatformTypes(*ownRegistry_);
        registry_ = ownRegistry_.get();
    }
    trace_.setClock([this] { return time_.time; });
    settings_ = std::make_unique<StoredSettings>();
    if (!config_.dataDir.empty()) {
        std::string error;
        // A failed open is logged and construction goes on. The settings object exists either way,
        // which frame() and settings() rely on when they dereference it.
        if (!settings_->open(config_.dataDir, &error)) logError("settings", error);
    }
    settings_->setWriteListener([this](std::string_view key, const std::string& shown) {
        trace_.event("setting").field("key", key).field("value", shown);
    });
    scenes_ = std::make_unique<SceneManager>(*this);
    if (!config_.assetsDir.empty()) scenes_->setAssetsDir(config_.assetsDir);
}

World::~World() {
    // Tear down in dependency order: objects (their onDestroy may talk to systems),
    // then systems, then the handles. The scheduler frees the routine frames last.
    flushDestroyed();
    std::vector<GameObject*> roots = roots_;
    // Goes straight to markDestroyed, so an open destruction hold cannot postpone the teardown,
    // and persistent roots are taken as well.
    for (GameObject* r : roots) markDestroyed(r);
    flushDestroyed();
    if (settings_) settings_->flush();
    systemOrder_.clear();
    systems_.clear();
    handles_->releaseAll();
    // Drops this world's reference instead of deleting the table. The slots were emptied just
    // before, so the table no longer points at objects that are gone.
    handles_->releaseRef();
    handles_ = nullptr;
}

// Ties an object to its world and slot. The generation is read after the allocation because a
// reused slot carries a number raised by earlier releases.
void World::registerHandle(Object* o) {
    o->world_ = this;
    o->table_ = handles_;
    o->handleIndex_ = handles_->allocate(o);
    o->handleGeneration_ = handles_->generationOf(o->handleIndex_);
}

void World::releaseHandle(Object* o) {
    // Makes a second release harmless. Without it the same slot would enter the free list twice
    // and later be given to two objects.
    if (!o->alive_) return;
    o->alive_ = false;
    handles_->release(o->handleIndex_);
}

// --- objects ---

GameObject* World::createObject(std::string name, GameObject* parent) {
    // A parent already marked for destruction counts as none, so the new object becomes a root and
    // is not freed along with the dying tree.
    if (parent && !parent->alive()) parent = nullptr;
    auto owned = std::unique_ptr<GameObject>(new GameObject());
    GameObject* o = owned.get();
    registerHandle(o);
    o->name_ = std::move(name);
    o->creationOrder_ = nextOrder_++;
    // Position in objects_, kept so that deleteObject needs no search. It changes when a removal
    // moves this object into a gap.
    o->worldIndex_ = objects_.size();
    objects_.push_back(std::move(owned));
    if (parent) {
        o->transform_.parent_ = parent;
        parent->transform_.children_.push_back(o);
        // Children of a tree still being loaded inherit the mark, so their components wait for
        // finishLoading too.
        o->loading_ = parent->loading_;
        o->activeInHierarchy_ = parent->activeInHierarchy_;
    } else {
        roots_.push_back(o);
        o->activeInHierarchy_ = true;
    }
    return o;
}

GameObject* World::createLoadingObject(std::string name, GameObject* parent) {
    GameObject* o = createObject(std::move(name), parent);
    o->loading_ = true;
    return o;
}

void World::finishLoading(GameObject* root) {
    if (!root || !root->alive()) return;
    // Clear the loading mark on the whole tree first, so that callbacks see a finished tree.
    std::vector<GameObject*> order;
    // Builds a parent-first order. Children are pushed in reverse so that the first is popped
    // first: a root R with children A and B, where A has child A1, gives R, A, A1, B. The activity
    // pass below needs each parent settled before its children.
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        o->loading_ = false;
        const auto& ch = o->transform_.children_;
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    // Recompute activity from the top, since data may have set flags in any order.
    for (GameObject* o : order) {
        GameObject* p = o->transform_.parent_;
        o->activeInHierarchy_ = o->activeSelf_ && (!p || p->activeInHierarchy_);
    }
    // Every active component of the tree is findable before the first awake, so an awake
    // can reach objects loaded after its own (the main camera under a character).
    for (GameObject* o : order) {
        if (!o->alive() || !o->activeInHierarchy_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->alive()) typeListInsert(c);
        }
    }
    for (GameObject* o : order) {
        if (!o->alive() || !o->activeInHierarchy_) continue;
        // Indexed, with the size read anew each turn, because an awake may attach components and
        // reallocate the vector. Such a component was already activated by attachComponent; its
        // awoken_ and enableCalled_ flags keep this loop from repeating those callbacks.
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (!c->alive() || !o->alive() || !o->activeInHierarchy_) break;
            activateComponent(c);
        }
    }
}

// Creates the component through its type and gives it to the object. The type is kept by pointer
// and must outlive the component. On a loading or inactive object no callback runs yet; otherwise
// the type lists are filled before activation, so a search made inside awake already finds it.
Component* World::attachComponent(GameObject* o, const ComponentType& type) {
    std::unique_ptr<Component> owned(type.create());
    Component* c = owned.get();
    registerHandle(c);
    c->gameObject_ = o;
    c->type_ = &type;
    c->order_ = nextOrder_++;
    o->components_.push_back(std::move(owned));
    if (!o->loading_ && o->activeInHierarchy_) {
        typeListInsert(c);
        activateComponent(c);
    }
    return c;
}

void World::setRootState(GameObject* o, bool isRoot) {
    if (isRoot) {
        roots_.push_back(o);
    } else {
        roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end());
        // Persistence belongs to roots: dontDestroyOnLoad refuses other objects and
        // destroySceneObjects looks at roots alone. An object that gains a parent therefore shares
        // the fate of its new root.
        o->persistent_ = false;
    }
}

void World::dontDestroyOnLoad(GameObject* o) {
    if (!o || !o->alive()) return;
    if (o->transform_.parent_) {
        logWarning("world", "only root objects can be kept across scene loads: " + o->name());
        return;
    }
    o->persistent_ = true;
}

// --- lifecycle ---

void World::activateComponent(Component* c) {
    // Takes the component as far as its state allows: awake once, onEnable if enabled, then the
    // frame lists if it has started before, or the start queue if not. Each flag is set before its
    // callback so that re-entry does not repeat it, and the state is checked afterwards because
    // the callback may have destroyed the component or switched it off.
    GameObject* o = c->gameObject_;
    if (!c->awoken_) {
        c->awoken_ = true;
        c->awake();
        if (!c->alive() || !o->activeInHierarchy_) return;
    }
    if (c->enabled_ && !c->enableCalled_) {
        c->enableCalled_ = true;
        c->onEnable();
        if (!c->alive() || !c->enableCalled_) return;
        if (c->started_) {
            addToLists(c);
        } else if (!c->startQueued_) {
            c->startQueued_ = true;
            pendingStart_.push_back(c);
        }
    }
}

void World::deactivateComponent(Component* c) {
    // Pairs each onDisable with an earlier onEnable. A component still waiting for start stays in
    // the queue; runStarts tests it again when its turn comes.
    if (!c->enableCalled_) return;
    c->enableCalled_ = false;
    removeFromLists(c);
    c->onDisable();
}

void World::refreshActive(GameObject* o) {
    // The effective state is the object's own flag combined with its parent's. Setting the flag on
    // a child of an inactive parent changes nothing here, so no callbacks run.
    GameObject* p = o->transform_.parent_;
    bool active = o->activeSelf_ && (!p || p->activeInHierarchy_);
    if (active != o->activeInHierarchy_) onHierarchyActiveChanged(o, active);
}

void World::onHierarchyActiveChanged(GameObject* o, bool active) {
    // Stored before the callbacks, so they see the new state and a nested change made by one of
    // them shows up in the comparisons below.
    o->activeInHierarchy_ = active;
    if (!o->loading_ && o->alive()) {
        if (active) {
            // All components become findable before the first is activated, so an awake can look
            // up its siblings.
            for (auto& c : o->components_)
                if (c->alive()) typeListInsert(c.get());
            for (size_t i = 0; i < o->components_.size(); ++i) {
                Component* c = o->components_[i].get();
                if (!c->alive()) continue;
                if (!o->activeInHierarchy_) break;  // a callback switched it off again
                activateComponent(c);
            }
        } else {
            for (size_t i = 0; i < o->components_.size(); ++i) {
                Component* c = o->components_[i].get();
                if (!c->alive()) continue;
                c->stopAllRoutines();
                deactivateComponent(c);
            }
            // Removal from the type lists waits until the onDisable calls are over, so searches
            // made inside them still find these components.
            for (auto& c : o->components_)
                if (c->alive()) typeListErase(c.get());
        }
    }
    // Children follow unless a callback above changed this object again.
    if (o->activeInHierarchy_ != active) return;
    // Walks a copy, since callbacks further down may add or move children.
    std::vector<GameObject*> children = o->transform_.children_;
    for (GameObject* child : children) {
        if (!child->alive()) continue;
        bool childActive = child->activeSelf_ && active;
        if (childActive != child->activeInHierarchy_) onHierarchyActiveChanged(child, childActive);
    }
}

void World::addToLists(Component* c) {
    // The order must match the List enum, because k picks both the flag and the list. A type with
    // the update and late flags joins lists 0 and 2. A slot of -1 means not listed, and the test
    // on it prevents double entries.
    static constexpr uint32_t kFlag[3] = {kHasUpdate, kHasFixedUpdate, kHasLateUpdate};
    for (int k = 0; k < 3; ++k) {
        if (!(c->type_->callbacks & kFlag[k]) || c->listSlot_[k] >= 0) continue;
        c->listSlot_[k] = int32_t(lists_[k].size());
        lists_[k].push_back(c);
    }
}

void World::removeFromLists(Component* c) {
    for (int k = 0; k < 3; ++k) {
        if (c->listSlot_[k] < 0) continue;
        // Leaves a hole because erasing would shift the later entries, breaking both their stored
        // slots and a runList pass in progress.
        lists_[k][size_t(c->listSlot_[k])] = nullptr;
        c->listSlot_[k] = -1;
        ++listHoles_[k];
    }
}

void World::compactLists() {
    for (int k = 0; k < 3; ++k) {
        // Slides the survivors down in order and corrects their slots: A, hole, B becomes A, B,
        // with B's slot going from 2 to 1. It must not run during a runList pass, whose index
        // would then skip entries.
        if (listHoles_[k] == 0) continue;
        auto& list = lists_[k];
        size_t w = 0;
        for (size_t r = 0; r < list.size(); ++r) {
            if (!list[r]) continue;
            list[r]->listSlot_[k] = int32_t(w);
            list[w++] = list[r];
        }
        list.resize(w);
        listHoles_[k] = 0;
    }
}

void World::typeListInsert(Component* c) {
    const uint64_t order = c->creationOrder();
    auto before = [](const TypeEntry& e, uint64_t o) { return e.order < o; };
    // Adds one entry per id in the ancestry, so a search reads a single list. A new component has
    // the highest order and is appended; an older one is placed by binary search. With orders 3,
    // 7, 9, order 12 goes at the end, 5 goes between 3 and 7, and 7 refills its own hole or, if
    // still present, changes nothing.
    for (uint32_t id : c->type_->ancestry) {
        if (id >= typeLists_.size()) typeLists_.resize(id + 1);
        TypeList& list = typeLists_[id];
        auto& v = list.entries;
        if (v.empty() || v.back().order < order) {
            v.push_back({order, c});
            continue;
        }
        auto it = std::lower_bound(v.begin(), v.end(), order, before);
        if (it != v.end() && it->order == order) {
            if (!it->component) {
                it->component = c;
                --list.holes;
            }
            continue;
        }
        v.insert(it, {order, c});
    }
}

void World::typeListErase(Component* c) {
    const uint64_t order = c->creationOrder();
    auto before = [](const TypeEntry& e, uint64_t o) { return e.order < o; };
    for (uint32_t id : c->type_->ancestry) {
        if (id >= typeLists_.size()) continue;
        TypeList& list = typeLists_[id];
        auto& v = list.entries;
        auto it = std::lower_bound(v.begin(), v.end(), order, before);
        if (it == v.end() || it->order != order || !it->component) continue;
        it->component = nullptr;
        // Compacts when there are more than 8 holes and they exceed half the entries. Of 20
        // entries, the tenth hole is still left alone (20 is not above 20) and the eleventh
        // triggers it.
        if (++list.holes * 2 > v.size() && list.holes > 8) {
            v.erase(std::remove_if(v.begin(), v.end(), [](const TypeEntry& e) { return !e.component; }), v.end());
            list.holes = 0;
        }
    }
}

void World::runStarts() {
    if (pendingStart_.empty()) return;
    std::vector<Component*> batch;
    // Swapped out so that components queued by a start() wait for the next frame. One destroyed
    // meanwhile is still in memory until the flush, so the alive() test below can skip it.
    batch.swap(pendingStart_);
    for (Component* c : batch) {
        if (!c) continue;
        // Cleared before the checks, so a component skipped for being inactive can be queued again
        // when it is next enabled.
        c->startQueued_ = false;
        if (!c->alive() || c->started_ || !c->isActiveAndEnabled() || c->gameObject_->loading_) continue;
        c->started_ = true;
        c->start();
        // Joins the lists only now, so update never precedes start. As runStarts comes before the
        // update pass, the first update falls in the same frame.
        if (c->alive() && c->enableCalled_) addToLists(c);
    }
}

void World::runList(List k) {
    auto& list = lists_[k];
    // The size is fixed up front: components added during the pass wait for the next one. Entries
    // are read by index, which survives a reallocation, and those removed on the way read null.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c) continue;
        switch (k) {
            case kUpdate: c->update(); break;
            case kFixed: c->fixedUpdate(); break;
            case kLate: c->lateUpdate(); break;
        }
    }
}

// --- destruction ---

void World::destroy(GameObject* o, float delay) {
    if (!o || !o->alive()) return;
    if (delay > 0.0f) {
        // Holds a Ref because the object may be gone before the delay ends; get() then gives null
        // and the second destroy returns at once.
        Ref<GameObject> target(o);
        scheduler_.invoke(
            delay, [this, target] { destroy(target.get()); }, o);
        return;
    }
    if (destructionHolds_ > 0) {
        heldDestroys_.emplace_back(o);
        return;
    }
    markDestroyed(o);
}

void World::releaseDestruction() {
    // Only the outermost release lets the objects go. With two holds, the first call leaves the
    // count at 1 and returns. A release without a hold does nothing.
    if (destructionHolds_ == 0 || --destructionHolds_ > 0) return;
    std::vector<Ref<GameObject>> held;
    held.swap(heldDestroys_);
    // An object asked for twice, or taken with an ancestor, reads null by its turn.
    for (const Ref<GameObject>& o : held) destroy(o.get());
}

void World::destroy(Component* c, float delay) {
    if (!c || !c->alive()) return;
    if (delay > 0.0f) {
        Ref<Component> target(c);
        scheduler_.invoke(
            delay, [this, target] { destroy(target.get()); }, c);
        return;
    }
    // Destruction holds cover whole objects only; a single component is marked at once even during
    // a hold.
    markDestroyed(c);
    destroyedComponents_.push_back(c);
}

void World::markDestroyed(Component* c) {
    if (!c->alive()) return;
    c->stopAllRoutines();
    removeFromLists(c);
    // Mirrors the condition for insertion: components of inactive or loading objects are not in
    // the type lists.
    if (c->gameObject_->activeInHierarchy_ && !c->gameObject_->loading_) typeListErase(c);
    if (c->startQueued_) {
        // The queue outlives the coming flush, so an entry left here would point at freed memory
        // when the next runStarts reads it.
        for (Component*& p : pendingStart_)
            if (p == c) p = nullptr;
        c->startQueued_ = false;
    }
    releaseHandle(c);
}

void World::markDestroyed(GameObject* o) {
    if (!o->alive()) return;
    // Marks the whole subtree but queues only its top object, from which flushDestroyed walks down
    // again.
    std::vector<GameObject*> stack{o};
    while (!stack.empty()) {
        GameObject* cur = stack.back();
        stack.pop_back();
        if (!cur->alive()) continue;
        for (auto& c : cur->components_) markDestroyed(c.get());
        releaseHandle(cur);
        for (GameObject* ch : cur->transform_.children_) stack.push_back(ch);
    }
    destroyedObjects_.push_back(o);
}

void World::flushDestroyed() {
    // A callback that leads back here returns at once; the outer loop picks up what it queued.
    if (flushingDestroyed_) return;
    flushingDestroyed_ = true;
    // Callbacks may destroy more; loop until nothing is left.
    while (!destroyedObjects_.empty() || !destroyedComponents_.empty()) {
        // Single components go before objects, because their owners, reached through gameObject_,
        // must still exist. Erasing the entry frees the component.
        std::vector<Component*> comps;
        comps.swap(destroyedComponents_);
        for (Component* c : comps) {
            GameObject* o = c->gameObject_;
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                c->onDisable();
            }
            if (c->awoken_ && !c->destroyCalled_) {
                c->destroyCalled_ = true;
                c->onDestroy();
            }
            auto& list = o->components_;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].get() == c) {
                    list.erase(list.begin() + long(i));
                    break;
                }
        }
        std::vector<GameObject*> objs;
        objs.swap(destroyedObjects_);
        for (GameObject* o : objs) {
            // Children of a destroyed object were gathered with it; callbacks first.
            std::vector<GameObject*> stack{o};
            while (!stack.empty()) {
                GameObject* cur = stack.back();
                stack.pop_back();
                for (auto& c : cur->components_) {
                    if (c->enableCalled_) {
                        c->enableCalled_ = false;
                        c->onDisable();
                    }
                    // A child destroyed on its own in the same frame is met twice.
                    if (c->awoken_ && !c->destroyCalled_) {
                        c->destroyCalled_ = true;
                        c->onDestroy();
                    }
                }
                for (GameObject* ch : cur->transform_.children_) stack.push_back(ch);
            }
        }
        // Every callback of this batch has run by now, so none of them could meet a batch object
        // that was already freed.
        detachDestroyed(objs);
        for (GameObject* o : objs) deleteObject(o);
    }
    flushingDestroyed_ = false;
}

void World::deleteObject(GameObject* o) {
    // The caller has already taken `o` out of its parent's children (or the root list).
    std::vector<GameObject*> stack{o};
    std::vector<GameObject*> all;
    while (!stack.empty()) {
        GameObject* cur = stack.back();
        stack.pop_back();
        all.push_back(cur);
        for (GameObject* ch : cur->transform_.children_) stack.push_back(ch);
    }
    for (GameObject* cur : all) {
        cur->components_.clear();
        size_t idx = cur->worldIndex_;
        if (idx < objects_.size() && objects_[idx].get() == cur) {
            std::unique_ptr<GameObject> owned = std::move(objects_[idx]);
            // Fills the gap with the last object, so removal costs the same at any size. Removing
            // index 1 of 4 moves the object at 3 to 1 and updates its worldIndex_. As a result
            // objects_ does not stay in creation order.
            if (idx + 1 != objects_.size()) {
                objects_[idx] = std::move(objects_.back());
                objects_[idx]->worldIndex_ = idx;
            }
            objects_.pop_back();
            owned->transform_.children_.clear();
            // `owned` frees the object here.
        }
    }
}

void World::detachDestroyed(const std::vector<GameObject*>& objs) {
    // One pass per parent (and one over the roots), however many go at once.
    std::vector<GameObject*> parents;
    bool anyRoot = false;
    for (GameObject* o : objs) {
        // The flag lets one remove_if pass drop all leaving children of a parent: 1000 destroyed
        // siblings cost one sweep, not 1000. childrenDirty_ keeps each parent from being listed
        // twice.
        o->detaching_ = true;
        if (GameObject* p = o->transform_.parent_) {
            if (!p->childrenDirty_) {
                p->childrenDirty_ = true;
                parents.push_back(p);
            }
        } else {
            anyRoot = true;
        }
    }
    auto leaving = [](GameObject* g) { return g->detaching_; };
    for (GameObject* p : parents) {
        auto& ch = p->transform_.children_;
        ch.erase(std::remove_if(ch.begin(), ch.end(), leaving), ch.end());
        p->childrenDirty_ = false;
    }
    if (anyRoot) roots_.erase(std::remove_if(roots_.begin(), roots_.end(), leaving), roots_.end());
    for (GameObject* o : objs) o->transform_.parent_ = nullptr;
}

void World::destroySceneObjects() {
    // Only marks the trees; their callbacks and the freeing come with the next flushDestroyed.
    std::vector<GameObject*> roots = roots_;
    for (GameObject* r : roots)
        if (!r->persistent_) markDestroyed(r);
}

// --- searches ---

GameObject* World::find(std::string_view path) const {
    size_t slash = path.find('/');
    if (slash != std::string_view::npos) {
        // Splits at the first slash: "Root/Child/Leaf" looks for a root "Root" and hands
        // "Child/Leaf" to its transform. Several roots may share the name, so the search goes on
        // until one yields an active match.
        std::string_view head = path.substr(0, slash);
        for (GameObject* r : roots_)
            if (r->alive() && r->activeInHierarchy_ && r->name() == head) {
                GameObject* g = r->transform_.find(path.substr(slash + 1));
                if (g && g->activeInHierarchy_) return g;
            }
        return nullptr;
    }
    // Depth-first, parents before children and siblings in list order. An inactive object hides
    // its whole subtree.
    std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->alive() || !o->activeInHierarchy_) continue;
        if (o->name() == path) return o;
        const auto& ch = o->transform_.children_;
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

std::vector<GameObject*> World::findWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->alive() || !o->activeInHierarchy_) continue;
        if (o->tag() == tag) out.push_back(o);
        const auto& ch = o->transform_.children_;
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// --- the frame ---

void World::frame(double dt) {
    // With a supplied clock dt is ignored and the frame measures the time itself.
    if (ownClock_) ownClock_->advance(dt);
    frame();
}

void World::frame() {
    // 1. Time.
    double now = clock_->now();
    // A clock that steps backwards counts as no time passed, so game time never runs in reverse.
    double realDt = std::max(0.0, now - lastClock_);
    lastClock_ = now;
    time_.unscaledDeltaTime = float(realDt);
    time_.realtime += realDt;
    // The cap applies after scaling. With a cap of 1/3 s and scale 1, a stall of 1 s moves the
    // game by 1/3 s while realtime gains the full second.
    float gameDt = std::min(float(realDt) * time_.timeScale, time_.maximumDeltaTime);
    time_.time += gameDt;
    time_.frameCount++;
    scheduler_.setClocks(time_.time, time_.realtime);

    // 2. Scene loads asked for in an earlier frame.
    scenes_->completePending();

    // 3. Fixed steps.
    accumulator_ += gameDt;
    const double fixed = time_.fixedDeltaTime;
    // The leftover carries over: 0.05 s with a step of 0.02 runs two steps and keeps 0.01. The
    // small tolerance stops rounding error from pushing a due step into the next frame, and the
    // test on fixed prevents an endless loop at zero.
    while (accumulator_ + 1e-9 >= fixed && fixed > 0) {
        accumulator_ -= fixed;
        time_.fixedTime += fixed;
        time_.inFixedStep = true;
        time_.deltaTime = float(fixed);
        runList(kFixed);
        for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->fixedStep(float(fixed));
        time_.inFixedStep = false;
    }
    // Component callbacks in the fixed steps saw the step length as deltaTime; the rest of the
    // frame needs the frame's own.
    time_.deltaTime = gameDt;

    // 4-6. Input, start, update.
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->input();
    runStarts();
    runList(kUpdate);

    // 7. Routines and delayed calls.
    scheduler_.wake();

    // 8-10. Animation, tweens, late update.
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->animate(gameDt, float(realDt));
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->tween(gameDt, float(realDt));
    runList(kLate);

    // 11. Deferred destruction.
    flushDestroyed();
    compactLists();
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->endFrame();

    // 12. Flush point and drawing.
    settings_->flushIfDue(time_.realtime);
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->render();
}

void World::runFor(double seconds, double dt) {
    if (!ownClock_) {
        logError("world", "runFor needs the world's own virtual clock");
        return;
    }
    // The frame count is settled in advance and rounded: 1 s at 0.3 s per frame gives 3 frames, or
    // 0.9 s. dt must not be zero.
    long frames = std::lround(seconds / dt);
    for (long i = 0; i < frames && !quitRequested_; ++i) frame(dt);
}

void World::setPaused(bool paused) {
    // Gathers the targets before any callback, since callbacks may create objects and change the
    // vectors being walked. A target destroyed by an earlier callback reads null and is skipped.
    std::vector<Ref<Component>> targets;
    for (const auto& o : objects_)
        if (o->alive() && o->activeInHierarchy_)
            for (const auto& c : o->components_)
                if (c->alive()) targets.emplace_back(c.get());
    for (const auto& r : targets)
        if (Component* c = r.get()) c->onApplicationPause(paused);
    // Comes after the callbacks, so settings they wrote are part of the flush.
    if (paused) settings_->flush();
}

}  // namespace pb
