// The library table in process: exports found only under their decorated name (no linker here
// exports an '@' name, so the symbol lookup stands in for such a library) and shared loads.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/Runner_Paths.h"
#include "host/Host_Library.h"
#include "services/Extension_External.h"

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

}  // namespace
