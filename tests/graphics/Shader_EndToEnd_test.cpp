// Shaders through the runner: games whose shader chunk the builder writes, selected and fed by
// the shader built-ins as compiled games call them; the pixels they draw read back from the
// back buffer, and what the runner log and the error report say of the ones that fail.
#include <gtest/gtest.h>

#include "graphics/Graphics_Transform.h"
#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "support/PixelProbe.h"
#include "support/RunnerLaunch.h"

#include <algorithm>
#include <functional>
#include <string>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

// The vertex stage every test shader shares: the engine's matrices place the vertex.
const char* const kVertex =
    "vertex\n"
    "float4x4 zt_Matrices[5];\n"
    "struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
    "struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
    "VS_OUT main(VS_IN i) { VS_OUT o; o.pos = mul(zt_Matrices[4], i.pos); o.col = i.col; o.uv = i.uv; return o; }\n"
    "endvertex\n";

std::string Shader(const std::string& name, const std::string& pixel, const std::string& vertex = kVertex) {
    return "shader " + name + "\n" + vertex + "pixel\nstruct PS_IN { float4 col : COLOR0; float2 uv : TEXCOORD0; };\n" +
           pixel + "endpixel\n";
}

// The vertex stage of a kind-1 shader: its matrices arrive transposed, so it multiplies the
// position as a row.
const char* const kVertexKind1 =
    "vertex\n"
    "float4x4 zt_Matrices[5];\n"
    "struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
    "struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
    "VS_OUT main(VS_IN i) { VS_OUT o; o.pos = mul(i.pos, zt_Matrices[4]); o.col = i.col; o.uv = i.uv; return o; }\n"
    "endvertex\n";

// A pixel stage drawing the first column of its matrix u_m (of the given layout) as the colour.
std::string FirstColumn(const std::string& layout) {
    return layout + "float4x4 u_m;\n"
                    "float4 main(PS_IN i) : COLOR0 { return float4(mul(u_m, float4(1, 0, 0, 0)).rgb, 1) + i.col * 0; }\n";
}

// 0 tints, 1 passes the fixed-function colour on, 2 reads a second sampler, 3 has constants of
// look-alike names, 4 has empty sources, 5 does not compile, 6 colours by a second texture
// coordinate of a vertex format, 7 has a matrix right before the colour it draws; 8 to 11 draw
// the first column of a matrix: kind 2 and kind 1, column-major and row-major.
const std::string kShaders =
    "shaders\n" +
    Shader("sh_tint", "sampler2D zt_BaseTexture;\nfloat3 u_tint;\n"
                      "float4 main(PS_IN i) : COLOR0 { return tex2D(zt_BaseTexture, i.uv) * i.col * float4(u_tint, 1); }\n") +
    Shader("sh_pass", "sampler2D zt_BaseTexture;\n"
                      "float4 main(PS_IN i) : COLOR0 { return tex2D(zt_BaseTexture, i.uv) * i.col; }\n") +
    Shader("sh_second", "sampler2D zt_BaseTexture;\nsampler2D u_second;\n"
                        "float4 main(PS_IN i) : COLOR0 { return tex2D(u_second, i.uv) * tex2D(zt_BaseTexture, i.uv); }\n") +
    Shader("sh_names", "float4 alpha;\nfloat4 _alpha;\nfloat4 _;\nfloat4 u_v4;\n"
                       "float4 main(PS_IN i) : COLOR0 { return float4(u_v4.rgb, 1 - u_v4.a) + (alpha + _alpha + _) * 0; }\n") +
    "shader sh_empty\n" +
    Shader("sh_broken", "float4 main(PS_IN i) : COLOR0 { return i.col; }\n",
           "vertex\nfloat4 main(float4 p : POSITION) : POSITION { return p * missing; }\nendvertex\n") +
    "shader sh_custom\nvertex\nfloat4x4 zt_Matrices[5];\n"
    "struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };\n"
    "VS_OUT main(float4 pos : POSITION, float4 extra : TEXCOORD1) {\n"
    "  VS_OUT o; o.pos = mul(zt_Matrices[4], pos); o.col = extra; return o; }\n"
    "endvertex\npixel\nfloat4 main(float4 col : COLOR0) : COLOR0 { return col; }\nendpixel\n" +
    Shader("sh_cap", "float4x4 u_m;\nfloat4 u_next;\n"
                     "float4 main(PS_IN i) : COLOR0 { return u_next + mul(u_m, i.col) * 0; }\n") +
    Shader("sh_columns2", FirstColumn("")) + Shader("sh_columns1 kind=1", FirstColumn(""), kVertexKind1) +
    Shader("sh_rows2", FirstColumn("row_major ")) + Shader("sh_rows1 kind=1", FirstColumn("row_major "), kVertexKind1) +
    "end\n";

