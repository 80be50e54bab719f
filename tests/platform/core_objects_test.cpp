// Objects: handles across destruction, re-parenting that keeps the world placement,
// searches (scene-wide, in children, in parents) and objects kept across scene loads.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/scene.h"
#include "support/world_fixture.h"

namespace pb::test {
namespace {

// Marker carries no data or callbacks of its own. It gives lookups a type to match, and
// SpecialMarker derives from it so that a query for Marker also has to return the derived
// component.
class Marker : public Component {
    PB_COMPONENT(Marker, Component)
};

class SpecialMarker : public Marker {
    PB_COMPONENT(SpecialMarker, Marker)
};

// Reduces a search result to the names of the owning objects, keeping its order, so one comparison
// checks both which components were found and in which sequence. Components are dereferenced, so
// they must still exist.
template <class T>
std::vector<std::string> namesOf(const std::vector<T*>& found) {
    std::vector<std::string> out;
    for (T* c : found) out.push_back(c->gameObject().name());
    return out;
}

// --- handles ---

TEST(Handles, ReadNullFromTheMomentOfDestruction) {
    WorldFixture f;
    Probe* parentProbe = f.make<Probe>("P");
    GameObject* parent = &parentProbe->gameObject();
    Probe* childProbe = f.make<Probe>("C", parent);
    GameObject* child = &childProbe->gameObject();
    Ref<GameObject> rParent(parent), rChild(child);
    Ref<Probe> rParentProbe(parentProbe), rChildProbe(childProbe);
    Ref<Component> rBase(rChildProbe);
    f.frame();

    f.world().destroy(parent);
    EXPECT_FALSE(rParent);
    EXPECT_FALSE(rChild) << "children go with their parent";
    EXPECT_FALSE(rParentProbe);
    EXPECT_FALSE(rChildProbe);
    EXPECT_FALSE(rBase);
    EXPECT_TRUE(rBase == nullptr);
    // The raw pointers may still be read here because destroy() ends objects logically at once
    // while their memory stays until the next frame. After the frame below, only the handles may
    // be used.
    EXPECT_FALSE(child->alive());
    EXPECT_FALSE(childProbe->alive());

    f.frame();
    EXPECT_EQ(f.world().objectCount(), 0u);
    // New objects reuse the freed slots with new generations; the old handles stay null.
    std::vector<Ref<GameObject>> fresh;
    // A handle that compared only the slot would turn non-null again here as soon as one of the
    // new objects took the place of an old one.
    for (int i = 0; i < 100; ++i) fresh.emplace_back(f.world().createObject("N"));
    EXPECT_FALSE(rParent);
    EXPECT_FALSE(rChild);
    EXPECT_FALSE(rChildProbe);
    for (const auto& r : fresh) EXPECT_TRUE(r);
}

TEST(Handles, DestroyingAComponentLeavesItsObject) {
    WorldFixture f;
    Probe* p = f.make<Probe>("A");
    SpecialMarker* m = p->gameObject().addComponent<SpecialMarker>();
    Ref<GameObject> object(&p->gameObject());
    Ref<Probe> probe(p);
    Ref<Marker> marker(m);
    f.world().destroy(p);
    EXPECT_FALSE(probe);
    EXPECT_TRUE(object);
    EXPECT_TRUE(marker);
    EXPECT_EQ(object->getComponent<Probe>(), nullptr) << "gone at once, not at frame end";
    f.frame();
    EXPECT_TRUE(object);
    EXPECT_EQ(object->components().size(), 1u);
    EXPECT_EQ(object->getComponent<Marker>(), m);
}

// A child destroyed before its parent in the same frame, and many siblings at once: each
// component says goodbye exactly once and the tree is freed cleanly.
TEST(Handles, OverlappingDestructionsEndEachComponentOnce) {
    WorldFixture f;
    Probe* parent = f.make<Probe>("P");
    Probe* child = f.make<Probe>("C", &parent->gameObject());
    GameObject* keep = f.world().createObject("Keep", &parent->gameObject());
    std::vector<GameObject*> many;
    for (int i = 0; i < 2000; ++i) many.push_back(f.world().createObject("S", keep));
    f.frame();
    f.log().clear();
    // The child is destroyed on its own and then again as part of its parent's tree. Both requests
    // land before the same frame, so a world that queued them separately would run C.onDestroy
    // twice.
    f.world().destroy(&child->gameObject());
    f.world().destroy(&parent->gameObject());
    f.frame();
    auto lines = f.log().lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "2 C.onDestroy"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "2 P.onDestroy"), 1);
    EXPECT_EQ(f.world().objectCount(), 0u);

