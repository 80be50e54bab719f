/*
 * Builds object trees from JSON scenes and prefabs, copies live trees and prints the data format,
 * using field visitors for component data. A load runs in passes that share one LoadContext:
 * objects and plain fields are built while references and bindings are queued, the queues are
 * resolved once the whole tree stands, components then check their data, and a successful load may
 * be woken. Problems are collected as errors with a file and JSON path instead of ending the load
 * at the first one. When a load adds errors, what it built is destroyed. Copying uses the same
 * idea: clone the tree first, then transfer the fields through a map from originals to copies.
 */
#include "platform/data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/component.h"
#include "platform/data_cache.h"
#include "platform/json_data.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace pb {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Joins the parts as "file: path: message", for example "a.json: /objects/0/name: expected a
// string, found ...". An empty path is left out together with its separator.
std::string DataError::text() const {
    std::string out = file;
    if (!path.empty()) out += ": " + path;
    out += ": " + message;
    return withoutHidden(std::move(out));
}

// Accepts 1 to 128 characters. Dots and slashes are refused, so the name stays a plain file stem
// when scenePath() or prefabPath() adds the directory and ".json". The cast matters because
// isalnum is undefined for negative char values.
bool isValidAssetName(std::string_view n) {
    if (n.empty() || n.size() > 128) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ')) return false;
    return true;
}

namespace {

// Ids of one file or one prefab instance: references resolve inside their scope.
struct Scope {
    // Holds the objects by the id written in data, without the leading '#'. The first object to
    // claim an id keeps it; buildObject() reports a second one.
    std::unordered_map<std::string, GameObject*> ids;
};

// A reference waiting for resolve(). ref points straight into the component's field, so that
// storage must not move or be freed while the entry is queued; arrayField() drops entries whose
// elements it is about to resize. owner is the starting point of relative paths, scope the id
// table for "#id".
struct PendingRef {
    RefBase* ref;
    RefKind kind;
    std::string text;
    Ref<GameObject> owner;
    const Scope* scope;
    std::string file, path;
    bool reset = false;  // a null written in data: clears what an earlier entry set
};

// The binding's operation, component and argument are already stored in the Binding itself; the
// target has to wait as text, since the object it names may not be built yet. The same address
// rule as for PendingRef applies to binding.
struct PendingBinding {
    Binding* binding;
    std::string targetText;
    Ref<GameObject> owner;
    const Scope* scope;
    std::string file, path;
};

// Remembers where a component was written, so that checkBuilt() can turn the component's own
// relative error paths into full ones.
struct BuiltComponent {
    Component* component;
    std::string file, path;
};

// Fields a level (or an outer prefab) sets on a prefab's component: its check of those
// fields names the file that set them.
struct OverrideSpot {
    std::string file, path;  // path of the "set" object
    std::set<std::string> keys;
};

// A number a float holds and a world can use: past kMaxDataMagnitude a position, a path
// point, a size or a force means nothing to the physics or the spline, and their sums
// overflow to infinity.
bool saneNumber(double d) { return std::isfinite(float(d)) && std::fabs(d) <= double(kMaxDataMagnitude); }
// Words the expectation by the way the value fails. A string gives "a number"; 1e39 turns infinite
// as a float and gives "a finite number"; a finite value beyond the limit gives the permitted
// range.
std::string numberExpected(const json& j) {
    if (!j.is_number()) return "a number";
    if (!std::isfinite(j.get<float>())) return "a finite number";
    return "a number from -" + std::to_string(int(kMaxDataMagnitude)) + " to " + std::to_string(int(kMaxDataMagnitude));
}

// State of a single load, shared by the object builder, the JSON readers and the later passes.
// Scopes are held by unique_ptr because queued references keep plain pointers to them: the vector
// may grow, but a Scope stays at its address until the context ends.
struct LoadContext {
    std::vector<DataError>* errors;
    const std::vector<std::string>* buildList = nullptr;  // scene names a scene field may name
    std::vector<BuiltComponent> built;
    std::vector<PendingRef> refs;
    std::vector<PendingBinding> bindings;
    std::vector<std::unique_ptr<Scope>> scopes;
    std::vector<std::string> prefabStack;  // cycle guard
    std::unordered_map<const Component*, std::vector<OverrideSpot>> overridden;
    size_t objects = 0;    // built so far by this load, prefab contents included
    size_t components = 0;
    bool tooMany = false;  // the object or component limit was reached: build nothing more
    std::unordered_map<const Object*, std::pair<std::string, std::string>> places;  // file, JSON path
    // Errors per file: the first kMaxErrorsShownPerFile are kept, the rest counted, and the
    // walk stops once a file has kMaxErrorsCountedPerFile (a hostile file would otherwise
    // print millions of lines and hold them all).
    std::map<std::string, size_t> perFile;
    bool stopped = false;
    // Counting goes on after the display cap, so finish() can say how many errors were left out.
    // stopped applies to the whole load, not just to the file that reached its limit, and the
    // building loops test it before going on.
    void error(const std::string& file, const std::string& path, std::string message) {
        const size_t n = ++perFile[file];
        if (n <= kMaxErrorsShownPerFile) errors->push_back({file, path, std::move(message)});
        if (n >= kMaxErrorsCountedPerFile) stopped = true;
    }
    // Same counting as error(), for errors that arrive complete from parsing or from a component's
    // check.
    void add(DataError e) {
        const size_t n = ++perFile[e.file];
        if (n <= kMaxErrorsShownPerFile) errors->push_back(std::move(e));
        if (n >= kMaxErrorsCountedPerFile) stopped = true;
    }
    // One closing line per file past the cap.
    void finish() {
        // Call this once the passes that report through the context are done. With a cap of 20 and
        // 23 errors in a file, the closing line says "and 3 more errors". If counting reached the
        // stop limit, the number is a lower bound and the line says "at least". Clearing the
        // counts keeps a second call from repeating the lines.
        for (const auto& [file, n] : perFile)
            if (n > kMaxErrorsShownPerFile)
                errors->push_back({file, "",
                                   "and " + std::string(n >= kMaxErrorsCountedPerFile ? "at least " : "") +
                                       std::to_string(n - kMaxErrorsShownPerFile) + " more error" +
                                       (n - kMaxErrorsShownPerFile == 1 ? "" : "s") +
                                       (n >= kMaxErrorsCountedPerFile ? "; the check of this file stopped there" : "")});
        perFile.clear();
    }
};

// The references and bindings held in a field's current value (an array's elements, a
// struct's fields), by address.
class HeldReferences final : public NullFieldVisitor {
public:
    // Addresses of the Binding and RefBase objects found, comparable with PendingBinding::binding
    // and PendingRef::ref.
    std::unordered_set<const void*> at;
    using NullFieldVisitor::field;
    void field(std::string_view, Binding& b) override { at.insert(&b); }
    void refField(std::string_view, RefBase& ref, RefKind) override { at.insert(&ref); }
};

// Fills component fields from a JSON object; collects references for the second pass.
class JsonReader final : public FieldVisitor {
public:
    JsonReader(LoadContext& ctx, std::string file, GameObject* owner, const Scope* scope)
        : ctx_(ctx), file_(std::move(file)), owner_(owner), scope_(scope) {}

    // Reads `obj` into a component or struct; reports keys nobody asked for.
    void readObject(const json& obj, const std::string& path, const std::string& what,
                    const std::function<void(FieldVisitor&)>& visit, std::set<std::string> ignore = {}) {
        // Pushes a frame so that the field() calls made by visit look their names up in obj. The
        // frame notes which names were asked for and which keys were found. A key that was neither
        // found nor listed in ignore is reported, which catches misspelt fields. ignore is for
        // keys the caller handles itself, such as "type" and "enabled".
        frames_.push_back({&obj, path, {}, {}, false});
        visit(*this);
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        for (auto it = obj.begin(); it != obj.end() && !ctx_.stopped; ++it) {
            if (f.seen.count(it.key()) || ignore.count(it.key())) continue;
            std::string known;
            // The suggestions come from the names the visit really asked for, so a component that
            // visits a field only under some condition lists it only then.
            for (const std::string& k : f.names) known += (known.empty() ? "" : ", ") + k;
            ctx_.error(file_, path + "/" + jsonPointerKey(it.key()),
                       "unknown field \"" + it.key() + "\" of " + what +
                           " (expected one of: " + (known.empty() ? "no fields" : known) + ")");
        }
    }

