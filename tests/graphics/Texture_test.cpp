// Device texture objects and the texture table: size rounding and the scales that follow it,
// handle reuse, "RAW " blocks of both pixel formats, undecodable pages, render targets and
// texture switches; and the transforms' view bounds and projection shift.
#include "GfxFixture.h"

#include "graphics/ImageTable.h"
#include "graphics/Image_DXT.h"
#include "graphics/Texture_Data.h"

#include <cstring>

namespace {

// Lays out four 32-bit words (magic, width, height, pixel format) and then the pixels as given.
// The size in the header is not checked against the pixel count, which lets
// BadPagesTakeASlotWithoutATexture build a block that promises more than it holds.
std::vector<uint8_t> RawBlock(int32_t w, int32_t h, int32_t format, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out(16 + pixels.size());
    const uint32_t head[4] = {kRawMagic, uint32_t(w), uint32_t(h), uint32_t(format)};
    std::memcpy(out.data(), head, 16);
    // An empty vector may return a null data(), which memcpy must not be given even for a length
    // of zero.
    if (!pixels.empty()) std::memcpy(out.data() + 16, pixels.data(), pixels.size());
    return out;
}

}  // namespace

// Each side grows to the next power of two, 100 to 128 and 60 to 64, while the entry keeps the
// image's own width. The scales are the image's share of the texture: 100 / 128 = 0.78125 and 60 /
// 64 = 0.9375.
TEST_F(GfxTest, TexturesRoundUpAndScalesFollowTheRealSize) {
    std::vector<uint32_t> pixels(100 * 60, 0xFFFFFFFFu);
    const int32_t index = Texture_CreateFromPixels(100, 60, pixels.data(), 100 * 60 * 4);
    TextureObject* o = Texture_GetObject(index);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->width, 128);
    EXPECT_EQ(o->height, 64);
    EXPECT_EQ(g_TextureEntries[index]->imageWidth, 100);
    EXPECT_DOUBLE_EQ(Texture_GetWidth(index), 0.78125);
    EXPECT_DOUBLE_EQ(Texture_GetHeight(index), 0.9375);
    Texture_Free(index);
    // A freed handle and -1 both give the neutral scale 1.0 instead of an error.
    EXPECT_DOUBLE_EQ(Texture_GetWidth(index), 1.0) << "a freed handle";
    EXPECT_DOUBLE_EQ(Texture_GetWidth(-1), 1.0);
}

TEST_F(GfxTest, PageScalesComeFromTheRoundedTexture) {
    // A 3 x 2 "RAW " page lies at the top left of a 4 x 2 texture: a pixel x maps to x / 4.
    std::vector<uint8_t> pixels(3 * 2 * 4, 0xFF);
    std::vector<uint8_t> page = RawBlock(3, 2, 0, pixels);
    const int32_t index = Texture_CreateFromPage(page.data(), static_cast<int32_t>(page.size()), 0);
    // These scales are one over the texture's size, 1 / 4 and 1 / 2, so they turn pixel positions
    // on the page into texture coordinates. They are not the image's share of the texture, which
    // would be 3 / 4 across.
    EXPECT_FLOAT_EQ(g_TextureEntries[index]->uScale, 0.25f);
    EXPECT_FLOAT_EQ(g_TextureEntries[index]->vScale, 0.5f);
    Texture_Free(index);
}

TEST_F(GfxTest, FreedHandlesAreTakenAgain) {
    const uint32_t texel = 0xFFFFFFFFu;
    int32_t h[5];
    for (int32_t& i : h) i = Texture_CreateFromPixels(1, 1, &texel, 4);
    Texture_Free(h[3]);
    EXPECT_FALSE(Texture_Exists(h[3]));
    // The gap in the middle is filled before the table moves on to a new handle. That makes h[3]
    // valid again, so the loop below frees each of the five handles exactly once.
    EXPECT_EQ(Texture_CreateFromPixels(1, 1, &texel, 4), h[3]);
    for (int32_t i : h) Texture_Free(i);
}