    GameObject* holder = f.world().createObject("Holder");
    for (int i = 0; i < 2000; ++i) f.world().createObject("S", holder);
    GameObject* survivor = f.world().createObject("Survivor", holder);
    // Holder has 2001 children and the loop stops at i = 2000, which spares the last one,
    // Survivor. childCount() is read again on each pass while i keeps rising, so this works
    // because destroyed children stay in the list until the frame runs. Were they removed at once,
    // the indices would shift and about half would be skipped.
    for (size_t i = 0; i + 1 < holder->transform().childCount(); ++i) f.world().destroy(holder->transform().child(i));
    f.frame();
    ASSERT_EQ(holder->transform().childCount(), 1u);
    EXPECT_EQ(holder->transform().child(0), survivor);
}

TEST(Handles, LaterCallsOnDestroyedThingsDoNothing) {
    WorldFixture f;
    Probe* p = f.make<Probe>("A");
    GameObject* o = &p->gameObject();
    f.frame();
    f.world().destroy(p);
    f.world().destroy(o);
    f.world().destroy(o);
    f.world().destroy(o, 1.0f);
    o->setActive(false);
    o->setActive(true);
    p->setEnabled(false);
    EXPECT_EQ(o->addComponent<Probe>(), nullptr);
    EXPECT_FALSE(p->startRoutine(Routine()).valid());
    f.log().clear();
    f.frames(2);
    // The log was cleared after the calls, so it holds just what the two frames write. The
    // callbacks come once each in frame 2, and the off and on switching above adds no onEnable.
    EXPECT_EQ(f.log().lines(), (std::vector<std::string>{"2 A.onDisable", "2 A.onDestroy"}));
    EXPECT_EQ(f.world().objectCount(), 0u);
}

TEST(Handles, OutliveTheirWorld) {
    // The handles are declared outside the block so that the world dies first, and the checks
    // after the block run without a world.
    Ref<GameObject> object;
    Ref<Probe> probe;
    {
        WorldFixture f;
        probe = f.make<Probe>("A");
        object = &probe->gameObject();
        ASSERT_TRUE(object);
    }
    EXPECT_FALSE(object);
    EXPECT_FALSE(probe);
    Ref<GameObject> copy = object;
    EXPECT_FALSE(copy);
}

// --- re-parenting ---

struct Placement {
    Vec3 position;
    Vec3 euler;
    Vec3 scale{1, 1, 1};
};

// Builds a chain of objects, each the child of the one before; returns the last (or null).
GameObject* chain(World& w, const std::vector<Placement>& links, const char* name) {
    // An empty list creates nothing and gives null, which createObject() takes as no parent and
    // setParent() as detach. That lets the same test code cover roots and nested objects without
    // branches.
    GameObject* last = nullptr;
    for (const Placement& p : links) {
        last = w.createObject(name, last);
        last->transform().setLocalPosition(p.position);
        last->transform().setLocalEulerAngles(p.euler);
        last->transform().setLocalScale(p.scale);
    }
    return last;
}

struct ReparentCase {
    const char* name;
    std::vector<Placement> from;  // the old parent's chain, root first; empty: a root
    std::vector<Placement> to;    // the new parent's chain; empty: detach
    Placement child;              // the child's local placement under `from`
    // GoogleTest finds this function by argument-dependent lookup and prints the case name on
    // failure instead of the raw bytes of the struct.
    friend void PrintTo(const ReparentCase& c, std::ostream* os) { *os << c.name; }
};

class Reparent : public testing::TestWithParam<ReparentCase> {};

