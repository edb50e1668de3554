// Image files as real tools write them, made at test time with libpng's and giflib's own
// encoders: PNG with a chosen row filter (none, sub, up, average, Paeth) and Adam7 interlacing,
// GIF with growing LZW codes, clear codes, transparent indices, several frames and interlaced
// rows. Beside the encoders, readers of what the encoders wrote (the filter byte of every PNG
// row, the code widths of a GIF's image data), so that a test can show its file holds what it
// means to test instead of trusting the encoder's choices.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace image_encode {

// Source pixels for the fixtures: a gradient crossed with a hash, so that every filter predicts
// badly somewhere and long runs are rare.
inline uint8_t Noise(uint32_t x, uint32_t y, uint32_t salt) {
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return static_cast<uint8_t>((x * 7 + y * 3 + (h & 0x3F)) & 0xFF);
}

// ---- PNG ----

struct PngSpec {
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    int filter = PNG_FILTER_VALUE_NONE;  // the one filter every row is written with
    bool adam7 = false;
    std::vector<png_color> palette;  // palette images
    std::vector<uint8_t> alphas;     // tRNS of a palette image (may be shorter than the palette)
};

// The PNG of `rows` (the packed bytes of each row as the colour type and depth lay them out,
// 16-bit samples big-endian), or empty when libpng refused.
inline std::vector<uint8_t> Png_Encode(const PngSpec& spec, uint32_t width, uint32_t height,
                                       const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return out;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, width, height, spec.bitDepth, spec.colourType,
                 spec.adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.alphas.empty())
        png_set_tRNS(png, info, spec.alphas.data(), static_cast<int>(spec.alphas.size()), nullptr);
    static const int kFilterFlag[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilterFlag[spec.filter]);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    pointers.reserve(rows.size());
    for (const auto& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, pointers.data());  // passes of an interlaced image included
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The filter byte of every stored row in file order (the rows of Adam7's seven passes one pass
// after the other), read from the file's inflated image data; empty when the file does not read.
inline std::vector<int> Png_RowFilters(const std::vector<uint8_t>& file) {
    auto be32 = [&](size_t at) {
        return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    };
    if (file.size() < 33) return {};
    const uint32_t width = be32(16), height = be32(20);
    const int depth = file[24], type = file[25], interlace = file[28];
    const int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : 4;
    std::vector<uint8_t> compressed;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = be32(at);
        if (at + 12 + length > file.size()) return {};
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
            compressed.insert(compressed.end(), file.begin() + static_cast<long>(at + 8),
                              file.begin() + static_cast<long>(at + 8 + length));
        at += 12 + length;
    }
    // Sub-images: the whole image, or Adam7's seven passes.
    struct Pass {
        uint32_t x0, y0, dx, dy;
    };
    const std::vector<Pass> passes = interlace != 0
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    size_t raw = 0;
    std::vector<std::pair<size_t, uint32_t>> subImages;  // bytes per row with its filter byte, rows
    for (const Pass& p : passes) {
        const uint32_t w = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
        const uint32_t h = height > p.y0 ? (height - p.y0 + p.dy - 1) / p.dy : 0;
        if (w == 0 || h == 0) continue;
        const size_t rowBytes = 1 + (static_cast<size_t>(w) * channels * depth + 7) / 8;
        subImages.emplace_back(rowBytes, h);
        raw += rowBytes * h;
    }
    std::vector<uint8_t> data(raw);
    uLongf got = static_cast<uLongf>(raw);
    if (uncompress(data.data(), &got, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK || got != raw)
        return {};
    std::vector<int> filters;
    size_t at = 0;
    for (const auto& [rowBytes, rows] : subImages)
        for (uint32_t r = 0; r < rows; ++r, at += rowBytes) filters.push_back(data[at]);
    return filters;
}

// ---- GIF ----

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;     // width x height, rows top first
    std::vector<GifColorType> local;  // a local colour map (empty: none)
    int transparent = -1;             // a graphics-control block marking this index clear
    bool interlaced = false;          // rows stored in the four passes
};

