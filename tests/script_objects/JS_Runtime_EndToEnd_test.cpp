// The object runtime through the real runner: games whose header switches it on run code
// shaped as the compiler emits it (literals, property access through object values, new,
// method calls through callv, for-in, try statements) in their first room's creation code.
#include <gtest/gtest.h>

#include <string>

#include "JS_Game.h"

using namespace js_game;
using e2e::Real;

namespace {

// Script 0 (a getter) answers 42; script 1 (a constructor) sets this.k = 41; script 2 (a method)
// answers this.k + 1; script 3 throws "boom"; script 4 (a constructor) throws; script 5 (a
// getter) throws.
const std::string kScripts =
    "script getter42 getter42_code\nscript ctor ctor_code\nscript method method_code\n"
    "script thrower thrower_code\nscript bad_ctor bad_ctor_code\nscript bad_getter bad_getter_code\n"
    "script setter setter_code\n";
const std::string kScriptCode = ".code getter42_code\n" + Num(42) + "    ret.v\n" +
                                ".code ctor_code\n" + SetProp(This(), "k", Num(41)) + "    exit.i\n" +
                                ".code method_code\n" + Prop(This(), "k") + Num(1) + "    add.v.v\n    ret.v\n" +
                                ".code thrower_code\n" + Drop(Op("@@throw@@", {Text("boom")})) + "    exit.i\n" +
                                ".code bad_ctor_code\n" + Drop(Op("@@throw@@", {Text("from a constructor")})) + "    exit.i\n" +
                                ".code bad_getter_code\n" + Drop(Op("@@throw@@", {Text("from a getter")})) + "    exit.i\n" +
                                ".code setter_code\n" + SetProp(This(), "k", "    push.v self.$argument0\n") + "    exit.i\n";

std::string RunMain(const std::string& main, const std::vector<std::string>& props = {}) {
    const auto r = RunGame(Game(main, kScripts, kScriptCode, props));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
}

std::string InOp(const std::string& name, const std::string& obj) { return Text(name) + obj + "    set.v.v in\n    conv.b.v\n"; }

TEST(JsRuntimeEndToEnd, LiteralsGettersLookupsAndDelete) {
    const std::string main =
        SetLocal("o", Literal({{"a", Num(1)}, {"g", Accessor(ScriptRef(0), Undefined())}})) +
        Show(Prop(Local("o"), "g")) + Show(Prop(Local("o"), "a")) +
        // in along the chain: own, inherited from Object.prototype, absent.
        Show(InOp("a", Local("o"))) + Show(InOp("toString", Local("o"))) + Show(InOp("nope", Local("o"))) +
        // A property added by a computed write, then deleted; a property without attributes
        // (the global object's NaN) is not deleted.
        SetItem(Local("o"), Text("zz"), Num(5)) + Show(Item(Local("o"), Text("zz"))) +
        Show(DeleteItem(Local("o"), Text("zz"))) + Show(Op("@@typeof@@", {Item(Local("o"), Text("zz"))})) +
        Show(DeleteProp(Op("@@GlobalScope@@"), "NaN")) + Show(Prop(Op("@@GlobalScope@@"), "NaN")) +
        // A literal that names a member twice reads the later one.
        Show(Prop(Literal({{"a", Num(1)}, {"a", Num(2)}}), "a"));
    EXPECT_EQ(RunMain(main, {"NaN"}), "42\n1\n1\n1\n0\n5\n1\nundefined\n0\nNaN\n2\n");
}

TEST(JsRuntimeEndToEnd, ComputedWritesReachSettersAndObjectWrapsAnyNumber) {
    // o = {get g() {return 42}, set g(v) {this.k = v}}; o["g"] = 5 runs the setter and keeps
    // the accessor; new Object(int64(5)) is a Number object, typeof "object", worth 5.
    const std::string main =
        SetLocal("o", Literal({{"g", Accessor(ScriptRef(0), ScriptRef(6))}})) + SetItem(Local("o"), Text("g"), Num(5)) +
        Show(Prop(Local("o"), "k")) + Show(Prop(Local("o"), "g")) +
        SetLocal("n", New(Prop(Op("@@GlobalScope@@"), "Object"), {Op("int64", {Num(5)})})) +
        Show(Op("@@typeof@@", {Local("n")})) + Show(CallV(Local("n"), Prop(Local("n"), "valueOf")));
    EXPECT_EQ(RunMain(main, {"Object", "valueOf"}), "5\n42\nobject\n5\n");
}

TEST(JsRuntimeEndToEnd, ScopedAccessMeetsAccessorPairs) {
    // A pair held by a local (scope -12) and by the global object (scope chain -11) reads as its
    // getter's result and takes writes through its setter.
    const std::string pair = Accessor(ScriptRef(0), ScriptRef(6));
    const std::string main = SetLocal("p", pair) + "    push.v jsscope.$p\n" + Show("") +
                             SetProp(Op("@@GlobalScope@@"), "zz", pair) + "    push.v scope.$zz\n" + Show("") +
                             Num(3) + "    pop.v.v scope.$zz\n" + Show(Prop(Op("@@GlobalScope@@"), "k"));
    EXPECT_EQ(RunMain(main), "42\n42\n3\n");
}

TEST(JsRuntimeEndToEnd, NewInstanceofAndMethodThroughCallv) {
    const std::string main =
        SetLocal("f", ScriptRef(1)) +
        // f.prototype.m = method; o = new f(); o.m()
        SetProp(Prop(Local("f"), "prototype"), "m", ScriptRef(2)) + SetLocal("o", New(Local("f"))) +
        Show(CallV(Local("o"), Prop(Local("o"), "m"))) +
        Show(Op("@@instanceof@@", {Local("f"), Local("o")})) +
        Show(Op("@@instanceof@@", {Local("f"), Literal({})})) + Show(Op("@@typeof@@", {Local("f")})) +
        Show(Op("@@typeof@@", {Local("o")}));
    EXPECT_EQ(RunMain(main), "42\n1\n0\nfunction\nobject\n");
}

TEST(JsRuntimeEndToEnd, ForInReportsSlotsElementsNamedThenPrototypesOnce) {
    // p = {a: 1, s: 7} is the prototype of o = new f(); o gets k (by the constructor), s (a slot
    // that shadows p's with another value) and zz (a slot); an array reports its elements, then
    // its named properties, never "length".
    const std::string names = Show(Local("n"));
    const std::string main =
        SetLocal("f", ScriptRef(1)) + SetLocal("p", Literal({{"a", Num(1)}, {"s", Num(7)}})) +
        SetProp(Local("f"), "prototype", Local("p")) + SetLocal("o", New(Local("f"))) +
        SetItem(Local("o"), Text("s"), Num(8)) + SetItem(Local("o"), Text("zz"), Num(9)) +
        ForIn(Local("o"), "n", names, "a") + Say("--") +
        SetLocal("r", Op("@@NewArray@@", {Num(10), Num(20)})) + SetItem(Local("r"), Text("qq"), Num(1)) +
        ForIn(Local("r"), "n", names, "b") + Say("--") +
        // Over null nothing runs; over a number its Number object (no enumerable property).
        ForIn(Op("@@delete@@", {Num(0)}), "n", names, "c");
    // Own slots s and zz (in slot order), the named k, then the prototype's a only; the
    // array's elements, then its named qq.
    EXPECT_EQ(RunMain(main), "s\nzz\nk\na\n--\n0\n1\nqq\n--\n");
}

TEST(JsRuntimeEndToEnd, TryCatchFinallyFromCalleeConstructorAndGetter) {
    const std::string fin = Say("finally");
    const std::string handler = Show(Local("e"));
    const std::string main =
        Try("t1", Drop(Op("thrower")), handler, fin) +
        Try("t2", Drop(New(ScriptRef(4))), handler, fin) +
        Try("t3", Drop(Prop(Literal({{"g", Accessor(ScriptRef(5), Undefined())}}), "g")), handler, fin) +
        // A runtime error is an Error object with its message.
        Try("t4", Drop(Prop(Undefined(), "a")),
            Show(Prop(Local("e"), "message")) + Show(Local("e")), fin) +
        // No exception: only the finally block runs; then a finally without a catch passes the
        // exception on to the outer handler.
        Try("t5", Say("no throw"), Say("not here"), fin) +
        Try("t6", Try("t7", Drop(Op("thrower")), Drop(Op("@@throw@@", {Local("e")})), Say("inner finally")),
            Show(Text("outer caught ") + Local("e") + "    add.v.v\n"), fin) +
        Say("after");
    EXPECT_EQ(RunMain(main),
              "boom\nfinally\nfrom a constructor\nfinally\nfrom a getter\nfinally\n"
              "Variable <unknown_object>.a(100002, -2147483648) cannot be resolved.\n"
              "TypeError: Variable <unknown_object>.a(100002, -2147483648) cannot be resolved.\nfinally\n"
              "no throw\nfinally\ninner finally\nouter caught boom\nfinally\nafter\n");
}

TEST(JsRuntimeEndToEnd, UncaughtTypeErrorEndsTheRunWithItsReport) {
    const auto r = RunGame(Game(Say("before") + Drop(Prop(Undefined(), "a")) + Say("not reached")));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find("before"), std::string::npos);
    EXPECT_EQ(r.out.find("not reached"), std::string::npos);
    EXPECT_NE(r.out.find("Unable to find a handler for exception TypeError: Variable <unknown_object>.a"), std::string::npos)
        << r.out;
}

