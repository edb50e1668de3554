// Fonts and text through the runner: built games with a font chunk whose glyphs are solid
// rectangles on a page, drawing and measuring through the function table as compiled games do,
// checked by the pixels they draw (read back from the window in the step) and the values they
// print.
#include <gtest/gtest.h>

#include "graphics/Graphics_Transform.h"
#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "support/PixelProbe.h"

#include <filesystem>
#include <string>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

constexpr int kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF, kBlue = 0xFF0000;
constexpr uint32_t kWhitePixel = 0xFFFFFFFFu, kBlackPixel = 0xFF000000u;
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Font 0 "fnt": glyphs of solid white rectangles on one page, line height 8. Font 1 "big": the
// same glyphs drawn at scale 2. Sprite 0: three frames 6, 4 and 8 pixels wide (of 8).
//   ' ' shift 3 | '#' 2 x 8, shift 9 | 'A' 4 x 8, shift 5 | 'B' 6 x 8 at offset 1, shift 7 |
//   'Z' 4 x 8, shift 0 | U+25AF 3 x 8, shift 4
const char* const kGraphics =
    "graphics\n"
    "  page fp 64 32\n"
    "  rect fp 0 0 4 8 0xFFFFFFFF\n"
    "  rect fp 8 0 6 8 0xFFFFFFFF\n"
    "  rect fp 16 0 2 8 0xFFFFFFFF\n"
    "  rect fp 24 0 4 8 0xFFFFFFFF\n"
    "  rect fp 32 0 3 8 0xFFFFFFFF\n"
    "  entry fe fp 0 0 64 32\n"
    "  entry f0 fp 0 16 6 8 0 0 6 8 8 8\n"
    "  entry f1 fp 0 16 4 8 2 0 4 8 8 8\n"
    "  entry f2 fp 0 16 8 8 0 0 8 8 8 8\n"
    "  sprite spr_digits 8 8 frames=f0,f1,f2\n"
    "  font fnt Arial 12 entry=fe range=0x03010020 last=127\n"
    "  font big Arial 24 entry=fe scale=2,2\n";

std::string Glyphs(const std::string& font) {
    return "  glyph " + font + " 32 0 24 0 0 3 0\n  glyph " + font + " 35 16 0 2 8 9 0\n  glyph " + font +
           " 65 0 0 4 8 5 0 kern=66:-1\n  glyph " + font + " 66 8 0 6 8 7 1\n  glyph " + font +
           " 90 24 0 4 8 0 0\n  glyph " + font + " 9647 32 0 3 8 4 0\n";
}

std::string TextGame(const std::string& step, const std::string& extraGraphics = "") {
    std::string variables;
    for (const char* v : {"s", "f", "g", "h", "k", "a", "big", "huge", "none"}) variables += "variable global " + std::string(v) + "\n";
    return "format 16\nname \"E2EText\"\nwindow 128 64\n" + variables + std::string(kGraphics) + Glyphs("fnt") + Glyphs("big") +
           extraGraphics + "end\ncode\n" + Entry("step", step) +
           "end\nobjects\nobject obj_writer\n  event step code=step\nend\nrooms\nroom first width=128 height=64\n"
           "  instance obj_writer 0 0\nend\nroom_order first\n";
}

std::string Line(const std::string& tag, uint32_t abgr) { return tag + " " + std::to_string(abgr) + "\n"; }
std::string Measure(const std::string& tag, const std::string& value) {
    return Show(Sum(Text(tag + " "), Call("string", {value})));
}
std::string Clear() { return Do("draw_set_alpha", {Real(1)}) + Do("draw_clear", {Num(kBlack)}) + Do("draw_set_colour", {Num(kWhite)}); }
std::string Font(int f) { return Do("draw_set_font", {Num(f)}); }
std::string Chr(int c) { return Call("chr", {Num(c)}); }
std::string Cat(std::initializer_list<std::string> parts) {
    std::string out;
    bool first = true;
    for (const std::string& p : parts) {
        out = first ? p : Sum(out, p);
        first = false;
    }
    return out;
}

