// Mutation fuzzer for the design-data loader: takes the real scenes and prefabs, breaks
// them in the ways editors, merges and hostile files do (flipped bytes, cut text, numbers
// out of range, deep nesting, wrong types, swapped references), and checks each broken
// file as check-data would. A broken scene the check accepts is also played
// for two seconds, since data that passes must not crash the game either. Any escaped
// exception is a failure, and so is one case running past a minute (a hang); crashes, leaks
// and undefined behaviour are caught by the sanitizers it is built with (scripts/fuzz-data).
//
//     data_fuzz ASSETS_DIR SECONDS [SEED]
//
// The file being checked is kept in a work folder, so after a crash the input that caused
// it is on disk (the path is printed first).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "platform/data.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Mutator {
    std::mt19937_64 rng;
    explicit Mutator(uint64_t seed) : rng(seed) {}
    size_t pick(size_t n) { return n == 0 ? 0 : size_t(rng() % n); }

    std::string mutate(std::string s) {
        int rounds = 1 + int(pick(4));
        for (int r = 0; r < rounds; ++r) s = once(std::move(s));
        return s;
    }

    std::string once(std::string s) {
        static const std::vector<std::string> tokens = {"1e309",
                                                        "-1e309",
                                                        "1e39",
                                                        "-0",
                                                        "4294967297",
                                                        "-2147483649",
                                                        "1e-320",
                                                        "NaN",
                                                        "Infinity",
                                                        "null",
                                                        "true",
                                                        "\"\"",
                                                        "[]",
                                                        "{}",
                                                        "\"#nope\"",
                                                        "\"../../outside\"",
                                                        "\"/Nobody/Here\"",
                                                        "[1, 2]",
                                                        "[1, 2, 3, 4]",
                                                        "[\"Infinity\", 0, 0]",
                                                        "{\"type\": \"Nope\"}",
                                                        "\"\\ud800\"",
                                                        "0.0",
                                                        "-1",
                                                        "999999999999999999999"};
        if (s.empty()) return tokens[pick(tokens.size())];
        size_t at = pick(s.size());
        switch (pick(9)) {
            case 0:  // flip a byte
                s[at] = char(s[at] ^ (1u << pick(8)));
                break;
            case 1:  // cut a span
                s.erase(at, pick(64));
                break;
            case 2:  // duplicate a span
                s.insert(at, s.substr(at, pick(128)));
                break;
            case 3: {  // replace a number with a hostile one
                size_t n = s.find_first_of("0123456789", at);
                if (n == std::string::npos) break;
                size_t e = s.find_first_not_of("0123456789.eE+-", n);
                s.replace(n, (e == std::string::npos ? s.size() : e) - n, tokens[pick(9)]);
                break;
            }
            case 4: {  // replace a value after a colon with any token
                size_t c = s.find(':', at);
                if (c == std::string::npos) break;
                size_t e = s.find_first_of(",}]", c + 1);
                s.replace(c + 1, (e == std::string::npos ? s.size() : e) - c - 1, " " + tokens[pick(tokens.size())]);
                break;
            }
            case 5: {  // wrap a value in deep nesting
                size_t depth = 1 + pick(400);
                size_t c = s.find(':', at);
                if (c == std::string::npos) break;
                size_t e = s.find_first_of(",}", c + 1);
                if (e == std::string::npos) break;
                s.insert(e, std::string(depth, ']'));
                s.insert(c + 1, std::string(depth, '['));
                break;
            }
            case 6: {  // swap a quoted string for another name from the file
                size_t a = s.find('"', at), b = a == std::string::npos ? a : s.find('"', a + 1);
                size_t c = s.find('"', pick(s.size())), d = c == std::string::npos ? c : s.find('"', c + 1);
                if (b == std::string::npos || d == std::string::npos) break;
                std::string other = s.substr(c, d - c + 1);
                s.replace(a, b - a + 1, other);
                break;
            }
            case 7:  // insert a raw token
                s.insert(at, tokens[pick(tokens.size())]);
                break;
            default:  // truncate
                s.resize(at);
                break;
        }
        return s;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: data_fuzz ASSETS_DIR SECONDS [SEED]\n");
        return 2;
    }
    const fs::path assets = argv[1];
    const double seconds = std::atof(argv[2]);
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;

    // A private copy of the assets: mutated files replace one original at a time.
    const fs::path work = fs::temp_directory_path() / ("pb-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::copy(assets, work, fs::copy_options::recursive);
    std::printf("data_fuzz: work folder %s (the input of a crash stays there)\n", work.c_str());
    std::fflush(stdout);

    struct Input {
        fs::path file;
        std::string name, text;
        bool scene;
    };
    std::vector<Input> inputs;
    for (const char* sub : {"scenes", "prefabs"})
        for (const auto& e : fs::directory_iterator(work / sub))
            if (e.path().extension() == ".json")
                inputs.push_back(
                    {e.path(), e.path().stem().string(), readFile(e.path()), std::string(sub) == "scenes"});
    if (inputs.empty()) {
        std::fprintf(stderr, "data_fuzz: no scenes or prefabs in %s\n", assets.c_str());
        return 2;
    }

    // The watchdog: a case that runs past a minute is a hang, reported with its file.
    std::atomic<long> progress{0};
    std::atomic<bool> finished{false};
    std::mutex currentMutex;
    std::string current;
    std::thread watchdog([&] {
        long seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const long now = progress.load();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(60)) {
                std::lock_guard<std::mutex> lock(currentMutex);
                std::fprintf(stderr, "data_fuzz: hang: one case ran past a minute on %s\n", current.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    });

    Mutator m(seed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0, refused = 0, played = 0;
    while (std::chrono::steady_clock::now() < until) {
        // A fresh world now and then keeps memory flat over a long run.
        pb::WorldConfig cfg;
        cfg.registry = &pb::app::gameRegistry();
        cfg.assetsDir = work.string();
        pb::World world(cfg);
        std::vector<pb::DataError> listErrors;
        world.scenes().loadBuildList(work.string(), &listErrors);
        for (int k = 0; k < 50 && std::chrono::steady_clock::now() < until; ++k, ++runs) {
            Input& in = inputs[m.pick(inputs.size())];
            const std::string broken = m.mutate(in.text);
            {
                std::lock_guard<std::mutex> lock(currentMutex);
                current = in.file.string();
            }
            ++progress;
            std::ofstream(in.file, std::ios::binary | std::ios::trunc) << broken;
            std::vector<pb::DataError> errors;
            try {
                pb::DataLoader loader(world, work.string());
                bool ok = in.scene ? loader.checkScene(in.name, errors) : loader.checkPrefab(in.name, errors);
                if (!ok) ++refused;
                // A broken file must say why.
                if (!ok && errors.empty()) {
                    std::fprintf(stderr, "data_fuzz: %s refused without an error\n", in.file.c_str());
                    return 1;
                }
                // An accepted scene is played, in a world of its own.
                if (ok && in.scene) {
                    pb::World play(cfg);
                    std::vector<pb::DataError> ignored;
                    play.scenes().loadBuildList(work.string(), &ignored);
                    if (play.scenes().load(std::string_view(in.name)))
                        for (int f = 0; f < 120 && !play.quitRequested(); ++f) play.frame(1.0 / 60.0);
                    ++played;
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "data_fuzz: an exception escaped the loader on %s: %s\n", in.file.c_str(),
                             e.what());
                return 1;
            }
            world.frame(0);
            std::ofstream(in.file, std::ios::binary | std::ios::trunc) << in.text;
        }
    }
    finished = true;
    watchdog.join();
    fs::remove_all(work);
    std::printf(
        "data_fuzz: %ld mutated files checked, %ld refused with errors, %ld accepted scenes played; nothing crashed "
        "or hung\n",
        runs, refused, played);
    return 0;
}
