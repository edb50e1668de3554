// Hostile and careless code against the object runtime through the real runner: names beyond
// the index range, element counts no game needs, deleting under a for-in loop, forged and stale
// iterator values, built-in instance variables met on objects that are no instances, and try
// hooks that name no instruction.
#include <gtest/gtest.h>

#include <string>

#include "JS_Game.h"

using namespace js_game;

namespace {

std::string RunOk(const std::string& main, const std::vector<std::string>& props = {}) {
    const auto r = RunGame(Game(main, "", "", props));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
}

TEST(JsFaultsEndToEnd, IndexNamesBeyondThe31BitRangeAreOrdinaryNames) {
    const std::string main =
        SetLocal("r", Op("@@NewArray@@", {Num(1), Num(2)})) +
        SetItem(Local("r"), Text("99999999999"), Num(5)) + Show(Item(Local("r"), Text("99999999999"))) +
        SetItem(Local("r"), Text("4294967297"), Num(6)) + Show(Item(Local("r"), Text("4294967297"))) +
        Show(Prop(Local("r"), "length")) +
        SetLocal("o", Literal({})) + SetItem(Local("o"), Text("99999999999"), Num(7)) +
        Show(Item(Local("o"), Text("99999999999"))) + ForIn(Local("o"), "n", Show(Local("n")), "a");
    EXPECT_EQ(RunOk(main), "5\n6\n2\n7\n99999999999\n");
}

TEST(JsFaultsEndToEnd, ElementCountsAbove2To24AreARangeError) {
    const std::string show = Show(Local("e"));
    const std::string main =
        SetLocal("r", Op("@@NewArray@@", {Num(1)})) +
        Try("t1", SetItem(Local("r"), Num(2000000000), Num(1)), show, "") +
        Try("t2", SetProp(Local("r"), "length", Num(20000000)), show, "") +
        Show(Prop(Local("r"), "length")) +
        // Below the bound a sparse store works: the count follows the index.
        SetItem(Local("r"), Num(9), Num(3)) + Show(Prop(Local("r"), "length")) + Show(Item(Local("r"), Num(9)));
    EXPECT_EQ(RunOk(main), "RangeError: NoMessage\nRangeError: NoMessage\n1\n10\n3\n");
}

TEST(JsFaultsEndToEnd, DeletingPropertiesNotYetVisitedUnderForInIsSafe) {
    // Each round deletes every named property; the loop sees one name (or as many as it had
    // reached) and never a freed one. Then the names come back and the object still works.
    std::string fill;
    for (const char* n : {"q1", "q2", "q3", "q4", "q5", "q6"}) fill += SetItem(Local("o"), Text(n), Num(1));
    std::string wipe;
    for (const char* n : {"q1", "q2", "q3", "q4", "q5", "q6"}) wipe += Drop(DeleteItem(Local("o"), Text(n)));
    const std::string main = SetLocal("o", Literal({})) + fill + ForIn(Local("o"), "n", Say("round") + wipe, "a") +
                             fill + SetLocal("p", Num(0)) +
                             ForIn(Local("o"), "n", SetLocal("p", Local("p") + Num(1) + "    add.v.v\n"), "b") +
                             Show(Local("p"));
    EXPECT_EQ(RunOk(main), "round\n6\n");
}

TEST(JsFaultsEndToEnd, ForgedAndStaleIteratorsGetTheStackImbalanceReport) {
    const std::string forged = Drop(Op("@@ForInIteratorGetNext@@", {Num(5)}));
    const std::string stale = SetLocal("n", Op("@@ForInIterator@@", {Literal({{"a", Num(1)}})})) +
                              Drop(Op("@@ForInIteratorDelete@@", {Local("n")})) +
                              Drop(Op("@@ForInIteratorGetNext@@", {Local("n")}));
    for (const std::string& code : {forged, stale}) {
        const auto r = RunGame(Game(code + Say("not reached")));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.out.find("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("not reached"), std::string::npos);
    }
}

TEST(JsFaultsEndToEnd, BuiltInInstanceVariablesOnObjectsThatAreNoInstances) {
    // The room's creation code runs on the global object; a with over a plain object makes it
    // self; an object whose prototype is an instance reaches the instance's accessor pairs.
    // Instance variables read undefined and take no write there; the game's own (score) work.
    const std::string withBody = Show(Op("@@typeof@@", {"    push.v self.$x\n"})) + Num(3) + "    pop.v.v self.$x\n" +
                                 Show(Op("@@typeof@@", {"    push.v self.$x\n"}));
    const std::string main =
        Show(Op("@@typeof@@", {"    push.v self.$x\n"})) + Num(7) + "    pop.v.v self.$score\n" + Show("    push.v self.$score\n") +
        Literal({{"a", Num(1)}}) + "    pushenv w_end object\nw_body:\n" + withBody + "    popenv w_body\nw_end:\n" +
        SetLocal("f", ScriptRef(0)) + SetProp(Local("f"), "prototype", "    push.v global.$inst\n") +
        SetLocal("o", New(Local("f"))) + Show(Op("@@typeof@@", {Prop(Local("o"), "x")})) +
        SetProp(Local("o"), "x", Num(9)) + Show(Prop("    push.v global.$inst\n", "x"));
    const std::string d =
        "format 16\nname \"JsGame\"\nflags 0x8000\nvariable instance prototype\nvariable instance storage_\n"
        "variable instance a\nvariable global inst\nvariable local arguments\nvariable local f\nvariable local o\n"
        "script ctor ctor_code\ncode\n.code ctor_code\n    exit.i\n.code inst_create\n" +
        Op("@@This@@") + "    pop.v.v global.$inst\n    exit.i\n.code main\n" + main +
        "    exit.i\nend\nobjects\nobject obj_thing\n  event create code=inst_create\nend\n"
        "rooms\nroom r0 creation=main\n  instance obj_thing 12 0\nend\nroom_order r0\n";
    const auto r = RunGame(d);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "undefined\n7\nundefined\nundefined\nundefined\n12\n");
}

TEST(JsFaultsEndToEnd, BuiltInsCalledAsValuesWithFewerArgumentsReadUndefined) {
    // A built-in reached as a function object and called through callv, or as a getter, with
    // fewer arguments than its record declares: the missing ones read as undefined, and a
    // converter that refuses one names the built-in.
    const std::string fn = "    push.v global.$show_debug_message\n";
    const std::string globals = "variable global show_debug_message\nvariable global string_repeat\n";
    const std::string main = Drop(CallV(This(), fn)) + SetLocal("o", Literal({{"g", Accessor(fn, Undefined())}})) +
                             Drop(Prop(Local("o"), "g")) + Drop(CallV(This(), fn, {Text("one"), Text("two")})) +
                             Say("end");
    auto r = RunGame(Game(main, globals));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "undefined\nundefined\none\nend\n");

