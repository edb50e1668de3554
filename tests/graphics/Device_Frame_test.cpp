// Clearing (the device path and the manual path of unreliable adapters), the batcher's merging
// and flushing, and the render-state cache's bookkeeping.
#include "GfxFixture.h"
#include "host/Host_DeviceInternal.h"

#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;
}

TEST_F(GfxTest, ClearBothPaths) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual clears" : "device clears");
        g_Graphics.manualClears = manual;
        Graphics_Clear(0x80FF0000u, 1.0f, 0, 1);  // blue, alpha 0x80 passed through
        EXPECT_EQ(Pixel(0, 0), 0x800000FFu);
        EXPECT_EQ(Pixel(63, 63), 0x800000FFu);
        // Depth alone leaves the colour.
        Graphics_Clear(0xFF0000FFu, 0.5f, 0, 2);
        EXPECT_EQ(Pixel(30, 30), 0x800000FFu);
    }
    g_Graphics.manualClears = false;
}

TEST_F(GfxTest, ManualClearWritesItsDepthTheDeviceClearOne) {
    g_RenderStateCache.SetRenderState(RS_ZEnable, 1);
    // The manual path writes the depth argument: a quad behind it fails the test.
    g_Graphics.manualClears = true;
    Graphics_Clear(0, 0.3f, 0, 2);
    Rect(0, 0, 8, 8, kRed, 0.5f);
    EXPECT_EQ(Pixel(4, 4), kBlack);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ZEnable), 1) << "states come back after the clear";
    // The device path ignores the argument and clears depth to 1.
    g_Graphics.manualClears = false;
    Graphics_Clear(0, 0.3f, 0, 2);
    Rect(0, 0, 8, 8, kRed, 0.5f);
    EXPECT_EQ(Pixel(4, 4), kRed);
}

TEST_F(GfxTest, ClearOutsideASceneDoesNothing) {
    Rect(0, 0, 64, 64, kGreen);
    End_Frame(false);
    Graphics_Clear(0xFF0000FFu, 1.0f, 0, 7);
    Start_Frame();
    EXPECT_EQ(Pixel(10, 10), kGreen);
}

