// Design data: loading scenes and prefabs, references, overrides, copies, and the errors
// a level designer sees for broken files.
#include "platform/data.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/world.h"

namespace pb {
namespace {

// Drives the JSON data loader from end to end: scene text and prefab files go in, and the tests
// compare the built object trees, or the list of DataErrors, with what was written. Target is the
// component the JSON fills. Its fields() publishes members and operations under string names, and
// bindings loaded into onHit call those operations, leaving counts for the tests to read. Each
// Fixture owns a registry, a world and a temporary assets directory, so a test writes its prefabs
// there first and then loads a scene that names them.
class Target : public Component {
    PB_COMPONENT(Target, Component)
public:
    int health = 1;
    float speed = 0;
    std::string label;
    Vec3 offset;
    Color tint;
    Ref<GameObject> other;
    Ref<Target> peer;
    std::vector<Ref<GameObject>> list;
    std::vector<Binding> onHit;
    int calls = 0;
    // Argument of the latest HitBy. Hit leaves it alone, so it shows that a binding passed its
    // number on.
    int lastArg = 0;
    // Set by awake() and cleared nowhere, so it tells whether this component has ever woken, not
    // whether it is active now.
    bool awoke = false;
    // The names given here are the keys and op values the JSON must use, and the expected error
    // messages quote them too, so a rename has to be made in those texts as well. calls, lastArg,
    // awoke and aimedAt are left out: scene data cannot set them, and a test can trust that only a
    // method call changed them.
    void fields(FieldVisitor& v) override {
        v.field("health", health);
        v.field("speed", speed);
        v.field("label", label);
        v.field("offset", offset);
        v.field("tint", tint);
        v.field("other", other);
        v.field("peer", peer);
        v.field("list", list);
        v.field("onHit", onHit);
        // The three operations differ in their parameters: none, an int and an object pointer. The
        // argument type decides how the loader reads "arg": a number for HitBy, a reference for
        // Aim.
        v.op("Hit", &Target::Hit);
        v.op("HitBy", &Target::HitBy);
        v.op("Aim", &Target::Aim);
    }
    void Aim(GameObject* at) { aimedAt = at; }
    Ref<GameObject> aimedAt;
    void awake() override { awoke = true; }
    void Hit() { ++calls; }
    void HitBy(int n) {
        ++calls;
        lastArg = n;
    }
};

// Looks at awake for the first Target in the scene, wherever it lies in the tree.
class Seeker : public Component {
    PB_COMPONENT(Seeker, Component)
public:
    Ref<Target> foundAtAwake;
    // The search has to run inside awake: it succeeds only if the loader has built the whole tree
    // before it wakes the first component. A search made after loading would find the Target
    // either way, so the result is stored here and checked later.
    void awake() override { foundAtAwake = world().findObjectOfType<Target>(); }
};

struct Fixture {
    std::filesystem::path dir;
    // Declared before world, which gets its address through cfg.registry. Members are destroyed in
    // reverse order, so the registry outlives the world.
    TypeRegistry registry;
    std::unique_ptr<World> world;
    Fixture() {
        // The process id keeps test processes running side by side apart, and the fixture's own
        // address does so for fixtures alive at once in one process. An address may be reused
        // later, but by then the destructor has removed the old directory.
        dir = std::filesystem::temp_directory_path() /
              ("pb-data-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "prefabs");
        registerPlatformTypes(registry);
        registry.add<Target>();
        registry.add<Seeker>();
        WorldConfig cfg;
        cfg.registry = &registry;
        cfg.assetsDir = dir.string();
        world = std::make_unique<World>(cfg);
    }
    ~Fixture() {
        // The world goes first, while its assets directory still exists; only then are the files
        // deleted.
        world.reset();
        std::filesystem::remove_all(dir);
    }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // a load right after it reads the full text. rel must lie in a directory that the constructor
    // has made, since ofstream creates none.
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    // Returns the loader's verdict. Problems go to errors and the top-level objects to roots,
    // which may stay null when a test looks only at the failure. Each call makes a new loader but
    // loads into the same world.
    bool load(const std::string& text, std::vector<DataError>& errors, std::vector<GameObject*>* roots = nullptr) {
        DataLoader loader(*world, dir.string());
        return loader.loadSceneText(text, "test.json", errors, roots);
    }
};

TEST(Data, LoadsObjectsFieldsAndReferences) {
    Fixture f;
    std::vector<DataError> errors;
    std::vector<GameObject*> roots;
    // References come in three forms: "#b" by id, "Child" by path from the object that holds the
    // component, and "." for that object itself. a names #b before b appears in the text, so
    // references can be resolved only once all objects exist.
    ASSERT_TRUE(f.load(R"({"objects": [
        {"id": "a", "name": "A", "position": [1, 2, 3], "tag": "Enemy", "layer": 10,
         "components": [{"type": "Target", "health": 3, "speed": 2.5, "label": "hi", "offset": [0, 1, 0],
                         "tint": "#ff000080", "other": "#b", "peer": "#b", "list": ["#b", "Child", "."],
                         "onHit": [{"target": "#b", "op": "HitBy", "arg": 7}]}],
         "children": [{"name": "Child"}]},
        {"id": "b", "name": "B", "components": [{"type": "Target"}]}
    ]})",
                       errors, &roots))
        << (errors.empty() ? "" : errors[0].text());
    ASSERT_EQ(roots.size(), 2u);
    Target* a = roots[0]->getComponent<Target>();
    Target* b = roots[1]->getComponent<Target>();
    EXPECT_TRUE(a->awoke);
    EXPECT_EQ(a->health, 3);
    EXPECT_FLOAT_EQ(a->speed, 2.5f);
    EXPECT_EQ(a->label, "hi");
    EXPECT_EQ(roots[0]->tag(), "Enemy");
    EXPECT_EQ(roots[0]->layer(), 10);
    EXPECT_FLOAT_EQ(roots[0]->transform().position().z, 3.0f);
    // The last two hex digits are the alpha: 0x80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(a->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(a->other.get(), roots[1]);
    // The same text "#b" gives the object in other but b's Target component in peer, because the
    // type of the Ref decides.
    EXPECT_EQ(a->peer.get(), b);
    ASSERT_EQ(a->list.size(), 3u);
    EXPECT_EQ(a->list[1]->name(), "Child");
    EXPECT_EQ(a->list[2].get(), roots[0]);
    ASSERT_EQ(a->onHit.size(), 1u);
    // Target, operation and argument come together here: the call must run HitBy(7) on b, not on
    // a, which owns the binding.
    EXPECT_TRUE(a->onHit[0].call());
    EXPECT_EQ(b->calls, 1);
    EXPECT_EQ(b->lastArg, 7);
}

