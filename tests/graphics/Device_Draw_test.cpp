// Drawing through the batcher on the software device: every vertex layout and primitive kind,
// the render states the engine sets (blending, alpha test, colour mask, depth, stencil,
// culling, fog, lights, shading), textures and samplers, checked by reading pixels back.
#include "GfxFixture.h"

#include <cmath>

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu,
                   kBlack = 0xFF000000u;

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Colours within a small tolerance (interpolation and fog round differently across drivers).
::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance = 3) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(Channel(got, shift) - Channel(want, shift)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
    return ::testing::AssertionSuccess();
}

// Writes one vertex of any fixed layout at p.
void PutVertex(uint8_t* p, int32_t key, float x, float y, uint32_t colour) {
    if (key == 16) *reinterpret_cast<Vertex16*>(p) = Vertex16{x, y, 0.5f, colour};
    if (key == 24) *reinterpret_cast<Vertex24*>(p) = Vertex24{x, y, 0.5f, colour, 0, 0};
    if (key == 36) *reinterpret_cast<Vertex36*>(p) = Vertex36{x, y, 0.5f, 0, 0, -1, colour, 0, 0};
}

}  // namespace

TEST_F(GfxTest, ReadBackIsBGRATopRowFirst) {
    Rect(0, 0, 64, 8, kRed);
    Rect(0, 56, 64, 64, kBlue);
    EXPECT_EQ(Pixel(5, 2), kRed);
    EXPECT_EQ(Pixel(5, 60), kBlue);
    uint8_t bytes[8];
    ASSERT_TRUE(Host_DeviceReadPixels(g_pDevice, Host_DeviceBackBuffer(g_pDevice), 0, 0, 2, 1, bytes));
    const uint8_t want[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(want, want + 8));
}

TEST_F(GfxTest, EveryLayoutDrawsEveryPrimitiveKind) {
    struct Case {
        int32_t kind;
        std::vector<std::pair<float, float>> points;
        int32_t px, py;  // a pixel the primitive covers
        const char* why;
    };
    const Case cases[] = {
        // A pixel's centre lies half a pixel inside it: (10.5, 10.5) is the middle of pixel (10, 10).
        {PR_POINTLIST, {{10.5f, 10.5f}}, 10, 10, "a point on a pixel centre lights that pixel"},
        {PR_LINELIST, {{2, 20.5f}, {40, 20.5f}}, 15, 20, "a horizontal line along a row of centres"},
        {PR_LINESTRIP, {{2, 30.5f}, {20.5f, 30.5f}, {20.5f, 50}}, 20, 40, "the second segment of a strip"},
        {PR_TRIANGLELIST, {{0, 0}, {32, 0}, {0, 32}}, 4, 4, "a triangle"},
        {PR_TRIANGLESTRIP, {{32, 32}, {64, 32}, {32, 64}, {64, 64}}, 60, 60, "the second triangle of a strip"},
        {PR_TRIANGLEFAN, {{40, 0}, {64, 0}, {64, 24}, {40, 24}}, 42, 20, "the last triangle of a fan"},
    };
    for (int32_t key : {16, 24, 36}) {
        for (const Case& c : cases) {
            Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
            const int32_t n = static_cast<int32_t>(c.points.size());
            uint8_t* p = static_cast<uint8_t*>(GraphicsAllocVerts(c.kind, nullptr, key, n));
            for (int32_t i = 0; i < n; ++i) PutVertex(p + i * key, key, c.points[i].first, c.points[i].second, kGreen);
            EXPECT_EQ(Pixel(c.px, c.py), kGreen) << "layout " << key << ": " << c.why;
            EXPECT_EQ(Pixel(63, 0) == kGreen && c.kind != PR_TRIANGLEFAN, false) << "layout " << key << " drew outside";
        }
    }
}

TEST_F(GfxTest, BlendFactorsTwelveToFifteen) {
    // Red at half alpha over blue; 12/13 name both factors through the source, 14/15 the blend
    // factor (opaque white by default).
    struct Case {
        int32_t src, dest;
        uint32_t want;
    };
    const Case cases[] = {
        // Alpha blends with the same factors: 0.5 x 0.5 + 1 x 0.5.
        {12, 1, 0xBF80007Fu},  // source alpha, inverse source alpha (the destination slot is ignored)
        {13, 1, 0xBF7F0080u},  // inverse source alpha, source alpha
        {14, 1, 0x80FF0000u},  // source x 1, destination x 0
        {15, 2, 0xFF0000FFu},  // source x 0, destination x 1
    };
    for (const Case& c : cases) {
        Graphics_Clear(0xFFFF0000u, 1.0f, 0, 7);  // blue (a script colour: red in the low byte)
        g_RenderStateCache.SetRenderState(RS_SrcBlend, c.src);
        g_RenderStateCache.SetRenderState(RS_DestBlend, c.dest);
        Rect(0, 0, 16, 16, 0x80FF0000u);
        EXPECT_TRUE(Near(Pixel(8, 8), c.want, 2)) << "factor " << c.src;
    }
}

