// The fixed-function pipeline: vertex colour as the diffuse material, eight lights, linear fog
// per vertex or per pixel, alpha test against a 0..255 reference, texture stage 0 modulate or
// select, flat or smooth shading, as programs specialised on those states. Matrices arrive in row-vector order and
// are used as they are (M * v in GLSL reads them transposed, which is what row vectors need).
#include "host/Host_DeviceInternal.h"

#include <cstring>
#include <string>

namespace {

// Both stages are compiled with KZ_ALPHA_TEST (0 or 1), KZ_FOG (0 none, 1 per pixel from depth,
// 2 per vertex), KZ_FLAT, KZ_LIGHTING and KZ_MODULATE defined for their variant.
const char* const kVertexSource = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec2 a_tex;
uniform mat4 u_world, u_view, u_proj;
uniform vec2 u_pixelShift;
#if KZ_LIGHTING
uniform vec4 u_ambient, u_matAmbient, u_matEmissive;
uniform int u_lightMask;
uniform int u_lightType[8];
uniform vec4 u_lightDiffuse[8];
uniform vec3 u_lightPos[8];
uniform vec3 u_lightDir[8];
uniform vec4 u_lightParams[8];
#endif
#if KZ_FLAT
flat out vec4 v_flatColour;
#else
out vec4 v_colour;
#endif
out vec2 v_tex;
#if KZ_FOG == 2
uniform bool u_fogRange;
uniform float u_fogStart, u_fogEnd;
out float v_fog;
#endif
void main() {
    vec4 world = u_world * vec4(a_pos, 1.0);
    vec4 eye = u_view * world;
    vec4 clip = u_proj * eye;
    vec4 c = a_colour;
#if KZ_LIGHTING
    vec3 n = mat3(u_world) * a_normal;
    float len = length(n);
    if (len > 0.0) n /= len;
    vec3 sum = u_matEmissive.rgb + u_matAmbient.rgb * u_ambient.rgb;
    for (int i = 0; i < 8; ++i) {
        if ((u_lightMask & (1 << i)) == 0) continue;
        vec3 l;
        float att = 1.0;
        if (u_lightType[i] == 3) {
            l = -u_lightDir[i];
            float dl = length(l);
            if (dl > 0.0) l /= dl;
        } else {
            l = u_lightPos[i] - world.xyz;
            float d = length(l);
            if (d > u_lightParams[i].x) continue;
            if (d > 0.0) l /= d;
            float denom = u_lightParams[i].y + u_lightParams[i].z * d + u_lightParams[i].w * d * d;
            att = denom > 0.0 ? 1.0 / denom : 1.0;
        }
        sum += c.rgb * u_lightDiffuse[i].rgb * max(dot(n, l), 0.0) * att;
    }
    c = vec4(clamp(sum, 0.0, 1.0), c.a);
#endif
#if KZ_FLAT
    v_flatColour = c;
#else
    v_colour = c;
#endif
    v_tex = a_tex;
#if KZ_FOG == 2
    float d = u_fogRange ? length(eye.xyz) : eye.z;
    v_fog = u_fogEnd != u_fogStart ? clamp((u_fogEnd - d) / (u_fogEnd - u_fogStart), 0.0, 1.0) : 1.0;
#endif
    clip.xy -= u_pixelShift * clip.w;
    clip.y = -clip.y;
    gl_Position = clip;
}
)";

