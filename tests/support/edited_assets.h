// A copy of the shipped assets in which a test edits a scene or the build list as a
// designer would: everything is copied (2 MB), since the game refuses design files linked
// from outside its assets folder. Removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/world_fixture.h"

namespace pb::test {

class EditedAssets {
public:
    explicit EditedAssets(const std::string& tag = "assets") {
        namespace fs = std::filesystem;
        dir_ = freshTempPath(tag);
        fs::create_directories(dir_);
        const fs::path shipped = shippedAssets();
        for (const auto& entry : fs::directory_iterator(shipped)) {
            const fs::path to = dir_ / entry.path().filename();
            if (entry.is_directory())
                fs::copy(entry.path(), to, fs::copy_options::recursive);
            else
                fs::copy_file(entry.path(), to);
        }
    }
    EditedAssets(const EditedAssets&) = delete;
    EditedAssets& operator=(const EditedAssets&) = delete;
    ~EditedAssets() { std::filesystem::remove_all(dir_); }

    const std::filesystem::path& dir() const { return dir_; }
    std::string path() const { return dir_.string(); }
    std::filesystem::path sceneFile(const std::string& scene) const { return dir_ / "scenes" / (scene + ".json"); }

    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    nlohmann::json scene(const std::string& name) const { return nlohmann::json::parse(read(sceneFile(name))); }
    void writeScene(const std::string& name, const nlohmann::json& doc) const {
        std::ofstream(sceneFile(name)) << doc.dump(1);
    }
    void writeSceneText(const std::string& name, const std::string& text) const {
        std::ofstream(sceneFile(name)) << text;
    }
    void editScene(const std::string& name, const std::function<void(nlohmann::json&)>& edit) const {
        nlohmann::json doc = scene(name);
        edit(doc);
        writeScene(name, doc);
    }

    // Scene-JSON helpers: the first object named `name` among `objects` and their children;
    // the first component of `type` on an object.
    static nlohmann::json* find(nlohmann::json& objects, const std::string& name) {
        for (auto& o : objects) {
            if (o.value("name", std::string()) == name) return &o;
            if (o.contains("children"))
                if (nlohmann::json* in = find(o["children"], name)) return in;
        }
        return nullptr;
    }
    static nlohmann::json* component(nlohmann::json& object, const std::string& type) {
        if (!object.contains("components")) return nullptr;
        for (auto& c : object["components"])
            if (c.value("type", std::string()) == type) return &c;
        return nullptr;
    }
    // The first component of `type` written anywhere in the scene.
    static nlohmann::json* componentIn(nlohmann::json& objects, const std::string& type) {
        for (auto& o : objects) {
            if (nlohmann::json* c = component(o, type)) return c;
            if (o.contains("children"))
                if (nlohmann::json* in = componentIn(o["children"], type)) return in;
        }
        return nullptr;
    }
    // The index (in the scene's root objects) of the object holding a component of `type`.
    static int rootWith(const nlohmann::json& doc, const std::string& type) {
        const auto& objects = doc["objects"];
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].contains("components"))
                for (const auto& c : objects[i]["components"])
                    if (c.value("type", std::string()) == type) return int(i);
        return -1;
    }

private:
    std::filesystem::path dir_;
};

// A glass finale's run (`run`: the children of its GlassRun) keeping only its first `panes`
// glass panes; everything else on the run stays.
inline void keepGlassPanes(nlohmann::json& run, int panes) {
    nlohmann::json kept = nlohmann::json::array();
    int seen = 0;
    for (auto& o : run)
        if (o.value("prefab", "") != "glass_pane" || ++seen <= panes) kept.push_back(o);
    run = kept;
}

// A level scene cut down to its zones of attacking birds (what else it holds stays): one tap
// and a wait lose it.
inline void keepOnlyAttackingZones(nlohmann::json& level) {
    auto& objects = level["objects"];
    for (auto it = objects.begin(); it != objects.end();) {
        const std::string d = it->dump();
        const bool zone = it->contains("components") && d.find("\"Zone\"") != std::string::npos;
        if (zone && d.find("bird_attacking") == std::string::npos)
            it = objects.erase(it);
        else
            ++it;
    }
}

}  // namespace pb::test
