// Loading the shader chunk: a game file of 1, 4 and 16 shaders through the runner's loader, each
// shader's HLSL vertex and pixel programs translated (glslang, the register layout, SPIRV-Cross)
// as the chunk walk does it; the counter "per_shader" is the load's time over its shader count.
#include <benchmark/benchmark.h>

#include "BenchCompare.h"
#include "BenchGame.h"
#include "foundation/Console.h"
#include "graphics/Shader_Resource.h"
#include "runner/Runner_Globals.h"

#include <string>

namespace {

std::string ShaderGame(int shaders) {
    std::string d = "format 16\nname \"BenchShaders\"\nshaders\n";
    for (int i = 0; i < shaders; ++i) {
        d += "shader sh_" + std::to_string(i) +
             "\nvertex\nfloat4x4 zt_Matrices[5];\nfloat4 u_offset;\n"
             "struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
             "VS_OUT main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) {\n"
             "  VS_OUT o; o.pos = mul(zt_Matrices[4], pos + u_offset); o.col = col; o.uv = uv; return o; }\n"
             "endvertex\npixel\nsampler2D zt_BaseTexture;\nfloat3 u_tint;\nfloat4 u_lights[8];\n"
             "float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {\n"
             "  float4 c = tex2D(zt_BaseTexture, uv) * col;\n"
             "  for (int k = 0; k < 8; ++k) c.rgb += u_lights[k].rgb * 0.01;\n"
             "  return c * float4(u_tint, 1); }\nendpixel\n";
    }
    return d + "end\n";
}

void BM_LoadShaders(benchmark::State& state) {
    static bench::QuietConsole quiet;
    g_bHeadless = true;
    g_pRunnerLog = &quiet;
    const int shaders = static_cast<int>(state.range(0));
    const std::string game = ShaderGame(shaders);
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        bool ok = false;
        const double seconds = bench::TimeSeconds([&] { ok = bench::LoadGame(game); });
        if (!ok || Shader_Count() != shaders || !Shader_Exists(shaders - 1)) state.SkipWithError("the load failed");
        GameFile_Free();
        total += seconds;
        ++n;
        state.SetIterationTime(seconds);
    }
    state.counters["per_shader"] = n > 0 ? total / n / shaders : 0;
}
BENCHMARK(BM_LoadShaders)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
