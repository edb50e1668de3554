// What the dialogs make of the texts they are given: invalid UTF-8 shown as U+FFFD, defaults cut
// at a character boundary within the edit box's limits, numbers read as the "C" locale's atof
// reads them whatever the process's locale, and the forms of an answer line.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "runner/Dialog_Main.h"

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Dialog_Text, InvalidUtf8ShowsAsReplacementCharacters) {
    const struct {
        const char* given;
        std::string shown;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xC3(", kReplacement + "("},              // a lead without its continuation
        {"\x80x", kReplacement + "x"},              // a lone continuation byte
        {"\xC0\xAF", kReplacement + kReplacement},  // an overlong '/'
        {"\xED\xA0\x80", kReplacement},             // a surrogate
        {"\xF4\x90\x80\x80", kReplacement},         // past U+10FFFF
        {"ab\xE2\x82", "ab" + kReplacement},        // cut short by the end
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},   // a four-byte character
    };
    for (const auto& c : cases) EXPECT_EQ(Dialog_ValidText(c.given), c.shown) << c.given;
    EXPECT_EQ(Dialog_ValidText(nullptr), "");
}

TEST(Dialog_Text, DefaultsAreCutAtACharacterBoundary) {
    // 5,000 two-byte characters: 8,193 bytes would end inside the 4,097th; the cut keeps 4,096.
    std::string accents;
    for (int i = 0; i < 5000; ++i) accents += "\xC3\xA9";
    const std::string cut = Dialog_CutDefault(accents.c_str());
    EXPECT_EQ(cut.size(), 8192u);
    EXPECT_EQ(Dialog_ValidText(cut.c_str()), cut);
    // One-byte characters stop at the field's 4,097 units; four-byte ones count two units each.
    EXPECT_EQ(Dialog_CutDefault(std::string(5000, 'a').c_str()).size(), 4097u);
    std::string faces;
    for (int i = 0; i < 3000; ++i) faces += "\xF0\x9F\x98\x80";
    EXPECT_EQ(Dialog_CutDefault(faces.c_str()).size(), 2048u * 4);
    EXPECT_EQ(Dialog_CutDefault("short"), "short");
    EXPECT_EQ(Dialog_CutDefault(nullptr), "");
}

TEST(Dialog_Text, NumbersAreReadWithoutTheLocale) {
    EXPECT_EQ(Dialog_TextToNumber("12abc"), 12.0);
    EXPECT_EQ(Dialog_TextToNumber("abc"), 0.0);
    EXPECT_EQ(Dialog_TextToNumber(""), 0.0);
    EXPECT_EQ(Dialog_TextToNumber("  -2.5e1x"), -25.0);
    // A locale whose decimal mark is a comma changes nothing.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
    EXPECT_EQ(Dialog_TextToNumber("3.5"), 3.5);
    EXPECT_EQ(Dialog_TextToNumber("3,5"), 3.0);
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(Dialog_Text, AnswerLines) {
    using K = DialogAnswer::Kind;
    const struct {
        const char* line;
        bool known;
        K kind;
        const char* text;
        const char* password;
    } cases[] = {
        {"ok", true, K::Ok, "", ""},
        {"cancel", true, K::Cancel, "", ""},
        {"yes", true, K::Yes, "", ""},
        {"no", true, K::No, "", ""},
        {"text hello world", true, K::Text, "hello world", ""},
        {"text", true, K::Text, "", ""},
        {"login ab\tp w", true, K::Login, "ab", "p w"},
        {"login ab", false, K::Ok, "", ""},
        {"file /tmp/a b.txt", true, K::File, "/tmp/a b.txt", ""},
        {"file", false, K::Ok, "", ""},
        {"OK", false, K::Ok, "", ""},
        {"texts x", false, K::Ok, "", ""},
        {"", false, K::Ok, "", ""},
    };
    for (const auto& c : cases) {
        DialogAnswer a;
        ASSERT_EQ(Dialog_ParseAnswer(c.line, &a), c.known) << c.line;
        if (!c.known) continue;
        EXPECT_EQ(a.kind, c.kind) << c.line;
        EXPECT_EQ(a.text, c.text) << c.line;
        EXPECT_EQ(a.password, c.password) << c.line;
    }
}

}  // namespace
