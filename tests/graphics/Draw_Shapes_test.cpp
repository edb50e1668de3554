// The draw colour and alpha, the circle precision and the 2-D shapes on the software device: the
// runs of vertices each shape hands the batch (kind, layout, count, where its corners lie) and
// the pixels they light.
#include "DrawFixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "data/Buffer.h"
#include "graphics/RenderStateCache.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr int32_t kScriptRed = 0x0000FF, kScriptGreen = 0x00FF00, kScriptBlue = 0xFF0000, kScriptWhite = 0xFFFFFF;

// The run of vertices the batch holds now (the memory method keeps it readable until a flush).
struct Batched {
    int32_t kind, key, count;
    const uint8_t* data;
    const Vertex24& V24(int32_t i) const { return reinterpret_cast<const Vertex24*>(data)[i]; }
};

class DrawShapes : public DrawTest {
protected:
    static Batched Current() { return {g_Batch.kind, g_Batch.key, g_Batch.blockUsed, g_Batch.block}; }
    // The run one drawing call leaves (the batch flushed before it).
    static Batched RunOf(const std::function<void()>& draw) {
        GraphicsFlush();
        draw();
        return Current();
    }
    static bool Lit(int32_t x, int32_t y) { return Pixel(x, y) != kBlack; }
};

TEST_F(DrawShapes, AlphaColourAndPrecisionState) {
    struct AlphaCase {
        float alpha;
        float stored;
    };
    const AlphaCase alphas[] = {{2.0f, 1.0f}, {0.5f, 127 / 255.0f}, {-1.0f, 0.0f},
                                {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {1.0f, 1.0f}};
    for (const AlphaCase& c : alphas) {
        Draw_SetAlpha(c.alpha);
        EXPECT_FLOAT_EQ(Draw_GetAlpha(), c.stored) << c.alpha;
        EXPECT_EQ(g_DrawColour >> 24, static_cast<uint32_t>(c.stored * 255.0f + 0.5f)) << c.alpha;
    }
    // The colour keeps the alpha byte; setting either keeps the other.
    Draw_SetColour(kScriptRed);
    Draw_SetAlpha(0.5f);
    EXPECT_EQ(g_DrawColour, 0x7FFF0000u);
    EXPECT_EQ(Draw_GetColour(), 0x7F0000FFu);
    Draw_SetColour(kScriptBlue);
    EXPECT_EQ(g_DrawColour, 0x7F0000FFu);

    const std::pair<int32_t, int32_t> precisions[] = {{3, 4}, {65, 64}, {30, 28}, {-8, 4}, {24, 24}};
    for (const auto& [asked, got] : precisions) {
        Draw_SetCirclePrecision(asked);
        EXPECT_EQ(Draw_GetCirclePrecision(), got) << asked;
    }
}

TEST_F(DrawShapes, EachShapeIsOneRunOfItsKindLayoutAndCount) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        int32_t kind, key, count;
    };
    const Case cases[] = {
        {"point", [] { Draw_Point(1, 1); }, PR_POINTLIST, 16, 1},
        {"zero-length line keeps its two vertices", [] { Draw_Line(5, 5, 5, 5); }, PR_LINELIST, 16, 2},
        {"wide line", [] { Draw_LineWidth(0, 0, 10, 0, 3); }, PR_TRIANGLEFAN, 16, 4},
        {"zero-length wide line adds nothing", [] { Draw_LineWidth(4, 4, 4, 4, 3); }, -1, 0, 0},
        {"zero-length arrow adds nothing", [] { Draw_Arrow(4, 4, 4, 4, 3); }, -1, 0, 0},
        {"arrow head after its shaft", [] { Draw_Arrow(0, 0, 20, 0, 5); }, PR_TRIANGLELIST, 24, 3},
        {"filled triangle", [] { Draw_Triangle(0, 0, 9, 0, 0, 9, false); }, PR_TRIANGLELIST, 24, 3},
        {"triangle outline closes", [] { Draw_Triangle(0, 0, 9, 0, 0, 9, true); }, PR_LINESTRIP, 24, 4},
        {"filled rectangle", [] { Draw_Rectangle(0, 0, 9, 9, false); }, PR_TRIANGLELIST, 24, 6},
        {"rectangle outline ends with its corner points", [] { Draw_Rectangle(0, 0, 9, 9, true); }, PR_POINTLIST, 24, 4},
        {"filled colour rectangle", [] { Draw_RectangleColour(0, 0, 9, 9, 1, 2, 3, 4, false); }, PR_TRIANGLEFAN, 24, 5},
        {"colour rectangle outline", [] { Draw_RectangleColour(0, 0, 9, 9, 1, 2, 3, 4, true); }, PR_LINESTRIP, 24, 5},
        {"filled circle at 24", [] { Draw_Circle(20, 20, 8, false); }, PR_TRIANGLELIST, 24, 72},
        {"circle outline at 24", [] { Draw_Circle(20, 20, 8, true); }, PR_LINESTRIP, 24, 25},
        {"filled round rectangle at 24", [] { Draw_RoundRect(0, 0, 30, 20, 10, 10, false); }, PR_TRIANGLEFAN, 24, 30},
        {"round rectangle outline", [] { Draw_RoundRect(0, 0, 30, 20, 10, 10, true); }, PR_LINESTRIP, 24, 30},
        {"button face", [] { Draw_Button(0, 0, 20, 20, true); }, PR_TRIANGLELIST, 24, 12},
    };
    for (const Case& c : cases) {
        const Batched r = RunOf(c.draw);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.key, c.key) << c.what;
        EXPECT_EQ(r.count, c.count) << c.what;
    }
    // Precision 8: a filled circle is 8 triangles, its outline 9 points.
    Draw_SetCirclePrecision(8);
    EXPECT_EQ(RunOf([] { Draw_Ellipse(0, 0, 10, 6, false); }).count, 24);
    EXPECT_EQ(RunOf([] { Draw_Ellipse(0, 0, 10, 6, true); }).count, 9);
    EXPECT_EQ(RunOf([] { Draw_RoundRect(0, 0, 10, 6, 4, 4, false); }).count, 14);
}

