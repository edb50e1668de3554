/*
 * Turns a UTF-8 string into NUL-terminated UTF-16 lines and either measures them or places them
 * one by one. Drawing and measuring take the same path: Text_SelectFont picks the font,
 * Text_SplitLines fills a local TextLines, and a loop walks its lines. The plain and the
 * transformed drawing calls each share one layout routine, which gets the font operation as a
 * function pointer plus an untyped context. Font index and alignments are file-wide state that
 * persists between calls until set again or reset.
 */
#include "drawing/Text_Draw.h"

#include "drawing/Font_Main.h"
#include "foundation/Debug_Timing.h"
#include "foundation/UTF8.h"
#include "graphics/DebugFont_Glyphs.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/ImageTable.h"
#include "graphics/Texture_Table.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Index for Font_Get; -1 stands for the built-in font.
int32_t s_currentFont = -1;
int32_t s_halign = 0, s_valign = 0;
std::unique_ptr<CFontZT> s_defaultFont;

constexpr int32_t kFontSheetEntry = 15;
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// A character's advance (measuring never brings a glyph into a cache).
int32_t Advance(CFontZT* font, char16_t c) {
    const char16_t one[2] = {c, 0};
    return font->TextWidth(one);
}

// The text as 16-bit characters after "#" became line breaks (on a copy).
std::u16string Prepare(const char* text) {
    std::string copy(text);
    String_ConvertHashNewlines(copy.data());
    std::u16string out;
    out.reserve(copy.size());
    // The loop has no step of its own: utf8_decode_char moves p past each character it reads.
    for (const char* p = copy.c_str(); *p != '\0';) out.push_back(static_cast<char16_t>(utf8_decode_char(p)));
    return out;
}

// Ends lines in place by overwriting the break with NUL, so the last line relies on the string's
// own terminator. A break at the very end adds no empty line: "a" plus a break gives one line.
void SplitUnlimited(TextLines& lines) {
    std::u16string& b = lines.buffer;
    const size_t length = b.size();
    size_t s = 0;
    while (s < length) {
        size_t i = s;
        while (i < length && b[i] != 13 && b[i] != 10) ++i;
        lines.starts.push_back(s);
        if (i == length) break;
        const char16_t breakChar = b[i];
        b[i] = 0;
        // Two different break characters in a row (13 10 or 10 13) count as one break, while two
        // equal ones leave an empty line between them. The test needs breakChar because b[i] is
        // already NUL.
        if (i + 1 < length && (b[i + 1] == 13 || b[i + 1] == 10) && b[i + 1] != breakChar) ++i;
        s = i + 1;
    }
}

// Greedy wrapping on the same buffer. With advances of 10 and w = 35, "ab cd" passes the width at
// "c", goes back to the space and gives "ab" and "cd". Starts are kept as indices, which stay
// valid when an insertion moves the buffer, since it always happens after the current line's
// start.
void SplitLimited(CFontZT* font, int32_t w, TextLines& lines) {
    std::u16string& b = lines.buffer;
    size_t s = 0;
    while (s < b.size()) {
        // Leading spaces stay in the line but are not counted against w, so a line can measure
        // wider than w.
        size_t m = s;
        while (m < b.size() && b[m] == u' ') ++m;
        int64_t sum = 0;
        size_t i = m;
        while (i < b.size() && b[i] != 13 && sum < w) sum += Advance(font, b[i++]);
        // The loop stops once the sum reaches w. An exact fit keeps its last character; only an
        // overshoot gives it back.
        if (sum > w) --i;
        if (i == b.size()) {
            lines.starts.push_back(s);
            break;
        }
        if (b[i] == 13) {
            b[i] = 0;
            lines.starts.push_back(s);
            s = i + 1;
            continue;
        }
        if (i == m) break;  // not one character fits: the rest is dropped
        size_t at = i;
        if (b[at] != u' ') {
            // Walks back to the start of the word that did not fit; j > m means a space precedes
            // it on this line.
            size_t j = at;
            while (j > m && b[j - 1] != u' ') --j;
            if (j > m) {
                at = j - 1;
            } else {
                // A single word wider than the line is cut by inserting a space to serve as the
                // break: "abcdef" with advances of 10 and w = 35 becomes "abc def", then "abc" and
                // "def".
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), u' ');
            }
        }
        // Puts the NUL at the first of the spaces before the break, so they add nothing to the
        // width used for centre or right alignment.
        size_t end = at;
        while (end > s && b[end - 1] == u' ') --end;
        if (end > s) {
            b[end] = 0;
            lines.starts.push_back(s);
        }
        s = at + 1;
    }
}