// The GIF89a file of the frames on a screen, with a global colour map when `global` has colours
// (both maps padded with black to a power of two), or empty when giflib refused.
inline std::vector<uint8_t> Gif_Encode(int screenWidth, int screenHeight, const std::vector<GifColorType>& global,
                                       const std::vector<GifFrame>& frames) {
    std::vector<uint8_t> out;
    auto makeMap = [](const std::vector<GifColorType>& colours) -> ColorMapObject* {
        if (colours.empty()) return nullptr;
        int size = 2;
        while (size < static_cast<int>(colours.size())) size *= 2;
        std::vector<GifColorType> padded(colours);
        padded.resize(static_cast<size_t>(size), GifColorType{0, 0, 0});
        return GifMakeMapObject(size, padded.data());
    };
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
            auto* o = static_cast<std::vector<uint8_t>*>(g->UserData);
            o->insert(o->end(), data, data + n);
            return n;
        },
        &error);
    if (gif == nullptr) return {};
    EGifSetGifVersion(gif, true);
    ColorMapObject* globalMap = makeMap(global);
    bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, globalMap) == GIF_OK;
    GifFreeMapObject(globalMap);
    for (const GifFrame& f : frames) {
        if (!ok) break;
        if (f.transparent >= 0) {
            const uint8_t control[4] = {1, 0, 0, static_cast<uint8_t>(f.transparent)};
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
        }
        ColorMapObject* localMap = makeMap(f.local);
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, localMap) == GIF_OK;
        GifFreeMapObject(localMap);
        // giflib writes the lines in the order given: an interlaced image gets its rows in the
        // order of the passes.
        std::vector<int> order;
        if (f.interlaced) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            if (!ok) break;
            std::vector<GifPixelType> line(f.indices.begin() + static_cast<long>(y) * f.width,
                                           f.indices.begin() + static_cast<long>(y + 1) * f.width);
            ok = EGifPutLine(gif, line.data(), f.width) == GIF_OK;
        }
    }
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? out : std::vector<uint8_t>{};
}

// What the LZW data of one image of a GIF holds: the widest code, the clear codes (the first one
// included), the end code and the pixels the codes stand for.
struct GifCodes {
    int minCodeSize = 0;
    int widestCode = 0;
    int clears = 0;
    bool ended = false;
    size_t pixels = 0;
};

// Walks the codes of the `image`-th image of a file Gif_Encode wrote (a header, an optional
// global map, then extensions and images), growing the code width as a decoder does.
inline GifCodes Gif_ImageCodes(const std::vector<uint8_t>& file, int image) {
    GifCodes c;
    size_t at = 13;
    auto mapBytes = [](uint8_t flags) { return (flags & 0x80) ? size_t(3) << ((flags & 7) + 1) : 0; };
    if (file.size() < 13) return c;
    at += mapBytes(file[10]);
    auto skipBlocks = [&]() {
        while (at < file.size() && file[at] != 0) at += 1 + file[at];
        ++at;
    };
    for (int seen = 0; at < file.size();) {
        const uint8_t kind = file[at];
        if (kind == 0x21) {
            at += 2;
            skipBlocks();
        } else if (kind == 0x2C) {
            if (at + 10 > file.size()) return c;
            const uint8_t flags = file[at + 9];
            at += 10 + mapBytes(flags);
            if (seen++ < image) {
                ++at;  // the minimum code size
                skipBlocks();
                continue;
            }
            if (at >= file.size()) return c;
            c.minCodeSize = file[at++];
            std::vector<uint8_t> data;
            while (at < file.size() && file[at] != 0) {
                const size_t n = file[at];
                if (at + 1 + n > file.size()) return c;
                data.insert(data.end(), file.begin() + static_cast<long>(at + 1),
                            file.begin() + static_cast<long>(at + 1 + n));
                at += 1 + n;
            }
            const int clear = 1 << c.minCodeSize, end = clear + 1;
            int width = c.minCodeSize + 1, next = end + 1, prev = -1;
            std::vector<size_t> length(4096, 1);
            size_t bit = 0;
            while (bit + static_cast<size_t>(width) <= data.size() * 8) {
                int code = 0;
                for (int b = 0; b < width; ++b, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << b;
                c.widestCode = std::max(c.widestCode, width);
                if (code == clear) {
                    ++c.clears;
                    width = c.minCodeSize + 1;
                    next = end + 1;
                    prev = -1;
                    continue;
                }
                if (code == end) {
                    c.ended = true;
                    break;
                }
                if (code > next || (prev < 0 && code >= clear)) return c;  // not a code a decoder takes
                const size_t len =
                    code < next ? length[static_cast<size_t>(code)] : length[static_cast<size_t>(prev)] + 1;
                c.pixels += len;
                if (prev >= 0 && next < 4096) {
                    length[static_cast<size_t>(next)] = length[static_cast<size_t>(prev)] + 1;
                    ++next;
                }
                prev = code;
                if (next >= (1 << width) && width < 12) ++width;
            }
            return c;
        } else {
            return c;  // the trailer
        }
    }
    return c;
}

}  // namespace image_encode
