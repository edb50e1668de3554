// Tables of expressions checked end to end: each case is an expression written as assembler
// text whose value the room's creation code prints on its own line (show_debug_message), so
// that a table of cases becomes one small game run by the real runner with -headless.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

namespace value_cases {

using e2e::Call;
using e2e::Do;
using e2e::Lines;
using e2e::Num;
using e2e::Show;
using e2e::Text;

// Short names for the tables: a real, a text, a call, a global.
inline std::string R(double d) { return e2e::Real(d); }
inline std::string S(const std::string& text) { return Text(text); }
inline std::string F(const std::string& name, std::initializer_list<std::string> args = {}) { return Call(name, args); }
// The value of a global declared by the game (see RunCases).
inline std::string G(const std::string& name) { return e2e::Var("global.$" + name); }
inline std::string SetG(const std::string& name, const std::string& value) {
    return value + e2e::Store("global.$" + name);
}

// Element `index` of a global array receives value (as `name[index] = value` compiles).
inline std::string SetElement(const std::string& name, int index, const std::string& value) {
    return "    push.i " + std::to_string(index) + "\n" + value + "    pop.v.v global.$" + name + "[]\n";
}
// A bool value: the result of a comparison.
inline std::string B(bool b) { return std::string("    push.i 1\n    push.i ") + (b ? "1" : "2") + "\n    set.i.i eq\n    conv.b.v\n"; }
// The text of a string expression between single quotes, so that blanks and empty texts show.
inline std::string Quoted(const std::string& expr) {
    return Text("'") + expr + "    add.v.v\n" + Text("'") + "    add.v.v\n";
}

struct Case {
    const char* label;  // the expression as a script would write it
    std::string expr;   // assembler text leaving the value to print on the stack
    std::string expected;
};

// Runs a game whose room creation code runs `prelude`, prints the value of each case's
// expression on its own line, and ends the game. `globals` are declared as global variables.
inline runner_test::GameRun RunCases(const std::vector<Case>& cases, const std::string& prelude = "",
                                     std::initializer_list<const char*> globals = {},
                                     const std::vector<std::string>& env = {}) {
    std::string body = prelude;
    for (const Case& c : cases) body += Show(c.expr);
    body += Do("game_end");
    // Some cases call a built-in with an argument count the builder would refuse, to see what the
    // runner does with it: the builder's checks are off.
    std::string desc = "format 16\nname \"MathFamily\"\nchecks off\n";
    int slot = 0;
    for (const char* g : globals) desc += std::string("variable global ") + g + " slot=" + std::to_string(slot++) + "\n";
    desc += "code\n" + e2e::Entry("room_code", body) + "end\nrooms\nroom first creation=0\nend\nroom_order 0\n";
    return e2e::RunHeadless(desc, env);
}

// Runs the cases and compares the printed lines with the expected ones, case by case.
inline void ExpectCases(const std::vector<Case>& cases, const std::string& prelude = "",
                        std::initializer_list<const char*> globals = {}) {
    runner_test::GameRun r = RunCases(cases, prelude, globals);
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), cases.size()) << r.out << r.err;
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].expected) << cases[i].label;
}

}  // namespace value_cases
