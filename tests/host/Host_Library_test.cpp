/*
 * Checks opening a shared library by name and looking up a symbol in it, using the C math library
 * as one that is present. Failures must answer null and put a text in the caller's string, which
 * may itself be null.
 */
#include "host/Host_Library.h"

#include <gtest/gtest.h>

#include <string>

TEST(HostLibrary, OpensByNameAndFindsSymbols) {
    std::string error;
    void* libm = Host_LibraryOpen("libm.so.6", &error);
    ASSERT_NE(libm, nullptr) << error;
    // The symbol arrives as an untyped address, so the cast must match the real signature of cos;
    // calling it proves the address is usable.
    auto cosine = reinterpret_cast<double (*)(double)>(Host_LibrarySymbol(libm, "cos", &error));
    ASSERT_NE(cosine, nullptr) << error;
    EXPECT_EQ(cosine(0.0), 1.0);
    // Opening it again hands back the same library.
    EXPECT_EQ(Host_LibraryOpen("libm.so.6", nullptr), libm);
}

TEST(HostLibrary, FailuresAnswerNullWithAReason) {
    std::string error;
    EXPECT_EQ(Host_LibraryOpen("libkorvane-no-such-library.so.0", &error), nullptr);
    EXPECT_NE(error.find("libkorvane-no-such-library.so.0"), std::string::npos) << error;
    // dlopen itself takes a null name to mean the main program, so a refusal here has to be
    // deliberate.
    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
        // Cleared so that a text left by the call before cannot satisfy the check.
        error.clear();
        EXPECT_EQ(Host_LibraryOpen(name, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    void* libm = Host_LibraryOpen("libm.so.6", nullptr);
    ASSERT_NE(libm, nullptr);
    error.clear();
    EXPECT_EQ(Host_LibrarySymbol(libm, "korvane_no_such_symbol", &error), nullptr);
    EXPECT_NE(error.find("korvane_no_such_symbol"), std::string::npos) << error;
    error.clear();
    // In glibc a null handle equals RTLD_DEFAULT, which searches the whole process; the name "cos"
    // could be found that way, yet null is expected.
    EXPECT_EQ(Host_LibrarySymbol(nullptr, "cos", &error), nullptr);
    EXPECT_FALSE(error.empty());
    // No reason asked for: still null, no crash.
    EXPECT_EQ(Host_LibrarySymbol(libm, "korvane_no_such_symbol", nullptr), nullptr);
}