std::string StepGame(const std::string& step) {
    return "format 16\nname \"E2EShaders\"\nwindow 64 64\nvariable global h\nvariable global s\nvariable global a\ncode\n" +
           Entry("step", step) +
           "end\nobjects\nobject obj_drawer\n  event step code=step\nend\nrooms\nroom first width=64 height=64\n"
           "  instance obj_drawer 0 0\nend\nroom_order first\n" + kShaders;
}

std::string Hex(uint32_t abgr) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", abgr);
    return text;
}

// Runs one step of the game in a 2-D view of the whole window; answers the probes printed.
std::string DrawOneStep(const std::string& step) {
    GameFolder folder(StepGame(step + Do("game_end")));
    InProcessGame game(folder);
    EXPECT_TRUE(game.Start());
    ProbeInWindowView(64, 64);
    game.Tick();
    return game.NewOutput({"px "});
}

// Fills global.$a with n copies of a value and pushes it.
std::string ArrayOf(int n, double value) {
    std::string out;
    for (int i = n - 1; i >= 0; --i) out += "    push.i " + std::to_string(i) + "\n" + Real(value) + "    pop.v.v global.$a[]\n";
    return out + Var("global.$a");
}

std::string Clear() { return Do("draw_set_alpha", {Real(1)}) + Do("draw_clear", {Num(0)}); }
std::string White() { return Do("draw_set_colour", {Num(0xFFFFFF)}); }
std::string Rectangle(int x1, int y1, int x2, int y2) {
    return Do("draw_rectangle", {Num(x1), Num(y1), Num(x2), Num(y2), Num(0)});
}
std::string SetShader(int s) { return Do("shader_set", {Num(s)}); }

// The same probes of a scene drawn without and with the pass-through shader.
std::string Compared(const std::string& scene, const std::vector<std::pair<int, int>>& points) {
    std::string step;
    for (int pass = 0; pass < 2; ++pass) {
        step += Clear() + SetShader(pass == 0 ? -1 : 1) + scene;
        for (const auto& [x, y] : points)
            step += Probe("px " + std::to_string(x) + "," + std::to_string(y) + (pass == 0 ? " fixed" : " shader"), x, y);
        step += SetShader(-1);
    }
    return step;
}

}  // namespace

TEST(Shader_EndToEnd, TheMatricesShaderHitsTheFixedFunctionPixels) {
    // A 2-D rectangle's edges (the half-pixel shift) and a 3-D block under a perspective view.
    const std::vector<std::pair<int, int>> edges = {{10, 10}, {9, 9}, {20, 20}, {21, 21}, {20, 9}, {15, 15}};
    const std::string block =
        Do("d3d_start") + Do("d3d_set_projection_ext", {Num(32), Num(32), Num(-60), Num(32), Num(32), Num(0), Num(0),
                                                          Num(1), Num(0), Num(60), Num(1), Num(1), Num(1000)}) +
        Do("draw_set_colour", {Num(0x3080C0)}) +
        Do("d3d_draw_block", {Num(14), Num(18), Num(-8), Num(40), Num(44), Num(8), Num(-1), Num(1), Num(1)}) +
        Do("d3d_end");
    std::vector<std::pair<int, int>> row;
    for (int x = 0; x < 64; x += 3) row.push_back({x, 30});
    const std::string out = DrawOneStep(Compared(White() + Rectangle(10, 10, 20, 20), edges) + Compared(block, row));
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 2 * (edges.size() + row.size())) << out;
    // Each probe of the shader pass equals the same probe of the fixed-function pass.
    size_t covered = 0;
    for (size_t base : {size_t{0}, 2 * edges.size()}) {
        const size_t n = base == 0 ? edges.size() : row.size();
        for (size_t i = 0; i < n; ++i) {
            std::string fixed = lines[base + i], shaded = lines[base + n + i];
            fixed.replace(fixed.find(" fixed"), 6, "");
            shaded.replace(shaded.find(" shader"), 7, "");
            EXPECT_EQ(fixed, shaded);
            if (fixed.substr(fixed.rfind(' ') + 1) != "4278190080") ++covered;
        }
    }
    EXPECT_GT(covered, 8u) << out;  // the scenes drew something
}

