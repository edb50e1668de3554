// Render targets drawn into and sampled: what a draw, a read-back or a texture stage sees of a
// target while it is bound, after it is released and after it is bound again, with and without
// multisampling (a target of its own surface resolved into the texture, or the texture's own
// level drawn into); and a target shown at its own size by copying its pixels.
#include "GfxFixture.h"

#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Texture_Draw.h"

#include <functional>

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

class TargetsTest : public GfxTest {
protected:
    void TearDown() override {
        g_Graphics.wantedMultisample = 0;
        GfxTest::TearDown();
    }

    static void View(int32_t size) {
        Graphics_SetViewport(0, 0, size, size);
        Graphics_SetViewArea(0, 0, static_cast<float>(size), static_cast<float>(size), 0);
    }

    static void Bind(TextureObject* t) {
        ASSERT_TRUE(TargetStack_Push());
        ASSERT_TRUE(TargetStack_SetTarget(0, t));
        View(16);
    }

    static void Release() {
        ASSERT_TRUE(TargetStack_Pop());
        View(kSize);
    }

    static uint32_t SurfacePixel(HostSurface* s, int32_t x, int32_t y) {
        uint8_t bgra[4] = {};
        EXPECT_TRUE(Host_DeviceReadPixels(g_pDevice, s, x, y, 1, 1, bgra));
        return uint32_t(bgra[0]) | uint32_t(bgra[1]) << 8 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[3]) << 24;
    }

    static uint32_t ReadBack(TextureObject* t, int32_t x, int32_t y) {
        uint32_t* p = Graphics_CaptureTexture(t, x, y, 1, 1);
        EXPECT_NE(p, nullptr);
        const uint32_t v = p != nullptr ? p[0] : 0;
        MemoryManager::Free(p);
        return v;
    }

    // The multisample counts to try: none, and one the device has when it has any.
    static std::vector<int32_t> SampleCounts() {
        std::vector<int32_t> counts{0};
        for (int32_t n : {4, 2, 8})
            if (Host_DeviceMultisampleMask(g_pDevice) & (1u << n)) {
                counts.push_back(n);
                break;
            }
        return counts;
    }
};

// A target sampled while it is drawn into gives what it holds at each sample, and what is drawn
// into it after a sample reaches the draws and read-backs that follow.
TEST_F(TargetsTest, ATargetSampledWhileDrawnGivesWhatItHoldsAtEachSampleAndKeepsLaterDraws) {
    for (int32_t samples : SampleCounts()) {
        SCOPED_TRACE(samples);
        g_Graphics.wantedMultisample = samples;
        TextureObject* t = Graphics_CreateTexture(16, 16, 1, TK_ARGB8);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->ownsSurface, samples > 1) << "only a multisampled target has a surface of its own";
        Bind(t);
        Rect(0, 0, 16, 16, kRed);
        TexRect(t, 8, 0, 16, 16, 0xFFFFFFFFu, 0.5f, 1.0f);  // its own left half, red, onto its right half
        Rect(0, 0, 8, 16, kGreen);
        TexRect(t, 0, 8, 16, 16, 0xFFFFFFFFu, 1.0f, 0.5f);  // its top half as it is now onto its bottom half
        Rect(0, 0, 4, 4, kBlue);                              // drawn after the last sample
        GraphicsFlush();
        EXPECT_EQ(ReadBack(t, 2, 2), kBlue) << "read while still bound";
        Release();
        EXPECT_EQ(ReadBack(t, 2, 2), kBlue);
        EXPECT_EQ(ReadBack(t, 6, 2), kGreen);
        TexRect(t, 0, 0, 16, 16, 0xFFFFFFFFu);
        EXPECT_EQ(Pixel(2, 2), kBlue);
        EXPECT_EQ(Pixel(6, 2), kGreen);
        EXPECT_EQ(Pixel(12, 2), kRed);
        EXPECT_EQ(Pixel(2, 12), kGreen);  // the top half as the second sample found it
        EXPECT_EQ(Pixel(12, 12), kRed);
        TextureObject_Free(t);
    }
}

// A stage that holds a target's texture (set by a script for a shader) goes on sampling what the
// target held while the target is drawn into, and what was drawn once the stage is set again.
TEST_F(TargetsTest, AStageHoldingATargetKeepsItsPixelsWhileTheTargetIsDrawn) {
    for (int32_t samples : SampleCounts()) {
        SCOPED_TRACE(samples);
        g_Graphics.wantedMultisample = samples;
        TextureObject* t = Graphics_CreateTexture(16, 16, 1, TK_ARGB8);
        ASSERT_NE(t, nullptr);
        Bind(t);
        Rect(0, 0, 16, 16, kRed);
        Release();
        GraphicsFlush();
        Graphics_SetTexture(1, t);
        Bind(t);
        Rect(0, 0, 16, 16, kBlue);
        GraphicsFlush();
        EXPECT_EQ(SurfacePixel(Host_TextureSurface(Host_DeviceGetTexture(g_pDevice, 1)), 4, 4), kRed);
        Release();
        EXPECT_EQ(SurfacePixel(Host_TextureSurface(Host_DeviceGetTexture(g_pDevice, 1)), 4, 4), kRed);
        Graphics_SetTexture(1, t);
        EXPECT_EQ(SurfacePixel(Host_TextureSurface(Host_DeviceGetTexture(g_pDevice, 1)), 4, 4), kBlue);
        Graphics_SetTexture(1, nullptr);
        TextureObject_Free(t);
    }
}

