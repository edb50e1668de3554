// Sprite frames of a built game file on the software device: 1,000 and 10,000 32 x 32 frames
// drawn with SpriteDraw (culling, frame choice, the page-entry core, batching) against the same
// vertices drawn directly in as many draw calls. The difference is the engine's cost per sprite.
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "GameBuilder_Graphics.h"
#include "drawing/Sprite_Class.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "host/Host_Memory.h"
#include "host/Host_Window.h"
#include "runner/GameFile_Container.h"
#include "runner/GameFile_Load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One page of 256 x 256 with a 32 x 32 sprite of two frames on it.
bool LoadSprites() {
    // Builds the game file in memory and walks its chunks with the loaders, so the sprite drawn
    // has come through the file format.
    CGameBuilder b;
    TexturePageDesc page;
    page.width = page.height = 256;
    page.pixels.assign(256 * 256, 0xFF808080u);
    PageEntryDesc e0, e1;
    e0.sourceWidth = e0.targetWidth = e0.boundWidth = e1.sourceWidth = e1.targetWidth = e1.boundWidth = 32;
    e0.sourceHeight = e0.targetHeight = e0.boundHeight = e1.sourceHeight = e1.targetHeight = e1.boundHeight = 32;
    // Places frame 1 directly right of frame 0 on the page, which the direct side's u0 = (i % 2) *
    // 32 * us counts on.
    e1.sourceX = 32;
    SpriteDesc s;
    s.name = "spr";
    s.width = s.height = 32;
    s.originX = s.originY = 16;
    s.frames = {0, 1};
    std::vector<uint8_t> bytes;
    std::string why;
    if (!GameBuilder_AddGraphics(b, {page}, {e0, e1}, {s}, &why) || !b.Build(bytes, &why)) return false;
    // The vector ends with this function, so the file is copied to a block that outlives it;
    // GameFile_Free in main ends its use.
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    GameFile_Adopt(block, bytes.size());
    // Filled when TPAG is met and passed on at TXTR, so TPAG has to come first in the file. Being
    // static, it keeps its address after the return.
    static GameFileChunk tpag;
    bool ok = true;
    GameFile_ForEachChunk(GameFile_Reader(), [&](const GameFileChunk& c) {
        if (c.Is("TPAG")) tpag = c;
        // The loader is called before "ok" is tested, so an earlier failure is kept and a later
        // success can't hide it.
        if (c.Is("TXTR")) ok = TPage_LoadTextures(GameFile_Reader(), c, &tpag) && ok;
        if (c.Is("SPRT")) ok = Sprite_Load(GameFile_Reader(), c) && ok;
        return ok;
    });
    // The sprite test also catches a walk that met no SPRT chunk, which would leave "ok" true.
    return ok && Sprite_Get(0) != nullptr;
}

// X and Y stay within 16 to 239. With the origin at 16, a sprite covers at most 0 to 255, wholly
// inside the view, so none is culled. Sprite 1000 is at (120, 20).
float X(int i) { return static_cast<float>(16 + i % 224); }
float Y(int i) { return static_cast<float>(16 + (i / 224) % 224); }

void DrawSprites(int n) {
    CSprite* s = Sprite_Get(0);
    // The frame number is i itself, so the two frames alternate, as i % 2 does on the direct side.
    for (int i = 0; i < n; ++i) SpriteDraw(s, i, X(i), Y(i), 1, 1, 0, 0xFFFFFF, 1);
}

}  // namespace