TEST(Shader_EndToEnd, UniformsTintAndASecondTextureBindsByItsSamplerIndex) {
    const std::string surface =
        Set("global.$s", Call("surface_create", {Num(4), Num(4)})) + Do("surface_set_target", {Var("global.$s")}) +
        Do("draw_clear", {Num(0x00FF00)}) + Do("surface_reset_target");
    const std::string step =
        Clear() + SetShader(0) + Set("global.$h", Call("shader_get_uniform", {Num(0), Text("u_tint")})) +
        Do("shader_set_uniform_f", {Var("global.$h"), Real(0.5), Real(0.25), Real(1)}) + White() + Rectangle(0, 0, 9, 9) +
        Probe("px tint", 4, 4) + Do("shader_reset") + Rectangle(0, 0, 9, 9) + Probe("px reset", 4, 4) +
        // The second sampler's stage from its name; the surface's texture bound there.
        surface + Clear() + SetShader(2) +
        Do("texture_set_stage", {Call("shader_get_sampler_index", {Num(2), Text("u_second")}),
                                 Call("surface_get_texture", {Var("global.$s")})}) +
        White() + Rectangle(0, 0, 9, 9) + Probe("px second", 4, 4) +
        Do("texture_set_stage", {Call("shader_get_sampler_index", {Num(2), Text("u_second")}), Num(-1)}) +
        Rectangle(0, 0, 9, 9) + Probe("px unbound", 4, 4) + SetShader(-1) +
        // A float4 set from three values gets 0 as its fourth (the shader writes 1 - w as alpha).
        Clear() + SetShader(3) +
        Do("shader_set_uniform_f_array",
           {Call("shader_get_uniform", {Num(3), Text("u_v4")}), ArrayOf(3, 1)}) +
        Rectangle(0, 0, 9, 9) + Probe("px three of four", 4, 4) + SetShader(-1);
    const std::string out = DrawOneStep(step);
    EXPECT_EQ(out, "px tint " + Hex(0xFFFF4080u) + "\npx reset " + Hex(0xFFFFFFFFu) + "\npx second " + Hex(0xFF00FF00u) +
                       "\npx unbound " + Hex(0xFFFFFFFFu) + "\npx three of four " + Hex(0xFFFFFFFFu) + "\n");
}

TEST(Shader_EndToEnd, LookupsAndSetterErrors) {
    const std::string code =
        Show(Call("shader_get_uniform", {Num(3), Text("alpha")})) +
        Show(Call("shader_get_uniform", {Num(3), Text("_alpha")})) + Show(Call("shader_get_uniform", {Num(3), Text("")})) +
        Show(Call("shader_get_uniform", {Num(3), Text("nothing")})) +
        Show(Call("shader_get_uniform", {Num(40), Text("alpha")})) +
        Show(Call("shader_get_sampler_index", {Num(2), Text("u_second")})) +
        Show(Call("shader_is_compiled", {Num(0)})) + Show(Call("shader_is_compiled", {Num(4)})) +
        Show(Call("shader_is_compiled", {Num(5)})) + SetShader(0) +
        Do("shader_set_uniform_matrix_array", {Num(0), ArrayOf(15, 0)}) + Say("after 15") +
        Do("shader_set_uniform_matrix_array", {Num(0), Set("global.$a", Num(0)) + ArrayOf(20, 0)}) + Say("after 20") +
        Do("shader_set_uniform_f", {Num(0)}) + SetShader(99) + Do("shader_reset", {Num(0)}) + Say("end");
    GameFolder folder(RoomGame("format 16\nname \"E2EShaderNames\"\nvariable global a\n", code) + kShaders);
    const runner_test::GameRun r = folder.Play({{}, {}, {}, true});
    // Constants run in table order (the vertex stage's zt_Matrices, then alpha, _alpha, _, u_v4):
    // the underscored form wins, and the empty name finds the lone underscore. Samplers without
    // a register take the lowest free stage in the order the program first reads them.
    const std::string values = "2\n2\n3\n-1\n-1\n0\n1\n0\n0\n";
    EXPECT_EQ(r.out.substr(0, values.size()), values) << r.out;
    // The setters' errors are not fatal: the code runs on (a headless run then ends with 1).
    EXPECT_NE(r.out.find("end\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    for (const char* error : {"Illegal array count", "shader_set_uniform_f: Illegal argument count",
                              "Illegal shader handle", "shader_reset: Illegal argument count"})
        EXPECT_NE(r.out.find(error) == std::string::npos ? r.err.find(error) : 0, std::string::npos) << error << r.out;
    EXPECT_NE(r.out.find("after 20\n"), std::string::npos) << r.out;
    const std::string log = folder.RunnerLog();
    EXPECT_NE(log.find("Error in vertex shader \"sh_broken\":\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\":\n"),
              std::string::npos) << log;
}

