/*
 * Runs a drawing device on OpenGL 4.5: states, targets and textures are recorded in the
 * HostDevice, and a draw or clear brings OpenGL up to date before it works. Target changes set
 * fboDirty, which HostDevice_BindTargets settles; states sent in groups set dirty bits, which
 * PrepareDraw acts on. The window's own back buffer may stand in for a render target, which saves
 * copying a frame, and HostDevice_EndStandIn moves its contents back into the surfaces when
 * something else needs them. The calls work on the current GL context, the one Host_DeviceCreate
 * makes.
 */
#include "host/Host_Device.h"

#include "host/Host_DeviceInternal.h"
#include "host/Host_ShaderTranslate.h"
#include "host/Host_WindowInternal.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// 4u << 20 is 4,194,304 bytes, the first size of the stream buffer; StreamVertices enlarges it
// when one draw needs more.
constexpr size_t kStreamBytes = 4u << 20;

void Identity(float m[16]) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The values 1 to 8 run in the same order as OpenGL's constants from GL_NEVER to GL_ALWAYS, so 4
// becomes GL_NEVER + 3, which is GL_LEQUAL. A value outside the range passes every test.
GLenum Compare(uint32_t v) { return (v >= 1 && v <= 8) ? GL_NEVER + (v - 1) : GL_ALWAYS; }

// The value is an index into the table: 0 and 1 both keep the stored stencil, and so does anything
// above 8.
GLenum StencilOp(uint32_t v) {
    static const GLenum kOps[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
                                  GL_DECR_WRAP};
    return v <= 8 ? kOps[v] : GL_KEEP;
}

// Values without a case, 0, 12 and 13 among them, give GL_ONE. ApplyBlend handles 12 and 13 as
// source factors before it comes here.
GLenum BlendFactor(uint32_t v) {
    switch (v) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    // The second source colour has no output in the fixed pipeline: the first one stands in.
    case 16: return GL_SRC_COLOR;
    case 17: return GL_ONE_MINUS_SRC_COLOR;
    default: return GL_ONE;
    }
}

// Blend factors 12 and 13 name both factors at once through the source factor.
void ApplyBlend(const uint32_t* rs) {
    const uint32_t src = rs[HostRS_SrcBlend];
    if (src == 12) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else if (src == 13) {
        glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    } else {
        glBlendFunc(BlendFactor(src), BlendFactor(rs[HostRS_DestBlend]));
    }
}

void ApplyStencil(const uint32_t* rs) {
    glStencilFunc(Compare(rs[HostRS_StencilFunc]), static_cast<GLint>(rs[HostRS_StencilRef]), rs[HostRS_StencilMask]);
    glStencilOp(StencilOp(rs[HostRS_StencilFail]), StencilOp(rs[HostRS_StencilZFail]), StencilOp(rs[HostRS_StencilPass]));
}

