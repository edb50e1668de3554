// Text in the runner's built-in font for the debug overlays: quads of the glyph table drawn from
// the font sheet of the compiled-in image table (made into a texture on first use), in window
// pixels as the caller's transform gives them. Colours are 0xAABBGGRR (alpha, blue, green, red
// from the top byte down). Also the overlay's frame counter, raised at the end of every frame,
// which stamps what a frame used (the glyph cache of run-time fonts).
#pragma once

#include <cstdint>

struct TextureObject;

// The font sheet's texture object (null when the image table has no sheet or no device).
TextureObject* DebugText_FontTexture();
// Forgets the sheet's texture (the texture objects are gone).
void DebugText_ForgetFontTexture();
// The line height of the built-in font: the height of the glyph of '@' plus 2.
int32_t DebugText_LineHeight();

// Draws up to n bytes of text (n < 0: all) from (x, y), scaled; answers the width drawn. A tab
// moves to the next multiple of 64; a blank or a byte above 136 advances without drawing.
float DebugText_Draw(float x, float y, float xScale, float yScale, uint32_t colour, const char* text, int32_t n);
// The sum of the glyph widths of up to n bytes (n < 0: all).
int32_t DebugText_Width(const char* text, int32_t n);
// printf-style text drawn in the outline colour one pixel off on each diagonal, then in the text
// colour at (x, y); answers its width + 2.
int32_t DebugText_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Outlined text centred in the back buffer's width at y: x = (width - text width + 1) / 2.
void DebugText_PrintCentred(float y, uint32_t outline, uint32_t colour, const char* text);

// The overlay's frame counter.
uint32_t DebugOverlay_FrameNumber();
void DebugOverlay_NextFrame();
