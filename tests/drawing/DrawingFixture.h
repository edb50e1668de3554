// The graphics fixture with a game file of texture pages, page entries and sprites loaded the
// way the chunk walk loads them: the texture-page entry chunk kept, the texture chunk and the
// sprite chunk handed to their loaders in file order.
#pragma once

#include "GameBuilder_Graphics.h"
#include "drawing/Sprite_Class.h"
#include "foundation/MemoryManager.h"
#include "graphics/GfxFixture.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Draw.h"
#include "runner/GameFile_Container.h"
#include "runner/GameFile_Load.h"

#include <cstring>

class DrawingTest : public GfxTest {
protected:
    void TearDown() override {
        GfxTest::TearDown();
        GameFile_Free();
    }

    // Builds and loads the graphics chunks; false (with a failed expectation) when a loader fails.
    static bool Load(const std::vector<TexturePageDesc>& pages, const std::vector<PageEntryDesc>& entries,
                     const std::vector<SpriteDesc>& sprites, uint64_t shuffle = 0) {
        CGameBuilder b;
        b.shuffleSeed = shuffle;
        std::string why;
        EXPECT_TRUE(GameBuilder_AddGraphics(b, pages, entries, sprites, &why, false)) << why;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(b.Build(bytes, &why)) << why;
        return LoadBytes(bytes);
    }

    static bool LoadBytes(const std::vector<uint8_t>& bytes) {
        GameFile_Free();
        uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(block, bytes.data(), bytes.size());
        GameFile_Adopt(block, bytes.size());
        GameFile_ClearError();
        bool ok = true;
        static GameFileChunk tpag;
        const GameFileChunk* tpagSeen = nullptr;
        GameFile_ForEachChunk(GameFile_Reader(), [&](const GameFileChunk& c) {
            if (c.Is("TPAG")) {
                tpag = c;
                tpagSeen = &tpag;
            } else if (c.Is("TXTR")) {
                ok = TPage_LoadTextures(GameFile_Reader(), c, tpagSeen) && ok;
            } else if (c.Is("SPRT")) {
                ok = Sprite_Load(GameFile_Reader(), c) && ok;
            }
            return ok;
        });
        return ok;
    }

    // A page of one colour with rectangles of others.
    static TexturePageDesc Page(int32_t w, int32_t h, uint32_t fill, bool png = false) {
        TexturePageDesc p;
        p.width = w;
        p.height = h;
        p.png = png;
        p.pixels.assign(static_cast<size_t>(w) * h, fill);
        return p;
    }
    static void Fill(TexturePageDesc& p, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i) p.pixels[static_cast<size_t>(j) * p.width + i] = colour;
    }
    static PageEntryDesc Entry(int16_t page, int16_t sx, int16_t sy, int16_t w, int16_t h) {
        PageEntryDesc e;
        e.page = page;
        e.sourceX = sx;
        e.sourceY = sy;
        e.sourceWidth = e.targetWidth = e.boundWidth = w;
        e.sourceHeight = e.targetHeight = e.boundHeight = h;
        return e;
    }
    static SpriteDesc Sprite(const std::string& name, int32_t w, int32_t h, std::vector<int32_t> frames) {
        SpriteDesc s;
        s.name = name;
        s.width = w;
        s.height = h;
        s.frames = std::move(frames);
        return s;
    }
};