void expectNear(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_P(Reparent, KeepsWorldPlacement) {
    const ReparentCase& c = GetParam();
    WorldFixture f;
    GameObject* from = chain(f.world(), c.from, "From");
    GameObject* to = chain(f.world(), c.to, "To");
    GameObject* child = f.world().createObject("Child", from);
    Transform& t = child->transform();
    t.setLocalPosition(c.child.position);
    t.setLocalEulerAngles(c.child.euler);
    t.setLocalScale(c.child.scale);

    // The origin and three unit points fix an affine transform completely, so comparing them also
    // catches shear that position, rotation and scale could miss when read one by one. The last
    // point lies off the axes as a further check.
    const Vec3 probes[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -2, 3}};
    std::vector<Vec3> before;
    for (Vec3 p : probes) before.push_back(t.transformPoint(p));
    const Vec3 position = t.position();
    const Vec3 scale = t.lossyScale();
    const Quat rotation = t.rotation();

    ASSERT_TRUE(t.setParent(to, true));
    EXPECT_EQ(t.parent(), to);
    expectNear(t.position(), position, "position");
    expectNear(t.lossyScale(), scale, "scale");
    // A quaternion and its negation describe the same rotation, so the sign of the dot product is
    // ignored. A result near 1 means equal rotations.
    EXPECT_NEAR(std::abs(dot(t.rotation(), rotation)), 1.0f, 1e-5f) << "rotation";
    for (size_t i = 0; i < before.size(); ++i) expectNear(t.transformPoint(probes[i]), before[i], "placement");

    const auto& roots = f.world().roots();
    const bool isRoot = std::find(roots.begin(), roots.end(), child) != roots.end();
    EXPECT_EQ(isRoot, to == nullptr);
    if (to) {
        const auto& siblings = to->transform().children();
        EXPECT_NE(std::find(siblings.begin(), siblings.end(), child), siblings.end());
    }
    if (from) {
        EXPECT_EQ(from->transform().childCount(), 0u);
    }
}

