// Text on the software device: 10,000 glyphs a frame drawn with draw_text, called through the
// built-in function table as a compiled game calls it, in a font of the game file's font chunk,
// a TrueType font with a warm glyph cache and the built-in font, beside 10,000 sprite quads from
// one page drawn with draw_sprite. Reported: the cost per glyph against the cost per sprite quad
// (aim: at most 1.5 times), the draw calls of a frame (one per font page), the glyphs rendered
// in a warm frame (none), and the cold cost per glyph (rendering into the cache and upload).
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "BenchGame.h"
#include "drawing/Font_Cache.h"
#include "drawing/Font_Main.h"
#include "foundation/LoadSave.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Runner.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/ImageTable.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "host/Host_Memory.h"
#include "host/Host_Window.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* const kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kGlyphs = 10000;
constexpr int kLineLength = 50;  // glyphs per draw_text call

// A chunk font of the printable ASCII rendered by the builder at 12 pixels, and a sprite of one
// 8 x 8 frame on its own page.
std::string Game() {
    return std::string("format 16\nname \"BenchText\"\ngraphics\n  page sp 64 64\n  rect sp 0 0 8 8 0xFFFFFFFF\n"
                       "  entry se sp 0 0 8 8\n  sprite spr 8 8 frames=se\n  font fnt DejaVuSans 12 ttf=") +
           kFace + " chars=32-126\nend\n";
}

// A built-in of the table, called as the interpreter calls it.
struct Builtin {
    BuiltinRoutine fn = nullptr;
    explicit Builtin(const char* name) {
        int32_t id = -1;
        if (Function_Find(name, &id)) fn = Function_GetRecord(id)->fn;
    }
};

RValue Real(double v) {
    RValue r{};
    RValue_SetReal(&r, v);
    return r;
}

// Lines of 50 printable characters, varied so that every glyph of the font appears.
std::vector<RValue> Lines() {
    std::vector<RValue> lines(kGlyphs / kLineLength);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string text;
        for (int k = 0; k < kLineLength; ++k) text.push_back(static_cast<char>(33 + (i * 7 + k) % 94));
        lines[i] = RValue{};
        RValue_InitString(&lines[i], text.c_str());
    }
    return lines;
}

void DrawText(const Builtin& drawText, std::vector<RValue>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        RValue args[3] = {Real(static_cast<double>(i % 4) * 8), Real(static_cast<double>(i % 40) * 6), lines[i]};
        RValue result{};
        drawText.fn(&result, nullptr, nullptr, 3, args);
    }
}

void DrawSprites(const Builtin& drawSprite) {
    for (int i = 0; i < kGlyphs; ++i) {
        RValue args[4] = {Real(0), Real(0), Real((i * 7) % 240), Real((i * 13) % 240)};
        RValue result{};
        drawSprite.fn(&result, nullptr, nullptr, 4, args);
    }
}

// Best seconds of a frame's worth of drawing, flushed and finished, and its draw calls.
double Frame(const std::function<void()>& draw, int32_t* calls) {
    return bench::BestSeconds(10, [&] {
        const int32_t before = g_Batch.drawCalls;
        draw();
        GraphicsFlush();
        Host_DeviceFinish(g_pDevice);
        *calls = g_Batch.drawCalls - before;
    });
}

}  // namespace

int main(int argc, char** argv) {
    Host_TuneAllocator();
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string reason;
    if (!Host_WindowCreate(0, 0, 256, 256, "bench", kHostWindowHidden, &reason) || !GR_D3D_Init(256, 256, 0)) {
        std::fprintf(stderr, "no device: %s\n", reason.c_str());
        return 1;
    }
    ImageTable_Set(g_ImageTableData, g_ImageTableSize);
    if (!bench::LoadGame(Game())) return 1;
    benchmark::Initialize(&argc, argv);
    Start_Frame();
    Graphics_SetViewport(0, 0, 256, 256);
    Graphics_SetViewArea(0, 0, 256, 256, 0);
    const Builtin drawText("draw_text"), drawSprite("draw_sprite"), setFont("draw_set_font");
    if (drawText.fn == nullptr || drawSprite.fn == nullptr || setFont.fn == nullptr) return 1;
    std::vector<RValue> lines = Lines();
    auto select = [&](int32_t font) {
        RValue a = Real(font), r{};
        setFont.fn(&r, nullptr, nullptr, 1, &a);
    };

    int32_t spriteCalls = 0;
    const double sprites = Frame([&] { DrawSprites(drawSprite); }, &spriteCalls);
    std::printf("%-22s %10s %8s %14s %10s\n", "10,000 per frame", "ms", "draws", "ns per quad", "x sprite");
    std::printf("%-22s %10.2f %8d %14.1f %10s\n", "sprite quads", sprites * 1e3, spriteCalls, sprites * 1e9 / kGlyphs, "1.00");

    // The TrueType font: a cold pass renders every glyph into the cache, then frames are warm.
    // The face lies outside any game folder: the user's pick, as from a file dialog.
    LoadSave_AddToWhitelist(LOADSAVE_WHITELIST_READ, kFace, false);
    const int32_t ttf = Font_Count();
    Font_Add(kFace, 12, false, false, 32, 127);
    CFontZT* tt = Font_Get(ttf);
    const bool haveTrueType = tt != nullptr && tt->cache != nullptr;
    double cold = 0;
    int32_t coldRenders = 0;
    if (haveTrueType) {
        select(ttf);
        const int32_t before = tt->cache->renders;
        cold = bench::TimeSeconds([&] {
            DrawText(drawText, lines);
            GraphicsFlush();
            Host_DeviceFinish(g_pDevice);
        });
        coldRenders = tt->cache->renders - before;
    }
    double warm = 0;
    struct Row {
        const char* name;
        int32_t font;
    };
    for (const Row& row : {Row{"chunk font", 0}, Row{"TrueType, warm cache", ttf}, Row{"built-in font", -1}}) {
        if (row.font == ttf && !haveTrueType) continue;
        select(row.font);
        const int32_t renders = haveTrueType ? tt->cache->renders : 0;
        int32_t calls = 0;
        const double t = Frame([&] { DrawText(drawText, lines); }, &calls);
        std::printf("%-22s %10.2f %8d %14.1f %10.2f", row.name, t * 1e3, calls, t * 1e9 / kGlyphs, t / sprites);
        if (row.font == ttf) {
            warm = t;
            std::printf("   glyphs rendered while warm: %d", tt->cache->renders - renders);
        }
        std::printf("\n");
    }
    if (haveTrueType && coldRenders > 0)
        std::printf("TrueType cold frame: %.2f ms, %d glyphs rendered and uploaded, %.1f us each over a warm frame\n",
                    cold * 1e3, coldRenders, (cold - warm) * 1e6 / coldRenders);
    for (RValue& v : lines) RValue_Release(&v);
    End_Frame(false);
    Font_FreeAll();
    GameFile_Free();
    Texture_Shutdown();
    Graphics_Shutdown();
    Host_WindowDestroy();
    return 0;
}
