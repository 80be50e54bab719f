/*
 * Checks how controller JSON becomes a controller and what is reported when it cannot. Text goes
 * through parseAnimatorController(), a named file through loadAnimatorController(), and a whole
 * animations folder through checkAnimatorControllers(); each fills a list of DataErrors that hold
 * a file, a path into the JSON and a message. The later tests give an Animator its controller by
 * name, from the World's AnimationSystem or from disk, and look at the errors the animator itself
 * keeps. Track paths and event operations are matched there against the animator's own object.
 */
#include <gtest/gtest.h>

#include "anim_test_util.h"

namespace pb {
namespace {

using animtest::freshDir;
using animtest::kFrame;
using animtest::writeFile;

// Must stay valid: the parse test reads its details and the folder check uses it as the file
// without errors. Shoot leaves out its length and lists its events out of time order on purpose,
// so that the parser has to work out both.
const char* kGood = R"({
  "triggers": ["Shoot"],
  "bools": {"isWalking": true},
  "states": [
    {"name": "Idle", "loop": true, "length": 1,
     "tracks": [{"path": "Pouch", "property": "position", "keys": [{"time": 0, "value": [0, 0, 0]}]}],
     "transitions": [{"to": "Shoot", "when": ["Shoot", "isWalking"], "duration": 0.1}]},
    {"name": "Shoot",
     "tracks": [{"path": "Pouch", "property": "position", "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 0.4, "value": [0, 0, -1]}]},
                {"path": "Pouch", "property": "scale", "curve": "step", "keys": [{"time": 0, "value": 1.5}]}],
     "events": [{"time": 0.3, "op": "spawnTheStone"}, {"time": 0.1, "op": "note", "arg": "pull"}],
     "transitions": [{"to": "Idle", "exitTime": 1}]}
  ]})";

TEST(AnimControllerTest, ReadsAWholeController) {
    std::vector<DataError> errors;
    auto c = parseAnimatorController(kGood, "Sling.json", errors);
    // Stops here on failure, since c is dereferenced below; the first error explains why.
    ASSERT_TRUE(c) << (errors.empty() ? "" : errors[0].text());
    // The top-level states form layer 0, even though the JSON has no "layers" entry.
    ASSERT_EQ(c->layers.size(), 1u);
    const AnimLayer& l = c->layers[0];
    ASSERT_EQ(l.states.size(), 2u);
    // With no "defaultState" in the JSON, the first state listed is the default.
    EXPECT_EQ(l.defaultState, 0);
    // Triggers and bools share one list: Shoot and isWalking make two.
    EXPECT_EQ(c->parameters.size(), 2u);
    EXPECT_TRUE(c->parameters[size_t(c->findParameter("isWalking"))].defaultValue);
    // Both states animate the pouch's position through one channel.
    EXPECT_EQ(c->channels.size(), 2u);
    EXPECT_EQ(l.states[0].tracks[0].channel, l.states[1].tracks[0].channel);
    // Length from the latest key or event; events in time order.
    const AnimState& shoot = l.states[1];
    // The last key is at 0.4 and the last event at 0.3, so the larger one, 0.4, becomes the
    // length.
    EXPECT_FLOAT_EQ(shoot.length, 0.4f);
    ASSERT_EQ(shoot.events.size(), 2u);
    // "note" is written second but happens at 0.1, before spawnTheStone at 0.3, so it comes first
    // after sorting.
    EXPECT_EQ(shoot.events[0].operation, "note");
    EXPECT_EQ(shoot.events[0].arg.asString(), "pull");
    EXPECT_EQ(l.states[0].transitions[0].conditions.size(), 2u);
    EXPECT_FLOAT_EQ(l.states[0].transitions[0].duration, 0.1f);
    // The flag tells an exit time that was given from one that was left out, as in the transition
    // from Idle, which has conditions only.
    EXPECT_TRUE(shoot.transitions[0].hasExitTime);
}

// One broken controller and the error it must give.
struct BadCase {
    const char* json;
    const char* path;
    // A part of the message is enough, so the wording around it may change without breaking the
    // case.
    const char* says;
};

class BrokenControllerTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BrokenControllerTest, NamesFilePathExpectedAndFound) {
    const BadCase& c = GetParam();
    std::vector<DataError> errors;
    EXPECT_FALSE(parseAnimatorController(c.json, "T.json", errors));
    ASSERT_FALSE(errors.empty());
    // A single error has to match file, path and text together; a match spread over several errors
    // does not count. Further errors beside it are allowed.
    bool found = false;
    for (const DataError& e : errors)
        found = found || (e.file == "T.json" && e.path == c.path && e.message.find(c.says) != std::string::npos);
    // Lists all errors found, so that a failing case shows what the parser said instead.
    std::string all;
    for (const DataError& e : errors) all += "\n  " + e.text();
    EXPECT_TRUE(found) << "wanted " << c.path << " saying \"" << c.says << "\", got:" << all;
}