TEST_F(GfxTest, AlphaTestComparesAgainstTheReference) {
    g_RenderStateCache.SetRenderState(RS_AlphaTestEnable, 1);
    g_RenderStateCache.SetRenderState(RS_AlphaRef, 128);
    g_RenderStateCache.SetRenderState(RS_AlphaBlendEnable, 0);
    Rect(0, 0, 8, 8, 0x80FF0000u);   // alpha 128: not greater than 128
    Rect(8, 0, 16, 8, 0x81FF0000u);  // alpha 129 passes
    EXPECT_EQ(Pixel(4, 4), kBlack);
    EXPECT_EQ(Pixel(12, 4), 0x81FF0000u);
    g_RenderStateCache.SetRenderState(RS_AlphaFunc, 3);  // equal
    Rect(16, 0, 24, 8, 0x80FF0000u);
    EXPECT_EQ(Pixel(20, 4), 0x80FF0000u);
}

TEST_F(GfxTest, ColourWriteMaskKeepsTheOtherChannels) {
    g_RenderStateCache.SetRenderState(RS_ColorWriteEnable, 1);  // red only
    Rect(0, 0, 8, 8, kWhite);
    EXPECT_EQ(Pixel(4, 4), kRed);
    g_RenderStateCache.SetRenderState(RS_ColorWriteEnable, 8 | 4);  // alpha and blue
    g_RenderStateCache.SetRenderState(RS_AlphaBlendEnable, 0);
    Rect(0, 0, 8, 8, 0x000000FFu);
    EXPECT_EQ(Pixel(4, 4), 0x00FF00FFu);
}

TEST_F(GfxTest, DepthTestAndDepthWrite) {
    g_RenderStateCache.SetRenderState(RS_ZEnable, 1);
    Rect(0, 0, 16, 16, kRed, 0.2f);
    Rect(0, 0, 16, 16, kGreen, 0.8f);  // behind: hidden
    EXPECT_EQ(Pixel(8, 8), kRed);
    g_RenderStateCache.SetRenderState(RS_ZFunc, 8);  // always
    g_RenderStateCache.SetRenderState(RS_ZWriteEnable, 0);
    Rect(0, 0, 16, 16, kGreen, 0.8f);
    EXPECT_EQ(Pixel(8, 8), kGreen);
    g_RenderStateCache.SetRenderState(RS_ZFunc, 4);
    Rect(0, 0, 16, 16, kBlue, 0.5f);  // the far quad wrote no depth: 0.5 still fails against 0.2
    EXPECT_EQ(Pixel(8, 8), kGreen);
}

TEST_F(GfxTest, StencilMasksLaterDrawing) {
    RenderStateCache& c = g_RenderStateCache;
    c.SetRenderState(RS_StencilEnable, 1);
    c.SetRenderState(RS_StencilRef, 1);
    c.SetRenderState(RS_StencilPass, 3);  // replace
    c.SetRenderState(RS_ColorWriteEnable, 0);
    Rect(0, 0, 16, 16, kWhite);
    c.SetRenderState(RS_ColorWriteEnable, 15);
    c.SetRenderState(RS_StencilPass, 1);
    c.SetRenderState(RS_StencilFunc, 3);  // equal
    Rect(0, 0, 64, 64, kGreen);
    EXPECT_EQ(Pixel(8, 8), kGreen);
    EXPECT_EQ(Pixel(40, 40), kBlack);
}