void Draw(const char* text, int32_t separation, int32_t wrapWidth, float x, float y,
          void (*drawLine)(CFontZT*, float, float, const char16_t*, const void*), const void* context) {
    CFontZT* font = Text_SelectFont();
    TextLines lines;
    Text_SplitLines(font, text, wrapWidth, lines);
    if (lines.Count() == 0) return;
    const int32_t sep = separation < 0 ? font->TextHeight() : separation;
    const int32_t count = static_cast<int32_t>(lines.Count());
    // Integer halves keep the shift whole: 3 lines at separation 15 move up by 22, not 22.5. The
    // same holds for width / 2 below.
    if (s_valign == 1) y -= static_cast<float>(sep * count / 2);
    if (s_valign == 2) y -= static_cast<float>(sep * count);
    for (size_t i = 0; i < lines.Count(); ++i) {
        const char16_t* line = lines.Line(i);
        if (*line != 0) {
            // Left-aligned lines need no width.
            const int32_t width = s_halign != 0 ? font->TextWidth(line) : 0;
            const int32_t d = s_halign == 1 ? -(width / 2) : s_halign == 2 ? -width : 0;
            drawLine(font, x + static_cast<float>(d), y, line, context);
        }
        // Empty lines draw nothing but still take up their separation.
        y += static_cast<float>(sep);
    }
}

struct Transform {
    float xScale, yScale, angle;
};

void DrawTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, const Transform& t,
                     void (*drawLine)(CFontZT*, float, float, const char16_t*, const void*), const void* context) {
    CFontZT* font = Text_SelectFont();
    TextLines lines;
    Text_SplitLines(font, text, wrapWidth, lines);
    if (lines.Count() == 0) return;
    const float sep = static_cast<float>(separation < 0 ? font->TextHeight() : separation);
    const float a = t.angle * kDegrees, s = std::sin(a), c = std::cos(a);
    // The step from one line to the next is the downward direction turned by the angle. At 90
    // degrees s = 1 and c = 0, so lines advance to the right while each runs upwards.
    const float stepX = s * t.yScale * sep, stepY = c * t.yScale * sep;
    const float count = static_cast<float>(lines.Count());
    if (s_valign == 1) {
        x -= count * 0.5f * stepX;
        y -= count * 0.5f * stepY;
    } else if (s_valign == 2) {
        x -= count * stepX;
        y -= count * stepY;
    }
    for (size_t i = 0; i < lines.Count(); ++i) {
        const char16_t* line = lines.Line(i);
        if (*line != 0) {
            const float width = s_halign != 0 ? static_cast<float>(font->TextWidth(line)) : 0.0f;
            // Offset along the text's own direction, scaled by xScale before being turned. A
            // right-aligned width of 40 at xScale 2 gives h = -80, which at 90 degrees moves the
            // start 80 down, so the line ends at y.
            const float h = s_halign == 1 ? -(width * t.xScale * 0.5f) : s_halign == 2 ? -(width * t.xScale) : 0.0f;
            drawLine(font, x + h * c, y - h * s, line, context);
        }
        x += stepX;
        y += stepY;
    }
}

// Context for both colour variants. The lambdas cast the context pointer back to this type, so
// what a caller passes and what its lambda casts to must change together.
struct Colours {
    int32_t c1, c2, c3, c4;
    float alpha;
    Transform t;
};

}  // namespace

void Text_SetFont(int32_t index) {
    if (Font_Exists(index)) {
        s_currentFont = index;
        return;
    }
    Text_EnsureDefaultFont();
    s_currentFont = -1;
}

// Values other than 1 (centre) and 2 (right) fall back to left; likewise 1 is middle and 2 bottom
// for the vertical one.
void Text_SetHAlign(int32_t value) { s_halign = value == 1 || value == 2 ? value : 0; }
void Text_SetVAlign(int32_t value) { s_valign = value == 1 || value == 2 ? value : 0; }

void Text_Reset() {
    s_currentFont = -1;
    s_halign = s_valign = 0;
    Draw_SetColour(0);
    Draw_SetAlpha(1.0f);
}

void Text_Shutdown() {
    s_defaultFont.reset();
    Text_Reset();
}

