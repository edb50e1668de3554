// The 2-D primitive builder on the software device: what a begin, its vertices and the end hand
// the batch (incomplete primitives, the vertex limit, kinds that draw nothing), u and v mapped
// into a texture-page entry, and textured primitives by pixels.
#include "DrawFixture.h"

#include <cstring>
#include <vector>

#include "graphics/Graphics_Primitive.h"

namespace {

class DrawPrimitive : public DrawTest {
protected:
    void TearDown() override {
        // The hook is a global pointer, so it is cleared here; otherwise later tests would still
        // look handles up in this fixture.
        Primitive_FindPageEntry = nullptr;
        DrawTest::TearDown();
    }

    // Builds one primitive of n vertices along a diagonal and ends it; answers the vertices the
    // batch received.
    static std::vector<Vertex24> Submit(int32_t kind, int32_t n) {
        // Starts from an empty batch, so that blockUsed afterwards counts this primitive's
        // vertices alone.
        GraphicsFlush();
        Draw_PrimitiveBegin(kind, -1);
        // x is the vertex's index, so the last x received tells which vertices were kept.
        for (int32_t i = 0; i < n; ++i) Draw_Vertex(static_cast<float>(i), static_cast<float>(i % 7));
        Draw_PrimitiveEnd();
        // blockUsed counts vertices, not bytes. They are copied out so the result outlives the
        // next flush.
        std::vector<Vertex24> got(static_cast<size_t>(g_Batch.blockUsed));
        if (!got.empty()) std::memcpy(got.data(), g_Batch.block, got.size() * sizeof(Vertex24));
        return got;
    }

    // A fake registry of page entries: one handle.
    static constexpr int64_t kHandle = 0x20000;
    // Static because FindEntry is a plain function with no test object to read from; a test fills
    // it before drawing.
    static inline PrimitivePageArea s_area;
    static bool FindEntry(int64_t handle, PrimitivePageArea* area) {
        // An unknown handle leaves the caller's area untouched.
        if (handle != kHandle) return false;
        *area = s_area;
        return true;
    }
};

TEST_F(DrawPrimitive, EndSubmitsEveryVertexOnceAPrimitiveIsComplete) {
    struct Case {
        int32_t kind, vertices, submitted;
        const char* why;
    };
    const Case cases[] = {
        {PR_TRIANGLELIST, 7, 7, "two triangles and the seventh vertex still copied"},
        {PR_TRIANGLELIST, 2, 0, "fewer vertices than one triangle"},
        {PR_LINESTRIP, 1, 0, "a line strip of one vertex"},
        {PR_LINESTRIP, 2, 2, "one segment"},
        {PR_POINTLIST, 1, 1, "one point"},
        {PR_TRIANGLEFAN, 3, 3, "one fan triangle"},
        {PR_LINELIST, 3, 3, "one line and a loose end"},
        {0, 9, 0, "kind 0 is no kind"},
        {7, 9, 0, "kind 7 is no kind"},
        {PR_POINTLIST, 1005, 1001, "the store holds 1001 vertices"},
    };
    for (const Case& c : cases) {
        const std::vector<Vertex24> got = Submit(c.kind, c.vertices);
        EXPECT_EQ(static_cast<int32_t>(got.size()), c.submitted) << c.why;
        if (!got.empty()) {
            EXPECT_EQ(g_Batch.kind, c.kind) << c.why;
            EXPECT_EQ(g_Batch.key, 24) << c.why;
            // With 1005 vertices the last x is 1000: the first 1001 are kept and the later ones
            // dropped.
            EXPECT_EQ(got.back().x, static_cast<float>(c.submitted - 1)) << c.why;
        }
    }
    // Relies on the 1005-vertex case being last in the table: the end leaves the store's count as
    // it was.
    EXPECT_EQ(Draw_PrimitiveCount(), 1001);
}

TEST_F(DrawPrimitive, VerticesTakeTheirColoursAndNoPixelOffset) {
    Draw_SetColour(0x00FF00);
    Draw_SetAlpha(0.5f);
    GraphicsFlush();
    Draw_PrimitiveBegin(PR_POINTLIST, -1);
    Draw_Vertex(3, 4);
    Draw_VertexColour(5, 6, 0x0000FF, 2.0f);
    Draw_VertexTexture(7, 8, 0.25f, 0.75f);
    Draw_VertexTextureColour(9, 10, 0.5f, 1.0f, 0xFF0000, 0.0f);
    Draw_PrimitiveEnd();
    ASSERT_EQ(g_Batch.blockUsed, 4);
    const Vertex24* v = reinterpret_cast<const Vertex24*>(g_Batch.block);
    // Script colours hold red in the low byte, vertex colours hold it in bits 16 to 23, so
    // 0x0000FF becomes 0xFFFF0000. Alpha 0.5 gives 127.5, cut to 0x7F; 2.0 is clamped to 0xFF.
    const Vertex24 want[4] = {{3, 4, 0, 0x7F00FF00u, 0, 0},
                              {5, 6, 0, 0xFFFF0000u, 0, 0},
                              {7, 8, 0, 0x7F00FF00u, 0.25f, 0.75f},
                              {9, 10, 0, 0x000000FFu, 0.5f, 1.0f}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, want[i].x) << i;
        EXPECT_EQ(v[i].y, want[i].y) << i;
        EXPECT_EQ(v[i].colour, want[i].colour) << i;
        EXPECT_EQ(v[i].u, want[i].u) << i;
        EXPECT_EQ(v[i].v, want[i].v) << i;
    }
    // The next begin starts an empty store; vertices after an end add to the old one.
    Draw_Vertex(1, 1);
    // The four vertices already submitted plus this one.
    EXPECT_EQ(Draw_PrimitiveCount(), 5);
    Draw_PrimitiveBegin(PR_POINTLIST, -1);
    EXPECT_EQ(Draw_PrimitiveCount(), 0);
}

