/*
 * Makes textures from the pages of a game file and rewrites the file's texture-page entries in
 * memory, so that each page number becomes a texture index. All page records are checked before
 * the first texture is made, and the work is done once until TPage_Reset. It also gives entries
 * integer handles above the range of texture indices, so that a single number can stand for
 * either.
 */
#include "graphics/TPage.h"

#include "foundation/Console.h"
#include "foundation/GameFile_Reader.h"
#include "graphics/Texture_Table.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The two directions of one mapping, which grow and are cleared together: the entry at position i
// has handle kTextureIndexLimit + 1 + i.
std::vector<TPageEntry*> s_handles;
std::unordered_map<const TPageEntry*, int64_t> s_handleOf;
std::vector<int32_t> s_pages;
bool s_loaded = false;

// The entries of the texture-page entry chunk, each checked to lie inside the file.
bool ReadEntries(const CGameFileReader& file, const GameFileChunk& tpag, std::vector<uint64_t>& out) {
    CChunkReader cr(file, tpag);
    int32_t count = 0;
    if (!cr.I32(0, count, "entry count")) return false;
    // A negative count is refused before the cast would turn it into a huge unsigned one.
    if (count < 0 || !cr.Has(4, 4ull * static_cast<uint64_t>(count)))
        return cr.Fail(0, "%d texture-page entries do not fit the chunk", count);
    out.reserve(static_cast<size_t>(count));
    const CFileRecord list = cr.Payload();
    for (int32_t i = 0; i < count; ++i) {
        CFileRecord entry;
        if (!cr.Follow(list, 4 + 4ull * static_cast<uint64_t>(i), sizeof(TPageEntry), "texture-page entry", entry))
            return false;
        out.push_back(entry.Offset());
    }
    return true;
}

}  // namespace

// An entry gets its handle on first request and the same one after that: the first is
// kTextureIndexLimit + 1, the next one more. Null gives -1, which stands for no entry.
int64_t TPageEntry_Handle(const TPageEntry* entry) {
    if (entry == nullptr) return -1;
    auto it = s_handleOf.find(entry);
    if (it != s_handleOf.end()) return it->second;
    const int64_t handle = kTextureIndexLimit + 1 + static_cast<int64_t>(s_handles.size());
    s_handles.push_back(const_cast<TPageEntry*>(entry));
    s_handleOf.emplace(entry, handle);
    return handle;
}

TPageEntry* TPageEntry_FromHandle(int64_t handle) {
    const int64_t i = handle - (kTextureIndexLimit + 1);
    if (i < 0 || i >= static_cast<int64_t>(s_handles.size())) return nullptr;
    return s_handles[static_cast<size_t>(i)];
}

// 0 to kTextureIndexLimit inclusive is a texture index; anything else is looked up as a handle,
// and an unknown one gives a null entry.
TextureValue TextureValue_Resolve(int64_t value) {
    TextureValue t;
    if (value >= 0 && value <= kTextureIndexLimit)
        t.index = static_cast<int32_t>(value);
    else
        t.entry = TPageEntry_FromHandle(value);
    return t;
}

// Numbering starts over afterwards, so an old handle could then name a different entry and must
// not be kept.
void TPageEntry_ForgetHandles() {
    s_handles.clear();
    s_handleOf.clear();
}

bool TPage_LoadTextures(const CGameFileReader& file, const GameFileChunk& chunk, const GameFileChunk* tpag) {
    CChunkReader cr(file, chunk);
    if (s_loaded) {
        // The entries were rewritten by the first texture chunk: rewriting them again would
        // turn texture indices into other textures.
        g_pRunnerLog->Output("A second texture chunk is ignored\n");
        return true;
    }
    int32_t count = 0;
    if (!cr.I32(0, count, "page count")) return false;
    if (count < 0 || !cr.Has(4, 4ull * static_cast<uint64_t>(count)))
        return cr.Fail(0, "%d texture pages do not fit the chunk", count);
    std::vector<uint64_t> entries;
    if (tpag != nullptr && !ReadEntries(file, *tpag, entries)) return false;
    // Check every page record and its data before anything is made.
    struct Page {
        uint32_t flags, data;
    };
    std::vector<Page> pages(static_cast<size_t>(count));
    const CFileRecord list = cr.Payload();
    for (int32_t i = 0; i < count; ++i) {
        CFileRecord rec;
        if (!cr.Follow(list, 4 + 4ull * static_cast<uint64_t>(i), 8, "texture page", rec)) return false;
        pages[i] = {rec.U32(0), rec.U32(4)};
        // Zero means a page without data and is allowed here.
        if (pages[i].data != 0 && pages[i].data >= file.Size())
            return cr.FailAt(rec.At(4), "texture page data outside the file");
    }
    // Set only once all checks have passed, so a chunk that was refused does not block a later
    // load.
    s_loaded = true;
    s_pages.assign(static_cast<size_t>(count), -1);
    for (int32_t i = 0; i < count; ++i) {
        // A page's data runs at most to the end of the file: the decoders stop at their own end.
        CPatchableBlock block;
        uint8_t* data = nullptr;
        int32_t size = 0;
        // A page without data still goes through Texture_CreateFromPage, with null and size 0, so
        // that page numbers keep matching positions in s_pages.
        if (pages[i].data != 0 && file.PatchableTail(pages[i].data, block)) {
            const uint64_t left = block.End() - block.Start();
            // The size is a signed 32-bit number, so a longer tail is capped at 0x7FFFFFFF.
            size = static_cast<int32_t>(left > 0x7FFFFFFF ? 0x7FFFFFFF : left);
            data = block.Bytes(pages[i].data, static_cast<uint64_t>(size));
        }
        s_pages[i] = Texture_CreateFromPage(data, data != nullptr ? size : 0, pages[i].flags & 1);
    }
    if (tpag == nullptr) return true;
    // Each entry is rewritten once, however many offsets name it.
    std::unordered_set<uint64_t> done;
    CPatchableBlock whole;
    file.PatchableTail(0, whole);
    for (uint64_t at : entries) {
        // If page 0 became texture 5, a second pass would read that 5 as a page number.
        if (!done.insert(at).second) continue;
        uint8_t* bytes = whole.Bytes(at, sizeof(TPageEntry));
        if (bytes == nullptr) continue;
        TPageEntry* e = reinterpret_cast<TPageEntry*>(bytes);
        const int32_t p = e->texture;
        // A page whose texture index is -1 stores -1 in the 16-bit field too, as the mask gives
        // 0xFFFF. An entry with a page number out of range is logged and left unchanged.
        if (p >= 0 && p < count)
            e->texture = static_cast<int16_t>(s_pages[p] & 0xFFFF);
        else
            g_pRunnerLog->Output("what!!!!\n");
    }
    return true;
}

int32_t TPage_PageCount() { return static_cast<int32_t>(s_pages.size()); }

int32_t TPage_PageTexture(int32_t page) {
    return page >= 0 && page < static_cast<int32_t>(s_pages.size()) ? s_pages[page] : -1;
}

// Lets the next texture chunk load again; the textures themselves are not freed here.
void TPage_Reset() {
    s_pages.clear();
    s_loaded = false;
    TPageEntry_ForgetHandles();
}
