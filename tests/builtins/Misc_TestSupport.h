// Games for the "Misc.." built-in tests: one room whose creation code prints what the test
// checks and ends the game, run headless with the -output log.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "runner/E2E_Support.h"

namespace misc_test {

using namespace e2e;
using runner_test::GameRun;

// A real argument as a value.
inline std::string Real(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    return std::string("    push.d ") + text + "\n    conv.d.v\n";
}
// Calls with integer arguments.
inline std::string CallInts(const std::string& name, std::initializer_list<int> args) {
    std::string out;
    for (auto it = args.end(); it != args.begin();) out += Num(*--it);
    return out + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
// The sum of two values on the stack.
inline std::string Sum(const std::string& a, const std::string& b) { return a + b + "    add.v.v\n"; }

// A description of one room (plus the given objects) whose creation code is `roomCode` followed
// by game_end. `header` holds extra header and variable lines; `entries` further code entries,
// numbered from 1 (0 is the room's).
inline std::string RoomGame(const std::string& header, const std::string& roomCode, const std::string& entries = "",
                            const std::string& objects = "", const std::string& instances = "") {
    return header + "code\n" + Entry("room_create", roomCode + Do("game_end")) + entries + "end\nobjects\n" + objects +
           "end\nrooms\nroom first creation=0\n" + instances + "end\nroom_order 0\n";
}

}  // namespace misc_test