// Runs one step of a game; answers the lines it printed that start with "px " or "m ".
std::string RunStep(const std::string& step, const std::string& extraGraphics = "", bool copyDejaVu = false,
                    std::string* log = nullptr) {
    GameFolder folder(TextGame(step, extraGraphics));
    if (copyDejaVu)
        std::filesystem::copy_file(kDejaVu, folder.GameDir() + "/DejaVuSans.ttf",
                                   std::filesystem::copy_options::overwrite_existing);
    InProcessGame game(folder);
    EXPECT_TRUE(game.Start());
    ProbeInWindowView(128, 64);
    game.Tick();
    const std::string out = game.NewOutput({"px ", "m "});
    if (log != nullptr) *log = game.Output() + folder.RunnerLog();
    return out;
}

}  // namespace

TEST(Text_EndToEnd, AChunkFontDrawsItsGlyphsWhereItsRecordsSayAndReportsItsFields) {
    const std::string step =
        Clear() + Font(0) + Do("draw_text", {Num(10), Num(10), Text("AB")}) +
        // A covers x 10-13; B starts at pen 15 + offset 1 and covers 16-21; both rows 10-17.
        Probe("px A in", 10, 10) + Probe("px A corner", 13, 17) + Probe("px A right", 14, 12) +
        Probe("px gap", 15, 12) + Probe("px B in", 16, 12) + Probe("px B right", 22, 12) + Probe("px below", 11, 18) +
        // A missing character draws the box glyph U+25AF, and measures as it.
        Do("draw_text", {Num(60), Num(10), Text("C")}) + Probe("px box", 61, 12) + Probe("px box right", 63, 12) +
        // Scale 2: twice as wide and tall, measured unscaled.
        Font(1) + Do("draw_text", {Num(40), Num(30), Text("A")}) + Probe("px big in", 47, 45) +
        Probe("px big right", 48, 40) + Measure("m big width", Call("string_width", {Text("AB")})) + Font(0) +
        Measure("m width C", Call("string_width", {Text("C")})) +
        Measure("m first", CallInts("font_get_first", {0})) + Measure("m last", CallInts("font_get_last", {0})) +
        Measure("m size", CallInts("font_get_size", {0})) + Measure("m face", CallInts("font_get_fontname", {0})) +
        Measure("m name", CallInts("font_get_name", {1})) + Measure("m exists", CallInts("font_exists", {2})) +
        Measure("m missing first", CallInts("font_get_first", {5})) +
        Measure("m missing name", CallInts("font_get_name", {5})) +
        // The font's page entry: the whole 64 x 32 page.
        Measure("m uvs", Call("string", {CallInts("font_get_uvs", {0, 0})})) +
        Measure("m texture", Call("texture_get_width", {CallInts("font_get_texture", {0})}));
    const std::string out = RunStep(step);
    EXPECT_EQ(out, Line("px A in", kWhitePixel) + Line("px A corner", kWhitePixel) + Line("px A right", kBlackPixel) +
                       Line("px gap", kBlackPixel) + Line("px B in", kWhitePixel) + Line("px B right", kBlackPixel) +
                       Line("px below", kBlackPixel) + Line("px box", kWhitePixel) +
                       Line("px box right", kBlackPixel) + Line("px big in", kWhitePixel) +
                       Line("px big right", kBlackPixel) +
                       "m big width 12\nm width C 4\nm first 32\nm last 127\nm size 12\nm face Arial\nm name big\n"
                       "m exists 0\nm missing first -1\nm missing name <undefined>\nm uvs { { 0,0,1,1 },  }\nm texture 1\n");
}

