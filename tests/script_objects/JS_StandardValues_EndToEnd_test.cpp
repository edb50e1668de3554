// String, Number, Math, Date, JSON and the Error classes through the real runner: games with the
// object runtime on print String() of expressions shaped as the compiler emits them (members of
// primitives read through their wrappers, calls through callv, new through the operator).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JS_Game.h"

using namespace js_game;
using e2e::Real;

namespace {

// Every property name the games below read is an instance variable of the description.
const std::vector<std::string> kNames = {
    "String", "Number", "Math", "Date", "JSON", "TypeError", "Error", "RangeError", "Boolean", "split", "replace",
    "toString", "toExponential", "toPrecision", "toFixed", "random", "toISOString", "parse", "stringify", "UTC",
    "charAt", "charCodeAt", "indexOf", "lastIndexOf", "slice", "substring", "concat", "trim", "toUpperCase",
    "toLowerCase", "fromCharCode", "localeCompare", "round", "max", "min", "pow", "abs", "name", "valueOf", "call",
    "match", "x", "now", "NaN", "POSITIVE_INFINITY", "MIN_VALUE", "join", "sort", "Object", "getPrototypeOf",
    "parseInt", "parseFloat", "first", "defineProperty", "get"};

std::string G(const std::string& name) { return Prop(Op("@@GlobalScope@@"), name); }
// String(value): the global function called with the global object as this.
std::string Str(const std::string& value) { return CallV(Op("@@GlobalScope@@"), G("String"), {value}); }
// value.member(args), the value evaluated for the member and for this.
std::string Call(const std::string& value, const std::string& member, const std::vector<std::string>& args = {}) {
    // Because the text of value is pasted in twice, its code runs twice. That is harmless for pure
    // expressions, but a nested Call doubles the inner one: in split then join, the split runs
    // once for the join member and once for this. An expression with a side effect or a changing
    // answer, such as Math.random, must not be passed as value.
    return CallV(value, Prop(value, member), args);
}
// Goes through the script-level String, so the expected lines test the runtime's own conversion of
// numbers, objects and errors.
std::string ShowStr(const std::string& value) { return Show(Str(value)); }
// try { value } catch (e) { show String(e) }
std::string Caught(const std::string& tag, const std::string& value) {
    // Both arms print one line, so an expression that fails to throw prints its value where the
    // error text is expected and the comparison catches it. Each use within one game has its own
    // tag.
    return Try(tag, ShowStr(value), ShowStr(Local("e")), "");
}

// For games made of a main code only; a test that needs scripts calls RunGame itself with the same
// kNames.
std::string RunMain(const std::string& main) {
    const auto r = RunGame(Game(main, "", "", kNames));
    // EXPECT rather than ASSERT: after a bad exit code the output is still returned, so the
    // caller's comparison also shows how far the game got.
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
}

// One game prints String() of each expression of the standard objects' reference table, in
// order; a row of two expressions prints two lines.
TEST(JsStandardValuesEndToEnd, ReferenceTableRows) {
    // Null is obtained as the prototype of Object.prototype. In the first row it must join as an
    // empty text just like undefined, which gives "1,,,2".
    const std::string null = Call(G("Object"), "getPrototypeOf", {Prop(G("Object"), "prototype")});
    // Repeats only the read of Math, not the call, so each math() draws one number. The three
    // expected values are the first three of a run, so another draw placed before them would shift
    // them.
    auto math = [] { return CallV(G("Math"), Prop(G("Math"), "random")); };
    auto global = [](const std::string& f, const std::vector<std::string>& args) {
        return CallV(Op("@@GlobalScope@@"), G(f), args);
    };
    // Some rows worked out: split stops at its limit of 2 and leaves a/b; replace changes the
    // first match only, with $& standing for the match, so b becomes [bb]; 0.5 has no finite form
    // in base 3, so only the length of its text is checked; midnight at +01:00 is 23:00 UTC of the
    // day before, 946684800000 - 3600000 = 946681200000; parseInt of 4294967297, which is 2^32 +
    // 1, answers 1; parseFloat skips the leading space and stops at the x.
    const std::string main =
        ShowStr(Call(Op("@@NewArray@@", {Num(1), Undefined(), null, Num(2)}), "join")) +
        ShowStr(Call(Call(Op("@@NewArray@@", {Num(3), Undefined(), Num(1)}), "sort"), "join")) +
        ShowStr(Call(Call(Text("a,b,c"), "split", {Text(","), Num(2)}), "join", {Text("/")})) +
        ShowStr(Call(Text("abcabc"), "replace", {Text("b"), Text("[$&$&]")})) +
        ShowStr(Call(Real(-255.5), "toString", {Num(2)})) +
        ShowStr(Prop(Call(Real(0.5), "toString", {Num(3)}), "length")) +
        ShowStr(Call(Num(1500), "toExponential")) + ShowStr(Call(Num(5), "toPrecision", {Num(3)})) +
        ShowStr(math()) + ShowStr(math()) + ShowStr(math()) +
        ShowStr(Call(New(G("Date"), {Num(-1)}), "toISOString")) +
        ShowStr(CallV(G("Date"), Prop(G("Date"), "parse"), {Text("2000-01-01T00:00:00.000+01:00")})) +
        ShowStr(New(G("TypeError"), {Text("bad")})) +
        ShowStr(CallV(G("JSON"), Prop(G("JSON"), "stringify"), {Literal({{"a", Num(1)}})})) +
        Caught("t1", CallV(G("JSON"), Prop(G("JSON"), "parse"), {Text("{\\\"a\\\":1} x")})) +
        ShowStr(global("parseInt", {Text("4294967297")})) + ShowStr(global("parseFloat", {Text(" .5e1x")})) +
        ShowStr(Call(Prop(Prop(G("Object"), "prototype"), "toString"), "call", {Op("@@NewArray@@")}));
    // The texts are the runner's own forms, which differ in places from ECMAScript's: exponents
    // have three digits and JSON.stringify writes six decimals. In the JSON error the position
    // counts from 0: the object fills 0 to 6, the space is 7 and the x is 8.
    EXPECT_EQ(RunMain(main),
              "1,,,2\n"
              "1,3,\n"
              "a/b\n"
              "a[bb]cabc\n"
              "-11111111.1\n1102\n"
              "1.50000e+003\n5.00\n"
              "0.48017822809533983\n0.5265053254799036\n0.06991790520950956\n"
              "1969-12-31T-1:-1:-1.-01Z\n"
              "946681200000\n"
              "TypeError: bad\n"
              "{ \"a\": 1.000000 }\n"
              "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 8 of input\n"
              "1\n5\n"
              "[object Array]\n");
}

// The members on texts with characters above 0xFFFF count UTF-16 units; split and replace count
// bytes; the wrapper's indices read and enumerate as characters.
TEST(JsStandardValuesEndToEnd, StringMembers) {
    // U+1F600, four bytes in UTF-8 and the pair 0xD83D 0xDE00 (55357 and 56832) in UTF-16. In
    // wide, a is unit 0, the pair is units 1 and 2, and b is unit 3, so the length is 4.
    const std::string smile = "\xF0\x9F\x98\x80";
    const std::string wide = Text("a" + smile + "b");
    const std::string chr11 = Op("chr", {Num(11)});
    // Stack code for chr(11) + "a" + chr(11): each add.v.v joins the two values pushed before it.
    // trim is expected to leave all three characters, so a vertical tab does not count as white
    // space here, while the tab and spaces of the row before it are removed.
    const std::string vt = chr11 + Text("a") + "    add.v.v\n" + chr11 + "    add.v.v\n";
    // The two halves must merge into one character of 4 bytes; a lone half, as charAt(1) of wide
    // answers, takes 3 bytes.
    const std::string fromCodes = CallV(G("String"), Prop(G("String"), "fromCharCode"), {Num(0xD83D), Num(0xDE00)});
    // The replacement row covers each $ form: $$ gives $, $` the text before the match (a), $' the
    // text after it (c), while $x and a final $ stay as written. So b turns into $ac$x$ and the
    // whole into a$ac$x$c.
    const std::string main =
        ShowStr(Prop(wide, "length")) + ShowStr(Call(wide, "charCodeAt", {Num(1)})) +
        ShowStr(Call(wide, "charCodeAt", {Num(2)})) + ShowStr(Call(wide, "indexOf", {Text("b")})) +
        ShowStr(Call(wide, "slice", {Num(-1)})) + ShowStr(Op("string_byte_length", {Call(wide, "charAt", {Num(1)})})) +
        ShowStr(Call(Text("xy"), "charAt", {Num(99)})) + ShowStr(Call(Text("xy"), "charCodeAt", {Num(99)})) +
        ShowStr(Op("string_byte_length", {fromCodes})) + ShowStr(Call(Text("abcabc"), "lastIndexOf", {Text("bc")})) +
        ShowStr(Call(Text("abcabc"), "lastIndexOf", {Text("bc"), Num(-1)})) +
        ShowStr(Call(Text("abcabc"), "indexOf", {Text("c"), Num(3)})) +
        ShowStr(Call(Text("abc"), "substring", {Num(2), Num(0)})) + ShowStr(Call(Text("ab"), "concat", {Num(5), Text("c")})) +
        ShowStr(Call(Text("abc"), "replace", {Text("x"), Text("y")})) +
        ShowStr(Call(Text("abc"), "replace", {Text("b"), Text("$$$`$'$x$")})) +
        ShowStr(Prop(Call(Text("abc"), "split", {Text("")}), "length")) +
        ShowStr(Item(Call(Text("abc"), "split"), Num(0))) + ShowStr(Prop(Call(Text(""), "split", {Text("")}), "length")) +
        ShowStr(Call(Text("stra\xC3\x9F" "e \xCE\xA3"), "toUpperCase")) + ShowStr(Call(Text("\xCE\xA3"), "toLowerCase")) +
        ShowStr(Call(Text("  a b \\t"), "trim")) + ShowStr(Op("string_length", {Call(vt, "trim")})) +
        ShowStr(Call(Text("b"), "localeCompare", {Text("a")})) +
        // The wrapper's indices: read, enumerated, and not written.
        SetLocal("o", New(G("String"), {Text("ab")})) + ShowStr(Item(Local("o"), Num(1))) +
        ForIn(Local("o"), "n", Show(Local("n")), "a") + SetItem(Local("o"), Num(0), Text("z")) +
        ShowStr(Item(Local("o"), Num(0))) + ShowStr(Prop(Local("o"), "length")) +
        Caught("t1", Call(Text("a"), "match", {Text("a")}));
    // The literals are broken after \x9F because a hex escape takes every hex digit that follows,
    // and the E would become part of it. The sharp s keeps its form in upper case, while the
    // capital sigma does get its lower case. Past the end, charAt answers an empty text and
    // charCodeAt 0.
    EXPECT_EQ(RunMain(main),
              "4\n55357\n56832\n3\nb\n3\n\n0\n4\n4\n-1\n5\nab\nab5c\nabc\na$ac$x$c\n3\nabc\n0\n"
              "STRA\xC3\x9F" "E \xCE\xA3\n\xCF\x83\na b\n3\n1\n"
              "b\n0\n1\na\n2\n"
              "ReferenceError: unimplemented function\n");
}

// Members called on a text run without a wrapper of their own: one called while converting an
// argument of another still reads its own text, and a getter on String.prototype gets a String
// object as this.
TEST(JsStandardValuesEndToEnd, MembersOfTextsNestAndGettersSeeAWrapper) {
    // ScriptRef goes by the order of these lines: 0 is the toString that answers "y", 1 is the
    // getter.
    const std::string scripts = "script second second_code\nscript first first_code\n";
    // The first script itself calls charAt on another text, which is the nested call under test.
    // The getter returns the type of this followed by its first character, so "objectq" shows both
    // that this is an object and that it wraps "qrs".
    const std::string code = ".code second_code\n" + Call(Text("xy"), "charAt", {Num(1)}) + "    ret.v\n" +
                             ".code first_code\n" + Op("@@typeof@@", {This()}) +
                             CallV(This(), Prop(This(), "charAt"), {Num(0)}) + "    add.v.v\n    ret.v\n";
    // Converting o runs charAt on "xy" while concat or indexOf is still working on "ab". If the
    // inner text replaced the outer one, indexOf would find y at 1 instead of answering -1. The
    // getter must be defined before first is read, and the last charAt checks that plain calls
    // still work after it ran.
    const std::string main =
        SetLocal("o", Literal({{"toString", ScriptRef(0)}})) +
        ShowStr(Call(Text("ab"), "concat", {Local("o"), Text("c")})) +
        ShowStr(Call(Text("ab"), "indexOf", {Local("o")})) +
        Drop(CallV(G("Object"), Prop(G("Object"), "defineProperty"),
                   {Prop(G("String"), "prototype"), Text("first"), Literal({{"get", ScriptRef(1)}})})) +
        ShowStr(Prop(Text("qrs"), "first")) + ShowStr(Call(Text("qrs"), "charAt", {Num(2)}));
    const auto r = RunGame(Game(main, scripts, code, kNames));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "abyc\n-1\nobjectq\ns\n");
}

