// A graphics device on Mesa's software OpenGL through SDL's offscreen driver, made once per test
// program: a hidden 64 x 64 window, the device started as the runner starts it, and a scene
// opened for each test with the states reset, the back buffer cleared to opaque black and a
// 2-D view of 64 x 64 pixels. Pixels are read back as 0xAARRGGBB.
#pragma once

#include <gtest/gtest.h>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/RenderStateCache.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "host/Host_Window.h"

#include <cstdlib>
#include <string>
#include <vector>

class GfxTest : public ::testing::Test {
protected:
    static constexpr int32_t kSize = 64;

    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string reason;
        ASSERT_TRUE(Host_WindowCreate(0, 0, kSize, kSize, "gfx", kHostWindowHidden, &reason)) << reason;
        ASSERT_TRUE(GR_D3D_Init(kSize, kSize, 0));
        ASSERT_NE(g_pDevice, nullptr);
    }

    static void TearDownTestSuite() {
        Texture_Shutdown();
        Graphics_Shutdown();
        Host_WindowDestroy();
    }

    void SetUp() override {
        g_Graphics.manualClears = false;
        g_Graphics.smallVertexBuffers = false;
        Graphics_SetVertexBufferMethod(0);
        g_RenderStateCache.Init();
        Graphics_ReapplyStates();
        ASSERT_TRUE(Start_Frame());
        Graphics_SetViewport(0, 0, kSize, kSize);
        Graphics_SetViewArea(0, 0, kSize, kSize, 0);
        Matrix identity;
        Matrix_Identity(identity);
        Graphics_SetTransform(TRANSFORM_WORLD, identity);
        Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    }

    void TearDown() override { End_Frame(false); }

    // The back buffer's pixel at (x, y), rows from the top.
    static uint32_t Pixel(int32_t x, int32_t y) {
        GraphicsFlush();
        uint8_t bgra[4] = {};
        EXPECT_TRUE(Host_DeviceReadPixels(g_pDevice, Host_DeviceBackBuffer(g_pDevice), x, y, 1, 1, bgra));
        return uint32_t(bgra[0]) | uint32_t(bgra[1]) << 8 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[3]) << 24;
    }

    // A rectangle of two triangles in the 16-byte layout at depth z.
    static void Rect(float x0, float y0, float x1, float y1, uint32_t argb, float z = 0.5f) {
        Vertex16* v = static_cast<Vertex16*>(GraphicsAllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
        const Vertex16 a{x0, y0, z, argb}, b{x1, y0, z, argb}, c{x1, y1, z, argb}, d{x0, y1, z, argb};
        Batch_WriteQuad(v, a, b, c, d);
    }

    // A textured rectangle in the 24-byte layout (u, v 0..us, 0..vs).
    static void TexRect(TextureObject* t, float x0, float y0, float x1, float y1, uint32_t argb, float us = 1,
                        float vs = 1) {
        Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, t, 24, 6));
        const Vertex24 a{x0, y0, 0.5f, argb, 0, 0}, b{x1, y0, 0.5f, argb, us, 0}, c{x1, y1, 0.5f, argb, us, vs},
            d{x0, y1, 0.5f, argb, 0, vs};
        Batch_WriteQuad(v, a, b, c, d);
    }
};