    void field(std::string_view name, bool& v) override {
        if (const json* j = find(name)) {
            if (j->is_boolean())
                v = j->get<bool>();
            else
                wrong(name, "a bool", *j);
        }
    }
    void field(std::string_view name, int& v) override {
        if (const json* j = find(name)) {
            // Whole numbers only, and only those an int holds (a cast of 1e39 would be undefined).
            double d = j->is_number() ? j->get<double>() : 0.5;
            // Tests the value as a double before the cast. 3.0 is accepted as 3 and 2.5 is refused
            // as no integer; 3000000000 is whole but too large for an int, so its message names
            // the range instead.
            if (j->is_number() && d == std::floor(d) && d >= double(INT_MIN) && d <= double(INT_MAX))
                v = int(d);
            else
                wrong(name,
                      j->is_number() && d == std::floor(d)
                          ? "an integer from " + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX)
                          : std::string("an integer"),
                      *j);
        }
    }
    void field(std::string_view name, float& v) override {
        if (const json* j = find(name)) {
            // The range is tested on the double, before narrowing. A refused value leaves v as it
            // was, as in the other scalar readers here.
            if (j->is_number() && saneNumber(j->get<double>()))
                v = j->get<float>();
            else
                wrong(name, numberExpected(*j), *j);
        }
    }
    void field(std::string_view name, std::string& v) override {
        if (const json* j = find(name)) {
            if (j->is_string())
                v = j->get<std::string>();
            else
                wrong(name, "a string", *j);
        }
    }
    void sceneField(std::string_view name, std::string& v) override {
        const json* j = find(name);
        if (!j) return;
        if (!j->is_string()) {
            wrong(name, "a scene name", *j);
            return;
        }
        std::string s = j->get<std::string>();
        const auto* list = ctx_.buildList;
        // An empty name is accepted as it stands. Without a build list, or with an empty one,
        // there is nothing to compare with and the name is taken unchecked; otherwise the error
        // lists the scenes that would do.
        if (!s.empty() && list && !list->empty() && std::find(list->begin(), list->end(), s) == list->end()) {
            std::string known;
            for (const std::string& n : *list) known += (known.empty() ? "\"" : ", \"") + n + "\"";
            wrong(name, "a scene of the build list (" + known + ")", *j);
            return;
        }
        v = std::move(s);
    }
    void field(std::string_view name, Vec2& v) override {
        float f[2];
        if (numbers(name, f, 2, 2, "[x, y]")) v = {f[0], f[1]};
    }
    void field(std::string_view name, Vec3& v) override {
        float f[3];
        if (numbers(name, f, 3, 3, "[x, y, z]")) v = {f[0], f[1], f[2]};
    }
    void field(std::string_view name, Quat& v) override {
        // Rotations are written as three Euler angles, so a four-number quaternion in data is
        // refused by the length check.
        float f[3];
        if (numbers(name, f, 3, 3, "Euler angles [x, y, z] in degrees")) v = Quat::euler(f[0], f[1], f[2]);
    }
    void field(std::string_view name, Color& v) override {
        const json* j = find(name);
        if (!j) return;
        if (j->is_string()) {
            std::string s = j->get<std::string>();
            unsigned rgba[4] = {0, 0, 0, 255};
            // Accepts '#' with six or eight hex digits, which is 7 or 9 characters. The digits are
            // tested here first because std::stoul would throw on text it cannot convert and would
            // quietly stop at a bad second digit.
            bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
            for (size_t i = 1; ok && i < s.size(); ++i) ok = std::isxdigit(static_cast<unsigned char>(s[i]));
            if (ok) {
                // Reads two digits per channel from position 1 + 2i. "#ff8000" has 7 characters,
                // so i takes 0, 1 and 2 and gives 255, 128, 0, while alpha keeps its preset 255; a
                // nine-character text also fills alpha at i = 3.
                for (size_t i = 0; i * 2 + 1 < s.size(); ++i)
                    rgba[i] = unsigned(std::stoul(s.substr(1 + i * 2, 2), nullptr, 16));
                v = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
            } else {
                wrong(name, "a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)]", *j);
            }
            return;
        }
        // Starts at 1 so that a three-number colour comes out opaque: numbersOf() writes just the
        // elements that are present.
        float f[4] = {1, 1, 1, 1};
        if (numbersOf(*j, name, f, 3, 4, "a colour [r, g, b(, a)] of 0..1 or \"#rrggbb\""))
            v = {f[0], f[1], f[2], f[3]};
    }
    void field(std::string_view name, Binding& b) override {
        const json* j = find(name);
        if (!j) return;
        std::string path = pathOf(name);
        if (!j->is_object()) {
            wrong(name, "a binding {\"target\", \"op\", ...}", *j);
            return;
        }
        // A binding without a "target" acts on the object that owns the component: "." goes
        // through the same path lookup as a written target. The other parts are stored in b at
        // once and keep their current value when their key is absent, so an override can change
        // the argument alone.
        std::string target = ".";
        for (auto it = j->begin(); it != j->end(); ++it) {
            const std::string& k = it.key();
            const json& val = it.value();
            std::string p = path + "/" + jsonPointerKey(k);
            if (k == "target") {
                if (val.is_string())
                    target = val.get<std::string>();
                else
                    ctx_.error(file_, p,
                               "expected a reference (\"#id\" or a relative path), found " + describeJson(val));
            } else if (k == "component") {
                if (val.is_string())
                    b.component = val.get<std::string>();
                else
                    ctx_.error(file_, p, "expected a component type name, found " + describeJson(val));
            } else if (k == "op") {
                if (val.is_string())
                    b.operation = val.get<std::string>();
                else
                    ctx_.error(file_, p, "expected an operation name, found " + describeJson(val));
            } else if (k == "arg") {
                // The order decides the argument's kind. 5 becomes an int and 5.0 a float, since
                // JSON keeps the two apart; 3000000000 does not fit an int and falls through to
                // float. resolve() later compares this kind with what the operation takes.
                if (val.is_boolean())
                    b.arg = Arg(val.get<bool>());
                else if ((val.is_number_integer() || val.is_number_unsigned()) &&
                         val.get<double>() >= double(INT_MIN) && val.get<double>() <= double(INT_MAX))
                    b.arg = Arg(val.get<int>());
                else if (val.is_number() && std::isfinite(val.get<float>()))
                    b.arg = Arg(val.get<float>());
                else if (val.is_string())
                    b.arg = Arg(val.get<std::string>());
                else
                    ctx_.error(file_, p, "expected a bool, number or string argument, found " + describeJson(val));
            } else {
                ctx_.error(file_, p,
                           "unknown field \"" + k + "\" of a binding (expected one of: target, component, op, arg)");
            }
        }
        // Tested after the loop because keys may come in any order, and because b may already hold
        // an operation from the prefab that this entry overrides.
        if (b.operation.empty()) ctx_.error(file_, path, "expected a binding with an \"op\", found none");
        // Queued even if the operation is missing: resolve() still fills in the target and skips
        // the operation check for an empty name.
        ctx_.bindings.push_back({&b, target, Ref<GameObject>(owner_), scope_, file_, path});
    }
    void enumField(std::string_view name, int& value, std::span<const std::string_view> names) override {
        const json* j = find(name);
        if (!j) return;
        std::string expected;
        for (std::string_view n : names) expected += (expected.empty() ? "\"" : ", \"") + std::string(n) + "\"";
        // Stores the index of the first equal name. A string that matches nothing and a value that
        // is no string both end in the error below, which lists the permitted names.
        if (j->is_string())
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == j->get<std::string>()) {
                    value = int(i);
                    return;
                }
        wrong(name, "one of " + expected, *j);
    }
    // Null is applied now and queued; a string is just queued, because the object it names may
    // come later in the file or sit in a subtree still to be built. With no key in the data the
    // reference keeps its value.
    void refField(std::string_view name, RefBase& ref, RefKind kind) override {
        const json* j = find(name);
        if (!j) return;
        if (j->is_null()) {
            ref.reset();
            // Queued too: an override's null must win over the prefab's own reference, which
            // is resolved only after the whole file is read.
            ctx_.refs.push_back({&ref, kind, "", Ref<GameObject>(owner_), scope_, file_, pathOf(name), true});
            return;
        }
        if (!j->is_string()) {
            wrong(name, "a reference (\"#id\", a relative path such as \"Head/Beak\", or null)", *j);
            return;
        }
        ctx_.refs.push_back({&ref, kind, j->get<std::string>(), Ref<GameObject>(owner_), scope_, file_, pathOf(name)});
    }
    void arrayField(std::string_view name, ArrayAccess& a) override {
        const json* j = find(name);
        if (!j) return;
        if (!j->is_array()) {
            wrong(name, "an array", *j);
            return;
        }
        std::string base = pathOf(name);
        // An override replaces a prefab's array whose references are still queued: they
        // would land in elements that the resize moves or frees.
        if (a.size() > 0) {
            // Visiting the present elements gathers the addresses of the references and bindings
            // inside them, nested structs and arrays included as far as the visitor walks them.
            // Queue entries that point at those addresses are then removed, before the resize
            // below can make them stale.
            HeldReferences held;
            for (size_t i = 0; i < a.size(); ++i) a.visitElement(i, held);
            if (!held.at.empty()) {
                std::erase_if(ctx_.refs, [&](const PendingRef& r) { return held.at.count(r.ref) > 0; });
                std::erase_if(ctx_.bindings, [&](const PendingBinding& b) { return held.at.count(b.binding) > 0; });
            }
        }
        a.resize(j->size());
        for (size_t i = 0; i < j->size() && !ctx_.stopped; ++i) {
            // Gives each element its own frame. Elements are visited with an empty name, for which
            // find() returns the frame's node and pathOf() the frame's path, so a fault in the
            // third entry of "points" is reported at ".../points/2".
            frames_.push_back({&(*j)[i], base + "/" + std::to_string(i), {}, {}, true});
            frames_.back().element = true;
            a.visitElement(i, *this);
            frames_.pop_back();
        }
    }
    void structField(std::string_view name, StructAccess& s) override {
        const json* j = find(name);
        if (!j) return;
        if (!j->is_object()) {
            wrong(name, "an object", *j);
            return;
        }
        // Goes through readObject() again, so unknown keys are reported inside nested structs too.
        // A struct that is an array element has no name and is called "element" in messages.
        readObject(*j, pathOf(name), "\"" + std::string(name.empty() ? "element" : name) + "\"",
                   [&](FieldVisitor& v) { s.visit(v); });
    }
    using FieldVisitor::field;

