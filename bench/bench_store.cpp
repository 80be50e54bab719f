// The stored settings' save as a frame meets it: a level's worth of changed keys written at a
// flush point, with the file free and with another program holding a write lock on it (the
// save must fail at once and keep the changes, never wait for the lock).
#include <chrono>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "figures.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;

fs::path freshDir(const char* tag) {
    fs::path dir =
        fs::temp_directory_path() / (std::string("pb-bench-store-") + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The keys a won level changes.
void changeALevel(pb::StoredSettings& s, int64_t i) {
    for (const char* k : {"CURRENTLEVEL", "NEXTLEVEL", "SCENEX", "COINS", "COLOR", "LEVEL_PASSED_TO_REACH_LOCATION"})
        s.setInt(k, i);
}

void BM_SaveFree(benchmark::State& state) {
    const fs::path dir = freshDir("free");
    double totalMs = 0;
    int64_t saves = 0;
    {
        pb::StoredSettings s;
        s.open(dir.string());
        for (auto _ : state) {
            changeALevel(s, saves);
            auto start = std::chrono::steady_clock::now();
            if (!s.flush()) state.SkipWithError("a free store refused a save");
            totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++saves;
        }
    }
    pb::bench::figure("store_save_free_ms", totalMs / double(saves), "ms");
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveFree)->Unit(benchmark::kMillisecond);

void BM_SaveLocked(benchmark::State& state) {
    const fs::path dir = freshDir("locked");
    {
        pb::StoredSettings seed;
        seed.open(dir.string());
        seed.setInt("COINS", 1);
        seed.flush();
    }
    // Another program's open write transaction, held for the whole run.
    sqlite3* other = nullptr;
    sqlite3_open((dir / "settings.db").c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE settings SET ivalue = ivalue;", nullptr, nullptr, nullptr);
    pb::setLogQuiet(true);
    double totalMs = 0;
    int64_t saves = 0;
    {
        pb::StoredSettings s;
        s.open(dir.string());
        for (auto _ : state) {
            changeALevel(s, saves);
            auto start = std::chrono::steady_clock::now();
            if (s.flush()) state.SkipWithError("a locked store took a save");
            totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++saves;
        }
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    pb::bench::figure("store_save_locked_ms", totalMs / double(saves), "ms");
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveLocked)->Unit(benchmark::kMillisecond);

}  // namespace

PB_BENCH_MAIN()