TEST(Text_EndToEnd, LinesBreakOnHashSignsAndLineBreaksAndWrapAtTheWidth) {
    const std::string backslashHash = Cat({Text("A"), Chr(92), Text("#B")});
    const std::string step =
        Font(0) +
        // "#" breaks the line; "\#" is a hash sign of its own.
        Measure("m hash height", Call("string_height", {Text("A#B")})) +
        Measure("m hash width", Call("string_width", {Text("A#B")})) +
        Measure("m escaped height", Call("string_height", {backslashHash})) +
        Measure("m escaped width", Call("string_width", {backslashHash})) +
        // CR LF is one break; two CRs leave an empty line between.
        Measure("m crlf", Call("string_height", {Cat({Text("A"), Chr(13), Chr(10), Text("B")})})) +
        Measure("m lfcr", Call("string_height", {Cat({Text("A"), Chr(10), Chr(13), Text("B")})})) +
        Measure("m crcr", Call("string_height", {Cat({Text("A"), Chr(13), Chr(13), Text("B")})})) +
        // A word wider than the width is cut at it: "AA", "AA", "A".
        Measure("m cut height", Call("string_height_ext", {Text("AAAAA"), Num(-1), Num(12)})) +
        Measure("m cut width", Call("string_width_ext", {Text("AAAAA"), Num(-1), Num(12)})) +
        // Leading spaces of a wrapped line stay in it but do not count toward the width.
        Measure("m leading", Call("string_width_ext", {Text("AA   AA"), Num(-1), Num(12)})) +
        Measure("m leading lines", Call("string_height_ext", {Text("AA   AA"), Num(-1), Num(12)})) +
        // A width under one character's advance: nothing.
        Measure("m narrow", Call("string_height_ext", {Text("AB"), Num(-1), Num(3)})) +
        // The separation of the _ext form does not change a width.
        Measure("m sep width", Call("string_width_ext", {Text("A#BB"), Num(40), Num(-1)})) +
        // Drawn: "A#B" puts B on the next line.
        Clear() + Do("draw_text", {Num(10), Num(30), Text("A#B")}) + Probe("px first line", 11, 31) +
        Probe("px no B beside", 16, 31) + Probe("px second line", 15, 39) + Clear() +
        Do("draw_text", {Num(10), Num(30), backslashHash}) + Probe("px hash", 16, 31) + Probe("px one line", 15, 39) +
        Clear() + Do("draw_text_ext", {Num(10), Num(30), Text("AB"), Num(-1), Num(3)}) + Probe("px narrow", 11, 31) +
        // The built-in font: a line height of 15.
        Font(-1) + Measure("m builtin height", Call("string_height", {Text("A#B")})) +
        Measure("m builtin sep", Call("string_height_ext", {Text("A#B"), Num(20), Num(-1)}));
    EXPECT_EQ(RunStep(step), "m hash height 16\nm hash width 7\nm escaped height 8\nm escaped width 21\nm crlf 16\n"
                             "m lfcr 16\nm crcr 24\nm cut height 24\nm cut width 10\nm leading 16\nm leading lines 16\n"
                             "m narrow 0\nm sep width 14\n" +
                                 Line("px first line", kWhitePixel) + Line("px no B beside", kBlackPixel) +
                                 Line("px second line", kWhitePixel) + Line("px hash", kWhitePixel) +
                                 Line("px one line", kBlackPixel) + Line("px narrow", kBlackPixel) +
                                 "m builtin height 30\nm builtin sep 35\n");
}