// A clear is skipped for depth or stencil that already holds the cleared value everywhere: a draw
// that wrote them must make the next clear happen, a draw that could not must not.
TEST_F(GfxTest, ClearsRestoreTheDepthAndStencilThatDrawsWrote) {
    RenderStateCache& c = g_RenderStateCache;
    c.SetRenderState(RS_ZEnable, 1);
    Rect(0, 0, 16, 16, kRed, 0.2f);
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Rect(0, 0, 16, 16, kGreen, 0.8f);
    EXPECT_EQ(Pixel(8, 8), kGreen) << "the clear put the depth back to the far plane";
    c.SetRenderState(RS_ZEnable, 0);
    Rect(0, 0, 16, 16, kBlue, 0.1f);  // no depth test: no depth written
    c.SetRenderState(RS_ZEnable, 1);
    Rect(0, 0, 16, 16, kRed, 0.9f);
    EXPECT_EQ(Pixel(8, 8), kBlue) << "0.9 fails against the 0.8 drawn before";
    c.SetRenderState(RS_ZEnable, 0);

    c.SetRenderState(RS_StencilEnable, 1);
    c.SetRenderState(RS_StencilRef, 1);
    c.SetRenderState(RS_StencilPass, 3);  // replace
    Rect(0, 0, 16, 16, kWhite);
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    c.SetRenderState(RS_StencilPass, 1);
    c.SetRenderState(RS_StencilFunc, 3);  // equal to 1: nothing after the clear
    Rect(0, 0, 16, 16, kGreen);
    EXPECT_EQ(Pixel(8, 8), kBlack) << "the clear put the stencil back to 0";
    c.SetRenderState(RS_StencilEnable, 0);
}

TEST_F(GfxTest, CullingRemovesFacesByTheirTurnOnScreen) {
    // (0,0) -> (32,0) -> (0,32) turns clockwise on screen (y grows downwards).
    auto draw = [] {
        Vertex16* v = static_cast<Vertex16*>(GraphicsAllocVerts(PR_TRIANGLELIST, nullptr, 16, 3));
        v[0] = Vertex16{0, 0, 0.5f, kRed};
        v[1] = Vertex16{32, 0, 0.5f, kRed};
        v[2] = Vertex16{0, 32, 0.5f, kRed};
    };
    g_RenderStateCache.SetRenderState(RS_CullMode, 1);  // clockwise faces removed
    draw();
    EXPECT_EQ(Pixel(4, 4), kBlack);
    g_RenderStateCache.SetRenderState(RS_CullMode, 2);  // counter-clockwise faces removed
    draw();
    EXPECT_EQ(Pixel(4, 4), kRed);
}

TEST_F(GfxTest, FogMixesTowardsTheFogColourByDepth) {
    // The 2-D view puts z = 0 halfway between the near and far planes (1 .. 32000 from an eye
    // at -16000), so fog from 0 to 32000 covers half of the colour.
    D3D_SetFog(true, 0x0000FF, 0, 32000);
    Rect(0, 0, 16, 16, kWhite, 0.0f);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFFFF7F7Fu, 3));
    D3D_SetFog(false, 0, 0, 0);
    Rect(0, 0, 16, 16, kWhite, 0.0f);
    EXPECT_EQ(Pixel(8, 8), kWhite);
}

TEST_F(GfxTest, LightsColourLitVertices) {
    g_RenderStateCache.SetRenderState(RS_Lighting, 1);
    auto quad = [](uint32_t colour) {
        Vertex36* v = static_cast<Vertex36*>(GraphicsAllocVerts(PR_TRIANGLESTRIP, nullptr, 36, 4));
        const float xs[4] = {0, 16, 0, 16}, ys[4] = {0, 0, 16, 16};
        for (int i = 0; i < 4; ++i) v[i] = Vertex36{xs[i], ys[i], 0.5f, 0, 0, -1, colour, 0, 0};
    };
    quad(kWhite);
    EXPECT_EQ(Pixel(8, 8), kBlack) << "no light, no ambient";
    D3D_LightDefineDirection(0, 0, 0, 1, 0x0000FF);  // shining away from the eye onto the faces
    D3D_LightEnable(0, true);
    quad(kWhite);
    EXPECT_TRUE(Near(Pixel(8, 8), kRed));
    D3D_LightDefineAmbient(0x00FF00);
    quad(kWhite);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFFFFFF00u));
    D3D_LightEnable(0, false);
    D3D_LightDefineAmbient(0);
    g_RenderStateCache.SetRenderState(RS_Lighting, 0);
    quad(kWhite);
    EXPECT_EQ(Pixel(8, 8), kWhite);
}

TEST_F(GfxTest, FlatShadingTakesTheFirstVertex) {
    auto triangle = [] {
        Vertex16* v = static_cast<Vertex16*>(GraphicsAllocVerts(PR_TRIANGLELIST, nullptr, 16, 3));
        v[0] = Vertex16{0, 0, 0.5f, kRed};
        v[1] = Vertex16{48, 0, 0.5f, kGreen};
        v[2] = Vertex16{0, 48, 0.5f, kBlue};
    };
    g_RenderStateCache.SetRenderState(RS_ShadeMode, 1);
    triangle();
    EXPECT_EQ(Pixel(20, 10), kRed);
    g_RenderStateCache.SetRenderState(RS_ShadeMode, 2);
    triangle();
    const uint32_t smooth = Pixel(20, 10);
    EXPECT_GT(Channel(smooth, 8), 60) << "green mixes in when shading is smooth";
}