TEST_F(GfxTest, RawBlocksOfBothFormatsAreSwappedAndRestrided) {
    // 32-bit: R, G, B, A in the file. 16-bit 4444: nibbles A, R, G, B from the low one.
    std::vector<uint8_t> rgba = {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
    std::vector<uint8_t> block = RawBlock(3, 1, 0, rgba);
    int32_t index = Texture_CreateFromPage(block.data(), static_cast<int32_t>(block.size()), 0);
    TextureObject* t = Texture_GetObject(index);
    ASSERT_NE(t, nullptr);
    // Without filtering a sample returns one exact texel, so the colours can be compared for
    // equality.
    Texture_SetInterpolation(false);
    // The image covers 3 / 4 of the 4-texel-wide texture, hence 0.75. Its three texels spread over
    // 32 pixels, about 10.7 each, so x = 4, 15 and 28 fall in the red, blue and green one.
    TexRect(t, 0, 0, 32, 8, 0xFFFFFFFFu, 0.75f, 1.0f);
    EXPECT_EQ(Pixel(4, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(15, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(28, 4), 0xFF00FF00u);
    Texture_Free(index);
    // A 3 x 2 4444 image on a 4 x 2 texture: the second row must land on the texture's second row.
    std::vector<uint8_t> p4444(3 * 2 * 2);
    // Read from the high nibble, 0x00FF is B 0, G 0, R F, A F (opaque red) and 0x0F0F is B 0, G F,
    // R 0, A F (opaque green).
    const uint16_t red = 0x00FF, green = 0x0F0F;  // nibbles B, G, R, A from the high one
    for (int i = 0; i < 3; ++i) std::memcpy(&p4444[2 * i], &red, 2);
    // Pixels 3 to 5 are the second row. Rows in the block are packed at 6 bytes, while the texture
    // is 4 texels wide, so the two row lengths differ.
    for (int i = 3; i < 6; ++i) std::memcpy(&p4444[2 * i], &green, 2);
    block = RawBlock(3, 2, 1, p4444);
    index = Texture_CreateFromPage(block.data(), static_cast<int32_t>(block.size()), 0);
    t = Texture_GetObject(index);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, TK_ARGB4);
    // 48 x 32 pixels for 3 x 2 texels gives 16 pixels a texel: y = 4 samples the first row and y =
    // 20 the second.
    TexRect(t, 0, 0, 48, 32, 0xFFFFFFFFu, 0.75f, 1.0f);
    EXPECT_EQ(Pixel(4, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(4, 20), 0xFF00FF00u);
    Texture_Free(index);
}

// Failure shows in different ways: an unknown pixel format leaves a taken slot with no object, a
// block that is too short yields no object from the creating call, and an undecodable page yields
// an object whose device texture is null.
TEST_F(GfxTest, BadPagesTakeASlotWithoutATexture) {
    std::vector<uint8_t> format2 = RawBlock(1, 1, 2, {1, 2, 3, 4});
    int32_t index = Texture_CreateFromPage(format2.data(), static_cast<int32_t>(format2.size()), 0);
    EXPECT_TRUE(Texture_Exists(index));
    EXPECT_EQ(Texture_GetObject(index), nullptr) << "a \"RAW \" block of pixel format 2 yields no texture";
    Texture_Free(index);
    // 100 x 100 pixels of 4 bytes need 40000 bytes after the header, and only 4 are there.
    std::vector<uint8_t> short_ = RawBlock(100, 100, 0, {1, 2, 3, 4});
    EXPECT_EQ(Graphics_CreateTextureFromData(short_.data(), static_cast<int32_t>(short_.size()), nullptr, TK_ARGB8), nullptr)
        << "a block shorter than its pixels";
    // The first four bytes are those of a PNG signature, but no valid image follows.
    std::vector<uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3};
    index = Texture_CreateFromPage(junk.data(), static_cast<int32_t>(junk.size()), 0);
    ASSERT_NE(Texture_GetObject(index), nullptr);
    EXPECT_EQ(Texture_GetObject(index)->texture, nullptr);
    TexRect(Texture_GetObject(index), 0, 0, 8, 8, 0xFF00FF00u);
    EXPECT_EQ(Pixel(4, 4), 0xFF00FF00u) << "drawn untextured";
    Texture_Free(index);
}

TEST_F(GfxTest, RenderTargetsHaveNoPixelCopyAndCheckTheirSize) {
    TextureObject* t = Graphics_CreateTexture(100, 60, 1, TK_ARGB8);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixels, nullptr);
    EXPECT_EQ(t->width, 100) << "render targets keep their size";
    TextureObject_Free(t);
    // Zero, a negative side and one more than the device's maximum are each refused with null.
    for (int32_t side : {0, -5, g_Graphics.maxTextureSize + 1})
        EXPECT_EQ(Graphics_CreateTexture(side, 8, 1, TK_ARGB8), nullptr) << side;
    EXPECT_EQ(Graphics_CreateTexture(8, 8, 0, TK_ARGB8) != nullptr, true);
}

TEST_F(GfxTest, RenderTargetIsCopiedIntoItsTextureOnceWhenBound) {
    TextureObject* t = Graphics_CreateTexture(16, 16, 1, TK_ARGB8);
    ASSERT_NE(t, nullptr);
    // Whatever is still batched has to be drawn before the target changes, or it would end up in
    // the new one.
    GraphicsFlush();
    Host_DeviceSetRenderTarget(g_pDevice, 0, t->surface);
    Host_DeviceSetDepthStencil(g_pDevice, t->depthSurface);
    Graphics_SetViewport(0, 0, 16, 16);
    Graphics_SetViewArea(0, 0, 16, 16, 0);
    Rect(0, 0, 16, 16, 0xFF00FF00u);
    GraphicsFlush();
    // The flag says that the surface holds drawing its texture lacks. Binding the texture in
    // TexRect makes the copy and clears the flag, so a later bind has nothing left to copy.
    t->flags |= kTextureResolveTarget;
    // Null in slot 0 selects the back buffer again. The depth buffer, viewport and view area were
    // all set for the 16 x 16 target and have to be put back with it.
    Host_DeviceSetRenderTarget(g_pDevice, 0, nullptr);
    Host_DeviceSetDepthStencil(g_pDevice, Host_DeviceBackDepth(g_pDevice));
    Graphics_SetViewport(0, 0, kSize, kSize);
    Graphics_SetViewArea(0, 0, kSize, kSize, 0);
    TexRect(t, 0, 0, 8, 8, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(4, 4), 0xFF00FF00u);
    EXPECT_EQ(t->flags & kTextureResolveTarget, 0u);
    TextureObject_Free(t);
}

TEST_F(GfxTest, BindingTheSameTextureTwiceCountsOneSwitch) {
    const uint32_t texel = 0xFFFFFFFFu;
    const int32_t a = Texture_CreateFromPixels(1, 1, &texel, 4), b = Texture_CreateFromPixels(1, 1, &texel, 4);
    // Binding b first makes the bind of a a real change, whatever an earlier test left on the
    // stage.
    Graphics_SetTexture(0, Texture_GetObject(b));
    const int32_t before = g_TextureSwitches;
    Graphics_SetTexture(0, Texture_GetObject(a));
    Graphics_SetTexture(0, Texture_GetObject(a));
    EXPECT_EQ(g_TextureSwitches - before, 1);
    // The stage lets go of the texture before its object is freed.
    Graphics_SetTexture(0, nullptr);
    Texture_Free(a);
    Texture_Free(b);
}

TEST_F(GfxTest, ImageTableHoldsTheShapesAsDXT5) {
    ASSERT_TRUE(ImageTable_Set(g_ImageTableData, g_ImageTableSize));
    ASSERT_EQ(ImageTable_Count(), 17);
    for (int32_t n = 0; n < 15; ++n) {
        int32_t size = 0;
        const uint8_t* e = ImageTable_Entry(n, &size);
        ASSERT_NE(e, nullptr);
        // A DDS file starts with 128 bytes of magic and header; the other 4096 are 256 DXT5 blocks
        // of 16 bytes. The block format's code stands at byte 84.
        EXPECT_EQ(size, 4224) << n;
        EXPECT_EQ(std::memcmp(e, "DDS ", 4), 0);
        EXPECT_EQ(std::memcmp(e + 84, "DXT5", 4), 0);
    }
    // Valid entries are 0 to 16, so 17 is the first one past the end. The size pointer may be
    // null.
    EXPECT_EQ(ImageTable_Entry(17, nullptr), nullptr);
    // Shape 1 (the disk, entry 2) is opaque in the middle and clear in the corners.
    TextureObject* disk = ImageTable_CreateTexture(2);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->kind, TK_DXT5);
    Texture_SetInterpolation(false);
    TexRect(disk, 0, 0, 64, 64, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(32, 32), 0xFFFFFFFFu);
    // A clear texel lets the black already in the target show through.
    EXPECT_EQ(Pixel(1, 1), 0xFF000000u);
    TextureObject_Free(disk);
}

