// Textures and surfaces of the device. Textures have one level and are never mipmapped.
#include "host/Host_Device.h"

#include "host/Host_DeviceInternal.h"

namespace {

bool IsCompressed(HostFormat f) { return f == HostFormat_DXT1 || f == HostFormat_DXT3 || f == HostFormat_DXT5; }

// Blocks cover 4 x 4 pixels and partial ones count whole: 10 x 6 is 3 * 2 = 6 blocks, 48 bytes in
// DXT1 and 96 in DXT3 or DXT5.
size_t CompressedBytes(HostFormat f, int32_t w, int32_t h) {
    const size_t blocks = static_cast<size_t>((w + 3) / 4) * static_cast<size_t>((h + 3) / 4);
    return blocks * (f == HostFormat_DXT1 ? 8u : 16u);
}

// An unbound slot is never left pointing at a freed texture.
void Unbind(HostDevice* d, HostTexture* t) {
    // Goes through every slot, since one texture may sit in several. The depth-stencil binding is
    // left to Host_TextureRelease.
    for (int i = 0; i < 8; ++i)
        if (d->textures[i] == t) Host_DeviceSetTexture(d, i, nullptr);
    for (int i = 0; i < 4; ++i)
        if (d->targets[i] == &t->surface) Host_DeviceSetRenderTarget(d, i, nullptr);
}

}  // namespace

// Any output may be null, and an unknown format returns false without writing any of them. The
// compressed and depth formats leave the upload format and type at their defaults, which have no
// meaning for them; Host_TextureWrite turns both kinds away.
bool HostFormat_GL(HostFormat format, GLenum* internal, GLenum* uploadFormat, GLenum* uploadType) {
    GLenum i = 0, f = GL_BGRA, t = GL_UNSIGNED_BYTE;
    switch (format) {
    case HostFormat_ARGB8: i = GL_RGBA8; break;
    case HostFormat_ARGB4:
        i = GL_RGBA4;
        // With BGRA order the reversed type puts blue in the lowest four bits and alpha in the
        // highest, so 0xF800 is alpha 15 and red 8.
        t = GL_UNSIGNED_SHORT_4_4_4_4_REV;
        break;
    case HostFormat_DXT1: i = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; break;
    case HostFormat_DXT3: i = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; break;
    case HostFormat_DXT5: i = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; break;
    case HostFormat_R16F:
        i = GL_R16F;
        f = GL_RED;
        // Half-float textures are also filled from 32-bit floats, which GL converts; hence the 4
        // bytes per pixel in Host_TextureWrite.
        t = GL_FLOAT;
        break;
    case HostFormat_R32F:
        i = GL_R32F;
        f = GL_RED;
        t = GL_FLOAT;
        break;
    case HostFormat_D32: i = GL_DEPTH_COMPONENT32F; break;
    case HostFormat_D24S8: i = GL_DEPTH24_STENCIL8; break;
    case HostFormat_D16: i = GL_DEPTH_COMPONENT16; break;
    default: return false;
    }
    if (internal != nullptr) *internal = i;
    if (uploadFormat != nullptr) *uploadFormat = f;
    if (uploadType != nullptr) *uploadType = t;
    return true;
}

