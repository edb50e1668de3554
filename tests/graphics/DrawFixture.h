// The software device of GfxTest with the batch held in memory, so that a test can read the run
// of vertices a drawing operation leaves before it is drawn, and the draw colour, alpha and
// circle precision as they start.
#pragma once

#include "GfxFixture.h"

#include "graphics/Graphics_Draw.h"

class DrawTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        GraphicsFlush();
        Graphics_SetVertexBufferMethod(2);
        Draw_ResetColour();
        Draw_SetCirclePrecision(24);
    }
    void TearDown() override {
        GraphicsFlush();
        Graphics_SetVertexBufferMethod(0);
        Draw_ResetColour();
        g_RenderStateCache.Init();
        GfxTest::TearDown();
    }
};
