// Games that use the store service's built-ins, run by the real runner beside the stand-in
// client library (tests/services/libraries/StoreStandIn_Library.c) with a JSON fixture, and
// what the stand-in logged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

namespace store_test {

// A game folder with the stand-in beside the game (none when library is empty).
struct StoreGame {
    runner_test::GameFolder folder;

    explicit StoreGame(const std::string& library = KORVANE_TEST_STORELIB) {
        if (!library.empty())
            std::filesystem::copy_file(library, std::filesystem::path(folder.GameDir()) / "steam_api.so",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    void Fixture(const std::string& json) const { runner_test::WriteText(folder.Path("fixture.json"), json); }
    std::string Log() const { return runner_test::ReadText(folder.Path("calls.log")); }
    std::string AppIdFile() const { return folder.GameDir() + "/steam_appid.txt"; }
    // Runs a game of one room whose creation code is `code` (after the header lines), headless,
    // or in a window on the offscreen driver for games that run steps (they end themselves).
    runner_test::GameRun Run(const std::string& code, int appId = 480, const std::string& entries = "",
                             const std::string& objects = "", const std::string& instances = "",
                             bool steps = false) const {
        const std::string header = "format 16\nname \"Store\"\nsteam_app_id " + std::to_string(appId) + "\n";
        if (!folder.Describe(e2e::RoomGame(header, code, entries, objects, instances))) return {};
        return folder.Play({{}, {"KORVANE_STORE_FIXTURE=" + folder.Path("fixture.json"),
                                 "KORVANE_STORE_LOG=" + folder.Path("calls.log")},
                            {}, !steps});
    }
    // A game of one instance: `create` runs in its create event, each (step, code) at that step
    // (counted from 1), the game ends at step `last`; every store event (asynchronous event 69)
    // prints "EV " and its map as JSON.
    runner_test::GameRun Steps(const std::string& create, const std::vector<std::pair<int, std::string>>& atStep,
                               int last, int appId = 480, const std::string& globals = "") const {
        std::string step = e2e::Increment("steps");
        for (const auto& [k, body] : atStep)
            step += e2e::IfGlobal("steps", k, body, "at_" + std::to_string(k) + "_" + std::to_string(&body - &atStep[0].second));
        step += e2e::IfGlobal("steps", last, e2e::Do("game_end"), "the_end");
        const std::string description =
            "format 16\nname \"Store\"\nsteam_app_id " + std::to_string(appId) + "\nvariable global steps\n" + globals +
            "code\n" + e2e::Entry("s_create", e2e::Set("global.$steps", e2e::Num(0)) + create) + e2e::Entry("s_step", step) +
            e2e::Entry("s_async", e2e::Show(e2e::Text("EV ") + e2e::Call("json_encode", {e2e::Var("self.$async_load")}) +
                                            "    add.v.v\n")) +
            "end\nobjects\nobject obj_s\n  event create code=s_create\n  event step code=s_step\n"
            "  event other steam code=s_async\nend\nrooms\nroom first\n  instance obj_s 0 0\nend\nroom_order first\n";
        if (!folder.Describe(description)) return {};
        return folder.Play({{}, {"KORVANE_STORE_FIXTURE=" + folder.Path("fixture.json"),
                                 "KORVANE_STORE_LOG=" + folder.Path("calls.log")},
                            {}, true});
    }
};

// The maps of the "EV " lines of an output, in order, as JSON texts.
inline std::vector<std::string> Events(const std::string& out) {
    std::vector<std::string> events;
    for (const std::string& line : e2e::Lines(out))
        if (line.rfind("EV ", 0) == 0) events.push_back(line.substr(3));
    return events;
}

}  // namespace store_test
