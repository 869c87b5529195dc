// Figures for the preference store: a read from memory, and one frame's commit of ten
// changed keys to a real file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/prefs/pref_store.hpp"

namespace ardun {
namespace {

// Times two uses of PrefStore over one shared list of eighteen keys. The read case fills an
// in-memory store once and then repeats a single lookup. The commit case works in its own
// temporary directory, stores every key before timing, then alternates ten writes with one commit
// per iteration.
const std::vector<std::string>& gameKeys() {
    static const std::vector<std::string> keys = {
        "TotalScore",     "UnlockedLevels",   "SelectedLevel",    "SelectedVehicleNo",
        "IntroLevelDone", "Vehicle1Buyed",    "Vehicle2Buyed",    "Vehicle3Buyed",
        "Vehicle4Buyed",  "Vehicle5Buyed",    "HealthOfAi",       "LevelFailCond",
        "PlayerPosition", "CanShowFinishObj", "TempForLevelComp", "CanLevelCompPonitsLevel",
        "CanNitroFill",   "UsingBooster"};
    return keys;
}

void BM_GetInt(benchmark::State& state) {
    PrefStore store(":memory:");
    for (std::size_t i = 0; i < gameKeys().size(); ++i) {
        store.setInt(gameKeys()[i], static_cast<int>(i));
    }
    store.setFloat("HealthOfPlayer", 1.0f);
    for (auto _ : state) benchmark::DoNotOptimize(store.getInt("SelectedVehicleNo"));
}
BENCHMARK(BM_GetInt);

void BM_CommitTenChangedKeysToFile(benchmark::State& state) {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string.
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "ardun-prefs-bench-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    {
        PrefStore store((dir / "prefs.sqlite").string());
        for (const auto& key : gameKeys()) store.setInt(key, 0);
        store.commit();
        // The keys were committed as 0 and value is raised before use, so the first pass writes 1
        // and no write repeats the stored number.
        int value = 0;
        for (auto _ : state) {
            ++value;
            for (int k = 0; k < 10; ++k) store.setInt(gameKeys()[k], value);
            store.commit();
        }
        state.counters["commits"] = static_cast<double>(store.commitCount());
    }
    // Runs after the inner block has destroyed the store, so the directory goes only once the
    // database is no longer in use.
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CommitTenChangedKeysToFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ardun