private:
    // One level of the walk. names collects the fields asked for, present or not, and serves the
    // error text; seen holds the keys that were found and lets readObject() spot the rest.
    struct Frame {
        const json* node;
        std::string path;
        std::set<std::string> seen;
        std::vector<std::string> names;
        bool element = false;
    };

    const json* find(std::string_view name) {
        Frame& f = frames_.back();
        // An empty name means the current array element itself, not a member of it.
        if (name.empty()) return f.node;
        std::string key(name);
        // Recorded before the lookup, so a field missing from the data still shows up in the list
        // of expected names.
        f.names.push_back(key);
        // An array element may be a number or a string, where a lookup by key would make no sense;
        // the field then counts as absent.
        if (!f.node->is_object()) return nullptr;
        auto it = f.node->find(key);
        if (it == f.node->end()) return nullptr;
        f.seen.insert(key);
        return &*it;
    }
    std::string pathOf(std::string_view name) const {
        const Frame& f = frames_.back();
        return name.empty() ? f.path : f.path + "/" + jsonPointerKey(name);
    }
    // Takes the place from the current frame, so call it while the frame of the faulty value is
    // still on top.
    void wrong(std::string_view name, const std::string& expected, const json& found) {
        ctx_.error(file_, pathOf(name), "expected " + expected + ", found " + describeJson(found));
    }
    bool numbers(std::string_view name, float* out, size_t minN, size_t maxN, const char* expected) {
        const json* j = find(name);
        return j && numbersOf(*j, name, out, minN, maxN, expected);
    }
    // Validates the length and the elements before writing anything to out, so a caller gets a
    // complete set or keeps its old value. minN and maxN differ for colours, where 3 or 4 numbers
    // are allowed; out must have room for maxN.
    bool numbersOf(const json& j, std::string_view name, float* out, size_t minN, size_t maxN, const char* expected) {
        if (!j.is_array() || j.size() < minN || j.size() > maxN) {
            wrong(name, expected, j);
            return false;
        }
        for (size_t i = 0; i < j.size(); ++i) {
            // Name the element: "an array of 3" alone does not say which one is wrong.
            if (!j[i].is_number() || !saneNumber(j[i].get<double>())) {
                ctx_.error(file_, pathOf(name) + "/" + std::to_string(i),
                           "expected " + numberExpected(j[i]) + " as element " + std::to_string(i) + " of " + expected +
                               ", found " + describeJson(j[i]));
                return false;
            }
        }
        for (size_t i = 0; i < j.size(); ++i) out[i] = j[i].get<float>();
        return true;
    }

    LoadContext& ctx_;
    std::string file_;
    GameObject* owner_;
    const Scope* scope_;
    std::vector<Frame> frames_;
};

// Copying: capture every field of the original in order, then apply to the copy.
using Captured = std::variant<bool, int, float, std::string, Vec2, Vec3, Quat, Color, Binding, RefBase, size_t>;

// Flattens a component's fields into one list in visiting order. A list field holding a and b
// becomes the entries 2, a, b. Enum fields need no entry type of their own: the base enumField()
// passes their name through the string overload. Apply reads the list back in the same order.
class Capture final : public FieldVisitor {
public:
    std::vector<Captured> values;
    void field(std::string_view, bool& v) override { values.emplace_back(v); }
    void field(std::string_view, int& v) override { values.emplace_back(v); }
    void field(std::string_view, float& v) override { values.emplace_back(v); }
    void field(std::string_view, std::string& v) override { values.emplace_back(v); }
    void field(std::string_view, Vec2& v) override { values.emplace_back(v); }
    void field(std::string_view, Vec3& v) override { values.emplace_back(v); }
    void field(std::string_view, Quat& v) override { values.emplace_back(v); }
    void field(std::string_view, Color& v) override { values.emplace_back(v); }
    void field(std::string_view, Binding& v) override { values.emplace_back(v); }
    void refField(std::string_view, RefBase& r, RefKind) override { values.emplace_back(r); }
    void arrayField(std::string_view, ArrayAccess& a) override {
        // The length goes in ahead of the elements, so Apply knows how far to resize before it
        // visits them.
        values.emplace_back(a.size());
        for (size_t i = 0; i < a.size(); ++i) a.visitElement(i, *this);
    }
    void structField(std::string_view, StructAccess& s) override { s.visit(*this); }
    using FieldVisitor::field;
};

// Writes a captured list into another component of the same type. Values are matched by position,
// not by name, so fields() has to visit the same fields in the same order on both sides.
// References to objects inside the copied tree are redirected to their copies.
class Apply final : public FieldVisitor {
public:
    Apply(std::vector<Captured>& values, const std::unordered_map<const Object*, Object*>& remap)
        : values_(values), remap_(remap) {}
    void field(std::string_view, bool& v) override { take(v); }
    void field(std::string_view, int& v) override { take(v); }
    void field(std::string_view, float& v) override { take(v); }
    void field(std::string_view, std::string& v) override { take(v); }
    void field(std::string_view, Vec2& v) override { take(v); }
    void field(std::string_view, Vec3& v) override { take(v); }
    void field(std::string_view, Quat& v) override { take(v); }
    void field(std::string_view, Color& v) override { take(v); }
    void field(std::string_view, Binding& v) override {
        take(v);
        // A target inside the copied tree moves to its copy; a target elsewhere in the world stays
        // shared with the original.
        if (GameObject* t = v.target.get()) v.target = static_cast<GameObject*>(mapped(t));
    }
    void refField(std::string_view, RefBase& r, RefKind) override {
        // The captured value is a bare RefBase, so it is taken into a temporary and the mapped
        // object is then assigned to the real reference. Null stays null through mapped().
        RefBase src;
        take(src);
        r.assign(mapped(src.getObject()));
    }
    void arrayField(std::string_view, ArrayAccess& a) override {
        size_t n = 0;
        take(n);
        // The elements must exist before they are visited, and resizing first also drops surplus
        // defaults the new component came with.
        a.resize(n);
        for (size_t i = 0; i < n; ++i) a.visitElement(i, *this);
    }
    void structField(std::string_view, StructAccess& s) override { s.visit(*this); }
    using FieldVisitor::field;

private:
    template <class T>
    void take(T& out) {
        // An entry of another type, or a list that has run out, leaves the field at its present
        // value. The position advances either way, so one mismatch does not shift the fields after
        // it. Values are moved out, so a captured list serves one Apply.
        if (next_ < values_.size()) {
            if (T* p = std::get_if<T>(&values_[next_])) out = std::move(*p);
        }
        ++next_;
    }
    Object* mapped(Object* o) const {
        if (!o) return nullptr;
        // An object missing from the map was not part of the copied tree, so the reference keeps
        // pointing at the original.
        auto it = remap_.find(o);
        return it == remap_.end() ? o : it->second;
    }
    std::vector<Captured>& values_;
    const std::unordered_map<const Object*, Object*>& remap_;
    size_t next_ = 0;
};

}  // namespace

// --- loader ---

struct DataLoader::Impl {
    World& world;
    std::string assetsDir;
    // Parsed prefabs by name, kept for the lifetime of the loader. The transparent comparator
    // allows lookups by string_view without building a string.
    std::map<std::string, std::shared_ptr<const json>, std::less<>> prefabCache;
    // Backs prefabBuilt(). Names are added by buildPrefab() and are not removed again.
    std::set<std::string, std::less<>> built;  // prefabs built so far, nested ones included

    Impl(World& w, std::string dir) : world(w), assetsDir(std::move(dir)) {}