// The returned pointer stays owned here and is valid until Text_Shutdown. Without a sheet texture
// the font is still created, with texture -1, and later calls return that same font without trying
// again.
CFontZT* Text_EnsureDefaultFont() {
    if (s_defaultFont == nullptr) {
        s_defaultFont = std::make_unique<CFontZT>();
        TextureObject* sheet = ImageTable_CreateTexture(kFontSheetEntry);
        const int32_t texture =
            sheet != nullptr ? Texture_AddObject(sheet, kDebugFontSheetWidth, kDebugFontSheetHeight) : -1;
        s_defaultFont->CreateDefault(texture);
    }
    return s_defaultFont.get();
}

CFontZT* Text_SelectFont() {
    // Looked up on every call, so an index that Font_Get no longer resolves falls back to the
    // built-in font.
    CFontZT* font = Font_Get(s_currentFont);
    return font != nullptr ? font : Text_EnsureDefaultFont();
}

void Text_SplitLines(CFontZT* font, const char* text, int32_t wrapWidth, TextLines& lines) {
    lines.buffer.clear();
    lines.starts.clear();
    if (text == nullptr) return;
    lines.buffer = Prepare(text);
    if (lines.buffer.empty()) return;
    // Width 0 counts as a limit: the first character that is neither a space nor 13 then ends the
    // split. Null or empty text leaves no lines.
    if (wrapWidth < 0)
        SplitUnlimited(lines);
    else
        SplitLimited(font, wrapWidth, lines);
}

int32_t Text_StringWidth(const char* text, int32_t wrapWidth) {
    CFontZT* font = Text_SelectFont();
    TextLines lines;
    Text_SplitLines(font, text, wrapWidth, lines);
    int32_t widest = 0;
    for (size_t i = 0; i < lines.Count(); ++i) widest = std::max(widest, font->TextWidth(lines.Line(i)));
    return widest;
}

int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth) {
    CFontZT* font = Text_SelectFont();
    TextLines lines;
    Text_SplitLines(font, text, wrapWidth, lines);
    if (lines.Count() == 0) return 0;
    const int32_t sep = separation < 0 ? font->TextHeight() : separation;
    // Separation counts only between lines, and the last adds the font's height: 3 lines of height
    // 16 at separation 20 give 16 + 40 = 56.
    return font->TextHeight() + sep * (static_cast<int32_t>(lines.Count()) - 1);
}

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
    CDebugTimingMark mark(kMarkText, "Text");
    Draw(text, separation, wrapWidth, x, y,
         [](CFontZT* f, float lx, float ly, const char16_t* line, const void*) {
             // Colour and alpha come from the current drawing state, unlike the colour variants,
             // which ignore it.
             f->Draw(lx, ly, line, static_cast<int32_t>(Draw_GetColour()), Draw_GetAlpha());
         },
         nullptr);
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xScale,
                          float yScale, float angle) {
    CDebugTimingMark mark(kMarkText, "Text");
    const Transform t{xScale, yScale, angle};
    DrawTransformed(text, separation, wrapWidth, x, y, t,
                    [](CFontZT* f, float lx, float ly, const char16_t* line, const void* c) {
                        const Transform& tt = *static_cast<const Transform*>(c);
                        f->DrawTransformed(lx, ly, line, tt.xScale, tt.yScale, tt.angle,
                                           static_cast<int32_t>(Draw_GetColour()), Draw_GetAlpha());
                    },
                    &t);
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, int32_t c1,
                     int32_t c2, int32_t c3, int32_t c4, float alpha) {
    // Draw does not read the transform; the identity only fills the shared struct.
    const Colours c{c1, c2, c3, c4, alpha, {1.0f, 1.0f, 0.0f}};
    Draw(text, separation, wrapWidth, x, y,
         [](CFontZT* f, float lx, float ly, const char16_t* line, const void* p) {
             const Colours& k = *static_cast<const Colours*>(p);
             f->DrawColour(lx, ly, line, k.c1, k.c2, k.c3, k.c4, k.alpha);
         },
         &c);
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3,
                                int32_t c4, float alpha) {
    const Colours c{c1, c2, c3, c4, alpha, {xScale, yScale, angle}};
    // The same transform places the lines and shapes the glyphs; if the two differed, lines would
    // drift from their anchor.
    DrawTransformed(text, separation, wrapWidth, x, y, c.t,
                    [](CFontZT* f, float lx, float ly, const char16_t* line, const void* p) {
                        const Colours& k = *static_cast<const Colours*>(p);
                        f->DrawTransformedColour(lx, ly, line, k.t.xScale, k.t.yScale, k.t.angle, k.c1, k.c2, k.c3,
                                                 k.c4, k.alpha);
                    },
                    &c);
}
