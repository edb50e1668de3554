// The string built-ins through the real runner: the text form of values, number formatting,
// positions counted in code points (two-, three- and four-byte sequences), the byte built-ins,
// case mapping, and the results that are too large for a string (errors are checked by their
// messages and by the game going on; the exit code under -headless is not this family's).
#include "support/ValueCases.h"

namespace {

using namespace value_cases;

// "héllo" and a four-byte character between two letters.
const char kHello[] = "h\\xC3\\xA9llo";
// The doubled backslashes keep the escapes as plain text in the C++ string, so they are decoded on
// the way into the game, while expected results spell the real bytes with one backslash. That
// decoding has to stop after two hex digits, because the b that follows \x80 is itself a hex
// digit. The text is six bytes but three characters.
const char kEmoji[] = "a\\xF0\\x9F\\x98\\x80b";

// Quoted puts marks around a result so that padding and empty text show. The expected widths
// follow the sum of both arguments as passed: 4 and 2 give six characters, '  3.14'; -8 and 2 give
// -6, so '-1.50 ' is padded on the right; 4 and -3 give 1, so '2' has no padding. The 1302 bytes
// for 1e300 are 301 whole digits, the point and 1000 decimals.
TEST(StringEndToEnd, TextFormsAndFormatting) {
    ExpectCases({
        {"string(3)", Quoted(F("string", {R(3)})), "'3'"},
        {"string(3.5)", F("string", {R(3.5)}), "3.50"},
        {"string(-0.004)", Quoted(F("string", {R(-0.004)})), "'-0.00'"},
        {"string(1 / 3)", Quoted(F("string", {R(1.0 / 3)})), "'0.33'"},
        {"string(-0) is 0", Quoted(F("string", {R(-0.0)})), "'0'"},
        {"string(1e20)", Quoted(F("string", {R(1e20)})), "'100000000000000000000.00'"},
        {"string(ptr(\"ff\"))", F("string", {F("ptr", {S("ff")})}), "000000FF"},
        {"string(int64(\"123456789012\"))", F("string", {F("int64", {S("123456789012")})}), "123456789012"},
        {"string(true)", Quoted(F("string", {B(true)})), "'1'"},
        {"string(\"x\")", Quoted(F("string", {S("x")})), "'x'"},
        {"string_format(3.14159, 4, 2)", Quoted(F("string_format", {R(3.14159), R(4), R(2)})), "'  3.14'"},
        {"string_format(\"abc\", 4, 2)", Quoted(F("string_format", {S("abc"), R(4), R(2)})), "'abc'"},
        {"string_format(2.5, 4, -3): negative decimals are 0", Quoted(F("string_format", {R(2.5), R(4), R(-3)})), "'2'"},
        {"string_format(-1.5, -8, 2): a negative width left-justifies",
         Quoted(F("string_format", {R(-1.5), R(-8), R(2)})), "'-1.50 '"},
        {"string_format(1, 5000, 0): the width stops at 1000",
         F("string_byte_length", {F("string_format", {R(1), R(5000), R(0)})}), "1000"},
        {"string_format(1, 0, 5000): the decimals stop at 1000",
         F("string_byte_length", {F("string_format", {R(1), R(0), R(5000)})}), "1002"},
        {"string_format(1e300, 2000000000, 2000000000) does not overflow the width",
         F("string_byte_length", {F("string_format", {R(1e300), R(2000000000), R(2000000000)})}), "1302"},
    });
}

// Positions start at 1, and those out of range are handled differently by each built-in:
// string_char_at takes 0 as the first character but answers empty text past the end, string_copy
// moves a start of -3 up to 1 and still copies two characters, and string_insert appends when the
// position is past the end.
TEST(StringEndToEnd, CodePointPositionsAndBytes) {
    // Bytes are answered as signed values, so the first byte of é, 0xC3 or 195, comes back as 195
    // - 256 = -61. The large chr argument is 19660865, beyond the last code point, and its low 16
    // bits are 65; chr(128512) in the next test keeps its full value.
    ExpectCases({
        {"string_length('héllo')", F("string_length", {S(kHello)}), "5"},
        {"string_byte_length('héllo')", F("string_byte_length", {S(kHello)}), "6"},
        {"string_char_at('abc', 0)", Quoted(F("string_char_at", {S("abc"), R(0)})), "'a'"},
        {"string_char_at('abc', 4)", Quoted(F("string_char_at", {S("abc"), R(4)})), "''"},
        {"string_char_at('héllo', 3)", Quoted(F("string_char_at", {S(kHello), R(3)})), "'l'"},
        {"string_ord_at('abc', 9)", F("string_ord_at", {S("abc"), R(9)}), "-1"},
        {"string_ord_at('héllo', 2)", F("string_ord_at", {S(kHello), R(2)}), "233"},
        {"string_copy('hello', 2, 3)", Quoted(F("string_copy", {S("hello"), R(2), R(3)})), "'ell'"},
        {"string_copy('hello', 4, 10)", Quoted(F("string_copy", {S("hello"), R(4), R(10)})), "'lo'"},
        {"string_copy('hello', 9, 2)", Quoted(F("string_copy", {S("hello"), R(9), R(2)})), "''"},
        {"string_copy('hello', -3, 2)", Quoted(F("string_copy", {S("hello"), R(-3), R(2)})), "'he'"},
        {"string_copy('héllo', 2, 2)", Quoted(F("string_copy", {S(kHello), R(2), R(2)})), "'\xC3\xA9l'"},
        {"string_delete('hello', 2, 2)", Quoted(F("string_delete", {S("hello"), R(2), R(2)})), "'hlo'"},
        {"string_delete('hello', 3, 0)", Quoted(F("string_delete", {S("hello"), R(3), R(0)})), "'hello'"},
        {"string_delete('hello', 6, 1)", Quoted(F("string_delete", {S("hello"), R(6), R(1)})), "'hello'"},
        {"string_delete('héllo', 1, 2)", Quoted(F("string_delete", {S(kHello), R(1), R(2)})), "'llo'"},
        {"string_insert('XY', 'abc', 2)", Quoted(F("string_insert", {S("XY"), S("abc"), R(2)})), "'aXYbc'"},
        {"string_insert('XY', 'abc', 0)", Quoted(F("string_insert", {S("XY"), S("abc"), R(0)})), "'XYabc'"},
        {"string_insert('XY', 'abc', 9)", Quoted(F("string_insert", {S("XY"), S("abc"), R(9)})), "'abcXY'"},
        {"string_pos('', 'abc')", F("string_pos", {S(""), S("abc")}), "0"},
        {"string_pos('c', 'abc')", F("string_pos", {S("c"), S("abc")}), "3"},
        {"string_pos('l', 'héllo')", F("string_pos", {S("l"), S(kHello)}), "3"},
        {"string_pos('x', 'abc')", F("string_pos", {S("x"), S("abc")}), "0"},
        {"string_byte_at('é', 1)", F("string_byte_at", {S("\\xC3\\xA9"), R(1)}), "-61"},
        {"string_byte_at('abc', 0)", F("string_byte_at", {S("abc"), R(0)}), "97"},
        {"string_byte_at('abc', 9) reads the last byte", F("string_byte_at", {S("abc"), R(9)}), "99"},
        {"string_byte_at('', 1)", F("string_byte_at", {S(""), R(1)}), "0"},
        {"string_set_byte_at('abc', 2, 65)", Quoted(F("string_set_byte_at", {S("abc"), R(2), R(65)})), "'aAc'"},
        {"string_set_byte_at('abc', 2, 0) ends the text", Quoted(F("string_set_byte_at", {S("abc"), R(2), R(0)})), "'a'"},
        {"chr(233)", Quoted(F("chr", {R(233)})), "'\xC3\xA9'"},
        {"chr(0)", Quoted(F("chr", {R(0)})), "''"},
        {"chr(65 + 65536 * 300) uses the low 16 bits", Quoted(F("chr", {R(65 + 65536.0 * 300)})), "'A'"},
        {"ansi_char(233) is one byte", F("string_byte_length", {F("ansi_char", {R(233)})}), "1"},
        {"ord('é')", F("ord", {S("\\xC3\\xA9")}), "233"},
        {"ord('')", F("ord", {S("")}), "0"},
    });
}

// A search, copy or deletion must step over all four bytes at once: b is the sixth byte of the
// text but is found at position 3, and deleting one character at position 2 leaves just 'ab'.
TEST(StringEndToEnd, AFourByteSequenceIsOneCharacter) {
    // The string_upper expectation is split into two literals because a C++ hex escape takes as
    // many hex digits as follow, and B would be read as part of \x80.
    ExpectCases({
        {"string_length('a😀b')", F("string_length", {S(kEmoji)}), "3"},
        {"string_char_at('a😀b', 2)", Quoted(F("string_char_at", {S(kEmoji), R(2)})), "'\xF0\x9F\x98\x80'"},
        {"string_char_at('a😀b', 3)", Quoted(F("string_char_at", {S(kEmoji), R(3)})), "'b'"},
        {"ord('😀')", F("ord", {S("\\xF0\\x9F\\x98\\x80")}), "128512"},
        {"chr(128512)", Quoted(F("chr", {R(128512)})), "'\xF0\x9F\x98\x80'"},
        {"string_pos('b', 'a😀b')", F("string_pos", {S("b"), S(kEmoji)}), "3"},
        {"string_delete('a😀b', 2, 1)", Quoted(F("string_delete", {S(kEmoji), R(2), R(1)})), "'ab'"},
        {"string_upper('a😀b')", Quoted(F("string_upper", {S(kEmoji)})), "'A\xF0\x9F\x98\x80" "B'"},
    });
}

// Replacing goes on after the inserted text, so 'aaa' with a doubled becomes six letters and the
// scan ends. Counting moves on by one character, not by the length of the match, so 'aa' is found
// in 'aaaa' at 1, 2 and 3. An empty search text counts once per character, yet replaces nothing.
TEST(StringEndToEnd, SearchReplaceCountCaseAndFilters) {
    // The signs in the case-mapping texts are the ASCII neighbours of the letters: @ and [ enclose
    // A to Z, the backquote and { enclose a to z. A range check that is off by one would change
    // them. The filters keep ASCII letters and digits only, so é is dropped.
    ExpectCases({
        {"string_replace_all('aaa', 'a', 'aa')", Quoted(F("string_replace_all", {S("aaa"), S("a"), S("aa")})), "'aaaaaa'"},
        {"string_replace('abcabc', 'b', '')", Quoted(F("string_replace", {S("abcabc"), S("b"), S("")})), "'acabc'"},
        {"string_replace_all('abc', '', 'x')", Quoted(F("string_replace_all", {S("abc"), S(""), S("x")})), "'abc'"},
        {"string_replace_all('héllo héllo', 'é', 'e')",
         Quoted(F("string_replace_all", {S("h\\xC3\\xA9llo h\\xC3\\xA9llo"), S("\\xC3\\xA9"), S("e")})), "'hello hello'"},
        {"string_count('aa', 'aaaa')", F("string_count", {S("aa"), S("aaaa")}), "3"},
        {"string_count('é', 'éé')", F("string_count", {S("\\xC3\\xA9"), S("\\xC3\\xA9\\xC3\\xA9")}), "2"},
        {"string_count('', 'abc')", F("string_count", {S(""), S("abc")}), "3"},
        {"string_upper('Hello, World 42 {z}')", Quoted(F("string_upper", {S("Hello, World 42 {z}")})), "'HELLO, WORLD 42 {Z}'"},
        {"string_lower('MiXeD @[`')", Quoted(F("string_lower", {S("MiXeD @[`")})), "'mixed @[`'"},
        {"string_upper('héllo')", Quoted(F("string_upper", {S(kHello)})), "'H\xC3\x89LLO'"},
        {"string_lower('ÀBC')", Quoted(F("string_lower", {S("\\xC3\\x80" "BC")})), "'\xC3\xA0" "bc'"},
        {"string_repeat('ab', 3)", Quoted(F("string_repeat", {S("ab"), R(3)})), "'ababab'"},
        {"string_repeat('ab', 0)", Quoted(F("string_repeat", {S("ab"), R(0)})), "''"},
        {"string_repeat('ab', -2)", Quoted(F("string_repeat", {S("ab"), R(-2)})), "''"},
        {"string_letters('a1-b2é')", Quoted(F("string_letters", {S("a1-b2\\xC3\\xA9")})), "'ab'"},
        {"string_digits('a1-b2')", Quoted(F("string_digits", {S("a1-b2")})), "'12'"},
        {"string_lettersdigits('a1-b2')", Quoted(F("string_lettersdigits", {S("a1-b2")})), "'a1b2'"},
    });
}

TEST(StringEndToEnd, CaseMappingFollowsTheUserLocaleAndFallsBackToUtf8) {
    // Without a locale in the environment (or with one not installed) the mapping is C.UTF-8's,
    // which still maps accented letters.
    for (const char* lang : {"LANG=C", "LANG=xx_YY.UTF-8"}) {
        // LC_ALL is emptied because a value inherited from the machine running the test would take
        // precedence over LANG. The expected text in the case stays empty, as the output is
        // compared below.
        runner_test::GameRun r =
            RunCases({{"string_upper('héllo')", Quoted(F("string_upper", {S(kHello)})), ""}}, "", {}, {lang, "LC_ALL="});
        // The whole output is compared, so an extra line fails too. é is C3 A9 and É is C3 89; a
        // mapping of ASCII letters alone would leave A9.
        EXPECT_EQ(r.out, "'H\xC3\x89LLO'\n") << lang << r.err;
    }
}

// A refused result is the empty string, so the string built-ins and the concatenation that
// come next take it as any other text.
TEST(StringEndToEnd, ResultsTooLargeForAStringAreErrorsAndTheGameGoesOn) {
    // This is the code of the call, not its result, so each case that uses it makes the call
    // again. The size is 2 * 2^30 = 2147483648 bytes, one more than a signed 32-bit length can
    // hold.
    const std::string huge = F("string_repeat", {S("ab"), R(1073741824.0)});  // 2 GiB
    // The last case repeats a short text, to show that the built-in still works after the
    // refusals.
    runner_test::GameRun r = RunCases({
        {"is_string(string_repeat('ab', 2^30))", F("is_string", {huge}), "1"},
        {"string_length(string_repeat('ab', 2^30))", F("string_length", {huge}), "0"},
        {"'[' + string_repeat('ab', 2^30) + ']'", Quoted(huge), "''"},
        {"string_length(string_repeat('ab', 4))", F("string_length", {F("string_repeat", {S("ab"), R(4)})}), "8"},
    });
    // Only the presence of the message is checked, not how often it appears.
    EXPECT_NE(r.out.find("string_repeat : result too large for a string"), std::string::npos) << r.out;
    // Error reports and results share one output, so the results have to be picked out before
    // their order can be compared.
    std::string shown;
    // A line is kept only if it equals one of the four expected answers. A wrong answer is dropped
    // here and then shows up as a gap in the comparison below, so a new case needs its answer
    // added to this condition.
    for (const std::string& line : Lines(r.out))
        if (line == "1" || line == "0" || line == "''" || line == "8") shown += line + "\n";
    EXPECT_EQ(shown, "1\n0\n''\n8\n") << r.out;
}

// The text has three bytes, so index 5 lies past its end, unlike index 2 in the test of positions
// and bytes.
TEST(StringEndToEnd, SetByteBeyondTheEndIsAnErrorAndAnswersTheText) {
    // The expected text is left empty because the report is printed along with the result; both
    // are searched for below.
    runner_test::GameRun r = RunCases({
        {"string_set_byte_at('abc', 5, 65)", Quoted(F("string_set_byte_at", {S("abc"), R(5), R(65)})), ""},
    });
    EXPECT_NE(r.out.find("string_set_byte_at : index beyond end of string"), std::string::npos) << r.out;
    // The refused call answers its input unchanged, where a refused string_repeat answers empty
    // text.
    EXPECT_NE(r.out.find("'abc'\n"), std::string::npos) << r.out;
}

}  // namespace
