/*
 * Turns lists of texture pages, page entries, sprites and backgrounds into binary chunks, and
 * parses the text block that declares them. GraphicsBlock reads a block line by line into local
 * vectors, maps names to indices, and hands the vectors to GameBuilder_AddGraphics and then
 * GameBuilder_AddBackgrounds once "end" is read. Those two write tables of references first and
 * the records after them, joined by string labels, so a chunk can point into another one. Sprites
 * and backgrounds refer to page entries by index, so all the calls for one game must use the same
 * entry list in the same order. A name has to be declared before a later line uses it.
 */
#include "GameBuilder_Graphics.h"

#include "GameBuilder_Fonts.h"
#include "GameBuilder_Vector.h"

#include "GameDesc.h"
#include "GameDesc_Model.h"

#include "foundation/PngWrite.h"
#include "foundation/Text_Scramble.h"

#include <map>

namespace {

// The one place that builds this label: TPAG defines it, and SPRT frames and BGND records refer to
// it from other chunks, so both sides have to get the same string for an index.
std::string EntryLabel(size_t i) { return "tpag:" + std::to_string(i); }

}  // namespace

// The pixel 0x80FF4020 becomes the bytes FF 40 20 80. The writer gets a bare pointer and the two
// sizes, so `pixels` must hold width * height words; GameBuilder_AddGraphics checks that before it
// calls this.
std::vector<uint8_t> Png_Encode(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    // 0xAARRGGBB words to R, G, B, A bytes.
    std::vector<uint8_t> rgba;
    rgba.reserve(pixels.size() * 4);
    for (const uint32_t p : pixels)
        rgba.insert(rgba.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                                 static_cast<uint8_t>(p >> 24)});
    return PngWrite_ToMemory(rgba.data(), width, height);
}