// Rotated parents here have uniform scale, and the one non-uniform parent is unrotated; other
// mixes can need shear that a local position, rotation and scale cannot express. In that
// non-uniform case the child at (1, 2, 3) goes under a parent at (0, 1, 0) scaled (2, 3, 4), so
// its local position becomes (1/2, 1/3, 3/4) and its local scale (1/2, 1/3, 1/2).
const ReparentCase kReparentCases[] = {
    {"RootUnderMovedRotatedScaledParent", {}, {{{1, 2, 3}, {10, 45, 30}, {2, 2, 2}}}, {{4, -1, 2}, {0, 20, 0}}},
    {"BetweenRotatedParents",
     {{{5, 0, 0}, {0, 90, 0}, {1.5f, 1.5f, 1.5f}}},
     {{{-2, 1, 4}, {30, -60, 15}, {0.5f, 0.5f, 0.5f}}},
     {{1, 1, 1}, {15, 25, 35}, {2, 2, 2}}},
    {"UnderNonUniformUnrotatedParent", {}, {{{0, 1, 0}, {0, 0, 0}, {2, 3, 4}}}, {{1, 2, 3}, {0, 0, 0}, {1, 1, 2}}},
    {"UnderNestedParent",
     {},
     {{{1, 0, 0}, {0, 45, 0}, {2, 2, 2}}, {{0, 3, 0}, {20, 0, 10}, {0.5f, 0.5f, 0.5f}}},
     {{-1, 2, 5}, {5, 10, 15}, {3, 3, 3}}},
    {"DetachToRoot",
     {{{3, 3, 3}, {0, 0, 90}, {2, 2, 2}}, {{1, 0, 0}, {45, 0, 0}, {1, 1, 1}}},
     {},
     {{0, 1, 0}, {10, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Core, Reparent, testing::ValuesIn(kReparentCases),
                         [](const testing::TestParamInfo<ReparentCase>& info) { return info.param.name; });

TEST(Reparenting, WithoutKeepingWorldKeepsLocalValues) {
    WorldFixture f;
    GameObject* p = f.world().createObject("P");
    p->transform().setLocalPosition({10, 0, 0});
    p->transform().setLocalScale({2, 2, 2});
    GameObject* c = f.world().createObject("C");
    c->transform().setLocalPosition({1, 0, 0});
    ASSERT_TRUE(c->transform().setParent(p, false));
    expectNear(c->transform().localPosition(), {1, 0, 0}, "local");
    // The child's local x of 1 is scaled by 2 and shifted by 10, giving 12. After the parent moves
    // to (0, 5, 0) the same local value gives (2, 5, 0).
    expectNear(c->transform().position(), {12, 0, 0}, "world");
    // Moving the parent later moves the child with it.
    p->transform().setPosition({0, 5, 0});
    expectNear(c->transform().position(), {2, 5, 0}, "follows parent");
}

TEST(Reparenting, RefusesCycles) {
    WorldFixture f;
    GameObject* a = f.world().createObject("A");
    GameObject* b = f.world().createObject("B", a);
    GameObject* c = f.world().createObject("C", b);
    // C is a grandchild of A, so the check has to walk up the whole chain and not stop at the
    // direct parent. A refused call returns false and leaves the links as they were.
    EXPECT_FALSE(a->transform().setParent(c));
    EXPECT_FALSE(a->transform().setParent(a));
    EXPECT_EQ(a->transform().parent(), nullptr);
    EXPECT_EQ(c->transform().parent(), b);
    EXPECT_EQ(&c->transform().root(), a);
}

TEST(Reparenting, UnderInactiveParentDisablesAndBack) {
    WorldFixture f;
    GameObject* off = f.world().createObject("Off");
    off->setActive(false);
    Probe* p = f.make<Probe>("A");
    f.frame();
    f.log().clear();
    ASSERT_TRUE(p->transform().setParent(off));
    EXPECT_FALSE(p->gameObject().activeInHierarchy());
    // The object's own flag stays set; it is inactive only through its parent. That is why
    // detaching it is enough to bring it back.
    EXPECT_TRUE(p->gameObject().activeSelf());
    f.frame();
    ASSERT_TRUE(p->transform().setParent(nullptr));
    EXPECT_TRUE(p->gameObject().activeInHierarchy());
    f.frame();
    // setParent() calls onDisable and onEnable directly, so they carry the number of the last
    // frame run, 1 and 2. Frame 2 ran while the probe was disabled, which is why it has no update
    // line.
    EXPECT_EQ(f.log().lines(),
              (std::vector<std::string>{"1 A.onDisable", "2 A.onEnable", "3 A.update", "3 A.lateUpdate"}));
}

// An object moved under a parent that is being destroyed must not be freed behind the back
// of its handles (its components would stay on the update lists as dangling pointers).
TEST(Reparenting, UnderObjectBeingDestroyedIsRefused) {
    WorldFixture f;
    GameObject* doomed = f.world().createObject("Doomed");
    Probe* p = f.make<Probe>("A");
    Ref<GameObject> object(&p->gameObject());
    f.frame();
    // Doomed is marked but not yet freed, since no frame has run after destroy(). A child accepted
    // now would go down with its tree.
    f.world().destroy(doomed);
    EXPECT_FALSE(p->transform().setParent(doomed));
    f.frame();
    ASSERT_EQ(f.world().objectCount(), 1u) << "the moved object was freed with the destroyed parent";
    ASSERT_TRUE(object);
    EXPECT_EQ(object->transform().parent(), nullptr);
    f.log().clear();
    f.frame();
    EXPECT_EQ(f.log().lines(), (std::vector<std::string>{"3 A.update", "3 A.lateUpdate"}));
}

// --- searches ---

// Creation order in data: A, B (inactive), C, C1, C2 (inactive), C2a, D.
constexpr const char* kSearchScene = R"({"objects": [
  {"name": "A", "components": [{"type": "Marker"}]},
  {"name": "B", "active": false, "components": [{"type": "Marker"}]},
  {"name": "C", "children": [
    {"name": "C1", "components": [{"type": "SpecialMarker"}]},
    {"name": "C2", "active": false, "components": [{"type": "Marker"}],
     "children": [{"name": "C2a", "components": [{"type": "Marker"}]}]}
  ]},
  {"name": "D", "tag": "Enemy", "components": [{"type": "Marker"}]}
]})";

