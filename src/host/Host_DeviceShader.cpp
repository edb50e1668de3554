// The fixed-function pipeline as one program: vertex colour as the diffuse material, eight
// lights, linear fog per vertex or per pixel, alpha test against a 0..255 reference, texture
// stage 0 modulate or select, flat or smooth shading. Matrices arrive in row-vector order and
// are used as they are (M * v in GLSL reads them transposed, which is what row vectors need).
#include "host/Host_DeviceInternal.h"

#include <cstring>
#include <string>

namespace {

const char* const kVertexSource = R"(#version 450 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec2 a_tex;
uniform mat4 u_world, u_view, u_proj;
uniform vec2 u_pixelShift;
uniform bool u_lighting;
uniform vec4 u_ambient, u_matAmbient, u_matEmissive;
uniform int u_lightMask;
uniform int u_lightType[8];
uniform vec4 u_lightDiffuse[8];
uniform vec3 u_lightPos[8];
uniform vec3 u_lightDir[8];
uniform vec4 u_lightParams[8];
uniform int u_fogMode;
uniform bool u_fogRange;
uniform float u_fogStart, u_fogEnd;
out vec4 v_colour;
flat out vec4 v_flatColour;
out vec2 v_tex;
out float v_fog;
void main() {
    vec4 world = u_world * vec4(a_pos, 1.0);
    vec4 eye = u_view * world;
    vec4 clip = u_proj * eye;
    vec4 c = a_colour;
    if (u_lighting) {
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
    }
    v_colour = c;
    v_flatColour = c;
    v_tex = a_tex;
    v_fog = 1.0;
    if (u_fogMode == 2) {
        float d = u_fogRange ? length(eye.xyz) : eye.z;
        v_fog = u_fogEnd != u_fogStart ? clamp((u_fogEnd - d) / (u_fogEnd - u_fogStart), 0.0, 1.0) : 1.0;
    }
    clip.xy -= u_pixelShift * clip.w;
    clip.y = -clip.y;
    gl_Position = clip;
}
)";

const char* const kFragmentSource = R"(#version 450 core
in vec4 v_colour;
flat in vec4 v_flatColour;
in vec2 v_tex;
in float v_fog;
uniform sampler2D u_tex0;
uniform bool u_modulate, u_flat, u_alphaTest, u_fogUseW;
uniform int u_alphaFunc, u_fogMode;
uniform float u_alphaRef, u_fogStart, u_fogEnd;
uniform vec4 u_fogColour;
layout(location = 0) out vec4 o_colour;
void main() {
    vec4 c = u_flat ? v_flatColour : v_colour;
    vec4 t = texture(u_tex0, v_tex);
    vec4 o = u_modulate ? t * c : t;
    if (u_alphaTest) {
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
    }
    float f = v_fog;
    if (u_fogMode == 1) {
        float d = u_fogUseW ? 1.0 / gl_FragCoord.w : gl_FragCoord.z;
        f = u_fogEnd != u_fogStart ? clamp((u_fogEnd - d) / (u_fogEnd - u_fogStart), 0.0, 1.0) : 1.0;
    }
    if (u_fogMode != 0) o.rgb = mix(u_fogColour.rgb, o.rgb, f);
    o_colour = o;
}
)";

void Colour(float out[4], uint32_t argb) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