TEST(JsRuntimeEndToEnd, APointerStoredUnderAnInternalNameIsNoFunction) {
    // o["[[Call_Cpp]]"] = ptr(...); o() throws TypeError "Invalid callv target #1": internal
    // properties are not script properties, and no call goes through a stored pointer.
    const std::string main =
        SetLocal("o", Literal({})) + SetItem(Local("o"), Text("[[Call_Cpp]]"), Op("ptr", {Num(4096)})) +
        Show(Op("@@typeof@@", {Local("o")})) +
        Try("t1", Drop(CallV(Local("o"), Local("o"))), Show(Prop(Local("e"), "message")), "") +
        // The name is an ordinary property: it enumerates and deletes as one.
        ForIn(Local("o"), "n", Show(Local("n")), "a") + Show(DeleteItem(Local("o"), Text("[[Call_Cpp]]")));
    EXPECT_EQ(RunMain(main), "object\nInvalid callv target #1\n[[Call_Cpp]]\n1\n");
}

TEST(JsRuntimeEndToEnd, OperatorsExistWithoutTheRuntimeAndPlainGamesRunAsBefore) {
    // Without the header flag the operators are registered (the ids of later families do not
    // move) and plain code runs; an object operand of typeof is still "object".
    const auto r = RunGame(Game(Show(Op("@@typeof@@", {Num(1)})) + Show(Op("@@typeof@@", {Op("@@This@@")})), "", "", {}, {},
                            false));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "number\nobject\n");
}

}  // namespace

