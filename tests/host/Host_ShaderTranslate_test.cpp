// The HLSL translation: where constants and samplers land in a stage's register file, how
// inputs and outputs are bound by semantic, and which programs fail, with the text they fail
// with.
#include "host/Host_ShaderTranslate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

HostShaderTranslation Translate(HostShaderStage stage, const std::string& text) {
    HostShaderTranslation out;
    Host_ShaderTranslate(stage, text.c_str(), text.size(), &out);
    return out;
}

const HostShaderConstant* Find(const HostShaderTranslation& t, const char* name) {
    for (const HostShaderConstant& c : t.constants)
        if (c.name == name) return &c;
    return nullptr;
}

const char* const kPassVertex =
    "struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };\n"
    "VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) { VS_OUT o; o.pos = pos; o.col = col; return o; }\n";

}  // namespace

TEST(HostShaderTranslate, ConstantsTakeTheirGivenRegisterOrTheLowestFreeRun) {
    // tint keeps c3; the twenty registers of the matrices go round it to the lowest free run;
    // the scalar and the float2 take a register each (no sharing of 16-byte slots).
    const HostShaderTranslation t =
        Translate(HostShaderStage_Vertex,
                  "float4x4 mats[5];\nfloat4 tint : register(c3); // c9 in a comment\n"
                  "float s;\nfloat2 p;\nrow_major float4x3 rm;\nfloat4x3 cm;\n"
                  "float4 main(float4 pos : POSITION) : POSITION {\n"
                  "  return mul(mats[4], pos) * s + tint + float4(p, 0, 0) + float4(mul(pos, cm), 0) "
                  "+ float4(mul(pos, rm), 0); }\n");
    ASSERT_TRUE(t.log.empty()) << t.log;
    struct Case {
        const char* name;
        int32_t reg, count, rows, columns, elements;
    } cases[] = {
        {"mats", 4, 20, 4, 4, 5},
        {"tint", 3, 1, 1, 4, 1},
        {"s", 0, 1, 1, 1, 1},
        // A row_major matrix takes a register per row, a column_major one per column; neither
        // fits the free c2 between p and tint.
        {"p", 1, 1, 1, 2, 1},
        {"rm", 24, 4, 4, 3, 1},
        {"cm", 28, 3, 4, 3, 1},
    };
    for (const Case& c : cases) {
        const HostShaderConstant* k = Find(t, c.name);
        ASSERT_NE(k, nullptr) << c.name;
        EXPECT_EQ(k->registerIndex, c.reg) << c.name;
        EXPECT_EQ(k->registerCount, c.count) << c.name;
        EXPECT_EQ(k->rows, c.rows) << c.name;
        EXPECT_EQ(k->columns, c.columns) << c.name;
        EXPECT_EQ(k->elements, c.elements) << c.name;
    }
    // The block's members sit at their registers in the GLSL.
    EXPECT_NE(t.glsl.find("layout(binding = 0"), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("offset = 48"), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("gl_Position.xy -= kz_pixelShift"), std::string::npos) << t.glsl;
}

TEST(HostShaderTranslate, SamplersTakeTheirStageOrTheLowestFreeOne) {
    const HostShaderTranslation t =
        Translate(HostShaderStage_Pixel,
                  "sampler2D first;\nsampler2D second : register(s0);\nsampler2D third : register(s2);\n"
                  "float4 main(float2 uv : TEXCOORD0) : COLOR0 {\n"
                  "  return tex2D(first, uv) + tex2D(second, uv) + tex2D(third, uv); }\n");
    ASSERT_TRUE(t.log.empty()) << t.log;
    const HostShaderConstant* first = Find(t, "first");
    const HostShaderConstant* second = Find(t, "second");
    const HostShaderConstant* third = Find(t, "third");
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(second->registerIndex, 0);
    EXPECT_EQ(first->registerIndex, 1);
    EXPECT_EQ(third->registerIndex, 2);
    EXPECT_EQ(first->klass, HostConstClass_Object);
    // The colour output feeds the alpha test of the epilogue.
    EXPECT_NE(t.glsl.find("kz_colour0.a"), std::string::npos) << t.glsl;
}