TEST(Data, AnAwakeFindsComponentsLoadedAfterItsOwnInTheSameTree) {
    Fixture f;
    std::vector<DataError> errors;
    std::vector<GameObject*> roots;
    ASSERT_TRUE(f.load(R"({"objects": [
        {"name": "Player", "components": [{"type": "Seeker"}],
         "children": [{"name": "Rig", "children": [
            {"name": "Hidden", "active": false, "components": [{"type": "Target"}]},
            {"name": "Cam", "components": [{"type": "Target"}]}]}]}
    ]})",
                       errors, &roots));
    Seeker* s = roots[0]->getComponent<Seeker>();
    // The inactive one is not found; the later active one is, before it has woken itself.
    ASSERT_NE(s->foundAtAwake.get(), nullptr);
    // Hidden stands before Cam in the tree, so comparing with Cam itself, not just with null,
    // shows that the inactive one was passed over.
    EXPECT_EQ(&s->foundAtAwake->gameObject(), roots[0]->transform().find("Rig/Cam"));
}

// Each broken file gives one precise message and builds nothing.
TEST(Data, BrokenFilesGivePreciseErrors) {
    struct Case {
        const char* what;
        const char* text;
        // Where the error lies: a path into the JSON with array indexes from 0, "line:column" for
        // a syntax error, or empty when the file as a whole cannot be read. It is compared in
        // full, while message need only be a part of the error's message.
        const char* path;
        const char* message;
    };
    // In the syntax error, 2:16 is the closing brace after the stray comma: on the second line the
    // comma is character 15 and the brace 16, counted from 1. The path names the innermost entry
    // at fault, so a bad binding argument ends in /onHit/0/arg and not at the component.
    const Case cases[] = {
        {"syntax error", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", "2:16", "invalid JSON: syntax error"},
        {"unknown component", R"({"objects": [{"components": [{"type": "Targte"}]}]})", "/objects/0/components/0/type",
         "unknown component type \"Targte\" (did you mean \"Target\"?)"},
        {"unknown field", R"({"objects": [{"components": [{"type": "Target", "helth": 2}]}]})",
         "/objects/0/components/0/helth", "unknown field \"helth\" of Target"},
        {"wrong type", R"({"objects": [{"components": [{"type": "Target", "health": "lots"}]}]})",
         "/objects/0/components/0/health", "expected an integer, found a string (\"lots\")"},
        {"wrong vector", R"({"objects": [{"position": [1, 2]}]})", "/objects/0/position",
         "expected [x, y, z], found an array of 2"},
        {"dangling reference", R"({"objects": [{"components": [{"type": "Target", "other": "#nobody"}]}]})",
         "/objects/0/components/0/other", "found \"#nobody\", which names no object"},
        {"reference without the component",
         R"({"objects": [{"id": "x"}, {"components": [{"type": "Target", "peer": "#x"}]}]})",
         "/objects/1/components/0/peer", "expected a reference to a Target"},
        {"unknown operation",
         R"({"objects": [{"components": [{"type": "Target", "onHit": [{"target": ".", "op": "Explode"}]}]}]})",
         "/objects/0/components/0/onHit/0/op", "unknown operation \"Explode\""},
        {"wrong argument",
         R"({"objects": [{"components": [{"type": "Target", "onHit": [{"op": "HitBy", "arg": "x"}]}]}]})",
         "/objects/0/components/0/onHit/0/arg", "expected an int argument for \"HitBy\", found a string"},
        {"duplicate id", R"({"objects": [{"id": "x"}, {"id": "x"}]})", "/objects/1/id", "expected a unique id"},
        {"unknown object field", R"({"objects": [{"nmae": "A"}]})", "/objects/0/nmae",
         "unknown field \"nmae\" of an object"},
        {"missing prefab", R"({"objects": [{"prefab": "ghost"}]})", "", "cannot read the file"},
        {"prefab name with a path", R"({"objects": [{"prefab": "../../etc/passwd"}]})", "/objects/0/prefab",
         "expected a prefab name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, so that the object count at the end covers this case's
        // leftovers alone.
        Fixture f;
        std::vector<DataError> errors;
        std::vector<GameObject*> roots;
        EXPECT_FALSE(f.load(c.text, errors, &roots));
        EXPECT_TRUE(roots.empty());
        // A failed ASSERT leaves the whole test, not just this case; it is needed because
        // errors[0] is read below.
        ASSERT_FALSE(errors.empty());
        // The expected error may stand anywhere in the list, as one broken file can yield several.
        bool found = false;
        for (const DataError& e : errors)
            if (e.path == c.path && e.message.find(c.message) != std::string::npos) found = true;
        std::string all;
        for (const DataError& e : errors) all += e.text() + "\n";
        EXPECT_TRUE(found) << all;
        EXPECT_NE(errors[0].text().find(errors[0].file), std::string::npos);
        // Nothing of a broken file survives the frame.
        f.world->frame(1.0 / 60);
        EXPECT_EQ(f.world->objectCount(), 0u);
    }
}

TEST(Data, PrefabInstancesHaveLocalReferencesAndOverrides) {
    Fixture f;
    // The root and its child refer to each other by id. Two instances in one scene bring the ids
    // self and head in twice, which works only if ids are local to the instance; within a single
    // file a repeated id is an error.
    f.write("prefabs/bird.json", R"({"root": {"id": "self", "components": [{"type": "Target", "other": "#head"}],
        "children": [{"id": "head", "name": "Head", "components": [{"type": "Target", "health": 2, "other": "#self"}]}]}})");
    std::vector<DataError> errors;
    std::vector<GameObject*> roots;
    // B2 has two overrides for the same child. The rename comes last, so both paths use the name
    // the prefab gave it, Head.
    ASSERT_TRUE(f.load(R"({"objects": [
        {"prefab": "bird", "name": "B1"},
        {"prefab": "bird", "name": "B2", "position": [5, 0, 0],
         "overrides": [{"path": "Head", "component": "Target", "set": {"health": 9}}, {"path": "Head", "name": "Noggin"}]}
    ]})",
                       errors, &roots))
        << (errors.empty() ? "" : errors[0].text());
    ASSERT_EQ(roots.size(), 2u);
    // Each body must point at the head of its own instance and that head back at its own root. A
    // reference that strayed into the other instance would fail here.
    for (GameObject* r : roots) {
        Target* body = r->getComponent<Target>();
        GameObject* head = r->transform().child(0);
        EXPECT_EQ(body->other.get(), head);
        EXPECT_EQ(head->getComponent<Target>()->other.get(), r);
    }
    EXPECT_EQ(roots[0]->name(), "B1");
    // An override stays with its instance: B1 keeps the prefab's 2 while B2 gets 9.
    EXPECT_EQ(roots[0]->transform().child(0)->getComponent<Target>()->health, 2);
    EXPECT_EQ(roots[1]->transform().child(0)->getComponent<Target>()->health, 9);
    EXPECT_EQ(roots[1]->transform().child(0)->name(), "Noggin");
    EXPECT_FLOAT_EQ(roots[1]->transform().position().x, 5.0f);

    std::vector<DataError> bad;
    // Tail names no child of the bird. The error points at the override in the scene, where the
    // wrong name was written, and not into the prefab.
    EXPECT_FALSE(f.load(R"({"objects": [{"prefab": "bird", "overrides": [{"path": "Tail", "active": false}]}]})", bad));
    ASSERT_FALSE(bad.empty());
    EXPECT_EQ(bad[0].path, "/objects/0/overrides/0/path");
}

