/*
 * Keeps an image as one memory block, header first and pixels after it, and converts BMP data into
 * that form. Size and format determine the stride, and the stride determines how much Lock
 * allocates, so they are set before pixels are requested. Blocks come from the memory manager and
 * belong to the bitmap or loader holding them; copying between objects duplicates the whole block.
 * The header travels with the block, which lets Attach recover the size from the bytes alone.
 */
#include "graphics/Bitmap.h"

#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"
#include "graphics/Image_Decode.h"

#include <cstring>

namespace {
// These helpers copy bytes because header fields need not be aligned: in a loaded file the header
// begins two bytes into the data. Values use the machine's little-endian order, which is also the
// BMP order.
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t Get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A header of the runner's own image blocks: pixels directly after it.
void WriteHeader(uint8_t* block, int32_t w, int32_t h, int32_t bits) {
    // Offsets are two less than in a BMP file, as the "BM" bytes are absent: the pixel offset sits
    // at 8 rather than 10. The 40 is the size of the standard BMP information header, the 1 its
    // plane count and the final 0 means uncompressed. Fields not written here keep the zeros of
    // the caller's fresh block.
    Put32(block + 8, kBitmapHeaderSize);
    Put32(block + 12, 40);
    Put32(block + 16, static_cast<uint32_t>(w));
    Put32(block + 20, static_cast<uint32_t>(h));
    Put16(block + 24, 1);
    Put16(block + 26, static_cast<uint16_t>(bits));
    Put32(block + 28, 0);
}
}  // namespace

// Bit counts outside the list, including 0, are treated as 32-bit.
int32_t TBitmap_FormatFromBitCount(int32_t bits) {
    switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
    }
}

TBitmap* TBitmap_Create() { return new TBitmap; }

TBitmap::~TBitmap() { FreeImage(); }

// Rows carry no padding, so a 24-bit row of 5 pixels takes 15 bytes, not 16. Products are formed
// in 64 bits before narrowing. A 1-bit image under 8 pixels wide gets stride 0, which Lock and
// LoadFromStream refuse.
void TBitmap::UpdateStride() {
    const int64_t w = m_width;
    switch (m_format) {
    case 1: m_stride = static_cast<int32_t>(w / 8); break;
    case 2: m_stride = static_cast<int32_t>(w / 2); break;
    case 3: m_stride = static_cast<int32_t>(w); break;
    case 4:
    case 5: m_stride = static_cast<int32_t>(w * 2); break;
    case 6: m_stride = static_cast<int32_t>(w * 3); break;
    default: m_stride = static_cast<int32_t>(w * 4); break;
    }
}

// Like the other two setters, this recomputes the stride but leaves a block already held as it is.
// Set the shape before the first Lock, or call FreeImage first.
void TBitmap::SetWidth(int32_t w) {
    m_width = w;
    UpdateStride();
}

void TBitmap::SetHeight(int32_t h) {
    m_height = h;
    UpdateStride();
}

void TBitmap::SetPixelFormat(int32_t code) {
    m_format = code;
    UpdateStride();
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowAddress, int32_t* stride) {
    if (m_block == nullptr) {
        if (!Image_SizeAllowed(m_width, m_height) || m_stride <= 0) return nullptr;
        // The size is computed in 64 bits because it can pass the 32-bit limit: a stride of 120000
        // over 20000 rows needs 2,400,000,052 bytes and gives null.
        const int64_t bytes = int64_t(m_stride) * m_height + kBitmapHeaderSize;
        if (bytes > 0x7FFFFFFF) return nullptr;
        m_block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<int32_t>(bytes), __FILE__, __LINE__, true));
        m_blockSize = static_cast<int32_t>(bytes);
        Put32(m_block + 8, kBitmapHeaderSize);
        m_pixels = m_block + kBitmapHeaderSize;
    }
    if (stride != nullptr) *stride = m_stride;
    // The row is not checked against the height; the caller must keep it between 0 and height - 1.
    if (rowAddress != nullptr) *rowAddress = m_pixels + static_cast<int64_t>(row) * m_stride;
    return m_pixels;
}

// Size, format and stride survive, so a later Lock allocates a fresh block of the same shape.
void TBitmap::FreeImage() {
    MemoryManager::Free(m_block);
    m_block = nullptr;
    m_pixels = nullptr;
    m_blockSize = 0;
}

// The old block is freed first, so the new one must be a different block, and one from the memory
// manager, since FreeImage will release it. Ownership passes even when the header is rejected.
void TBitmap::Attach(uint8_t* block, int32_t size) {
    FreeImage();
    m_block = block;
    m_blockSize = size;
    if (block == nullptr || size < kBitmapHeaderSize) {
        m_width = m_height = 0;
        m_format = 7;
        UpdateStride();
        return;
    }
    // Read only after the size test above, which guarantees that the header fields lie inside the
    // block. With offset 52, a 10 x 10 image needs at least 452 bytes.
    const uint32_t offset = Get32(block + 8);
    m_width = static_cast<int32_t>(Get32(block + 16));
    m_height = static_cast<int32_t>(Get32(block + 20));
    m_format = 7;
    m_stride = 4 * m_width;
    // A block too small for its own header's pixels is taken as empty.
    if (offset > static_cast<uint32_t>(size) || !Image_SizeAllowed(m_width, m_height) ||
        int64_t(m_stride) * m_height > int64_t(size) - offset) {
        m_width = m_height = m_stride = 0;
        m_pixels = nullptr;
        return;
    }
    m_pixels = block + offset;
}

