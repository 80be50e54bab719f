// The folders of src/ form a one-way graph: a folder includes headers of the folders below
// it, never of one above, so no chain of #include lines leads from a folder back to itself.
// A folder that needs something of one above it raises a signal of game/signals.h instead.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// One #include "other/..." line: where it stands and the folder it reaches.
struct Edge {
    std::string from;
    std::string to;
    std::string where;  // file:line, for the message
};
using Graph = std::map<std::string, std::vector<Edge>>;

// The folder of a source file is its first folder under src/ (src/platform/desktop/x.cpp
// belongs to platform). Includes inside one folder are no edge.
Graph readGraph(const fs::path& src) {
    Graph g;
    static const std::regex include(R"(^\s*#\s*include\s*"([A-Za-z0-9_]+)/[^"]+")");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path& p = entry.path();
        if (!entry.is_regular_file() || (p.extension() != ".h" && p.extension() != ".cpp")) continue;
        const std::string from = fs::relative(p, src).begin()->string();
        if (from == p.filename().string()) continue;  // a file directly in src/ has no folder
        g[from];
        std::ifstream in(p);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, include) || m[1] == from) continue;
            g[from].push_back({from, m[1], fs::relative(p, src).string() + ":" + std::to_string(n)});
        }
    }
    return g;
}

// The first cycle found, as the include lines that close it; none for a one-way graph.
std::optional<std::vector<Edge>> findCycle(const Graph& g) {
    enum class Mark { Open, Done };
    std::map<std::string, Mark> marks;
    std::vector<Edge> path;  // the includes followed from the first folder to the current one
    std::optional<std::vector<Edge>> found;
    std::function<void(const std::string&)> visit = [&](const std::string& folder) {
        marks[folder] = Mark::Open;
        const auto it = g.find(folder);
        for (std::size_t i = 0; it != g.end() && i < it->second.size() && !found; ++i) {
            const Edge& e = it->second[i];
            path.push_back(e);
            const auto m = marks.find(e.to);
            if (m == marks.end()) {
                visit(e.to);
            } else if (m->second == Mark::Open) {
                // e.to is on the path: the cycle runs from the include that left it.
                auto from = path.begin();
                while (from->from != e.to) ++from;
                found = std::vector<Edge>(from, path.end());
            }
            if (!found) path.pop_back();
        }
        marks[folder] = Mark::Done;
    };
    for (const auto& entry : g)
        if (!found && !marks.count(entry.first)) visit(entry.first);
    return found;
}

std::string describe(const std::vector<Edge>& cycle) {
    std::string s;
    for (const Edge& e : cycle) s += "  " + e.where + " (" + e.from + ") -> " + e.to + "\n";
    return s;
}

// A small tree of folders written for one case.
struct Tree {
    fs::path root;
    explicit Tree(const std::string& name) : root(fs::temp_directory_path() / ("pb_folder_graph_" + name)) {
        fs::remove_all(root);
    }
    ~Tree() { fs::remove_all(root); }
    void file(const std::string& rel, const std::string& text) const {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
};

TEST(FolderGraph, ShippedSourcesAreOneWay) {
    const Graph g = readGraph(fs::path(PB_SOURCE_DIR) / "src");
    // The reading itself works: the game's folders are there and reach the engine layer.
    ASSERT_TRUE(g.count("sling") && g.count("flow") && g.count("platform"));
    bool slingReachesPlatform = false;
    for (const Edge& e : g.at("sling")) slingReachesPlatform |= e.to == "platform";
    EXPECT_TRUE(slingReachesPlatform);

    const auto cycle = findCycle(g);
    EXPECT_FALSE(cycle) << "a folder reaches back to itself through these includes:\n" << describe(*cycle);
}

TEST(FolderGraph, FindsEveryKindOfCycleAndOnlyCycles) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        bool cycle;
    };
    const std::vector<Case> cases = {
        {"down_only", {{"a/x.cpp", "#include \"b/y.h\"\n"}, {"b/y.h", "#include \"c/z.h\"\n"}, {"c/z.h", ""}}, false},
        {"inside_one_folder", {{"a/x.cpp", "#include \"a/x.h\"\n"}, {"a/x.h", ""}}, false},
        // Two folders both reaching a third is a diamond, not a cycle.
        {"diamond",
         {{"a/x.cpp", "#include \"b/y.h\"\n#include \"c/z.h\"\n"},
          {"b/y.h", "#include \"d/w.h\"\n"},
          {"c/z.h", "#include \"d/w.h\"\n"},
          {"d/w.h", ""}},
         false},
        {"system_and_angle_includes",
         {{"a/x.cpp", "#include <b/y.h>\n#include <vector>\n"}, {"b/y.h", "#include \"a/x.h\"\n"}},
         false},
        {"back_include_in_a_source", {{"a/x.cpp", "#include \"b/y.h\"\n"}, {"b/y.cpp", "#include \"a/x.h\"\n"}}, true},
        {"ring_of_three",
         {{"a/x.h", "#include \"b/y.h\"\n"},
          {"b/y.h", "#include \"c/z.h\"\n"},
          {"c/z.cpp", "  #  include \"a/x.h\"\n"}},
         true},
        {"from_a_nested_folder", {{"a/x.h", "#include \"b/y.h\"\n"}, {"b/deep/y.cpp", "#include \"a/x.h\"\n"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree(c.name);
        for (const auto& [rel, text] : c.files) tree.file(rel, text);
        const auto cycle = findCycle(readGraph(tree.root));
        EXPECT_EQ(bool(cycle), c.cycle) << (cycle ? describe(*cycle) : std::string());
        if (cycle) {
            // The message names the lines that close the cycle: each include leaves the folder
            // the one before reached, and the last comes back to where the first left.
            ASSERT_FALSE(cycle->empty());
            for (std::size_t i = 1; i < cycle->size(); ++i) EXPECT_EQ((*cycle)[i].from, (*cycle)[i - 1].to);
            EXPECT_EQ(cycle->back().to, cycle->front().from);
            EXPECT_NE(cycle->front().where.find(':'), std::string::npos);
        }
    }
}

}  // namespace
