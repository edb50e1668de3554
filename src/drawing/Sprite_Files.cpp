// Sprites from image files and addresses: the list operations behind sprite_add, sprite_replace
// and their alpha twins, the completion of a download, and the sprite methods that decode file
// bytes and cut a horizontal strip into frames.
#include "drawing/Sprite_Class.h"

#include "foundation/Console.h"
#include "drawing/Image_Files.h"
#include "graphics/Bitmap.h"
#include "graphics/Bitmap32.h"
#include "runner/Http_Get.h"
#include "runner/Instance_StepStart.h"

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace {

// The user data of a download: where the image goes and how it is cut.
struct SpriteLoadRequest {
    int32_t index;
    int32_t frames;
    int32_t originX;
    int32_t originY;
    int32_t options;  // 1 precise, 2 transparent, 4 smooth, 8 preload
};

bool EndsWithIgnoringCase(const char* text, const char* tail) {
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && strcasecmp(text + n - m, tail) == 0;
}

void StartDownload(int32_t index, const char* url, const SpriteImageOptions& o, bool preload) {
    SpriteLoadRequest* r = new SpriteLoadRequest{index, o.frames, o.originX, o.originY,
                                                 (o.precise ? 1 : 0) | (o.transparent ? 2 : 0) | (o.smooth ? 4 : 0) |
                                                     (preload ? 8 : 0)};
    Http_Get(url, -1, Sprite_AddCallback, Sprite_AddCleanup, r);
}

// Loads a file into a sprite that keeps its slot's index and name.
bool LoadIntoSlot(CSprite* s, const std::string& path, const SpriteImageOptions& o, bool preload) {
    const std::string name = s->name;
    const int32_t index = s->index;
    const bool ok = s->LoadFromFile(path.c_str(), o, preload);
    s->name = name;
    s->index = index;
    return ok;
}

// vectorFiles: ".qvs" files load as vector sprites (sprite_add); otherwise they are tried as images.
int32_t AddFromFile(const char* name, const SpriteImageOptions& o, bool preload, bool vectorFiles) {
    const std::string path = Image_FindFile(name);
    if (path.empty()) return -1;
    const int32_t index = Sprite_New();
    CSprite* s = Sprite_Get(index);
    // A skeleton first; one that does not load is tried as an image.
    if (EndsWithIgnoringCase(path.c_str(), ".json") && s->LoadSkeletonFile(name)) return index;
    const bool ok = vectorFiles && EndsWithIgnoringCase(path.c_str(), ".qvs")
                        ? s->LoadVectorFile(path.c_str(), o.originX, o.originY)
                        : LoadIntoSlot(s, path, o, preload);
    if (ok) return index;
    Sprite_RemoveLast();
    return -1;
}

bool ReplaceFromFile(int32_t index, const char* name, const SpriteImageOptions& o, bool preload) {
    const std::string path = Image_FindFile(name);
    if (path.empty()) return false;
    CSprite* s = Sprite_GetOrMake(index);
    s->index = index;
    if (EndsWithIgnoringCase(path.c_str(), ".json") && s->LoadSkeletonFile(name)) return true;
    return LoadIntoSlot(s, path, o, preload);
}

}  // namespace

// ---- List operations ----

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t originX, int32_t originY) {
    if (name == nullptr) return -1;
    const SpriteImageOptions o{frames, precise, transparent, smooth, originX, originY, !transparent};
    if (Image_IsAddress(name)) {
        const int32_t index = Sprite_New();
        StartDownload(index, name, o, preload);
        return index;
    }
    return AddFromFile(name, o, preload, true);
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t originX, int32_t originY) {
    if (name == nullptr || index < 0 || index >= Sprite_Count()) return false;
    Instances_BeforeSpriteFramesChange();
    const SpriteImageOptions o{frames, precise, transparent, smooth, originX, originY, !transparent};
    if (Image_IsAddress(name)) {
        Sprite_GetOrMake(index);
        StartDownload(index, name, o, preload);
        return false;
    }
    return ReplaceFromFile(index, name, o, preload);
}

int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t originX, int32_t originY) {
    if (name == nullptr) return -1;
    return AddFromFile(name, SpriteImageOptions{frames, precise, true, false, originX, originY, true}, preload, false);
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload, int32_t originX,
                         int32_t originY) {
    if (name == nullptr || index < 0 || index >= Sprite_Count()) return false;
    Instances_BeforeSpriteFramesChange();
    return ReplaceFromFile(index, name, SpriteImageOptions{frames, precise, true, false, originX, originY, true}, preload);
}

