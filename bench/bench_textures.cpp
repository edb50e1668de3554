// A 2048 x 2048 PNG texture page decoded and uploaded through the texture table, against
// libpng decoding the same page alone (through the runner's PNG reader).
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Image_Decode.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "host/Host_Memory.h"
#include "host/Host_Window.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 2048;
// The encoded PNG, not pixels. main fills it once before anything is timed; Upload and Decode only
// copy from it.
std::vector<uint8_t> s_page;

// libpng calls this many times while writing, each time with the next run of encoded bytes, so it
// must append. The io pointer is the vector that MakePage hands to png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// A page shaped like packed sprites: blocks of flat colour with soft edges and empty gaps.
std::vector<uint8_t> MakePage() {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Cells are 96 pixels wide and high, the last 7 columns and rows of each being the
            // transparent gap. At x = 100, y = 0 the cell is 31, so red is 31 * 7 + 9 = 226;
            // larger products wrap modulo 256 in the cast.
            const int cell = (x / 96) * 31 + (y / 96) * 17;
            const bool gap = (x % 96) > 88 || (y % 96) > 88;
            uint8_t* p = &row[static_cast<size_t>(x) * 4];
            p[0] = static_cast<uint8_t>(cell * 7 + x % 13);
            p[1] = static_cast<uint8_t>(cell * 3 + y % 11);
            p[2] = static_cast<uint8_t>(cell * 5);
            // Only the four leftmost columns of a cell are soft, with alpha 135; the rest of its
            // block is 255.
            p[3] = gap ? 0 : static_cast<uint8_t>(255 - (x % 96 < 4 ? 120 : 0));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void Upload() {
    // Decode makes the same copy, so its cost falls on both sides of the ratio.
    std::vector<uint8_t> copy = s_page;
    const int32_t index = Texture_CreateFromPage(copy.data(), static_cast<int32_t>(copy.size()), 0);
    Host_DeviceFinish(g_pDevice);
    // Freeing inside the timed call keeps pages from piling up over the iterations, at 16 MiB of
    // RGBA pixels each.
    Texture_Free(index);
}

void Decode() {
    int32_t w, h;
    std::vector<uint8_t> copy = s_page;
    // DoNotOptimize counts as a use of the result, so the compiler can't discard it as unused.
    benchmark::DoNotOptimize(PNG_Load(copy.data(), copy.size(), &w, &h, 0));
    PNG_Free();
}

void BM_Upload(benchmark::State& state) {
    for (auto _ : state) Upload();
}
void BM_Decode(benchmark::State& state) {
    for (auto _ : state) Decode();
}

}  // namespace

int main(int argc, char** argv) {
    Host_TuneAllocator();  // as the runner's entry does
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    // Must come before the window is created, since SDL picks its video driver when video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string reason;
    if (!Host_WindowCreate(0, 0, 64, 64, "bench", kHostWindowHidden, &reason) || !GR_D3D_Init(64, 64, 0)) {
        std::fprintf(stderr, "no device: %s\n", reason.c_str());
        return 1;
    }
    s_page = MakePage();
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("textures/decode+upload 2048x2048 PNG page", BM_Upload)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("textures/libpng decode alone", BM_Decode)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    // Timed again outside the benchmark library, because the printed ratio needs both figures
    // together.
    const double upload = bench::BestSeconds(5, Upload), decode = bench::BestSeconds(5, Decode);
    std::printf("textures: %zu-byte page; decode+upload %.1f ms, decode alone %.1f ms: %.2fx\n", s_page.size(),
                upload * 1e3, decode * 1e3, upload / decode);
    // Teardown runs in reverse: textures, then the device, then its window.
    Texture_Shutdown();
    Graphics_Shutdown();
    Host_WindowDestroy();
    return 0;
}