// The alpha test runs on the final alpha, after modulation, and before fog, which changes only the
// colour. Alpha is rounded to a whole step of 0..255 so that the equality cases work: 0.5 becomes
// floor(127.5 + 0.5) = 128, which passes case 5 against a reference of 127. The fog factor is the
// share of the unfogged colour that is kept, and an equal start and end keeps all of it instead of
// dividing by zero.
const char* const kFragmentSource = R"(
#if KZ_FLAT
flat in vec4 v_flatColour;
#else
in vec4 v_colour;
#endif
in vec2 v_tex;
uniform sampler2D u_tex0;
#if KZ_ALPHA_TEST
uniform int u_alphaFunc;
uniform float u_alphaRef;
#endif
#if KZ_FOG == 1
uniform bool u_fogUseW;
uniform float u_fogStart, u_fogEnd;
#elif KZ_FOG == 2
in float v_fog;
#endif
#if KZ_FOG != 0
uniform vec4 u_fogColour;
#endif
layout(location = 0) out vec4 o_colour;
void main() {
#if KZ_FLAT
    vec4 c = v_flatColour;
#else
    vec4 c = v_colour;
#endif
    vec4 t = texture(u_tex0, v_tex);
#if KZ_MODULATE
    vec4 o = t * c;
#else
    vec4 o = t;
#endif
#if KZ_ALPHA_TEST
    float a = floor(o.a * 255.0 + 0.5);
    bool pass;
    switch (u_alphaFunc) {
    case 1: pass = false; break;
    case 2: pass = a < u_alphaRef; break;
    case 3: pass = a == u_alphaRef; break;
    case 4: pass = a <= u_alphaRef; break;
    case 5: pass = a > u_alphaRef; break;
    case 6: pass = a != u_alphaRef; break;
    case 7: pass = a >= u_alphaRef; break;
    default: pass = true; break;
    }
    if (!pass) discard;
#endif
#if KZ_FOG == 1
    float d = u_fogUseW ? 1.0 / gl_FragCoord.w : gl_FragCoord.z;
    float f = u_fogEnd != u_fogStart ? clamp((u_fogEnd - d) / (u_fogEnd - u_fogStart), 0.0, 1.0) : 1.0;
    o.rgb = mix(u_fogColour.rgb, o.rgb, f);
#elif KZ_FOG == 2
    o.rgb = mix(u_fogColour.rgb, o.rgb, v_fog);
#endif
    o_colour = o;
}
)";

// Bits of a variant's key. Fog takes the two bits above the alpha test (values 0, 2 or 4 in the
// key), so the largest key is 1 + 4 + 8 + 16 + 32 = 61, which fits the array of kHostFixedVariants
// programs and the 64 bits of fixedMade. A new state would need a larger array and a wider mask.
enum : int32_t { kKeyAlphaTest = 1, kKeyFogShift = 1, kKeyFlat = 8, kKeyLighting = 16, kKeyModulate = 32 };

// The variant the current states need. An alpha test whose function passes everything tests
// nothing.
int32_t VariantKey(const HostDevice* d) {
    const uint32_t* rs = d->renderStates;
    int32_t key = 0;
    // Only functions 1 to 7 have a case of their own in the fragment shader; other values would
    // reach its default, which passes, so they share the variant without a test.
    if (rs[HostRS_AlphaTestEnable] != 0 && rs[HostRS_AlphaFunc] >= 1 && rs[HostRS_AlphaFunc] <= 7) key |= kKeyAlphaTest;
    if (rs[HostRS_FogEnable] != 0) {
        // Table fog wins when both modes are set. Fog that is enabled with neither mode leaves the
        // bits at 0, the variant without fog.
        if (rs[HostRS_FogTableMode] != 0)
            key |= 1 << kKeyFogShift;
        else if (rs[HostRS_FogVertexMode] != 0)
            key |= 2 << kKeyFogShift;
    }
    if (rs[HostRS_ShadeMode] == 1) key |= kKeyFlat;
    if (rs[HostRS_Lighting] != 0) key |= kKeyLighting;
    if (d->modulate) key |= kKeyModulate;
    return key;
}

std::string VariantSource(int32_t key, const char* body) {
    // GLSL wants #version ahead of everything but comments and blanks, and the defines must
    // precede the body that tests them. Key 51 (1 + 2 + 16 + 32) gives alpha test 1, fog (51 >> 1)
    // & 3 = 1, flat 0, lighting 1 and modulate 1.
    std::string s = "#version 450 core\n";
    s += "#define KZ_ALPHA_TEST " + std::to_string(key & kKeyAlphaTest ? 1 : 0) + "\n";
    s += "#define KZ_FOG " + std::to_string((key >> kKeyFogShift) & 3) + "\n";
    s += "#define KZ_FLAT " + std::to_string(key & kKeyFlat ? 1 : 0) + "\n";
    s += "#define KZ_LIGHTING " + std::to_string(key & kKeyLighting ? 1 : 0) + "\n";
    s += "#define KZ_MODULATE " + std::to_string(key & kKeyModulate ? 1 : 0) + "\n";
    s += body;
    return s;
}

