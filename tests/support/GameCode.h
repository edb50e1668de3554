// Small writers of assembler text and game descriptions for the end-to-end tests: values,
// calls with arguments, printing, globals, locals and branches, so that a test's game logic
// reads close to what it does.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "GameBuilder.h"
#include "GameBuilder_Code.h"
#include "GameBuilder_Objects.h"

namespace e2e {

// A 32-bit integer argument as a value.
inline std::string Num(int n) { return "    push.i " + std::to_string(n) + "\n    conv.i.v\n"; }
// A real argument, written so that it reads back exactly.
inline std::string Real(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    return std::string("    push.d ") + text + "\n    conv.d.v\n";
}
// A text argument as a value (the text as assembler text: escapes stay as written).
inline std::string Text(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
// The value of a variable (e.g. "self.$id", "global.$steps").
inline std::string Var(const std::string& v) { return "    push.v " + v + "\n"; }
// Stores the value on the stack into a variable.
inline std::string Store(const std::string& v) { return "    pop.v.v " + v + "\n"; }
inline std::string Set(const std::string& v, const std::string& value) { return value + Store(v); }
// A local of the code entry, and a store into it.
inline std::string Local(int n) { return "    push.l.v local." + std::to_string(n) + "\n"; }
inline std::string StoreLocal(int n) { return "    pop.v.v local." + std::to_string(n) + "\n"; }
// Adds the whole number k to local n.
inline std::string AddToLocal(int n, int k) {
    return Local(n) + "    push.i " + std::to_string(k) + "\n    add.i.v\n" + StoreLocal(n);
}
// Runs body while local n < limit, counting n up from 0 (label: unique within the entry).
inline std::string LocalLoop(int n, int limit, const std::string& body, const std::string& label) {
    return Real(0) + StoreLocal(n) + label + ":\n" + Local(n) + "    push.i " + std::to_string(limit) +
           "\n    set.i.v lt\n    bf " + label + "_end\n" + body + Local(n) + "    push.i 1\n    add.i.v\n" +
           StoreLocal(n) + "    b " + label + "\n" + label + "_end:\n";
}
// The sum of two values.
inline std::string Sum(const std::string& a, const std::string& b) { return a + b + "    add.v.v\n"; }

// A call of a built-in with its arguments in source order (pushed last first); the result
// stays on the stack.
inline std::string Call(const std::string& name, std::initializer_list<std::string> args = {}) {
    std::string out;
    for (auto it = args.end(); it != args.begin();) out += *--it;
    return out + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
// The same with integer arguments.
inline std::string CallInts(const std::string& name, std::initializer_list<int> args) {
    std::string out;
    for (auto it = args.end(); it != args.begin();) out += Num(*--it);
    return out + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
// A call whose result is dropped.
inline std::string Do(const std::string& name, std::initializer_list<std::string> args = {}) {
    return Call(name, args) + "    popz.v\n";
}
// Prints a value with show_debug_message.
inline std::string Show(const std::string& value) { return Do("show_debug_message", {value}); }
inline std::string Say(const std::string& text) { return Show(Text(text)); }
// Prints a text followed by the calling instance's "tag" (an instance variable holding a text).
inline std::string SayTag(const std::string& text) { return Show(Text(text) + Var("self.$tag") + "    add.v.v\n"); }
// Adds one to a global.
inline std::string Increment(const std::string& global) {
    return Var("global.$" + global) + "    push.i 1\n    add.i.v\n" + Store("global.$" + global);
}
// Runs body only when the global equals n (label: a name unique within the entry).
inline std::string IfGlobal(const std::string& global, int n, const std::string& body, const std::string& label) {
    return Var("global.$" + global) + "    push.i " + std::to_string(n) + "\n    set.i.v eq\n    bf " + label + "\n" +
           body + label + ":\n";
}
// A code entry.
inline std::string Entry(const std::string& name, const std::string& body) {
    return ".code " + name + "\n" + body + "    exit.i\n";
}

// A description of one room (plus the given objects) whose creation code is `roomCode` followed
// by game_end. `header` holds the header and variable lines; `entries` further code entries,
// numbered from 1 (0 is the room's).
inline std::string RoomGame(const std::string& header, const std::string& roomCode, const std::string& entries = "",
                            const std::string& objects = "", const std::string& instances = "") {
    return header + "code\n" + Entry("room_create", roomCode + Do("game_end")) + entries + "end\nobjects\n" + objects +
           "end\nrooms\nroom first creation=0\n" + instances + "end\nroom_order 0\n";
}

// The lines of a text (the last one without its line feed).
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// Counts the occurrences of part in text.
inline int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace e2e

namespace runner_test {

// One ".code" block that prints a text with show_debug_message.
inline std::string PrintCode(const std::string& name, const std::string& text) {
    return ".code " + name + "\n    push.s \"" + text +
           "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n    exit.i\n";
}

// Assembler text of a game whose first room's creation code (with `locals` locals) does all
// the work; the game does not end itself (a headless run ends after the creation code).
inline std::string RoomCodeGame(const std::string& name, const std::string& code, int locals = 6) {
    return "format 16\nname \"" + name + "\"\ncode\n.code room_code locals=" + std::to_string(locals) + "\n" +
           code + "    exit.i\nend\nrooms\nroom first creation=0\nend\nroom_order 0\n";
}

// Gives a builder-made game without code or rooms a first room whose creation code does
// nothing, so that a headless run ends right after it (without room creation code a game runs
// until it ends itself).
inline void AddStartRoom(CGameBuilder& b) {
    GameCodeDesc code;
    code.assembly = ".code start_room\n    exit.i\n";
    std::string error;
    if (!GameBuilder_AddCode(b, code, &error)) ADD_FAILURE() << "builder: " << error;
    RoomDesc room;
    room.name = "rm_start";
    room.creationCode = 0;
    GameBuilder_AddRooms(b, {room});
    b.header.roomOrder = {0};
}


// A small valid game: two strings, a user constant and a first room with creation code (a
// headless run ends after it).
inline CGameBuilder SmallGame() {
    CGameBuilder b;
    b.header.gameName = "EndToEnd";
    b.header.displayName = "End To End";
    b.header.windowWidth = 320;
    b.header.windowHeight = 240;
    b.AddString("first string");
    b.AddString("second string");
    b.options.constants.push_back({"VersionMajor", "3"});
    AddStartRoom(b);
    return b;
}

}  // namespace runner_test