void ApplyCull(uint32_t v) {
    // Rows are stored top first, so a face the engine sees clockwise on screen is
    // counter-clockwise in OpenGL's window space: the engine's clockwise faces are GL's front.
    if (v == 2) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
    } else if (v == 3) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void Toggle(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// The quad element list: each quad's corners a, b, c, d give the triangles a, b, c and c, d, a.
// It is 16-bit, so one draw takes at most kQuadElementQuads quads.
constexpr int32_t kQuadElementQuads = 16384;

// The last quad, 16383, starts at vertex 65532 and ends at 65535, the highest index 16 bits can
// hold. The storage is made with no flags, so its contents cannot be changed later.
void MakeQuadElements(HostDevice* d) {
    std::vector<uint16_t> elements(static_cast<size_t>(kQuadElementQuads) * 6);
    for (int32_t q = 0; q < kQuadElementQuads; ++q) {
        const uint16_t a = static_cast<uint16_t>(q * 4);
        uint16_t* e = &elements[static_cast<size_t>(q) * 6];
        e[0] = a;
        e[1] = static_cast<uint16_t>(a + 1);
        e[2] = static_cast<uint16_t>(a + 2);
        e[3] = static_cast<uint16_t>(a + 2);
        e[4] = static_cast<uint16_t>(a + 3);
        e[5] = a;
    }
    glCreateBuffers(1, &d->quadElements);
    glNamedBufferStorage(d->quadElements, static_cast<GLsizeiptr>(elements.size() * sizeof(uint16_t)), elements.data(),
                         0);
}

// Builds the three vertex arrays of the fixed pipeline; an offset of -1 means the layout lacks
// that attribute. In the 36-byte layout the position takes bytes 0 to 11, the normal 12 to 23, the
// colour 24 to 27 and the texture coordinates 28 to 35. The stride is not set here: BindVertices
// gives it together with the buffer.
void MakeFixedLayouts(HostDevice* d) {
    MakeQuadElements(d);
    glCreateVertexArrays(3, d->fixedVao);
    struct Layout {
        int stride, normal, colour, tex;
    };
    static const Layout kLayouts[3] = {{16, -1, 12, -1}, {24, -1, 12, 16}, {36, 12, 24, 28}};
    for (int i = 0; i < 3; ++i) {
        const GLuint vao = d->fixedVao[i];
        glEnableVertexArrayAttrib(vao, 0);
        glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, 0, 0);
        glEnableVertexArrayAttrib(vao, 2);
        // GL_BGRA matches a 32-bit ARGB word stored low byte first: blue, green, red, alpha.
        // OpenGL takes it only with normalization on, so the channels arrive as 0 to 1.
        glVertexArrayAttribFormat(vao, 2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, kLayouts[i].colour);
        glVertexArrayAttribBinding(vao, 2, 0);
        if (kLayouts[i].normal >= 0) {
            glEnableVertexArrayAttrib(vao, 1);
            glVertexArrayAttribFormat(vao, 1, 3, GL_FLOAT, GL_FALSE, kLayouts[i].normal);
            glVertexArrayAttribBinding(vao, 1, 0);
        }
        if (kLayouts[i].tex >= 0) {
            glEnableVertexArrayAttrib(vao, 3);
            glVertexArrayAttribFormat(vao, 3, 2, GL_FLOAT, GL_FALSE, kLayouts[i].tex);
            glVertexArrayAttribBinding(vao, 3, 0);
        }
    }
    // The element buffer is part of a vertex array's state, so it is attached to each of them;
    // DrawBound then finds the quad list whichever layout is bound.
    for (int i = 0; i < 3; ++i) glVertexArrayElementBuffer(d->fixedVao[i], d->quadElements);
    // Attributes a layout lacks read these values.
    glVertexAttrib3f(1, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib2f(3, 0.0f, 0.0f);
}

bool MakeBackBuffer(HostDevice* d) {
    const HostDeviceParams& p = d->params;
    HostSurface& c = d->backColour;
    c = HostSurface{};
    c.device = d;
    c.width = p.width;
    c.height = p.height;
    c.format = HostFormat_ARGB8;
    // 0 and 1 both mean no multisampling and give a texture; from 2 on the surface is a
    // renderbuffer, which cannot be sampled or stood in for by the window.
    c.samples = p.samples > 1 ? p.samples : 0;
    if (c.samples > 0) {
        glCreateRenderbuffers(1, &c.name);
        glNamedRenderbufferStorageMultisample(c.name, c.samples, GL_RGBA8, p.width, p.height);
    } else {
        glCreateTextures(GL_TEXTURE_2D, 1, &c.name);
        HostGL_AllocTexture(c.name, GL_RGBA8, p.width, p.height);
        c.isTexture = true;
    }
    HostSurface& z = d->backDepth;
    z = HostSurface{};
    z.device = d;
    z.width = p.width;
    z.height = p.height;
    z.isDepth = true;
    z.samples = c.samples;
    z.format = p.depthFormat == HostFormat_D16 ? HostFormat_D16 : HostFormat_D24S8;
    glCreateRenderbuffers(1, &z.name);
    const GLenum depthFormat = z.format == HostFormat_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
    if (z.samples > 0)
        glNamedRenderbufferStorageMultisample(z.name, z.samples, depthFormat, p.width, p.height);
    else
        glNamedRenderbufferStorage(z.name, depthFormat, p.width, p.height);
    d->targets[0] = &d->backColour;
    for (int i = 1; i < 4; ++i) d->targets[i] = nullptr;
    d->depthStencil = &d->backDepth;
    // HostDevice_BindTargets returns at once unless this is set, and the check below would then
    // look at a framebuffer without the new surfaces.
    d->fboDirty = true;
    HostDevice_BindTargets(d);
    return glCheckNamedFramebufferStatus(d->drawFbo, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The name is set to 0 afterwards, so a second call for the same surface does nothing.
void FreeSurfaceName(HostSurface& s) {
    if (s.name == 0) return;
    if (s.isTexture)
        glDeleteTextures(1, &s.name);
    else
        glDeleteRenderbuffers(1, &s.name);
    s.name = 0;
}

// Puts a surface, or nothing, on one attachment point. A renderbuffer name of 0 detaches whatever
// was there, a texture as well.
void Attach(GLuint fbo, GLenum point, const HostSurface* s) {
    if (s == nullptr) {
        glNamedFramebufferRenderbuffer(fbo, point, GL_RENDERBUFFER, 0);
    } else if (s->isTexture) {
        glNamedFramebufferTexture(fbo, point, s->name, 0);
    } else {
        glNamedFramebufferRenderbuffer(fbo, point, GL_RENDERBUFFER, s->name);
    }
}

// Collects the sample counts RGBA8 renderbuffers offer as bits, bit n standing for n samples:
// counts 8, 4 and 2 give 256 + 16 + 4 = 276. Host_DeviceReset tests a requested count against this
// mask.
uint32_t QueryMultisampleMask() {
    GLint count = 0;
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &count);
    if (count <= 0) return 0;
    GLint samples[32] = {};
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, std::min(count, 32), samples);
    uint32_t mask = 0;
    for (int i = 0; i < std::min(count, 32); ++i)
        if (samples[i] == 2 || samples[i] == 4 || samples[i] == 8 || samples[i] == 16) mask |= 1u << samples[i];
    return mask;
}

// Puts a vertex source in place for a draw: the layout's vertex array with the buffer at offset.
void BindVertices(HostDevice* d, GLuint buffer, size_t offset, int32_t stride) {
    // The offset goes into the buffer binding, so vertex 0 is the first of this draw and DrawBound
    // can start at 0. The layouts all read from binding point 0.
    glBindVertexArray(d->currentVao);
    glVertexArrayVertexBuffer(d->currentVao, 0, buffer, static_cast<GLintptr>(offset), stride);
}

// Whether a draw would sample the surface the window stands in for.
bool SamplesStandIn(const HostDevice* d) {
    for (const HostTexture* t : d->textures)
        if (t != nullptr && &t->surface == d->standIn) return true;
    return false;
}

bool PrepareDraw(HostDevice* d) {
    HostDevice_BindTargets(d);
    // Into the window go only the fixed pipeline's draws over what it holds: a script shader
    // may read its pixel position, and a frame waiting to be swapped is kept; a draw that
    // samples the surface takes it from the surface itself.
    if (d->standIn != nullptr &&
        ((d->onWindow && (!d->windowHolds || d->swapPending || d->userProgram != nullptr)) || SamplesStandIn(d))) {
        HostDevice_EndStandIn(d);
        HostDevice_BindTargets(d);
    }
    // The postponed clear is due because this draw tests depth or stencil; with both tests off it
    // can wait longer.
    if (d->onWindow && (d->renderStates[HostRS_ZEnable] != 0 || d->renderStates[HostRS_StencilEnable] != 0))
        HostDevice_ClearWindowDepth(d);
    if (!HostDevice_PrepareProgram(d)) return false;
    // Depth is written only under the depth test, stencil only under the stencil test.
    if (HostSurface* z = d->depthStencil) {
        const uint32_t* rs = d->renderStates;
        // Host_DeviceClear skips a clear to a value the surface is known to hold; after a draw
        // that may write depth, that knowledge is gone.
        if (rs[HostRS_ZEnable] != 0 && rs[HostRS_ZWriteEnable] != 0) z->depthKnown = false;
        if (rs[HostRS_StencilEnable] != 0) z->stencilKnown = false;
    }
    if (d->dirty == 0) return true;
    // Blend and stencil take several render states in one GL call: sent once, here, however
    // many of their states changed since the last draw.
    if (d->dirty & kDirtyBlend) ApplyBlend(d->renderStates);
    if (d->dirty & kDirtyStencil) ApplyStencil(d->renderStates);
    HostDevice_UploadUniforms(d);
    return true;
}

// The kind is used as an index without a check, so callers test it with KnownKind first; quad
// lists take another way in DrawBound.
GLenum Mode(int32_t kind) {
    static const GLenum kModes[] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                                    GL_TRIANGLE_FAN};
    return kModes[kind];
}

// Ten primitives take 30 vertices as a triangle list, 12 as a strip or fan and 40 as quads. An
// unknown kind gives 0.
int32_t VertexCount(int32_t kind, int32_t primitives) {
    switch (kind) {
    case 1: return primitives;
    case 2: return primitives * 2;
    case 3: return primitives + 1;
    case 4: return primitives * 3;
    case 5:
    case 6: return primitives + 2;
    case kHostPrimitiveQuadList: return primitives * 4;
    default: return 0;
    }
}

}  // namespace

namespace {

// The viewport in the bound framebuffer's rows: the window's first row is its bottom one.
void ApplyViewport(const HostDevice* d) {
    // In a window of 480 rows, a viewport at row 10 and 100 rows high starts at 480 - 10 - 100 =
    // 370, counted from the bottom.
    const int32_t* v = d->viewport;
    glViewport(v[0], d->onWindow ? d->backColour.height - v[1] - v[3] : v[1], v[2], v[3]);
}

void SetOnWindow(HostDevice* d, bool on) {
    if (d->onWindow == on) return;
    // Set before ApplyViewport runs, because that reads the flag to choose the row order.
    d->onWindow = on;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, on ? 0 : d->drawFbo);
    // With the clip origin at the top left the window takes rows top first, as a framebuffer
    // object does with it at the bottom left: the same pixels are covered, faces keep their side.
    glClipControl(on ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    ApplyViewport(d);
}

bool Touches(const HostDevice* d, const HostSurface* s) {
    return s != nullptr && d->standIn != nullptr &&
           (s == d->standIn || s == d->standInDepth || (d->backInWindow && s == &d->backColour));
}

}  // namespace