TEST_F(DrawShapes, FilledRectangleFromZeroToTenCoversElevenPixelsInEitherCornerOrder) {
    Draw_SetColour(kScriptWhite);
    for (const bool swapped : {false, true}) {
        Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
        if (swapped)
            Draw_Rectangle(10, 10, 0, 0, false);
        else
            Draw_Rectangle(0, 0, 10, 10, false);
        const Batched r = Current();
        EXPECT_EQ(r.V24(0).x, 0.0f);
        EXPECT_EQ(r.V24(2).x, 11.0f);
        EXPECT_EQ(r.V24(2).y, 11.0f);
        for (int32_t i = 0; i <= 11; ++i) {
            EXPECT_EQ(Lit(i, 5), i <= 10) << "column " << i << (swapped ? " (corners swapped)" : "");
            EXPECT_EQ(Lit(5, i), i <= 10) << "row " << i << (swapped ? " (corners swapped)" : "");
        }
    }
}

TEST_F(DrawShapes, RectangleOutlineIsTheSameWhicheverCornerComesFirst) {
    Draw_SetColour(kScriptWhite);
    auto outline = [](float x1, float y1, float x2, float y2) {
        Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
        Draw_Rectangle(x1, y1, x2, y2, true);
        std::vector<bool> lit;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) lit.push_back(Lit(x, y));
        return lit;
    };
    const std::vector<bool> inOrder = outline(2, 2, 12, 12), reversed = outline(12, 12, 2, 2);
    EXPECT_EQ(inOrder, reversed);
    // The four corners are set and the inside stays clear.
    const auto at = [&](int32_t x, int32_t y) { return inOrder[size_t(y * 16 + x)]; };
    EXPECT_TRUE(at(2, 2) && at(12, 2) && at(12, 12) && at(2, 12));
    EXPECT_FALSE(at(7, 7));
}

