// The runner's CPU-side image of 32-bit pixels with alpha: 0xAARRGGBB (bytes B, G, R, A in
// memory), rows top first. Sprite frames and backgrounds made or edited at run time are built
// here before they become textures or PNG files. Every operation on an invalid bitmap does
// nothing.
#pragma once

#include <cstdint>

class CStream;
class TBitmap;

class CBitmap32 {
public:
    CBitmap32() = default;
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    void InitCopy(const CBitmap32& other);
    void InitSubRect(const CBitmap32& other, int32_t x, int32_t y, int32_t w, int32_t h);
    void InitFilled(int32_t w, int32_t h, int32_t colour);
    void InitGradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind);
    void InitFromTBitmapAlpha(TBitmap* bitmap, bool removeBackground, bool smooth);
    void InitFromTBitmapEx(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // From a stored record (version 540 compressed, or 800); any other gives an invalid bitmap.
    void InitFromStream(CStream* stream);

    void Assign(const CBitmap32& other);
    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetByteSize() const { return m_byteSize; }
    const uint32_t* GetPixels() const { return m_pixels; }
    uint32_t* GetPixels() { return m_pixels; }
    // Scales to w x h; past the memory budget the bitmap becomes invalid.
    void Resize(int32_t w, int32_t h);
    void AlphaFromBitmap(const CBitmap32& other);
    // A new record of four int32 left, top, right, bottom (the caller deletes it with delete[]).
    int32_t* GetOpaqueBounds() const;
    TBitmap* ToTBitmap32() const;
    void RemoveBackground();
    void SmoothEdges();
    void BleedTransparent();

private:
    void Clear();
    // Valid, with a zeroed w x h pixel array charged to the memory budget of script data; false
    // (invalid) when the size is not allowed or the budget cannot hold it.
    bool Allocate(int32_t w, int32_t h);
    void FromTBitmap(TBitmap* bitmap, bool keepAlpha, bool removeBackground, bool smooth);

    bool m_valid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_byteSize = 0;
    uint32_t* m_pixels = nullptr;
};

// The pixel of a script colour 0xBBGGRR, made opaque.
uint32_t Bitmap32_PixelOfColour(int32_t colour);
// Each channel of two script colours mixed at t, rounded half to even.
int32_t Gradient_LerpColour(int32_t a, int32_t b, double t);
