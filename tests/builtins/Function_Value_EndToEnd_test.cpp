// Type tests, conversions and the array built-ins through the real runner. The arrays are
// global variables filled as compiled code fills them (`a[i] = v`), so the built-ins meet
// array records shared between variables.
#include "support/ValueCases.h"

namespace {

using namespace value_cases;

// Text is read differently by each conversion: real takes the leading number of '12abc', int64
// reads 'ff' as decimal and gets 0, and ptr reads it as hexadecimal, 255. int64(-3.9) cuts towards
// zero; rounding down would give -4.
TEST(ValueEndToEnd, TypeTestsAndConversions) {
    // The three array tests share one case: each call leaves a value on the stack and add.v.v sums
    // them, so 0 means that all three said no. The code after the list gives a its single element
    // before the cases run.
    ExpectCases({
        {"is_real(0)", F("is_real", {R(0)}), "1"},
        {"is_real('a')", F("is_real", {S("a")}), "0"},
        {"is_string('a')", F("is_string", {S("a")}), "1"},
        {"is_bool(1 == 1)", F("is_bool", {B(true)}), "1"},
        {"is_bool(1)", F("is_bool", {R(1)}), "0"},
        {"is_int64(int64(5))", F("is_int64", {F("int64", {R(5)})}), "1"},
        {"is_int32(5)", F("is_int32", {R(5)}), "0"},
        {"is_ptr(ptr(1))", F("is_ptr", {F("ptr", {R(1)})}), "1"},
        {"is_undefined(ds_map_find_value(m, 'x'))",
         F("is_undefined", {F("ds_map_find_value", {F("ds_map_create"), S("x")})}), "1"},
        {"is_array(a)", F("is_array", {G("a")}), "1"},
        {"is_vec3(a), is_vec4(a), is_matrix(a)",
         F("is_vec3", {G("a")}) + F("is_vec4", {G("a")}) + "    add.v.v\n" + F("is_matrix", {G("a")}) + "    add.v.v\n", "0"},
        {"real('12abc')", F("real", {S("12abc")}), "12"},
        {"real('')", F("real", {S("")}), "0"},
        {"real(' 2.5')", F("real", {S(" 2.5")}), "2.50"},
        {"real(int64(7))", F("real", {F("int64", {R(7)})}), "7"},
        {"int64('ff')", F("int64", {S("ff")}), "0"},
        {"int64(-3.9)", F("int64", {R(-3.9)}), "-3"},
        {"ptr('ff')", F("ptr", {S("ff")}), "000000FF"},
        {"ptr(255)", F("ptr", {R(255)}), "000000FF"},
    }, SetElement("a", 0, R(1)), {"a"});
}

// The cases share one game and build on each other, so their order matters. Writing 9 and 5
// through b and then 7 at index 5 of a gives the six elements 9,5,0,0,0,7 that string(a) shows,
// and the 4 stored by array_set_2D_post is what the later case with too few arguments expects to
// find untouched.
TEST(ValueEndToEnd, ArraysAreReadAndWrittenThroughTheirSharedRecord) {
    // a = [1, 2]; b = a; then the built-ins write through b.
    const std::string prelude = SetElement("a", 0, R(1)) + SetElement("a", 1, R(2)) + SetG("b", G("a"));
    // The _post forms answer the element as it was before the write, the _pre forms the value just
    // written. A row counts for 32000 in a flat index, so row 1, column 8000 is index 40000. Had
    // the wrapped row been accepted, the value would have landed at index 8704 of row 0 and its
    // length would be 8705 instead of 6.
    ExpectCases({
        {"array_set(b, 0, 9) changes a", Do("array_set", {G("b"), R(0), R(9)}) + F("array_get", {G("a"), R(0)}), "9"},
        {"array_set_pre(b, 1, 5)", F("array_set_pre", {G("b"), R(1), R(5)}), "5"},
        {"array_set_post(a, 5, 7) answers the old element", F("array_set_post", {G("a"), R(5), R(7)}), "0"},
        {"array_length_1d(a) after it", F("array_length_1d", {G("a")}), "6"},
        {"array_get(a, 3) is the zero fill", F("array_get", {G("a"), R(3)}), "0"},
        {"string(a)", F("string", {G("a")}), "{ { 9,5,0,0,0,7 },  }"},
        {"array_length_1d(5)", F("array_length_1d", {R(5)}), "0"},
        {"array_length_2d(a, -1)", F("array_length_2d", {G("a"), R(-1)}), "0"},
        {"array_set_2D(a, 1, 8000, 'x'); array_get(a, 40000)",
         Do("array_set_2D", {G("a"), R(1), R(8000), S("x")}) + F("array_get", {G("a"), R(40000)}), "x"},
        {"array_height_2d(a)", F("array_height_2d", {G("a")}), "2"},
        {"array_length_2d(a, 1)", F("array_length_2d", {G("a"), R(1)}), "8001"},
        {"array_get_2D(a, 1, 8000)", F("array_get_2D", {G("a"), R(1), R(8000)}), "x"},
        {"array_set_2D_post(a, 0, 0, 4)", F("array_set_2D_post", {G("a"), R(0), R(0), R(4)}), "9"},
        {"array_set_2D_pre(a, 0, 1, 6)", F("array_set_2D_pre", {G("a"), R(0), R(1), R(6)}), "6"},
        {"array_get(b, 1) sees it", F("array_get", {G("b"), R(1)}), "6"},
        // 134218 * 32000 wraps to 8704 in 32 bits: the row is refused, nothing is stored.
        {"array_set_2D(a, 134218, 0, 1) stores nothing",
         Do("array_set_2D", {G("a"), R(134218), R(0), R(1)}) + F("array_length_1d", {G("a")}), "6"},
        {"array_get_2D(a, 134218, 0)", F("array_get_2D", {G("a"), R(134218), R(0)}), "0"},
        {"array_height_2d(a) still", F("array_height_2d", {G("a")}), "2"},
        {"array_get(a, 1e12): no whole-array answer", F("is_array", {F("array_get", {G("a"), R(1e12)})}), "0"},
        {"array_set(a, 0) with too few arguments does nothing",
         Do("array_set", {G("a"), R(0)}) + F("array_get", {G("a"), R(0)}), "4"},
        {"array_height_2d(a, 0) with two arguments", F("array_height_2d", {G("a"), R(0)}), "0"},
        {"array_get(5, 0)", F("array_get", {R(5), R(0)}), "0"},
    }, prelude, {"a", "b"});
}

}  // namespace