// Each combination of alpha test, fog, shading and lighting draws with a program of its own: one
// used earlier must take the states and the view changed while others drew.
TEST_F(GfxTest, StatesChangedUnderOneProgramReachTheOthers) {
    g_RenderStateCache.SetRenderState(RS_AlphaBlendEnable, 0);
    g_RenderStateCache.SetRenderState(RS_AlphaTestEnable, 1);
    g_RenderStateCache.SetRenderState(RS_AlphaRef, 128);
    Rect(0, 0, 8, 8, 0x81FF0000u);
    EXPECT_EQ(Pixel(4, 4), 0x81FF0000u);
    D3D_SetFog(true, 0x0000FF, 0, 32000);
    g_RenderStateCache.SetRenderState(RS_AlphaTestEnable, 0);
    Rect(8, 0, 16, 8, kWhite, 0.0f);
    EXPECT_TRUE(Near(Pixel(12, 4), 0xFFFF7F7Fu, 3));
    D3D_SetFog(false, 0, 0, 0);
    g_RenderStateCache.SetRenderState(RS_ShadeMode, 1);
    // Changed while the flat, unfogged program draws: the reference, the fog colour, the view.
    g_RenderStateCache.SetRenderState(RS_AlphaRef, 200);
    Graphics_SetViewArea(-16, 0, kSize, kSize, 0);
    Rect(0, 8, 8, 16, kGreen);
    EXPECT_EQ(Pixel(20, 12), kGreen) << "the view moved the rectangle 16 pixels right";
    g_RenderStateCache.SetRenderState(RS_ShadeMode, 2);
    g_RenderStateCache.SetRenderState(RS_AlphaTestEnable, 1);
    Rect(0, 16, 8, 24, 0x81FF0000u);
    EXPECT_EQ(Pixel(20, 20), kBlack) << "alpha 129 is not above the new reference";
    Rect(0, 24, 8, 32, 0xC9FF0000u);
    EXPECT_EQ(Pixel(20, 28), 0xC9FF0000u) << "alpha 201 is, where the view puts it";
    g_RenderStateCache.SetRenderState(RS_AlphaTestEnable, 0);
    D3D_SetFog(true, 0x00FF00, 0, 32000);
    Rect(0, 32, 8, 40, kWhite, 0.0f);
    EXPECT_TRUE(Near(Pixel(20, 36), 0xFF7FFF7Fu, 3)) << "half way to the new fog colour";
    D3D_SetFog(false, 0, 0, 0);
}

TEST_F(GfxTest, UnboundTextureReadsWhiteAndBlendingSelects) {
    TexRect(nullptr, 0, 0, 8, 8, kGreen);
    EXPECT_EQ(Pixel(4, 4), kGreen);
    const uint32_t texel = 0xFF0000FFu;
    const int32_t index = Texture_CreateFromPixels(1, 1, &texel, 4);
    TextureObject* t = Texture_GetObject(index);
    TexRect(t, 8, 0, 16, 8, kGreen);
    EXPECT_EQ(Pixel(12, 4), kBlack) << "blue texel modulated by green";
    GraphicsFlush();
    Graphics_SetTextureBlending(false);
    TexRect(t, 16, 0, 24, 8, kGreen);
    EXPECT_EQ(Pixel(20, 4), kBlue) << "the texture alone";
    Graphics_SetTextureBlending(true);
    Texture_Free(index);
}

TEST_F(GfxTest, SamplerStatesFilterAndAddress) {
    const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
    const int32_t index = Texture_CreateFromPixels(2, 2, texels, 16);
    TextureObject* t = Texture_GetObject(index);
    Texture_SetInterpolation(false);
    TexRect(t, 0, 0, 32, 32, kWhite);
    EXPECT_EQ(Pixel(4, 4), kRed);
    EXPECT_EQ(Pixel(28, 28), kWhite);
    Texture_SetInterpolation(true);
    TexRect(t, 0, 0, 32, 32, kWhite);
    EXPECT_NE(Pixel(16, 16), kRed) << "linear filtering mixes neighbours at the centre";
    Texture_SetInterpolation(false);
    // u runs to 2: clamped, the right half repeats the last column; wrapped, it repeats the image.
    Texture_SetRepeat(false);
    TexRect(t, 0, 32, 64, 64, kWhite, 2, 1);
    EXPECT_EQ(Pixel(40, 36), kGreen);
    Texture_SetRepeat(true);
    TexRect(t, 0, 32, 64, 64, kWhite, 2, 1);
    EXPECT_EQ(Pixel(40, 36), kRed);
    Texture_Free(index);
}
