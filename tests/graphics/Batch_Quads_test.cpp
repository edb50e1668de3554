// Indexed quads in the batcher: a PR_QUADLIST quad of four vertices draws the pixels of the
// triangle list of six it stands for, under every storage method, both shadings and culling,
// and a batch longer than the device's element list draws every quad, in order.
#include "GfxFixture.h"

#include <cmath>

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// The corners tl, tr, br, bl of quad i of a scene of overlapping turned quads, each corner of its
// own colour, on fractional coordinates; odd quads are mirrored, winding the other way.
void SceneQuad(int32_t i, Vertex24* corners) {
    const float cx = 8.3f + static_cast<float>((i * 13) % 48), cy = 7.7f + static_cast<float>((i * 29) % 50);
    const float half = 3.0f + static_cast<float>(i % 7) * 1.37f, angle = 0.41f * static_cast<float>(i);
    const float c = std::cos(angle), s = std::sin(angle);
    const float w = i % 2 ? -half : half;
    const float dx[4] = {-w, w, w, -w}, dy[4] = {-half * 0.7f, -half * 0.7f, half * 0.7f, half * 0.7f};
    for (int k = 0; k < 4; ++k) {
        const uint32_t colour = 0xFF000000u | ((37u * i + 71u * k) & 0xFF) << 16 | ((91u * i + 13u * k) & 0xFF) << 8 |
                                ((53u * i + 149u * k) & 0xFF);
        corners[k] = Vertex24{cx + dx[k] * c + dy[k] * s, cy - dx[k] * s + dy[k] * c, 0.5f, colour, 0, 0};
    }
}

// Draws the scene: quad i as a quad list when `quads` and (i % 3 != 1), else as the triangle list
// tl, tr, br, br, bl, tl, so that the two kinds alternate in one scene.
void DrawScene(bool quads) {
    for (int32_t i = 0; i < 40; ++i) {
        Vertex24 q[4];
        SceneQuad(i, q);
        if (quads && i % 3 != 1) {
            Batch_WriteQuadList(static_cast<Vertex24*>(GraphicsAllocVerts(PR_QUADLIST, nullptr, 24, 4)), q[0], q[1],
                                q[2], q[3]);
        } else {
            Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, nullptr, 24, 6));
            v[0] = q[0], v[1] = q[1], v[2] = q[2], v[3] = q[2], v[4] = q[3], v[5] = q[0];
        }
    }
    GraphicsFlush();
}

std::vector<uint32_t> BackBuffer(int32_t size) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    EXPECT_TRUE(Host_DeviceReadPixels(g_pDevice, Host_DeviceBackBuffer(g_pDevice), 0, 0, size, size, pixels.data()));
    return pixels;
}

}  // namespace

TEST_F(GfxTest, QuadListDrawsThePixelsOfItsTriangleList) {
    struct Case {
        int32_t method;
        uint32_t shade;  // 1 flat, 2 smooth
        uint32_t cull;   // 0 none, 1 clockwise, 2 counter-clockwise
        const char* why;
    };
    const Case cases[] = {
        {0, 2, 0, "shared ring, smooth"},
        {1, 1, 0, "list of buffers, flat: each triangle takes its first vertex's colour"},
        {2, 2, 0, "ordinary memory, smooth"},
        {0, 1, 2, "shared ring, flat, counter-clockwise faces culled"},
        {2, 2, 1, "ordinary memory, clockwise faces culled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Graphics_SetVertexBufferMethod(c.method);
        g_RenderStateCache.SetRenderState(RS_ShadeMode, c.shade);
        g_RenderStateCache.SetRenderState(RS_CullMode, c.cull);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        DrawScene(false);
        const std::vector<uint32_t> want = BackBuffer(kSize);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        DrawScene(true);
        const std::vector<uint32_t> got = BackBuffer(kSize);
        int32_t drawn = 0, differ = 0;
        for (size_t k = 0; k < want.size(); ++k) {
            drawn += (want[k] & 0xFFFFFFu) != 0;
            differ += want[k] != got[k];
        }
        EXPECT_GT(drawn, kSize * kSize / 4) << "the scene covers the target";
        EXPECT_EQ(differ, 0) << "pixels differing";
    }
    g_RenderStateCache.SetRenderState(RS_ShadeMode, 2);
    g_RenderStateCache.SetRenderState(RS_CullMode, 0);
}

TEST_F(GfxTest, QuadBatchLongerThanTheElementListDrawsEveryQuadInOrder) {
    // 20,000 one-pixel quads in one request: quad i covers pixel i % 4096 in rows from the top, so
    // a pixel shows the last quad over it; quads past the first 16,384 come from a second run
    // of the element list, and a pixel keeps the first layer's colour only if they went missing.
    constexpr int32_t kQuads = 20000, kPixels = kSize * kSize;
    for (int32_t method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        Graphics_SetVertexBufferMethod(method);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        GraphicsFlush();
        const int32_t calls = g_Batch.drawCalls;
        Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_QUADLIST, nullptr, 24, 4 * kQuads));
        ASSERT_NE(v, nullptr);
        for (int32_t i = 0; i < kQuads; ++i, v += 4) {
            const int32_t pixel = i % kPixels, row = pixel / kSize;
            const float x = static_cast<float>(pixel % kSize), y = static_cast<float>(row);
            const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i);
            Batch_WriteQuadList(v, Vertex24{x, y, 0.5f, colour, 0, 0}, Vertex24{x + 1, y, 0.5f, colour, 0, 0},
                                Vertex24{x + 1, y + 1, 0.5f, colour, 0, 0}, Vertex24{x, y + 1, 0.5f, colour, 0, 0});
        }
        GraphicsFlush();
        EXPECT_EQ(g_Batch.drawCalls - calls, 1);
        const std::vector<uint32_t> got = BackBuffer(kSize);
        int32_t wrong = 0;
        for (int32_t p = 0; p < kPixels; ++p) {
            int32_t last = p;
            while (last + kPixels < kQuads) last += kPixels;
            wrong += got[static_cast<size_t>(p)] != (0xFF000000u | static_cast<uint32_t>(last));
        }
        EXPECT_EQ(wrong, 0) << "pixels not showing their last quad";
    }
    // The ring and the block grew for this batch: the tests after this one start from the sizes
    // of a fresh batcher.
    GraphicsFlush();
    VertexBufferList_FreeAll();
    const GraphicsBatchState fresh;
    g_Batch.blockCapacity = fresh.blockCapacity;
    g_Batch.ringCapacity = fresh.ringCapacity;
}