    std::shared_ptr<const json> parseFile(const std::string& file, std::vector<DataError>& errors) {
        return parseJsonFileCached(file, errors, assetsDir);
    }
    std::shared_ptr<json> parseText(const std::string& text, const std::string& file, std::vector<DataError>& errors) {
        return parseJsonText(text, file, errors);
    }

    std::string prefabPath(std::string_view name) const {
        return (fs::path(assetsDir) / "prefabs" / (std::string(name) + ".json")).string();
    }
    std::string scenePath(std::string_view name) const {
        return (fs::path(assetsDir) / "scenes" / (std::string(name) + ".json")).string();
    }

    // Sets cached to true when this loader already holds the document, which buildPrefab() uses to
    // shorten repeated errors. A prefab that failed to parse is not stored, so the next request
    // tries the file again and reports its errors again.
    std::shared_ptr<const json> prefab(std::string_view name, std::vector<DataError>& errors, bool& cached) {
        auto it = prefabCache.find(name);
        if (it != prefabCache.end()) {
            cached = true;
            return it->second;
        }
        cached = false;
        auto j = parseFile(prefabPath(name), errors);
        if (j) prefabCache[std::string(name)] = j;
        return j;
    }

    static bool validName(std::string_view n) { return isValidAssetName(n); }

    void readTransform(LoadContext& ctx, const std::string& file, const std::string& path, const json& j,
                       GameObject* o) {
        // Returns true only when a valid value was written to out. A missing key and a faulty one
        // both give false, so the object keeps its present value; that matters for overrides,
        // which start from the prefab's transform.
        auto vec = [&](const char* key, Vec3& out, bool allowScalar) -> bool {
            auto it = j.find(key);
            if (it == j.end()) return false;
            const json& v = *it;
            const std::string expected = std::string("[x, y, z]") + (allowScalar ? " or a number" : "");
            // A single number means the same factor on the three axes: "scale": 2 gives {2, 2, 2}.
            // Position and rotation do not allow this form.
            if (allowScalar && v.is_number()) {
                float s = v.get<float>();
                if (!saneNumber(v.get<double>())) {
                    ctx.error(file, path + "/" + key, "expected " + numberExpected(v) + ", found " + describeJson(v));
                    return false;
                }
                out = {s, s, s};
                return true;
            }
            if (!v.is_array() || v.size() != 3) {
                ctx.error(file, path + "/" + key, "expected " + expected + ", found " + describeJson(v));
                return false;
            }
            float f[3];
            for (size_t i = 0; i < 3; ++i) {
                if (!v[i].is_number() || !saneNumber(v[i].get<double>())) {
                    ctx.error(file, path + "/" + key + "/" + std::to_string(i),
                              "expected " + numberExpected(v[i]) + " as element " + std::to_string(i) +
                                  " of [x, y, z], found " + describeJson(v[i]));
                    return false;
                }
                f[i] = v[i].get<float>();
            }
            out = {f[0], f[1], f[2]};
            return true;
        };
        Vec3 p, r, s;
        if (vec("position", p, false)) o->transform().setLocalPosition(p);
        if (vec("rotation", r, false)) o->transform().setLocalRotation(Quat::euler(r));
        if (vec("scale", s, true)) o->transform().setLocalScale(s);
    }