// Chunks go into the builder as they are written, and nothing is taken back when a later record is
// refused. After a false return the builder holds a partial result.
bool GameBuilder_AddGraphics(CGameBuilder& b, const std::vector<TexturePageDesc>& pages,
                             const std::vector<PageEntryDesc>& entries, const std::vector<SpriteDesc>& sprites,
                             std::string* error, bool checkPages) {
    // Returns false so that a caller can write `return fail(...)`; `error` may be null, and then
    // the reason is dropped.
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (!entries.empty()) {
        CChunkBuilder& c = b.AddChunk("TPAG");
        c.I32(static_cast<int32_t>(entries.size()));
        // The references come before the labels they name are set, here by the second loop and in
        // other tables of this function by a later pass.
        for (size_t i = 0; i < entries.size(); ++i) c.Ref(EntryLabel(i));
        for (size_t i = 0; i < entries.size(); ++i) {
            const PageEntryDesc& e = entries[i];
            // With `checkPages` off the page number is written as it stands, which lets entries
            // name pages that are not in `pages`.
            if (checkPages && (e.page < 0 || e.page >= static_cast<int32_t>(pages.size())))
                return fail("texture-page entry " + std::to_string(i) + " names page " + std::to_string(e.page));
            c.Label(EntryLabel(i));
            // The order of this list is the record's layout: eleven 16-bit values, 22 bytes, with
            // the page last. The cast to unsigned keeps the bits of a negative value.
            for (int16_t v : {e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight, e.targetX, e.targetY, e.targetWidth,
                              e.targetHeight, e.boundWidth, e.boundHeight, e.page})
                c.U16(static_cast<uint16_t>(v));
        }
        // An odd number of 22-byte records ends two bytes off a 4-byte boundary, so the chunk is
        // padded.
        c.Align(4);
    }
    if (!pages.empty()) {
        CChunkBuilder& c = b.AddChunk("TXTR");
        c.I32(static_cast<int32_t>(pages.size()));
        for (size_t i = 0; i < pages.size(); ++i) c.Ref("txtr:" + std::to_string(i));
        // The small records of flags and reference stay together here; the bulky pixel data
        // follows in a pass of its own.
        for (size_t i = 0; i < pages.size(); ++i) {
            c.Label("txtr:" + std::to_string(i)).U32(pages[i].flags);
            if (pages[i].absent)
                c.U32(0);
            else
                c.Ref("txtrdata:" + std::to_string(i));
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            const TexturePageDesc& p = pages[i];
            if (p.absent) continue;
            // The product is taken in 64 bits so that large sizes can't overflow. Both branches
            // below rely on the count: Png_Encode gets no length, and a reader of a "RAW " block
            // has just the width and height to go by.
            if (static_cast<int64_t>(p.pixels.size()) != int64_t(p.width) * p.height)
                return fail("texture page " + std::to_string(i) + " has the wrong number of pixels");
            // Align comes before Label so that the label names the padded position, not the bytes
            // of padding. An absent page defines no label, which is fine because its record holds
            // 0 instead of a reference.
            c.Align(16).Label("txtrdata:" + std::to_string(i));
            if (p.png) {
                const std::vector<uint8_t> png = Png_Encode(p.width, p.height, p.pixels);
                c.Bytes(png.data(), png.size());
            } else {
                // Sixteen bytes of header, then four per pixel: a 2 x 2 page takes 16 + 16 = 32
                // bytes.
                c.Bytes("RAW ", 4).I32(p.width).I32(p.height).I32(0);
                for (uint32_t px : p.pixels) {
                    // "RAW " pages hold R, G, B, A bytes.
                    c.U8(static_cast<uint8_t>(px >> 16)).U8(static_cast<uint8_t>(px >> 8)).U8(static_cast<uint8_t>(px));
                    c.U8(static_cast<uint8_t>(px >> 24));
                }
            }
        }
    }
    if (!sprites.empty()) {
        CChunkBuilder& c = b.AddChunk("SPRT");
        c.I32(static_cast<int32_t>(sprites.size()));
        for (size_t i = 0; i < sprites.size(); ++i) {
            // An absent sprite still takes a slot, so the indices of the sprites after it don't
            // shift.
            if (sprites[i].present)
                c.Ref("sprt:" + std::to_string(i));
            else
                c.U32(0);
        }
        for (size_t i = 0; i < sprites.size(); ++i) {
            const SpriteDesc& s = sprites[i];
            if (!s.present) continue;
            // The index given out is the slot in the table, counting absent sprites: with slot 0
            // absent, the first present sprite is registered as 1.
            b.NameResource(s.name, "sprite", static_cast<int32_t>(i));
            c.Label("sprt:" + std::to_string(i)).Text(s.name).I32(s.width).I32(s.height);
            // The order is left, right, bottom, top, unlike the order of the fields in SpriteDesc.
            c.I32(s.bboxLeft).I32(s.bboxRight).I32(s.bboxBottom).I32(s.bboxTop);
            // The flags are bools widened to 32-bit words, 0 or 1.
            c.I32(s.transparent).I32(s.smooth).I32(s.preload).I32(s.bboxMode).I32(s.precise);
            c.I32(s.originX).I32(s.originY);
            // The extended form puts -1 where a plain record has its frame count, which no real
            // count can equal. The record ends inside this branch, so `frames` and `masks` of such
            // a sprite are not written.
            if (s.extendedKind != 0) {
                c.I32(-1).I32(0).I32(s.extendedKind).I32(0);
                if (s.extendedKind == 1 && !s.vectorBlock.empty()) {
                    c.Bytes(s.vectorBlock.data(), s.vectorBlock.size());
                } else if (s.extendedKind == 1) {
                    // An empty block: no tables, items, frames or masks.
                    for (int k = 0; k < 10; ++k) c.I32(0);
                } else if (s.extendedKind == 2 && !s.skeletonJson.empty()) {
                    // The skeleton block: lengths, page size, the scrambled texts, the page.
                    std::string json = s.skeletonJson, atlas = s.skeletonAtlas;
                    Text_Scramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
                    Text_Scramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
                    c.I32(static_cast<int32_t>(json.size())).I32(static_cast<int32_t>(atlas.size()));
                    c.I32(static_cast<int32_t>(s.skeletonPng.size()));
                    c.I32(s.skeletonPageWidth).I32(s.skeletonPageHeight);
                    c.Bytes(json.data(), json.size()).Bytes(atlas.data(), atlas.size());
                    c.Bytes(s.skeletonPng.data(), s.skeletonPng.size());
                    // The texts and the PNG can have any length, so the next record needs the
                    // padding.
                    c.Align(4);
                }
                continue;
            }
            c.I32(static_cast<int32_t>(s.frames.size()));
            for (int32_t f : s.frames) {
                // A frame without an entry is written as 0 rather than left out, so the frames
                // after it keep their numbers and the count above stays right.
                if (f < 0) {
                    c.U32(0);
                    continue;
                }
                // This check doesn't depend on `checkPages`: an index past the end would refer to
                // a label that the TPAG pass never set.
                if (f >= static_cast<int32_t>(entries.size()))
                    return fail("sprite " + s.name + " names texture-page entry " + std::to_string(f));
                c.Ref(EntryLabel(static_cast<size_t>(f)));
            }
            // The number of masks is independent of the number of frames; one mask may stand
            // beside several frames.
            c.I32(static_cast<int32_t>(s.masks.size()));
            // Bits are rounded up to whole bytes: a width of 10 gives (10 + 7) / 8 = 2 bytes a
            // row.
            const int32_t rowBytes = (s.width + 7) / 8;
            for (const std::vector<uint8_t>& m : s.masks) {
                if (static_cast<int64_t>(m.size()) != int64_t(s.width) * s.height)
                    return fail("sprite " + s.name + " has a mask of the wrong size");
                for (int32_t y = 0; y < s.height; ++y) {
                    // Each row starts on a new byte, with its unused low bits left 0. The leftmost
                    // cell is the highest bit: x = 9 sets 0x80 >> 1 = 0x40 in byte 1.
                    std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
                    for (int32_t x = 0; x < s.width; ++x)
                        if (m[static_cast<size_t>(y) * s.width + x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    c.Bytes(row.data(), row.size());
                }
            }
            // Mask rows are byte-sized, so the end is padded to four bytes before the next
            // sprite's record.
            c.Align(4);
        }
    }
    return true;
}

// Needs the number of entries, not the entries, because it refers to them by label. The labels
// come from GameBuilder_AddGraphics, so that must be given the same list for the references to
// have a target. An empty list succeeds without adding a chunk.
bool GameBuilder_AddBackgrounds(CGameBuilder& b, size_t entryCount, const std::vector<BackgroundDesc>& backgrounds,
                                std::string* error) {
    if (backgrounds.empty()) return true;
    CChunkBuilder& c = b.AddChunk("BGND");
    c.U32(static_cast<uint32_t>(backgrounds.size()));
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        if (backgrounds[i].present)
            c.Ref("bgnd:" + std::to_string(i));
        else
            c.U32(0);
    }
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        const BackgroundDesc& g = backgrounds[i];
        if (!g.present) continue;
        // As with sprites, the index is the slot, and absent backgrounds count.
        b.NameResource(g.name, "background", static_cast<int32_t>(i));
        c.Label("bgnd:" + std::to_string(i)).Text(g.name).U32(g.transparent).U32(g.smooth).U32(g.preload);
        // A negative entry means no image and is written as 0; testing it first also makes the
        // cast to size_t below valid.
        if (g.entry < 0) {
            c.U32(0);
        } else if (static_cast<size_t>(g.entry) < entryCount) {
            c.Ref(EntryLabel(static_cast<size_t>(g.entry)));
        } else {
            if (error != nullptr) *error = "background " + g.name + " names texture-page entry " + std::to_string(g.entry);
            return false;
        }
    }
    return true;
}