TEST(Text_EndToEnd, AlignmentCentresWholePixelsPlainAndFractionsTransformedAndMiddleMovesUp) {
    // "AAA" is 15 wide: centred it starts at x - 7 plainly and at x - 7.5 transformed. From
    // 29.75 that is 22.75 (pixel 22 left out) and 22.25 (pixel 22 drawn).
    const std::string step =
        Font(0) + Do("draw_set_halign", {Num(1)}) + Clear() + Do("draw_text", {Real(29.75), Num(10), Text("AAA")}) +
        Probe("px plain 22", 22, 12) + Probe("px plain 23", 23, 12) + Clear() +
        Do("draw_text_transformed", {Real(29.75), Num(10), Text("AAA"), Num(1), Num(1), Num(0)}) +
        Probe("px transformed 22", 22, 12) +
        // Right alignment ends the line at x.
        Do("draw_set_halign", {Num(2)}) + Clear() + Do("draw_text", {Num(60), Num(10), Text("AAA")}) +
        Probe("px right end", 58, 12) + Probe("px right past", 60, 12) +
        // Three lines 15 apart, middle-aligned: up by 45 / 2 = 22.
        Do("draw_set_halign", {Num(5)}) + Do("draw_set_valign", {Num(1)}) + Clear() +
        Do("draw_text_ext", {Num(80), Num(40), Text("A#A#A"), Num(15), Num(-1)}) + Probe("px middle top", 81, 18) +
        Probe("px middle above", 81, 17) +
        // Bottom: up by the whole 45.
        Do("draw_set_valign", {Num(2)}) + Clear() +
        Do("draw_text_ext", {Num(80), Num(50), Text("A#A#A"), Num(15), Num(-1)}) + Probe("px bottom top", 81, 5) +
        Probe("px bottom above", 81, 4) +
        // Turned a quarter: the line runs up the window.
        Do("draw_set_valign", {Num(0)}) + Clear() +
        Do("draw_text_transformed", {Num(100), Num(40), Text("AB"), Num(1), Num(1), Num(90)}) +
        Probe("px turned", 104, 38) + Probe("px turned beside", 99, 38);
    EXPECT_EQ(RunStep(step), Line("px plain 22", kBlackPixel) + Line("px plain 23", kWhitePixel) +
                                 Line("px transformed 22", kWhitePixel) + Line("px right end", kWhitePixel) +
                                 Line("px right past", kBlackPixel) + Line("px middle top", kWhitePixel) +
                                 Line("px middle above", kBlackPixel) + Line("px bottom top", kWhitePixel) +
                                 Line("px bottom above", kBlackPixel) + Line("px turned", kWhitePixel) +
                                 Line("px turned beside", kBlackPixel));
}

TEST(Text_EndToEnd, CornerColoursSpreadOverTheStringAndAZeroWidthStringTakesTheFirstColours) {
    const std::string step =
        Font(0) + Clear() +
        // Top red, bottom blue, the same across: the first glyph's top row is red.
        Do("draw_text_colour", {Num(10), Num(10), Text("AA"), Num(kRed), Num(kRed), Num(kBlue), Num(kBlue), Num(1)}) +
        Probe("px top", 11, 10) + Probe("px bottom", 11, 17) +
        // 'Z' advances 0: the whole string has no width, so every glyph takes colours 1 and 4.
        Clear() +
        Do("draw_text_colour", {Num(30), Num(10), Text("Z"), Num(kRed), Num(kBlue), Num(kBlue), Num(kRed), Num(1)}) +
        Probe("px zero width", 31, 12) +
        // With a value that is not a string, its text form is drawn: 3 draws nothing in this font
        // but the box; 3.5 draws "3.50" as four boxes.
        Clear() + Do("draw_text", {Num(50), Num(10), Real(3.5)}) + Probe("px number", 63, 12);
    const std::string out = RunStep(step);
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 4u) << out;
    auto channel = [](const std::string& line, int shift) {
        return (std::stoul(line.substr(line.rfind(' ') + 1)) >> shift) & 0xFF;
    };
    EXPECT_GT(channel(lines[0], 0), 200u) << out;  // red on top
    EXPECT_LT(channel(lines[0], 16), 60u) << out;
    EXPECT_GT(channel(lines[1], 16), 200u) << out;  // blue below
    EXPECT_GT(channel(lines[2], 0), 250u) << out;  // red, not a colour of nothing divided by 0
    EXPECT_EQ(lines[3], Line("px number", kWhitePixel).substr(0, lines[3].size())) << out;
}

