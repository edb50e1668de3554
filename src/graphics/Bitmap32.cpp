/*
 * Holds a 32-bit pixel image with alpha in the top byte, then red, green and blue, and fills it
 * from colours, gradients, other bitmaps or streams. The Init methods start from Clear and go
 * through Allocate, so a failed one leaves an empty, invalid bitmap instead of the earlier
 * picture. Once m_valid is set, the pixel pointer, size and byte count agree, and the later
 * operations test that flag before touching pixels. Background removal runs in a fixed order: key
 * out, bleed colour, then optionally soften the edges.
 */
#include "graphics/Bitmap32.h"

#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"
#include "graphics/Bitmap.h"
#include "graphics/Image_Decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Colours arrive with red in the low byte, while pixels hold it in bits 16 to 23, so the outer
// bytes trade places: 0x112233 becomes 0xFF332211. The top byte of the input is ignored.
uint32_t Bitmap32_PixelOfColour(int32_t colour) {
    const uint32_t c = static_cast<uint32_t>(colour);
    return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

int32_t Gradient_LerpColour(int32_t a, int32_t b, double t) {
    int32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // Each channel is mixed separately. In the default rounding mode halves go to the even
        // number, so 0 and 255 at t = 0.5 give 127.5 and then 128. The clamp keeps a t outside 0
        // to 1 from spilling into the next channel.
        const int32_t v = static_cast<int32_t>(std::nearbyint(ca * (1.0 - t) + cb * t));
        out |= (std::clamp(v, 0, 255)) << shift;
    }
    return out;
}

CBitmap32::~CBitmap32() { Clear(); }

void CBitmap32::Clear() {
    MemoryManager::Free(m_pixels);
    m_pixels = nullptr;
    m_valid = false;
    m_width = m_height = m_byteSize = 0;
}

// The old pixels go first, even if the new size is then refused. The fields are set only once the
// memory is there, so a false result means an empty bitmap.
bool CBitmap32::Allocate(int32_t w, int32_t h) {
    Clear();
    if (!Image_SizeAllowed(w, h)) return false;
    // Bitmaps are made at run time for what scripts ask: their pixels pay from the memory budget.
    m_pixels = static_cast<uint32_t*>(MEM_ALLOCZ_BUDGETED(w * h * 4));
    if (m_pixels == nullptr) return false;
    m_byteSize = w * h * 4;
    m_width = w;
    m_height = h;
    m_valid = true;
    return true;
}

void CBitmap32::InitCopy(const CBitmap32& other) {
    Clear();
    if (!other.m_valid) return;
    if (Allocate(other.m_width, other.m_height)) std::memcpy(m_pixels, other.m_pixels, static_cast<size_t>(m_byteSize));
}

void CBitmap32::Assign(const CBitmap32& other) {
    // InitCopy clears its target before reading the source, so copying a bitmap onto itself would
    // lose the pixels.
    if (&other != this) InitCopy(other);
}

void CBitmap32::InitSubRect(const CBitmap32& other, int32_t x, int32_t y, int32_t w, int32_t h) {
    Clear();
    // The rectangle is not clipped: one that crosses an edge gives an empty bitmap. The sums use
    // 64 bits so that a large x plus w cannot wrap and pass the test.
    if (!other.m_valid || x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t(x) + w > other.m_width ||
        int64_t(y) + h > other.m_height)
        return;
    if (!Allocate(w, h)) return;
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(m_pixels + int64_t(row) * w, other.m_pixels + int64_t(y + row) * other.m_width + x, size_t(w) * 4);
}

void CBitmap32::InitFilled(int32_t w, int32_t h, int32_t colour) {
    // Sizes below 1 are raised to 1, so 0 x 5 makes a 1 x 5 bitmap.
    if (!Allocate(std::max(w, 1), std::max(h, 1))) return;
    const uint32_t p = Bitmap32_PixelOfColour(colour);
    for (int32_t i = 0; i < m_width * m_height; ++i) m_pixels[i] = p;
}