int32_t Sprite_AddCallback(HTTP_REQ_CONTEXT* context, void* userData, int32_t* asyncLoad) {
    const SpriteLoadRequest* r = static_cast<const SpriteLoadRequest*>(userData);
    const char* url = context->url != nullptr ? context->url : "";
    size_t size = 0;
    *asyncLoad = Image_DownloadMap(context, r->index, &size);
    CSprite* s = Sprite_Get(r->index);
    if (context->status != 200 || size == 0 || s == nullptr) return 60;
    Instances_BeforeSpriteFramesChange();
    const SpriteImageOptions o{r->frames, (r->options & 1) != 0, (r->options & 2) != 0, (r->options & 4) != 0,
                               r->originX, r->originY, (r->options & 2) == 0};
    const std::string name = s->name;
    const bool ok = s->AddFromImageData(context->buffer, size, o, true);
    s->name = name;
    s->index = r->index;
    if (!ok) g_pRunnerLog->Output("Failed to decode data in Sprite_Add %s\n", url);
    return 60;
}

void Sprite_AddCleanup(HTTP_REQ_CONTEXT* context) {
    delete static_cast<SpriteLoadRequest*>(context->userData);
    context->userData = nullptr;
}

namespace {

// The budget's error for an image whose pixels the memory budget refused before decoding, with
// the frames it would have made, as CreateFromImage reports them.
void ReportRefusedImage(const DecodedImage& image, const SpriteImageOptions& o) {
    if (!image.refused || o.frames > image.width) return;
    const int32_t count = o.frames < 1 ? 1 : o.frames;
    Sprite_ReportBudget(image.width / count, image.height, count);
}

}  // namespace

// ---- Sprite methods ----

bool CSprite::LoadFromFile(const char* path, const SpriteImageOptions& o, bool) {
    // Skeleton files that did not load as skeletons come here as images.
    DecodedImage image;
    if (Image_DecodeFile(path, true, &image)) return CreateFromImage(image.pixels, image.width, image.height, o);
    ReportRefusedImage(image, o);
    return false;
}

bool CSprite::AddFromImageData(const uint8_t* data, size_t size, const SpriteImageOptions& o, bool byMagicOnly) {
    DecodedImage image;
    if (Image_DecodeData(data, size, !byMagicOnly, &image))
        return CreateFromImage(image.pixels, image.width, image.height, o);
    ReportRefusedImage(image, o);
    return false;
}

bool CSprite::CreateFromImage(const uint32_t* pixels, int32_t w, int32_t h, const SpriteImageOptions& o) {
    // More frames than columns would give frames no pixel wide: the image is refused.
    if (w < 1 || h < 1 || o.frames > w) return false;
    // The frames, and the strip's two working copies while it is cut.
    const int32_t count = o.frames < 1 ? 1 : o.frames;
    if (!Sprite_FramesFitBudget(w / count, h, count, int64_t(w) * h * 8)) return false;
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(pixels, w, h));
    if (loader == nullptr) return false;
    LoadStrip(*loader, o.transparent, o.smooth, o.frames, o.keepAlpha);
    originX = o.originX;
    originY = o.originY;
    bboxMode = 0;
    preload = true;
    precise = o.precise;
    FinishFrames();
    if (!bitmaps.empty() && FramesComplete()) return true;
    // The memory budget refused a frame after all: the sprite is left without any.
    Sprite_ReportBudget(w / count, h, count);
    Clear();
    return false;
}

void CSprite::LoadStrip(const IBitmapLoader& loader, bool transparentFlag, bool smoothFlag, int32_t n, bool keepAlpha) {
    std::unique_ptr<TBitmap> image(loader.GetBitmap(0));
    Clear();
    transparent = transparentFlag;
    smooth = smoothFlag;
    if (image == nullptr) {
        g_pRunnerLog->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    const int32_t count = n < 1 ? 1 : n;
    CBitmap32 full;
    if (keepAlpha)
        full.InitFromTBitmapEx(image.get(), false, false, true);
    else
        full.InitFromTBitmapEx(image.get(), transparentFlag, smoothFlag, false);
    image.reset();
    if (!full.IsValid()) return;
    width = full.GetWidth() / count;
    height = full.GetHeight();
    bitmaps.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CBitmap32* frame = new CBitmap32;
        frame->InitSubRect(full, i * width, 0, width, height);
        bitmaps.push_back(frame);
    }
    frameCount = count;
}

void CSprite::FinishFrames() {
    CreateTextures();
    BuildPageEntries();
    ComputeBoundingBox();
    BuildPreciseMasks();
}