TEST_F(DrawShapes, ColourRectangleFarCornerAndCornerColours) {
    Draw_RectangleColour(0, 0, 10, 10, kScriptRed, kScriptGreen, kScriptBlue, kScriptWhite, false);
    const Batched r = Current();
    EXPECT_EQ(r.V24(0).x, 0.0f);
    EXPECT_FLOAT_EQ(r.V24(2).x, 11.01f);
    EXPECT_FLOAT_EQ(r.V24(2).y, 11.01f);
    // A corner that is not whole gets no 0.01.
    const Batched half = RunOf([] { Draw_RectangleColour(0.5f, 0.5f, 9.5f, 9.5f, 0, 0, 0, 0, false); });
    EXPECT_FLOAT_EQ(half.V24(2).x, 10.5f);
    // c1 to c4 at top left, top right, bottom right, bottom left, with the draw alpha.
    Draw_SetAlpha(0.5f);
    const Batched c = RunOf([] { Draw_RectangleColour(0, 0, 10, 10, kScriptRed, kScriptGreen, kScriptBlue, 0x123456, true); });
    const uint32_t want[5] = {0x7FFF0000u, 0x7F00FF00u, 0x7F0000FFu, 0x7F563412u, 0x7FFF0000u};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(c.V24(i).colour, want[i]) << i;
}

TEST_F(DrawShapes, RoundRectangleClampsItsCornerToTheRectangle) {
    // Corner sizes beyond the rectangle's width and height draw as the width and height.
    const Batched big = RunOf([] { Draw_RoundRect(0, 0, 20, 10, 500, 500, false); });
    std::vector<Vertex24> clamped(big.count), exact;
    std::memcpy(clamped.data(), big.data, sizeof(Vertex24) * clamped.size());
    const Batched fit = RunOf([] { Draw_RoundRect(0, 0, 20, 10, 20.01f, 10.01f, false); });
    exact.resize(fit.count);
    std::memcpy(exact.data(), fit.data, sizeof(Vertex24) * exact.size());
    ASSERT_EQ(clamped.size(), exact.size());
    for (size_t i = 0; i < exact.size(); ++i) {
        EXPECT_FLOAT_EQ(clamped[i].x, exact[i].x) << i;
        EXPECT_FLOAT_EQ(clamped[i].y, exact[i].y) << i;
    }
    // An outline's first vertex is its first edge point (no spoke to the centre); it closes.
    const Batched outline = RunOf([] { Draw_RoundRect(0, 0, 20, 10, 4, 4, true); });
    EXPECT_EQ(outline.V24(0).x, outline.V24(1).x);
    EXPECT_EQ(outline.V24(outline.count - 1).y, outline.V24(1).y);
}

TEST_F(DrawShapes, CirclesAndEllipsesByPixels) {
    Draw_SetColour(kScriptWhite);
    Draw_Circle(20, 20, 8, false);
    EXPECT_TRUE(Lit(20, 20));
    EXPECT_TRUE(Lit(14, 20));
    EXPECT_FALSE(Lit(20, 31));
    EXPECT_FALSE(Lit(10, 10));
    // The colour circle: centre colour in the middle, edge colour at the rim.
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Draw_CircleColour(32, 32, 20, kScriptRed, kScriptBlue, false);
    const uint32_t middle = Pixel(32, 32), rim = Pixel(51, 32);
    EXPECT_GT((middle >> 16) & 0xFF, 200u);
    EXPECT_GT(rim & 0xFF, 180u);
    // An outline lights its rim, not its middle.
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Draw_Ellipse(10, 20, 50, 40, true);
    EXPECT_FALSE(Lit(30, 30));
    EXPECT_TRUE(Lit(30, 20) || Lit(30, 21));
}

TEST_F(DrawShapes, LinesWideLinesAndArrowsByPixels) {
    Draw_SetColour(kScriptWhite);
    Draw_LineWidth(4, 20, 40, 20, 6);  // rows 18 to 23 after the one-pixel offset
    EXPECT_TRUE(Lit(20, 19) && Lit(20, 23));
    EXPECT_FALSE(Lit(20, 16) || Lit(20, 25));
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Draw_LineColour(0, 40, 63, 40, kScriptRed, kScriptRed);
    EXPECT_EQ(Pixel(30, 40), 0xFFFF0000u);
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Draw_Arrow(4, 50, 50, 50, 10);
    EXPECT_TRUE(Lit(42, 49) && Lit(42, 51));  // the head spreads either side of the shaft
    EXPECT_FALSE(Lit(30, 46));
}