void CBitmap32::InitGradient(int32_t w, int32_t h, int32_t c1, int32_t c2, int32_t kind) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!Allocate(w, h)) return;
    // The shorter side; kinds 2 and 3 spread the colour change over half of it.
    const double m = std::min(w, h);
    auto set = [&](int32_t x, int32_t y, double t) {
        m_pixels[int64_t(y) * w + x] = Bitmap32_PixelOfColour(Gradient_LerpColour(c1, c2, t));
    };
    // An unknown kind leaves this opaque black.
    for (int32_t i = 0; i < w * h; ++i) m_pixels[i] = 0xFF000000u;
    switch (kind) {
    case 0:
        // The divisor is the width, not width - 1, so the last column stops short of c2: a width
        // of 4 gives t = 0, 0.25, 0.5 and 0.75.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) set(x, y, double(x) / w);
        break;
    case 1:
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) set(x, y, double(y) / h);
        break;
    case 2:
        // The distance to the nearest edge sets t, giving nested rectangles with c1 on the border.
        // In a 4 x 4 image the border has t = 0 and the inner four pixels 0.5.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) set(x, y, std::min({x, w - 1 - x, y, h - 1 - y}) / (m * 0.5));
        break;
    case 3: {
        // Corners outside the largest ellipse keep this c1.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) set(x, y, 0.0);
        // Ellipses are drawn from the outside in, each overwriting the middle of the one before
        // with a higher t. Because i stays below half the shorter side, both radii remain above 0
        // and the divisions are valid.
        for (int32_t i = 0; i < m * 0.5; ++i) {
            const double rx = (w - 2.0 * i) / 2.0, ry = (h - 2.0 * i) / 2.0;
            for (int32_t y = i; y <= h - 1 - i; ++y)
                for (int32_t x = i; x <= w - 1 - i; ++x) {
                    const double dx = x - w / 2.0, dy = y - h / 2.0;
                    if (dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0) set(x, y, i / (m * 0.5));
                }
        }
        break;
    }
    case 4:
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) set(x, y, std::min(x, w - 1 - x) / (w * 0.5));
        break;
    case 5:
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) set(x, y, std::min(y, h - 1 - y) / (h * 0.5));
        break;
    default: break;
    }
}

void CBitmap32::FromTBitmap(TBitmap* bitmap, bool keepAlpha, bool removeBackground, bool smooth) {
    Clear();
    if (bitmap == nullptr) return;
    const int32_t format = bitmap->GetPixelFormat();
    // 24-bit pixels have no alpha byte, so they are accepted only when alpha is not to be kept.
    // Other formats except 32-bit leave the bitmap empty.
    if (format != 7 && (keepAlpha || format != 6)) return;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    uint8_t* row0 = nullptr;
    int32_t stride = 0;
    // Lock comes first because it supplies the row address and stride; on a bitmap without a block
    // it allocates one.
    if (bitmap->Lock(0, &row0, &stride) == nullptr || !Allocate(w, h)) return;
    const int32_t bpp = format == 6 ? 3 : 4;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = row0 + int64_t(y) * stride;
        for (int32_t x = 0; x < w; ++x, in += bpp) {
            const uint32_t alpha = keepAlpha ? in[3] : 255u;
            m_pixels[int64_t(y) * w + x] = alpha << 24 | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
        }
    }
    bitmap->Unlock(row0);
    if (removeBackground) {
        RemoveBackground();
        if (smooth) SmoothEdges();
    }
}

void CBitmap32::InitFromTBitmapAlpha(TBitmap* b, bool removeBackground, bool smooth) { FromTBitmap(b, true, removeBackground, smooth); }
// Here keepAlpha is the last argument, whereas FromTBitmap takes it second.
void CBitmap32::InitFromTBitmapEx(TBitmap* b, bool removeBackground, bool smooth, bool keepAlpha) {
    FromTBitmap(b, keepAlpha, removeBackground, smooth);
}

