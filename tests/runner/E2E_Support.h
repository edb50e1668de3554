// Small writers of assembler text for the end-to-end game tests: printing, calls with
// arguments, globals and branches, so that a test's game logic reads close to what it does.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "RunnerTestUtil.h"

namespace e2e {

// A 32-bit integer argument as a value.
inline std::string Num(int n) { return "    push.i " + std::to_string(n) + "\n    conv.i.v\n"; }
// A text argument as a value.
inline std::string Text(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
// The value of a variable (e.g. "self.$id", "global.$steps").
inline std::string Var(const std::string& v) { return "    push.v " + v + "\n"; }
// Stores the value on the stack into a variable.
inline std::string Store(const std::string& v) { return "    pop.v.v " + v + "\n"; }
inline std::string Set(const std::string& v, const std::string& value) { return value + Store(v); }

// A call of a built-in with its arguments in source order (pushed last first); the result
// stays on the stack.
inline std::string Call(const std::string& name, std::initializer_list<std::string> args = {}) {
    std::string out;
    for (auto it = args.end(); it != args.begin();) out += *--it;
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

// Runs a description headless, without sound: without room creation code the steps run until
// the game ends itself; an error the runner reports makes the exit code 1.
// Extra environment entries and arguments go after the defaults.
inline runner_test::GameRun RunHeadless(const std::string& description, const std::vector<std::string>& env = {},
                                        std::vector<std::string> args = {}) {
    args.insert(args.begin(), "-headless");
    std::vector<std::string> environment{"ALSOFT_DRIVERS=null"};
    environment.insert(environment.end(), env.begin(), env.end());
    return runner_test::RunGameDesc(description, args, environment);
}

// Runs a description in a window on SDL's offscreen driver, without sound: for games whose
// rooms have creation code and must go on past it (a headless run ends right after the first
// one). The game must end itself.
inline runner_test::GameRun RunWindowed(const std::string& description) {
    return runner_test::RunGameDesc(description, {}, {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
}

}  // namespace e2e