TEST(JsStandardValuesEndToEnd, NumberFormattingAndMath) {
    auto math = [](const std::string& f, const std::vector<std::string>& args) {
        return CallV(G("Math"), Prop(G("Math"), f), args);
    };
    // Halves go to the even neighbour: round gives 2 for 2.5 and 4 for 3.5, and toFixed gives 2
    // for 2.5. The error rows sit just outside the accepted ranges: radix 1, 21 fraction digits,
    // precision 0.
    const std::string main =
        ShowStr(Call(Num(255), "toString", {Num(16)})) + ShowStr(Call(Num(5), "toString", {Num(16), Num(0)})) +
        ShowStr(Call(Prop(G("Number"), "POSITIVE_INFINITY"), "toString", {Num(2)})) +
        Caught("t1", Call(Num(5), "toString", {Num(1)})) +
        ShowStr(Call(Real(1e21), "toFixed", {Num(2)})) + ShowStr(Call(Real(2.5), "toFixed")) +
        Caught("t2", Call(Num(1), "toFixed", {Num(21)})) + Caught("t3", Call(Num(5), "toPrecision", {Num(0)})) +
        ShowStr(Call(Num(5), "toPrecision")) + ShowStr(Call(Real(123456), "toPrecision", {Num(2)})) +
        ShowStr(Call(Real(0.00015), "toExponential", {Num(1)})) +
        ShowStr(math("round", {Real(2.5)})) + ShowStr(math("round", {Real(3.5)})) + ShowStr(math("round", {Real(3e9)})) +
        ShowStr(math("max", {})) + ShowStr(math("max", {Num(1), Prop(G("Number"), "NaN"), Num(3)})) +
        ShowStr(math("min", {Num(4), Num(2)})) + ShowStr(math("pow", {Prop(G("Number"), "NaN"), Num(0)})) +
        ShowStr(math("pow", {Num(1), Prop(G("Number"), "POSITIVE_INFINITY")})) +
        ShowStr(math("pow", {Num(-8), Real(1.0 / 3)})) + ShowStr(math("pow", {Num(2), Num(10)})) +
        ShowStr(math("abs", {})) + ShowStr(Prop(Prop(G("Math"), "abs"), "length")) +
        ShowStr(Call(New(G("Number"), {Text("12")}), "valueOf")) +
        ShowStr(CallV(Op("@@GlobalScope@@"), G("Number"), {})) + ShowStr(Prop(G("Number"), "MIN_VALUE")) +
        ShowStr(Call(New(G("Boolean"), {Num(1)}), "toString"));
    // Values a reader might not expect: round of 3e9 answers -2147483648, the lowest 32-bit
    // integer; pow(NaN, 0) is 1 but pow(1, Infinity) is NaN; the length of Math.abs is 0.
    EXPECT_EQ(RunMain(main),
              "ff\n5\nInfinity\n"
              "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.\n"
              "1e+21\n2\n"
              "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20\n"
              "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20\n"
              "5\n1.2e+005\n1.5e-004\n"
              "2\n4\n-2147483648\n-Infinity\nNaN\n2\n1\nNaN\nNaN\n1024\nNaN\n0\n12\n0\n5e-324\ntrue\n");
}

