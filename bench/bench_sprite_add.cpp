// Sprites from image files through the whole runner: a game started in this process on the
// offscreen device calls sprite_add through the function table on a 2048 x 256 PNG strip of 8
// frames beside the game (read, decode, cut into frames, masks, textures), against libpng
// decoding the same bytes alone; the aim is at most twice the decode. Then sprite_duplicate of
// game-file sprites of growing sizes (every frame read back from its texture page), per pixel.
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "BenchInProcess.h"
#include "GameBuilder_Graphics.h"
#include "drawing/Sprite_Class.h"
#include "host/Host_Memory.h"
#include "vm/RValue.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kStripW = 2048, kStripH = 256, kFrames = 8;

// A strip with gradients, edges and noise, so that the PNG filters and inflate have real work.
std::vector<uint8_t> StripPng() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kStripW) * kStripH);
    uint32_t seed = 12345;
    for (int y = 0; y < kStripH; ++y)
        for (int x = 0; x < kStripW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t r = static_cast<uint32_t>(x * 255 / kStripW), g = static_cast<uint32_t>(y), b = seed >> 28;
            const uint32_t a = ((x / 16 + y / 16) % 3 == 0) ? 0u : 255u;
            pixels[static_cast<size_t>(y) * kStripW + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return Png_Encode(kStripW, kStripH, pixels);
}

// libpng alone: the bytes to RGBA pixels.
bool DecodeWithLibpng(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_BGRA;
    out.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A described game with game-file sprites of one frame each, 64, 256 and 1024 pixels square, on
// pages of their own.
std::string Description() {
    std::string d = "format 16\nname \"BenchSpriteAdd\"\ngraphics\n";
    for (const int side : {64, 256, 1024}) {
        const std::string n = std::to_string(side);
        d += "page p" + n + " " + n + " " + n + " colour=0xFF336699\nrect p" + n + " 3 3 20 20 0x80FF0000\nentry e" +
             n + " p" + n + " 0 0 " + n + " " + n + "\nsprite s" + n + " " + n + " " + n + " frames=e" + n + "\n";
    }
    return d + "end\ncode\n.code room_create\n    exit.i\nend\nrooms\nroom first creation=room_create\nend\nroom_order first\n";
}

RValue Text(const char* s) {
    RValue v{};
    RValue_SetString(&v, s);
    return v;
}
RValue Number(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}

}  // namespace

int main() {
    Host_TuneAllocator();
    bench::QuietConsole quiet;
    const std::string description = Description();
    const std::string dir = bench::StartDescribedGameInProcess(description.c_str(), "korvane_bench_sprite_add");
    if (dir.empty()) return 1;
    g_pRunnerLog = &quiet;
    const std::vector<uint8_t> png = StripPng();
    std::ofstream(dir + "/strip.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    const BuiltinRoutine add = bench::BuiltinNamed("sprite_add");
    const BuiltinRoutine remove = bench::BuiltinNamed("sprite_delete");
    const BuiltinRoutine duplicate = bench::BuiltinNamed("sprite_duplicate");
    RValue args[6] = {Text("strip.png"), Number(kFrames), Number(1), Number(0), Number(0), Number(0)};
    int32_t made = -1;
    auto engine = [&] {
        RValue result{};
        add(&result, nullptr, nullptr, 6, args);
        made = static_cast<int32_t>(result.val);
        RValue index = Number(made), ignored{};
        remove(&ignored, nullptr, nullptr, 1, &index);
    };
    std::vector<uint8_t> pixels;
    bool decoded = false;
    auto alone = [&] { decoded = DecodeWithLibpng(png, pixels); };
    engine();
    if (made < 0 || !decoded) alone();
    if (made < 0 || !decoded) {
        std::fprintf(stderr, "sprite_add %d, libpng %d\n", made, decoded ? 1 : 0);
        return 1;
    }
    const double engineSeconds = bench::BestSeconds(15, engine);
    const double aloneSeconds = bench::BestSeconds(15, alone);
    std::printf("sprite_add of a %dx%d PNG strip of %d frames: %.2f ms; libpng decode alone: %.2f ms; ratio %.2f "
                "(aim <= 2)\n",
                kStripW, kStripH, kFrames, engineSeconds * 1e3, aloneSeconds * 1e3, engineSeconds / aloneSeconds);

    std::printf("%10s %12s %14s\n", "sprite", "dup ms", "dup ns/pixel");
    for (const int sprite : {0, 1, 2}) {
        const CSprite* s = Sprite_Get(sprite);
        auto copy = [&] {
            RValue result{}, index = Number(sprite), ignored{};
            duplicate(&result, nullptr, nullptr, 1, &index);
            RValue made2 = Number(result.val);
            remove(&ignored, nullptr, nullptr, 1, &made2);
        };
        const double seconds = bench::BestSeconds(10, copy);
        const double pixelCount = double(s->width) * s->height;
        std::printf("%5dx%-4d %12.3f %14.2f\n", s->width, s->height, seconds * 1e3, seconds * 1e9 / pixelCount);
    }
    return 0;
}