TEST_F(GfxTest, BatchesMergeUntilSomethingChanges) {
    const uint32_t texel = 0xFFFFFFFFu;
    const int32_t a = Texture_CreateFromPixels(1, 1, &texel, 4), b = Texture_CreateFromPixels(1, 1, &texel, 4);
    GraphicsFlush();
    struct Step {
        const char* why;
        int32_t drawCalls;
        void (*run)(TextureObject*, TextureObject*);
    };
    const Step steps[] = {
        {"two quads of one page make one draw call", 1,
         [](TextureObject* t, TextureObject*) {
             TexRect(t, 0, 0, 4, 4, kRed);
             TexRect(t, 4, 0, 8, 4, kRed);
         }},
        {"a blend change between them makes two", 2,
         [](TextureObject* t, TextureObject*) {
             TexRect(t, 0, 0, 4, 4, kRed);
             g_RenderStateCache.SetRenderState(RS_SrcBlend, 2);
             TexRect(t, 4, 0, 8, 4, kRed);
         }},
        {"another texture makes two", 2,
         [](TextureObject* t, TextureObject* u) {
             TexRect(t, 0, 0, 4, 4, kRed);
             TexRect(u, 4, 0, 8, 4, kRed);
         }},
        {"strips never merge", 2,
         [](TextureObject*, TextureObject*) {
             for (int i = 0; i < 2; ++i) {
                 Vertex16* v = static_cast<Vertex16*>(GraphicsAllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
                 for (int k = 0; k < 4; ++k) v[k] = Vertex16{float(k & 1) * 4, float(k >> 1) * 4, 0.5f, kRed};
             }
         }},
        {"a line list of one vertex draws nothing", 0,
         [](TextureObject*, TextureObject*) {
             Vertex16* v = static_cast<Vertex16*>(GraphicsAllocVerts(PR_LINELIST, nullptr, 16, 1));
             v[0] = Vertex16{1, 1, 0.5f, kRed};
         }},
    };
    for (const Step& s : steps) {
        GraphicsFlush();
        const int32_t before = g_Batch.drawCalls;
        s.run(Texture_GetObject(a), Texture_GetObject(b));
        GraphicsFlush();
        EXPECT_EQ(g_Batch.drawCalls - before, s.drawCalls) << s.why;
    }
    Texture_Free(a);
    Texture_Free(b);
}

TEST_F(GfxTest, RingGrowsForARequestLargerThanItself) {
    // Alone, and after a batch of the same layout it would otherwise merge into: the batch before
    // it is drawn and the ring is replaced by one twice its size.
    for (const bool afterBatch : {false, true}) {
        SCOPED_TRACE(afterBatch ? "after a matching batch" : "alone");
        GraphicsFlush();
        Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
        if (afterBatch) Rect(56, 56, 64, 64, kRed);
        const int32_t before = g_Batch.ringCapacity;
        const int32_t n = before / 16 + 6;  // more 16-byte vertices than the ring holds
        Vertex16* v = static_cast<Vertex16*>(GraphicsAllocVerts(PR_TRIANGLELIST, nullptr, 16, n - n % 3));
        for (int32_t i = 0; i < n - n % 3; ++i) v[i] = Vertex16{float(i % 3 == 1) * 64, float(i % 3 == 2) * 64, 0.5f, kGreen};
        EXPECT_EQ(g_Batch.ringCapacity, before * 2);
        EXPECT_EQ(Pixel(5, 5), kGreen);
        EXPECT_EQ(Pixel(60, 60), afterBatch ? kRed : kBlack);
    }
}

TEST_F(GfxTest, AnAbsurdRequestDrawsNothingAndKeepsTheBatchBeforeIt) {
    // Each method: the pending batch matches the request, so the room check runs on the huge count.
    for (const int32_t method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        GraphicsFlush();
        Graphics_SetVertexBufferMethod(method);
        Rect(0, 0, 8, 8, kRed);
        const int32_t before = g_Batch.drawCalls;
        EXPECT_NE(GraphicsAllocVerts(PR_TRIANGLELIST, nullptr, 16, 0x7FFFFFFF), nullptr);
        EXPECT_EQ(g_Batch.drawCalls - before, 1) << "the batch before it is drawn";
        EXPECT_EQ(Pixel(4, 4), kRed);
        EXPECT_EQ(g_Batch.drawCalls - before, 1) << "the absurd request itself draws nothing";
        VertexBufferList_EndFrame();
    }
    Graphics_SetVertexBufferMethod(0);
}

TEST_F(GfxTest, SmallBufferModeGivesEveryBatchItsOwnBuffer) {
    GraphicsFlush();
    VertexBufferList_EndFrame();
    Graphics_SetVertexBufferMethod(1);
    g_Graphics.smallVertexBuffers = true;
    Rect(0, 0, 8, 8, kRed);
    DynamicVertexBuffer* first = g_Batch.current;
    GraphicsFlush();
    Rect(8, 0, 16, 8, kGreen);
    EXPECT_NE(g_Batch.current, first) << "a used buffer is full for the rest of the frame";
    EXPECT_EQ(Pixel(4, 4), kRed);
    EXPECT_EQ(Pixel(12, 4), kGreen);
    VertexBufferList_EndFrame();
    g_Graphics.smallVertexBuffers = false;
    Graphics_SetVertexBufferMethod(0);
}

TEST_F(GfxTest, MemoryMethodDrawsFromOrdinaryMemory) {
    GraphicsFlush();
    Graphics_SetVertexBufferMethod(2);
    Rect(0, 0, 8, 8, kRed);
    Rect(8, 0, 16, 8, kGreen);
    const int32_t before = g_Batch.drawCalls;
    EXPECT_EQ(Pixel(12, 4), kGreen);
    EXPECT_EQ(g_Batch.drawCalls - before, 1);
    Graphics_SetVertexBufferMethod(0);
}

TEST(RenderStateCache, DirtyBitsFollowWantedAgainstApplied) {
    RenderStateCache c;
    c.Init();
    c.Apply();
    EXPECT_EQ(c.anyDirty, 0u);
    c.SetRenderState(RS_SrcBlend, 2);
    EXPECT_NE(c.renderDirty & (1u << RS_SrcBlend), 0u);
    c.SetRenderState(RS_SrcBlend, 5);
    EXPECT_EQ(c.anyDirty, 0u) << "set and set back before a flush: nothing to send";
    // Equal to the wanted value: no change, even though it differs from the applied one.
    c.wantedRender[RS_DestBlend] = 2;
    c.SetRenderState(RS_DestBlend, 2);
    EXPECT_EQ(c.renderDirty & (1u << RS_DestBlend), 0u);
    EXPECT_EQ(c.GetRenderState(40), 0);
    EXPECT_EQ(c.GetSamplerState(8, 0), 0);
    // Save and restore go through the setters.
    c.Save();
    c.SetRenderState(RS_ZEnable, 1);
    c.SetSamplerState(3, SK_AddressU, 1);
    c.Restore();
    EXPECT_EQ(c.GetRenderState(RS_ZEnable), 0);
    EXPECT_EQ(c.GetSamplerState(3, SK_AddressU), 0);
    EXPECT_EQ(c.anyDirty, 0u);
}

TEST_F(GfxTest, ApplyAllBringsEverySamplerBackToTheCache) {
    // The device still holds states of an earlier run (stage 5 point-filtered and clamped, stage
    // 2's address clamped) while a re-initialised cache starts at linear and wrap.
    Host_DeviceSetSamplerState(g_pDevice, 5, HostSS_MagFilter, 1);
    Host_DeviceSetSamplerState(g_pDevice, 5, HostSS_AddressV, 3);
    Host_DeviceSetSamplerState(g_pDevice, 2, HostSS_AddressU, 3);
    g_RenderStateCache.Init();
    g_RenderStateCache.ApplyAll();
    GLint mag = 0, wrapT = 0, wrapS = 0;
    glGetSamplerParameteriv(g_pDevice->samplers[5], GL_TEXTURE_MAG_FILTER, &mag);
    glGetSamplerParameteriv(g_pDevice->samplers[5], GL_TEXTURE_WRAP_T, &wrapT);
    glGetSamplerParameteriv(g_pDevice->samplers[2], GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(mag, GL_LINEAR);
    EXPECT_EQ(wrapT, GL_REPEAT);
    EXPECT_EQ(wrapS, GL_REPEAT);
}

TEST(RenderStateCache, FogStartAndEndAreFloatBits) {
    g_RenderStateCache.Init();
    g_Transforms.orthographic = false;
    D3D_SetFog(false, 0, 40000, 10);
    EXPECT_EQ(g_DrawFlags.fogStart, -25536.0f) << "start and end are taken as 16-bit integers";
    g_DrawFlags.fogStart = 2.5f;
    D3D_ApplyFogRange();
    float f;
    const int32_t bits = g_RenderStateCache.GetRenderState(RS_FogStart);
    std::memcpy(&f, &bits, 4);
    EXPECT_EQ(f, 2.5f);
    g_Transforms.orthographic = true;
    g_RenderStateCache.Init();
}

TEST_F(GfxTest, ABatchLargerThanItsStorageKeepsItsPixelsAndOrder) {
    // Quads of one page, one request each, more than the ring or block holds, one per pixel of the
    // 64 x 64 target and coloured by their place; the batch starts after another one. The ring
    // draws what it holds at its end and goes on at its start, without growing or making a
    // buffer, frame after frame; the memory block grows once and keeps the batch one draw call.
    const uint32_t texel = 0xFFFFFFFFu;
    const int32_t page = Texture_CreateFromPixels(1, 1, &texel, 4);
    const uint32_t colours[] = {kRed, kGreen, 0xFF0000FFu, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu};
    auto colourOf = [&](int32_t k) { return colours[(k / 7) % 6]; };
    for (const int32_t method : {0, 2}) {
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(testing::Message() << "method " << method << ", pass " << pass);
            GraphicsFlush();
            VertexBufferList_EndFrame();
            Graphics_SetVertexBufferMethod(method);
            const int32_t capacity = method == 0 ? g_Batch.ringCapacity : g_Batch.blockCapacity;
            const int32_t quads = capacity / (6 * 24) * 2 + 100;
            const int32_t before = g_Batch.drawCalls;
            Rect(0, 0, 64, 64, kBlack);
            const int32_t buffersMade = g_Batch.buffersMade;  // the ring made by then
            for (int32_t k = 0; k < quads; ++k) {
                const float x = float(k % 64), y = float(k / 64 % 64);
                TexRect(Texture_GetObject(page), x, y, x + 1, y + 1, colourOf(k));
            }
            GraphicsFlush();
            if (method == 0) {
                EXPECT_EQ(g_Batch.ringCapacity, capacity);
                EXPECT_EQ(g_Batch.buffersMade, buffersMade);
                EXPECT_GE(g_Batch.drawCalls - before, 1 + 2) << "the rectangle and the quads in parts";
            } else {
                EXPECT_EQ(g_Batch.drawCalls - before, 2) << "the rectangle and the quads";
            }
            std::vector<uint8_t> bgra(64 * 64 * 4);
            ASSERT_TRUE(Host_DeviceReadPixels(g_pDevice, Host_DeviceBackBuffer(g_pDevice), 0, 0, 64, 64, bgra.data()));
            int32_t wrong = 0;
            for (int32_t p = 0; p < 64 * 64; ++p) {
                const int32_t last = p + (quads - 1 - p) / 4096 * 4096;
                uint32_t got;
                std::memcpy(&got, &bgra[size_t(p) * 4], 4);
                if (got != colourOf(last) && wrong++ < 3) ADD_FAILURE() << "pixel " << p << ": " << std::hex << got;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    Graphics_SetVertexBufferMethod(0);
    Texture_Free(page);
}