// The device states of the application surface's presentation: nothing but the texel reaches
// the pixel.
void StatesOff() {
    for (int32_t slot : {RS_CullMode, RS_ZEnable, RS_Lighting, RS_FogEnable, RS_AlphaBlendEnable, RS_AlphaTestEnable,
                         RS_StencilEnable})
        Graphics_ApplyRenderState(slot, 0);
}

std::vector<uint32_t> BackBuffer(int32_t side) {
    GraphicsFlush();
    std::vector<uint32_t> out(side * side);
    EXPECT_TRUE(Host_DeviceReadPixels(g_pDevice, Host_DeviceBackBuffer(g_pDevice), 0, 0, side, side, out.data()));
    return out;
}

// A target shown at its own size over whole pixels with the states off is copied: the pixels
// are those its draw gives (every texel as it is, alpha too), with either filter.
TEST_F(TargetsTest, AnUnscaledOpaqueDrawOfATargetIsACopyOfItsPixels) {
    const int32_t index = Texture_Create(kSize, kSize, true);
    TextureObject* t = Texture_GetObject(index);
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> pixels(kSize * kSize);
    uint32_t seed = 12345;
    for (uint32_t& p : pixels) p = seed = seed * 1664525u + 1013904223u;
    Graphics_WriteTexture(pixels.data(), t, 0, 0, kSize, kSize);
    for (int32_t point : {0, 1}) {
        SCOPED_TRACE(point);
        g_RenderStateCache.SetSamplerState(0, 0, point);
        g_RenderStateCache.SetSamplerState(0, 1, point);
        std::vector<uint32_t> shown[2];
        for (bool copy : {false, true}) {
            Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
            View(kSize);
            GraphicsFlush();
            StatesOff();
            if (copy) {
                EXPECT_TRUE(Graphics_CopyTextureToTarget(t, 0, 0, kSize, kSize));
            } else {
                Texture_DrawExt(index, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
            }
            shown[copy] = BackBuffer(kSize);
            g_RenderStateCache.ApplyAll();
        }
        EXPECT_TRUE(shown[0] == shown[1]);
        EXPECT_TRUE(shown[1] == pixels);
    }
    Texture_Free(index);
}

// Whatever could make the draw differ from the texels leaves it to the draw.
TEST_F(TargetsTest, ACopyIsRefusedWhereTheDrawWouldNotShowTheTexels) {
    const int32_t index = Texture_Create(kSize, kSize, true);
    TextureObject* t = Texture_GetObject(index);
    ASSERT_NE(t, nullptr);
    Matrix identity, moved;
    Matrix_Identity(identity);
    Matrix_Identity(moved);
    moved.m[12] = 3.0f;
    const struct {
        const char* why;
        std::function<void()> set, undo;
        float x, w;
    } cases[] = {
        {"a world transform", [&] { Graphics_SetTransform(TRANSFORM_WORLD, moved); },
         [&] { Graphics_SetTransform(TRANSFORM_WORLD, identity); }, 0, kSize},
        {"a projection of the script's", [&] { Graphics_SetTransform(TRANSFORM_PROJECTION, identity); }, [] {}, 0, kSize},
        {"a view area of another size", [] { Graphics_SetViewArea(0, 0, kSize / 2, kSize / 2, 0); }, [] {}, 0, kSize},
        {"wireframe", [] { g_RenderStateCache.SetRenderState(RS_FillMode, 2); },
         [] { g_RenderStateCache.SetRenderState(RS_FillMode, 3); }, 0, kSize},
        {"no alpha written", [] { g_RenderStateCache.SetRenderState(RS_ColorWriteEnable, 7); },
         [] { g_RenderStateCache.SetRenderState(RS_ColorWriteEnable, 15); }, 0, kSize},
        {"a half-pixel position", [] {}, [] {}, 0.5f, kSize},
        {"a stretched size", [] {}, [] {}, 0, kSize - 1},
    };
    for (const auto& c : cases) {
        View(kSize);
        c.set();
        GraphicsFlush();
        EXPECT_FALSE(Graphics_CopyTextureToTarget(t, c.x, 0, c.w, kSize)) << c.why;
        c.undo();
        GraphicsFlush();
    }
    View(kSize);
    EXPECT_TRUE(Graphics_CopyTextureToTarget(t, 0, 0, kSize, kSize)) << "and without any of them it copies";
    Texture_Free(index);
}

}  // namespace