TEST(JsStandardValuesEndToEnd, DatesJsonAndErrors) {
    auto date = [](const std::string& f, const std::vector<std::string>& args) {
        return CallV(G("Date"), Prop(G("Date"), f), args);
    };
    auto json = [](const std::string& f, const std::string& arg) { return CallV(G("JSON"), Prop(G("JSON"), f), {arg}); };
    // Months count from 0, so 2000, 1, 29 is the leap day of February, and its hour 12 must come
    // back without a zone offset. In UTC the year 99 means 1999. Date.parse reads "2011-05" as the
    // first of May but answers 0 for "May 2011".
    const std::string main =
        ShowStr(Call(New(G("Date"), {Num(0)}), "toISOString")) +
        ShowStr(Call(New(G("Date"), {Real(1e12)}), "toISOString")) +
        ShowStr(Call(New(G("Date"), {Num(2000), Num(1), Num(29), Num(12)}), "toISOString")) +
        // The one-argument form reads a number by the real converter (NaN becomes 0); beyond
        // the range of time values there is no date to write.
        ShowStr(Call(New(G("Date"), {Prop(G("Number"), "NaN")}), "toISOString")) +
        Caught("t1", Call(New(G("Date"), {Real(1e20), Num(0)}), "toISOString")) +
        Caught("t2", Call(New(G("Date"), {Real(9e15)}), "toISOString")) +
        Caught("t3", Call(Prop(G("Date"), "prototype"), "toISOString")) +
        Caught("t4", Call(New(G("Date"), {Num(0)}), "valueOf")) +
        ShowStr(date("UTC", {Num(99), Num(0)})) + ShowStr(date("parse", {Text("2011-05")})) +
        ShowStr(date("parse", {Text("May 2011")})) +
        ShowStr(Op("@@typeof@@", {Prop(json("parse", Text("{\\\"a\\\":{\\\"b\\\":true},\\\"c\\\":[1]}")), "a")})) +
        ShowStr(Prop(Prop(json("parse", Text("{\\\"a\\\":{\\\"b\\\":true},\\\"c\\\":[1]}")), "a"), "b")) +
        ShowStr(Prop(json("parse", Text("{\\\"a\\\":{\\\"b\\\":true},\\\"c\\\":[1]}")), "c")) +
        ShowStr(json("parse", Text(" 5 "))) +
        Caught("t5", json("parse", Text("{\\\"a\\\":"))) + Caught("t6", json("parse", Text("{\\\"a\\\" 1}"))) +
        ShowStr(json("stringify", Literal({{"a", Literal({})}, {"b", Text("x")}}))) +
        ShowStr(New(G("Error"))) + ShowStr(CallV(Op("@@GlobalScope@@"), G("TypeError"), {Text("bad")})) +
        ShowStr(Prop(New(G("RangeError"), {Text("r")}), "name")) +
        Caught("t7", Call(Literal({{"toString", Prop(Prop(G("Error"), "prototype"), "toString")}}), "toString"));
    // JSON's true reads back as 1 and an array as 0. Input that ends too early gets the message
    // without a position; a wrong character gets its index, here the 1 at 5 in {"a" 1}. An empty
    // nested object is written as null.
    EXPECT_EQ(RunMain(main),
              "1970-01-01T00:00:00.000Z\n2001-09-09T01:46:40.000Z\n2000-02-29T12:00:00.000Z\n"
              "1970-01-01T00:00:00.000Z\nRangeError: NoMessage\nRangeError: NoMessage\nRangeError: NoMessage\n"
              "ReferenceError: unimplemented function\n"
              "915148800000\n1304208000000\n0\n"
              "object\n1\n0\n5\n"
              "SyntaxError: JSON.parse - error parsing input data\n"
              "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 5 of input\n"
              "{ \"a\": null, \"b\": \"x\" }\n"
              "Error\nTypeError: bad\nRangeError\nTypeError: NoMessage\n");
}