float Bits(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace

bool HostDevice_BuildProgram(HostDevice* d, std::string* reason) {
    const GLuint p = HostGL_LinkProgram(kVertexSource, kFragmentSource, reason);
    if (p == 0) return false;
    d->program = p;
    HostProgramUniforms& u = d->u;
    auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
    u.world = at("u_world");
    u.view = at("u_view");
    u.proj = at("u_proj");
    u.pixelShift = at("u_pixelShift");
    u.lighting = at("u_lighting");
    u.ambient = at("u_ambient");
    u.matAmbient = at("u_matAmbient");
    u.matEmissive = at("u_matEmissive");
    u.lightMask = at("u_lightMask");
    u.lightType = at("u_lightType");
    u.lightDiffuse = at("u_lightDiffuse");
    u.lightPos = at("u_lightPos");
    u.lightDir = at("u_lightDir");
    u.lightParams = at("u_lightParams");
    u.fogMode = at("u_fogMode");
    u.fogRange = at("u_fogRange");
    u.fogStart = at("u_fogStart");
    u.fogEnd = at("u_fogEnd");
    u.fogUseW = at("u_fogUseW");
    u.fogColour = at("u_fogColour");
    u.modulate = at("u_modulate");
    u.flat = at("u_flat");
    u.alphaTest = at("u_alphaTest");
    u.alphaFunc = at("u_alphaFunc");
    u.alphaRef = at("u_alphaRef");
    u.tex0 = at("u_tex0");
    glProgramUniform1i(p, u.tex0, 0);
    d->dirty = kDirtyAll;
    return true;
}

void HostDevice_UploadUniforms(HostDevice* d) {
    const GLuint p = d->program;
    const HostProgramUniforms& u = d->u;
    const uint32_t* rs = d->renderStates;
    if (d->dirty & kDirtyTransforms) {
        glProgramUniformMatrix4fv(p, u.world, 1, GL_FALSE, d->world);
        glProgramUniformMatrix4fv(p, u.view, 1, GL_FALSE, d->view);
        glProgramUniformMatrix4fv(p, u.proj, 1, GL_FALSE, d->proj);
        // Table fog reads eye depth (w) under a perspective projection, device depth otherwise.
        glProgramUniform1i(p, u.fogUseW, d->proj[15] == 0.0f ? 1 : 0);
    }
    if (d->dirty & kDirtyPixel) {
        glProgramUniform2f(p, u.pixelShift, d->pixelShift[0], d->pixelShift[1]);
        glProgramUniform1i(p, u.modulate, d->modulate ? 1 : 0);
        glProgramUniform1i(p, u.flat, rs[HostRS_ShadeMode] == 1 ? 1 : 0);
        glProgramUniform1i(p, u.alphaTest, rs[HostRS_AlphaTestEnable] != 0 ? 1 : 0);
        glProgramUniform1i(p, u.alphaFunc, static_cast<GLint>(rs[HostRS_AlphaFunc]));
        glProgramUniform1f(p, u.alphaRef, static_cast<float>(rs[HostRS_AlphaRef] & 0xFF));
    }
    if (d->dirty & kDirtyLighting) {
        float c[4];
        glProgramUniform1i(p, u.lighting, rs[HostRS_Lighting] != 0 ? 1 : 0);
        Colour(c, rs[HostRS_Ambient]);
        glProgramUniform4fv(p, u.ambient, 1, c);
        glProgramUniform4fv(p, u.matAmbient, 1, d->matAmbient);
        glProgramUniform4fv(p, u.matEmissive, 1, d->matEmissive);
        glProgramUniform1i(p, u.lightMask, static_cast<GLint>(d->lightMask));
        GLint types[8];
        float diffuse[32], pos[24], dir[24], params[32];
        for (int i = 0; i < 8; ++i) {
            const HostLight& l = d->lights[i];
            types[i] = l.type;
            std::memcpy(diffuse + 4 * i, l.diffuse, sizeof l.diffuse);
            std::memcpy(pos + 3 * i, l.position, sizeof l.position);
            std::memcpy(dir + 3 * i, l.direction, sizeof l.direction);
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
    if (d->dirty & kDirtyFog) {
        int mode = 0;
        if (rs[HostRS_FogEnable] != 0) {
            if (rs[HostRS_FogTableMode] != 0)
                mode = 1;
            else if (rs[HostRS_FogVertexMode] != 0)
                mode = 2;
        }
        float c[4];
        Colour(c, rs[HostRS_FogColor]);
        glProgramUniform1i(p, u.fogMode, mode);
        glProgramUniform1i(p, u.fogRange, rs[HostRS_RangeFogEnable] != 0 ? 1 : 0);
        glProgramUniform1f(p, u.fogStart, Bits(rs[HostRS_FogStart]));
        glProgramUniform1f(p, u.fogEnd, Bits(rs[HostRS_FogEnd]));
        glProgramUniform4fv(p, u.fogColour, 1, c);
    }
    d->dirty = 0;
}