void CBitmap32::InitFromStream(CStream* stream) {
    Clear();
    if (stream == nullptr) return;
    // The version selects the layout: 540 has a presence flag, the size and compressed pixels; 800
    // has the size, a byte count and raw pixels. With another number nothing more is read and the
    // bitmap stays empty.
    const int32_t version = stream->ReadInteger();
    if (version == 540) {
        if (!stream->ReadBoolean()) return;
        const int32_t w = stream->ReadInteger(), h = stream->ReadInteger();
        if (stream->ReadFailed() || !Image_SizeAllowed(w, h)) return;
        CStream* pixels = stream->ZDecompressStream();
        if (pixels == nullptr) return;
        // The decompressed data must cover the whole image before memory is allocated; extra bytes
        // are ignored.
        if (pixels->GetSize() >= int64_t(w) * h * 4 && Allocate(w, h))
            std::memcpy(m_pixels, pixels->GetMemory(), static_cast<size_t>(m_byteSize));
        CStream::Delete(pixels);
    } else if (version == 800) {
        const int32_t w = stream->ReadInteger(), h = stream->ReadInteger();
        const int32_t n = stream->ReadInteger();
        if (stream->ReadFailed() || !Image_SizeAllowed(w, h) || n < 0 || n > stream->GetRemaining()) return;
        // The block must hold every pixel; its bytes are read whatever the outcome.
        if (int64_t(n) >= int64_t(w) * h * 4 && Allocate(w, h)) {
            stream->ReadBuffer(m_pixels, m_byteSize);
            // Skips what the block holds beyond the pixels, so the next read starts after all n
            // bytes.
            stream->Seek(n - m_byteSize, 1);
        } else {
            stream->Seek(n, 1);
        }
    }
}

void CBitmap32::Resize(int32_t w, int32_t h) {
    // A refused size leaves the bitmap as it was, unlike an allocation failure below.
    if (!m_valid || (w == m_width && h == m_height) || !Image_SizeAllowed(w, h)) return;
    uint32_t* out = static_cast<uint32_t*>(MEM_ALLOC_BUDGETED(w * h * 4));
    if (out == nullptr) {
        // Past the memory budget: the bitmap becomes invalid rather than keep the wrong size.
        Clear();
        return;
    }
    // Each target pixel takes the source pixel at the rounded-down scaled position, without
    // blending: 4 columns reduced to 2 take columns 0 and 2, and 2 enlarged to 4 take 0, 0, 1, 1.
    // The old pixels are the source, so they are freed only afterwards.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out[int64_t(y) * w + x] = m_pixels[(int64_t(y) * m_height / h) * m_width + int64_t(x) * m_width / w];
    MemoryManager::Free(m_pixels);
    m_pixels = out;
    m_width = w;
    m_height = h;
    m_byteSize = w * h * 4;
}

void CBitmap32::AlphaFromBitmap(const CBitmap32& other) {
    if (!m_valid || !other.m_valid) return;
    // Only the area both bitmaps share is changed; pixels outside it keep their alpha.
    const int32_t w = std::min(m_width, other.m_width), h = std::min(m_height, other.m_height);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = m_pixels[int64_t(y) * m_width + x];
            const uint32_t o = other.m_pixels[int64_t(y) * other.m_width + x];
            // The mean of the three channels serves as the mask, and the other bitmap's own alpha
            // is not used. White keeps the present alpha, black clears it, and 0xFF8001 gives (255
            // + 128 + 1) / 3 = 128. Taking the minimum means alpha is never raised.
            const uint32_t bright = (((o >> 16) & 255) + ((o >> 8) & 255) + (o & 255)) / 3;
            const uint32_t alpha = std::min(p >> 24, bright);
            p = (p & 0xFFFFFF) | alpha << 24;
        }
}