bool BuildVariant(HostFixedProgram& v, int32_t key, std::string* reason) {
    const std::string vs = VariantSource(key, kVertexSource), fs = VariantSource(key, kFragmentSource);
    const GLuint p = HostGL_LinkProgram(vs.c_str(), fs.c_str(), reason);
    // v is untouched on failure, so its name stays 0 and the next selection of this key tries to
    // build it again.
    if (p == 0) return false;
    v.name = p;
    HostProgramUniforms& u = v.u;
    // A uniform that the variant's defines leave out gives -1, which glProgramUniform calls ignore
    // without an error. That lets the upload code set most uniforms without asking which variant
    // it has.
    auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
    u.world = at("u_world");
    u.view = at("u_view");
    u.proj = at("u_proj");
    u.pixelShift = at("u_pixelShift");
    u.ambient = at("u_ambient");
    u.matAmbient = at("u_matAmbient");
    u.matEmissive = at("u_matEmissive");
    u.lightMask = at("u_lightMask");
    u.lightType = at("u_lightType");
    u.lightDiffuse = at("u_lightDiffuse");
    u.lightPos = at("u_lightPos");
    u.lightDir = at("u_lightDir");
    u.lightParams = at("u_lightParams");
    u.fogRange = at("u_fogRange");
    u.fogStart = at("u_fogStart");
    u.fogEnd = at("u_fogEnd");
    u.fogUseW = at("u_fogUseW");
    u.fogColour = at("u_fogColour");
    u.alphaFunc = at("u_alphaFunc");
    u.alphaRef = at("u_alphaRef");
    u.tex0 = at("u_tex0");
    glProgramUniform1i(p, u.tex0, 0);
    // A freshly linked program has its uniforms at zero, so every group has to be sent before its
    // first draw, whatever changed lately.
    v.pending = kDirtyAll;
    return true;
}