TEST_F(DrawPrimitive, PageEntryHandlesMapUVIntoTheirArea) {
    const int32_t page = Texture_Create(256, 256, false);
    ASSERT_TRUE(Texture_Exists(page));
    s_area.texture = page;
    s_area.sourceX = 64;
    s_area.sourceY = 32;
    s_area.targetWidth = 32;
    s_area.targetHeight = 32;
    Primitive_FindPageEntry = FindEntry;
    GraphicsFlush();
    Draw_PrimitiveBegin(PR_TRIANGLELIST, kHandle);
    Draw_VertexTexture(0, 0, 1.0f, 1.0f);
    Draw_VertexTexture(0, 0, 0.0f, 0.5f);
    Draw_VertexTexture(0, 0, 0.5f, 0.0f);
    Draw_PrimitiveEnd();
    ASSERT_EQ(g_Batch.blockUsed, 3);
    // The batch gets the page's own texture object, not the entry handle.
    EXPECT_EQ(g_Batch.texture, Texture_GetObject(page));
    const Vertex24* v = reinterpret_cast<const Vertex24*>(g_Batch.block);
    // The area's origin plus u or v times its size, over the page size: u is (64 + 1 * 32) / 256 =
    // 0.375 and v is (32 + 1 * 32) / 256 = 0.25.
    EXPECT_FLOAT_EQ(v[0].u, 0.375f);
    EXPECT_FLOAT_EQ(v[0].v, 0.25f);
    EXPECT_FLOAT_EQ(v[1].u, 0.25f);
    // Half way down the area: (32 + 0.5 * 32) / 256.
    EXPECT_FLOAT_EQ(v[1].v, 0.1875f);
    EXPECT_FLOAT_EQ(v[2].u, 0.3125f);
    // The batch still refers to the page's texture, so it is emptied before the page is freed.
    GraphicsFlush();
    Texture_Free(page);
}

TEST_F(DrawPrimitive, TexturedPrimitiveDrawsItsTextureModulatedByTheVertexColour) {
    // Two texels side by side: red and green.
    const uint32_t texels[2] = {0xFFFF0000u, 0xFF00FF00u};
    const int32_t texture = Texture_CreateFromPixels(2, 1, texels, 8);
    ASSERT_TRUE(Texture_Exists(texture));
    // Without filtering each half of the strip shows one pure texel, so exact colours can be
    // compared.
    Texture_SetInterpolation(false);
    // White leaves the texels unchanged when they are multiplied by the vertex colour.
    Draw_SetColour(0xFFFFFF);
    Draw_PrimitiveBegin(PR_TRIANGLESTRIP, texture);
    Draw_VertexTexture(0, 0, 0, 0);
    Draw_VertexTexture(32, 0, 1, 0);
    Draw_VertexTexture(0, 16, 0, 1);
    Draw_VertexTexture(32, 16, 1, 1);
    Draw_PrimitiveEnd();
    EXPECT_EQ(Pixel(4, 8), 0xFFFF0000u);
    EXPECT_EQ(Pixel(28, 8), 0xFF00FF00u);
    // Half-strength vertex colour halves the texel.
    Draw_PrimitiveBegin(PR_TRIANGLESTRIP, texture);
    Draw_VertexTextureColour(0, 20, 0, 0, 0x808080, 1);
    Draw_VertexTextureColour(32, 20, 1, 0, 0x808080, 1);
    Draw_VertexTextureColour(0, 36, 0, 1, 0x808080, 1);
    Draw_VertexTextureColour(32, 36, 1, 1, 0x808080, 1);
    Draw_PrimitiveEnd();
    // Red is 255 * 0x80 / 255 = 128, with 2 allowed for rounding.
    EXPECT_NEAR(static_cast<int>((Pixel(4, 28) >> 16) & 0xFF), 128, 2);
    // Without a texture the same strip is flat vertex colour.
    Draw_PrimitiveBegin(PR_TRIANGLESTRIP, -1);
    Draw_VertexColour(0, 40, 0x0000FF, 1);
    Draw_VertexColour(32, 40, 0x0000FF, 1);
    Draw_VertexColour(0, 56, 0x0000FF, 1);
    Draw_VertexColour(32, 56, 0x0000FF, 1);
    Draw_PrimitiveEnd();
    // Taken from the right half, where the texture would have given green, so red shows that the
    // texture is no longer used.
    EXPECT_EQ(Pixel(28, 48), 0xFFFF0000u);
    GraphicsFlush();
    // Interpolation is global state, put back for the tests that follow.
    Texture_SetInterpolation(true);
    Texture_Free(texture);
}

}  // namespace
