// The library table in process: exports found only under their decorated name (no linker here
// exports an '@' name, so the symbol lookup stands in for such a library) and shared loads.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "data/DS_Functions.h"
#include "data/DS_Map.h"
#include "foundation/Runner_Paths.h"
#include "runner/Async_Request.h"
#include "host/Host_Library.h"
#include "services/Extension_External.h"
#include "support/RunnerLaunch.h"
#include "vm/Argument_Convert.h"

namespace {

// Answers the stand-in's shape_<code> for the decorated names below, nothing for the plain ones.
void* DecoratedOnly(void* library, const char* symbol) {
    if (std::strcmp(symbol, "_triple@24") == 0) return dlsym(library, "shape_1111");
    if (std::strcmp(symbol, "_mixed@12") == 0) return dlsym(library, "shape_122");
    if (std::strcmp(symbol, "_none@0") == 0) return dlsym(library, "shape_1");
    return nullptr;
}

class ExternalTable : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/korvane-external-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        std::filesystem::copy_file(KORVANE_TEST_EXTLIB, m_dir + "/libdeco.so");
        Runner_SetGameFilePath((m_dir + "/data.win").c_str());
    }
    void TearDown() override {
        g_HostLibraryLookup = m_lookup;
        Runner_SetGameFilePath(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    std::string m_dir;
    HostLibraryLookup m_lookup = g_HostLibraryLookup;
};

TEST_F(ExternalTable, ExportsUnderTheirDecoratedNamesAreFoundAndCalled) {
    g_HostLibraryLookup = DecoratedOnly;
    const bool reals[3] = {false, false, false};
    const bool textThenReal[2] = {true, false};
    const int32_t triple = External_Define("libdeco.so", "triple", 1, 3, reals, false);
    const int32_t mixed = External_Define("libdeco.so", "mixed", 0, 2, textThenReal, true);
    const int32_t none = External_Define("libdeco.so", "none", 1, 0, nullptr, false);
    // Decorated with another byte count: not found.
    const int32_t wrong = External_Define("libdeco.so", "triple", 1, 2, reals, false);
    ASSERT_GE(triple, 0);
    ASSERT_GE(mixed, 0);
    ASSERT_GE(none, 0);
    EXPECT_EQ(wrong, -1);

    RValue args[3] = {RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(3)};
    RValue result = RValue_MakeReal(-1);
    External_Call(triple, 3, args, &result);
    EXPECT_EQ(result.val, 1111 + 6);
    RValue textArgs[2];
    RValue_InitString(&textArgs[0], "ab");
    textArgs[1] = RValue_MakeReal(0.5);
    External_Call(mixed, 2, textArgs, &result);
    ASSERT_TRUE(RValue_IsString(&result));
    EXPECT_STREQ(result.pRefString->Text(), "122:ab,0.5");
    External_Call(none, 0, nullptr, &result);
    EXPECT_TRUE(RValue_IsReal(&result));
    EXPECT_EQ(result.val, 1);
    FREE_RValue(&result);
    FREE_RValue(&textArgs[0]);

    // Both definitions share the one load: freeing its path stops every one of them.
    External_Free(std::filesystem::canonical(m_dir + "/libdeco.so").c_str());
    result = RValue_MakeReal(-1);
    External_Call(triple, 3, args, &result);
    EXPECT_EQ(result.val, 0);
    External_Call(none, 0, nullptr, &result);
    EXPECT_EQ(result.val, 0);
}

// external_call's quick form, which the interpreter tries where the arguments lie: it calls the
// library once and answers as the full call would; it leaves to the full call a text answer
// (which holds a reference), a call of more than two arguments, an id that is not a whole real
// or names nothing, and the functions of a library handed the callbacks.
TEST_F(ExternalTable, TheQuickFormCallsOnlyWhatItMayAnswer) {
    std::filesystem::copy_file(KORVANE_TEST_EXTLIB, m_dir + "/libquick.so");
    const std::string log = m_dir + "/calls.log";
    ASSERT_EQ(setenv("KORVANE_EXTLIB_LOG", log.c_str(), 1), 0);
    const bool reals[3] = {false, false, false};
    const bool textThenReal[2] = {true, false};
    const int32_t add = External_Define("libquick.so", "shape_111", 0, 2, reals, false);
    const int32_t mixed = External_Define("libquick.so", "shape_122", 0, 2, textThenReal, true);
    const int32_t realsToText = External_Define("libquick.so", "shape_112", 0, 2, reals, true);
    const int32_t three = External_Define("libquick.so", "shape_1111", 0, 3, reals, false);
    ASSERT_GE(add, 0);
    ASSERT_GE(mixed, 0);
    ASSERT_GE(realsToText, 0);
    ASSERT_GE(three, 0);

    // The id, then the arguments, side by side as pushed; the quick form is also given them apart.
    RValue args[4] = {RValue_MakeReal(add), RValue_MakeReal(1.5), RValue_MakeReal(0), RValue_MakeReal(4)};
    RValue_SetInt32(&args[2], 2);
    RValue result = RValue_MakeReal(0);
    EXPECT_TRUE(External_QuickCall(&result, 3, &args[0], &args[1], &args[2]));
    ASSERT_TRUE(RValue_IsReal(&result));
    EXPECT_EQ(result.val, 111 + 1.5 + 2);
    const RValue apart = RValue_MakeReal(7);
    EXPECT_TRUE(External_QuickCall(&result, 3, &args[0], &apart, &args[1]));
    EXPECT_EQ(result.val, 111 + 7 + 1.5);
    args[0] = RValue_MakeReal(three);
    result = RValue_MakeReal(0);
    EXPECT_FALSE(External_QuickCall(&result, 3, &args[0], &args[1], &args[2]));
    args[0] = RValue_MakeReal(realsToText);
    EXPECT_FALSE(External_QuickCall(&result, 3, &args[0], &args[1], &args[2]));
    // An id that is not a whole real, or names nothing, is the full call's.
    args[0] = RValue_MakeReal(add + 0.25);
    EXPECT_FALSE(External_QuickCall(&result, 3, &args[0], &args[1], &args[2]));
    args[0] = RValue_MakeReal(1e6);
    EXPECT_FALSE(External_QuickCall(&result, 3, &args[0], &args[1], &args[2]));
    EXPECT_TRUE(RValue_IsReal(&result));
    EXPECT_EQ(result.val, 0);
    EXPECT_EQ(runner_test::ReadText(log), "shape_111 1.5 2\nshape_111 7 1.5\n");

    args[0] = RValue_MakeReal(mixed);
    RValue_InitString(&args[1], "ab");
    args[2] = RValue_MakeReal(0.5);
    EXPECT_FALSE(External_QuickCall(&result, 3, &args[0], &args[1], &args[2]));
    External_CallRoutine(&result, 3, args);
    ASSERT_TRUE(RValue_IsString(&result));
    EXPECT_STREQ(result.pRefString->Text(), "122:ab,0.5");
    FREE_RValue(&result);
    FREE_RValue(&args[1]);

    // Handed the callbacks, the library's functions (those defined before too) take the full call.
    ASSERT_GE(External_Define("libquick.so", "ext_RegisterCallbacks", 0, 0, nullptr, false), 0);
    RValue plain[3] = {RValue_MakeReal(add), RValue_MakeReal(0.5), RValue_MakeReal(1)};
    result = RValue_MakeReal(0);
    EXPECT_FALSE(External_QuickCall(&result, 3, &plain[0], &plain[1], &plain[2]));
    External_CallRoutine(&result, 3, plain);
    EXPECT_EQ(result.val, 111 + 1.5);
    EXPECT_EQ(runner_test::ReadText(log),
              "shape_111 1.5 2\nshape_111 7 1.5\nshape_122 ab 0.5\nregistered\nshape_111 0.5 1\n");
    unsetenv("KORVANE_EXTLIB_LOG");
    External_Free(std::filesystem::canonical(m_dir + "/libquick.so").c_str());
}

// What a library does from a thread of its own waits, under the staging lock, for the next
// asynchronous phase: a map made there answers a staged id, and neither the map nor its event
// exists until the phase makes the map with a real id and posts the event with it. From the main
// thread the same calls act at once.
TEST(ExternalCallbacks, FromAnotherThreadTheyWaitForTheAsynchronousPhase) {
    ASSERT_EQ(g_pHttpRequests, nullptr);
    int32_t staged = -1;
    std::thread library([&staged] {
        staged = External_CallbackCreateMap(1, "k", 2.0, static_cast<const char*>(nullptr));
        External_CallbackAddString(staged, "s", "v");
        External_CallbackPostEvent(staged, 70);
    });
    library.join();
    EXPECT_GE(staged, kExternalStagedMapBase);
    EXPECT_EQ(DsMap_Get(staged), nullptr);
    EXPECT_EQ(g_pHttpRequests, nullptr);

    External_PostStagedEvents();
    ASSERT_NE(g_pHttpRequests, nullptr);
    const int32_t made = g_pHttpRequests->ownedMap;
    EXPECT_LT(made, kExternalStagedMapBase);
    CDS_Map* map = DsMap_Get(made);
    ASSERT_NE(map, nullptr);
    RValue key, spare;
    RValue_InitString(&key, "k");
    const RValue* k = map->FindValue(key, &spare);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(RValue_ConvertReal(k), 2.0);
    RValue_SetString(&key, "s");
    const RValue* s = map->FindValue(key, &spare);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(RValue_IsString(s));
    EXPECT_STREQ(s->pRefString->Text(), "v");
    FREE_RValue(&key);
    Async_FreeAll();

    const int32_t direct = External_CallbackCreateMap(0);
    EXPECT_LT(direct, kExternalStagedMapBase);
    EXPECT_NE(DsMap_Get(direct), nullptr);
    External_CallbackAddReal(direct, "r", 4.0);
    DsMap_Destroy(direct);
}

}  // namespace
