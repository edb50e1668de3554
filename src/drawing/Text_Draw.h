// The text layer under the text built-ins: the current font and alignments, splitting a UTF-8
// text into lines (by "#" and line breaks, and by a wrapping width), measuring, and drawing each
// line with the font's operations. It owns the built-in font, made on first need. A negative
// separation means the font's line height; a negative width means no wrapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFontZT;

// The lines of a text: one UTF-16 buffer holding every line NUL-terminated, and where each starts.
struct TextLines {
    std::u16string buffer;
    std::vector<size_t> starts;
    size_t Count() const { return starts.size(); }
    const char16_t* Line(size_t i) const { return buffer.data() + starts[i]; }
};

void Text_SetFont(int32_t index);
void Text_SetHAlign(int32_t value);
void Text_SetVAlign(int32_t value);
// At game end: no font, left and top alignment, black, alpha 1.
void Text_Reset();
// At shutdown: the built-in font goes, then as Text_Reset.
void Text_Shutdown();
CFontZT* Text_EnsureDefaultFont();
// The current font when it exists, else the built-in font.
CFontZT* Text_SelectFont();

// Splits a copy of the text: the caller's text is never changed.
void Text_SplitLines(CFontZT* font, const char* text, int32_t wrapWidth, TextLines& lines);
int32_t Text_StringWidth(const char* text, int32_t wrapWidth);
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth);
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xScale,
                          float yScale, float angle);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, int32_t c1,
                     int32_t c2, int32_t c3, int32_t c4, float alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3,
                                int32_t c4, float alpha);