TEST(Transforms, ViewBounds) {
    struct Case {
        float x, y, w, h, angle;
        int32_t l, t, r, b;
    };
    // In the second case 10.5 - 0.999 = 9.501 truncates to 9. In the third the rectangle turns
    // about its centre (320, 240), which swaps its half sides to 240 and 320: x runs from 80 to
    // 560 and y from -80 to 560.
    const Case cases[] = {
        {0, 0, 640, 480, 0, 0, 0, 640, 480},      // x - 0.999 truncates towards zero
        {10.5f, 20, 100, 50, 0, 9, 19, 111, 70},
        {0, 0, 640, 480, 90, 80, -80, 560, 560},  // the box of the turned rectangle
    };
    for (const Case& c : cases) {
        Graphics_ComputeViewBounds(c.x, c.y, c.w, c.h, c.angle);
        const int32_t* b = g_Transforms.viewBounds;
        EXPECT_NEAR(b[0], c.l, 1);
        EXPECT_NEAR(b[1], c.t, 1);
        EXPECT_NEAR(b[2], c.r, 1);
        EXPECT_NEAR(b[3], c.b, 1);
    }
}

TEST_F(GfxTest, ProjectionIsStoredWithItsHalfPixelShift) {
    Matrix p;
    Matrix_Identity(p);
    Graphics_SetTransform(TRANSFORM_PROJECTION, p);
    Matrix out;
    Graphics_GetTransform(TRANSFORM_PROJECTION, out);
    // Clip space is 2 units wide, so a pixel is 2 / kSize and half a pixel 1 / kSize. The identity
    // has zeros here, which leaves the shift alone to be seen.
    EXPECT_FLOAT_EQ(out.m[12], -1.0f / kSize);
    EXPECT_FLOAT_EQ(out.m[13], 1.0f / kSize);
    // Setting the same screen size twice leaves the viewport and view area alone.
    Graphics_SetScreenSize(32, 32);
    // A viewport unlike the screen size shows whether the repeated call resets it: the width would
    // go back to 32.
    Graphics_SetViewport(1, 1, 5, 5);
    Graphics_SetScreenSize(32, 32);
    EXPECT_EQ(g_Transforms.viewport[2], 5);
    Graphics_SetScreenSize(kSize, kSize);
}

TEST(Transforms, CullRectangleFollowsTheInverseWorld) {
    Graphics_ComputeViewBounds(0, 0, 100, 50, 0);
    Matrix_Identity(g_Transforms.matrices[TRANSFORM_WORLD]);
    g_Transforms.matrices[TRANSFORM_WORLD].m[12] = 10;  // the world moves right by 10
    // The matrix was written straight into the shared state, so the change has to be announced
    // before the cull rectangle is worked out again.
    Graphics_MarkWorldChanged();
    Graphics_UpdateCullRect();
    // A world moved right by 10 sees the view 10 further left: 0 to 100 becomes -10 to 90.
    EXPECT_EQ(g_Transforms.cullRect[0], -10);
    EXPECT_EQ(g_Transforms.cullRect[2], 90);
    Matrix singular{};
    EXPECT_FALSE(Matrix_Inverse(singular));
    // The transforms are global and would carry the shifted world into later tests.
    Matrix_Identity(g_Transforms.matrices[TRANSFORM_WORLD]);
}