// ---- The "graphics" block ----
//
//   graphics
//     page NAME W H [png] [colour=0xAARRGGBB]      a texture page (filled with the colour)
//     image FILE W H [colour=0xAARRGGBB]           a PNG file beside the game (filled with the
//                                                  colour; rect lines name it by FILE)
//     rect NAME X Y W H 0xAARRGGBB                 fills a rectangle of a page or image
//     entry NAME PAGE SX SY SW SH [TX TY TW TH BW BH]   a texture-page entry (target and
//                                                  bound default to the source size)
//     sprite NAME W H [origin=X,Y] [frames=E,E,...] [kind=1|2] [mask=solid]
//     vector NAME [origin=X,Y] [precise] [version=] [bounds=] ... endvector
//                                                  a vector sprite (GameBuilder_Vector.h)
//     qvs FILE [version=] [bounds=] ... endvector  the same block as a ".qvs" file beside the game
//     background NAME [entry=E] [transparent] [smooth] [no_preload] [absent]
//     font, glyph and codes lines: the font chunk (GameBuilder_Fonts.h)
//   end
namespace {

// DescNumberOrConstant is asked only when GameDesc_Number refuses the word, so a plain number
// takes precedence.
bool Num(const std::string& w, int64_t& v) { return GameDesc_Number(w, v) || DescNumberOrConstant(w, v); }

// The skeleton of a kind-2 sprite from NAME.json and NAME.atlas (files of the description) and
// the atlas's first page (an image of this block or a file of the description).
bool SkeletonFromFiles(const CGameBuilder& builder, const std::vector<std::pair<std::string, TexturePageDesc>>& images,
                       const std::string& jsonName, SpriteDesc* s, std::string* why) {
    // Copies the contents of the first file with exactly this name; `out` is left alone when there
    // is none.
    auto file = [&](const std::string& name, std::string* out) {
        for (const auto& [n, contents] : builder.Files())
            if (n == name) {
                *out = contents;
                return true;
            }
        return false;
    };
    // For "a/b.json" the base is "a/b" and the folder "a/". The atlas is looked up as base +
    // ".atlas", and the page image in the same folder.
    const size_t dot = jsonName.find_last_of('.');
    const std::string base = dot == std::string::npos ? jsonName : jsonName.substr(0, dot);
    const size_t slash = jsonName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : jsonName.substr(0, slash + 1);
    // The comma expression stores the reason and then yields false as the return value.
    if (!file(jsonName, &s->skeletonJson)) return (*why = "no file " + jsonName), false;
    if (!file(base + ".atlas", &s->skeletonAtlas)) return (*why = "no file " + base + ".atlas"), false;
    // The atlas's first line that is not blank names its first page's image.
    std::string page;
    size_t at = 0;
    // Ends at the first line with a visible character: from "\n hero.png\r\n" it skips the empty
    // line and gets "hero.png". Trimming \r lets files with Windows line ends work.
    while (at < s->skeletonAtlas.size() && page.empty()) {
        size_t end = s->skeletonAtlas.find('\n', at);
        if (end == std::string::npos) end = s->skeletonAtlas.size();
        const std::string line = s->skeletonAtlas.substr(at, end - at);
        const size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos) page = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        // After a last line without a newline this passes the end of the text, which stops the
        // loop.
        at = end + 1;
    }
    if (page.empty()) return (*why = base + ".atlas names no page"), false;
    // Images of the block are looked at before files, so an image declared above the sprite line
    // wins over a file of that name. The pixels are encoded as they are now; rect lines further
    // down don't reach this copy.
    for (const auto& [n, image] : images)
        if (n == folder + page) {
            const std::vector<uint8_t> png = Png_Encode(image.width, image.height, image.pixels);
            s->skeletonPng.assign(png.begin(), png.end());
            s->skeletonPageWidth = image.width;
            s->skeletonPageHeight = image.height;
        }
    if (s->skeletonPng.empty()) {
        // The 24 bytes are what the size needs: in a PNG, the width is at bytes 16 to 19 and the
        // height at 20 to 23, after the signature and the head of the first block. Both are
        // big-endian, so 00 00 01 00 reads as 256.
        if (!file(folder + page, &s->skeletonPng) || s->skeletonPng.size() < 24)
            return (*why = "no page image " + folder + page), false;
        // The size from the PNG's header.
        auto be = [&](size_t i) {
            const auto* p = reinterpret_cast<const uint8_t*>(s->skeletonPng.data()) + i;
            return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        };
        s->skeletonPageWidth = be(16);
        s->skeletonPageHeight = be(20);
    }
    // Set last, so a failed load doesn't turn the sprite into a skeleton.
    s->extendedKind = 2;
    return true;
}