TEST(Text_EndToEnd, MeasuringAStringLeavesTheScriptsStringAsItWas) {
    const std::string step = Set("global.$s", Text("a#b")) + Measure("m width", Call("string_width", {Var("global.$s")})) +
                             Measure("m height", Call("string_height", {Var("global.$s")})) +
                             Measure("m s", Var("global.$s"));
    const std::string out = RunStep(step);
    EXPECT_NE(out.find("m s a#b\n"), std::string::npos) << out;
}

TEST(Text_EndToEnd, SpriteFontsAddASpaceOfTheWidestShiftAndCountFromTheSmallestCharacter) {
    const std::string step =
        // Frames span 0-6, 2-6 and 0-8 of 8: proportional shifts 6, 4, 8 (+1 separation).
        Set("global.$f", Call("font_add_sprite_ext", {Num(0), Text("abc"), Num(1), Num(1)})) +
        Measure("m first", Call("font_get_first", {Var("global.$f")})) +
        Measure("m last", Call("font_get_last", {Var("global.$f")})) + Do("draw_set_font", {Var("global.$f")}) +
        Measure("m space", Call("string_width", {Text(" ")})) + Measure("m abc", Call("string_width", {Text("abc")})) +
        // From the code table: entry 97 on (the builder's table holds character i at i).
        Set("global.$g", Call("font_add_sprite", {Num(0), Num(97), Num(0), Num(0)})) +
        Measure("m table first", Call("font_get_first", {Var("global.$g")})) +
        Measure("m table last", Call("font_get_last", {Var("global.$g")})) +
        // A first below the table: the characters are first + i as 16 bits (65534, 65535, 0).
        Set("global.$h", Call("font_add_sprite", {Num(0), Num(-2), Num(0), Num(0)})) +
        Measure("m negative first", Call("font_get_first", {Var("global.$h")})) +
        Measure("m negative last", Call("font_get_last", {Var("global.$h")})) +
        // More characters than frames keeps three (and a space): 32 + 4.
        Set("global.$k", Call("font_add_sprite_ext", {Num(0), Text("vwxyz"), Num(0), Num(0)})) +
        Measure("m kept last", Call("font_get_last", {Var("global.$k")})) +
        // Missing sprites and fonts.
        Measure("m no sprite", Call("font_add_sprite", {Num(9), Num(32), Num(0), Num(0)})) +
        Measure("m replace", Call("font_replace_sprite", {Num(40), Num(0), Num(65), Num(0), Num(0)})) +
        Measure("m delete", Call("font_delete", {Var("global.$g")})) +
        Measure("m deleted", Call("font_exists", {Var("global.$g")})) +
        Measure("m refill", Call("font_replace_sprite", {Var("global.$g"), Num(0), Num(65), Num(0), Num(0)})) +
        Measure("m refilled first", Call("font_get_first", {Var("global.$g")})) +
        Measure("m new name", Call("font_get_name", {Var("global.$g")}));
    std::string log;
    const std::string out = RunStep(step, "", false, &log);
    EXPECT_EQ(out, "m first 32\nm last 36\nm space 9\nm abc 21\nm table first 32\nm table last 36\n"
                   "m negative first 0\nm negative last 4\nm kept last 36\nm no sprite -1\nm replace 0\n"
                   "m delete 1\nm deleted 0\nm refill 1\nm refilled first 32\nm new name __newfont3\n");
    EXPECT_EQ(CountOf(log, "Trying to create font from non-existing sprite."), 1) << log;
    EXPECT_EQ(CountOf(log, "Trying to replace non-existing font."), 2) << log;
}

