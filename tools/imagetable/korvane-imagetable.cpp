// korvane-imagetable OUT.cpp FACE.ttf: draws the runner's compiled-in images and writes them as
// one table in a C++ source file. Entries 1 to 14 are the particle shapes 0 to 13 (64 x 64 DXT5
// images in DDS form), entry 0 an empty 64 x 64 image, entry 15 the built-in font's sheet
// (256 x 128: each glyph of the glyph table drawn from the face into its rectangle) and entry 16
// a 1024 x 1024 PNG image nothing draws.
//
// Table layout (little-endian int32 words): the entry count, then for each entry its byte size
// and its offset from the start of the table, then the entries.
#include "graphics/DebugFont_Glyphs.h"
#include "graphics/Image_DXT.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes Dds(const std::vector<uint32_t>& pixels, int w, int h) {
    Bytes out;
    Put32(out, 0x20534444);  // "DDS "
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
    Put32(out, static_cast<uint32_t>(h));
    Put32(out, static_cast<uint32_t>(w));
    Put32(out, static_cast<uint32_t>(DXT_BlockBytes(5, w, h)));
    for (int i = 0; i < 13; ++i) Put32(out, 0);  // depth, mip count, reserved
    Put32(out, 32);
    Put32(out, 0x4);
    Put32(out, 0x35545844);  // "DXT5"
    for (int i = 0; i < 5; ++i) Put32(out, 0);
    Put32(out, 0x1000);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    const size_t start = out.size();
    out.resize(start + DXT_BlockBytes(5, w, h));
    DXT5_Encode(pixels.data(), w, h, out.data() + start);
    return out;
}

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}

Bytes BlankPng(int w, int h) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4, 0);
    for (int y = 0; y < h; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

double Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Smooth value noise in 0..1 over a few octaves.
double Noise(double u, double v, int seed) {
    double sum = 0, amp = 0.5, freq = 4;
    for (int o = 0; o < 4; ++o, amp *= 0.5, freq *= 2) {
        const double x = (u + 1) * freq, y = (v + 1) * freq;
        const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
        const double fx = x - xi, fy = y - yi;
        const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        const double a = Hash(xi, yi, seed + o), b = Hash(xi + 1, yi, seed + o), c = Hash(xi, yi + 1, seed + o),
                     d = Hash(xi + 1, yi + 1, seed + o);
        sum += amp * ((a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy);
    }
    return sum / 0.9375;
}

double Edge(double distance, double soft) { return std::clamp(distance / soft, 0.0, 1.0); }

// The coverage of particle shape k at (u, v), both -1..1 from the centre.
double Shape(int k, double u, double v) {
    const double d = std::sqrt(u * u + v * v);
    const double a = std::atan2(v, u);
    switch (k) {
    case 0: return (std::fabs(u) < 0.07 && std::fabs(v) < 0.07) ? 1.0 : 0.0;              // pixel
    case 1: return Edge(0.9 - d, 0.05);                                                    // disk
    case 2: return std::min(Edge(0.9 - std::fabs(u), 0.04), Edge(0.9 - std::fabs(v), 0.04));  // square
    case 3: return std::min(Edge(0.09 - std::fabs(v), 0.04), Edge(0.95 - std::fabs(u), 0.04));  // line
    case 4: {                                                                              // star
        const double sector = std::fmod(a + 10 * M_PI + M_PI / 2, 2 * M_PI / 5) / (2 * M_PI / 5);
        const double r = 0.4 + 0.55 * std::fabs(1 - 2 * sector);
        return Edge(r - d, 0.05);
    }
    case 5: return Edge(0.07 - std::fabs(d - 0.85), 0.04);                                 // circle
    case 6: return std::exp(-std::pow((d - 0.65) / 0.15, 2));                              // ring
    case 7: return std::clamp(1 - d, 0.0, 1.0) * 1.3 > 1 ? 1.0 : std::clamp(1 - d, 0.0, 1.0) * 1.3;  // sphere
    case 8: return std::clamp(std::exp(-d * 5) + 0.6 * std::exp(-std::fabs(u) * 30) * (1 - std::fabs(v)) +
                              0.6 * std::exp(-std::fabs(v) * 30) * (1 - std::fabs(u)), 0.0, 1.0);  // flare
    case 9: return std::clamp(std::exp(-std::fabs(u * v) * 60) * (1 - d), 0.0, 1.0);      // spark
    case 10: return std::clamp((1 - d) * (0.4 + Noise(u, v, 10)) * 1.6, 0.0, 1.0);        // explosion
    case 11: return std::clamp((1 - d * d) * Noise(u, v, 11) * 1.5, 0.0, 1.0);            // cloud
    case 12: return std::clamp((1 - d) * Noise(u, v, 12) * 1.1, 0.0, 1.0);                // smoke
    case 13: {                                                                             // snow
        double best = 0;
        for (int arm = 0; arm < 3; ++arm) {
            const double t = arm * M_PI / 3, dist = std::fabs(-std::sin(t) * u + std::cos(t) * v);
            best = std::max(best, Edge(0.06 - dist, 0.04));
        }
        return std::min(best, Edge(0.9 - d, 0.05));
    }
    default: return 0.0;
    }
}

std::vector<uint32_t> ShapeImage(int k) {
    std::vector<uint32_t> pixels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double c = k < 0 ? 0.0 : Shape(k, (x + 0.5) / 32.0 - 1.0, (y + 0.5) / 32.0 - 1.0);
            const uint32_t alpha = static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
            pixels[static_cast<size_t>(y) * 64 + x] = alpha << 24 | 0xFFFFFF;
        }
    return pixels;
}

// Draws the glyph of character c into its rectangle of the sheet: white, the coverage as alpha,
// the baseline 11 pixels below the rectangle's top, centred across, clipped to the rectangle.
// Characters past the face's ASCII (127 to 136) are hollow boxes. Empty pixels are white at
// alpha 0, so that the compressed colour of a block never mixes in black.
void DrawGlyph(FT_Face face, int c, std::vector<uint32_t>& sheet) {
    const DebugFontGlyph& g = g_DebugFontGlyphs[c];
    auto put = [&](int x, int y, uint32_t alpha) {
        if (x < g.x || y < g.y || x >= g.x + g.width || y >= g.y + g.height || x >= kDebugFontSheetWidth) return;
        uint32_t& p = sheet[static_cast<size_t>(y) * kDebugFontSheetWidth + x];
        p = std::max(p >> 24, alpha) << 24 | 0xFFFFFF;
    };
    if (c > 126) {
        for (int y = g.y + 2; y < g.y + 11; ++y)
            for (int x = g.x + 2; x < g.x + g.width - 2; ++x)
                if (y == g.y + 2 || y == g.y + 10 || x == g.x + 2 || x == g.x + g.width - 3) put(x, y, 255);
        return;
    }
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) return;
    const FT_Bitmap& b = face->glyph->bitmap;
    const int left = g.x + (g.width - static_cast<int>(b.width)) / 2;
    const int top = g.y + 11 - face->glyph->bitmap_top;
    for (unsigned row = 0; row < b.rows; ++row)
        for (unsigned col = 0; col < b.width; ++col)
            put(left + static_cast<int>(col), top + static_cast<int>(row), b.buffer[row * b.pitch + col]);
}