// Collects the whole block before it writes chunks, so a bad line stops the build before a chunk
// is added. The exception is "qvs", whose file goes to the builder at once.
bool GraphicsBlock(CGameBuilder& builder, const std::vector<std::string>&, CDescReader& reader, std::string* error) {
    std::vector<TexturePageDesc> pages;
    std::vector<PageEntryDesc> entries;
    std::vector<SpriteDesc> sprites;
    std::vector<BackgroundDesc> backgrounds;
    std::map<std::string, int32_t> pageIndex, entryIndex;
    // Images written as files beside the game, in the order declared.
    std::vector<std::pair<std::string, TexturePageDesc>> images;
    FontBlockState fonts;
    std::string line;
    std::vector<std::string> w;
    auto fail = [&](const std::string& reason) {
        // The line number is the reader's current one, so a failure found after "end" is reported
        // at the end of the block.
        if (error != nullptr) *error = DescError(reader.LineNumber(), reason);
        return false;
    };
    // Reads `count` words starting at `from`, and fails if one is missing or isn't a number. `out`
    // is cleared first; the branches below share `n`, so its values last until the next call.
    auto nums = [&](size_t from, size_t count, std::vector<int64_t>& out) {
        out.clear();
        for (size_t i = from; i < from + count; ++i) {
            int64_t v = 0;
            if (i >= w.size() || !Num(w[i], v)) return false;
            out.push_back(v);
        }
        return true;
    };
    std::vector<int64_t> n;
    while (true) {
        if (!reader.NextLine(line)) return fail("graphics: missing end");
        std::string why;
        if (!GameDesc_SplitLine(line, w, &why)) return fail(why);
        if (w.empty()) continue;
        if (w[0] == "end") break;
        if (w[0] == "page" || w[0] == "image") {
            // A page is a texture of the game; an image beside the game may be larger than any
            // texture (sprites added from files are cut from it).
            const int64_t largest = w[0] == "page" ? 4096 : 16384;
            // The limits keep the sizes within int32_t and the pixel count small enough to index:
            // at most 16384 * 16384 = 268435456.
            if (w.size() < 4 || !nums(2, 2, n) || n[0] < 1 || n[1] < 1 || n[0] > largest || n[1] > largest)
                return fail(w[0] + " NAME W H [png] [colour=0xAARRGGBB]");
            TexturePageDesc p;
            p.width = static_cast<int32_t>(n[0]);
            p.height = static_cast<int32_t>(n[1]);
            uint32_t fill = 0;
            for (size_t i = 4; i < w.size(); ++i) {
                int64_t v = 0;
                if (w[i] == "png")
                    p.png = true;
                else if (w[i].rfind("colour=", 0) == 0 && Num(w[i].substr(7), v))
                    fill = static_cast<uint32_t>(v);
                else
                    return fail("page: unknown part " + w[i]);
            }
            p.pixels.assign(static_cast<size_t>(p.width) * p.height, fill);
            // An image never enters `pages` or `pageIndex`, so entry lines can't name it.
            if (w[0] == "image") {
                images.emplace_back(w[1], std::move(p));
                continue;
            }
            // The index is the size before the push. Using a name again makes it mean the newer
            // page, while entries already read keep the index of the older one.
            pageIndex[w[1]] = static_cast<int32_t>(pages.size());
            pages.push_back(std::move(p));
        } else if (w[0] == "rect") {
            TexturePageDesc* image = nullptr;
            for (auto& [file, pixels] : images)
                if (file == w[1]) image = &pixels;
            if (w.size() != 7 || (pageIndex.count(w[1]) == 0 && image == nullptr) || !nums(2, 5, n))
                return fail("rect PAGE X Y W H COLOUR");
            // An image is preferred to a page of the same name.
            TexturePageDesc& p = image != nullptr ? *image : pages[pageIndex[w[1]]];
            // Cells outside the page are skipped, so a rectangle may hang over an edge: X = -2
            // with W = 4 fills columns 0 and 1. The colour replaces the pixel, alpha included,
            // without blending.
            for (int64_t y = n[1]; y < n[1] + n[3]; ++y)
                for (int64_t x = n[0]; x < n[0] + n[2]; ++x)
                    if (x >= 0 && y >= 0 && x < p.width && y < p.height)
                        p.pixels[static_cast<size_t>(y * p.width + x)] = static_cast<uint32_t>(n[4]);
        } else if (w[0] == "entry") {
            // Seven words give four numbers, thirteen give ten; the test on n.size() below relies
            // on this.
            if ((w.size() != 7 && w.size() != 13) || pageIndex.count(w[2]) == 0 || !nums(3, w.size() - 3, n))
                return fail("entry NAME PAGE SX SY SW SH [TX TY TW TH BW BH]");
            PageEntryDesc e;
            e.page = static_cast<int16_t>(pageIndex[w[2]]);
            e.sourceX = static_cast<int16_t>(n[0]);
            e.sourceY = static_cast<int16_t>(n[1]);
            // In the short form the target position stays 0,0, so the source fills its whole
            // bounding area.
            e.sourceWidth = e.targetWidth = e.boundWidth = static_cast<int16_t>(n[2]);
            e.sourceHeight = e.targetHeight = e.boundHeight = static_cast<int16_t>(n[3]);
            if (n.size() == 10) {
                e.targetX = static_cast<int16_t>(n[4]);
                e.targetY = static_cast<int16_t>(n[5]);
                e.targetWidth = static_cast<int16_t>(n[6]);
                e.targetHeight = static_cast<int16_t>(n[7]);
                e.boundWidth = static_cast<int16_t>(n[8]);
                e.boundHeight = static_cast<int16_t>(n[9]);
            }
            entryIndex[w[1]] = static_cast<int32_t>(entries.size());
            entries.push_back(e);
        } else if (w[0] == "sprite") {
            if (w.size() < 4 || !nums(2, 2, n))
                return fail(
                    "sprite NAME W H [origin=X,Y] [frames=E,...] [kind=K] [skeleton=F.json] [mask=solid] [precise]");
            SpriteDesc s;
            s.name = w[1];
            s.width = static_cast<int32_t>(n[0]);
            s.height = static_cast<int32_t>(n[1]);
            // The box defaults to the full sprite with inclusive edges: a width of 32 gives a
            // right edge of 31.
            s.bboxRight = s.width - 1;
            s.bboxBottom = s.height - 1;
            bool solidMask = false;
            // Options apply from left to right, so a later one overrides an earlier one, for
            // example "kind=" after "skeleton=".
            for (size_t i = 4; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                const std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
                int64_t a = 0, c = 0;
                if (key == "origin" && value.find(',') != std::string::npos &&
                    Num(value.substr(0, value.find(',')), a) && Num(value.substr(value.find(',') + 1), c)) {
                    s.originX = static_cast<int32_t>(a);
                    s.originY = static_cast<int32_t>(c);
                } else if (key == "frames") {
                    size_t start = 0;
                    // "a,none,b" gives the index of a, then -1, then the index of b. Without a
                    // further comma, substr gets a count past the end and takes the rest, and the
                    // break ends the loop.
                    while (start <= value.size()) {
                        const size_t comma = value.find(',', start);
                        const std::string name = value.substr(start, comma - start);
                        if (name == "none")
                            s.frames.push_back(-1);
                        else if (entryIndex.count(name) != 0)
                            s.frames.push_back(entryIndex[name]);
                        else
                            return fail("sprite " + s.name + ": no entry " + name);
                        if (comma == std::string::npos) break;
                        start = comma + 1;
                    }
                } else if (key == "kind" && Num(value, a)) {
                    s.extendedKind = static_cast<int32_t>(a);
                } else if (key == "skeleton") {
                    std::string why;
                    if (!SkeletonFromFiles(builder, images, value, &s, &why))
                        return fail("sprite " + s.name + ": " + why);
                } else if (w[i] == "mask=solid") {
                    solidMask = true;
                } else if (w[i] == "precise") {
                    s.precise = true;
                } else {
                    return fail("sprite: unknown part " + w[i]);
                }
            }
            // Made after the options are read, as one mask with all cells set, whatever the number
            // of frames.
            if (solidMask) s.masks.push_back(std::vector<uint8_t>(static_cast<size_t>(s.width) * s.height, 1));
            sprites.push_back(std::move(s));
        } else if (w[0] == "vector" || w[0] == "qvs") {
            if (w.size() < 2) return fail(w[0] + " NAME [options], then the lines of the block up to endvector");
            std::vector<uint8_t> block;
            std::string why;
            // Takes the lines of the block from the same reader, so the main loop goes on after
            // "endvector".
            if (!GameDesc_VectorBlock(w, reader, &block, &why)) return fail(why);
            if (w[0] == "qvs") {
                if (!builder.AddFile(w[1], std::string(block.begin(), block.end()), &why)) return fail(why);
                continue;
            }
            SpriteDesc s;
            s.name = w[1];
            s.extendedKind = 1;
            s.precise = false;
            // Picks out just the origin and "precise". Other words pass without complaint, since
            // the full line has already gone to GameDesc_VectorBlock.
            for (size_t i = 2; i < w.size(); ++i) {
                const std::string& o = w[i];
                int64_t a = 0, c = 0;
                const size_t comma = o.find(',');
                // In "origin=4,8" the comma is at 8, so the first number is the 8 - 7 = 1
                // character after the prefix.
                if (o.rfind("origin=", 0) == 0 && comma != std::string::npos && Num(o.substr(7, comma - 7), a) &&
                    Num(o.substr(comma + 1), c)) {
                    s.originX = static_cast<int32_t>(a);
                    s.originY = static_cast<int32_t>(c);
                } else if (o == "precise") {
                    s.precise = true;
                }
            }
            s.vectorBlock = std::move(block);
            sprites.push_back(std::move(s));
        } else if (w[0] == "background") {
            if (w.size() < 2) return fail("background NAME [entry=E] [transparent] [smooth] [no_preload] [absent]");
            BackgroundDesc g;
            g.name = w[1];
            for (size_t i = 2; i < w.size(); ++i) {
                // An unknown entry name fails this test and falls through to the last branch,
                // which is why its message mentions both causes.
                if (w[i].rfind("entry=", 0) == 0 && entryIndex.count(w[i].substr(6)) != 0)
                    g.entry = entryIndex[w[i].substr(6)];
                else if (w[i] == "transparent")
                    g.transparent = true;
                else if (w[i] == "smooth")
                    g.smooth = true;
                else if (w[i] == "no_preload")
                    g.preload = false;
                else if (w[i] == "absent")
                    g.present = false;
                else
                    return fail("background " + g.name + ": unknown part " + w[i] + " (or no such entry)");
            }
            backgrounds.push_back(std::move(g));
        } else {
            // Words not known here go to the font parser, with the pages, entries and entry names
            // read so far.
            std::string why;
            if (!GameDesc_FontLine(w, fonts, pages, entries, entryIndex, &why)) return fail(why);
        }
    }
    std::string why;
    // The || stops at the first failure, so `why` holds its reason. Backgrounds come second, with
    // the size of the same entry list.
    if (!GameBuilder_AddGraphics(builder, pages, entries, sprites, &why) ||
        !GameBuilder_AddBackgrounds(builder, entries.size(), backgrounds, &why))
        return fail(why);
    // Encoded only now because rect lines may paint an image up to the end of the block. An image
    // is written as PNG with or without the "png" word.
    for (const auto& [file, image] : images) {
        const std::vector<uint8_t> png = Png_Encode(image.width, image.height, image.pixels);
        if (!builder.AddFile(file, std::string(png.begin(), png.end()), &why)) return fail(why);
    }
    if (!fonts.fonts.empty()) GameBuilder_AddFonts(builder, fonts.fonts, fonts.codes);
    return true;
}

}  // namespace

void GameDesc_AddGraphicsDirectives() {
    // Repeated calls register the directive once; the flag is not guarded by a lock.
    static bool registered = false;
    if (registered) return;
    registered = true;
    GameDesc_AddDirective("graphics", GraphicsBlock);
}