    r = RunGame(Game(Drop(CallV(This(), "    push.v global.$string_repeat\n", {Text("ab")})) + Say("not reached"), globals));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find("string_repeat argument 2 incorrect type (5)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not reached"), std::string::npos);
}

TEST(JsFaultsEndToEnd, TryHooksMustNameInstructionsOfTheEntry) {
    // A catch position inside an instruction's operand, and one past the code, are refused
    // when hooked; a handler whose code would misuse the stack is refused too.
    for (const char* position : {"    push.i 6\n    conv.i.v\n", "    push.i 4000\n    conv.i.v\n",
                                        "    push.i @bad\n    conv.i.v\n"}) {
        const std::string main = Drop(Op("@@try_hook@@", {position, Num(-1)})) + Say("hooked") + "    exit.i\nbad:\n" +
                                 "    conv.v.i\n    conv.i.v\n    popz.v\n    popz.v\n";
        const auto r = RunGame(Game(main));
        EXPECT_NE(r.exitCode, 0) << position;
        EXPECT_NE(r.out.find("is not an instruction of main"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("hooked"), std::string::npos);
    }
    // Unhooking more than was hooked, and finishing a catch or finally with nothing thrown, do
    // nothing.
    EXPECT_EQ(RunOk(Drop(Op("@@try_unhook@@")) + Drop(Op("@@finish_catch@@")) + Drop(Op("@@finish_finally@@")) +
                    Say("fine")),
              "fine\n");
}

}  // namespace