TEST_F(DrawShapes, ButtonBevelsFollowUpAndTheFaceTakesTheDrawColour) {
    Draw_SetColour(kScriptBlue);
    Draw_Button(0, 0, 30, 30, true);
    EXPECT_EQ(Pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(29, 29), 0xFF808080u);
    EXPECT_EQ(Pixel(15, 15), 0xFF0000FFu);
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Draw_Button(0, 0, 30, 30, false);
    EXPECT_EQ(Pixel(1, 0), 0xFF808080u);
    EXPECT_EQ(Pixel(29, 29), 0xFFFFFFFFu);
}

TEST_F(DrawShapes, HealthbarDirectionsColoursAndEmptyBars) {
    struct Case {
        const char* what;
        float amount;
        int32_t direction;
        bool back, border;
        std::vector<std::pair<int32_t, int32_t>> bar, background;  // pixels in the bar colour, in the back colour
        uint32_t barColour;
    };
    // The box spans 0..40 by 0..20; back grey, minimum red, maximum blue, middle their mix.
    const Case cases[] = {
        {"full, left to right", 100, 0, true, false, {{2, 10}, {39, 10}}, {}, 0xFF0000FFu},
        {"a quarter, left to right", 25, 0, true, false, {{2, 10}}, {{20, 10}, {38, 10}}, 0},
        {"a quarter, right to left", 25, 1, true, false, {{38, 10}}, {{2, 10}, {20, 10}}, 0},
        {"half, top to bottom", 50, 2, true, false, {{20, 2}}, {{20, 18}}, 0},
        {"half, bottom to top", 50, 3, true, false, {{20, 18}}, {{20, 2}}, 0},
        {"above 100 counts as 100", 300, 0, false, false, {{39, 10}}, {}, 0xFF0000FFu},
        {"empty: the background only", 0, 0, true, true, {}, {{20, 10}}, 0},
    };
    for (const Case& c : cases) {
        Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
        Draw_Healthbar(0, 0, 40, 20, c.amount, 0x404040, kScriptRed, 0x7F007F, kScriptBlue, c.direction, c.back,
                       c.border);
        for (const auto& [x, y] : c.background) EXPECT_EQ(Pixel(x, y), 0xFF404040u) << c.what << " " << x << "," << y;
        for (const auto& [x, y] : c.bar) {
            const uint32_t p = Pixel(x, y);
            EXPECT_NE(p, 0xFF404040u) << c.what;
            EXPECT_NE(p, kBlack) << c.what;
            if (c.barColour != 0) {
                EXPECT_EQ(p, c.barColour) << c.what;
            }
        }
    }
    // The border of an empty bar: the black outline along the back's edges.
    Graphics_Clear(0xFFFFFFFFu, 1.0f, 0, 7);
    Draw_Healthbar(10, 10, 50, 30, 0, 0x404040, 0, 0, 0, 0, true, true);
    EXPECT_TRUE(Pixel(20, 9) == kBlack || Pixel(20, 10) == kBlack);
    EXPECT_TRUE(Pixel(9, 20) == kBlack || Pixel(10, 20) == kBlack);
    EXPECT_EQ(Pixel(20, 20), 0xFF404040u);
    // Without the back, an empty bar draws nothing at all.
    const Batched nothing = RunOf([] { Draw_Healthbar(0, 0, 40, 20, 0, 0x404040, 0, 0, 0, 0, false, true); });
    EXPECT_EQ(nothing.count, 0);
}

TEST_F(DrawShapes, ColourMerge) {
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080);  // 127.5 rounds to even
    EXPECT_EQ(Colour_Merge(0x0000FF, 0xFF0000, 0.0f), 0x0000FF);
    EXPECT_EQ(Colour_Merge(0x0000FF, 0xFF0000, 1.0f), 0xFF0000);
    EXPECT_EQ(Colour_Merge(0xFF000010, 0x20, 0.5f), 0x18);  // no alpha byte
    EXPECT_EQ(Colour_PackRGB(0x1FF, 2, 3), 0x0302FF);
}

