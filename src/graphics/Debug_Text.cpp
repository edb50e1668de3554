/*
 * Draws and measures text in the built-in font, one textured quad per visible glyph, appended to
 * the shared vertex batch. The printing calls build on one another: centring measures the string,
 * outlining formats it and then draws it five times. The sheet's texture is made on demand and
 * kept until it is forgotten. A separate counter numbers the frames.
 */
#include "graphics/Debug_Text.h"

#include "graphics/DebugFont_Glyphs.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/ImageTable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kFontSheetEntry = 15;
constexpr float kOverlayDepth = 0.7f;

TextureObject* s_fontTexture = nullptr;
uint32_t s_frameNumber = 0;

// Swaps the red and blue bytes and keeps alpha and green: 0xFF2858A0 becomes 0xFFA05828.
uint32_t DeviceColour(uint32_t abgr) {
    return (abgr & 0xFF00FF00u) | (abgr & 0xFFu) << 16 | (abgr >> 16 & 0xFFu);
}

std::string Format(const char* format, va_list args) {
    char small[256];
    va_list copy;
    // The first pass uses up its argument list, so it works on a copy and leaves args for a second
    // pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n leaves out the terminator: 255 characters still fit the buffer, 256 take the second pass.
    if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

TextureObject* DebugText_FontTexture() {
    // A null result is not remembered as a failure, so the next call tries again.
    if (s_fontTexture == nullptr) s_fontTexture = ImageTable_CreateTexture(kFontSheetEntry);
    return s_fontTexture;
}

void DebugText_ForgetFontTexture() { s_fontTexture = nullptr; }

int32_t DebugText_LineHeight() { return g_DebugFontGlyphs[static_cast<unsigned char>('@')].height + 2; }

float DebugText_Draw(float x, float y, float xScale, float yScale, uint32_t colour, const char* text, int32_t n) {
    if (text == nullptr) return 0.0f;
    const size_t length = n < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(n));
    TextureObject* texture = DebugText_FontTexture();
    const uint32_t c = DeviceColour(colour);
    const float us = 1.0f / kDebugFontSheetWidth, vs = 1.0f / kDebugFontSheetHeight;
    const float start = x;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t ch = static_cast<uint8_t>(text[i]);
        if (ch == '\t') {
            // Tab stops count from x = 0, not from the start of the text: 70 rounds down to 64 and
            // moves to 128, while 64 is on a stop already and stays.
            const float next = static_cast<float>(static_cast<int32_t>(x) / 64 * 64);
            x = next == x ? x : next + 64.0f;
            continue;
        }
        const DebugFontGlyph& g = g_DebugFontGlyphs[ch];
        const float w = g.width * xScale, h = g.height * yScale;
        if (ch != ' ' && ch <= kDebugFontLast && texture != nullptr) {
            Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_QUADLIST, texture, 24, 4));
            if (v != nullptr) {
                const float u0 = g.x * us, v0 = g.y * vs, u1 = (g.x + g.width) * us, v1 = (g.y + g.height) * vs;
                Batch_WriteQuadList(
                    v, Vertex24{x, y, kOverlayDepth, c, u0, v0}, Vertex24{x + w, y, kOverlayDepth, c, u1, v0},
                    Vertex24{x + w, y + h, kOverlayDepth, c, u1, v1}, Vertex24{x, y + h, kOverlayDepth, c, u0, v1});
            }
        }
        // The position advances even when no quad was written, so the width returned does not
        // depend on the texture or the batch.
        x += w;
    }
    return x - start;
}

int32_t DebugText_Width(const char* text, int32_t n) {
    if (text == nullptr) return 0;
    int32_t width = 0;
    // The limit is tested before the byte is read, so text without a terminator can be measured
    // when n is given. A tab adds nothing here, unlike in DebugText_Draw.
    for (int32_t i = 0; (n < 0 || i < n) && text[i] != '\0'; ++i)
        width += g_DebugFontGlyphs[static_cast<uint8_t>(text[i])].width;
    return width;
}

int32_t DebugText_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    static const float kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& o : kOffsets) DebugText_Draw(x + o[0], y + o[1], 1.0f, 1.0f, outline, text.c_str(), -1);
    // Drawn last, so that it lies over the outline; the 2 covers the outline's extra pixel on each
    // side.
    return static_cast<int32_t>(DebugText_Draw(x, y, 1.0f, 1.0f, colour, text.c_str(), -1)) + 2;
}

void DebugText_PrintCentred(float y, uint32_t outline, uint32_t colour, const char* text) {
    const int32_t x = (g_Graphics.backBufferWidth - DebugText_Width(text, -1) + 1) / 2;
    // Passing the text through "%s" keeps percent signs in it from being read as formats.
    DebugText_PrintOutlined(static_cast<float>(x), y, outline, colour, "%s", text);
}

uint32_t DebugOverlay_FrameNumber() { return s_frameNumber; }

void DebugOverlay_NextFrame() { ++s_frameNumber; }