int32_t* CBitmap32::GetOpaqueBounds() const {
    // The caller owns this array and releases it with delete[]. It holds left, top, right and
    // bottom, the last two inclusive; an invalid bitmap gives four zeros.
    int32_t* r = new int32_t[4]{0, 0, 0, 0};
    if (!m_valid || m_width <= 0 || m_height <= 0) return r;
    // Starts with the bounds reversed so that the first visible pixel sets them. With no visible
    // pixel they stay that way: an 8 x 8 bitmap returns 7, 7, 0, 0.
    r[0] = m_width - 1;
    r[1] = m_height - 1;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            if ((m_pixels[int64_t(y) * m_width + x] >> 24) > 0) {
                r[0] = std::min(r[0], x);
                r[1] = std::min(r[1], y);
                r[2] = std::max(r[2], x);
                r[3] = std::max(r[3], y);
            }
    return r;
}

namespace {

// A platform bitmap of the given format and size whose pixels `put` writes from the 32-bit
// pixels, row by row.
template <typename Put>
TBitmap* ToTBitmap(const uint32_t* pixels, int32_t width, int32_t height, int32_t format, int32_t bytesPerPixel, Put put) {
    // Format and size come before Lock, which allocates from them. If Lock fails, the caller still
    // receives a bitmap, one without pixels, and must delete it.
    TBitmap* b = TBitmap_Create();
    b->SetPixelFormat(format);
    b->SetWidth(width);
    b->SetHeight(height);
    uint8_t* row0 = nullptr;
    int32_t stride = 0;
    if (b->Lock(0, &row0, &stride) == nullptr) return b;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = row0 + int64_t(y) * stride;
        for (int32_t x = 0; x < width; ++x, out += bytesPerPixel) put(out, pixels[int64_t(y) * width + x]);
    }
    return b;
}

}  // namespace

TBitmap* CBitmap32::ToTBitmap32() const {
    if (!m_valid) return nullptr;
    return ToTBitmap(m_pixels, m_width, m_height, 7, 4, [](uint8_t* out, uint32_t p) {
        // The pixel 0x80112233 is stored as the bytes 11 22 33 80.
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
        out[3] = static_cast<uint8_t>(p >> 24);
    });
}

void CBitmap32::RemoveBackground() {
    if (!m_valid) return;
    // The bottom-left pixel names the background colour. Alpha is left out of the comparison, and
    // matching pixels anywhere in the image become transparent, not just those connected to that
    // corner.
    const uint32_t key = m_pixels[int64_t(m_height - 1) * m_width] & 0xFFFFFF;
    for (int32_t i = 0; i < m_width * m_height; ++i)
        if ((m_pixels[i] & 0xFFFFFF) == key) m_pixels[i] &= 0xFFFFFF;
    BleedTransparent();
}

void CBitmap32::BleedTransparent() {
    if (!m_valid) return;
    const int32_t w = m_width, h = m_height;
    // Pixels changed in this pass keep alpha 0 and so never serve as sources.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = m_pixels[int64_t(y) * w + x];
            if ((p >> 24) != 0) continue;
            // Neighbours are tried left, right, above, below, and the first visible one gives its
            // colour. The transparent area therefore gains a border one pixel deep; pixels further
            // in keep their colour.
            const int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) continue;
                const uint32_t q = m_pixels[int64_t(ny[k]) * w + nx[k]];
                if ((q >> 24) > 0) {
                    p = q & 0xFFFFFF;
                    break;
                }
            }
        }
}

void CBitmap32::SmoothEdges() {
    if (!m_valid) return;
    const int32_t w = m_width, h = m_height;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if ((m_pixels[int64_t(y) * w + x] >> 24) != 0) continue;
            for (int32_t yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
                for (int32_t xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                    uint32_t& q = m_pixels[int64_t(yy) * w + xx];
                    // Each transparent pixel takes 32 from the alpha of its visible neighbours, so
                    // one at 255 touching three of them ends at 159. The test prevents the
                    // subtraction from wrapping: after seven steps 255 has become 31 and stays
                    // there. Colour bits are unaffected.
                    if ((q >> 24) >= 32) q -= 32u << 24;
                }
        }
}
