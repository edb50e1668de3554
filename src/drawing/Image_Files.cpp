#include "drawing/Image_Files.h"

#include "data/DS_Functions.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "graphics/Bitmap.h"
#include "graphics/Image_Decode.h"
#include "runner/Async_Request.h"

#include <algorithm>

#include <cstring>

bool Image_IsAddress(const char* name) {
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

std::string Image_FindFile(const char* name) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_ResolveSavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ResolveBundlePath(name);
    return {};
}

DecodedImage::~DecodedImage() {
    if (heldByPngReader)
        PNG_Free();
    else
        MEM_FREE(const_cast<uint32_t*>(pixels));
}

namespace {

// What decoding an image of width x height allocates (its pixels, a row and the row table):
// true when the memory budget holds it, which it then charges until it is given back; false, with
// the record marked refused, when it does not. A size the decoders refuse anyway is charged
// nothing.
bool ChargePixels(int32_t width, int32_t height, DecodedImage* out, int64_t* charged) {
    *charged = 0;
    if (!Image_SizeAllowed(width, height)) return true;
    const int64_t bytes = int64_t(width) * height * 4 + int64_t(width) * 4 + int64_t(height) * 8;
    if (MemoryBudget_Take(bytes)) {
        *charged = bytes;
        return true;
    }
    out->refused = true;
    out->width = width;
    out->height = height;
    return false;
}

}  // namespace

// The decoded pixels are charged while they are decoded: the caller's own check of the record
// it makes from them counts them among its working copies.
bool Image_DecodeData(const uint8_t* data, size_t size, bool pngFallback, DecodedImage* out) {
    int32_t w = 0, h = 0;
    int64_t charged = 0;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && JPEG_Size(data, size, &w, &h)) {
        if (!ChargePixels(w, h, out, &charged)) return false;
        out->pixels = JPEG_Decode(data, size, &out->width, &out->height);
        MemoryBudget_Give(charged);
        if (out->pixels != nullptr) return true;
    }
    if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0 && GIF_Size(data, size, &w, &h)) {
        if (!ChargePixels(w, h, out, &charged)) return false;
        out->pixels = GIF_Decode(data, size, &out->width, &out->height);
        MemoryBudget_Give(charged);
        if (out->pixels != nullptr) return true;
    }
    if (!pngFallback && !(size >= 4 && std::memcmp(data, "\x89PNG", 4) == 0)) return false;
    // A header that does not read is no image: the decoder would stop at it too.
    if (!PNG_LoadForTexture(data, size, &w, &h, 0) || !ChargePixels(w, h, out, &charged)) return false;
    out->pixels = PNG_Load(data, size, &out->width, &out->height, 0);
    MemoryBudget_Give(charged);
    out->heldByPngReader = true;
    return out->pixels != nullptr;
}

bool Image_DecodeFile(const std::string& path, bool pngFallback, DecodedImage* out) {
    int64_t size = 0;
    uint8_t* bytes = static_cast<uint8_t*>(LoadSave_ReadFile(path.c_str(), &size));
    if (bytes == nullptr) return false;
    const bool ok = Image_DecodeData(bytes, static_cast<size_t>(size), pngFallback, out);
    MEM_FREE(bytes);
    return ok;
}

TBitmap* Image_BitmapOfPixels(uint32_t* pixels, int32_t w, int32_t h) {
    TBitmap* b = TBitmap_Create();
    b->SetPixelFormat(7);
    b->SetWidth(w);
    b->SetHeight(h);
    uint8_t* row0 = nullptr;
    int32_t stride = 0;
    if (b->Lock(0, &row0, &stride) != nullptr) {
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(row0 + int64_t(y) * stride, pixels + int64_t(y) * w, static_cast<size_t>(w) * 4);
        b->Unlock(row0);
    }
    MEM_FREE(pixels);
    return b;
}

int32_t Image_DownloadMap(const HTTP_REQ_CONTEXT* context, int32_t index, size_t* size) {
    const char* url = context->url != nullptr ? context->url : "";
    // A transfer that failed part way hands over nothing to decode.
    *size = context->buffer != nullptr && !context->failed
                ? static_cast<size_t>(std::clamp<int64_t>(context->sizeDownloaded, 0, context->bufferSize))
                : 0;
    return CreateDsMap(4, "filename", 0.0, url, "id", static_cast<double>(index), nullptr, "http_status",
                       static_cast<double>(context->status), nullptr, "status", *size > 0 ? 0.0 : -1.0, nullptr);
}