TEST(HostShaderTranslate, InputsAndVaryingsBindBySemantic) {
    const HostShaderTranslation v =
        Translate(HostShaderStage_Vertex,
                  "struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD2; float4 c : COLOR1; };\n"
                  "VS_OUT main(float2 uv : TEXCOORD1, float4 pos : POSITION, float3 n : NORMAL) {\n"
                  "  VS_OUT o; o.pos = pos + float4(n, 0); o.uv = uv; o.c = pos; return o; }\n");
    ASSERT_TRUE(v.log.empty()) << v.log;
    EXPECT_NE(v.glsl.find("layout(location = 4) in vec2"), std::string::npos) << v.glsl;    // TEXCOORD1
    EXPECT_NE(v.glsl.find("layout(location = 0) in vec4"), std::string::npos) << v.glsl;    // POSITION
    EXPECT_NE(v.glsl.find("layout(location = 1) in vec3"), std::string::npos) << v.glsl;    // NORMAL
    EXPECT_NE(v.glsl.find("layout(location = 2) out vec2"), std::string::npos) << v.glsl;   // TEXCOORD2
    EXPECT_NE(v.glsl.find("layout(location = 17) out vec4"), std::string::npos) << v.glsl;  // COLOR1
    EXPECT_NE(v.glsl.find("gl_Position = "), std::string::npos) << v.glsl;
    // One struct for both stages: the pixel stage's POSITION reads the fragment position.
    const HostShaderTranslation p = Translate(HostShaderStage_Pixel,
                                              "struct PS_IN { float4 pos : POSITION; float4 c : COLOR1; };\n"
                                              "float4 main(PS_IN i) : COLOR0 { return i.c + i.pos * 0.001; }\n");
    ASSERT_TRUE(p.log.empty()) << p.log;
    EXPECT_NE(p.glsl.find("layout(location = 17) in vec4"), std::string::npos) << p.glsl;
    EXPECT_NE(p.glsl.find("gl_FragCoord"), std::string::npos) << p.glsl;
    EXPECT_EQ(Host_AttributeLocation(Host_UsageSemantic(4), 1), 4);
    EXPECT_EQ(Host_AttributeLocation(Host_UsageSemantic(2), 0), 2);
    EXPECT_EQ(Host_AttributeLocation(Host_UsageSemantic(12), 0), -1);
}

TEST(HostShaderTranslate, FailuresCarryTheirLog) {
    struct Case {
        HostShaderStage stage;
        const char* text;
        const char* part;  // expected in the log
    } cases[] = {
        {HostShaderStage_Vertex, "float4 main(float4 p : POSITION) : POSITION { return q; }", "q"},
        {HostShaderStage_Pixel, "float4 main() : COLOR0 { return 1 }", "ERROR"},
        {HostShaderStage_Vertex, "float4 main(float4 p : POSITION, float4 w : PSIZE) : POSITION { return p + w; }",
         "unsupported input semantic PSIZE"},
        {HostShaderStage_Vertex,
         "float4 k : register(c300);\nfloat4 main(float4 p : POSITION) : POSITION { return p * k; }", "out of range"},
        {HostShaderStage_Pixel, "", "empty program"},
    };
    for (const Case& c : cases) {
        HostShaderTranslation t;
        EXPECT_FALSE(Host_ShaderTranslate(c.stage, c.text, std::strlen(c.text), &t)) << c.text;
        EXPECT_NE(t.log.find(c.part), std::string::npos) << c.text << "\n" << t.log;
        EXPECT_TRUE(t.glsl.empty());
    }
    EXPECT_TRUE(Translate(HostShaderStage_Vertex, kPassVertex).log.empty());
}

namespace {

// The write end of a pipe the crash hook below tells of its run on.
int s_hookPipe = -1;

void ParentCrashHook(int) {
    const char mark = 'H';
    if (::write(s_hookPipe, &mark, 1) < 0) {
    }
    ::_exit(99);
}

}  // namespace

TEST(HostShaderTranslate, AParserCrashInTheChildRunsNoneOfTheParentsCrashHooks) {
    // A process with crash hooks of its own (a crash reporter, a sanitizer, a fuzzer that saves
    // the input it was given) translates programs that crash glslang. The child that crashes
    // must not run them: they would report the parent's crash, or save its input as one, while
    // the parent goes on.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    s_hookPipe = fds[1];
    const int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    struct sigaction hook {
    }, old[5];
    hook.sa_handler = ParentCrashHook;
    sigemptyset(&hook.sa_mask);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(::sigaction(signals[k], &hook, &old[k]), 0);
    // Two programs found by fuzzing: a global redeclared in another shape.
    const std::string crashing[] = {
        "float4x4 m[5];\nfloat4 a : Q m[5];\n",
        "float4x4 zt_Matrices[5];\nfloat4 tint : register(c20);\n"
        "struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
        "VS_OUT mafloat4x4 zt_Matrices[5];\nfloat4 \n"};
    for (const std::string& text : crashing) {
        HostShaderTranslation t;
        bool crashed = false;
        EXPECT_FALSE(Host_ShaderTranslateIsolated(HostShaderStage_Vertex, text.c_str(), text.size(), &t, &crashed));
        EXPECT_TRUE(crashed) << text;
    }
    for (int k = 0; k < 5; ++k) ::sigaction(signals[k], &old[k], nullptr);
    char mark = 0;
    EXPECT_EQ(::read(fds[0], &mark, 1), -1) << "a crash hook of the parent ran in the child";
    ::close(fds[0]);
    ::close(fds[1]);
    s_hookPipe = -1;
}