class Searches : public testing::Test {
protected:
    void SetUp() override {
        // The scene names its components by type string, so both types are registered before
        // load() looks them up.
        f.types().add<Marker>();
        f.types().add<SpecialMarker>();
        f.load(kSearchScene, "search.json");
        f.frame();
    }
    GameObject* byPath(std::string_view path) {
        // A separate lookup is needed because World::find() skips inactive objects, and several
        // tests must reach those. For "C/C2/C2a" the root name is "C" and the rest, "C2/C2a", goes
        // to Transform::find(). Without a slash, substr(0, npos) is the whole path. The first root
        // with a matching name decides; if none matches, the result is null.
        for (GameObject* r : f.world().roots()) {
            size_t slash = path.find('/');
            if (r->name() != path.substr(0, slash)) continue;
            return slash == std::string_view::npos ? r : r->transform().find(path.substr(slash + 1));
        }
        return nullptr;
    }
    std::vector<std::string> sceneWide() { return namesOf(f.world().findObjectsOfType<Marker>()); }
    WorldFixture f;
};

TEST_F(Searches, SceneWideFindsActiveObjectsInCreationOrder) {
    using Names = std::vector<std::string>;
    // B is switched off itself, C2 likewise, and C2a is inactive through C2. C1 counts as a Marker
    // because its component type derives from it.
    EXPECT_EQ(sceneWide(), (Names{"A", "C1", "D"}));
    ASSERT_NE(f.world().findObjectOfType<Marker>(), nullptr);
    EXPECT_EQ(f.world().findObjectOfType<Marker>()->gameObject().name(), "A");
    EXPECT_EQ(namesOf(f.world().findObjectsOfType<SpecialMarker>()), (Names{"C1"}));

    // Order stays creation order whatever the order of (re)activation.
    byPath("A")->setActive(false);
    EXPECT_EQ(sceneWide(), (Names{"C1", "D"}));
    // Switching C2 on also brings back C2a, whose own flag was never cleared.
    byPath("C/C2")->setActive(true);
    byPath("B")->setActive(true);
    byPath("A")->setActive(true);
    EXPECT_EQ(sceneWide(), (Names{"A", "B", "C1", "C2", "C2a", "D"}));

    // Destroyed components leave the search at once; new ones join it at once.
    f.world().destroy(byPath("A")->getComponent<Marker>());
    f.world().destroy(byPath("C"));
    f.world().createObject("E")->addComponent<Marker>();
    EXPECT_EQ(sceneWide(), (Names{"B", "D", "E"}));
    EXPECT_EQ(f.world().findObjectOfType<Marker>()->gameObject().name(), "B");
    f.frame();
    EXPECT_EQ(sceneWide(), (Names{"B", "D", "E"}));
}

TEST_F(Searches, InChildrenIncludesTheObjectItself) {
    using Names = std::vector<std::string>;
    Marker* c1 = byPath("C/C1")->getComponent<Marker>();
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(byPath("C")->getComponentInChildren<Marker>(), c1);
    EXPECT_EQ(byPath("C/C1")->getComponentInChildren<Marker>(), c1);
    EXPECT_EQ(byPath("C/C2")->getComponentInChildren<Marker>(), nullptr) << "inactive by default";
    EXPECT_EQ(byPath("C/C2")->getComponentInChildren<Marker>(true), byPath("C/C2")->getComponent<Marker>());
    EXPECT_EQ(namesOf(byPath("C")->getComponentsInChildren<Marker>()), (Names{"C1"}));
    EXPECT_EQ(namesOf(byPath("C")->getComponentsInChildren<Marker>(true)), (Names{"C1", "C2", "C2a"}));
    // D holds a plain Marker, which a search for the derived type must not return.
    EXPECT_EQ(byPath("D")->getComponentInChildren<SpecialMarker>(), nullptr);
}

