// Design data: scenes and prefabs in JSON, loaded through each component's fields(v).
//
// Every error names the file, the JSON path (a JSON pointer), what was expected and what
// was found. Loading collects all errors and builds nothing from a broken file.
// The format is described for designers in docs/data-format.md.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pb {

class World;
class GameObject;
class Object;
class TypeRegistry;

// Largest magnitude of a number in design data (positions, sizes, speeds, forces): a
// thousand times the largest the game uses, and far inside what its arithmetic survives.
inline constexpr float kMaxDataMagnitude = 1e6f;

// Most objects and components one scene or prefab load may build, prefab contents included:
// twice the largest shipped level (2230 objects, 4572 components), and a bound on the memory
// and time a file fanned out through prefabs takes to load and to play (colliders of one body
// share a shape, which grows with each of them).
inline constexpr size_t kMaxObjectsPerLoad = 5000;
inline constexpr size_t kMaxComponentsPerLoad = 10000;

// Errors one load reports per file; past them it counts on (saying "and N more") up to the
// second limit, where it stops reading the file: a hostile file cannot print millions of lines.
inline constexpr size_t kMaxErrorsShownPerFile = 100;
inline constexpr size_t kMaxErrorsCountedPerFile = 1000;

// Deepest chain of prefabs inside prefabs a file may build.
inline constexpr size_t kMaxPrefabDepth = 32;

struct DataError {
    std::string file;
    std::string path;     // JSON pointer, or "line:column" for syntax errors
    std::string message;  // "expected ..., found ..."
    std::string text() const;
};

// Where a built object or component was written: the scene file and the JSON path of its
// own entry, or, for what a prefab built, of the prefab instance that holds it (`inside`
// then names the object within the instance, e.g. "Chest/Lid").
struct DataPlace {
    std::string file;
    std::string path;
    std::string inside;
};

// What a whole-scene rule sees: the scene as built (asleep, references resolved).
struct SceneCheckInput {
    std::string_view scene;
    const std::string& file;
    const std::vector<GameObject*>& roots;
    std::function<DataPlace(const Object&)> placeOf;
};
using SceneCheck = std::function<void(const SceneCheckInput&, std::vector<DataError>&)>;

class DataLoader {
public:
    // `assetsDir` holds scenes/ and prefabs/.
    DataLoader(World& world, std::string assetsDir);
    ~DataLoader();

    // Builds every object of scenes/<name>.json. Returns false and fills `errors` (and
    // creates nothing) when the file is missing or broken.
    bool loadScene(std::string_view name, std::vector<DataError>& errors);
    // As above, but leaves the new roots asleep for the caller to wake with
    // World::finishLoading (scene loads replace the old scene in between).
    bool buildScene(std::string_view name, std::vector<DataError>& errors, std::vector<GameObject*>& roots);
    // Builds from JSON text (tests). `file` names the text in errors.
    bool loadSceneText(std::string_view text, std::string_view file, std::vector<DataError>& errors,
                       std::vector<GameObject*>* roots = nullptr);
    // Makes one instance of prefabs/<name>.json under `parent`.
    GameObject* instantiatePrefab(std::string_view name, GameObject* parent, std::vector<DataError>& errors);
    // Checks a file without keeping anything (check-data).
    bool checkScene(std::string_view name, std::vector<DataError>& errors);
    bool checkPrefab(std::string_view name, std::vector<DataError>& errors);
    // Rules over a whole scene that checkScene runs once the file itself loads cleanly (the
    // game's own rules for level scenes; the engine knows none).
    void addSceneCheck(SceneCheck check);
    // True once this loader has built the prefab, on its own or inside another file: a
    // checker need not check it again.
    bool prefabBuilt(std::string_view name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Scene and prefab names: letters, digits, _ - and spaces, at most 128 characters, so a
// name in data can never reach outside the assets folder.
bool isValidAssetName(std::string_view name);

// Prints the fields of every registered type as `check-data --list` shows them.
std::string describeTypes(const TypeRegistry& registry);

}  // namespace pb
