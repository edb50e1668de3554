// Every game file a test builds comes in a chunk order of its own: a builder that chooses no
// order (neither a shuffle seed nor the table order) lays its chunks with a seed drawn from the
// running test's name, so each test meets another order a game file may have, the same one at
// every run. A failing test that built such a file names the seed.
//
// KORVANE_TEST_CHUNK_ORDER chooses for every test: "table" (the order of a real game file) or a
// number (that seed; `korvane-gamebuild -shuffle SEED` writes the same order).
//
// Linked into every test program that links the game builder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GameBuilder.h"

namespace {

// The seeds this test's builders took (0: none yet), reported when it fails.
uint64_t g_seedUsed = 0;

uint64_t NameSeed(const std::string& name) {
    uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h != 0 ? h : 1;
}

// The seed chosen by the environment: 0 for the table order, `fallback` when it chooses nothing.
uint64_t EnvironmentSeed(uint64_t fallback) {
    const char* v = std::getenv("KORVANE_TEST_CHUNK_ORDER");
    if (v == nullptr || *v == '\0') return fallback;
    if (std::string(v) == "table") return 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    return end != nullptr && *end == '\0' ? static_cast<uint64_t>(n) : fallback;
}

uint64_t RunningTestSeed() {
    const testing::UnitTest* unit = testing::UnitTest::GetInstance();
    std::string name;
    if (const testing::TestInfo* t = unit->current_test_info())
        name = std::string(t->test_suite_name()) + "." + t->name();
    else if (const testing::TestSuite* s = unit->current_test_suite())
        name = s->name();  // a suite's set-up
    const uint64_t seed = EnvironmentSeed(name.empty() ? 0 : NameSeed(name));
    if (seed != 0) g_seedUsed = seed;
    return seed;
}

class CChunkOrderReport : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { g_seedUsed = 0; }
    void OnTestEnd(const testing::TestInfo& info) override {
        if (g_seedUsed != 0 && info.result() != nullptr && info.result()->Failed())
            std::printf(
                "[ chunks   ] %s.%s built its game files in chunk order seed %llu "
                "(KORVANE_TEST_CHUNK_ORDER=%llu repeats it, =table gives the usual order)\n",
                info.test_suite_name(), info.name(), static_cast<unsigned long long>(g_seedUsed),
                static_cast<unsigned long long>(g_seedUsed));
        g_seedUsed = 0;
    }
};

[[maybe_unused]] const bool g_installed = [] {
    g_GameBuilderDefaultShuffle = &RunningTestSeed;
    testing::UnitTest::GetInstance()->listeners().Append(new CChunkOrderReport);
    return true;
}();

}  // namespace