// Splits a packed colour into red, green, blue, alpha from 0 to 1: 0x80FF0000 gives 1, 0, 0 and
// 128 / 255, about 0.502.
void Colour(float out[4], uint32_t argb) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// Some render states carry a float's bit pattern in their 32-bit integer. Copying the bytes
// reinterprets it, where a cast would convert the number: 0x3F800000 gives 1.0.
float Bits(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace

bool HostDevice_SelectFixedProgram(HostDevice* d, std::string* reason) {
    const int32_t key = VariantKey(d);
    // The key alone decides the program, so a state change that leads to the same key costs no
    // switch. On a failed build below, fixedKey and program keep describing the previous variant.
    if (key == d->fixedKey && d->program != 0) return true;
    HostFixedProgram& v = d->fixed[key];
    if (v.name == 0) {
        if (!BuildVariant(v, key, reason)) return false;
        // The bit puts the program on the walk in HostDevice_UploadUniforms; without it, changes
        // made while other variants draw would never reach it. The 64-bit one is needed because
        // keys go above 31.
        d->fixedMade |= uint64_t{1} << key;
    }
    d->fixedKey = key;
    d->program = v.name;
    // The uniforms it missed while others drew go up before the draw.
    d->dirty |= kDirtyProgram;
    return true;
}

void HostDevice_ReleaseFixedPrograms(HostDevice* d) {
    for (HostFixedProgram& v : d->fixed) {
        if (v.name != 0) glDeleteProgram(v.name);
        // Resetting the whole entry clears the name, so a later selection compiles the variant
        // afresh. The key of -1 set below stops HostDevice_UploadUniforms from indexing the array
        // until then.
        v = HostFixedProgram{};
    }
    d->fixedMade = 0;
    d->program = 0;
    d->fixedKey = -1;
}

void HostDevice_UploadUniforms(HostDevice* d) {
    // Every program made keeps the groups changed since it last drew; the current one takes
    // its own now.
    if (const uint32_t groups = d->dirty & kDirtyUniforms)
        for (uint64_t made = d->fixedMade; made != 0; made &= made - 1)
            d->fixed[__builtin_ctzll(made)].pending |= groups;
    // This drops the blend and stencil bits too, so whatever acts on them must have read them
    // before this call. Uniform groups are not lost: the programs already made hold them in
    // pending, and one built later starts with all of them.
    d->dirty = 0;
    if (d->fixedKey < 0) return;
    HostFixedProgram& current = d->fixed[d->fixedKey];
    // With variants 32 and 51 made, a new world matrix marks both; if 32 is current it uploads and
    // clears its mark here, while 51 keeps its own until it is selected.
    const uint32_t dirty = current.pending;
    current.pending = 0;
    const GLuint p = current.name;
    const HostProgramUniforms& u = current.u;
    const uint32_t* rs = d->renderStates;
    // Whether fog uses w is derived from the projection matrix, so it travels with the transforms
    // and not with the fog group.
    if (dirty & kDirtyTransforms) {
        glProgramUniformMatrix4fv(p, u.world, 1, GL_FALSE, d->world);
        glProgramUniformMatrix4fv(p, u.view, 1, GL_FALSE, d->view);
        glProgramUniformMatrix4fv(p, u.proj, 1, GL_FALSE, d->proj);
        // Table fog reads eye depth (w) under a perspective projection, device depth otherwise.
        glProgramUniform1i(p, u.fogUseW, d->proj[15] == 0.0f ? 1 : 0);
    }
    if (dirty & kDirtyPixel) {
        glProgramUniform2f(p, u.pixelShift, d->pixelShift[0], d->pixelShift[1]);
        glProgramUniform1i(p, u.alphaFunc, static_cast<GLint>(rs[HostRS_AlphaFunc]));
        glProgramUniform1f(p, u.alphaRef, static_cast<float>(rs[HostRS_AlphaRef] & 0xFF));
    }
    // A location of -1 here means a variant without lighting, so packing the eight lights is
    // skipped. Its pending bit can be dropped because that program never reads them.
    if ((dirty & kDirtyLighting) && u.lightMask >= 0) {
        float c[4];
        Colour(c, rs[HostRS_Ambient]);
        glProgramUniform4fv(p, u.ambient, 1, c);
        glProgramUniform4fv(p, u.matAmbient, 1, d->matAmbient);
        glProgramUniform4fv(p, u.matEmissive, 1, d->matEmissive);
        glProgramUniform1i(p, u.lightMask, static_cast<GLint>(d->lightMask));
        GLint types[8];
        float diffuse[32], pos[24], dir[24], params[32];
        // Packs the lights in the layout of the shader's arrays, four floats per vec4 and three
        // per vec3: light 2 has its diffuse at index 8 and its position at index 6. Lights that
        // are switched off are sent as well, since the shader skips them by the mask.
        for (int i = 0; i < 8; ++i) {
            const HostLight& l = d->lights[i];
            types[i] = l.type;
            std::memcpy(diffuse + 4 * i, l.diffuse, sizeof l.diffuse);
            std::memcpy(pos + 3 * i, l.position, sizeof l.position);
            std::memcpy(dir + 3 * i, l.direction, sizeof l.direction);
            // The shader skips a light whose distance exceeds its range, so a range of zero or
            // less becomes a value near the largest float and the light reaches everywhere.
            params[4 * i] = l.range > 0.0f ? l.range : 3.4e38f;
            params[4 * i + 1] = l.attenuation[0];
            params[4 * i + 2] = l.attenuation[1];
            params[4 * i + 3] = l.attenuation[2];
        }
        glProgramUniform1iv(p, u.lightType, 8, types);
        glProgramUniform4fv(p, u.lightDiffuse, 8, diffuse);
        glProgramUniform3fv(p, u.lightPos, 8, pos);
        glProgramUniform3fv(p, u.lightDir, 8, dir);
        glProgramUniform4fv(p, u.lightParams, 8, params);
    }
    // Both kinds of fog use the colour, so its location tells whether the variant has fog at all.
    // The range flag exists only with vertex fog and is ignored elsewhere.
    if ((dirty & kDirtyFog) && u.fogColour >= 0) {
        float c[4];
        Colour(c, rs[HostRS_FogColor]);
        glProgramUniform1i(p, u.fogRange, rs[HostRS_RangeFogEnable] != 0 ? 1 : 0);
        // With start 10 and end 50, a distance of 20 gives (50 - 20) / (50 - 10) = 0.75, so three
        // quarters of the unfogged colour remain.
        glProgramUniform1f(p, u.fogStart, Bits(rs[HostRS_FogStart]));
        glProgramUniform1f(p, u.fogEnd, Bits(rs[HostRS_FogEnd]));
        glProgramUniform4fv(p, u.fogColour, 1, c);
    }
}