// Texts from outside: JSON.parse takes any top level (also one that only the end of the text
// completes) with white space around it, and turns nesting past its depth and broken input into
// a SyntaxError; replace and split have no size bound of their own.
TEST(JsStandardValuesEndToEnd, LargeNestedAndMalformedTexts) {
    auto json = [](const std::string& arg) { return CallV(G("JSON"), Prop(G("JSON"), "parse"), {arg}); };
    // Joins the two texts pushed just before it; t2 needs it twice, for openers + "1" + closers.
    const std::string concat = "    add.v.v\n";
    // Built by the game at run time, so the description stays short.
    const std::string big = Op("string_repeat", {Text("a"), Num(40000)});
    // The nesting cases are well formed up to the depth limit or simply unclosed, so the reported
    // position shows where the parser gave up. t4 holds a lone 0xC3 byte inside a string; the
    // parser accepts it and stops only at the z after the object.
    const std::string main =
        ShowStr(Prop(json(Text("  {\\\"x\\\": 2}   ")), "x")) + ShowStr(json(Text("[1, 2]"))) +
        ShowStr(json(Text("null"))) + ShowStr(json(Text("true"))) + ShowStr(json(Text("-5e1"))) + ShowStr(json(Text("\\\"s\\\""))) +
        Caught("t1", json(Op("string_repeat", {Text("["), Num(100000)}))) +
        Caught("t2", json(Op("string_repeat", {Text("{\\\"a\\\":"), Num(100)}) + Text("1") + concat +
                          Op("string_repeat", {Text("}"), Num(100)}) + concat)) +
        Caught("t3", json(Text(""))) + Caught("t5", json(Text("nul"))) +
        Caught("t4", json(Text("{\\\"a\\\":\\\"\xC3\\\"} z"))) +
        // The result of replace outgrows any fixed block: the part after the match three times.
        ShowStr(Op("string_length", {Call(big, "replace", {Text("a"), Text("$'$'")})})) +
        ShowStr(Prop(Call(big, "split", {Text("")}), "length"));
    // 64 levels are accepted: the 65th bracket is at position 64, and with five characters per
    // {"a": the 65th object starts at 64 * 5 = 320. For t4 the position counts the 0xC3 as one.
    // The replace leaves 39999 characters after the match and inserts them twice more, 3 * 39999 =
    // 119997.
    EXPECT_EQ(RunMain(main),
              "2\n0\n0\n1\n-50\ns\n"
              "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 64 of input\n"
              "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 320 of input\n"
              "SyntaxError: JSON.parse - error parsing input data\n"
              "SyntaxError: JSON.parse - error parsing input data\n"
              "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 10 of input\n"
              "119997\n40000\n");
}

}  // namespace