TEST(Shader_EndToEnd, SettingAShaderThatFailedIsFatal) {
    struct Case {
        int shader;
        const char* report;
    } cases[] = {
        {5, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_broken"},
        {4, "Invalid shader"},
    };
    for (const Case& c : cases) {
        const runner_test::GameRun r =
            RunHeadless(RoomGame("format 16\nname \"E2EShaderFatal\"\n", SetShader(c.shader) + Say("went on")) + kShaders);
        EXPECT_NE(r.exitCode, 0) << c.shader;
        EXPECT_NE((r.out + r.err).find(c.report), std::string::npos) << r.out << r.err;
    }
}

TEST(Shader_EndToEnd, TheShaderChunkIsCheckedAgainstTheFile) {
    // Records of versions 0 to 2 with their blobs load; offsets outside the file fail the load
    // naming the chunk.
    const std::string pixel = "pixel\nfloat4 main(float4 c : COLOR0) : COLOR0 { return c; }\nendpixel\n";
    const std::string versions = "shaders\nshader v0 version=0\n" + std::string(kVertex) + pixel +
                                 "shader v1 version=1 blobs=8 attributes=in_Position,in_Colour\n" + kVertex + pixel +
                                 "shader v2 version=2 blobs=3\n" + kVertex + pixel + "shader -\nend\n";
    const runner_test::GameRun ok = RunHeadless(
        RoomGame("format 16\nname \"E2EShaderChunk\"\n",
                 Show(Call("shader_is_compiled", {Num(0)})) + Show(Call("shader_is_compiled", {Num(2)})) +
                     Show(Call("shader_is_compiled", {Num(3)}))) + versions);
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out.substr(0, 6), "1\n1\n0\n") << ok.out;
    struct Case {
        const char* chunk;
        const char* why;
    } cases[] = {
        {"chunk SHDR hex \"01 00 00 00 F0 FF FF 0F\"", "a record offset past the end"},
        {"chunk SHDR hex \"05 00 00 00 00 00 00 00\"", "a count past the chunk"},
        {"chunk SHDR hex \"FF FF FF FF\"", "a huge count"},
    };
    for (const Case& c : cases) {
        const runner_test::GameRun r = RunHeadless(RoomGame("format 16\nname \"E2EShaderBad\"\n", Say("ran")) + c.chunk + "\n");
        EXPECT_NE(r.exitCode, 0) << c.why;
        EXPECT_NE(r.err.find("SHDR"), std::string::npos) << c.why << ": " << r.err;
    }
}

TEST(Shader_EndToEnd, ALitFoggedBlockFollowsTheFixedFunctionFormulas) {
    // The block's near face (normal towards the eye) at z = -20 is 80 from the eye at z = -100;
    // a directional light shines straight at it. Per channel: lit = min(1, ambient + colour x
    // light), then fog = (end - 80) / (end - start) of lit and the rest of the fog colour.
    const int colour = 0x3264C8, light = 0x808080, ambient = 0x202020, fog = 0x00FF00;
    const std::string step =
        Clear() + Do("d3d_start") +
        Do("d3d_set_projection_ext", {Num(32), Num(32), Num(-100), Num(32), Num(32), Num(0), Num(0), Num(1), Num(0),
                                      Num(60), Num(1), Num(1), Num(1000)}) +
        Do("d3d_set_lighting", {Num(1)}) + Do("d3d_light_define_ambient", {Num(ambient)}) +
        Do("d3d_light_define_direction", {Num(0), Num(0), Num(0), Num(1), Num(light)}) +
        Do("d3d_light_enable", {Num(0), Num(1)}) + Do("d3d_set_fog", {Num(1), Num(fog), Num(50), Num(150)}) +
        Do("draw_set_colour", {Num(colour)}) +
        Do("d3d_draw_block", {Num(22), Num(22), Num(-20), Num(42), Num(42), Num(20), Num(-1), Num(1), Num(1)}) +
        Probe("px fogged", 32, 32) + Do("d3d_set_fog", {Num(0), Num(0), Num(0), Num(0)}) +
        Do("d3d_set_lighting", {Num(0)}) + Do("d3d_end");
    const std::string out = DrawOneStep(step);
    ASSERT_EQ(out.rfind("px fogged ", 0), 0u) << out;
    const uint32_t got = static_cast<uint32_t>(std::stoul(out.substr(10)));
    const double f = (150.0 - 80.0) / (150.0 - 50.0);
    for (int channel = 0; channel < 3; ++channel) {  // red, green, blue of the script colours
        const int shift = 8 * channel;
        const double c = ((colour >> shift) & 0xFF) / 255.0, l = ((light >> shift) & 0xFF) / 255.0;
        const double a = ((ambient >> shift) & 0xFF) / 255.0, g = ((fog >> shift) & 0xFF) / 255.0;
        const double lit = std::min(1.0, a + c * l);
        const double want = (f * lit + (1 - f) * g) * 255.0;
        const int have = static_cast<int>((got >> shift) & 0xFF);
        EXPECT_NEAR(have, want, 1.0) << "channel " << channel << " of " << std::hex << got;
    }
}

