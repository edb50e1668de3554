/*
 * Recognises image data by its leading bytes and fills one TextureDataImage from it.
 * TextureData_Decode is the dispatcher: it clears the record, then sends raw blocks to
 * RawBlock_Read, DDS data to DDS_Read, and PNG, JPEG or GIF data to their decoders. Where the
 * pixels live depends on the form: raw pixels and compressed blocks point into the caller's data,
 * which must outlive the record, PNG pixels belong to the reader, and the rest are allocated. The
 * record's flags tell TextureDataImage_Free which of these to release.
 */
#include "graphics/Texture_Data.h"

#include "foundation/MemoryManager.h"
#include "graphics/Image_DXT.h"
#include "graphics/Image_Decode.h"

#include <cstring>
#include <utility>

namespace {
// memcpy lets p lie at any alignment. The caller must have checked that four bytes are there.
uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The source is const, so a private copy is needed before bytes can be reordered; it goes back
// through MemoryManager::Free.
uint8_t* CopyPixels(const uint32_t* pixels, int32_t width, int32_t height) {
    const int64_t bytes = int64_t(width) * height * 4;
    uint8_t* out = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<int32_t>(bytes), __FILE__, __LINE__, false));
    std::memcpy(out, pixels, static_cast<size_t>(bytes));
    return out;
}

// The first character lands in the lowest byte, as Word reads it on a little-endian machine:
// "DXT1" gives 0x31545844. The uint8_t casts stop a negative char from spreading its sign.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
}  // namespace

bool RawBlock_Read(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* format) {
    if (data == nullptr || size < 16 || Word(data) != kRawMagic) return false;
    const int32_t w = static_cast<int32_t>(Word(data + 4)), h = static_cast<int32_t>(Word(data + 8));
    const int32_t f = static_cast<int32_t>(Word(data + 12));
    if ((f != 0 && f != 1) || !Image_SizeAllowed(w, h)) return false;
    // Computed in 64 bits so the product cannot wrap. A 4 x 2 block of format 1 needs 16 bytes, so
    // 32 with its header.
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * (f == 0 ? 4u : 2u);
    if (bytes > size - 16) return false;
    *width = w;
    *height = h;
    *format = f;
    return true;
}

// Checks no sizes itself, so RawBlock_Read must have accepted the block first. Both swaps undo
// themselves when run twice, so a block must pass through here exactly once.
void RawBlock_Swap(uint8_t* data, int32_t width, int32_t height, int32_t format) {
    uint8_t* p = data + 16;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (format == 0) {
        for (size_t i = 0; i < count; ++i, p += 4) {
            const uint8_t t = p[0];
            p[0] = p[2];
            p[2] = t;
        }
    } else {
        for (size_t i = 0; i < count; ++i, p += 2) {
            const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
            // Reverses the nibbles: 0x1234 becomes 0x4321.
            const uint16_t r = static_cast<uint16_t>((v & 0xF) << 12 | (v & 0xF0) << 4 | (v & 0xF00) >> 4 | (v & 0xF000) >> 12);
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(r >> 8);
        }
    }
}

bool DDS_Read(const uint8_t* data, size_t size, TextureDataImage* out) {
    if (data == nullptr || size < 128 || Word(data) != kDdsMagic || Word(data + 4) != 124) return false;
    // The header stores the height before the width.
    const int32_t h = static_cast<int32_t>(Word(data + 12)), w = static_cast<int32_t>(Word(data + 16));
    if (!Image_SizeAllowed(w, h)) return false;
    const uint32_t pfFlags = Word(data + 80), fourCC = Word(data + 84), bitCount = Word(data + 88);
    const size_t available = size - 128;
    out->width = w;
    out->height = h;
    if (pfFlags & 0x4) {
        int32_t format;
        // DXT2 and DXT4 share the block layouts of DXT3 and DXT5 and differ only in premultiplied
        // alpha, so each pair maps to one kind.
        if (fourCC == FourCC('D', 'X', 'T', '1'))
            format = 1;
        else if (fourCC == FourCC('D', 'X', 'T', '2') || fourCC == FourCC('D', 'X', 'T', '3'))
            format = 3;
        else if (fourCC == FourCC('D', 'X', 'T', '4') || fourCC == FourCC('D', 'X', 'T', '5'))
            format = 5;
        else
            return false;
        // Only the blocks of the full-size image are required; bytes after them are ignored.
        const size_t bytes = DXT_BlockBytes(format, w, h);
        if (bytes > available) return false;
        out->kind = format;
        out->bits = format == 1 ? 4 : 8;
        out->blocks = data + 128;
        out->blockBytes = bytes;
        return true;
    }
    // Uncompressed: 32-bit pixels with byte masks.
    if (!(pfFlags & 0x40) || bitCount != 32) return false;
    if (uint64_t(w) * uint64_t(h) * 4 > available) return false;
    // Kind 6 leaves here with its pixels still in `blocks`; TextureData_Decode turns them into an
    // owned copy.
    out->kind = 6;
    out->bits = 32;
    out->blocks = data + 128;
    out->blockBytes = size_t(w) * size_t(h) * 4;
    return true;
}