    bool readProperties(LoadContext& ctx, const std::string& file, const std::string& path, const json& j,
                        GameObject* o) {
        // Shared by plain objects and overrides, so an absent key means "leave as is". A faulty
        // value is reported and the reading goes on, which lets one load show several problems of
        // the same object. The callers go by the recorded errors rather than by the result.
        bool ok = true;
        auto str = [&](const char* key, const std::function<void(std::string)>& set) {
            auto it = j.find(key);
            if (it == j.end()) return;
            if (it->is_string())
                set(it->get<std::string>());
            else {
                ctx.error(file, path + "/" + key, "expected a string, found " + describeJson(*it));
                ok = false;
            }
        };
        // A control character (a NUL above all) in a name cuts it short in every lookup and
        // message that meets it.
        auto printable = [&](const char* key, const std::string& s) {
            if (std::none_of(s.begin(), s.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
                return true;
            ctx.error(file, path + "/" + key,
                      std::string("expected a ") + key + " without control characters, found one");
            ok = false;
            return false;
        };
        str("name", [&](std::string s) {
            if (printable("name", s)) o->setName(std::move(s));
        });
        str("tag", [&](std::string s) {
            if (printable("tag", s)) o->setTag(std::move(s));
        });
        if (auto it = j.find("layer"); it != j.end()) {
            // Compared as a 64-bit value before it is narrowed. As a 32-bit int 4294967297 would
            // turn into 1 and pass as a layer.
            if ((it->is_number_integer() || it->is_number_unsigned()) && it->get<int64_t>() >= 0 &&
                it->get<int64_t>() <= 31)
                o->setLayer(it->get<int>());
            else {
                ctx.error(file, path + "/layer", "expected a layer 0..31, found " + describeJson(*it));
                ok = false;
            }
        }
        if (auto it = j.find("active"); it != j.end()) {
            if (it->is_boolean())
                o->setActive(it->get<bool>());
            else {
                ctx.error(file, path + "/active", "expected a bool, found " + describeJson(*it));
                ok = false;
            }
        }
        readTransform(ctx, file, path, j, o);
        return ok;
    }

    void readComponent(LoadContext& ctx, const std::string& file, const std::string& path, const json& cj,
                       GameObject* o, const Scope* scope) {
        // Checks shape, type and limits before the component is created, so a rejected entry
        // leaves nothing on the object. After that point faulty fields are reported, but the
        // component stays until the load as a whole is undone.
        if (!cj.is_object()) {
            ctx.error(file, path, "expected a component {\"type\": ...}, found " + describeJson(cj));
            return;
        }
        auto t = cj.find("type");
        if (t == cj.end() || !t->is_string()) {
            ctx.error(
                file, path + "/type",
                "expected a component type name, found " + (t == cj.end() ? std::string("none") : describeJson(*t)));
            return;
        }
        std::string typeName = t->get<std::string>();
        const ComponentType* type = world.registry().find(typeName);
        // An abstract type is registered without a create function and cannot be placed on an
        // object, so it is answered like an unknown name.
        if (!type || !type->create) {
            std::string hint = world.registry().suggest(typeName);
            ctx.error(file, path + "/type",
                      "unknown component type \"" + typeName + "\"" +
                          (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)"));
            return;
        }
        // Components multiply with prefabs as objects do, and each collider joins its body's
        // shape: past the limit the load stops with one error, like the object limit.
        if (ctx.tooMany) return;
        // Counted across the whole load, prefab contents included. Setting tooMany makes later
        // readComponent() and buildObject() calls return early, so the limit is reported once.
        if (++ctx.components > kMaxComponentsPerLoad) {
            ctx.tooMany = true;
            ctx.error(file, path,
                      "expected at most " + std::to_string(kMaxComponentsPerLoad) +
                          " components in one load, found more");
            return;
        }
        Component* c = o->addComponent(*type);
        // Recorded for checkBuilt(), in the order of creation.
        ctx.built.push_back({c, file, path});
        ctx.places[c] = {file, path};
        JsonReader reader(ctx, file, o, scope);
        // "type" and "enabled" are handled here and not by the component's fields(), so they are
        // passed as keys to ignore.
        reader.readObject(cj, path, type->name, [&](FieldVisitor& v) { c->fields(v); }, {"type", "enabled"});
        // Set after the fields are read. On an object that is still loading, setEnabled() just
        // stores the flag, so no callback runs at this point.
        if (auto e = cj.find("enabled"); e != cj.end()) {
            if (e->is_boolean())
                c->setEnabled(e->get<bool>());
            else
                ctx.error(file, path + "/enabled", "expected a bool, found " + describeJson(*e));
        }
    }

    // The keys buildObject() understands. The same names are spelled out in its error text, so a
    // new key belongs in both places.
    static const std::set<std::string>& objectKeys() {
        static const std::set<std::string> keys = {"name",     "id",        "prefab",   "active", "tag",
                                                   "layer",    "position",  "rotation", "scale",  "components",
                                                   "children", "overrides", "keep"};
        return keys;
    }

    // Builds one object (and its subtree) from data. Returns null on errors that leave no object.
    GameObject* buildObject(LoadContext& ctx, const std::string& file, const std::string& path, const json& j,
                            GameObject* parent, Scope* scope) {
        // An entry that is not an object cannot give a name, children or anything else, so its
        // subtree is skipped. Unknown keys, by contrast, are reported below and the object is
        // still built.
        if (!j.is_object()) {
            ctx.error(file, path, "expected an object, found " + describeJson(j));
            return nullptr;
        }
        for (auto it = j.begin(); it != j.end() && !ctx.stopped; ++it)
            if (!objectKeys().count(it.key()))
                ctx.error(file, path + "/" + jsonPointerKey(it.key()),
                          "unknown field \"" + it.key() +
                              "\" of an object (expected one of: name, id, prefab, active, tag, layer, position, "
                              "rotation, scale, components, children, overrides, keep)");

        // Prefabs multiply: a few small files can ask for millions of objects. Past the
        // limit the load stops with one error naming the spot and the prefab chain.
        if (ctx.tooMany) return nullptr;
        // Tested before the object is created, so exactly kMaxObjectsPerLoad are allowed. The
        // chain in the message reads from the outermost prefab inwards, such as "Forest > Tree >
        // Leaf".
        if (ctx.objects >= kMaxObjectsPerLoad) {
            ctx.tooMany = true;
            std::string chain;
            for (const std::string& s : ctx.prefabStack) chain += (chain.empty() ? "" : " > ") + s;
            ctx.error(file, path,
                      "expected at most " + std::to_string(kMaxObjectsPerLoad) + " objects in one load, found more" +
                          (chain.empty() ? std::string() : " (inside prefabs " + chain + ")"));
            return nullptr;
        }
        // The order from here on matters: the prefab's content comes first, then this entry's own
        // properties over it, then extra components and children, and the overrides last. Thus an
        // entry wins over its prefab, and an override path can also reach a child added by the
        // entry.
        GameObject* o = nullptr;
        if (auto p = j.find("prefab"); p != j.end()) {
            if (!p->is_string() || !validName(p->get<std::string>())) {
                ctx.error(file, path + "/prefab",
                          "expected a prefab name (letters, digits, _ - and spaces), found " + describeJson(*p));
                return nullptr;
            }
            o = buildPrefab(ctx, file, path + "/prefab", p->get<std::string>(), parent);
            if (!o) return nullptr;
            // An empty stack means this entry is written in a scene and not inside a prefab.
            // Prefabs nested in other prefabs are therefore not marked.
            if (ctx.prefabStack.empty()) o->setSceneInstance(true);
        } else {
            ++ctx.objects;  // a prefab instance is counted as its root, inside the prefab
            // The name is a placeholder until readProperties() finds a "name".
            o = world.createLoadingObject("GameObject", parent);
            if (j.contains("overrides"))
                ctx.error(file, path + "/overrides",
                          "expected overrides only on a prefab instance, found them on a plain object");
        }
        // For a prefab instance this replaces the place noted while the prefab's root was built.
        // The root then counts as written by the file that uses the prefab, which is what
        // placeOf() in runSceneChecks() looks for.
        ctx.places[o] = {file, path};
        if (auto id = j.find("id"); id != j.end()) {
            if (!id->is_string() || id->get<std::string>().empty()) {
                ctx.error(file, path + "/id", "expected a non-empty string id, found " + describeJson(*id));
            } else if (!scope->ids.emplace(id->get<std::string>(), o).second) {
                ctx.error(file, path + "/id",
                          "expected a unique id, found \"" + id->get<std::string>() + "\" a second time");
            }
        }
        readProperties(ctx, file, path, j, o);
        // Allowed on objects without a parent, since a child lives and dies with the tree it hangs
        // in.
        if (auto k = j.find("keep"); k != j.end()) {
            if (!k->is_boolean())
                ctx.error(file, path + "/keep", "expected a bool, found " + describeJson(*k));
            else if (k->get<bool>() && parent)
                ctx.error(file, path + "/keep", "expected \"keep\" only on root objects");
            else if (k->get<bool>())
                world.dontDestroyOnLoad(o);
        }
        if (auto cs = j.find("components"); cs != j.end()) {
            if (!cs->is_array())
                ctx.error(file, path + "/components", "expected an array of components, found " + describeJson(*cs));
            else
                for (size_t i = 0; i < cs->size() && !ctx.stopped; ++i)
                    readComponent(ctx, file, path + "/components/" + std::to_string(i), (*cs)[i], o, scope);
        }
        // Children get the same scope, so an id is unique across the whole file and can be
        // referenced from any depth of it. A child that cannot be built is left out and its
        // siblings are still read.
        if (auto ch = j.find("children"); ch != j.end()) {
            if (!ch->is_array())
                ctx.error(file, path + "/children", "expected an array of objects, found " + describeJson(*ch));
            else
                for (size_t i = 0; i < ch->size() && !ctx.stopped; ++i)
                    buildObject(ctx, file, path + "/children/" + std::to_string(i), (*ch)[i], o, scope);
        }
        // Without a prefab the key was reported above, so it is skipped here.
        if (auto ov = j.find("overrides"); ov != j.end() && j.contains("prefab"))
            applyOverrides(ctx, file, path + "/overrides", *ov, o, scope);
        return o;
    }

    GameObject* buildPrefab(LoadContext& ctx, const std::string& file, const std::string& path, const std::string& name,
                            GameObject* parent) {
        // The stack holds the prefabs being built at this moment, so its size is the current
        // nesting depth. The limit stops long chains that contain no cycle.
        if (ctx.prefabStack.size() >= kMaxPrefabDepth) {
            ctx.error(file, path,
                      "expected prefabs nested at most " + std::to_string(kMaxPrefabDepth) + " deep, found \"" + name +
                          "\" inside a chain that starts at \"" + ctx.prefabStack.front() + "\"");
            return nullptr;
        }
        // If A contains B and B contains A, the stack is A, B when A is asked for again, and the
        // match ends the recursion. Two instances of one prefab side by side do not collide, as
        // the first has left the stack by then.
        for (const std::string& s : ctx.prefabStack)
            if (s == name) {
                ctx.error(file, path,
                          "expected a prefab that does not contain itself, found a cycle through \"" + name + "\"");
                return nullptr;
            }
        // Collected apart and passed through add(), so that parse errors count towards the limits
        // of their file. The error after them names the spot that asked for the prefab.
        std::vector<DataError> parseErrors;
        bool cached = false;
        auto pj = prefab(name, parseErrors, cached);
        if (!pj) {
            for (auto& e : parseErrors) ctx.add(e);
            ctx.error(file, path, "prefab \"" + name + "\" could not be loaded");
            return nullptr;
        }
        std::string pfile = prefabPath(name);
        // find() on a JSON value that is no object returns end(), so looking before the
        // is_object() test is well defined.
        auto root = pj->find("root");
        if (!pj->is_object() || root == pj->end()) {
            ctx.error(pfile, "", "expected an object with a \"root\" object, found " + describeJson(*pj));
            return nullptr;
        }
        // Each instance gets a fresh id table. Two birds from one prefab can both contain the id
        // "beak", and a "#beak" inside either one finds its own.
        ctx.scopes.push_back(std::make_unique<Scope>());
        Scope* scope = ctx.scopes.back().get();
        ctx.prefabStack.push_back(name);
        // These marks allow the errors of this instance to be rolled back further down. The counts
        // are copied only for a prefab already in the cache, as no other case is rolled back.
        size_t before = ctx.errors->size();
        std::map<std::string, size_t> countsBefore;
        if (cached) countsBefore = ctx.perFile;
        GameObject* o = buildObject(ctx, pfile, "/root", *root, parent, scope);
        ctx.prefabStack.pop_back();
        built.insert(name);
        // A broken prefab is reported once, not at every instance.
        if (cached && !ctx.tooMany && ctx.errors->size() > before) {
            // The first instance, not cached yet, lists the prefab's errors in full. For a later
            // one they are cut off, the counts per file are put back, and a single line at the
            // instance's own place takes their stead. The object limit is exempt, because its
            // message would be lost.
            ctx.errors->resize(before);
            ctx.perFile = std::move(countsBefore);
            ctx.error(file, path, "prefab \"" + name + "\" is broken (see above)");
        }
        // An unnamed prefab root takes the prefab's name. This runs before the calling entry reads
        // its own "name", so that one still wins.
        if (o && !root->contains("name")) o->setName(name);
        return o;
    }

    // Changes single objects inside a fresh instance. An entry selects its object with "path" (the
    // instance's root if absent), sets object properties directly, and reaches component fields
    // through "component" together with "set". A faulty entry is reported and the next one is
    // still applied.
    void applyOverrides(LoadContext& ctx, const std::string& file, const std::string& path, const json& list,
                        GameObject* inst, Scope* scope) {
        if (!list.is_array()) {
            ctx.error(file, path, "expected an array of overrides, found " + describeJson(list));
            return;
        }
        for (size_t i = 0; i < list.size() && !ctx.stopped; ++i) {
            const json& ov = list[i];
            std::string p = path + "/" + std::to_string(i);
            if (!ov.is_object()) {
                ctx.error(file, p, "expected an override object, found " + describeJson(ov));
                continue;
            }
            std::string target = ".";
            if (auto t = ov.find("path"); t != ov.end()) {
                if (t->is_string())
                    target = t->get<std::string>();
                else {
                    ctx.error(file, p + "/path", "expected a path inside the prefab, found " + describeJson(*t));
                    continue;
                }
            }
            GameObject* o = inst->transform().find(target);
            if (!o) {
                ctx.error(file, p + "/path",
                          "expected a path inside the prefab, found \"" + target + "\", which names no object");
                continue;
            }
            static const std::set<std::string> keys = {"path",  "component", "set",      "name",     "tag",
                                                       "layer", "active",    "position", "rotation", "scale"};
            for (auto it = ov.begin(); it != ov.end(); ++it)
                if (!keys.count(it.key()))
                    ctx.error(file, p + "/" + jsonPointerKey(it.key()),
                              "unknown field \"" + it.key() +
                                  "\" of an override (expected one of: path, component, set, "
                                  "name, tag, layer, active, position, rotation, scale)");
            readProperties(ctx, file, p, ov, o);
            auto comp = ov.find("component");
            auto set = ov.find("set");
            // An entry that names neither is complete with the properties above. Naming just one
            // of the two is an error, since a field list needs its component and the other way
            // round.
            if (comp == ov.end() && set == ov.end()) continue;
            if (comp == ov.end() || !comp->is_string()) {
                ctx.error(file, p + "/component",
                          "expected the component type to change, found " +
                              (comp == ov.end() ? std::string("none") : describeJson(*comp)));
                continue;
            }
            if (set == ov.end() || !set->is_object()) {
                ctx.error(file, p + "/set",
                          "expected an object of fields, found " +
                              (set == ov.end() ? std::string("none") : describeJson(*set)));
                continue;
            }
            Component* c = nullptr;
            // Matches the exact type name and takes the first such component. A base type's name
            // finds nothing here, unlike in a reference field, which accepts derived types.
            for (const auto& cc : o->components())
                if (cc->type().name == comp->get<std::string>()) {
                    c = cc.get();
                    break;
                }
            if (!c) {
                ctx.error(
                    file, p + "/component",
                    "expected a component of \"" + target + "\", found no " + comp->get<std::string>() + " there");
                continue;
            }
            // Relative references in "set" start at the changed object, while "#id" is looked up
            // in the scope of the file that holds the override. The new entries queue up behind
            // the prefab's own, so resolve() applies them last and they win.
            JsonReader reader(ctx, file, o, scope);
            reader.readObject(*set, p + "/set", c->type().name, [&](FieldVisitor& v) { c->fields(v); });
            // Notes which fields this override set. checkBuilt() uses it to blame the overriding
            // file, and not the prefab, for a bad value.
            OverrideSpot spot{file, p + "/set", {}};
            for (auto it = set->begin(); it != set->end(); ++it) spot.keys.insert(it.key());
            ctx.overridden[c].push_back(std::move(spot));
            ctx.places[c] = {file, p + "/set"};
        }
    }

    // Knows three forms: "#id" in the given scope, "/Root/child" from the top of the world, and a
    // path relative to owner. The result is null when nothing matches or the text is empty; the
    // callers turn that into an error with its place.
    GameObject* resolveObject(const std::string& text, GameObject* owner, const Scope* scope) const {
        if (text.empty()) return nullptr;
        if (text[0] == '#') {
            auto it = scope->ids.find(text.substr(1));
            return it == scope->ids.end() ? nullptr : it->second;
        }
        if (text[0] == '/') {
            // For "/World/Bird/Beak" rest is "World/Bird/Beak", head is "World", and the root of
            // that name searches for "Bird/Beak". Without a second slash the root itself is the
            // answer. The first live root with the name decides, even if the remaining path is not
            // found under it.
            std::string rest = text.substr(1);
            size_t slash = rest.find('/');
            std::string head = rest.substr(0, slash);
            for (GameObject* r : world.roots())
                if (r->alive() && r->name() == head)
                    return slash == std::string::npos ? r : r->transform().find(rest.substr(slash + 1));
            return nullptr;
        }
        return owner ? owner->transform().find(text) : nullptr;
    }

    void resolve(LoadContext& ctx) {
        // Works in the order of queueing. If a prefab and an override both set one reference, both
        // entries are applied and the override's, queued later, remains; its null arrives here as
        // a reset entry for the same reason.
        for (PendingRef& r : ctx.refs) {
            if (ctx.stopped) break;
            if (r.reset) {
                r.ref->reset();
                continue;
            }
            GameObject* target = resolveObject(r.text, r.owner.get(), r.scope);
            if (!target) {
                ctx.error(r.file, r.path,
                          "expected a reference to an object, found \"" + r.text + "\", which names no object" +
                              (r.text[0] == '#' ? " (no such id)" : " (no such path)"));
                continue;
            }
            // A kind without a component type stands for a reference to the GameObject itself.
            if (!r.kind.component) {
                r.ref->assign(target);
                continue;
            }
            // Takes the first live component that is of the wanted type or derived from it, so a
            // field of type Collider accepts an object that carries a BoxCollider.
            Component* found = nullptr;
            for (const auto& c : target->components())
                if (c->alive() && c->type().isA(r.kind.component->id)) {
                    found = c.get();
                    break;
                }
            if (!found) {
                ctx.error(r.file, r.path,
                          "expected a reference to a " + r.kind.component->name + ", found \"" + r.text +
                              "\" (object \"" + target->name() + "\"), which has none");
                continue;
            }
            r.ref->assign(found);
        }
        for (PendingBinding& b : ctx.bindings) {
            if (ctx.stopped) break;
            GameObject* target = resolveObject(b.targetText, b.owner.get(), b.scope);
            if (!target) {
                ctx.error(b.file, b.path + "/target",
                          "expected a reference to an object, found \"" + b.targetText + "\", which names no object");
                continue;
            }
            b.binding->target = target;
            // The missing operation was already reported when the binding was read.
            if (b.binding->operation.empty()) continue;
            // Looks for the operation as Binding::call() will at run time: by exact component name
            // if one is given, otherwise the first component that has it. typeFound separates "no
            // such component" from "the component lacks this operation", which get different
            // messages.
            const Operation* op = nullptr;
            bool typeFound = false;
            for (const auto& c : target->components()) {
                if (!b.binding->component.empty() && c->type().name != b.binding->component) continue;
                typeFound = true;
                if ((op = c->type().findOperation(b.binding->operation))) break;
            }
            if (!b.binding->component.empty() && !typeFound) {
                ctx.error(
                    b.file, b.path + "/component",
                    "expected a component of \"" + target->name() + "\", found no " + b.binding->component + " there");
                continue;
            }
            if (!op) {
                ctx.error(b.file, b.path + "/op",
                          "unknown operation \"" + b.binding->operation + "\" on \"" + target->name() + "\"" +
                              (b.binding->component.empty() ? "" : " (" + b.binding->component + ")"));
                continue;
            }
            ArgKind given = b.binding->arg.kind();
            // An object argument is written as a reference, resolved like any other.
            if (op->arg == ArgKind::Object && given == ArgKind::String) {
                // An object argument arrives as text, since data has no other way to write it. It
                // is replaced by a Ref here, so the text form does not reach the operation.
                std::string text = b.binding->arg.asString();
                GameObject* argObj = resolveObject(text, b.owner.get(), b.scope);
                if (!argObj) {
                    ctx.error(b.file, b.path + "/arg",
                              "expected a reference to an object, found \"" + text + "\", which names no object");
                    continue;
                }
                b.binding->arg = Arg(Ref<GameObject>(argObj));
                continue;
            }
            // An int is accepted where a float is wanted, so "arg": 3 works as 3.0 through
            // Arg::asFloat(). The opposite is refused, as 2.5 would be cut to 2.
            bool compatible = given == op->arg || (op->arg == ArgKind::Float && given == ArgKind::Int) ||
                              (op->arg == ArgKind::None && given == ArgKind::None);
            auto withArticle = [](ArgKind k) {
                return std::string(k == ArgKind::Int || k == ArgKind::Object ? "an " : "a ") + argKindName(k);
            };
            if (!compatible && op->arg != ArgKind::Object)
                ctx.error(b.file, b.path + "/arg",
                          std::string("expected ") +
                              (op->arg == ArgKind::None ? "no argument" : withArticle(op->arg) + " argument") +
                              " for \"" + op->name + "\", found " +
                              (given == ArgKind::None ? std::string("none") : withArticle(given)));
        }
    }

    // Whole-tree checks of each built component, once references are in place.
    void checkBuilt(LoadContext& ctx) {
        // Runs after resolve(), and the callers skip it when errors exist, so a component's check
        // may count on its references being set. A check reports paths relative to its component;
        // they are completed here.
        for (const BuiltComponent& b : ctx.built) {
            std::vector<DataError> found;
            b.component->checkData(found);
            auto spots = ctx.overridden.find(b.component);
            for (DataError& e : found) {
                // A component's own check names a path relative to itself ("/size").
                if (e.file.empty()) {
                    // Accepts "size" and "/size" alike and makes both "/size", ready to be
                    // appended to a full path. An empty path becomes "/".
                    const std::string rel = (e.path.empty() || e.path[0] == '/' ? "" : "/") + e.path;
                    // A field a level set on the prefab's instance is the level's error:
                    // named there, with the prefab's place beside it. The last setting counts.
                    const OverrideSpot* by = nullptr;
                    if (spots != ctx.overridden.end()) {
                        // Cuts out the first path segment, which is the field's name. In
                        // "/points/3/x" the next slash is at 7, so substr(1, 6) gives "points"; a
                        // nested fault is thus matched with the override key that set the whole
                        // field.
                        const size_t end = rel.find('/', 1);
                        const std::string field =
                            rel.size() < 2 ? std::string()
                                           : rel.substr(1, end == std::string::npos ? std::string::npos : end - 1);
                        // No break on a match: overrides are applied in this order, so the last
                        // one that set the field supplied the value being checked.
                        for (const OverrideSpot& s : spots->second)
                            if (s.keys.count(field)) by = &s;
                    }
                    if (by) {
                        e.message += " (a field of " + b.file + " at " + b.path + ")";
                        e.file = by->file;
                        // For instance "/objects/2/overrides/0/set" and "/size" make
                        // "/objects/2/overrides/0/set/size", while the message still mentions the
                        // component's place in the prefab.
                        e.path = by->path + rel;
                    } else {
                        e.file = b.file;
                        e.path = b.path + rel;
                    }
                } else if (e.file != b.file) {
                    // A file the component names (an animation controller): say who names it.
                    e.message += " (named by " + b.file + " at " + b.path + ")";
                }
                ctx.add(std::move(e));
            }
        }
    }

    void runSceneChecks(LoadContext& ctx, const std::string& file, std::string_view scene,
                        const std::vector<GameObject*>& roots) {
        auto placeOf = [&](const Object& what) -> DataPlace {
            // An object or component that the scene file wrote or overrode is found directly and
            // needs no inner path.
            auto it = ctx.places.find(&what);
            if (it != ctx.places.end() && it->second.first == file) return {file, it->second.second, ""};
            // Built by a prefab: name the nearest object the scene file itself wrote.
            const GameObject* o = dynamic_cast<const GameObject*>(&what);
            // For a component the search continues from the object that carries it.
            if (!o)
                if (const Component* c = dynamic_cast<const Component*>(&what)) o = &c->gameObject();
            std::string inside;
            // Climbs to the nearest ancestor written in the scene file and collects the names
            // passed on the way. For Beak under Head in an instance of Bird, inside grows from
            // "Beak" to "Head/Beak", and the place is the instance's JSON path with that inner
            // path.
            for (const GameObject* at = o; at; at = at->transform().parent()) {
                auto p = ctx.places.find(at);
                if (p != ctx.places.end() && p->second.first == file) return {file, p->second.second, inside};
                inside = inside.empty() ? at->name() : at->name() + "/" + inside;
            }
            // No ancestor was written by the file, so the place has just the file and the names
            // from the root down.
            return {file, "", inside};
        };
        SceneCheckInput in{scene, file, roots, placeOf};
        // The checks append to the caller's list directly, outside the counting of LoadContext.
        // buildScene() notices them by comparing the list's length.
        for (const SceneCheck& check : sceneChecks) check(in, *ctx.errors);
    }

    // Builds all roots of a scene document. On error destroys what was built.
    std::vector<SceneCheck> sceneChecks;

    bool buildScene(const json& doc, const std::string& file, std::vector<DataError>& errors,
                    std::vector<GameObject*>* rootsOut, bool wake = true, std::string_view checkedScene = {}) {
        LoadContext ctx;
        ctx.errors = &errors;
        ctx.buildList = &world.scenes().buildList();
        // The list may already hold errors from earlier calls, so success is judged by whether it
        // grew and not by whether it is empty.
        size_t before = errors.size();
        if (!doc.is_object()) {
            ctx.error(file, "", "expected a scene object {\"objects\": [...]}, found " + describeJson(doc));
            return false;
        }
        // Unknown keys at the top are reported without stopping, so the objects are still read and
        // their errors shown in the same run.
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "objects")
                ctx.error(file, "/" + jsonPointerKey(it.key()),
                          "unknown field \"" + it.key() + "\" of a scene (expected one of: objects)");
        auto objs = doc.find("objects");
        if (objs == doc.end() || !objs->is_array()) {
            ctx.error(file, "/objects",
                      "expected an array of objects, found " +
                          (objs == doc.end() ? std::string("none") : describeJson(*objs)));
            return false;
        }
        // One scope for the whole scene file; prefab instances add their own.
        ctx.scopes.push_back(std::make_unique<Scope>());
        Scope* scope = ctx.scopes.back().get();
        std::vector<GameObject*> roots;
        for (size_t i = 0; i < objs->size() && !ctx.stopped; ++i)
            if (GameObject* o = buildObject(ctx, file, "/objects/" + std::to_string(i), (*objs)[i], nullptr, scope))
                roots.push_back(o);
        // Has to follow the loop over the roots, because an object may refer to one that stands
        // later in the file.
        resolve(ctx);
        // Skipped after earlier errors: a component whose reference failed to resolve would only
        // add follow-up errors.
        if (errors.size() == before) checkBuilt(ctx);
        ctx.finish();
        if (errors.size() == before && !checkedScene.empty()) runSceneChecks(ctx, file, checkedScene, roots);
        // One error is enough to discard the scene. Destroying the roots takes their subtrees with
        // them, and nothing has been woken yet.
        if (errors.size() > before) {
            for (GameObject* r : roots) world.destroy(r);
            return false;
        }
        // Waking starts after the whole scene has been built and checked, so the first object to
        // wake can already find the others.
        if (wake)
            for (GameObject* r : roots) world.finishLoading(r);
        if (rootsOut) *rootsOut = roots;
        return true;
    }
};

DataLoader::DataLoader(World& world, std::string assetsDir)
    : impl_(std::make_unique<Impl>(world, std::move(assetsDir))) {}
DataLoader::~DataLoader() = default;

// Builds the named scene and wakes it. The name is checked before the file is opened, so an
// unsuitable one gives an error about the name and not about a file.
bool DataLoader::loadScene(std::string_view name, std::vector<DataError>& errors) {
    std::string file = impl_->scenePath(name);
    if (!Impl::validName(name)) {
        errors.push_back({std::string(name), "", "expected a scene name of letters, digits, _ - and spaces"});
        return false;
    }
    auto doc = impl_->parseFile(file, errors);
    if (!doc) return false;
    return impl_->buildScene(*doc, file, errors, nullptr);
}

// As loadScene(), but the objects are left asleep and handed over in roots, so the caller decides
// when to finish loading them. roots is written only on success.
bool DataLoader::buildScene(std::string_view name, std::vector<DataError>& errors, std::vector<GameObject*>& roots) {
    std::string file = impl_->scenePath(name);
    if (!Impl::validName(name)) {
        errors.push_back({std::string(name), "", "expected a scene name of letters, digits, _ - and spaces"});
        return false;
    }
    auto doc = impl_->parseFile(file, errors);
    if (!doc) return false;
    return impl_->buildScene(*doc, file, errors, &roots, /*wake=*/false);
}

// For scene text that is already in memory. file is not opened; it serves as the name under which
// errors are reported.
bool DataLoader::loadSceneText(std::string_view text, std::string_view file, std::vector<DataError>& errors,
                               std::vector<GameObject*>* roots) {
    auto doc = impl_->parseText(std::string(text), std::string(file), errors);
    if (!doc) return false;
    return impl_->buildScene(*doc, std::string(file), errors, roots);
}

GameObject* DataLoader::instantiatePrefab(std::string_view name, GameObject* parent, std::vector<DataError>& errors) {
    if (!Impl::validName(name)) {
        errors.push_back({std::string(name), "", "expected a prefab name of letters, digits, _ - and spaces"});
        return nullptr;
    }
    // A new context per call, so the object and component limits count this instance alone.
    LoadContext ctx;
    ctx.errors = &errors;
    ctx.buildList = &impl_->world.scenes().buildList();
    size_t before = errors.size();
    // No file asked for this prefab, so "(instantiate)" stands in as the place in errors about the
    // request itself. Errors in the prefab's content carry the prefab's own path.
    GameObject* o = impl_->buildPrefab(ctx, "(instantiate)", "", std::string(name), parent);
    impl_->resolve(ctx);
    if (errors.size() == before) impl_->checkBuilt(ctx);
    ctx.finish();
    if (errors.size() > before) {
        // o may be null here, when the build failed early, or a partly filled tree that has to go.
        if (o) impl_->world.destroy(o);
        return nullptr;
    }
    // Reached only without new errors. buildPrefab() returns null together with an error, so o is
    // set here.
    impl_->world.finishLoading(o);
    return o;
}

bool DataLoader::checkScene(std::string_view name, std::vector<DataError>& errors) {
    std::vector<GameObject*> roots;
    std::string file = impl_->scenePath(name);
    auto doc = impl_->parseFile(file, errors);
    if (!doc) return false;
    // Build into the world, then throw it away.
    size_t before = errors.size();
    Impl& im = *impl_;
    // Passing the scene's name switches on the registered scene checks, which ordinary loads leave
    // out. wake is false, so the components are not woken for a check.
    bool ok = im.buildScene(*doc, file, errors, &roots, /*wake=*/false, name);
    // roots is filled when the build succeeds; after a failure buildScene() has already destroyed
    // its objects and this loop has nothing to do.
    for (GameObject* r : roots) im.world.destroy(r);
    return ok && errors.size() == before;
}

// Checks run in the order they were added, and only from checkScene().
void DataLoader::addSceneCheck(SceneCheck check) { impl_->sceneChecks.push_back(std::move(check)); }

bool DataLoader::prefabBuilt(std::string_view name) const { return impl_->built.count(name) > 0; }

// Builds the prefab as a root of the world, validates it and destroys it again whatever the
// outcome. Ids and relative paths are resolved inside the prefab, so a reference that counts on a
// particular parent is reported.
bool DataLoader::checkPrefab(std::string_view name, std::vector<DataError>& errors) {
    LoadContext ctx;
    ctx.errors = &errors;
    ctx.buildList = &impl_->world.scenes().buildList();
    size_t before = errors.size();
    // Built without waking: checking data runs no game code.
    GameObject* o = impl_->buildPrefab(ctx, impl_->prefabPath(name), "", std::string(name), nullptr);
    impl_->resolve(ctx);
    if (errors.size() == before) impl_->checkBuilt(ctx);
    ctx.finish();
    // Destroyed after checkBuilt(), which still uses the components.
    if (o) impl_->world.destroy(o);
    return o && errors.size() == before;
}

// --- World::instantiate, here because it copies through the field visitor ---

GameObject* World::instantiate(const GameObject& original, GameObject* parent) {
    if (!original.alive()) return nullptr;
    // Copying takes two passes. cloneTree builds the whole new tree and fills remap and pairs; the
    // field values follow afterwards. With a single pass, a reference to a sibling that has no
    // copy yet could not be redirected.
    std::unordered_map<const Object*, Object*> remap;
    std::vector<std::pair<const Component*, Component*>> pairs;
    bool parentLoading = parent && parent->loading_;
    std::function<GameObject*(const GameObject&, GameObject*)> cloneTree = [&](const GameObject& src,
                                                                               GameObject* dstParent) {
        GameObject* o = createLoadingObject(src.name(), dstParent);
        // Written straight into the members, without going through the setters; the transform
        // therefore has to be marked dirty by hand once its local values are in place.
        o->tag_ = src.tag_;
        o->layer_ = src.layer_;
        o->activeSelf_ = src.activeSelf_;
        o->sceneInstance_ = src.sceneInstance_;
        o->transform_.localPosition_ = src.transform_.localPosition_;
        o->transform_.localRotation_ = src.transform_.localRotation_;
        o->transform_.localScale_ = src.transform_.localScale_;
        o->transform_.markDirty();
        remap[&src] = o;
        for (const auto& c : src.components_) {
            // Destroyed components are left out, and so are types that cannot be created by name.
            // A reference to a component skipped here has no entry in remap and keeps its original
            // target.
            if (!c->alive() || !c->type_->create) continue;
            Component* copy = attachComponent(o, *c->type_);
            // The flag is copied directly, since setEnabled() could activate the component before
            // its fields are filled.
            copy->enabled_ = c->enabled_;
            remap[c.get()] = copy;
            pairs.emplace_back(c.get(), copy);
        }
        for (GameObject* ch : src.transform_.children_)
            if (ch->alive()) cloneTree(*ch, o);
        return o;
    };
    GameObject* root = cloneTree(original, parent);
    for (auto& [src, dst] : pairs) {
        // fields() is not const because it also serves for writing, hence the cast; Capture just
        // reads the values. Each pair has its own list, as Apply uses up the values it takes.
        Capture cap;
        const_cast<Component*>(src)->fields(cap);
        Apply apply(cap.values, remap);
        dst->fields(apply);
    }
    // Under a parent that is itself still loading the copy is left asleep, to be woken with that
    // parent's tree.
    if (!parentLoading) finishLoading(root);
    return root;
}

GameObject* World::instantiate(const GameObject& original, Vec3 position, Quat rotation, GameObject* parent) {
    if (!original.alive()) return nullptr;
    // Read up front, because the copy is first built under the holder and the inner call judges by
    // the holder instead.
    bool parentLoading = parent && parent->loading_;
    // Build the copy asleep under a holder, place it, then wake it: awake sees its final pose.
    GameObject* probeParent = parent && parent->alive() ? parent : nullptr;
    GameObject* holder = createLoadingObject("(instantiate)", probeParent);
    // The holder is still loading, so the inner call returns without waking the copy.
    GameObject* root = instantiate(original, holder);
    // Moved out first, then placed: position and rotation are set under the final parent, after
    // the reparenting could have changed them.
    root->transform().setParent(probeParent, false);
    root->transform().setPosition(position);
    root->transform().setRotation(rotation);
    // Follows the setParent() above; before it, the copy would still hang under the holder that is
    // being destroyed.
    markDestroyed(holder);
    if (!parentLoading) finishLoading(root);
    return root;
}

// --- listing the format ---

namespace {
// Prints the fields of a default instance as indented text, two spaces per level. It reads no
// values, just names and kinds, so the listing matches what fields() visits on a fresh component.
class Describer final : public FieldVisitor {
public:
    std::string out;
    int depth = 1;
    void line(std::string_view name, const std::string& type) {
        out += std::string(size_t(depth) * 2, ' ');
        // Array elements are visited without a name and are shown as "(element)".
        out += name.empty() ? "(element)" : std::string(name);
        out += ": " + type + "\n";
    }
    void field(std::string_view n, bool&) override { line(n, "bool"); }
    void field(std::string_view n, int&) override { line(n, "integer"); }
    void field(std::string_view n, float&) override { line(n, "number"); }
    void field(std::string_view n, std::string&) override { line(n, "string"); }
    void sceneField(std::string_view n, std::string&) override { line(n, "scene name (of the build list)"); }
    void field(std::string_view n, Vec2&) override { line(n, "[x, y]"); }
    void field(std::string_view n, Vec3&) override { line(n, "[x, y, z]"); }
    void field(std::string_view n, Quat&) override { line(n, "Euler angles [x, y, z] in degrees"); }
    void field(std::string_view n, Color&) override { line(n, "colour [r, g, b, a] or \"#rrggbb\""); }
    void field(std::string_view n, Binding&) override { line(n, "binding {target, component?, op, arg?}"); }
    void enumField(std::string_view n, int&, std::span<const std::string_view> names) override {
        std::string all;
        for (std::string_view s : names) all += (all.empty() ? "\"" : " | \"") + std::string(s) + "\"";
        line(n, "one of " + all);
    }
    void refField(std::string_view n, RefBase&, RefKind k) override {
        line(n, k.component ? "reference to a " + k.component->name : std::string("reference to an object"));
    }
    void arrayField(std::string_view n, ArrayAccess& a) override {
        line(n, "array of:");
        ++depth;
        // A default array is often empty, which would hide the element's format. One element is
        // made and described; the change falls on the throwaway instance from describeTypes().
        a.resize(1);
        a.visitElement(0, *this);
        --depth;
    }
    void structField(std::string_view n, StructAccess& s) override {
        // A struct inside an array has no name, so its heading line is left out and its fields
        // follow indented below the "array of:" line.
        if (!n.empty()) line(n, "object:");
        ++depth;
        s.visit(*this);
        --depth;
    }
    void operation(Operation&& op) override {
        // Gives lines such as "operation open()" or "operation setSpeed(float)", with the kind of
        // argument the operation takes.
        out += std::string(size_t(depth) * 2, ' ') + "operation " + op.name + "(" +
               (op.arg == ArgKind::None ? "" : argKindName(op.arg)) + ")\n";
    }
    using FieldVisitor::field;
};
}  // namespace

// Lists the types that can be created, in the registry's order. Abstract types are skipped, as
// data cannot name them and there is no instance to visit. The probe has no GameObject, so
// fields() must work without one here too.
std::string describeTypes(const TypeRegistry& registry) {
    std::string out;
    for (const ComponentType* t : registry.all()) {
        if (!t->create) continue;
        out += t->name + "\n";
        std::unique_ptr<Component> probe(t->create());
        Describer d;
        probe->fields(d);
        out += d.out.empty() ? "  (no fields)\n" : d.out;
    }
    return out;
}

}  // namespace pb