TEST(Shader_EndToEnd, AVertexFormatFeedsTheShaderInputOfItsSemantic) {
    // A format of position, colour, texture coordinate and a custom float4 texture coordinate
    // (TEXCOORD1), which the shader draws as the colour; submitted as it is, then frozen.
    auto vertex = [](int x, int y) {
        const std::string b = Var("global.$s");
        return Do("vertex_position", {b, Num(x), Num(y)}) + Do("vertex_colour", {b, Num(0xFFFFFF), Num(1)}) +
               Do("vertex_texcoord", {b, Num(0), Num(0)}) + Do("vertex_float4", {b, Real(1), Real(0.5), Real(0), Real(1)});
    };
    const std::string step =
        Do("vertex_format_begin") + Do("vertex_format_add_position") + Do("vertex_format_add_colour") +
        Do("vertex_format_add_textcoord") + Do("vertex_format_add_custom", {Num(4), Num(4)}) +
        Set("global.$h", Call("vertex_format_end")) + Set("global.$s", Call("vertex_create_buffer")) +
        Do("vertex_begin", {Var("global.$s"), Var("global.$h")}) + vertex(0, 0) + vertex(40, 0) + vertex(0, 40) +
        Do("vertex_end", {Var("global.$s")}) + Clear() + SetShader(6) +
        Do("vertex_submit", {Var("global.$s"), Num(4), Num(-1)}) + Probe("px submitted", 5, 5) + Clear() +
        Do("vertex_freeze", {Var("global.$s")}) + Do("vertex_submit", {Var("global.$s"), Num(4), Num(-1)}) +
        Probe("px frozen", 5, 5) + Probe("px outside", 40, 40) + SetShader(-1);
    EXPECT_EQ(DrawOneStep(step), "px submitted " + Hex(0xFF0080FFu) + "\npx frozen " + Hex(0xFF0080FFu) +
                                     "\npx outside " + Hex(0xFF000000u) + "\n");
}

TEST(Shader_EndToEnd, MatrixUploadsStayWithinTheirConstant) {
    // Two matrices of ones given to a one-matrix constant: the registers after it (the colour
    // drawn) keep their green.
    const std::string step =
        Clear() + SetShader(7) +
        Do("shader_set_uniform_f", {Call("shader_get_uniform", {Num(7), Text("u_next")}), Real(0), Real(1), Real(0), Real(1)}) +
        Do("shader_set_uniform_matrix_array", {Call("shader_get_uniform", {Num(7), Text("u_m")}), ArrayOf(32, 1)}) +
        Do("shader_set_uniform_matrix", {Call("shader_get_uniform", {Num(7), Text("u_m")})}) + White() +
        Rectangle(0, 0, 9, 9) + Probe("px after the matrices", 4, 4) + SetShader(-1);
    EXPECT_EQ(DrawOneStep(step), "px after the matrices " + Hex(0xFF00FF00u) + "\n");
}