bool TextureData_Decode(const uint8_t* data, size_t size, bool wantPixels, TextureDataImage* out) {
    *out = TextureDataImage{};
    if (data == nullptr || size < 4) return false;
    const uint32_t magic = Word(data);
    if (magic == kRawMagic) {
        int32_t w, h, f;
        if (!RawBlock_Read(data, size, &w, &h, &f)) return false;
        out->width = w;
        out->height = h;
        out->kind = f == 0 ? 6 : 11;
        out->bits = f == 0 ? 32 : 16;
        // ownsPixels stays false, so freeing the record leaves the caller's data alone.
        out->pixels = const_cast<uint8_t*>(data + 16);
        return true;
    }
    if (magic == kDdsMagic) {
        if (!DDS_Read(data, size, out)) return false;
        if (out->kind == 6) {
            // Masks of the red and blue bytes decide the byte order.
            const uint32_t red = Word(data + 92);
            uint8_t* pixels = CopyPixels(reinterpret_cast<const uint32_t*>(out->blocks), out->width, out->height);
            const size_t count = size_t(out->width) * size_t(out->height);
            const bool alpha = Word(data + 104) != 0;
            for (size_t i = 0; i < count; ++i) {
                uint8_t* p = pixels + 4 * i;
                // A red mask of 0xFF means red is the first byte, so red and blue trade places to
                // give BGRA.
                if (red == 0xFF) std::swap(p[0], p[2]);
                // Without an alpha mask the fourth byte carries no meaning, so the pixel is made
                // opaque.
                if (!alpha) p[3] = 255;
            }
            out->pixels = pixels;
            out->ownsPixels = true;
            out->blocks = nullptr;
            out->blockBytes = 0;
        } else if (wantPixels) {
            const int64_t bytes = int64_t(out->width) * out->height * 4;
            uint32_t* pixels = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<int32_t>(bytes), __FILE__, __LINE__, false));
            DXT_Decode(out->kind, out->blocks, out->width, out->height, pixels);
            out->pixels = reinterpret_cast<uint8_t*>(pixels);
            out->ownsPixels = true;
            out->kind = 6;
            out->bits = 32;
            // Cleared so that a record holds either pixels or blocks, not both.
            out->blocks = nullptr;
            out->blockBytes = 0;
        }
        return true;
    }
    int32_t w = 0, h = 0;
    if (magic == kPngMagic) {
        // The reader's own pixels are used where they lie until the image is freed.
        PNG_Free();
        out->pixels = reinterpret_cast<uint8_t*>(PNG_Load(data, size, &w, &h, 0));
        if (out->pixels == nullptr) {
            PNG_Free();
            return false;
        }
        // Only one PNG image can be held at a time, since the next PNG decode begins with
        // PNG_Free.
        out->heldPng = true;
        out->width = w;
        out->height = h;
        out->kind = 6;
        out->bits = 32;
        return true;
    } else if (data[0] == 0xFF && data[1] == 0xD8) {
        out->pixels = reinterpret_cast<uint8_t*>(JPEG_Decode(data, size, &w, &h));
    } else if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0) {
        out->pixels = reinterpret_cast<uint8_t*>(GIF_Decode(data, size, &w, &h));
    }
    // Data of no known form also ends here, because `pixels` is still null from the reset.
    if (out->pixels == nullptr) return false;
    out->ownsPixels = true;
    out->width = w;
    out->height = h;
    out->kind = 6;
    out->bits = 32;
    return true;
}

// Resets the flags, so a second call releases nothing. `blocks` is not freed, as it points into
// the caller's data.
void TextureDataImage_Free(TextureDataImage* image) {
    if (image->ownsPixels) MemoryManager::Free(image->pixels);
    if (image->heldPng) PNG_Free();
    image->heldPng = false;
    image->pixels = nullptr;
    image->ownsPixels = false;
}
