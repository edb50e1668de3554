// Backgrounds made and edited at run time: from platform bitmaps, colours and gradients, image
// files and downloads; copies, alpha from another background, and the read-back of a game-file
// background's pixels.
#include "drawing/Background_Class.h"

#include "drawing/Image_Files.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "graphics/Bitmap.h"
#include "graphics/Bitmap32.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Table.h"
#include "runner/Http_Get.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The user data of a download: the background and its options (bit 0 remove background, bit 1
// smooth, bit 2 preload).
struct BackgroundLoadRequest {
    int32_t index;
    int32_t flags;
};

// Caps a side above the device's texture limit; true (after the message) when it did.
bool CapToTextureLimit(int32_t* w, int32_t* h) {
    const int32_t limit = Graphics_GetMaxTextureSize();
    if (*w <= limit && *h <= limit) return false;
    g_pRunnerLog->Output("Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
    *w = std::min(*w, limit);
    *h = std::min(*h, limit);
    return true;
}

// The capped image: blue (0xFF0000 as a script colour) of the capped size.
void FillCapped(CBackground& b, int32_t w, int32_t h) {
    b.width = w;
    b.height = h;
    b.bitmap = new CBitmap32;
    b.bitmap->InitFilled(w, h, 0xFF0000);
    b.CreateTexture();
}

void StartDownload(int32_t index, const char* url, bool removeBackground, bool smooth, bool preload) {
    BackgroundLoadRequest* r =
        new BackgroundLoadRequest{index, (removeBackground ? 1 : 0) | (smooth ? 2 : 0) | (preload ? 4 : 0)};
    Http_Get(url, -1, Background_AddCallback, Background_AddCleanup, r);
}

// The decoded pixels as the record's image.
bool TakeImage(CBackground& b, const DecodedImage& image, bool removeBackground, bool smooth, bool preload,
               bool keepAlpha) {
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(image.pixels, image.width, image.height));
    std::unique_ptr<TBitmap> bitmap(loader != nullptr ? loader->GetBitmap(0) : nullptr);
    if (bitmap == nullptr) return false;
    b.CreateFromBitmap(bitmap.get(), removeBackground, smooth, preload, keepAlpha);
    return true;
}

// The bytes a decoded image's working copies take while it becomes a record's image.
int64_t WorkingBytes(const DecodedImage& image) { return int64_t(image.width) * image.height * 8; }

// A file into a record; an image no decoder accepts leaves the record empty. False, with the
// record as it was, when the memory budget cannot hold the image (or empty when it refused it
// only part way).
bool LoadFile(CBackground& b, const std::string& path, const char* name, bool removeBackground, bool smooth,
              bool preload, bool keepAlpha) {
    DecodedImage image;
    if (!Image_DecodeFile(path, false, &image) && image.refused) {
        Background_ReportBudget(image.width, image.height);
        return false;
    }
    if (image.pixels == nullptr) {
        b.Reset();
        g_pRunnerLog->Output("Failed to decode background data in %s\n", name);
        return true;
    }
    if (!Background_FitsBudget(image.width, image.height, WorkingBytes(image))) return false;
    b.Reset();
    if (!TakeImage(b, image, removeBackground, smooth, preload, keepAlpha))
        g_pRunnerLog->Output("Failed to decode background data in %s\n", name);
    if (!b.PixelsRefused()) return true;
    Background_ReportBudget(image.width, image.height);
    b.Reset();
    return false;
}

// A new background from a file; -1, with no slot taken, when the file is missing or no decoder
// accepts it (as for sprites: an index always names a background that loaded).
int32_t AddFile(const char* name, bool removeBackground, bool smooth, bool preload, bool keepAlpha) {
    const std::string path = Image_FindFile(name);
    if (path.empty()) return -1;
    DecodedImage image;
    if (!Image_DecodeFile(path, false, &image)) {
        if (image.refused)
            Background_ReportBudget(image.width, image.height);
        else
            g_pRunnerLog->Output("Failed to decode background data in %s\n", name);
        return -1;
    }
    if (!Background_FitsBudget(image.width, image.height, WorkingBytes(image))) return -1;
    const int32_t index = Background_New();
    if (!TakeImage(*Background_Get(index), image, removeBackground, smooth, preload, keepAlpha))
        g_pRunnerLog->Output("Failed to decode background data in %s\n", name);
    if (Background_Get(index)->PixelsRefused()) {
        Background_ReportBudget(image.width, image.height);
        Background_RemoveLast();
        return -1;
    }
    return index;
}

bool ReplaceFile(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload, bool keepAlpha) {
    const std::string path = Image_FindFile(name);
    if (path.empty()) return false;
    return LoadFile(*Background_GetOrMake(index), path, name, removeBackground, smooth, preload, keepAlpha);
}

}  // namespace

void CBackground::CreateFromBitmap(TBitmap* image, bool removeBackground, bool smoothFlag, bool preloadFlag,
                                   bool keepAlpha) {
    Reset();
    transparent = removeBackground;
    smooth = smoothFlag;
    preload = preloadFlag;
    if (image == nullptr) return;
    int32_t w = image->GetWidth(), h = image->GetHeight();
    if (CapToTextureLimit(&w, &h)) {
        FillCapped(*this, w, h);
        return;
    }
    width = w;
    height = h;
    bitmap = new CBitmap32;
    bitmap->InitFromTBitmapEx(image, removeBackground, smoothFlag, keepAlpha);
    CreateTexture();
}