TEST(JsRuntimeEndToEnd, ElementsAndFieldsOfLocalsReadAsThroughTheStack) {
    // a[n], s + a[n], o.a, s + o.a and o.a = x with every value held in a local (the interpreter's
    // short steps) against the same reads with the key or the object reached otherwise, over
    // real, text and missing elements and a field that stops holding a real.
    const auto add = [](const std::string& l, const std::string& r) { return l + r + "    add.v.v\n"; };
    std::string main = SetLocal("o", Op("@@NewArray@@", {Real(2.5), Text("x"), Num(7)})) + SetLocal("r", Num(10)) +
                       SetLocal("p", Literal({{"a", Num(1)}, {"b", Text("t")}}));
    for (int i = 0; i < 4; ++i) {
        main += SetLocal("n", Num(i)) + Show(Item(Local("o"), Local("n"))) + Show(Item(Local("o"), Num(i)));
        if (i != 1 && i != 3)
            main += Show(add(Local("r"), Item(Local("o"), Local("n")))) +
                    Show(add(Local("r"), Item(Local("o"), Num(i)))) + Show(add(Item(Local("o"), Local("n")), Num(1)));
    }
    // A key that is not a whole number, and a key held as text.
    main += SetLocal("n", Real(0.5)) + Show(Item(Local("o"), Local("n"))) + SetLocal("n", Text("2")) +
            Show(Item(Local("o"), Local("n")));
    main += Show(add(Local("r"), Prop(Local("p"), "a"))) + Show(add(Local("r"), Item(Local("p"), Text("a")))) +
            SetLocal("n", Real(4.25)) + SetProp(Local("p"), "a", Local("n")) + Show(Prop(Local("p"), "a")) +
            Show(Item(Local("p"), Text("a"))) + SetLocal("n", Text("now text")) + SetProp(Local("p"), "a", Local("n")) +
            Show(Prop(Local("p"), "a")) + Show(Prop(Local("p"), "b"));
    EXPECT_EQ(RunMain(main),
              "2.50\n2.50\n12.50\n12.50\n3.50\nx\nx\n7\n7\n17\n17\n8\nundefined\nundefined\nundefined\n7\n"
              "11\n11\n4.25\n4.25\nnow text\nt\n");
}

