// The release's picture script retakes every screenshot the README shows: its list of
// pictures names each docs/*.png the README links (the browser's own, docs/web-*.png, come
// from the web tests, the balance plots, docs/balance_*.png, from pebbleshot balance, and the
// fifty levels' sheet, docs/levels.png, from scripts/make-contact-sheet).
#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Pictures, TheScriptRetakesEveryScreenshotTheReadmeShows) {
    std::ifstream in(std::string(PB_SOURCE_DIR) + "/README.md");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string readme = ss.str();
    std::set<std::string> shown;
    const std::regex link(R"(\(docs/([A-Za-z0-9_-]+)\.png\))");
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), link); it != std::sregex_iterator(); ++it)
        if ((*it)[1].str().rfind("web-", 0) != 0 && (*it)[1].str().rfind("balance_", 0) != 0 &&
            (*it)[1].str() != "levels")
            shown.insert((*it)[1].str());
    ASSERT_GE(shown.size(), 10u);

    std::string listed;
    FILE* p = popen(("python3 " + std::string(PB_SOURCE_DIR) + "/scripts/make-pictures --list").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) listed.append(buf.data(), n);
    EXPECT_EQ(pclose(p), 0);
    std::set<std::string> taken;
    std::istringstream lines(listed);
    for (std::string name, rest; lines >> name && std::getline(lines, rest);) taken.insert(name);
    for (const std::string& picture : shown)
        EXPECT_TRUE(taken.count(picture)) << "docs/" << picture << ".png is in the README but scripts/make-pictures "
                                          << "does not retake it";
    // The art direction's picture is retaken too, though the README does not show it.
    EXPECT_TRUE(taken.count("showcase"));
}

}  // namespace