// An instance's override replaces what the prefab wrote, references included: a null clears
// the prefab's reference, and a longer or shorter list of references or bindings takes the
// place of the prefab's (whose own references, resolved later, must not land in it).
TEST(Data, OverriddenReferencesReplaceThePrefabsOwn) {
    Fixture f;
    f.write("prefabs/bird.json", R"({"root": {"id": "self", "components": [{"type": "Target", "other": "#head",
        "list": ["Head"], "onHit": [{"target": "Head", "op": "Hit"}, {"target": "Head", "op": "Hit"}]}],
        "children": [{"id": "head", "name": "Head", "components": [{"type": "Target"}]}]}})");
    std::vector<DataError> errors;
    std::vector<GameObject*> roots;
    // The prefab has one list entry and two bindings, all aimed at Head. Longer raises both to
    // five and Shorter cuts them to none and one, so a prefab reference resolved late would either
    // overwrite an entry or find no place for itself.
    ASSERT_TRUE(f.load(R"({"objects": [
        {"prefab": "bird", "name": "Longer", "overrides": [{"path": ".", "component": "Target", "set": {"other": null,
          "list": [".", "Head", ".", "Head", "."], "onHit": [{"target": ".", "op": "Hit"}, {"target": ".", "op": "Hit"},
          {"target": ".", "op": "Hit"}, {"target": ".", "op": "Hit"}, {"target": ".", "op": "Hit"}]}}]},
        {"prefab": "bird", "name": "Shorter", "overrides": [{"path": ".", "component": "Target", "set": {
          "list": [], "onHit": [{"target": ".", "op": "Hit"}]}}]}
    ]})",
                       errors, &roots))
        << (errors.empty() ? "" : errors[0].text());
    ASSERT_EQ(roots.size(), 2u);
    Target* longer = roots[0]->getComponent<Target>();
    GameObject* head = roots[0]->transform().child(0);
    EXPECT_EQ(longer->other.get(), nullptr) << "the override's null wins over the prefab's #head";
    ASSERT_EQ(longer->list.size(), 5u);
    // Even indexes hold the root and odd ones Head. Index 0 is the telling one: the prefab's
    // single entry was Head, so finding Head there would mean that it landed in the override's
    // list.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(longer->list[i].get(), i % 2 ? head : roots[0]) << i;
    ASSERT_EQ(longer->onHit.size(), 5u);
    // The prefab's two bindings aimed at Head, so a leftover would show at index 0 or 1.
    for (const Binding& b : longer->onHit) EXPECT_EQ(b.target.get(), roots[0]);
    Target* shorter = roots[1]->getComponent<Target>();
    EXPECT_EQ(shorter->other.get(), roots[1]->transform().child(0)) << "not overridden";
    EXPECT_TRUE(shorter->list.empty());
    ASSERT_EQ(shorter->onHit.size(), 1u);
    EXPECT_EQ(shorter->onHit[0].target.get(), roots[1]);
}