namespace {

// The sizing rule of the colour and gradient records: a side below 1 leaves the record empty, a
// side above the texture limit gives the capped blue image; otherwise a bitmap of w x h to fill.
CBitmap32* SizedBitmap(CBackground& b, int32_t w, int32_t h, bool preload) {
    b.Reset();
    b.preload = preload;
    if (w < 1 || h < 1) return nullptr;
    if (CapToTextureLimit(&w, &h)) {
        FillCapped(b, w, h);
        return nullptr;
    }
    b.width = w;
    b.height = h;
    b.bitmap = new CBitmap32;
    return b.bitmap;
}

}  // namespace

void CBackground::CreateColour(int32_t w, int32_t h, int32_t colour, bool preloadFlag) {
    if (CBitmap32* b = SizedBitmap(*this, w, h, preloadFlag)) {
        b->InitFilled(w, h, colour);
        CreateTexture();
    }
}

void CBackground::CreateGradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind,
                                 bool preloadFlag) {
    if (CBitmap32* b = SizedBitmap(*this, w, h, preloadFlag)) {
        b->InitGradient(w, h, colour1, colour2, kind);
        CreateTexture();
    }
}

void CBackground::SetAlphaFromBackground(const CBackground& other) {
    if (bitmap == nullptr || other.bitmap == nullptr) {
        g_pRunnerLog->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    bitmap->AlphaFromBitmap(*other.bitmap);
    CreateTexture();
}

void CBackground::Assign(const CBackground& other) {
    // Assigning a record to itself would reset it before it is read: it stays as it is.
    if (&other == this) return;
    Reset();
    width = other.width;
    height = other.height;
    transparent = other.transparent;
    smooth = other.smooth;
    preload = other.preload;
    entry = other.entry;
    if (other.bitmap != nullptr) {
        bitmap = new CBitmap32;
        bitmap->InitCopy(*other.bitmap);
    }
    CreateTexture();
}

bool CBackground::ReadBackPixels() {
    if (bitmap != nullptr || entry == nullptr) return false;
    TextureObject* page = Texture_GetObject(entry->texture);
    const int32_t w = entry->sourceWidth, h = entry->sourceHeight;
    if (page == nullptr || w <= 0 || h <= 0) return false;
    uint32_t* read = Graphics_ReadTexturePixels(page, entry->sourceX, entry->sourceY, w, h);
    if (read == nullptr) return false;
    std::unique_ptr<TBitmap> image(Image_BitmapOfPixels(read, w, h));
    bitmap = new CBitmap32;
    bitmap->InitFromTBitmapEx(image.get(), false, false, true);
    entry = nullptr;
    CreateTexture();
    return true;
}

int32_t Background_Duplicate(int32_t index) {
    const CBackground* source = Background_Get(index);
    if (source == nullptr) return -1;
    const int32_t copy = Background_New();
    CBackground* b = Background_Get(copy);
    b->Assign(*source);
    b->ReadBackPixels();
    if (b->PixelsRefused()) {
        // The memory budget refused the copy's image: no copy is made.
        Background_ReportBudget(b->GetWidth(), b->GetHeight());
        Background_RemoveLast();
        return -2;
    }
    return copy;
}

bool Background_Assign(int32_t destination, int32_t source) {
    const CBackground* from = Background_Get(source);
    if (from == nullptr || destination < 0 || destination >= Background_Count()) return false;
    CBackground* to = Background_GetOrMake(destination);
    to->Assign(*from);
    // A copy whose image the memory budget refused is not kept: the destination is left empty.
    if (!to->PixelsRefused()) return true;
    to->Reset();
    return false;
}

int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload) {
    if (name == nullptr) return -1;
    if (Image_IsAddress(name)) {
        const int32_t index = Background_New();
        StartDownload(index, name, removeBackground, smooth, preload);
        return index;
    }
    return AddFile(name, removeBackground, smooth, preload, !removeBackground);
}

bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload) {
    if (name == nullptr || index < 0 || index >= Background_Count()) return false;
    if (Image_IsAddress(name)) {
        Background_GetOrMake(index);
        StartDownload(index, name, removeBackground, smooth, preload);
        return false;
    }
    return ReplaceFile(index, name, removeBackground, smooth, preload, !removeBackground);
}

int32_t Background_AddAlpha(const char* name, bool preload) {
    if (name == nullptr) return -1;
    return AddFile(name, true, false, preload, true);
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
    if (name == nullptr || index < 0 || index >= Background_Count()) return false;
    return ReplaceFile(index, name, true, false, preload, true);
}

int32_t Background_AddCallback(HTTP_REQ_CONTEXT* context, void* userData, int32_t* asyncLoad) {
    const BackgroundLoadRequest* r = static_cast<const BackgroundLoadRequest*>(userData);
    const char* url = context->url != nullptr ? context->url : "";
    size_t size = 0;
    *asyncLoad = Image_DownloadMap(context, r->index, &size);
    CBackground* b = Background_Get(r->index);
    if (context->status != 200 || size == 0 || b == nullptr) return 60;
    const bool removeBackground = (r->flags & 1) != 0;
    DecodedImage image;
    if (!Image_DecodeData(context->buffer, size, false, &image) ||
        !TakeImage(*b, image, removeBackground, (r->flags & 2) != 0, (r->flags & 4) != 0, !removeBackground))
        g_pRunnerLog->Output("Failed to decode data in Sprite_Add %s\n", url);
    return 60;
}

void Background_AddCleanup(HTTP_REQ_CONTEXT* context) {
    delete static_cast<BackgroundLoadRequest*>(context->userData);
    context->userData = nullptr;
}