TEST_F(DrawShapes, ClearsIgnoreTheDrawAlphaAndSetTheirOwn) {
    Draw_SetAlpha(0.0f);
    Draw_Clear(0xFF0000FFu);  // opaque red as 0xAABBGGRR
    EXPECT_EQ(Pixel(3, 3), 0xFFFF0000u);
    Draw_ClearAlpha(kScriptGreen, 0.5f);
    EXPECT_EQ(Pixel(3, 3), 0x7F00FF00u);
    Draw_ClearAlpha(kScriptGreen, 7.0f);
    EXPECT_EQ(Pixel(3, 3), 0xFF00FF00u);
}

TEST_F(DrawShapes, BlendModesAndMasksReachTheCache) {
    const std::tuple<int32_t, int32_t, int32_t> modes[] = {{1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {0, 5, 6}, {7, 5, 6}, {-1, 5, 6}};
    for (const auto& [mode, source, destination] : modes) {
        Draw_SetBlendMode(mode);
        EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_SrcBlend), source) << mode;
        EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_DestBlend), destination) << mode;
    }
    Draw_SetColourWriteEnable(true, false, true, false);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ColorWriteEnable), 5);
    Draw_SetAlphaTest(true);
    Draw_SetAlphaTestRef(200);
    EXPECT_TRUE(Draw_GetAlphaTest());
    EXPECT_EQ(Draw_GetAlphaTestRef(), 200);
    // The stage setters ignore stages outside 0..7; the per-stage getters answer for them.
    Texture_SetRepeatExt(3, true);
    Texture_SetRepeatExt(8, true);
    Texture_SetInterpolationExt(-1, false);
    Texture_SetInterpolationExt(2, false);
    EXPECT_TRUE(Texture_GetRepeatStage(3));
    EXPECT_FALSE(Texture_GetRepeatStage(8));
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(3, SK_AddressU), 0);
    EXPECT_FALSE(Texture_GetInterpolationStage(2));
    EXPECT_TRUE(Texture_GetInterpolationStage(9));
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(2, SK_MinFilter), 1);
    // Depth testing needs 3-D mode as well as the hidden switch.
    D3D_SetHidden(true);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ZEnable), 0);
    g_3DMode = true;
    D3D_SetHidden(true);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ZEnable), 1);
    g_3DMode = false;
    D3D_SetCulling(true);
    D3D_SetShading(false);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_CullMode), 2);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ShadeMode), 1);
}

// The render-state dump of the debugger: the wanted values of render slots 1 to 32, as 32
// int32 at the buffer's position, however much of them the buffer holds.
TEST(RenderStateDump, WritesTheWantedSlotsOneToThirtyTwoAtThePosition) {
    RenderStateCache cache;
    for (int32_t slot = 0; slot < kRenderSlotCount; ++slot) cache.SetRenderState(slot, 1000 + slot);
    Buffer_Standard grow(8, buffer_grow, 1);
    grow.m_Position = 4;
    EXPECT_EQ(cache.WriteToBuffer(&grow), 32);
    EXPECT_EQ(grow.m_Position, 4 + 32 * 4);
    int32_t words[32];
    std::memcpy(words, grow.m_pData + 4, sizeof words);
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(words[i], 1000 + i + 1) << "slot " << i + 1;

    // A fixed buffer takes what fits; no buffer still answers the count.
    Buffer_Standard fixed(16, buffer_fixed, 1);
    cache.WriteToBuffer(&fixed);
    std::memcpy(words, fixed.m_pData, 16);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(words[i], 1000 + i + 1);
    EXPECT_EQ(cache.WriteToBuffer(nullptr), 32);
}

TEST_F(DrawShapes, AddBlendingByPixels) {
    Graphics_Clear(0xFF000080u, 1.0f, 0, 7);  // dark red
    Draw_SetBlendMode(1);
    Draw_SetColour(kScriptBlue);
    Draw_Rectangle(0, 0, 10, 10, false);
    EXPECT_EQ(Pixel(5, 5) & 0xFFFFFF, 0x8000FFu);
    Draw_SetBlendMode(0);
    Draw_SetAlpha(0.5f);
    Draw_SetColour(kScriptWhite);
    Draw_Rectangle(20, 0, 30, 10, false);
    const uint32_t p = Pixel(25, 5);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 127, 2);
}

}  // namespace