namespace {

// s = s + a[k] stored back into s, over a table of receivers, keys and starting sums: with s, a
// and k all in locals (the interpreter's one step) or with the key pushed where it is used (the
// words one by one). Reals add up and texts do; an undefined element is a fatal error, which the
// last case (a hole, a key past the end, below 0 or with a fraction) meets: both games end there
// alike.
std::string ElementSums(bool keyInLocal, const std::string& lastKey) {
    const auto add = [](const std::string& l, const std::string& r) { return l + r + "    add.v.v\n"; };
    const std::string global = Op("@@GlobalScope@@");
    struct Case {
        std::string setup;  // into local o, or nothing to keep the last
        std::string key, start;
    };
    const std::string values = SetLocal("o", Op("@@NewArray@@", {Real(2.5), Text("x"), Num(7)}));
    const std::vector<Case> table = {
        {values, Num(0), Num(10)},
        {"", Num(2), Real(0.25)},
        {"", Real(2.0), Num(10)},
        {"", Text("2"), Num(10)},
        {"", Num(1), Text("s")},
        {SetLocal("o", Literal({{"0.5", Num(3)}, {"-1", Num(4)}})), Real(0.5), Num(10)},
        {"", Num(-1), Num(10)},
        // an element behind a getter
        {SetLocal("o", Literal({{"0", Accessor(ScriptRef(0), Undefined())}, {"1", Num(5)}})), Num(0), Num(10)},
        {"", Num(1), Num(10)},
        {SetLocal("o", Undefined()), Num(0), Num(10)},
        {SetLocal("o", Text("abc")), Num(1), Text("s")},
        // [ , , 4]
        {SetLocal("o", New(Prop(global, "Array"), {Num(3)})) + SetItem(Local("o"), Num(2), Num(4)), Num(2), Num(10)},
        {"", lastKey, Num(10)},
    };
    std::string main;
    int tag = 0;
    for (const Case& c : table) {
        const std::string read = keyInLocal ? Local("n") : c.key;
        main += c.setup + (keyInLocal ? SetLocal("n", c.key) : "") + SetLocal("r", c.start) +
                Try("t" + std::to_string(tag++), SetLocal("r", add(Local("r"), Item(Local("o"), read))),
                    Show(Local("e")), "") +
                Show(Local("r"));
    }
    const auto r = RunGame(Game(main, kScripts, kScriptCode, {"Array"}));
    return r.out + "exit " + std::to_string(r.exitCode) + "\n";
}

}  // namespace

TEST(JsRuntimeEndToEnd, ElementsSummedIntoALocalAsThroughTheStack) {
    for (const std::string& last : {Num(0), Num(3), Num(-1), Real(2.5)}) {
        const std::string fused = ElementSums(true, last);
        EXPECT_EQ(fused, ElementSums(false, last));
        EXPECT_EQ(fused.substr(0, 23), "12.50\n7.25\n17\n17\nsx\n13\n") << fused;
        EXPECT_NE(fused.find("DoAdd"), std::string::npos) << fused;
    }
}

// A creation code that drops tens of megabytes of Arrays collects them before it ends; what data
// structures hold (a list's value, a map's value, a grid's cell) is kept through the collections.
TEST(JsRuntimeEndToEnd, DataStructuresKeepTheirObjectsThroughCollectionsOfALongEvent) {
    const auto loop = [](const std::string& var, int count, const std::string& body, const std::string& tag) {
        return SetLocal(var, Num(0)) + tag + ":\n" + Local(var) + Num(count) + "    set.v.v lt\n    bf " + tag +
               "_end\n" + body + SetLocal(var, Local(var) + Num(1) + "    add.v.v\n") + "    b " + tag + "\n" + tag +
               "_end:\n";
    };
    const std::string push = Drop(CallV(Local("arr"), Prop(Local("arr"), "push"), {Local("i")}));
    const std::string main =
        SetLocal("l", Op("ds_list_create")) + Drop(Op("ds_list_add", {Local("l"), Literal({{"v", Num(7)}})})) +
        SetLocal("mp", Op("ds_map_create")) +
        Drop(Op("ds_map_add", {Local("mp"), Text("k"), Literal({{"v", Num(8)}})})) +
        SetLocal("gr", Op("ds_grid_create", {Num(2), Num(2)})) +
        Drop(Op("ds_grid_set", {Local("gr"), Num(1), Num(1), Literal({{"v", Num(9)}})})) +
        // 60 Arrays of 60,000 values, each dropped for the next: 60 megabytes and more.
        loop("r", 60, SetLocal("arr", Op("@@NewArray@@")) + loop("i", 60000, push, "fill"), "round") +
        Show(Prop(Op("ds_list_find_value", {Local("l"), Num(0)}), "v")) +
        Show(Prop(Op("ds_map_find_value", {Local("mp"), Text("k")}), "v")) +
        Show(Prop(Op("ds_grid_get", {Local("gr"), Num(1), Num(1)}), "v")) + Show(Prop(Local("arr"), "length"));
    const auto r = RunGame(Game(main, "", "", {"v", "push"}, {"l", "mp", "gr", "arr", "i"}));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "7\n8\n9\n60000\n");
}