TEST(Shader_EndToEnd, MatrixUniformsReachTheShaderInItsKindsLayout) {
    // A matrix that is not symmetric: element k of the script's array is a[k]. A column-major
    // constant holds one column per register, so a kind-2 shader's first column is a[0], a[1],
    // a[2]; a kind-1 shader gets the matrix transposed, its first column a[0], a[4], a[8]. A
    // row-major constant holds one row per register: the other way round.
    std::vector<double> a(16, 0.0);
    a[0] = 1, a[1] = 1, a[8] = 1;
    a[5] = 0.5, a[10] = 0.25, a[15] = 1;  // the rest of the diagonal, neither column's
    std::vector<double> identity(16, 0.0);
    for (int k = 0; k < 16; k += 5) identity[static_cast<size_t>(k)] = 1;
    auto array = [](const std::vector<double>& values) {
        std::string out = Set("global.$a", Num(0));
        for (int i = 15; i >= 0; --i)
            out += "    push.i " + std::to_string(i) + "\n" + Real(values[static_cast<size_t>(i)]) + "    pop.v.v global.$a[]\n";
        return out + Var("global.$a");
    };
    auto uniform = [](int shader) { return Call("shader_get_uniform", {Num(shader), Text("u_m")}); };
    // The three setters of a matrix: the float array, the matrix array and the world matrix.
    const std::vector<std::pair<std::string, std::function<std::string(int)>>> setters = {
        {"f_array", [&](int s) { return Do("shader_set_uniform_f_array", {uniform(s), array(a)}); }},
        {"matrix_array", [&](int s) { return Do("shader_set_uniform_matrix_array", {uniform(s), array(a)}); }},
        {"matrix", [&](int s) {
             return Do("matrix_set", {Num(2), array(a)}) + Do("shader_set_uniform_matrix", {uniform(s)}) +
                    Do("matrix_set", {Num(2), array(identity)});
         }},
    };
    const uint32_t yellow = 0xFF00FFFFu, magenta = 0xFFFF00FFu;
    const struct {
        int shader;
        const char* what;
        uint32_t want;
    } shaders[] = {{8, "kind 2", yellow}, {9, "kind 1", magenta}, {10, "kind 2 row-major", magenta},
                   {11, "kind 1 row-major", yellow}};
    std::string step, want;
    for (const auto& [name, set] : setters) {
        for (const auto& s : shaders) {
            const std::string label = "px " + name + " " + s.what;
            step += Clear() + SetShader(s.shader) + set(s.shader) + White() + Rectangle(0, 0, 9, 9) + Probe(label, 4, 4) +
                    SetShader(-1);
            want += label + " " + Hex(s.want) + "\n";
        }
    }
    EXPECT_EQ(DrawOneStep(step), want);
}

TEST(Shader_EndToEnd, ASecondStartTakesItsTranslationsFromTheCacheAndSaysTheSame) {
    // The first start translates and keeps the translations; the second takes them from the
    // cache; a damaged cache file is passed over and written again the same.
    const std::string code = Show(Call("shader_is_compiled", {Num(0)})) + Show(Call("shader_is_compiled", {Num(5)})) +
                             Show(Call("shader_get_uniform", {Num(3), Text("u_v4")})) +
                             Show(Call("shader_get_sampler_index", {Num(2), Text("u_second")}));
    GameFolder folder(RoomGame("format 16\nname \"E2EShaderCache\"\n", code) + kShaders);
    const std::string cache = folder.Cache() + "/korvane/shaders";
    std::vector<runner_test::GameRun> runs;
    std::vector<std::string> logs;
    std::string written;
    for (int run = 0; run < 3; ++run) {
        runs.push_back(folder.Play({{}, {}, {}, true}));
        logs.push_back(folder.RunnerLog());
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(cache)) files.push_back(e.path());
        ASSERT_EQ(files.size(), 1u) << run;
        if (run == 0) written = runner_test::ReadText(files[0].string());
        EXPECT_EQ(runner_test::ReadText(files[0].string()), written) << run;
        // Damages the file for the third start.
        std::string damaged = written;
        damaged[damaged.size() - 3] ^= 0x55;
        if (run == 1) runner_test::WriteText(files[0].string(), damaged);
    }
    EXPECT_EQ(runs[0].out.substr(0, 8), "1\n0\n4\n0\n") << runs[0].out;
    for (int run = 1; run < 3; ++run) {
        EXPECT_EQ(runs[run].out, runs[0].out) << run;
        EXPECT_EQ(runs[run].exitCode, runs[0].exitCode) << run;
        for (const char* line : {"Error in vertex shader \"sh_broken\":\n\n",
                                 "Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\":\n"})
            EXPECT_NE(logs[run].find(line), std::string::npos) << run << ": " << logs[run];
    }
}