void HostDevice_EndStandIn(HostDevice* d) {
    if (d->standIn == nullptr) return;
    HostSurface* c = d->standIn;
    HostSurface* z = d->standInDepth;
    d->standIn = d->standInDepth = nullptr;
    d->fboDirty = true;
    if (d->windowHolds) {
        // The window's rows go back into the surfaces top first.
        const int32_t w = c->width, h = c->height;
        glNamedFramebufferReadBuffer(0, GL_BACK);
        Attach(d->resolveFbo, GL_COLOR_ATTACHMENT0, c);
        glNamedFramebufferDrawBuffer(d->resolveFbo, GL_COLOR_ATTACHMENT0);
        // The target rectangle runs from h to 0, which turns the rows over: the window's bottom
        // row, 0, lands in the surface's last row, h - 1.
        glBlitNamedFramebuffer(0, d->resolveFbo, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        if (z != nullptr) {
            Attach(d->resolveFbo, GL_DEPTH_STENCIL_ATTACHMENT, z);
            // A clear still pending has not been made in the window, so the surface gets the clear
            // values directly instead of the window's old depth.
            if (d->windowDepthPending) {
                // This clear obeys the write masks, so they are opened for it and put back from
                // the recorded render states.
                glDepthMask(GL_TRUE);
                glStencilMask(0xFFFFFFFFu);
                glClearNamedFramebufferfi(d->resolveFbo, GL_DEPTH_STENCIL, 0, d->pendingDepth,
                                          static_cast<GLint>(d->pendingStencil));
                glDepthMask(d->renderStates[HostRS_ZWriteEnable] != 0);
                glStencilMask(d->renderStates[HostRS_StencilWriteMask]);
            } else {
                // A depth and stencil blit needs equal formats on both sides and GL_NEAREST.
                // Host_DeviceWindowStandIn accepts only D24S8, and windowUsable requires 24 and 8
                // bits in the window.
                glBlitNamedFramebuffer(0, d->resolveFbo, 0, 0, w, h, 0, h, w, 0,
                                       GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
            }
            // resolveFbo serves other colour copies later; a depth buffer left on it with another
            // sample count would make it incomplete.
            Attach(d->resolveFbo, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
        }
        if (d->backInWindow) {
            const HostSurface& b = d->backColour;
            glCopyImageSubData(c->name, GL_TEXTURE_2D, 0, 0, 0, 0, b.name, GL_TEXTURE_2D, 0, 0, 0, 0, w, h, 1);
        }
    }
    d->windowHolds = false;
    d->windowDepthPending = false;
    d->backInWindow = false;
    // The swap comes last, since the window's back buffer is undefined after it and the copies
    // above need its contents.
    if (d->swapPending) {
        d->swapPending = false;
        SDL_GL_SwapWindow(d->window);
    }
}

// Carries out the clear that Host_DeviceClear postponed, once. If no draw on the window tests
// depth or stencil, that work may be saved altogether.
void HostDevice_ClearWindowDepth(HostDevice* d) {
    if (!d->windowDepthPending) return;
    d->windowDepthPending = false;
    // The bound window whole, every bit, whatever the viewport and masks.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClearNamedFramebufferfi(0, GL_DEPTH_STENCIL, 0, d->pendingDepth, static_cast<GLint>(d->pendingStencil));
    glDepthMask(d->renderStates[HostRS_ZWriteEnable] != 0);
    glStencilMask(d->renderStates[HostRS_StencilWriteMask]);
}

void HostDevice_BindTargets(HostDevice* d) {
    if (!d->fboDirty) return;
    if (d->standIn != nullptr) {
        bool alone = d->targets[0] == d->standIn && d->depthStencil == d->standInDepth;
        bool touched = Touches(d, d->depthStencil);
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && d->targets[i] != nullptr) alone = false;
            touched = touched || Touches(d, d->targets[i]);
        }
        if (alone) {
            d->fboDirty = false;
            SetOnWindow(d, true);
            return;
        }
        if (touched) HostDevice_EndStandIn(d);
    }
    d->fboDirty = false;
    SetOnWindow(d, false);
    GLenum buffers[4];
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        const HostSurface* s = d->targets[i];
        Attach(d->drawFbo, GL_COLOR_ATTACHMENT0 + i, s);
        buffers[i] = s != nullptr ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        // count reaches to the highest target in use and gaps stay GL_NONE: targets 0 and 2 give
        // attachment 0, none, attachment 2 and a count of 3. With no target at all, one GL_NONE is
        // passed.
        if (s != nullptr) count = i + 1;
    }
    glNamedFramebufferDrawBuffers(d->drawFbo, count > 0 ? count : 1, buffers);
    const HostSurface* z = d->depthStencil;
    // The combined attachment point covers both depth and stencil, so the unused point is detached
    // first; the other order would take away the depth buffer just attached.
    if (z != nullptr && z->format == HostFormat_D24S8) {
        Attach(d->drawFbo, GL_DEPTH_ATTACHMENT, nullptr);
        Attach(d->drawFbo, GL_DEPTH_STENCIL_ATTACHMENT, z);
    } else {
        Attach(d->drawFbo, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
        Attach(d->drawFbo, GL_DEPTH_ATTACHMENT, z);
    }
}

namespace {

// Whether the window's buffers can stand in for a target: colour of 8 bits a channel with
// alpha, 24-bit depth with 8-bit stencil, one sample.
bool WindowBuffersUsable() {
    // Takes an earlier error out of the way, so that the check below speaks for these queries.
    // samples starts at -1, so a query that leaves it unset fails the test too.
    glGetError();
    GLint bits[6] = {}, samples = -1;
    const GLenum colour[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                              GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
    for (int i = 0; i < 4; ++i) glGetNamedFramebufferAttachmentParameteriv(0, GL_BACK_LEFT, colour[i], &bits[i]);
    glGetNamedFramebufferAttachmentParameteriv(0, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits[4]);
    glGetNamedFramebufferAttachmentParameteriv(0, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &bits[5]);
    glGetNamedFramebufferParameteriv(0, GL_SAMPLES, &samples);
    if (glGetError() != GL_NO_ERROR) return false;
    return bits[0] == 8 && bits[1] == 8 && bits[2] == 8 && bits[3] == 8 && bits[4] == 24 && bits[5] == 8 &&
           samples == 0;
}

}  // namespace

// Makes the context, the GL objects and the back buffer for the existing window. On failure it
// returns null, fills reason if one was given and takes down what was made so far. The device is
// ended with Host_DeviceRelease.
HostDevice* Host_DeviceCreate(const HostDeviceParams& params, std::string* reason) {
    SDL_Window* window = Host_WindowSDL();
    if (window == nullptr) {
        if (reason != nullptr) *reason = "no window";
        return nullptr;
    }
    // SDL also makes the new context current, which the GL calls below rely on.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        if (reason != nullptr) *reason = SDL_GetError();
        return nullptr;
    }
    // epoxy reports ten times the major version plus the minor, so 45 is OpenGL 4.5, which brought
    // glClipControl and the calls that work on objects without binding them.
    if (epoxy_gl_version() < 45) {
        if (reason != nullptr) *reason = "OpenGL 4.5 is not available";
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    HostDevice* d = new HostDevice;
    d->window = window;
    d->context = context;
    d->params = params;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    d->caps.maxTextureWidth = d->caps.maxTextureHeight = maxSize;
    GLint drawBuffers = 1;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    d->caps.simultaneousTargets = std::max(1, drawBuffers);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::snprintf(d->caps.description, sizeof d->caps.description, "%s", renderer != nullptr ? renderer : "");
    d->multisampleMask = QueryMultisampleMask();

    // Depth in clip space runs from 0 to 1 instead of OpenGL's usual -1 to 1. SetOnWindow changes
    // the origin but keeps this range.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // Flat shading takes its values from a primitive's first vertex; OpenGL's default is the last
    // one.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glCreateFramebuffers(1, &d->drawFbo);
    glCreateFramebuffers(1, &d->readFbo);
    glCreateFramebuffers(1, &d->resolveFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->drawFbo);
    MakeFixedLayouts(d);
    d->currentVao = d->fixedVao[1];
    d->currentStride = 24;
    glCreateSamplers(8, d->samplers);
    for (int i = 0; i < 8; ++i) {
        glSamplerParameteri(d->samplers[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(d->samplers[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(d->samplers[i], GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(d->samplers[i], GL_TEXTURE_WRAP_T, GL_REPEAT);
        // A sampler object overrides the filter and wrap settings of the texture on its unit, so
        // these settings belong to the stage, whichever texture it holds.
        glBindSampler(i, d->samplers[i]);
    }
    // One white texel fills a stage without a texture; sampling it gives 1 in every channel, so
    // multiplying by it changes nothing.
    const uint32_t white = 0xFFFFFFFFu;
    glCreateTextures(GL_TEXTURE_2D, 1, &d->whiteTexture);
    glTextureStorage2D(d->whiteTexture, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(d->whiteTexture, 0, 0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    for (int i = 0; i < 8; ++i) glBindTextureUnit(i, d->whiteTexture);
    glCreateBuffers(1, &d->streamBuffer);
    glNamedBufferData(d->streamBuffer, kStreamBytes, nullptr, GL_STREAM_DRAW);
    d->streamSize = kStreamBytes;
    Identity(d->world);
    Identity(d->view);
    Identity(d->proj);

    // The device's own defaults for every state.
    uint32_t* rs = d->renderStates;
    rs[HostRS_ZEnable] = 1;
    rs[HostRS_FillMode] = 3;
    rs[HostRS_ShadeMode] = 2;
    rs[HostRS_ZWriteEnable] = 1;
    rs[HostRS_SrcBlend] = 2;
    rs[HostRS_DestBlend] = 1;
    rs[HostRS_CullMode] = 3;
    rs[HostRS_ZFunc] = 4;
    rs[HostRS_AlphaFunc] = 8;
    rs[HostRS_FogEnd] = 0x3F800000u;
    rs[HostRS_Lighting] = 1;
    rs[HostRS_ColorWriteEnable] = 0xF;
    rs[HostRS_StencilFail] = rs[HostRS_StencilZFail] = rs[HostRS_StencilPass] = 1;
    rs[HostRS_StencilFunc] = 8;
    rs[HostRS_StencilMask] = rs[HostRS_StencilWriteMask] = 0xFFFFFFFFu;
    rs[HostRS_BlendFactor] = 0xFFFFFFFFu;
    // Sending the states through the setter makes OpenGL agree with renderStates from the start
    // and marks the grouped ones dirty for the first draw.
    for (int s = 0; s < HostRS_Count; ++s) Host_DeviceSetRenderState(d, static_cast<HostRenderState>(s), rs[s]);
    glBlendColor(1.0f, 1.0f, 1.0f, 1.0f);

    if (!MakeBackBuffer(d)) {
        if (reason != nullptr) *reason = "the back buffer cannot be made";
        Host_DeviceRelease(d);
        return nullptr;
    }
    SDL_GL_SetSwapInterval(params.vsync ? 1 : 0);
    d->viewport[2] = params.width;
    d->viewport[3] = params.height;
    glViewport(0, 0, params.width, params.height);
    d->windowUsable = WindowBuffersUsable();
    return d;
}

// Deletes the GL objects while the context is still current, then lets go of the context and
// deletes it. The window itself stays.
void Host_DeviceRelease(HostDevice* d) {
    if (d == nullptr) return;
    d->standIn = d->standInDepth = nullptr;
    FreeSurfaceName(d->backColour);
    FreeSurfaceName(d->backDepth);
    glDeleteFramebuffers(1, &d->drawFbo);
    glDeleteFramebuffers(1, &d->readFbo);
    glDeleteFramebuffers(1, &d->resolveFbo);
    glDeleteVertexArrays(3, d->fixedVao);
    glDeleteBuffers(1, &d->quadElements);
    glDeleteSamplers(8, d->samplers);
    glDeleteTextures(1, &d->whiteTexture);
    glDeleteBuffers(1, &d->streamBuffer);
    glDeleteBuffers(2, d->registerBuffers);
    HostDevice_ReleaseFixedPrograms(d);
    SDL_GL_MakeCurrent(d->window, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(d->context));
    delete d;
}

// Remakes the back buffer and keeps the context and the other objects. Bad sizes and unsupported
// sample counts are refused before anything is touched. Afterwards the targets are the new back
// buffer and its depth, while the viewport rectangle stays as it was.
bool Host_DeviceReset(HostDevice* d, const HostDeviceParams& params) {
    if (d == nullptr || params.width <= 0 || params.height <= 0) return false;
    if (params.samples > 1 && (d->multisampleMask & (1u << params.samples)) == 0) return false;
    HostDevice_EndStandIn(d);
    FreeSurfaceName(d->backColour);
    FreeSurfaceName(d->backDepth);
    d->params = params;
    const bool ok = MakeBackBuffer(d);
    SDL_GL_SetSwapInterval(params.vsync ? 1 : 0);
    return ok;
}

void Host_DeviceGetCaps(HostDevice* d, HostDeviceCaps* caps) {
    if (d != nullptr && caps != nullptr) *caps = d->caps;
}

uint32_t Host_DeviceMultisampleMask(HostDevice* d) { return d != nullptr ? d->multisampleMask : 0; }

// Shows the back buffer or, if the frame already stands in the window, notes that a swap is due
// and returns true at once. That swap is made by the next full clear or by HostDevice_EndStandIn,
// which Host_DeviceShowHeldFrame can call for.
bool Host_DevicePresent(HostDevice* d) {
    if (d == nullptr) return false;
    if (d->standIn != nullptr && d->backInWindow) {
        // The frame is in the window already; it is kept there until the next frame starts over
        // it or something needs it.
        d->swapPending = true;
        return true;
    }
    HostDevice_EndStandIn(d);
    // The drawable size is in pixels and may differ from the back buffer's; the picture is then
    // scaled with linear filtering.
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(d->window, &w, &h);
    HostSurface& c = d->backColour;
    Attach(d->readFbo, GL_COLOR_ATTACHMENT0, &c);
    glNamedFramebufferReadBuffer(d->readFbo, GL_COLOR_ATTACHMENT0);
    // The back buffer is stored top row first; the window's first row is its bottom one.
    glBlitNamedFramebuffer(d->readFbo, 0, 0, 0, c.width, c.height, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                           (w == c.width && h == c.height) ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(d->window);
    return true;
}

bool Host_DeviceFlush(HostDevice* d) {
    if (d == nullptr) return false;
    glFlush();
    return true;
}

namespace {

// Whether the viewport covers every bound surface.
bool ViewportCoversTargets(const HostDevice* d) {
    // A 640 by 480 viewport at 0, 0 does not cover an 800 by 600 target, as 640 is less than 800.
    // Empty target slots do not count.
    const int32_t* vp = d->viewport;
    if (vp[0] > 0 || vp[1] > 0) return false;
    for (const HostSurface* t : d->targets)
        if (t != nullptr && (vp[0] + vp[2] < t->width || vp[1] + vp[3] < t->height)) return false;
    const HostSurface* zs = d->depthStencil;
    return zs == nullptr || (vp[0] + vp[2] >= zs->width && vp[1] + vp[3] >= zs->height);
}

}  // namespace

// Clears what flags names, within the viewport. On the window, a clear of colour, depth and
// stencil over everything starts a new frame there; other clears either work on the frame it holds
// or first return to the surfaces. Depth and stencil clears that would change nothing are left
// out.
void Host_DeviceClear(HostDevice* d, uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
    if (d == nullptr) return;
    HostDevice_BindTargets(d);
    if (d->onWindow) {
        const uint32_t all = kHostClearTarget | kHostClearZBuffer | kHostClearStencil;
        if ((flags & all) == all && d->standInDepth != nullptr && ViewportCoversTargets(d)) {
            // Everything the window held is cleared: a frame waiting in it is swapped first.
            if (d->swapPending) {
                d->swapPending = false;
                SDL_GL_SwapWindow(d->window);
            }
            // From here on the window holds the newest picture: fixed pipeline draws may go into
            // it, and HostDevice_EndStandIn has something to copy.
            d->windowHolds = true;
            // Depth and stencil are cleared in the window only when something uses them.
            d->windowDepthPending = true;
            d->pendingDepth = z;
            d->pendingStencil = stencil;
            HostSurface& zs = *d->standInDepth;
            zs.depthKnown = zs.stencilKnown = true;
            zs.depthValue = z;
            zs.stencilValue = stencil;
            // With these flags gone, the glClear below is left with the colour.
            flags &= ~(kHostClearZBuffer | kHostClearStencil);
        } else if (d->swapPending || !d->windowHolds) {
            // A partial clear must not touch a frame waiting for its swap, and before the first
            // full clear the window lacks the rest of the picture. Both cases go on with the
            // surfaces.
            HostDevice_EndStandIn(d);
            HostDevice_BindTargets(d);
        } else if (flags & (kHostClearZBuffer | kHostClearStencil)) {
            // The postponed clear of the whole window comes first; made later, it would wipe out
            // what this clear writes.
            HostDevice_ClearWindowDepth(d);
        }
    }
    GLbitfield bits = 0;
    if (flags & kHostClearTarget) {
        // argb keeps alpha in the top byte: 0x80FF0000 gives red 1.0, green and blue 0, and alpha
        // 128 / 255, about 0.5.
        glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    // Depth and stencil are cleared only where the target has them, and not when they already
    // hold the value everywhere.
    HostSurface* zs = d->depthStencil;
    const bool clearDepth = (flags & kHostClearZBuffer) && zs != nullptr && !(zs->depthKnown && zs->depthValue == z);
    const bool clearStencil = (flags & kHostClearStencil) && zs != nullptr && zs->format == HostFormat_D24S8 &&
                              !(zs->stencilKnown && zs->stencilValue == stencil);
    if (clearDepth) {
        glClearDepthf(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil) {
        glClearStencil(static_cast<GLint>(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits == 0) return;
    // A clear touches every bit whatever the write masks say, within the viewport only: a
    // viewport that covers every bound surface needs no scissor (a whole-surface clear is the
    // device's fast one).
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    const int32_t* vp = d->viewport;
    const bool whole = ViewportCoversTargets(d);
    if (!whole) {
        glEnable(GL_SCISSOR_TEST);
        // The scissor box is counted from the bottom in the window, turned in the same way as in
        // ApplyViewport.
        glScissor(vp[0], d->onWindow ? d->backColour.height - vp[1] - vp[3] : vp[1], vp[2], vp[3]);
    }
    glClear(bits);
    if (!whole) glDisable(GL_SCISSOR_TEST);
    // A clear of part of the surface leaves it holding one value only if it held it before.
    if (clearDepth) {
        // clearDepth was true because the surface was not known to hold z everywhere, so after a
        // clear of only a part its values count as mixed.
        zs->depthKnown = whole;
        zs->depthValue = z;
    }
    if (clearStencil) {
        zs->stencilKnown = whole;
        zs->stencilValue = stencil;
    }
    // The masks were opened for the clear and are set again from renderStates; otherwise the next
    // draw would write channels or depth that were switched off.
    const uint32_t* rs = d->renderStates;
    const uint32_t mask = rs[HostRS_ColorWriteEnable];
    glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    glDepthMask(rs[HostRS_ZWriteEnable] != 0);
    glStencilMask(rs[HostRS_StencilWriteMask]);
}

// The engine's own rectangle is recorded, not the turned one, so SetOnWindow can work out the rows
// again when drawing moves to or from the window.
void Host_DeviceSetViewport(HostDevice* d, int32_t x, int32_t y, int32_t w, int32_t h, float minZ, float maxZ) {
    if (d == nullptr) return;
    // Rows are stored top first, so the engine's top edge is OpenGL's y (in the window, with its
    // first row at the bottom, the rows are counted from there).
    d->viewport[0] = x;
    d->viewport[1] = y;
    d->viewport[2] = w;
    d->viewport[3] = h;
    ApplyViewport(d);
    glDepthRangef(minZ, maxZ);
    // Half a pixel in clip space: the range from -1 to 1 is 2 wide, so a pixel is 2 / w and half
    // of it 1 / w. A width of 800 gives -0.00125. An empty viewport gives 0, which avoids a
    // division by zero.
    d->pixelShift[0] = w > 0 ? -1.0f / static_cast<float>(w) : 0.0f;
    d->pixelShift[1] = h > 0 ? 1.0f / static_cast<float>(h) : 0.0f;
    d->dirty |= kDirtyPixel;
}

// which selects the view matrix for 0, projection for 1 and world for 2; other values are ignored.
// The 16 floats are copied, so m need not outlive the call.
void Host_DeviceSetTransform(HostDevice* d, int32_t which, const float m[16]) {
    if (d == nullptr) return;
    float* target = which == 0 ? d->view : which == 1 ? d->proj : which == 2 ? d->world : nullptr;
    if (target == nullptr) return;
    std::memcpy(target, m, 16 * sizeof(float));
    d->dirty |= kDirtyTransforms;
}

// Records the state, then sends it to OpenGL at once or marks its group for PrepareDraw. The
// record matters even for states sent at once, since clears open the write masks and restore them
// from it. A state without a case is just recorded.
void Host_DeviceSetRenderState(HostDevice* d, HostRenderState state, uint32_t v) {
    if (d == nullptr || state < 0 || state >= HostRS_Count) return;
    uint32_t* rs = d->renderStates;
    rs[state] = v;
    switch (state) {
    case HostRS_ZEnable: Toggle(GL_DEPTH_TEST, v != 0); break;
    case HostRS_FillMode: glPolygonMode(GL_FRONT_AND_BACK, v == 1 ? GL_POINT : v == 2 ? GL_LINE : GL_FILL); break;
    case HostRS_ZWriteEnable: glDepthMask(v != 0); break;
    case HostRS_SrcBlend:
    case HostRS_DestBlend: d->dirty |= kDirtyBlend; break;
    case HostRS_CullMode: ApplyCull(v); break;
    case HostRS_ZFunc: glDepthFunc(Compare(v)); break;
    case HostRS_AlphaBlendEnable: Toggle(GL_BLEND, v != 0); break;
    // Bits 0 to 3 stand for red, green, blue and alpha, so 7 writes the colour and leaves alpha
    // alone.
    case HostRS_ColorWriteEnable: glColorMask(v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1); break;
    case HostRS_StencilEnable: Toggle(GL_STENCIL_TEST, v != 0); break;
    case HostRS_StencilFail:
    case HostRS_StencilZFail:
    case HostRS_StencilPass:
    case HostRS_StencilFunc:
    case HostRS_StencilRef:
    case HostRS_StencilMask: d->dirty |= kDirtyStencil; break;
    case HostRS_StencilWriteMask: glStencilMask(v); break;
    case HostRS_BlendFactor:
        glBlendColor(static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(v & 0xFF) / 255.0f, static_cast<float>(v >> 24) / 255.0f);
        break;
    case HostRS_ShadeMode:
    case HostRS_AlphaTestEnable:
    case HostRS_AlphaRef:
    case HostRS_AlphaFunc: d->dirty |= kDirtyPixel; break;
    case HostRS_Lighting:
    case HostRS_Ambient: d->dirty |= kDirtyLighting; break;
    case HostRS_FogEnable:
    case HostRS_FogColor:
    case HostRS_FogTableMode:
    case HostRS_FogStart:
    case HostRS_FogEnd:
    case HostRS_RangeFogEnable:
    case HostRS_FogVertexMode: d->dirty |= kDirtyFog; break;
    default: break;
    }
}

// Changes the stage's sampler object, so the setting also holds for a texture put there later.
// Filter value 1 is nearest and others are linear; an address value other than 2, 3 or 4 repeats.
void Host_DeviceSetSamplerState(HostDevice* d, int32_t stage, HostSamplerState state, uint32_t v) {
    if (d == nullptr || stage < 0 || stage > 7) return;
    const GLuint s = d->samplers[stage];
    switch (state) {
    case HostSS_MagFilter: glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, v == 1 ? GL_NEAREST : GL_LINEAR); break;
    case HostSS_MinFilter: glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, v == 1 ? GL_NEAREST : GL_LINEAR); break;
    case HostSS_AddressU:
    case HostSS_AddressV: {
        const GLenum wrap = v == 2 ? GL_MIRRORED_REPEAT : v == 3 ? GL_CLAMP_TO_EDGE : v == 4 ? GL_CLAMP_TO_BORDER : GL_REPEAT;
        glSamplerParameteri(s, state == HostSS_AddressU ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T, wrap);
        break;
    }
    }
}

void Host_DeviceSetTextureModulate(HostDevice* d, bool modulate) {
    if (d == nullptr) return;
    d->modulate = modulate;
    d->dirty |= kDirtyPixel;
}

// The unnamed array is not used; the ambient and emissive colours are copied.
void Host_DeviceSetMaterial(HostDevice* d, const float*, const float ambient[4], const float emissive[4]) {
    if (d == nullptr) return;
    std::memcpy(d->matAmbient, ambient, sizeof d->matAmbient);
    std::memcpy(d->matEmissive, emissive, sizeof d->matEmissive);
    d->dirty |= kDirtyLighting;
}

// The light is copied whether or not it is on; lightMask decides that, where light 3 is bit 3,
// value 8.
void Host_DeviceSetLight(HostDevice* d, int32_t index, const HostLight& light) {
    if (d == nullptr || index < 0 || index > 7) return;
    d->lights[index] = light;
    d->dirty |= kDirtyLighting;
}

void Host_DeviceLightEnable(HostDevice* d, int32_t index, bool on) {
    if (d == nullptr || index < 0 || index > 7) return;
    if (on)
        d->lightMask |= 1u << index;
    else
        d->lightMask &= ~(1u << index);
    d->dirty |= kDirtyLighting;
}

// The device keeps the pointer without owning the texture. Setting the texture already on the
// stage does nothing, and null puts the white texel there.
void Host_DeviceSetTexture(HostDevice* d, int32_t stage, HostTexture* texture) {
    if (d == nullptr || stage < 0 || stage > 7) return;
    if (d->textures[stage] == texture) return;
    d->textures[stage] = texture;
    glBindTextureUnit(stage, texture != nullptr ? texture->name : d->whiteTexture);
}

HostTexture* Host_DeviceGetTexture(HostDevice* d, int32_t stage) {
    return (d != nullptr && stage >= 0 && stage <= 7) ? d->textures[stage] : nullptr;
}

// Waits until OpenGL has completed its commands, unlike Host_DeviceFlush, which sends them on
// their way and returns.
void Host_DeviceFinish(HostDevice* d) {
    if (d != nullptr) glFinish();
}

HostSurface* Host_DeviceBackBuffer(HostDevice* d) { return d != nullptr ? &d->backColour : nullptr; }
HostSurface* Host_DeviceBackDepth(HostDevice* d) { return d != nullptr ? &d->backDepth : nullptr; }

// Target 0 cannot be empty: null there means the back buffer, while for 1 to 3 it means no target.
// The binding waits for HostDevice_BindTargets, so several changes in a row cost one rebind.
void Host_DeviceSetRenderTarget(HostDevice* d, int32_t index, HostSurface* surface) {
    if (d == nullptr || index < 0 || index > 3) return;
    if (index == 0 && surface == nullptr) surface = &d->backColour;
    if (d->targets[index] == surface) return;
    d->targets[index] = surface;
    d->fboDirty = true;
}

HostSurface* Host_DeviceGetRenderTarget(HostDevice* d, int32_t index) {
    return (d != nullptr && index >= 0 && index <= 3) ? d->targets[index] : nullptr;
}

void Host_DeviceSetDepthStencil(HostDevice* d, HostSurface* surface) {
    if (d == nullptr || d->depthStencil == surface) return;
    d->depthStencil = surface;
    d->fboDirty = true;
}

HostSurface* Host_DeviceGetDepthStencil(HostDevice* d) { return d != nullptr ? d->depthStencil : nullptr; }

// Copies a whole colour surface onto another through readFbo and resolveFbo, so the device's own
// targets and viewport play no part. Linear filtering is used only when the sizes differ.
bool Host_DeviceStretchRect(HostDevice* d, HostSurface* source, HostSurface* target, bool linear) {
    if (d == nullptr || source == nullptr || target == nullptr || source->isDepth || target->isDepth) return false;
    if (Touches(d, source) || Touches(d, target)) HostDevice_EndStandIn(d);
    Attach(d->readFbo, GL_COLOR_ATTACHMENT0, source);
    glNamedFramebufferReadBuffer(d->readFbo, GL_COLOR_ATTACHMENT0);
    Attach(d->resolveFbo, GL_COLOR_ATTACHMENT0, target);
    glNamedFramebufferDrawBuffer(d->resolveFbo, GL_COLOR_ATTACHMENT0);
    const bool sameSize = source->width == target->width && source->height == target->height;
    glBlitNamedFramebuffer(d->readFbo, d->resolveFbo, 0, 0, source->width, source->height, 0, 0, target->width,
                           target->height, GL_COLOR_BUFFER_BIT, (linear && !sameSize) ? GL_LINEAR : GL_NEAREST);
    return true;
}

// Places s with its top left corner at x, y in target 0, cut to the viewport and the target. False
// means nothing was copied; true also covers the case where no part of s is visible.
bool Host_DeviceCopyToTarget(HostDevice* d, HostSurface* s, int32_t x, int32_t y) {
    if (d == nullptr || s == nullptr || s->isDepth || s->samples > 0) return false;
    if (d->standIn != nullptr && s == d->standIn) {
        // The whole of the surface the window holds, at the top left of a back buffer of its
        // size: the back buffer is given the window's contents.
        bool alone = d->windowHolds && d->targets[0] == &d->backColour && x == 0 && y == 0 && d->viewport[0] <= 0 &&
                     d->viewport[1] <= 0 && d->viewport[0] + d->viewport[2] >= s->width &&
                     d->viewport[1] + d->viewport[3] >= s->height;
        for (int i = 1; i < 4; ++i) alone = alone && d->targets[i] == nullptr;
        if (alone) {
            // No pixel moves: the flag says that the window's picture is the back buffer's too.
            // Host_DevicePresent can then leave it there for a swap, and HostDevice_EndStandIn
            // makes the real copy if one is needed after all.
            d->backInWindow = true;
            return true;
        }
        HostDevice_EndStandIn(d);
    }
    const HostSurface* t = d->targets[0];
    if (t == nullptr || t == s || t->isDepth || t->samples > 0 || t->format != s->format || t->swizzled != s->swizzled)
        return false;
    for (int i = 1; i < 4; ++i)
        if (d->targets[i] != nullptr) return false;
    // The copy names its images itself and needs no binding; this call settles whether the target
    // is drawn in the window, where a copy into the surface would miss it.
    HostDevice_BindTargets(d);
    if (d->onWindow) return false;
    const int32_t* vp = d->viewport;
    // With x at -10, a source 100 wide, and a viewport and target 640 wide from 0, left is 0 and
    // right is 90, and the copy starts at source column 10. The sums are made in 64 bits, so large
    // positions do not overflow.
    const int64_t left = std::max<int64_t>({x, vp[0], 0}), top = std::max<int64_t>({y, vp[1], 0});
    const int64_t right = std::min<int64_t>({int64_t(x) + s->width, int64_t(vp[0]) + vp[2], t->width});
    const int64_t bottom = std::min<int64_t>({int64_t(y) + s->height, int64_t(vp[1]) + vp[3], t->height});
    if (right <= left || bottom <= top) return true;
    // Same format, same channel order, one sample each: a copy of the stored texels (a blit
    // would draw them through the pipeline, many times the work on a software device).
    glCopyImageSubData(s->name, s->isTexture ? GL_TEXTURE_2D : GL_RENDERBUFFER, 0, GLint(left - x), GLint(top - y), 0,
                       t->name, t->isTexture ? GL_TEXTURE_2D : GL_RENDERBUFFER, 0, GLint(left), GLint(top), 0,
                       GLsizei(right - left), GLsizei(bottom - top), 1);
    return true;
}

bool Host_DeviceWindowStandIn(HostDevice* d, HostSurface* c, HostSurface* z) {
    if (d == nullptr) return false;
    int w = 0, h = 0;
    if (c != nullptr && d->windowUsable) SDL_GL_GetDrawableSize(d->window, &w, &h);
    const HostSurface& b = d->backColour;
    const bool fits =
        c != nullptr && d->windowUsable && c->isTexture && !c->isDepth && c->samples == 0 &&
        c->format == HostFormat_ARGB8 && !c->swizzled && c->width == w && c->height == h && b.isTexture &&
        b.samples == 0 && b.width == w && b.height == h &&
        (z == nullptr || (z->format == HostFormat_D24S8 && z->samples == 0 && z->width == w && z->height == h));
    // Asking again for the same pair must not disturb the frame the window holds.
    if (fits && d->standIn == c && d->standInDepth == z) return true;
    HostDevice_EndStandIn(d);
    if (!fits) return false;
    d->standIn = c;
    d->standInDepth = z;
    // The window does not have c's pixels yet. Until a full clear starts a frame there,
    // PrepareDraw and partial clears return to the surfaces.
    d->windowHolds = false;
    d->windowDepthPending = false;
    d->backInWindow = false;
    d->fboDirty = true;
    return true;
}

bool Host_DeviceShowHeldFrame(HostDevice* d) {
    if (d == nullptr || d->standIn == nullptr || !d->swapPending) return false;
    HostDevice_EndStandIn(d);
    return true;
}

bool Host_DeviceWindowStandsIn(HostDevice* d, const HostSurface* c) {
    return d != nullptr && c != nullptr && d->standIn == c;
}

// Reads a rectangle of a colour surface into out, in the surface's row order and without gaps
// between rows. out needs 4 bytes a pixel, or 2 for ARGB4; the R16F and R32F formats arrive as one
// 32-bit float a pixel. A rectangle that reaches outside the surface is refused.
bool Host_DeviceReadPixels(HostDevice* d, HostSurface* s, int32_t x, int32_t y, int32_t w, int32_t h, void* out) {
    if (d == nullptr || s == nullptr || s->isDepth || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > s->width ||
        y + h > s->height)
        return false;
    if (Touches(d, s)) HostDevice_EndStandIn(d);
    GLuint resolved = 0;
    HostSurface temp;
    const HostSurface* from = s;
    if (s->samples > 0) {
        // A multisampled surface is resolved into a plain one first.
        temp.device = d;
        temp.width = s->width;
        temp.height = s->height;
        temp.format = HostFormat_ARGB8;
        glCreateRenderbuffers(1, &resolved);
        glNamedRenderbufferStorage(resolved, GL_RGBA8, s->width, s->height);
        temp.name = resolved;
        Host_DeviceStretchRect(d, s, &temp, false);
        from = &temp;
    }
    // Attached anew even after a resolve, since Host_DeviceStretchRect left the multisampled
    // source on readFbo and glReadPixels cannot read that.
    Attach(d->readFbo, GL_COLOR_ATTACHMENT0, from);
    glNamedFramebufferReadBuffer(d->readFbo, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d->readFbo);
    // The default alignment of 4 would pad rows: three ARGB4 pixels are 6 bytes and would take 8.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLenum format = from->swizzled ? GL_RGBA : GL_BGRA, type = GL_UNSIGNED_BYTE;
    if (from->format == HostFormat_R16F || from->format == HostFormat_R32F) {
        format = GL_RED;
        type = GL_FLOAT;
    } else if (from->format == HostFormat_ARGB4) {
        type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
    }
    glReadPixels(x, y, w, h, format, type, out);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (resolved != 0) glDeleteRenderbuffers(1, &resolved);
    return true;
}

// The contents are undefined until the first write. dynamic is a usage hint to the driver. Null
// comes back for zero bytes or when OpenGL runs out of memory.
HostVertexBuffer* Host_VertexBufferCreate(HostDevice* d, size_t bytes, bool dynamic) {
    if (d == nullptr || bytes == 0) return nullptr;
    HostVertexBuffer* b = new HostVertexBuffer;
    b->device = d;
    b->size = bytes;
    glCreateBuffers(1, &b->name);
    glNamedBufferData(b->name, static_cast<GLsizeiptr>(bytes), nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glDeleteBuffers(1, &b->name);
        delete b;
        return nullptr;
    }
    return b;
}

void Host_VertexBufferRelease(HostVertexBuffer* b) {
    if (b == nullptr) return;
    // A buffer released during a lock is unmapped first; the pointer from the lock is invalid
    // afterwards.
    if (b->locked) glUnmapNamedBuffer(b->name);
    glDeleteBuffers(1, &b->name);
    delete b;
}

// Maps a part of the buffer for writing, one lock at a time. A size of 0, or one that runs past
// the end, means up to the end: 200 bytes at offset 900 of 1000 become 100.
void* Host_VertexBufferLock(HostVertexBuffer* b, size_t offset, size_t size, uint32_t flags) {
    if (b == nullptr || b->locked || offset >= b->size) return nullptr;
    if (size == 0 || size > b->size - offset) size = b->size - offset;
    // With explicit flushing, written bytes count once Host_VertexBufferUnlock flushes them, so
    // the number given there matters.
    GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
    // A discard asks for fresh storage; a write past what is being drawn needs no wait.
    if (flags & kHostLockDiscard) access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    if (flags & kHostLockNoOverwrite) access |= GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
    void* p = glMapNamedBufferRange(b->name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), access);
    if (p == nullptr) return nullptr;
    b->locked = true;
    b->lockOffset = offset;
    return p;
}

// The flush offset counts from the start of the mapping, not of the buffer, hence 0. bytesWritten
// is cut to what lies after the lock's offset; with 0 nothing is flushed, and bytes written during
// the lock are left undefined.
void Host_VertexBufferUnlock(HostVertexBuffer* b, size_t bytesWritten) {
    if (b == nullptr || !b->locked) return;
    if (bytesWritten > 0)
        glFlushMappedNamedBufferRange(b->name, 0, static_cast<GLsizeiptr>(std::min(bytesWritten, b->size - b->lockOffset)));
    glUnmapNamedBuffer(b->name);
    b->locked = false;
}

HostVertexDecl* Host_VertexDeclCreate(HostDevice* d, const HostVertexElement* elements, int32_t count, int32_t stride) {
    if (d == nullptr || elements == nullptr || count <= 0 || stride <= 0) return nullptr;
    HostVertexDecl* decl = new HostVertexDecl;
    decl->device = d;
    decl->stride = stride;
    glCreateVertexArrays(1, &decl->vao);
    // Each element feeds the attribute of its semantic, where shaders read it; an element of a
    // semantic the device has no attribute for, or a second one of an attribute, is left out.
    uint32_t taken = 0;
    for (int i = 0; i < count; ++i) {
        const HostVertexElement& e = elements[i];
        const int32_t location = Host_AttributeLocation(Host_UsageSemantic(e.usage), e.usageIndex);
        // taken has one bit for each location in use: once location 2 is filled it holds 4, and a
        // second element for location 2 is skipped.
        if (location < 0 || (taken & (1u << location)) != 0) continue;
        taken |= 1u << location;
        const GLuint loc = static_cast<GLuint>(location);
        glEnableVertexArrayAttrib(decl->vao, loc);
        switch (e.type) {
        case 2: glVertexArrayAttribFormat(decl->vao, loc, 2, GL_FLOAT, GL_FALSE, e.offset); break;
        case 3: glVertexArrayAttribFormat(decl->vao, loc, 3, GL_FLOAT, GL_FALSE, e.offset); break;
        case 4: glVertexArrayAttribFormat(decl->vao, loc, 4, GL_FLOAT, GL_FALSE, e.offset); break;
        // Types 5 and 6 are both four bytes, but 5 is a colour scaled to 0 to 1, while 6 keeps its
        // numbers, so 255 arrives as 255.0.
        case 5: glVertexArrayAttribFormat(decl->vao, loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, e.offset); break;
        case 6: glVertexArrayAttribFormat(decl->vao, loc, 4, GL_UNSIGNED_BYTE, GL_FALSE, e.offset); break;
        default: glVertexArrayAttribFormat(decl->vao, loc, 1, GL_FLOAT, GL_FALSE, e.offset); break;
        }
        glVertexArrayAttribBinding(decl->vao, loc, 0);
    }
    // DrawBound draws quads with the element buffer of the bound vertex array, so a declaration
    // needs the list as much as the fixed layouts do.
    glVertexArrayElementBuffer(decl->vao, d->quadElements);
    return decl;
}

void Host_VertexDeclRelease(HostVertexDecl* decl) {
    if (decl == nullptr) return;
    // If this layout is in use, the device falls back to its starting layout, so that a later draw
    // does not bind a deleted vertex array. The device must still exist at this point.
    if (decl->device != nullptr && decl->device->currentVao == decl->vao) {
        decl->device->currentVao = decl->device->fixedVao[1];
        decl->device->currentStride = 24;
    }
    glDeleteVertexArrays(1, &decl->vao);
    delete decl;
}

// A declaration counts only when fvf is 0. Other combinations without a branch, fvf 0 with no
// declaration too, get the 24-byte layout. The vertex array itself is bound in BindVertices.
void Host_DeviceSetVertexLayout(HostDevice* d, uint32_t fvf, HostVertexDecl* decl) {
    if (d == nullptr) return;
    if (fvf == 0 && decl != nullptr) {
        d->currentVao = decl->vao;
        d->currentStride = decl->stride;
    } else if (fvf == kHostFVF_XYZ_Diffuse) {
        d->currentVao = d->fixedVao[0];
        d->currentStride = 16;
    } else if (fvf == kHostFVF_XYZ_Normal_Diffuse_Tex1) {
        d->currentVao = d->fixedVao[2];
        d->currentStride = 36;
    } else {
        d->currentVao = d->fixedVao[1];
        d->currentStride = 24;
    }
}

namespace {

bool KnownKind(int32_t kind) {
    return (kind >= kHostPrimitiveFirst && kind <= kHostPrimitiveLast) || kind == kHostPrimitiveQuadList;
}

// Copies vertices into the device's stream buffer; the offset they went to.
size_t StreamVertices(HostDevice* d, const void* vertices, size_t bytes) {
    // A draw larger than the buffer gets new, larger storage; one that does not fit in the rest
    // starts again at 0; otherwise the vertices follow the last ones.
    if (bytes > d->streamSize) {
        d->streamSize = bytes;
        glNamedBufferData(d->streamBuffer, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
        d->streamUsed = 0;
    } else if (d->streamUsed + bytes > d->streamSize) {
        // Invalidating lets the driver supply new storage while earlier draws still read the old,
        // so starting over need not wait for them.
        glInvalidateBufferData(d->streamBuffer);
        d->streamUsed = 0;
    }
    const size_t offset = d->streamUsed;
    glNamedBufferSubData(d->streamBuffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), vertices);
    // The next start is rounded up to a multiple of 256: 100 bytes take 256 and 300 take 512. The
    // sum may pass streamSize, and then the next call starts over at 0.
    d->streamUsed += (bytes + 255) & ~static_cast<size_t>(255);
    return offset;
}

// Draws the primitives from the bound vertices: quads through the quad element list, in runs of
// the list's length.
void DrawBound(int32_t kind, int32_t primitives) {
    if (kind != kHostPrimitiveQuadList) {
        glDrawArrays(Mode(kind), 0, VertexCount(kind, primitives));
        return;
    }
    for (int32_t first = 0; first < primitives; first += kQuadElementQuads) {
        const int32_t run = std::min(primitives - first, kQuadElementQuads);
        // The base vertex is added to each 16-bit index. 20000 quads are drawn as runs of 16384
        // and 3616, the second with base 65536.
        glDrawElementsBaseVertex(GL_TRIANGLES, run * 6, GL_UNSIGNED_SHORT, nullptr, first * 4);
    }
}

}  // namespace

// A null buffer, an unknown kind or a count below 1 makes the call do nothing. The stride comes
// from the caller, not from the layout in force.
void Host_DeviceDraw(HostDevice* d, int32_t kind, int32_t primitives, HostVertexBuffer* buffer, size_t offset,
                     int32_t stride) {
    if (d == nullptr || buffer == nullptr || !KnownKind(kind) || primitives <= 0) return;
    if (!PrepareDraw(d)) return;
    BindVertices(d, buffer->name, offset, stride);
    DrawBound(kind, primitives);
}

// Draws from the caller's memory, which may be reused on return because the vertices are copied
// into the stream buffer first. Its size follows from the kind: 10 quads of 24-byte vertices are
// 40 vertices, 960 bytes.
void Host_DeviceDrawUP(HostDevice* d, int32_t kind, int32_t primitives, const void* vertices, int32_t stride) {
    if (d == nullptr || vertices == nullptr || !KnownKind(kind) || primitives <= 0 || stride <= 0) return;
    const size_t bytes = static_cast<size_t>(VertexCount(kind, primitives)) * static_cast<size_t>(stride);
    const size_t offset = StreamVertices(d, vertices, bytes);
    if (!PrepareDraw(d)) return;
    BindVertices(d, d->streamBuffer, offset, stride);
    DrawBound(kind, primitives);
}
