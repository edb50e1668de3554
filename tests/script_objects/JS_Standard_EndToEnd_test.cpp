// The standard objects Object, Function and Array and the global object through the real
// runner: games with the object runtime call their members through callv, as compiled code
// does, and print what they answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JS_Game.h"

using namespace js_game;

namespace {

std::string Global() { return Op("@@GlobalScope@@"); }
// A global property (the standard constructors and functions).
std::string G(const std::string& name) { return Prop(Global(), name); }
// obj.name(args); obj is evaluated twice (for the function and as this): pass a pure expression.
std::string M(const std::string& obj, const std::string& name, const std::vector<std::string>& args = {}) {
    return CallV(obj, Prop(obj, name), args);
}
// A global function called as compiled code calls it.
std::string Fn(const std::string& name, const std::vector<std::string>& args = {}) { return CallV(Global(), G(name), args); }
std::string Arr(const std::vector<std::string>& elements) { return Op("@@NewArray@@", elements); }
// null: Object.getPrototypeOf(Object.prototype).
std::string Null() { return M(G("Object"), "getPrototypeOf", {Prop(G("Object"), "prototype")}); }
std::string TypeOf(const std::string& v) { return Op("@@typeof@@", {v}); }
// v === null, as a value.
std::string IsNull(const std::string& v) { return v + Null() + "    set.v.v js_seq\n    conv.b.v\n"; }
std::string Arg(int i) { return "    push.v self.$argument" + std::to_string(i) + "\n"; }
// try { body } catch (e) { print e }
std::string Catch(const std::string& tag, const std::string& body) { return Try(tag, body, Show(Local("e")), ""); }

// Script 0 doubles its argument, 1 answers argument > 2, 2 adds its two arguments, 3 orders
// descending, 4 empties the Array in global arr and counts its calls in global calls.
const std::string kScripts =
    "variable global arr\nvariable global calls\n"
    "script dbl dbl_code\nscript gt2 gt2_code\nscript add add_code\nscript desc desc_code\nscript emptier emptier_code\n";
const std::string kScriptCode =
    ".code dbl_code\n" + Arg(0) + Num(2) + "    mul.v.v\n    ret.v\n" +
    ".code gt2_code\n" + Arg(0) + Num(2) + "    set.v.v gt\n    conv.b.v\n    ret.v\n" +
    ".code add_code\n" + Arg(0) + Arg(1) + "    add.v.v\n    ret.v\n" +
    ".code desc_code\n" + Arg(1) + Arg(0) + "    sub.v.v\n    ret.v\n" +
    ".code emptier_code\n" + SetProp("    push.v global.$arr\n", "length", Num(0)) +
    "    push.v global.$calls\n" + Num(1) + "    add.v.v\n    pop.v.v global.$calls\n" + Num(0) + "    ret.v\n";

const std::vector<std::string> kNames = {"Object",
                                         "Array",
                                         "Function",
                                         "RegExp",
                                         "join",
                                         "sort",
                                         "push",
                                         "pop",
                                         "shift",
                                         "unshift",
                                         "concat",
                                         "slice",
                                         "splice",
                                         "reverse",
                                         "indexOf",
                                         "lastIndexOf",
                                         "every",
                                         "some",
                                         "forEach",
                                         "map",
                                         "filter",
                                         "reduce",
                                         "reduceRight",
                                         "toString",
                                         "call",
                                         "apply",
                                         "getPrototypeOf",
                                         "parseInt",
                                         "parseFloat",
                                         "isNaN",
                                         "isFinite",
                                         "encodeURI",
                                         "zt",
                                         "resource",
                                         "keys",
                                         "getOwnPropertyNames",
                                         "create",
                                         "defineProperty",
                                         "freeze",
                                         "isFrozen",
                                         "isExtensible",
                                         "preventExtensions",
                                         "hasOwnProperty",
                                         "isPrototypeOf",
                                         "propertyIsEnumerable",
                                         "x",
                                         "isArray",
                                         "toLocaleString",
                                         "getOwnPropertyDescriptor",
                                         "value",
                                         "seal",
                                         "isSealed",
                                         "writable",
                                         "bind",
                                         "test",
                                         "decodeURIComponent",
                                         "charAt"};

std::string RunJs(const std::string& main) {
    const auto r = RunGame(Game(main, kScripts, kScriptCode, kNames));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
}

TEST(JsStandardEndToEnd, RegExpAndTheURIFunctionsAreStubs) {
    // Constructing or calling RegExp, its prototype's members and the four URI functions all
    // throw the same ReferenceError.
    const std::string proto = Prop(G("RegExp"), "prototype");
    const std::string main =
        Catch("t1", Drop(New(G("RegExp"), {Text("a+")}))) + Catch("t2", Drop(Fn("RegExp", {Text("a+")}))) +
        Catch("t3", Drop(M(proto, "test", {Text("a")}))) + Catch("t4", Drop(Fn("encodeURI", {Text("a b")}))) +
        Catch("t5", Drop(Fn("decodeURIComponent", {Text("a%20b")})));
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += "ReferenceError: unimplemented function\n";
    EXPECT_EQ(RunJs(main), expected);
}

TEST(JsStandardEndToEnd, ArrayConstructionJoinAndConcat) {
    const std::string main =
        SetLocal("a", New(G("Array"), {Num(3)})) + Show(Prop(Local("a"), "length")) +
        SetItem(Local("a"), Num(0), Num(1)) + SetItem(Local("a"), Num(2), Num(3)) +
        // No separator after the absent element 1.
        Show(M(Local("a"), "join")) +
        Show(M(New(G("Array"), {Num(3), Num(4)}), "join", {Text("-")})) +
        Show(Prop(Fn("Array", {Num(7)}), "length")) + Show(Prop(New(G("Array"), {Text("5")}), "length")) +
        Show(M(Arr({Num(1), Num(2)}), "join", {Undefined()})) +
        SetLocal("c", M(Arr({Num(1)}), "concat", {Num(2), Arr({Num(3), Num(4)})})) + Show(M(Local("c"), "join")) +
        Show(TypeOf(Item(Local("c"), Num(1)))) +
        // A hole of a concatenated Array closes up.
        Show(M(Arr({}), "concat", {Local("a")})) + Show(M(M(Arr({}), "concat", {Local("a")}), "join")) +
        Show(M(G("Array"), "isArray", {Local("a")})) + Show(M(G("Array"), "isArray", {Literal({})})) +
        Show(M(Arr({Num(1), Arr({Num(2), Num(3)})}), "toString")) +
        Catch("t1", Drop(New(G("Array"), {Num(20000000)})));
    EXPECT_EQ(RunJs(main), "3\n1,3\n3-4\n7\n5\n1undefined2\n1,2,3,4\nstring\n1,3\n1,3\n1\n0\n1,2,3\n"
                         "RangeError: NoMessage\n");
}

TEST(JsStandardEndToEnd, ArrayMutatorsInPlace) {
    const std::string abc = Arr({Text("a"), Text("b"), Text("c")});
    const std::string main =
        // splice removes and inserts; slice copies ranges, negative positions from the end.
        SetLocal("a", abc) + SetLocal("r", M(Local("a"), "splice", {Num(1), Num(1)})) + Show(M(Local("r"), "join")) +
        Show(M(Local("a"), "join")) +
        Drop(M(Local("a"), "splice", {Num(1), Num(0), Text("x"), Text("y")})) + Show(M(Local("a"), "join")) +
        Show(M(M(Local("a"), "slice", {Num(1)}), "join")) + Show(M(M(Local("a"), "slice", {Num(-2)}), "join")) +
        Show(M(M(Local("a"), "slice", {Num(0), Num(-3)}), "join")) +
        // push answers the new length, pop the last element; pop of an empty Array changes nothing.
        SetLocal("n", Arr({})) + Show(M(Local("n"), "push", {Num(1), Num(2)})) + Show(M(Local("n"), "pop")) +
        Drop(M(Local("n"), "pop")) + Drop(M(Local("n"), "pop")) + Show(Prop(Local("n"), "length")) +
        // shift, unshift (its elements take writes like any other), reverse.
        SetLocal("r", Arr({Num(1), Num(2), Num(3)})) + Show(M(Local("r"), "shift")) +
        Show(M(Local("r"), "unshift", {Num(0)})) + SetItem(Local("r"), Num(0), Num(9)) + Show(M(Local("r"), "join")) +
        Drop(M(Local("r"), "reverse")) + Show(M(Local("r"), "join")) +
        // indexOf and lastIndexOf: strict equality; a negative start finds nothing; the start is
        // an integer whatever its kind.
        SetLocal("f", Arr({Num(1), Num(2), Num(3), Num(1)})) + Show(M(Local("f"), "indexOf", {Num(1)})) +
        Show(M(Local("f"), "indexOf", {Num(1), Num(-1)})) + Show(M(Local("f"), "indexOf", {Num(3), Text("1")})) +
        Show(M(Local("f"), "indexOf", {Text("1")})) + Show(M(Local("f"), "lastIndexOf", {Num(1)})) +
        Show(M(Local("f"), "lastIndexOf", {Num(1), Num(2)})) +
        // Generic members work on any object with a length.
        SetLocal("o", Literal({{"length", Num(2)}, {"0", Text("p")}, {"1", Text("q")}})) +
        Show(M(Prop(Prop(G("Array"), "prototype"), "join"), "call", {Local("o"), Text("+")})) +
        Show(M(Prop(Prop(G("Array"), "prototype"), "push"), "call", {Local("o"), Text("r")})) +
        Show(Item(Local("o"), Text("2")));
    EXPECT_EQ(RunJs(main), "b\na,c\na,x,y,c\nx,y,c\ny,c\na\n2\n2\n0\n1\n3\n9,2,3\n3,2,9\n0\n-1\n2\n-1\n3\n0\n"
                           "p+q\n3\nr\n");
}

TEST(JsStandardEndToEnd, MethodsCalledInALoopSeeEveryChange) {
    // The same call site, run over and over (the loop's shape), finds push again after the
    // prototype's member is replaced, after the Array gets a member of its own and for another
    // Array at the same site. charAt answers characters past ASCII, positions with a fraction or
    // outside the text, and a position given as text.
    const std::string pushOne = Show(M(Local("n"), "push", {Num(5)}));
    const std::string main =
        SetLocal("f", Prop(Prop(G("Array"), "prototype"), "push")) + SetLocal("n", Arr({})) + pushOne + pushOne +
        SetProp(Prop(G("Array"), "prototype"), "push", ScriptRef(0)) + pushOne + Show(Prop(Local("n"), "length")) +
        SetProp(Local("n"), "push", ScriptRef(1)) + pushOne + Show(Prop(Local("n"), "length")) +
        // Back to the standard push: the Array's own member still comes first.
        SetProp(Prop(G("Array"), "prototype"), "push", Local("f")) + pushOne + SetLocal("r", Arr({Num(7)})) +
        SetLocal("n", Local("r")) + pushOne + Show(Item(Local("r"), Num(1))) + SetLocal("o", Text("h\xc3\xa9llo")) +
        Show(M(Local("o"), "charAt", {Num(1)})) + SetLocal("o", Text("abc")) +
        Show(M(Local("o"), "charAt", {e2e::Real(1.7)})) + Show(M(Local("o"), "charAt", {Num(-1)})) +
        Show(M(Local("o"), "charAt", {Num(3)})) + Show(M(Local("o"), "charAt", {Text("2")})) +
        Show(M(Local("o"), "charAt", {Num(0)}));
    EXPECT_EQ(RunJs(main), "1\n2\n10\n2\n1\n2\n1\n2\n5\n\xc3\xa9\nb\n\n\nc\na\n");
}

// Method calls on a receiver held in a local (o.m(x): the interpreter's one step for the call)
// and the same calls on a receiver read from an argument (the words one by one), one call site
// each, run over every receiver of a table: Arrays, one with holes, a frozen one, an object
// that borrows push, one whose push is a getter (of a script answering its argument), texts, a String object, a number
// and undefined; then with the standard members replaced by scripts. Both games print the same.
std::string MethodSites(bool local) {
    const std::string self = local ? Local("o") : Arg(0), arg = local ? Local("n") : Arg(1);
    const std::string take = local ? SetLocal("o", Arg(0)) + SetLocal("n", Arg(1)) : "";
    const std::string scripts =
        "script push_site push_site_code\nscript push_drop push_drop_code\n"
        "script charat_site charat_site_code\nscript pop_site pop_site_code\n"
        "script getter_fn getter_fn_code\nscript echo echo_code\n";
    const std::string code = ".code push_site_code locals=10\n" + take + M(self, "push", {arg}) + "    ret.v\n" +
                             ".code push_drop_code locals=10\n" + take + Drop(M(self, "push", {arg})) +
                             Prop(self, "length") + "    ret.v\n" + ".code charat_site_code locals=10\n" + take +
                             M(self, "charAt", {arg}) + "    ret.v\n" + ".code pop_site_code locals=10\n" + take +
                             M(self, "pop") + "    ret.v\n" + ".code getter_fn_code\n" + ScriptRef(10) + "    ret.v\n" +
                             ".code echo_code\n" + Arg(0) + "    ret.v\n";
    int tag = 0;
    // The site called with receiver p (made anew by its expression) and the argument; then p's
    // length.
    const auto call = [&](const std::string& site, const std::string& receiver, const std::string& value) {
        const std::string t = "c" + std::to_string(tag++);
        return SetLocal("p", receiver) + Catch(t + "a", Show(Op(site, {Local("p"), value}))) +
               Catch(t + "b", Show(Prop(Local("p"), "length")));
    };
    const std::vector<std::string> receivers = {
        Arr({Num(1)}),
        Arr({}),
        New(G("Array"), {Num(3)}),
        M(G("Object"), "freeze", {Arr({Num(1)})}),
        Literal({{"push", Prop(Prop(G("Array"), "prototype"), "push")}, {"length", Num(1)}}),
        Literal({{"push", Accessor(ScriptRef(9), Undefined())}}),
        Text("abc"),
        Text("h\xc3\xa9llo"),
        New(G("String"), {Text("xyz")}),
        Num(12),
        Undefined(),
    };
    std::string main;
    for (const std::string& r : receivers) {
        for (const std::string& value : {Num(5), Text("s")}) main += call("push_site", r, value);
        main += call("push_drop", r, Num(7)) + call("pop_site", r, Num(0));
        for (const std::string& value : {Num(1), e2e::Real(1.7), Num(-1), Num(3), Text("2"), Num(0)})
            main += call("charat_site", r, value);
    }
    // Members replaced by scripts (dbl), then an own member of the Array.
    main += SetProp(Prop(G("Array"), "prototype"), "push", ScriptRef(0)) +
            SetProp(Prop(G("String"), "prototype"), "charAt", ScriptRef(0)) + call("push_site", Arr({}), Num(4)) +
            call("charat_site", Text("abc"), Num(4)) + SetLocal("r", Arr({})) +
            SetProp(Local("r"), "push", ScriptRef(1)) + call("push_site", Local("r"), Num(4)) +
            call("push_drop", Local("r"), Num(1));
    std::vector<std::string> names = kNames;
    names.push_back("String");
    const auto r = RunGame(Game(main, kScripts + scripts, kScriptCode + code, names));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
}

TEST(JsStandardEndToEnd, MethodCallsOnLocalsAnswerAsTheWordsDo) {
    const std::string fused = MethodSites(true);
    EXPECT_EQ(fused, MethodSites(false));
    // The first answers of the table, to show that it ran: a number and a text pushed into [1].
    EXPECT_EQ(fused.substr(0, 8), "2\n2\n2\n2\n") << fused;
    EXPECT_NE(fused.find("TypeError"), std::string::npos) << fused;
}

TEST(JsStandardEndToEnd, SortAndTheCallbackMembers) {
    const std::string main =
        // Default order: as strings by bytes, undefined last; a comparison function; sort(undefined).
        Show(M(M(Arr({Num(10), Num(9), Num(1), Undefined(), Text("b"), Text("B")}), "sort"), "join")) +
        Show(M(M(Arr({Num(3), Num(1), Num(2)}), "sort", {ScriptRef(3)}), "join")) +
        Catch("t1", Drop(M(Arr({Num(1)}), "sort", {Undefined()}))) +
        // every and some on an empty Array; map keeps holes; filter compacts.
        Show(M(Arr({}), "every", {ScriptRef(1)})) + Show(M(Arr({}), "some", {ScriptRef(1)})) +
        Show(M(Arr({Num(3), Num(4)}), "every", {ScriptRef(1)})) + Show(M(Arr({Num(1), Num(4)}), "every", {ScriptRef(1)})) +
        SetLocal("a", New(G("Array"), {Num(4)})) + SetItem(Local("a"), Num(1), Num(5)) + SetItem(Local("a"), Num(3), Num(6)) +
        SetLocal("m", M(Local("a"), "map", {ScriptRef(0)})) + Show(Prop(Local("m"), "length")) +
        Show(M(Local("m"), "join")) + Show(M(Local("m"), "hasOwnProperty", {Num(0)})) +
        Show(M(M(Arr({Num(1), Num(2), Num(3), Num(4)}), "filter", {ScriptRef(1)}), "join")) +
        // reduce and reduceRight, with and without a start; an empty Array without a start.
        Show(M(Arr({}), "reduce", {ScriptRef(2), Num(5)})) + Show(M(Arr({Num(1), Num(2), Num(3)}), "reduce", {ScriptRef(2)})) +
        Show(M(Arr({Text("a"), Text("b"), Text("c")}), "reduceRight", {ScriptRef(2)})) +
        Show(M(Arr({Text("a"), Text("b")}), "reduce", {ScriptRef(2), Text(">")})) +
        Catch("t2", Drop(M(Arr({}), "reduce", {ScriptRef(2)}))) + Catch("t3", Drop(M(Arr({}), "reduceRight", {ScriptRef(2)}))) +
        Catch("t4", Drop(M(Arr({}), "forEach", {Num(1)})));
    EXPECT_EQ(RunJs(main), "1,10,9,B,b,\n3,2,1\n"
                           "TypeError: Could not call comparison function from Array.prototype.sort\n"
                           "1\n0\n1\n0\n4\n10,12\n0\n3,4\n5\n6\ncba\n>ab\n"
                           "TypeError: NoMessage\nTypeError: NoMessage\n"
                           "TypeError: Could not call comparison function from Array.prototype.forEach\n");
}

TEST(JsStandardEndToEnd, CallbacksThatEmptyTheArrayLeaveItSound) {
    // The comparison function and the callback set the Array's length to 0 while the member
    // walks it: the sort stores its sorted copy back, the walk treats vanished slots as absent.
    const std::string main =
        Num(0) + "    pop.v.v global.$calls\n" + SetLocal("a", Arr({Num(3), Num(1), Num(2)})) +
        Local("a") + "    pop.v.v global.$arr\n" + Drop(M(Local("a"), "sort", {ScriptRef(4)})) + Show(M(Local("a"), "join")) +
        Show(Prop(Local("a"), "length")) +
        Num(0) + "    pop.v.v global.$calls\n" + SetLocal("a", Arr({Num(3), Num(1), Num(2)})) +
        Local("a") + "    pop.v.v global.$arr\n" + Drop(M(Local("a"), "forEach", {ScriptRef(4)})) +
        Show("    push.v global.$calls\n") + Show(Prop(Local("a"), "length")) +
        SetLocal("a", Arr({Num(3), Num(1), Num(2)})) + Local("a") + "    pop.v.v global.$arr\n" +
        Show(Prop(M(Local("a"), "map", {ScriptRef(4)}), "length"));
    EXPECT_EQ(RunJs(main), "1,3,2\n3\n1\n0\n1\n");
}

TEST(JsStandardEndToEnd, ObjectStaticsAndPrototypeMembers) {
    const std::string obj = G("Object");
    const std::string main =
        SetLocal("p", Literal({{"x", Num(1)}})) +
        // create with a prototype and properties; p gains nothing.
        SetLocal("o", M(obj, "create", {Local("p"), Literal({{"value", Literal({{"value", Num(7)}, {"enumerable", Num(1)}})}})})) +
        Show(Prop(Local("o"), "value")) + Show(Prop(Local("o"), "x")) + Show(M(Local("p"), "hasOwnProperty", {Text("value")})) +
        Show(M(Local("p"), "isPrototypeOf", {Local("o")})) + Show(TypeOf(M(Local("p"), "isPrototypeOf", {Local("o")}))) +
        Show(M(M(obj, "keys", {Local("o")}), "join")) +
        Show(IsNull(M(obj, "getPrototypeOf", {M(obj, "create", {Null()})}))) +
        // keys lists enumerable own names only, getOwnPropertyNames all of them.
        Drop(M(obj, "defineProperty", {Local("p"), Text("k"), Literal({{"value", Num(2)}})})) +
        Show(M(M(obj, "keys", {Local("p")}), "join")) + Show(M(M(M(obj, "getOwnPropertyNames", {Local("p")}), "sort"), "join")) +
        Show(M(Local("p"), "propertyIsEnumerable", {Text("k")})) + Show(M(Local("p"), "propertyIsEnumerable", {Text("x")})) +
        Show(Prop(M(obj, "getOwnPropertyDescriptor", {Local("p"), Text("k")}), "writable")) +
        // freeze: writes are refused; a frozen object is not extensible; a sealed object whose
        // writable property holds undefined counts as frozen.
        Drop(M(obj, "freeze", {Local("p")})) + SetProp(Local("p"), "x", Num(5)) + Show(Prop(Local("p"), "x")) +
        Show(M(obj, "isFrozen", {Local("p")})) + Show(M(obj, "isExtensible", {Local("p")})) +
        SetLocal("n", Literal({{"x", Undefined()}})) + Drop(M(obj, "seal", {Local("n")})) +
        Show(M(obj, "isFrozen", {Local("n")})) + Show(M(obj, "isSealed", {Local("n")})) +
        // Object(undefined), new Object(o), toLocaleString, the Function members.
        Show(TypeOf(CallV(Global(), obj, {Undefined()}))) + Show(Op("@@instanceof@@", {obj, Fn("Object", {Undefined()})})) +
        Show(M(Local("p"), "toLocaleString")) + Show(Prop(Prop(Prop(obj, "prototype"), "hasOwnProperty"), "length")) +
        Catch("t1", Drop(M(Prop(G("Function"), "prototype"), "toString"))) +
        Catch("t2", Drop(M(Prop(Prop(G("Function"), "prototype"), "toString"), "call", {Prop(G("Function"), "prototype")}))) +
        Show(M(ScriptRef(2), "apply", {Undefined(), Literal({{"length", Num(2)}, {"0", Num(4)}, {"1", Num(5)}})})) +
        Show(M(ScriptRef(2), "apply", {Undefined(), Arr({Text("a"), Text("b")})})) +
        Show(M(ScriptRef(2), "call", {Undefined(), Num(1), Num(2)})) +
        Catch("t3", Drop(M(ScriptRef(2), "apply", {Undefined(), Literal({{"length", Num(100000000)}})}))) +
        Catch("t4", Drop(M(ScriptRef(2), "apply", {Undefined(), Num(3)}))) +
        Catch("t5", Drop(M(ScriptRef(2), "bind", {Undefined()})));
    EXPECT_EQ(RunJs(main), "7\n1\n0\n1\nnumber\nvalue\n1\nx\nk,x\n0\n1\n0\n1\n1\n0\n1\n1\n"
                           "object\n1\n[object Object]\n0\nTypeError: NoMessage\nTypeError: NoMessage\n9\nab\n3\n"
                           "RangeError: NoMessage\n"
                           "TypeError: Second argument to Function.prototype.apply is not an object\n"
                           "ReferenceError: unimplemented function\n");
}

TEST(JsStandardEndToEnd, GlobalFunctionsAndTheZtObject) {
    const std::string zt = G("zt");
    const std::string main =
        Show(Fn("parseInt", {Text("  0x1F")})) + Show(Fn("parseInt", {Text("1f"), Num(16)})) +
        Show(Fn("parseInt", {Text("0x1F"), Num(10)})) + Show(Fn("parseInt", {Text("7"), Num(37)})) +
        Show(Fn("parseInt")) + Show(Fn("parseFloat", {Text("1e400")})) + Show(Fn("parseFloat", {Text("0x1A")})) +
        Show(Fn("isNaN", {Text("x")})) + Show(Fn("isFinite", {Text("1")})) + Show(Fn("isFinite", {Item(Global(), Text("NaN"))})) +
        // zt: the built-in functions (callable, their length the table's count), the constants
        // (not "global"), reached by bare name as well.
        Show(TypeOf(Item(zt, Text("show_debug_message")))) + Show(Prop(Item(zt, Text("point_distance")), "length")) +
        Drop(CallV(zt, Item(zt, Text("show_debug_message")), {Text("through zt")})) +
        Show(Item(zt, Text("c_red"))) + Show(TypeOf(Item(zt, Text("global")))) +
        Show(Op("@@instanceof@@", {G("Object"), Item(Global(), Text("global"))})) +
        // The global object has no prototype.
        Show(IsNull(M(G("Object"), "getPrototypeOf", {Global()})));
    EXPECT_EQ(RunJs(main), "31\n31\n0\nNaN\nNaN\nNaN\n0\n1\n1\n0\nfunction\n4\nthrough zt\n255\nundefined\n0\n1\n");
}

TEST(JsStandardEndToEnd, ARestartBuildsFreshStandardObjectsWithTheFirstLinks) {
    // Each start-up makes the standard objects anew: the global object and zt have no prototype
    // after a restart as before it, the members work, and Math.random starts its sequence again.
    // The instance's step restarts the game once (the built-in health counts the starts).
    const std::string create =
        Show(IsNull(M(G("Object"), "getPrototypeOf", {Global()}))) + Show(IsNull(M(G("Object"), "getPrototypeOf", {G("zt")}))) +
        Show(M(M(Arr({Num(2), Num(1)}), "sort"), "join")) + Show(Fn("String", {M(G("Math"), "random")}));
    std::string names;
    for (const std::string& n : kNames) names += "variable instance " + n + "\n";
    const std::string step = "    push.v self.$health\n    push.i 1\n    add.i.v\n    pop.v.v self.$health\n"
                             "    push.v self.$health\n    push.i 101\n    set.i.v eq\n    bf last\n" +
                             Drop(Op("game_restart")) + "    b done\nlast:\n" + Drop(Op("game_end")) + "done:\n";
    const std::string d = "format 16\nname \"JsGame\"\nflags 0x8000\nvariable instance prototype\nvariable instance storage_\n" +
                          names + "variable instance Math\nvariable instance random\nvariable instance String\nvariable local arguments\ncode\n"
                          ".code g_create\n" + create + "    exit.i\n.code g_step\n" + step +
                          "    exit.i\nend\nobjects\nobject obj_g\n  event create code=g_create\n  event step normal code=g_step\n"
                          "end\nrooms\nroom r0\n  instance obj_g 0 0\nend\nroom_order r0\n";
    const auto r = RunGame(d);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string run = "1\n1\n1,2\n0.48017822809533983\n";
    EXPECT_EQ(r.out, run + run);
}

TEST(JsStandardEndToEnd, ResourceListsAssetsAndInstancesAreExtensible) {
    // An object and a room both named "thing": the room's index wins; a script is listed too.
    // An instance has no extensible flag of its own: it answers by its prototype chain.
    const std::string main = Show(Item(G("resource"), Text("thing"))) + Show(Item(G("resource"), Text("obj_a"))) +
                             Show(Item(G("resource"), Text("r0"))) + Show(Item(G("resource"), Text("scr"))) +
                             Show(M(G("Object"), "isExtensible", {"    push.v global.$inst\n"}));
    const std::string d =
        "format 16\nname \"JsGame\"\nflags 0x8000\nvariable instance prototype\nvariable instance storage_\n"
        "variable instance resource\nvariable instance k\nvariable instance Object\nvariable instance isExtensible\nvariable global inst\n"
        "variable local arguments\nscript scr scr_code\ncode\n.code scr_code\n    exit.i\n"
        ".code inst_create\n" + Op("@@This@@") + "    pop.v.v global.$inst\n    exit.i\n"
        ".code main\n" + main + "    exit.i\nend\nobjects\nobject obj_a\n  event create code=inst_create\nobject thing\nend\n"
        "rooms\nroom r0 creation=main\n  instance obj_a 0 0\nroom thing\nend\nroom_order r0 thing\n";
    const auto r = RunGame(d);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "1\n0\n0\n0\n1\n");
}

}  // namespace