std::vector<uint32_t> FontSheet(const char* facePath) {
    std::vector<uint32_t> sheet(static_cast<size_t>(kDebugFontSheetWidth) * kDebugFontSheetHeight, 0x00FFFFFFu);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, facePath, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, 11) != 0) {
        std::fprintf(stderr, "korvane-imagetable: cannot draw the font sheet from %s\n", facePath);
        std::exit(1);
    }
    for (int c = kDebugFontFirst + 1; c <= kDebugFontLast; ++c) DrawGlyph(face, c, sheet);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvane-imagetable OUT.cpp FACE.ttf\n");
        return 2;
    }
    std::vector<Bytes> entries;
    entries.push_back(Dds(ShapeImage(-1), 64, 64));
    for (int k = 0; k < 14; ++k) entries.push_back(Dds(ShapeImage(k), 64, 64));
    entries.push_back(Dds(FontSheet(argv[2]), kDebugFontSheetWidth, kDebugFontSheetHeight));
    entries.push_back(BlankPng(1024, 1024));
    Bytes table;
    Put32(table, static_cast<uint32_t>(entries.size()));
    uint32_t offset = static_cast<uint32_t>(4 + 8 * entries.size());
    for (const Bytes& e : entries) {
        Put32(table, static_cast<uint32_t>(e.size()));
        Put32(table, offset);
        offset += static_cast<uint32_t>(e.size());
    }
    for (const Bytes& e : entries) table.insert(table.end(), e.begin(), e.end());
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "// Generated by korvane-imagetable: the compiled-in image table.\n#include <cstddef>\n#include <cstdint>\n\n");
    std::fprintf(f, "alignas(16) extern const uint8_t g_ImageTableData[] = {");
    for (size_t i = 0; i < table.size(); ++i) std::fprintf(f, "%s%u,", i % 32 == 0 ? "\n" : "", table[i]);
    std::fprintf(f, "\n};\nextern const size_t g_ImageTableSize = %zu;\n", table.size());
    return std::fclose(f) == 0 ? 0 : 1;
}