TEST(Data, PrefabCycleIsAnErrorNotACrash) {
    Fixture f;
    // a contains b and b contains a, so expanding either would go on without end unless the loader
    // notices that it is already inside that prefab.
    f.write("prefabs/a.json", R"({"root": {"children": [{"prefab": "b"}]}})");
    f.write("prefabs/b.json", R"({"root": {"children": [{"prefab": "a"}]}})");
    std::vector<DataError> errors;
    EXPECT_FALSE(f.load(R"({"objects": [{"prefab": "a"}]})", errors));
    bool cycle = false;
    // Any one of the errors may carry the word; the or keeps a hit once it is found.
    for (const auto& e : errors) cycle |= e.message.find("cycle") != std::string::npos;
    EXPECT_TRUE(cycle);
}

// A template copied under its own parent: references inside the copy point into the copy,
// references outside keep their targets.
TEST(Data, InstantiateRemapsReferencesInsideTheCopy) {
    Fixture f;
    std::vector<DataError> errors;
    std::vector<GameObject*> roots;
    // #label and Label lie inside the copied tree, #outside and #outer do not. #outer is the
    // delicate case: it is a sibling of the template under Panel, the parent the copy also gets,
    // yet it is not part of what is copied.
    ASSERT_TRUE(f.load(R"({"objects": [
        {"id": "outside", "name": "Outside"},
        {"name": "Panel", "children": [
            {"id": "tpl", "name": "Row", "active": false,
             "components": [{"type": "Target", "other": "#label", "peer": "#outer", "list": ["#outside", "Label"],
                             "onHit": [{"target": "#label", "op": "Hit"}]}],
             "children": [{"id": "label", "name": "Label", "components": [{"type": "Target"}]}]},
            {"id": "outer", "name": "Outer", "components": [{"type": "Target"}]}
        ]}
    ]})",
                       errors, &roots))
        << (errors.empty() ? "" : errors[0].text());
    GameObject* panel = roots[1];
    GameObject* tpl = panel->transform().child(0);
    GameObject* copy = f.world->instantiate(*tpl, panel);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->activeSelf());  // a copy of an inactive template is inactive
    EXPECT_EQ(copy->transform().parent(), panel);
    Target* t = copy->getComponent<Target>();
    GameObject* copyLabel = copy->transform().child(0);
    // Shows that the child was copied and not shared, which gives the comparisons with copyLabel
    // below their meaning.
    EXPECT_NE(copyLabel, tpl->transform().child(0));
    EXPECT_EQ(t->other.get(), copyLabel);
    EXPECT_EQ(t->peer.get(), panel->transform().child(1)->getComponent<Target>());
    EXPECT_EQ(t->list[0].get(), roots[0]);
    EXPECT_EQ(t->list[1].get(), copyLabel);
    EXPECT_EQ(t->onHit[0].target.get(), copyLabel);
    EXPECT_FALSE(t->awoke);  // wakes at its first activation
    copy->setActive(true);
    EXPECT_TRUE(t->awoke);
    // The same check by effect: the copied binding raises the count of the copy's label to 1 and
    // leaves the template's label at 0.
    EXPECT_TRUE(t->onHit[0].call());
    EXPECT_EQ(copyLabel->getComponent<Target>()->calls, 1);
    EXPECT_EQ(tpl->transform().child(0)->getComponent<Target>()->calls, 0);

    GameObject* placed = f.world->instantiate(*tpl, Vec3{1, 2, 3}, Quat::euler(0, 90, 0), panel);
    EXPECT_NEAR(placed->transform().position().y, 2.0f, 1e-5);
    EXPECT_EQ(placed->transform().parent(), panel);
    f.world->frame(1.0 / 60);
    // The four are Row, Outer, copy and placed. They are counted after a frame, by the end of
    // which the holder must have left Panel.
    EXPECT_EQ(panel->transform().childCount(), 4u);  // the temporary holder is gone
}