int main(int argc, char** argv) {
    Host_TuneAllocator();
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string reason;
    if (!Host_WindowCreate(0, 0, 256, 256, "bench", kHostWindowHidden, &reason) || !GR_D3D_Init(256, 256, 0)) {
        std::fprintf(stderr, "no device: %s\n", reason.c_str());
        return 1;
    }
    if (!LoadSprites()) return 1;
    Start_Frame();
    Graphics_SetViewport(0, 0, 256, 256);
    Graphics_SetViewArea(0, 0, 256, 256, 0);
    benchmark::Initialize(&argc, argv);
    std::printf("%9s %6s %12s %12s %20s\n", "sprites", "draws", "engine ms", "direct ms", "engine ns/sprite");
    for (const int n : {1000, 10000}) {
        // The vertices SpriteDraw writes, captured once for the direct side.
        std::vector<Vertex24> vertices;
        // Set by the engine runs and read by the direct ones, so the engine has to be timed first.
        int32_t draws = 0;
        TextureObject* texture = nullptr;
        float us, vs;
        // Frame 0's texture and scale serve both frames, as they share a page.
        TPageEntry_Texture(Sprite_Get(0)->FrameEntry(0), &texture, &us, &vs);
        auto engine = [&] {
            const int32_t before = g_Batch.drawCalls;
            DrawSprites(n);
            GraphicsFlush();
            Host_DeviceFinish(g_pDevice);
            // Counted after the flush, so the draw for the last vertices is included.
            draws = g_Batch.drawCalls - before;
        };
        const double engineSeconds = bench::BestSeconds(10, engine);
        vertices.resize(static_cast<size_t>(n) * 6);
        for (int i = 0; i < n; ++i) {
            // X and Y give the origin, so taking off 16 gives the top left corner. With us at
            // 1/256, an odd sprite runs from u 0.125 to 0.25.
            const float x = X(i) - 16, y = Y(i) - 16, u0 = (i % 2) * 32 * us, u1 = u0 + 32 * us, v1 = 32 * vs;
            const Vertex24 a{x, y, 0, 0xFFFFFFFFu, u0, 0}, b{x + 32, y, 0, 0xFFFFFFFFu, u1, 0},
                c{x + 32, y + 32, 0, 0xFFFFFFFFu, u1, v1}, d{x, y + 32, 0, 0xFFFFFFFFu, u0, v1};
            Batch_WriteQuad(&vertices[static_cast<size_t>(i) * 6], a, b, c, d);
        }
        auto direct = [&] {
            // Rounds up so that no sprite is left over: 10,000 sprites in 3 calls are 3334, 3334
            // and 3332. Taking at least one call avoids a division by zero.
            const int calls = draws > 0 ? draws : 1, perCall = (n + calls - 1) / calls;
            // These draws bypass the batch, so the texture and vertex layout are set by hand.
            Graphics_SetTexture(0, texture);
            Host_DeviceSetVertexLayout(g_pDevice, kHostFVF_XYZ_Diffuse_Tex1, nullptr);
            for (int start = 0; start < n; start += perCall) {
                const int k = start + perCall > n ? n - start : perCall;
                Host_DeviceDrawUP(g_pDevice, PR_TRIANGLELIST, k * 2, &vertices[static_cast<size_t>(start) * 6], 24);
            }
            Host_DeviceFinish(g_pDevice);
        };
        const double directSeconds = bench::BestSeconds(10, direct);
        // The extra time is shared over the sprites: 3 ms against 1 ms for 10,000 is 200 ns each.
        std::printf("%9d %6d %12.2f %12.2f %20.1f\n", n, draws, engineSeconds * 1e3, directSeconds * 1e3,
                    (engineSeconds - directSeconds) * 1e9 / n);
    }
    // The engine's own share alone: 1,000 sprites fit the batch's ring, so only culling, frame
    // choice and the vertex writes are timed; the flush follows untimed.
    double writes = 1e300;
    for (int run = 0; run < 20; ++run) {
        // Empties the batch first, so that the timed 6,000 vertices don't add to what an earlier
        // run left. The smallest of the 20 times is kept.
        GraphicsFlush();
        writes = std::min(writes, bench::TimeSeconds([] { DrawSprites(1000); }));
        GraphicsFlush();
        Host_DeviceFinish(g_pDevice);
    }
    std::printf("engine writes alone: %.1f ns per sprite (1000 sprites, no flush timed)\n", writes * 1e9 / 1000);
    End_Frame(false);
    // The game file and textures are released while the device still exists, and the window goes
    // last.
    GameFile_Free();
    Texture_Shutdown();
    Graphics_Shutdown();
    Host_WindowDestroy();
    return 0;
}
