// Closures through the real runner: nested functions reach the arguments of the functions that
// made them through the enclosing-variable form (instance type -13, the id holding the number
// of scope links to go up in bits 8-15 and the argument's element in bits 0-7), as the compiler
// emits it for an inner function that reads an outer argument and for a counter kept by one.
#include <gtest/gtest.h>

#include <string>

#include "JS_Game.h"

using namespace js_game;

namespace {

// An outer argument k levels up: the variable of instance type -13 with id k * 256 + element.
std::string Outer(int levels, int element) { return "enclosing.#" + std::to_string(levels * 256 + element); }
std::string PushOuter(int levels, int element) { return "    push.v " + Outer(levels, element) + "\n"; }
std::string StoreOuter(int levels, int element) { return "    pop.v.v " + Outer(levels, element) + "\n"; }
// local[index] = value, for a local holding a plain array.
std::string SetElement(const std::string& local, int index, const std::string& value) {
    return "    push.i " + std::to_string(index) + "\n" + value + "    pop.v.v local.$" + local + "[]\n";
}
// global.name = value.
std::string Var(const std::string& global, const std::string& value) { return value + "    pop.v.v " + global + "\n"; }
// f(args...) as a plain call, on the caller's this.
std::string Invoke(const std::string& f, const std::vector<std::string>& args = {}) { return CallV(This(), f, args); }

// 0 reader(n): function () { return n }
// 1 the reader's inner function
// 2 counter(start): function () { start += 1; return start }
// 3 the counter's inner function
// 4 adder(a): function (b) { return function () { return a * 10 + b } }
// 5 the adder's middle function, 6 its innermost one
// 7 picker(list): function (i) { return list[i] }
// 8 the picker's inner function
// 9 forget(n): function () { return delete n }, 10 its inner function
// 11 own(x): x read through the form at depth 0, from the function's own arguments
const std::string kScripts =
    "script reader reader_code\nscript reader_inner reader_inner_code\nscript counter counter_code\n"
    "script counter_inner counter_inner_code\nscript adder adder_code\nscript adder_mid adder_mid_code\n"
    "script adder_inner adder_inner_code\nscript picker picker_code\nscript picker_inner picker_inner_code\n"
    "script forget forget_code\nscript forget_inner forget_inner_code\nscript own own_code\n";
const std::string kScriptCode =
    ".code reader_code args=1\n" + ScriptRef(1) + "    ret.v\n" +
    ".code reader_inner_code\n" + PushOuter(1, 0) + "    ret.v\n" +
    ".code counter_code args=1\n" + ScriptRef(3) + "    ret.v\n" +
    ".code counter_inner_code\n" + PushOuter(1, 0) + Num(1) + "    add.v.v\n" + StoreOuter(1, 0) + PushOuter(1, 0) +
    "    ret.v\n" +
    ".code adder_code args=1\n" + ScriptRef(5) + "    ret.v\n" +
    ".code adder_mid_code args=1\n" + ScriptRef(6) + "    ret.v\n" +
    ".code adder_inner_code\n" + PushOuter(2, 0) + Num(10) + "    mul.v.v\n" + PushOuter(1, 0) + "    add.v.v\n    ret.v\n" +
    ".code picker_code args=1\n" + ScriptRef(8) + "    ret.v\n" +
    ".code picker_inner_code args=1\n    push.v self.$argument0\n    conv.v.i\n    push.v " + Outer(1, 0) +
    "[]\n    ret.v\n" +
    ".code forget_code args=1\n" + ScriptRef(10) + "    ret.v\n" +
    ".code forget_inner_code\n    pop.v.del " + Outer(1, 0) + "\n    conv.b.v\n" + Show("") + PushOuter(1, 0) + "    ret.v\n" +
    ".code own_code args=1\n" + PushOuter(0, 0) + "    ret.v\n";

runner_test::GameRun RunMain(const std::string& main) { return RunGame(Game(main, kScripts, kScriptCode)); }

TEST(JsClosuresEndToEnd, InnerFunctionsReadAndWriteTheArgumentsOfTheirMakers) {
    const std::string main =
        // An inner function reads its maker's argument after the maker has returned.
        SetLocal("f", Invoke(ScriptRef(0), {Num(7)})) + Show(Invoke(Local("f"))) +
        // Two counters, each keeping its own start: writes go back to the maker's argument.
        SetLocal("p", Invoke(ScriptRef(2), {Num(10)})) + SetLocal("o", Invoke(ScriptRef(2), {Num(100)})) +
        Show(Invoke(Local("p"))) + Show(Invoke(Local("p"))) + Show(Invoke(Local("o"))) + Show(Invoke(Local("p"))) +
        // Two levels up and one: adder(4)(2)() is 42.
        Show(Invoke(Invoke(Invoke(ScriptRef(4), {Num(4)}), {Num(2)}))) +
        // An element of an outer argument that holds an array.
        SetElement("n", 0, Num(5)) + SetElement("n", 1, Num(6)) + SetElement("n", 2, Num(8)) +
        SetLocal("r", Invoke(ScriptRef(7), {Local("n")})) +
        Show(Invoke(Local("r"), {Num(2)})) +
        // delete of an outer argument answers false and leaves it.
        Show(Invoke(Invoke(ScriptRef(9), {Text("kept")}))) +
        Show(Invoke(ScriptRef(11), {Num(9)}));
    const auto r = RunMain(main);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "7\n11\n12\n101\n13\n42\n8\n0\nkept\n9\n");
}

TEST(JsClosuresEndToEnd, ACounterKeptInAGlobalCountsOnAcrossCollections) {
    // The create event keeps counter(10) in a global; each step (after the collection that
    // starts it) calls it and drops some garbage; the third step ends the game.
    const std::string make = Var("global.$ctr", Invoke(ScriptRef(2), {Num(10)})) + Var("global.$steps", Num(0));
    const std::string tick = Show(Invoke("    push.v global.$ctr\n")) + Drop(Literal({{"a", Num(1)}})) +
                             e2e::Increment("steps") +
                             e2e::IfGlobal("steps", 3, Drop(Op("game_end")), "not_yet");
    const std::string d = "format 16\nname \"JsGame\"\nflags 0x8000\nvariable instance prototype\n"
                          "variable instance storage_\nvariable instance a\nvariable local arguments\n"
                          "variable global ctr\nvariable global steps\n" +
                          kScripts + "\ncode\n" + kScriptCode + ".code make\n" + make + "    exit.i\n.code tick\n" + tick +
                          "    exit.i\nend\nobjects\nobject obj_keeper\n  event create code=make\n  event step code=tick\n"
                          "end\nrooms\nroom r0\n  instance obj_keeper 0 0\nend\nroom_order r0\n";
    const auto r = RunGame(d);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "11\n12\n13\n");
}

TEST(JsClosuresEndToEnd, ScopesTheChainDoesNotHaveAreReported) {
    // Code that no function made has no enclosing scope: a store names the scope it looked
    // for, a read fails as a read of a variable that cannot be got.
    struct Case {
        const char* what;
        std::string main;
        const char* report;
    } cases[] = {
        {"store", Num(3) + StoreOuter(1, 2), "Unable to find any instance for argument scope '1 / 2'"},
        {"read", Show(PushOuter(2, 0)), "Push :: Execution Error - Variable Get -13.<unknown built-in variable>(512, -2147483648)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = RunMain(Say("before") + c.main + Say("not reached"));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out.find("not reached"), std::string::npos) << r.out;
        EXPECT_NE((r.out + r.err).find(c.report), std::string::npos) << r.out << r.err;
    }
}

}  // namespace
