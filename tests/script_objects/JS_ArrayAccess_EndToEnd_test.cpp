// Arrays and accessors met together through the real runner: frozen Arrays under the writes of
// their length, element reads of Arrays however they were filled, elements defined with
// getters, and the generic members called on objects whose properties have members of
// Array.prototype as getters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JS_Game.h"

using namespace js_game;
using e2e::Real;

namespace {

std::string Global() { return Op("@@GlobalScope@@"); }
std::string G(const std::string& name) { return Prop(Global(), name); }
// obj.name(args); obj is evaluated twice: pass a pure expression.
std::string M(const std::string& obj, const std::string& name, const std::vector<std::string>& args = {}) {
    return CallV(obj, Prop(obj, name), args);
}
std::string Arr(const std::vector<std::string>& elements) { return Op("@@NewArray@@", elements); }
// Array.prototype.name.call(self, args)
std::string ProtoCall(const std::string& name, const std::string& self, const std::vector<std::string>& args = {}) {
    const std::string member = Prop(Prop(G("Array"), "prototype"), name);
    std::vector<std::string> all{self};
    all.insert(all.end(), args.begin(), args.end());
    return CallV(member, Prop(member, "call"), all);
}

// Script 0, a callback of map, answers its argument times 2; script 1 (a getter) answers 5,
// script 2 (a getter) this.length; script 3 shows its argument and answers 1; script 4 answers
// the sum of its two arguments, script 5 their difference; script 6 (a getter) throws; script 7
// (a getter) cuts this to one element and answers 5.
const std::string kScripts =
    "script dbl dbl_code\nscript five five_code\nscript len len_code\nscript say say_code\n"
    "script add add_code\nscript sub sub_code\nscript boom boom_code\nscript cut cut_code\n";
const std::string kScriptCode =
    ".code dbl_code\n    push.v self.$argument0\n" + Num(2) + "    mul.v.v\n    ret.v\n" + ".code five_code\n" +
    Num(5) + "    ret.v\n" + ".code len_code\n" + Prop(This(), "length") + "    ret.v\n" + ".code say_code\n" +
    Show("    push.v self.$argument0\n") + Num(1) + "    ret.v\n" +
    ".code add_code\n    push.v self.$argument0\n    push.v self.$argument1\n    add.v.v\n    ret.v\n" +
    ".code sub_code\n    push.v self.$argument1\n    push.v self.$argument0\n    sub.v.v\n    ret.v\n" +
    ".code boom_code\n" + Drop(Op("@@throw@@", {Text("from a getter")})) + "    exit.i\n" + ".code cut_code\n" +
    SetProp(This(), "length", Num(1)) + Num(5) + "    ret.v\n";
const std::vector<std::string> kNames = {
    "Array", "Object", "freeze",      "push",    "join",    "call",        "map",   "defineProperty", "get", "filter",
    "every", "reduce", "reduceRight", "forEach", "indexOf", "lastIndexOf", "slice", "concat",         "sort"};

std::string RunJs(const std::string& main, const std::vector<std::string>& locals = {}) {
    const auto r = RunGame(Game(main, kScripts, kScriptCode, kNames, locals));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
}

// Each write of "length" that an Array takes, and the push that ends with one, leave a frozen
// Array as it was (push still answers the length it would have made); the same writes on an
// Array that is not frozen change it.
TEST(JsArrayAccessEndToEnd, AFrozenArrayKeepsItsLength) {
    struct Case {
        std::string write;         // on the Array in local r
        std::string open, frozen;  // r.length and r.join() after it, not frozen and frozen
    };
    const std::vector<Case> table = {
        {Show(M(Local("r"), "push", {Num(3)})), "3\n3\n1,2,3\n", "3\n2\n1,2\n"},
        {Show(M(Local("r"), "push", {Num(3), Num(4)})), "4\n4\n1,2,3,4\n", "4\n2\n1,2\n"},
        {SetProp(Local("r"), "length", Num(0)), "0\n\n", "2\n1,2\n"},
        {SetItem(Local("r"), Text("length"), Num(5)), "5\n1,2,,,\n", "2\n1,2\n"},
        {Show(ProtoCall("push", Local("r"), {Num(3)})), "3\n3\n1,2,3\n", "3\n2\n1,2\n"},
    };
    for (const Case& c : table) {
        for (const bool freeze : {false, true}) {
            const std::string main = SetLocal("r", Arr({Num(1), Num(2)})) +
                                     (freeze ? Drop(M(G("Object"), "freeze", {Local("r")})) : "") + c.write +
                                     Show(Prop(Local("r"), "length")) + Show(M(Local("r"), "join"));
            EXPECT_EQ(RunJs(main), freeze ? c.frozen : c.open) << c.write;
        }
    }
}

// a[k] of an Array however it was filled (a literal, push, stores by key, map) where the next
// words take it: as a call's argument, into an
// operation, into a comparison, into a local (whose attributes a scoped delete shows: true for an
// element stored with C, as the words leave it), and returned. The Array and the key held in
// locals (the interpreter's one step) answer as the key pushed where it is used (the words one
// by one).
TEST(JsArrayAccessEndToEnd, ElementReadsFromLocalsAnswerAsTheWords) {
    const std::vector<std::string> fills = {
        SetLocal("ar", Arr({Num(4), Num(7)})),
        SetLocal("ar", Arr({})) + Drop(M(Local("ar"), "push", {Num(4)})) + Drop(M(Local("ar"), "push", {Num(7)})),
        SetLocal("ar", New(G("Array"), {Num(2)})) + SetItem(Local("ar"), Num(0), Num(4)) +
            SetItem(Local("ar"), Num(1), Num(7)),
        SetLocal("ar", M(Arr({Num(2), Real(3.5)}), "map", {ScriptRef(0)})),
    };
    for (const bool oneStep : {true, false}) {
        const std::string element = Local("ar") + (oneStep ? Local("kk") : Num(1)) + "    push.v objectkey.$k\n";
        const std::string reads = Show(element) + Show(element + Num(3) + "    mul.v.v\n") +
                                  Show(element + Num(5) + "    set.v.v gt\n    conv.b.v\n") + SetLocal("x", element) +
                                  Show(Local("x")) + Show("    pop.v.del jsscope.$x\n    conv.b.v\n") +
                                  Show(Op("@@typeof@@", {Local("x")}));
        for (size_t i = 0; i < fills.size(); ++i) {
            const std::string main = fills[i] + SetLocal("kk", Num(1)) + reads;
            EXPECT_EQ(RunJs(main, {"ar", "kk", "x"}), "7\n21\n1\n7\n1\nundefined\n")
                << i << (oneStep ? " one step" : " words");
        }
    }
}

// Elements of an Array defined with a getter (Object.defineProperty) read as what the getter
// answers, called with the Array as this, whichever way the read comes: by a number key pushed
// where it is used or held in a local (alone, or summed into a local in one step), by a text key,
// and through join.
TEST(JsArrayAccessEndToEnd, ElementsDefinedWithGettersReadThroughThem) {
    const auto getter = [](const std::string& index, int script) {
        return Drop(
            M(G("Object"), "defineProperty", {Local("ar"), Text(index), Literal({{"get", ScriptRef(script)}})}));
    };
    const std::string main = SetLocal("ar", Arr({Num(1), Num(2)})) + getter("0", 1) + getter("1", 2) +
                             SetLocal("kk", Num(0)) + SetLocal("x", Num(10)) + Show(Item(Local("ar"), Num(0))) +
                             Show(Item(Local("ar"), Num(0)) + Num(1) + "    add.v.v\n") +
                             Show(Item(Local("ar"), Local("kk")) + Num(1) + "    add.v.v\n") +
                             SetLocal("x", Local("x") + Item(Local("ar"), Local("kk")) + "    add.v.v\n") +
                             Show(Local("x")) + Show(Item(Local("ar"), Num(1))) + Show(Item(Local("ar"), Text("0"))) +
                             Show(M(Local("ar"), "join"));
    EXPECT_EQ(RunJs(main, {"ar", "kk", "x"}), "5\n6\n6\n15\n2\n5\n5,2\n");
}

// Defines element index of the Array in local ar with script's function as its getter.
std::string DefineGetter(const std::string& index, int script) {
    return Drop(M(G("Object"), "defineProperty", {Local("ar"), Text(index), Literal({{"get", ScriptRef(script)}})}));
}

// The members that read the element storage themselves see an element defined with a getter as
// what the getter answers, with the Array as this (this.length: 3, where concat's new Array
// would answer 4): in callback arguments and the first accumulator, the searches, the copies
// and the sorts.
TEST(JsArrayAccessEndToEnd, MembersReadElementsDefinedWithGettersThroughThem) {
    const std::string ar = Local("ar");
    const std::vector<std::pair<std::string, std::string>> table = {
        {Show(M(M(ar, "map", {ScriptRef(0)}), "join")), "10,4,6\n"},
        {Show(M(M(ar, "filter", {ScriptRef(0)}), "join")), "5,2,3\n"},
        {Drop(M(ar, "forEach", {ScriptRef(3)})), "5\n2\n3\n"},
        {Drop(M(ar, "every", {ScriptRef(3)})), "5\n2\n3\n"},
        {Show(M(ar, "reduce", {ScriptRef(4)})), "10\n"},
        {Show(M(ar, "reduceRight", {ScriptRef(4)})), "10\n"},
        {Show(M(ar, "reduce", {ScriptRef(4), Num(100)})), "110\n"},
        {Show(M(ar, "indexOf", {Num(5)})) + Show(M(ar, "indexOf", {Num(3)})), "0\n2\n"},
        {Show(M(ar, "lastIndexOf", {Num(5)})) + Show(M(ar, "lastIndexOf", {Num(3)})), "0\n2\n"},
        {Show(M(M(ar, "concat", {Arr({Num(7)})}), "join")), "5,2,3,7\n"},
        {Show(M(M(Arr({Num(7)}), "concat", {ar}), "join")), "7,5,2,3\n"},
        {Show(M(M(ar, "slice", {Num(0)}), "join")), "5,2,3\n"},
        {Show(M(M(ar, "sort"), "join")) + Show(Item(ar, Num(2))), "2,3,5\n5\n"},
        {Show(M(M(ar, "sort", {ScriptRef(5)}), "join")), "5,3,2\n"},
    };
    for (const auto& [code, expected] : table) {
        const std::string main =
            SetLocal("ar", Arr({Num(1), Num(2), Num(9)})) + DefineGetter("0", 1) + DefineGetter("2", 2) + code;
        EXPECT_EQ(RunJs(main, {"ar"}), expected) << code;
    }
}

// A getter that throws stops the member there: the exception reaches the script's catch, the
// callbacks after it do not run and a sort leaves the Array as it was.
TEST(JsArrayAccessEndToEnd, AThrowingElementGetterStopsTheMember) {
    const std::string ar = Local("ar");
    const std::vector<std::pair<std::string, std::string>> table = {
        {Drop(M(ar, "forEach", {ScriptRef(3)})), "1\n"},
        {Drop(M(ar, "map", {ScriptRef(3)})), "1\n"},
        {Drop(M(ar, "reduceRight", {ScriptRef(4)})), ""},
        {Show(M(ar, "indexOf", {Num(3)})), ""},
        {Show(M(ar, "lastIndexOf", {Num(1)})), ""},
        {Show(M(M(ar, "concat"), "join")), ""},
        {Show(M(M(ar, "sort"), "join")), ""},
    };
    for (const auto& [code, expected] : table) {
        const std::string main = SetLocal("ar", Arr({Num(1), Num(2), Num(3)})) + DefineGetter("1", 6) +
                                 Try("t", code + Say("not reached"), Show(Local("e")), "") + Show(Item(ar, Num(0))) +
                                 Show(Item(ar, Num(2)));
        EXPECT_EQ(RunJs(main, {"ar"}), expected + "from a getter\n1\n3\n") << code;
    }
}

// A getter that cuts its Array of eight to one element (its storage then shrinks) while a member
// reads the storage: the member reads no slot past the new end (the searches go on from there,
// the sort takes the slots gone as absent).
TEST(JsArrayAccessEndToEnd, AGetterThatShortensItsArrayEndsTheReadsThere) {
    const std::string ar = Local("ar");
    const auto eight = [](const std::string& first) {
        return SetLocal("ar",
                        Arr({Num(first == "cut" ? 0 : 7), Num(8), Num(9), Num(9), Num(9), Num(9), Num(9), Num(0)}));
    };
    const std::vector<std::pair<std::string, std::string>> table = {
        {eight("") + DefineGetter("7", 7) + Show(M(ar, "lastIndexOf", {Num(7)})) + Show(Prop(ar, "length")), "0\n1\n"},
        {eight("cut") + DefineGetter("0", 7) + Drop(M(ar, "sort")) + Show(Item(ar, Num(0))), "5\n"},
        {eight("cut") + DefineGetter("0", 7) + Drop(M(ar, "forEach", {ScriptRef(3)})) +
             Show(M(ar, "indexOf", {Num(8)})),
         "5\n-1\n"},
    };
    for (const auto& [code, expected] : table) EXPECT_EQ(RunJs(code, {"ar"}), expected) << code;
}

// A member of Array.prototype standing as the getter of a property that it reads itself calls
// itself without end: the nesting stops with the report of a stack overflow, and the game ends
// there with the fatal error's exit code rather than the runner overflowing its stack.
TEST(JsArrayAccessEndToEnd, NativesNestingThroughGettersWithoutEndStop) {
    const std::string proto = Prop(G("Array"), "prototype");
    const std::vector<std::string> table = {
        // join reads "length", whose getter is push, which reads "length"...
        SetLocal("p", Literal({{"0", Text("a")}, {"length", Accessor(Prop(proto, "push"), Undefined())}})) +
            Show(ProtoCall("join", Local("p"))),
        // join reads element 0, whose getter is join...
        SetLocal("p", Literal({{"0", Accessor(Prop(proto, "join"), Undefined())}, {"length", Num(1)}})) +
            Show(ProtoCall("join", Local("p"))),
    };
    for (const std::string& code : table) {
        const auto r = RunGame(Game(code + Say("not reached"), kScripts, kScriptCode, kNames));
        EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
        EXPECT_NE(r.out.find("Stack overflow: runs nested more than 200 deep in main"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("not reached"), std::string::npos);
    }
}

}  // namespace
