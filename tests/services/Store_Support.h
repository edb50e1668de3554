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

    explicit StoreGame(const std::string& library = KORVANE_TEST_STORELIB) { Put(library); }
    // The game in a subfolder of the private folder (the data folder's among them).
    StoreGame(const std::string& library, const runner_test::GameSubfolder& sub) : folder(sub) { Put(library); }
    void Put(const std::string& library) const {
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
        return folder.Play(
            {{},
             {"KORVANE_STORE_FIXTURE=" + folder.Path("fixture.json"), "KORVANE_STORE_LOG=" + folder.Path("calls.log")},
             {},
             !steps});
    }
    // A game of one instance: `create` runs in its create event (with four locals), each
    // (step, code) at that step (counted from 1), the game ends at step `last`; every store
    // event (asynchronous event 69) runs asyncCode, then appends "EV " and its map as JSON to a
    // file (EventsText()).
    runner_test::GameRun Steps(const std::string& create, const std::vector<std::pair<int, std::string>>& atStep,
                               int last, int appId = 480, const std::string& globals = "",
                               const std::string& asyncCode = "") const {
        std::string step = e2e::Increment("steps");
        int label = 0;
        for (const auto& [k, body] : atStep) step += e2e::IfGlobal("steps", k, body, "at_" + std::to_string(label++));
        step += e2e::IfGlobal("steps", last, e2e::Do("game_end"), "the_end");
        const std::string async =
            asyncCode + e2e::Set("global.$events", e2e::Call("file_text_open_append", {e2e::Text("events.txt")})) +
            e2e::Do("file_text_write_string",
                    {e2e::Var("global.$events"),
                     e2e::Text("EV ") + e2e::Call("json_encode", {e2e::Var("self.$async_load")}) + "    add.v.v\n"}) +
            e2e::Do("file_text_writeln", {e2e::Var("global.$events")}) + Int64Lines() +
            e2e::Do("file_text_close", {e2e::Var("global.$events")});
        const std::string description =
            "format 16\nname \"Store\"\nsteam_app_id " + std::to_string(appId) +
            "\nvariable global steps\nvariable global events\n" + globals + "code\n.code s_create locals=4\n" +
            e2e::Set("global.$steps", e2e::Num(0)) + create + "    exit.i\n" + e2e::Entry("s_step", step) +
            e2e::Entry("s_async", async) +
            "end\nobjects\nobject obj_s\n  event create code=s_create\n  event step code=s_step\n"
            "  event other steam code=s_async\nend\nrooms\nroom first\n  instance obj_s 0 0\nend\nroom_order first\n";
        if (!folder.Describe(description)) return {};
        return folder.Play(
            {{},
             {"KORVANE_STORE_FIXTURE=" + folder.Path("fixture.json"), "KORVANE_STORE_LOG=" + folder.Path("calls.log")},
             {},
             true});
    }
    // JSON has no 64-bit integers: the maps' 64-bit values follow their line as "I64 key value".
    static std::string Int64Lines() {
        std::string out;
        for (const char* key : {"published_file_id", "steamid", "ugc_handle", "ugc_query_handle"}) {
            out += e2e::Do("file_text_write_string",
                           {e2e::Var("global.$events"),
                            e2e::Text(std::string("I64 ") + key + " ") +
                                e2e::Call("string", {e2e::Call("ds_map_find_value",
                                                               {e2e::Var("self.$async_load"), e2e::Text(key)})}) +
                                "    add.v.v\n"}) +
                   e2e::Do("file_text_writeln", {e2e::Var("global.$events")});
        }
        return out;
    }
    // The save area, and the events a Steps game wrote there.
    std::string SaveArea() const { return folder.Data() + "/korvane/Store/"; }
    std::string EventsText() const { return runner_test::ReadText(SaveArea() + "events.txt"); }
};

// The maps of the "EV " lines of an output, in order, as JSON texts.
inline std::vector<std::string> Events(const std::string& out) {
    std::vector<std::string> events;
    for (const std::string& line : e2e::Lines(out))
        if (line.rfind("EV ", 0) == 0) events.push_back(line.substr(3));
    return events;
}

}  // namespace store_test

#include "support/PythonRun.h"

namespace store_test {

// Python's reading of the events of an output: each map as JSON with sorted keys (whole numbers
// without a fraction), a download's "entries" text read with json and its details decoded from
// Base64 into little-endian 32-bit integers: [name, score, rank, details or null] per entry.
inline std::vector<std::string> PythonEvents(const StoreGame& g) {
    const runner_test::GameFolder& folder = g.folder;
    const std::string script = folder.Path("events.py"), data = g.SaveArea() + "events.txt";
    runner_test::WriteText(script,
                           "import base64, json, struct, sys\n"
                           "def whole(v):\n"
                           "    if isinstance(v, float) and v == int(v): return int(v)\n"
                           "    if isinstance(v, dict): return {k: whole(x) for k, x in v.items()}\n"
                           "    if isinstance(v, list): return [whole(x) for x in v]\n"
                           "    return v\n"
                           "events = []\n"
                           "for line in open(sys.argv[1], encoding='utf-8'):\n"
                           "    if line.startswith('I64 '):\n"
                           "        _, key, value = line.split()\n"
                           "        if events and key in events[-1]: events[-1][key] = int(value)\n"
                           "        continue\n"
                           "    if not line.startswith('EV '): continue\n"
                           "    ev = whole(json.loads(line[3:]))\n"
                           "    events.append(ev)\n"
                           "    if isinstance(ev.get('entries'), str):\n"
                           "        rows = []\n"
                           "        for e in json.loads(ev['entries'])['entries']:\n"
                           "            data = None\n"
                           "            if 'data' in e:\n"
                           "                raw = base64.b64decode(e['data'], validate=True)\n"
                           "                data = list(struct.unpack('<%di' % (len(raw) // 4), raw))\n"
                           "            rows.append([e['name'], e['score'], e['rank'], data])\n"
                           "        ev['entries'] = rows\n"
                           "for ev in events: print(json.dumps(ev, sort_keys=True))\n");
    return e2e::Lines(Python_Run("python3 " + script + " " + data));
}

}  // namespace store_test