// Some rules the cases pin down: a looping state needs a length above 0, and one with neither
// length, keys nor events has none. A given length may not cut off an event, so 0.2 with an event
// at 0.5 is refused. A transition needs an exit time or a condition. "!" works on bools only.
// Triggers and bools share their names, and a clash is reported at the trigger. Unknown fields are
// errors, so a misspelt "lenght" is not silently dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenControllerTest,
    ::testing::Values(
        BadCase{R"({"states": [{"name": "A",}]})", "1:26", "invalid JSON"},
        BadCase{R"([1, 2])", "", "expected a controller object"},
        BadCase{R"({"bools": {}})", "/states", "expected an array of states, found none"},
        BadCase{R"({"states": []})", "/states", "at least one state"},
        BadCase{R"({"states": [{"name": "A", "lenght": 2}]})", "/states/0/lenght", "unknown field \"lenght\""},
        BadCase{R"({"states": [{"name": "A"}, {"name": "A"}]})", "/states/1/name", "found \"A\" again"},
        BadCase{R"({"states": [{"length": 1}]})", "/states/0/name", "found none"},
        BadCase{R"({"defaultState": "B", "states": [{"name": "A"}]})", "/defaultState", "found \"B\""},
        BadCase{R"({"states": [{"name": "A", "speed": -1}]})", "/states/0/speed", "found a number (-1)"},
        BadCase{R"({"states": [{"name": "A", "loop": true}]})", "/states/0/loop", "length above 0"},
        BadCase{R"({"states": [{"name": "A", "length": 0.2, "events": [{"time": 0.5, "op": "x"}]}]})",
                "/states/0/length", "at least 0.5"},
        BadCase{R"({"states": [{"name": "A", "events": [{"time": 0.5}]}]})", "/states/0/events/0/op", "found none"},
        BadCase{R"({"states": [{"name": "A", "events": [{"time": 0, "op": "x", "arg": [1]}]}]})",
                "/states/0/events/0/arg", "found an array of 1"},
        BadCase{
            R"({"states": [{"name": "A", "tracks": [{"path": "W", "property": "colour", "keys": [{"time": 0, "value": [0, 0, 0]}]}]}]})",
            "/states/0/tracks/0/property", "found a string (\"colour\")"},
        BadCase{
            R"({"states": [{"name": "A", "tracks": [{"path": "W", "property": "rotation", "keys": [{"time": 0, "value": [0, 0]}]}]}]})",
            "/states/0/tracks/0/keys/0/value", "expected Euler angles"},
        BadCase{
            R"({"states": [{"name": "A", "tracks": [{"path": "W", "property": "position", "keys": [{"time": 1, "value": [0, 0, 0]}, {"time": 0.5, "value": [0, 0, 0]}]}]}]})",
            "/states/0/tracks/0/keys/1/time", "increasing order"},
        BadCase{R"({"states": [{"name": "A", "tracks": [{"path": "W", "property": "scale", "keys": []}]}]})",
                "/states/0/tracks/0/keys", "at least one key"},
        BadCase{
            R"({"states": [{"name": "A", "tracks": [{"path": "W", "property": "scale", "keys": [{"time": 0, "value": 1}]},
                                                        {"path": "W", "property": "scale", "keys": [{"time": 0, "value": 2}]}]}]})",
            "/states/0/tracks/1", "second scale track for \"W\""},
        BadCase{
            R"({"states": [{"name": "A", "tracks": [{"path": "W", "property": "scale", "curve": "cubic", "keys": [{"time": 0, "value": 1}]}]}]})",
            "/states/0/tracks/0/curve", "\"smooth\""},
        BadCase{R"({"states": [{"name": "A", "transitions": [{"to": "B", "exitTime": 1}]}]})",
                "/states/0/transitions/0/to", "found \"B\""},
        BadCase{R"({"states": [{"name": "A", "transitions": [{"to": "A"}]}]})", "/states/0/transitions/0",
                "found neither"},
        BadCase{R"({"triggers": ["Shoot"], "states": [{"name": "A", "transitions": [{"to": "A", "when": ["Shot"]}]}]})",
                "/states/0/transitions/0/when/0", "found \"Shot\""},
        BadCase{
            R"({"triggers": ["Shoot"], "states": [{"name": "A", "transitions": [{"to": "A", "when": ["!Shoot"]}]}]})",
            "/states/0/transitions/0/when/0", "a bool after \"!\""},
        BadCase{R"({"states": [{"name": "A", "transitions": [{"to": "A", "exitTime": 1, "duration": "fast"}]}]})",
                "/states/0/transitions/0/duration", "found a string (\"fast\")"},
        BadCase{R"({"triggers": ["x"], "bools": {"x": false}, "states": [{"name": "A"}]})", "/triggers/0",
                "found \"x\" again"},
        BadCase{R"({"bools": {"x": 1}, "states": [{"name": "A"}]})", "/bools/x", "true or false"},
        BadCase{R"({"states": [{"name": "A"}], "anyState": [{"to": "Z", "exitTime": 1}]})", "/anyState/0/to",
                "found \"Z\""},
        BadCase{R"({"states": [{"name": "A"}], "layers": [{"name": "Wings"}]})", "/layers/0/states", "found none"}));

