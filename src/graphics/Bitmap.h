// The platform's plain pixel image: an image block laid out like a BMP file without its "BM"
// magic (a 52-byte header, then rows top first without padding), with a pixel format, a width,
// a height and a row stride, filled and read through Lock. BitmapLoader holds one such block
// made from 32-bit pixels and hands out copies of it.
#pragma once

#include <cstdint>

class CStream;

// Pixel formats: 1 1-bit, 2 4-bit, 3 8-bit, 4 15-bit, 5 16-bit, 6 24-bit (B, G, R), 7 32-bit.
constexpr int32_t kBitmapHeaderSize = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual bool LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int32_t w) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t h) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetPixelFormat(int32_t code) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    virtual uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* stride) = 0;
    virtual void Unlock(uint8_t* pixels) = 0;
    virtual void Assign(const IBitmap* other) = 0;
    virtual void FreeImage() = 0;
    virtual void* GetHandle() const = 0;
    virtual void Attach(uint8_t* block, int32_t size) = 0;
};

class TBitmap : public IBitmap {
public:
    ~TBitmap() override;
    bool LoadFromStream(CStream* stream) override;
    void SetWidth(int32_t w) override;
    int32_t GetWidth() const override { return m_width; }
    void SetHeight(int32_t h) override;
    int32_t GetHeight() const override { return m_height; }
    void SetPixelFormat(int32_t code) override;
    int32_t GetPixelFormat() const override { return m_format; }
    // The pixels, allocating a zero-filled block on first use (null when the size is not allowed).
    uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* stride) override;
    void Unlock(uint8_t*) override {}
    void Assign(const IBitmap* other) override;
    void FreeImage() override;
    void* GetHandle() const override { return nullptr; }
    // Takes ownership of an image block of `size` bytes (a 32-bit image).
    void Attach(uint8_t* block, int32_t size) override;

    const uint8_t* Block() const { return m_block; }
    int32_t BlockSize() const { return m_blockSize; }
    int32_t Stride() const { return m_stride; }

private:
    void UpdateStride();

    uint8_t* m_block = nullptr;
    [[maybe_unused]] void* m_handle = nullptr;
    uint8_t* m_pixels = nullptr;
    int32_t m_blockSize = 0;
    int32_t m_format = 7;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
};

// The pixel format of a BMP bit count.
int32_t TBitmap_FormatFromBitCount(int32_t bits);
TBitmap* TBitmap_Create();

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool Query() const = 0;
    virtual int32_t GetCount() const = 0;
    virtual TBitmap* GetBitmap(int32_t n) const = 0;
};

class BitmapLoader : public IBitmapLoader {
public:
    ~BitmapLoader() override;
    bool Query() const override { return false; }
    int32_t GetCount() const override { return m_count; }
    // A new bitmap holding a copy of the image block; null when n is not below the count.
    TBitmap* GetBitmap(int32_t n) const override;

    uint8_t* m_block = nullptr;
    int32_t m_blockSize = 0;
    int32_t m_count = 0;
    int32_t m_reserved = 0;
    int32_t m_fromPixels = 0;
};

// A loader of one 32-bit image of w x h pixels (copied); null when the size is not allowed.
BitmapLoader* BitmapLoader_CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h);