TEST(Text_EndToEnd, ATrueTypeFontDrawsFromItsGlyphCacheAndStandsTheBoxInForMissingCharacters) {
    ASSERT_TRUE(std::filesystem::exists(kDejaVu));
    // More distinct characters than the cache of a 200-pixel face holds, in one frame: the first
    // glyph, long evicted by the end of the string, is still drawn as itself.
    const std::string longText = "WABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string step =
        Set("global.$f", Call("font_add", {Text("DejaVuSans.ttf"), Num(20), Num(0), Num(0), Num(32), Num(127)})) +
        Measure("m first", Call("font_get_first", {Var("global.$f")})) +
        Measure("m last", Call("font_get_last", {Var("global.$f")})) +
        Measure("m fontname", Call("font_get_fontname", {Var("global.$f")})) + Do("draw_set_font", {Var("global.$f")}) +
        Clear() + Do("draw_text", {Num(2), Num(0), Text("H")}) + Probe("px H stem", 4, 12) + Probe("px H gap", 8, 12) +
        // U+E000 is not in the face: the U+25AF box stands in (its left edge at the pen + offset).
        Clear() + Do("draw_text", {Num(40), Num(0), Chr(0xE000)}) + Set("global.$a", Call("draw_getpixel_ext", {Num(42), Num(10)})) +
        Clear() + Do("draw_text", {Num(40), Num(0), Chr(0x25AF)}) +
        Measure("m box same", Sum(Var("global.$a"), Num(0))) + Probe("px box", 42, 10) +
        Measure("m box width", Call("string_width", {Chr(0xE000)})) +
        Measure("m real box width", Call("string_width", {Chr(0x25AF)})) +
        // The huge face: its first letter alone, then as the start of the long string.
        Set("global.$big", Call("font_add", {Text("DejaVuSans.ttf"), Num(200), Num(0), Num(0), Num(32), Num(127)})) +
        Do("draw_set_font", {Var("global.$big")}) + Clear() + Do("draw_text", {Num(-10), Num(-60), Text("W")}) +
        Probe("px alone", 20, 30) + Clear() + Do("draw_text", {Num(-10), Num(-60), Text(longText)}) +
        Probe("px in long", 20, 30) +
        // A face too large for any cell: no glyphs, nothing drawn, no crash.
        Set("global.$huge", Call("font_add", {Text("DejaVuSans.ttf"), Num(30000), Num(0), Num(0), Num(32), Num(127)})) +
        Do("draw_set_font", {Var("global.$huge")}) + Measure("m huge width", Call("string_width", {Text("W")})) +
        // A missing file: no glyphs either.
        Set("global.$none", Call("font_add", {Text("NoSuchFont.ttf"), Num(20), Num(0), Num(0), Num(32), Num(127)})) +
        Do("draw_set_font", {Var("global.$none")}) + Measure("m none width", Call("string_width", {Text("W")}));
    std::string log;
    const std::string out = RunStep(step, "", true, &log);
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 13u) << out << log;
    EXPECT_EQ(lines[0], "m first 32");
    EXPECT_EQ(lines[1], "m last 127");
    EXPECT_EQ(lines[2], "m fontname DejaVuSans.ttf");
    EXPECT_EQ(lines[3], Line("px H stem", kWhitePixel).substr(0, lines[3].size())) << out;
    EXPECT_EQ(lines[4], Line("px H gap", kBlackPixel).substr(0, lines[4].size())) << out;
    // The stand-in draws exactly what the box character draws, and it is not empty.
    auto value = [&](size_t i) { return lines[i].substr(lines[i].rfind(' ') + 1); };
    EXPECT_EQ(value(5), value(6)) << out;
    EXPECT_NE(value(6), std::to_string(kBlackPixel)) << out;
    EXPECT_EQ(value(7), value(8)) << out;
    EXPECT_EQ(value(9), value(10)) << out;
    EXPECT_NE(value(9), std::to_string(kBlackPixel)) << out;
    EXPECT_EQ(lines[11], "m huge width 0");
    EXPECT_EQ(lines[12], "m none width 0");
    EXPECT_EQ(CountOf(log, "FreeType :: unable to find font file NoSuchFont.ttf"), 1) << log;
    EXPECT_EQ(CountOf(log, "FreeType :: no glyph cache"), 1) << log;
}