TEST(AnimControllerTest, FilesComeFromTheAnimationsFolderOnly) {
    auto dir = freshDir("anim_controller_files");
    writeFile(dir / "animations" / "birds" / "Crow.json", R"({"states": [{"name": "Idle"}]})");
    // A valid controller next to the animations folder, within reach of "../secret". As its
    // content is fine, loading that name can fail only because of the name.
    writeFile(dir / "secret.json", R"({"states": [{"name": "Idle"}]})");

    std::vector<DataError> errors;
    auto crow = loadAnimatorController(dir.string(), "birds/Crow", errors);
    ASSERT_TRUE(crow);
    // The controller's name keeps its subfolder and has no .json ending.
    EXPECT_EQ(crow->name, "birds/Crow");
    EXPECT_TRUE(errors.empty());

    errors.clear();
    // "Nope" is a well-formed name, so the error is about reading the file and shows the path that
    // was tried.
    EXPECT_FALSE(loadAnimatorController(dir.string(), "Nope", errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].file.find("animations"), std::string::npos);
    EXPECT_NE(errors[0].file.find("Nope.json"), std::string::npos);
    EXPECT_NE(errors[0].message.find("cannot read"), std::string::npos);

    // Each name breaks the rule differently: a step to the parent, an absolute path, an empty part
    // in the middle or at the end, a backslash, a drive colon, and nothing at all. They must fail
    // with the message about the name, not with "cannot read".
    for (const char* name : {"../secret", "/etc/passwd", "birds//Crow", "birds/", "a\\b", "C:x", ""}) {
        // Emptied for each name, so that the count of one below belongs to this name alone.
        errors.clear();
        EXPECT_FALSE(loadAnimatorController(dir.string(), name, errors)) << name;
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_NE(errors[0].message.find("expected a controller name"), std::string::npos) << name;
    }
}

TEST(AnimControllerTest, CheckingTheFolderReportsEveryBrokenFile) {
    auto dir = freshDir("anim_controller_check");
    writeFile(dir / "animations" / "Good.json", kGood);
    // Lies in a subfolder, so the check has to go down into folders to find it.
    writeFile(dir / "animations" / "dogs" / "Bad.json", R"({"states": [{"name": "A", "length": "long"}]})");
    std::vector<DataError> errors;
    EXPECT_FALSE(checkAnimatorControllers(dir.string(), errors));
    // Good.json adds nothing, although no object here has its Pouch or its operations: this check
    // looks at the files alone.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].file.find("Bad.json"), std::string::npos);
    EXPECT_EQ(errors[0].path, "/states/0/length");

    errors.clear();
    // Nothing was written to this folder, and having no controllers counts as success.
    EXPECT_TRUE(checkAnimatorControllers(freshDir("anim_controller_none").string(), errors));
}

// Offers the operations that the events below call. The counter shows whether an event really ran,
// and note() exists for its string parameter, which the integer argument in the JSON does not fit.
class Marker : public Component {
    PB_COMPONENT(Marker, Component)
    int shots = 0;
    void spawnTheStone() { ++shots; }
    void note(const std::string&) {}
    // Events find operations by the names registered here; "fire" is left out, so an event that
    // names it cannot bind.
    void fields(FieldVisitor& v) override {
        v.op("spawnTheStone", &Marker::spawnTheStone);
        v.op("note", &Marker::note);
    }
};

// The path must be equal while the message only has to contain the text. An empty list gives
// false.
bool hasError(const std::vector<DataError>& errors, const std::string& path, const std::string& says) {
    for (const DataError& e : errors)
        if (e.path == path && e.message.find(says) != std::string::npos) return true;
    return false;
}

