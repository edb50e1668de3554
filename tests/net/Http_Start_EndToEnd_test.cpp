// The HTTP library at a game's start: a game whose code calls the HTTP built-ins has it bound
// and set up beside its start, before any request; other games never load it.
#include <gtest/gtest.h>

#include <link.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "support/GameCode.h"
#include "support/InProcessGame.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

// Whether libcurl is mapped into this process.
bool HttpLibraryLoaded() {
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   return info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libcurl") != nullptr ? 1 : 0;
               },
               nullptr) != 0;
}

// Waits up to five seconds for the library.
bool HttpLibraryLoadedSoon() {
    for (int i = 0; i < 500 && !HttpLibraryLoaded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return HttpLibraryLoaded();
}

}  // namespace

TEST(Http_Start_EndToEnd, AGameCallingTheHttpBuiltinsHasTheLibraryReadiedAtItsStart) {
    const std::string header = "format 16\nname \"HttpStart\"\n";
    if (!HttpLibraryLoaded()) {
        // A game without them: nothing is loaded for it (checked while this process has not
        // loaded the library for an earlier test).
        GameFolder plain(RoomGame(header, Say("no requests")));
        InProcessGame game(plain);
        EXPECT_TRUE(game.Start());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(HttpLibraryLoaded());
        EXPECT_NE(game.Output().find("no requests"), std::string::npos);
    }
    // The code calls http_get, but with an address it refuses: no request is ever made, and the
    // library is readied all the same.
    GameFolder folder(RoomGame(header, Show(Call("http_get", {Text("ftp://x")}))));
    InProcessGame game(folder);
    EXPECT_TRUE(game.Start());
    EXPECT_TRUE(HttpLibraryLoadedSoon());
    EXPECT_NE(game.Output().find("-1"), std::string::npos);
}