TEST_F(Searches, InParentsIncludesTheObjectItself) {
    GameObject* c2a = byPath("C/C2/C2a");
    ASSERT_NE(c2a, nullptr);
    EXPECT_EQ(c2a->getComponentInParent<Marker>(), nullptr) << "every object up the chain is inactive or bare";
    EXPECT_EQ(c2a->getComponentInParent<Marker>(true), c2a->getComponent<Marker>());
    GameObject* c1 = byPath("C/C1");
    EXPECT_EQ(c1->getComponentInParent<Marker>(), c1->getComponent<Marker>());
    GameObject* under = f.world().createObject("Under", c1);
    EXPECT_EQ(under->getComponentInParent<Marker>(), c1->getComponent<Marker>());
    EXPECT_EQ(under->getComponentInParent<SpecialMarker>(), c1->getComponent<SpecialMarker>());
    EXPECT_EQ(&c2a->transform().root(), byPath("C"));
    EXPECT_EQ(&byPath("A")->transform().root(), byPath("A"));
}

TEST_F(Searches, ByNamePathAndTagSeeActiveObjectsOnly) {
    EXPECT_EQ(f.world().find("C1"), byPath("C/C1"));
    EXPECT_EQ(f.world().find("C/C1"), byPath("C/C1"));
    EXPECT_EQ(f.world().find("B"), nullptr);
    // C2a's own flag is on, but a name search goes by the state of the whole hierarchy, and so
    // does the path form below.
    EXPECT_EQ(f.world().find("C2a"), nullptr);
    EXPECT_EQ(f.world().find("C/C2/C2a"), nullptr);
    EXPECT_EQ(f.world().find("Nobody"), nullptr);
    EXPECT_EQ(f.world().findWithTag("Enemy"), std::vector<GameObject*>{byPath("D")});
    byPath("D")->setActive(false);
    EXPECT_TRUE(f.world().findWithTag("Enemy").empty());
}

// --- kept across scene loads ---

class KeptAcrossLoads : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name in the path keep tests that run in parallel out of each other's
        // files.
        dir = std::filesystem::temp_directory_path() / ("pb-core-" + std::to_string(getpid()) + "-" +
                                                        testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir / "scenes");
        // The temporary stream closes at the end of this statement, so the file is completely
        // written before a test loads it.
        std::ofstream(dir / "scenes" / "Next.json") << R"({"objects": [{"name": "FromNext"}]})";
        f.world().scenes().setAssetsDir(dir.string());
        f.world().scenes().setBuildList({"Next"});
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    WorldFixture f;
};

TEST_F(KeptAcrossLoads, OnlyMarkedRootsSurvive) {
    GameObject* kept = f.world().createObject("Kept");
    GameObject* keptChild = f.world().createObject("KeptChild", kept);
    GameObject* scene = f.world().createObject("Scene");
    GameObject* markedChild = f.world().createObject("MarkedChild", scene);
    GameObject* movedAway = f.world().createObject("MovedAway");
    f.world().dontDestroyOnLoad(kept);
    f.world().dontDestroyOnLoad(markedChild);  // not a root: refused
    f.world().dontDestroyOnLoad(movedAway);
    movedAway->transform().setParent(scene);  // no longer a root: goes with the scene
    Ref<GameObject> rKept(kept), rKeptChild(keptChild), rScene(scene), rMarkedChild(markedChild), rMovedAway(movedAway);
    f.frame();

    ASSERT_TRUE(f.world().scenes().load("Next"));
    f.frame();
    EXPECT_TRUE(rKept);
    EXPECT_TRUE(rKeptChild);
    EXPECT_FALSE(rScene);
    EXPECT_FALSE(rMarkedChild);
    EXPECT_FALSE(rMovedAway);
    EXPECT_NE(f.world().find("FromNext"), nullptr);
    EXPECT_EQ(f.world().scenes().activeSceneName(), "Next");

    // Loading again replaces the loaded scene but keeps the kept root.
    ASSERT_TRUE(f.world().scenes().load(0));
    f.frame();
    EXPECT_TRUE(rKept);
    // Kept, KeptChild and one FromNext make three. A fourth would mean the first copy of the
    // loaded scene was not removed.
    EXPECT_EQ(f.world().objectCount(), 3u);
}

}  // namespace
}  // namespace pb::test