TEST(Data, BindingsPassObjectArgumentsAsReferences) {
    Fixture f;
    std::vector<DataError> errors;
    std::vector<GameObject*> roots;
    // The binding names no target, so it acts on the object that holds it. Aim takes an object, so
    // the string "Icon" is read as a path from that object and not as text.
    ASSERT_TRUE(f.load(R"({"objects": [
        {"name": "Toggle", "components": [{"type": "Target", "onHit": [{"op": "Aim", "arg": "Icon"}]}],
         "children": [{"name": "Icon"}]}]})",
                       errors, &roots))
        << (errors.empty() ? "" : errors[0].text());
    Target* t = roots[0]->getComponent<Target>();
    ASSERT_TRUE(t->onHit[0].call());
    EXPECT_EQ(t->aimedAt.get(), roots[0]->transform().child(0));
    std::vector<DataError> bad;
    // "Nobody" is a valid string but names no object. That is reported at load time, at the
    // argument's own path, and not left for the moment the binding is called.
    EXPECT_FALSE(f.load(
        R"({"objects": [{"components": [{"type": "Target", "onHit": [{"op": "Aim", "arg": "Nobody"}]}]}]})", bad));
    ASSERT_FALSE(bad.empty());
    EXPECT_EQ(bad[0].path, "/objects/0/components/0/onHit/0/arg");
}

TEST(Data, ListOfTypesNamesFieldsAndOperations) {
    Fixture f;
    std::string text = describeTypes(f.registry);
    // Samples of the layout: a type's name ends its line, and its entries are indented by two
    // spaces. A Ref is described by what it refers to, an operation by its argument type.
    EXPECT_NE(text.find("Target\n"), std::string::npos);
    EXPECT_NE(text.find("  peer: reference to a Target"), std::string::npos);
    EXPECT_NE(text.find("  operation HitBy(int)"), std::string::npos);
}

}  // namespace
}  // namespace pb