// A null source drops the pixels but keeps the size. A source that is not a TBitmap, or has no
// block, passes on only its width and height, and the format here stays.
void TBitmap::Assign(const IBitmap* other) {
    FreeImage();
    if (other == nullptr) return;
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    const TBitmap* t = dynamic_cast<const TBitmap*>(other);
    if (t == nullptr || t->m_block == nullptr) {
        UpdateStride();
        return;
    }
    m_block = static_cast<uint8_t*>(MemoryManager::Alloc(t->m_blockSize, __FILE__, __LINE__, false));
    std::memcpy(m_block, t->m_block, static_cast<size_t>(t->m_blockSize));
    m_blockSize = t->m_blockSize;
    m_format = TBitmap_FormatFromBitCount(Get16(m_block + 26));
    // Keeps the source's distance from block to pixels, since an attached block may name an offset
    // other than 52.
    m_pixels = m_block + (t->m_pixels - t->m_block);
    UpdateStride();
}

// Everything is checked before FreeImage, so a failed load leaves the current image untouched.
bool TBitmap::LoadFromStream(CStream* stream) {
    if (stream == nullptr) return false;
    const int64_t size = stream->GetSize();
    uint8_t* data = stream->GetMemory();
    if (size < 2 + kBitmapHeaderSize || data == nullptr || data[0] != 'B' || data[1] != 'M') return false;
    const uint8_t* header = data + 2;
    const int32_t w = static_cast<int32_t>(Get32(header + 16));
    const int32_t h = static_cast<int32_t>(Get32(header + 20));
    const int32_t bits = Get16(header + 26);
    const uint32_t fileOffset = Get32(header + 8);
    if (!Image_SizeAllowed(w, h) || fileOffset < 2 + kBitmapHeaderSize) return false;
    // A scratch bitmap works out the stride for the file's format without changing this one.
    TBitmap probe;
    probe.SetPixelFormat(TBitmap_FormatFromBitCount(bits));
    probe.SetWidth(w);
    probe.SetHeight(h);
    const int64_t stride = probe.m_stride;
    if (stride <= 0 || int64_t(fileOffset) + stride * h > size) return false;
    const uint8_t* source = data + fileOffset;
    FreeImage();
    m_format = probe.m_format;
    m_width = w;
    m_height = h;
    UpdateStride();
    if (m_format == 3) {
        // 8-bit images become 32 bits through their palette.
        const uint8_t* palette = header + kBitmapHeaderSize;
        // The palette fills the space between header and pixels: a file offset of 1078 leaves 1024
        // bytes, or 256 entries of 4.
        const int64_t paletteBytes = int64_t(fileOffset) - 2 - kBitmapHeaderSize;
        // From here m_stride describes the 32-bit output rows, while the local stride still
        // describes the 8-bit source rows.
        m_format = 7;
        UpdateStride();
        const int64_t bytes = int64_t(m_stride) * h + kBitmapHeaderSize;
        m_block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<int32_t>(bytes), __FILE__, __LINE__, true));
        m_blockSize = static_cast<int32_t>(bytes);
        WriteHeader(m_block, w, h, 32);
        m_pixels = m_block + kBitmapHeaderSize;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* in = source + (h - 1 - y) * stride;
            uint8_t* out = m_pixels + int64_t(y) * m_stride;
            for (int32_t x = 0; x < w; ++x) {
                const int64_t entry = int64_t(in[x]) * 4;
                // Three colour bytes are copied and the fourth is set to opaque below. An index
                // past the end of the palette stays black.
                if (entry + 3 <= paletteBytes) std::memcpy(out + 4 * x, palette + entry, 3);
                out[4 * x + 3] = 255;
            }
        }
        return true;
    }
    const int64_t bytes = stride * h + kBitmapHeaderSize;
    m_block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<int32_t>(bytes), __FILE__, __LINE__, false));
    m_blockSize = static_cast<int32_t>(bytes);
    std::memcpy(m_block, header, kBitmapHeaderSize);
    // The copied offset counted from the start of the file and may have skipped a palette; here
    // the pixels directly follow the header.
    Put32(m_block + 8, kBitmapHeaderSize);
    m_pixels = m_block + kBitmapHeaderSize;
    // Rows are stored bottom first in the file.
    for (int32_t y = 0; y < h; ++y) std::memcpy(m_pixels + y * stride, source + (h - 1 - y) * stride, static_cast<size_t>(stride));
    return true;
}

BitmapLoader::~BitmapLoader() { MemoryManager::Free(m_block); }

// The bitmap gets its own copy of the block, so it outlives the loader; the caller deletes it.
TBitmap* BitmapLoader::GetBitmap(int32_t n) const {
    if (n < 0 || n >= m_count || m_block == nullptr) return nullptr;
    uint8_t* copy = static_cast<uint8_t*>(MemoryManager::Alloc(m_blockSize, __FILE__, __LINE__, false));
    std::memcpy(copy, m_block, static_cast<size_t>(m_blockSize));
    TBitmap* b = TBitmap_Create();
    b->Attach(copy, m_blockSize);
    return b;
}

BitmapLoader* BitmapLoader_CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h) {
    if (pixels == nullptr || !Image_SizeAllowed(w, h)) return nullptr;
    const int64_t bytes = int64_t(w) * h * 4 + kBitmapHeaderSize;
    if (bytes > 0x7FFFFFFF) return nullptr;
    BitmapLoader* loader = new BitmapLoader;
    loader->m_block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<int32_t>(bytes), __FILE__, __LINE__, true));
    loader->m_blockSize = static_cast<int32_t>(bytes);
    // GetBitmap relies on this header, because Attach reads the width and height back from it.
    WriteHeader(loader->m_block, w, h, 32);
    std::memcpy(loader->m_block + kBitmapHeaderSize, pixels, static_cast<size_t>(bytes - kBitmapHeaderSize));
    loader->m_count = 1;
    loader->m_fromPixels = 1;
    return loader;
}