TEST(HostShaderTranslate, TheIsolatedTranslationSurvivesAParserCrash) {
    // glslang 12 crashes on this malformed program; in its own process that fails the
    // translation only. A good program comes back whole.
    const std::string bad = "float4x4 m[5];\nfloat4 a : Q m[5];\n";
    HostShaderTranslation t;
    bool crashed = false;
    EXPECT_FALSE(Host_ShaderTranslateIsolated(HostShaderStage_Vertex, bad.c_str(), bad.size(), &t, &crashed));
    EXPECT_FALSE(t.log.empty());
    const std::string good = kPassVertex;
    const HostShaderTranslation direct = Translate(HostShaderStage_Vertex, good);
    ASSERT_TRUE(Host_ShaderTranslateIsolated(HostShaderStage_Vertex, good.c_str(), good.size(), &t, &crashed)) << t.log;
    EXPECT_FALSE(crashed);
    EXPECT_EQ(t.glsl, direct.glsl);
    // A program glslang refuses is refused with its log, not taken for a crash.
    const std::string wrong = "float4 main() : POSITION { return q; }";
    EXPECT_FALSE(Host_ShaderTranslateIsolated(HostShaderStage_Vertex, wrong.c_str(), wrong.size(), &t, &crashed));
    EXPECT_FALSE(crashed);
    EXPECT_NE(t.log.find("q"), std::string::npos) << t.log;
}

TEST(HostShaderTranslate, AChildThatNeverAnswersIsKilledAtTheTimeLimit) {
    // A child stuck for good (glslang looping, or a lock held by another thread when the child
    // was made) must not hold the runner: it is killed at the limit and the translation fails.
    Host_ShaderTranslateSetTimeLimit(300);
    Host_ShaderTranslateSetChildHook([] {
        for (;;) ::pause();
    });
    const std::string good = kPassVertex;
    HostShaderTranslation t;
    bool crashed = false;
    const bool ok = Host_ShaderTranslateIsolated(HostShaderStage_Vertex, good.c_str(), good.size(), &t, &crashed);
    Host_ShaderTranslateSetChildHook(nullptr);
    Host_ShaderTranslateSetTimeLimit(0);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(crashed);
    EXPECT_EQ(t.log, "the HLSL compiler did not finish this program in time\n");
    // The next translation has its default limit and no hook again.
    ASSERT_TRUE(Host_ShaderTranslateIsolated(HostShaderStage_Vertex, good.c_str(), good.size(), &t, &crashed)) << t.log;
    EXPECT_FALSE(crashed);
}

namespace {

int s_childPipe = -1;

void CountChild() {
    const char mark = 'C';
    if (::write(s_childPipe, &mark, 1) < 0) {
    }
}

}  // namespace

TEST(HostShaderTranslate, AListTranslatesEachProgramOnceAndGoesOnPastACrash) {
    // A program that crashes the compiler, a good one, and both again (shaders often share a
    // vertex program): the copies take their first's answer, so one child crashes and a second
    // translates the good one.
    const std::string bad = "float4x4 m[5];\nfloat4 a : Q m[5];\n";
    const std::string good = kPassVertex;
    const HostShaderSource sources[4] = {{HostShaderStage_Vertex, bad.c_str(), bad.size()},
                                         {HostShaderStage_Vertex, good.c_str(), good.size()},
                                         {HostShaderStage_Vertex, bad.c_str(), bad.size()},
                                         {HostShaderStage_Vertex, good.c_str(), good.size()}};
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    s_childPipe = fds[1];
    Host_ShaderTranslateSetChildHook(CountChild);
    bool ok[4] = {}, crashed[4] = {};
    HostShaderTranslation out[4];
    Host_ShaderTranslateList(sources, 4, ok, out, crashed);
    Host_ShaderTranslateSetChildHook(nullptr);
    char marks[16];
    EXPECT_EQ(::read(fds[0], marks, sizeof marks), 2);
    ::close(fds[0]);
    ::close(fds[1]);
    s_childPipe = -1;
    const std::string direct = Translate(HostShaderStage_Vertex, good).glsl;
    for (int i : {0, 2}) {
        EXPECT_FALSE(ok[i]);
        EXPECT_TRUE(crashed[i]);
        EXPECT_EQ(out[i].log, "the HLSL compiler failed on this program\n");
    }
    for (int i : {1, 3}) {
        EXPECT_TRUE(ok[i]) << out[i].log;
        EXPECT_FALSE(crashed[i]);
        EXPECT_EQ(out[i].glsl, direct);
    }
    // The same text as the other stage is another program.
    const HostShaderSource stages[2] = {{HostShaderStage_Vertex, good.c_str(), good.size()},
                                        {HostShaderStage_Pixel, good.c_str(), good.size()}};
    Host_ShaderTranslateList(stages, 2, ok, out, crashed);
    EXPECT_TRUE(ok[0]);
    EXPECT_FALSE(ok[1]);
}
