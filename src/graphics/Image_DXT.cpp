/*
 * Converts between 32-bit pixels and compressed 4 x 4 blocks. The decoder rebuilds each block's
 * small colour palette, and for DXT5 its alpha ramp, then looks up every pixel by index. The
 * encoder picks the end values first, builds the same palettes through the same helpers and
 * chooses the nearest entry for each pixel, so its choices match what the decoder will produce.
 * Blocks run left to right and top to bottom, and sizes that are not multiples of four round up to
 * whole blocks.
 */
#include "graphics/Image_DXT.h"

#include <algorithm>
#include <cstring>

namespace {

void Colour565(uint16_t c, int rgb[3]) {
    // Scales each channel so that its largest value gives 255: a five-bit 31 becomes 255 and 16
    // becomes 131.
    rgb[0] = ((c >> 11) & 31) * 255 / 31;
    rgb[1] = ((c >> 5) & 63) * 255 / 63;
    rgb[2] = (c & 31) * 255 / 31;
}

uint16_t To565(int r, int g, int b) {
    // Adding 127 before the division rounds to the nearest step, so 131 goes back to 16 where
    // plain truncation would give 15.
    return static_cast<uint16_t>(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255));
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The four colours of a colour block; three and transparent black when the first end is not larger.
void Palette(const uint8_t* block, bool dxt1, uint32_t out[4]) {
    const uint16_t c0 = Read16(block), c1 = Read16(block + 2);
    int a[3], b[3];
    Colour565(c0, a);
    Colour565(c1, b);
    auto pack = [](int r, int g, int bl, uint32_t alpha) { return alpha << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(bl); };
    out[0] = pack(a[0], a[1], a[2], 255);
    out[1] = pack(b[0], b[1], b[2], 255);
    // Only DXT1 gives the order of the ends a meaning; the colour half of the other formats has
    // four colours whatever the order.
    if (c0 > c1 || !dxt1) {
        out[2] = pack((2 * a[0] + b[0]) / 3, (2 * a[1] + b[1]) / 3, (2 * a[2] + b[2]) / 3, 255);
        out[3] = pack((a[0] + 2 * b[0]) / 3, (a[1] + 2 * b[1]) / 3, (a[2] + 2 * b[2]) / 3, 255);
    } else {
        out[2] = pack((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, 255);
        out[3] = 0;
    }
}

void AlphaPalette(uint8_t a0, uint8_t a1, uint8_t out[8]) {
    out[0] = a0;
    out[1] = a1;
    if (a0 > a1) {
        // Six steps lie between the ends: 255 and 0 give 218 first and 36 last. When the first end
        // is not larger, only four steps are made (10 and 60 give 20, 30, 40, 50) and the last two
        // entries are fixed at 0 and 255.
        for (int i = 1; i < 7; ++i) out[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i < 5; ++i) out[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        out[6] = 0;
        out[7] = 255;
    }
}

// Squared distance over red, green and blue; alpha is left out because it is coded separately.
int Distance(uint32_t a, uint32_t b) {
    const int dr = int((a >> 16) & 255) - int((b >> 16) & 255);
    const int dg = int((a >> 8) & 255) - int((b >> 8) & 255);
    const int db = int(a & 255) - int(b & 255);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

size_t DXT_BlockBytes(int32_t format, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    // Partial blocks count as whole ones: 5 x 5 pixels need 2 x 2 blocks, which is 32 bytes as
    // DXT1 and 64 otherwise.
    return static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4) * (format == 1 ? 8u : 16u);
}

void DXT_Decode(int32_t format, const uint8_t* blocks, int32_t width, int32_t height, uint32_t* out) {
    const int bw = (width + 3) / 4, bh = (height + 3) / 4;
    const size_t blockSize = format == 1 ? 8 : 16;
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const uint8_t* b = blocks + (static_cast<size_t>(by) * bw + bx) * blockSize;
            // In the 16-byte formats the first eight bytes hold alpha and the colour block
            // follows.
            const uint8_t* colour = format == 1 ? b : b + 8;
            uint32_t palette[4];
            Palette(colour, format == 1, palette);
            const uint32_t indices = Read32(colour + 4);
            uint8_t alphas[8];
            uint64_t alphaBits = 0;
            if (format == 5) {
                AlphaPalette(b[0], b[1], alphas);
                // Six bytes, lowest first, form 48 bits: a three-bit ramp index for each of the 16
                // pixels.
                for (int i = 0; i < 6; ++i) alphaBits |= uint64_t(b[2 + i]) << (8 * i);
            }
            for (int py = 0; py < 4; ++py) {
                for (int px = 0; px < 4; ++px) {
                    const int x = bx * 4 + px, y = by * 4 + py;
                    // Pixels of an edge block that lie beyond the image are padding; writing them
                    // would spill into the next row or past the output.
                    if (x >= width || y >= height) continue;
                    const int i = py * 4 + px;
                    uint32_t c = palette[(indices >> (2 * i)) & 3];
                    if (format == 3) {
                        // Two pixels share a byte, the even one in the low four bits. Multiplying
                        // by 17 spreads 0 to 15 over 0 to 255, so 8 becomes 136.
                        const uint32_t a4 = (b[i / 2] >> ((i & 1) * 4)) & 15;
                        c = (c & 0xFFFFFF) | (a4 * 17) << 24;
                    } else if (format == 5) {
                        c = (c & 0xFFFFFF) | uint32_t(alphas[(alphaBits >> (3 * i)) & 7]) << 24;
                    }
                    out[static_cast<size_t>(y) * width + x] = c;
                }
            }
        }
    }
}

void DXT5_Encode(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out) {
    const int bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            uint32_t tile[16];
            for (int i = 0; i < 16; ++i) {
                // Beyond the right or bottom edge the last column or row is repeated, so padding
                // adds no new colours to the block. Both sides must be at least 1.
                const int x = std::min(bx * 4 + i % 4, width - 1), y = std::min(by * 4 + i / 4, height - 1);
                tile[i] = pixels[static_cast<size_t>(y) * width + x];
            }
            uint8_t* b = out + (static_cast<size_t>(by) * bw + bx) * 16;
            // Alpha: the eight-value ramp between the block's extremes.
            uint8_t amin = 255, amax = 0;
            for (uint32_t c : tile) {
                amin = std::min<uint8_t>(amin, static_cast<uint8_t>(c >> 24));
                amax = std::max<uint8_t>(amax, static_cast<uint8_t>(c >> 24));
            }
            uint8_t alphas[8];
            // The larger alpha goes first to select the eight-value ramp. If both are equal the
            // shorter ramp is built, but entry 0 already matches exactly and wins for all pixels.
            b[0] = amax;
            b[1] = amin;
            AlphaPalette(amax, amin, alphas);
            uint64_t alphaBits = 0;
            for (int i = 0; i < 16; ++i) {
                const int a = static_cast<int>(tile[i] >> 24);
                int best = 0, bestErr = 1 << 30;
                for (int k = 0; k < 8; ++k) {
                    const int e = std::abs(a - alphas[k]);
                    if (e < bestErr) {
                        bestErr = e;
                        best = k;
                    }
                }
                alphaBits |= uint64_t(best) << (3 * i);
            }
            for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<uint8_t>(alphaBits >> (8 * i));
            // Colour: the two pixels furthest apart as the ends, each pixel its nearest of four.
            int e0 = 0, e1 = 0, far = -1;
            // Starting far at -1 lets even a block of one colour choose a pair, the first two
            // pixels.
            for (int i = 0; i < 16; ++i)
                for (int j = i + 1; j < 16; ++j)
                    if (Distance(tile[i], tile[j]) > far) {
                        far = Distance(tile[i], tile[j]);
                        e0 = i;
                        e1 = j;
                    }
            uint16_t c0 = To565((tile[e0] >> 16) & 255, (tile[e0] >> 8) & 255, tile[e0] & 255);
            uint16_t c1 = To565((tile[e1] >> 16) & 255, (tile[e1] >> 8) & 255, tile[e1] & 255);
            // The ends are swapped before the palette is built, so the indices below refer to the
            // stored order.
            if (c0 < c1) std::swap(c0, c1);
            uint8_t* colour = b + 8;
            colour[0] = static_cast<uint8_t>(c0);
            colour[1] = static_cast<uint8_t>(c0 >> 8);
            colour[2] = static_cast<uint8_t>(c1);
            colour[3] = static_cast<uint8_t>(c1 >> 8);
            uint32_t palette[4];
            // The palette is read back from the stored bytes, so pixels are matched against the
            // rounded 5:6:5 ends and not the original colours.
            Palette(colour, false, palette);
            uint32_t indices = 0;
            // Two bits per pixel, the first pixel lowest, as the decoder reads them; on a tie the
            // lower index stays.
            for (int i = 0; i < 16; ++i) {
                int best = 0, bestErr = 1 << 30;
                for (int k = 0; k < 4; ++k) {
                    const int e = Distance(tile[i], palette[k]);
                    if (e < bestErr) {
                        bestErr = e;
                        best = k;
                    }
                }
                indices |= uint32_t(best) << (2 * i);
            }
            for (int i = 0; i < 4; ++i) colour[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
        }
    }
}