// Paths and operations can only be checked against the object the animator sits on.
TEST(AnimControllerTest, BindingErrorsNameTheObjectAndTheAnimatorKeepsRunning) {
    World w;
    std::vector<DataError> errors;
    // Parses without error but holds three faults that show only on an object: the child Band/Left
    // does not exist, no component has "fire", and "note" gets the integer 3.
    auto c = parseAnimatorController(R"({
      "triggers": ["Shoot"],
      "states": [
        {"name": "Idle", "loop": true, "length": 1,
         "tracks": [{"path": "Band/Left", "property": "rotation", "keys": [{"time": 0, "value": [0, 0, 0]}]}],
         "transitions": [{"to": "Shoot", "when": ["Shoot"]}]},
        {"name": "Shoot", "length": 0.5,
         "events": [{"time": 0.1, "op": "spawnTheStone"}, {"time": 0.2, "op": "fire"}, {"time": 0.3, "op": "note", "arg": 3}],
         "transitions": [{"to": "Idle", "exitTime": 1}]}
      ]})",
                                     "Sling.json", errors);
    ASSERT_TRUE(c);
    // Registered directly, so setController("Sling") needs no file.
    w.system<AnimationSystem>().addController("Sling", c);

    GameObject* sling = w.createObject("Sling");
    auto* marker = sling->addComponent<Marker>();
    auto* a = sling->addComponent<Animator>();
    a->setController("Sling");
    a->setTrigger("Shoot");
    // Long enough for the whole round: the trigger leads to Shoot, the event at 0.1 fires, and at
    // 0.5 the exit time leads back to Idle.
    w.runFor(0.6);

    const auto& errs = a->errors();
    // Counted after the run, so passing the two broken events has not added more errors.
    EXPECT_EQ(errs.size(), 3u);
    EXPECT_TRUE(hasError(errs, "/states/0/tracks/0/path", "under \"Sling\"")) << "track path";
    EXPECT_TRUE(hasError(errs, "/states/1/events/1/op", "found \"fire\"")) << "operation";
    EXPECT_TRUE(hasError(errs, "/states/1/events/2/arg", "expected a string argument for \"note\", found an int"));
    // The file is the one named when parsing, not the controller name "Sling", so the message
    // leads to the text to edit.
    for (const DataError& e : errs) EXPECT_EQ(e.file, "Sling.json");
    EXPECT_EQ(marker->shots, 1) << "the good event still fires";
    EXPECT_EQ(a->currentStateName(), "Idle");

    // The same findings on a sleeping template, without running it.
    GameObject* tpl = w.createObject("Sling");
    tpl->setActive(false);
    tpl->addComponent<Marker>();
    // Sets the field alone and never calls setController(); check() works from that name.
    tpl->addComponent<Animator>()->controller = "Sling";
    std::vector<DataError> found;
    EXPECT_FALSE(w.system<AnimationSystem>().check(*tpl, found));
    EXPECT_EQ(found.size(), 3u);
}

TEST(AnimControllerTest, MissingControllerLeavesAnInertAnimatorWithTheReason) {
    auto dir = freshDir("anim_controller_missing");
    WorldConfig cfg;
    // The folder holds no Crow.json yet, so the load made by setController() fails.
    cfg.assetsDir = dir.string();
    World w(cfg);
    GameObject* o = w.createObject("Bird");
    auto* a = o->addComponent<Animator>();
    a->setController("Crow");
    ASSERT_EQ(a->errors().size(), 1u);
    EXPECT_NE(a->errors()[0].file.find("Crow.json"), std::string::npos);
    EXPECT_FALSE(a->hasController());
    // Without a controller the calls are harmless: play() returns false, a trigger has no effect,
    // and the state name and time stay at their empty values.
    EXPECT_FALSE(a->play("Idle"));
    a->setTrigger("Shoot");
    w.runFor(0.1);
    EXPECT_EQ(a->currentStateName(), "");
    EXPECT_EQ(a->normalizedTime(), 0.0f);

    // The failure is remembered: a later file does not appear behind the game's back, and
    // a second animator gets the same reason.
    writeFile(dir / "animations" / "Crow.json", R"({"states": [{"name": "Idle"}]})");
    // The file is now there and valid, so reading it again would give no error; the one error
    // shows that the earlier result was used.
    auto* b = w.createObject("Bird")->addComponent<Animator>();
    b->setController("Crow");
    EXPECT_EQ(b->errors().size(), 1u);
}

}  // namespace
}  // namespace pb
