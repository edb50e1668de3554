#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"

namespace {

// A heap copy of exactly the text and its NUL, so the sanitizer sees any read past the end.
std::unique_ptr<char[]> Exact(const std::string& text) {
    std::unique_ptr<char[]> p(new char[text.size() + 1]);
    std::memcpy(p.get(), text.c_str(), text.size() + 1);
    return p;
}

}  // namespace

TEST(UTF8, DecodeAndEncodeBySequenceLength) {
    struct Case {
        std::string bytes;
        uint32_t cp;
    } cases[] = {
        {"A", 0x41},
        {"\xC3\xA9", 0xE9},           // two bytes
        {"\xE2\x82\xAC", 0x20AC},     // three bytes
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xDF\xBF", 0x7FF},
        {"\xF0\x9F\x98\x80", 0x1F600},  // four bytes
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const Case& c : cases) {
        auto text = Exact(c.bytes);
        const char* cur = text.get();
        EXPECT_EQ(utf8_decode_char(cur), c.cp) << c.bytes;
        EXPECT_EQ(cur, text.get() + c.bytes.size());
    }
    // Encoding picks the shortest form and moves the cursor past it.
    struct Enc {
        uint32_t cp;
        std::string bytes;
    } enc[] = {{0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
               {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
               {0x10000, "\xF0\x90\x80\x80"}, {0x1F600, "\xF0\x9F\x98\x80"}};
    for (const Enc& e : enc) {
        char buf[4] = {};
        char* cur = buf;
        utf8_encode_char(cur, e.cp);
        EXPECT_EQ(std::string(buf, cur - buf), e.bytes) << e.cp;
    }
}

// A four-byte sequence is one code point: the characters after it are read whole (a reader that
// took it for three bytes made its last byte the lead of a sequence that swallowed the next
// character).
TEST(UTF8, FourByteSequenceKeepsTheTextAfterIt) {
    const char* smile = "a\xF0\x9F\x98\x80" "bc";
    EXPECT_EQ(utf8_strlen(smile), 4);
    const char* cur = smile + 1;
    EXPECT_EQ(utf8_decode_char(cur), 0x1F600u);
    EXPECT_EQ(utf8_decode_char(cur), uint32_t('b'));
    EXPECT_EQ(utf8_strstr(smile, "bc"), smile + 5);
    EXPECT_NE(utf8_stricmp("\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"), 0);
    // Re-encoding keeps the four bytes.
    char text[] = "\xF0\x9F\x98\x80#";
    EXPECT_EQ(String_ConvertHashNewlines(text), 2);
    EXPECT_STREQ(text, "\xF0\x9F\x98\x80\r");
}

TEST(UTF8, SequenceCutShortByTheNulEndsTheText) {
    // A lead byte promising more bytes than the text holds must not walk past the NUL.
    for (const char* s : {"\xE2", "\xE2\x82", "\xC3", "ab\xEF", "\xF0\x9F\x98", "\xF0"}) {
        auto text = Exact(s);
        const char* cur = text.get();
        while (utf8_decode_char(cur) != 0) {
        }
        EXPECT_EQ(*cur, '\0');
        EXPECT_LE(cur, text.get() + std::strlen(s));
    }
    auto t = Exact("ab\xE2\x82");
    EXPECT_EQ(utf8_strlen(t.get()), 2);
    EXPECT_EQ(utf8_stricmp(t.get(), "ab"), 0);
    EXPECT_EQ(utf8_strstr(t.get(), "b\xE2"), t.get() + 1);  // the pattern reads as "b"
    EXPECT_EQ(utf8_strstr(t.get(), "\xE2\x82\xAC"), nullptr);
}

TEST(UTF8, StrlenCountsCodePoints) {
    EXPECT_EQ(utf8_strlen("\xC3\xA9"), 1);
    EXPECT_EQ(utf8_strlen("a\xC3\xA9\xE2\x82\xAC" "b"), 4);
    EXPECT_EQ(utf8_strlen(""), 0);
    EXPECT_EQ(utf8_strlen(nullptr), 0);
}

TEST(UTF8, Compare) {
    EXPECT_EQ(utf8_stricmp("ABC", "abc"), 0);
    EXPECT_EQ(utf8_stricmp("\xC3\xA9x", "\xC3\xA9X"), 0);
    EXPECT_NE(utf8_stricmp("abc", "abd"), 0);
    EXPECT_NE(utf8_stricmp("abc", "ab"), 0);
    EXPECT_NE(utf8_stricmp("ab", "abc"), 0);
    EXPECT_LT(utf8_stricmp("a", "b"), 0);
    // Lower-casing is ASCII only: an accented capital does not match its small letter.
    EXPECT_NE(utf8_stricmp("\xC3\x89", "\xC3\xA9"), 0);

    EXPECT_EQ(utf8_strncmp("abcd", "abcz", 3), 0);
    EXPECT_NE(utf8_strncmp("abcd", "abcz", 4), 0);
    EXPECT_EQ(utf8_strncmp("x", "y", 0), 0);
    EXPECT_EQ(utf8_strncmp("ab", "ab", 10), 0);
    EXPECT_NE(utf8_strncmp("ab", "abc", 10), 0);
    EXPECT_NE(utf8_strncmp("ABC", "abc", 3), 0);  // no lower-casing
}

TEST(UTF8, StrstrReturnsTheByteAddressOfTheMatch) {
    const char* text = "\xC3\xA9xyz";
    EXPECT_EQ(utf8_strstr(text, "xy"), text + 2);
    EXPECT_EQ(utf8_strstr(text, "\xC3\xA9"), text);
    EXPECT_EQ(utf8_strstr(text, "yz"), text + 3);
    EXPECT_EQ(utf8_strstr(text, "zz"), nullptr);
    EXPECT_EQ(utf8_strstr(text, "xyzw"), nullptr);
    EXPECT_EQ(utf8_strstr(text, ""), text);
    EXPECT_EQ(utf8_strstr("", ""), nullptr);
    EXPECT_EQ(utf8_strstr("", "a"), nullptr);
    char mutableText[] = "hello";
    char* found = utf8_strstr(mutableText, "llo");
    EXPECT_EQ(found, mutableText + 2);
}

TEST(Text, ConvertHashNewlines) {
    struct Case {
        std::string in, out;
        int32_t count;
    } cases[] = {
        {"a#b", "a\rb", 3},
        {"a\\#b", "a#b", 3},
        {"##", "\r\r", 2},
        {"#x", "\rx", 2},
        {"\\#", "#", 1},
        {"\xE2\x82\xAC#\xC3\xA9", "\xE2\x82\xAC\r\xC3\xA9", 3},
        {"", "", 0},
        {"ab\xE2", "ab", 2},  // a cut-short sequence at the end is dropped
    };
    for (const Case& c : cases) {
        auto text = Exact(c.in);
        EXPECT_EQ(String_ConvertHashNewlines(text.get()), c.count) << c.in;
        EXPECT_EQ(std::string(text.get()), c.out) << c.in;
    }
    EXPECT_EQ(String_ConvertHashNewlines(nullptr), 0);
}

TEST(Text, WideConversions) {
    char16_t* wide = String_ToWide("A\xC3\xA9");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], u'A');
    EXPECT_EQ(wide[1], char16_t(0xFFC3));  // widened with its sign
    EXPECT_EQ(wide[2], char16_t(0xFFA9));
    EXPECT_EQ(wide[3], 0);
    char* narrow = String_FromWide(wide);
    EXPECT_STREQ(narrow, "A\xC3\xA9");
    MEM_FREE(wide);
    MEM_FREE(narrow);
    const char16_t high[] = {0x1234, u'z', 0};
    narrow = String_FromWide(high);
    EXPECT_STREQ(narrow, "\x34z");
    MEM_FREE(narrow);
    EXPECT_EQ(String_ToWide(nullptr), nullptr);
    EXPECT_EQ(String_FromWide(nullptr), nullptr);
}

TEST(Text, TrimDuplicate) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  x y  ", "x y"},
        {"   ", ""},
        {"", ""},
        {"\t\r\nword\n", "word"},
        {"\xC3\xA9t\xC3\xA9", "t"},  // bytes 0x80-0xFF count as blanks
        {"plain", "plain"},
    };
    char* out = nullptr;
    for (const Case& c : cases) {
        String_TrimDuplicate(out, c.in);  // frees the previous result each time
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.out) << '"' << c.in << '"';
    }
    String_TrimDuplicate(out, nullptr);
    EXPECT_EQ(out, nullptr);
}

TEST(Text, PlatformIsLittleEndian) { EXPECT_FALSE(Platform_IsBigEndian()); }