void HostGL_AllocTexture(GLuint name, GLenum internal, int32_t width, int32_t height) {
    if (internal != GL_RGBA8) {
        glTextureStorage2D(name, 1, internal, width, height);
        return;
    }
    // Mutable storage is the only kind that takes the pixel order as a hint; the texture unit
    // this borrows gets its binding back.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Mutable textures default to a far higher last level, and a mipmapping filter would then find
    // this one incomplete with its single level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

HostTexture* Host_TextureCreate(HostDevice* d, int32_t width, int32_t height, HostFormat format, bool renderTarget) {
    GLenum internal = 0;
    if (d == nullptr || width <= 0 || height <= 0 || width > d->caps.maxTextureWidth ||
        height > d->caps.maxTextureHeight || !HostFormat_GL(format, &internal, nullptr, nullptr))
        return nullptr;
    if (renderTarget && IsCompressed(format)) return nullptr;
    HostTexture* t = new HostTexture;
    t->device = d;
    t->width = width;
    t->height = height;
    t->format = format;
    // Clears an error flag left by earlier calls, so that the check after the allocation does not
    // blame this texture for it.
    glGetError();
    glCreateTextures(GL_TEXTURE_2D, 1, &t->name);
    if (renderTarget)
        HostGL_AllocTexture(t->name, internal, width, height);
    else
        glTextureStorage2D(t->name, 1, internal, width, height);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t->name);
        delete t;
        return nullptr;
    }
    // Uploaded as if it were RGBA, a pixel with bytes 10, 20, 30, 255 (B, G, R, A) keeps 10 in its
    // red channel, and the swizzle makes sampled red read blue, 30. Render targets are left out
    // because a swizzle affects sampling but not what draws write.
    if (format == HostFormat_ARGB8 && !renderTarget) {
        const GLint swizzle[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA};
        glTextureParameteriv(t->name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        t->swizzled = true;
    }
    // A one-channel float texture reads as (r, 1, 1, 1), as the design's devices give it.
    if (format == HostFormat_R16F || format == HostFormat_R32F) {
        const GLint swizzle[4] = {GL_RED, GL_ONE, GL_ONE, GL_ONE};
        glTextureParameteriv(t->name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    t->surface.device = d;
    t->surface.owner = t;
    t->surface.name = t->name;
    t->surface.isTexture = true;
    t->surface.isDepth = format == HostFormat_D32 || format == HostFormat_D24S8 || format == HostFormat_D16;
    t->surface.width = width;
    t->surface.height = height;
    t->surface.format = format;
    t->surface.swizzled = t->swizzled;
    return t;
}

void Host_TextureRelease(HostTexture* t) {
    if (t == nullptr) return;
    if (t->device->standIn == &t->surface) HostDevice_EndStandIn(t->device);
    Unbind(t->device, t);
    if (t->device->depthStencil == &t->surface) Host_DeviceSetDepthStencil(t->device, nullptr);
    glDeleteTextures(1, &t->name);
    delete t;
}

bool Host_TextureWrite(HostTexture* t, int32_t x, int32_t y, int32_t w, int32_t h, const void* pixels, int32_t pitch) {
    GLenum internal, format, type;
    if (t == nullptr || pixels == nullptr || IsCompressed(t->format) || t->surface.isDepth ||
        !HostFormat_GL(t->format, &internal, &format, &type))
        return false;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > t->width || y + h > t->height) return false;
    // While the window stands in, it holds the newer image; ending that later would copy it over
    // the pixels written here.
    if (t->device->standIn == &t->surface) HostDevice_EndStandIn(t->device);
    const int32_t bytesPerPixel = t->format == HostFormat_ARGB4 ? 2 : 4;
    // GL takes the row length in pixels, so the pitch must divide evenly: 256 bytes of ARGB4 are
    // 128 pixels.
    if (pitch < w * bytesPerPixel || pitch % bytesPerPixel != 0) return false;
    if (t->swizzled) format = GL_RGBA;
    // The default alignment of 4 would round rows up: three ARGB4 pixels take 6 bytes, but GL
    // would step 8. The row length goes back to 0 afterwards so later uploads are read as tightly
    // packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bytesPerPixel);
    glTextureSubImage2D(t->name, 0, x, y, w, h, format, type, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return true;
}

bool Host_TextureWriteCompressed(HostTexture* t, const void* data, size_t size) {
    GLenum internal;
    if (t == nullptr || data == nullptr || !IsCompressed(t->format) || !HostFormat_GL(t->format, &internal, nullptr, nullptr))
        return false;
    const size_t needed = CompressedBytes(t->format, t->width, t->height);
    if (size < needed) return false;
    // GL demands the exact byte count of the image, so the computed size is passed and extra bytes
    // in data are ignored.
    glCompressedTextureSubImage2D(t->name, 0, 0, 0, t->width, t->height, internal, static_cast<GLsizei>(needed), data);
    return true;
}

// The surface lives inside the texture, so the pointer is valid only until the texture is
// released.
HostSurface* Host_TextureSurface(HostTexture* t) { return t != nullptr ? &t->surface : nullptr; }

HostSurface* Host_SurfaceCreateTarget(HostDevice* d, int32_t width, int32_t height, HostFormat format, int32_t samples) {
    GLenum internal = 0;
    if (d == nullptr || width <= 0 || height <= 0 || width > d->caps.maxTextureWidth ||
        height > d->caps.maxTextureHeight || IsCompressed(format) || !HostFormat_GL(format, &internal, nullptr, nullptr))
        return nullptr;
    HostSurface* s = new HostSurface;
    s->device = d;
    s->width = width;
    s->height = height;
    s->format = format;
    // One sample or fewer is stored as 0, which selects plain storage below.
    s->samples = samples > 1 ? samples : 0;
    glGetError();
    glCreateRenderbuffers(1, &s->name);
    if (s->samples > 0)
        glNamedRenderbufferStorageMultisample(s->name, s->samples, internal, width, height);
    else
        glNamedRenderbufferStorage(s->name, internal, width, height);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteRenderbuffers(1, &s->name);
        delete s;
        return nullptr;
    }
    return s;
}

HostSurface* Host_SurfaceCreateDepthStencil(HostDevice* d, int32_t width, int32_t height, HostFormat format,
                                            int32_t samples) {
    // Any other format, even a colour one, becomes 24-bit depth with stencil, so the caller may
    // get a format it did not ask for.
    if (format != HostFormat_D16 && format != HostFormat_D32) format = HostFormat_D24S8;
    HostSurface* s = Host_SurfaceCreateTarget(d, width, height, format, samples);
    if (s != nullptr) s->isDepth = true;
    return s;
}

void Host_SurfaceRelease(HostSurface* s) {
    // A texture's surface is part of the texture and is freed with it. The back buffer's two
    // surfaces are likewise members of the device, so they are refused below.
    if (s == nullptr || s->owner != nullptr) return;
    HostDevice* d = s->device;
    if (d != nullptr) {
        if (s == &d->backColour || s == &d->backDepth) return;
        if (s == d->standIn || s == d->standInDepth) HostDevice_EndStandIn(d);
        for (int i = 0; i < 4; ++i)
            if (d->targets[i] == s) Host_DeviceSetRenderTarget(d, i, nullptr);
        if (d->depthStencil == s) Host_DeviceSetDepthStencil(d, nullptr);
    }
    glDeleteRenderbuffers(1, &s->name);
    delete s;
}

void Host_SurfaceSize(HostSurface* s, int32_t* width, int32_t* height) {
    // A null surface reports 0 x 0, and either output may be null.
    if (width != nullptr) *width = s != nullptr ? s->width : 0;
    if (height != nullptr) *height = s != nullptr ? s->height : 0;
}
