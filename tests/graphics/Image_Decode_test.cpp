// Image decoding on checked-in fixtures (made by fixtures/make_fixtures.py) and on files libpng's
// and giflib's encoders write at test time (every PNG row filter, Adam7, growing GIF codes,
// transparency and frames), the PNG writer read back by an independent decoder, and the platform
// and 32-bit bitmaps.
#include <gtest/gtest.h>

#include "foundation/FileSandbox_fixture.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"
#include "graphics/Bitmap.h"
#include "graphics/Bitmap32.h"
#include "graphics/Image_Decode.h"
#include "graphics/Image_PNGWrite.h"
#include "graphics/Texture_Data.h"
#include "support/ImageEncode.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The path is fixed under the source tree, so the tests run from any working directory. A file
// that cannot be opened reads as an empty vector without an error here; the caller's decode or
// comparison then has to show it.
std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/tests/graphics/fixtures/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Decodes a PNG through the process-wide reader and copies its pixels.
std::vector<uint32_t> Png(const std::vector<uint8_t>& data, int32_t* w, int32_t* h) {
    const uint32_t* p = PNG_Load(data.data(), data.size(), w, h, 0);
    // The pixels belong to the reader and are gone after PNG_Free, so they are copied first. The
    // free also matters for the next call: while an image is held, PNG_Load returns it again
    // whatever data it is given.
    std::vector<uint32_t> out;
    if (p != nullptr) out.assign(p, p + static_cast<size_t>(*w) * *h);
    PNG_Free();
    return out;
}

using Pixels = std::vector<uint32_t>;

// Writes the most significant byte first, the order PNG uses for its integers: 32768 (0x00008000)
// becomes 00 00 80 00.
void PutBigEndian(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The PNG with other sizes in its header, whose checksum is made to match.
std::vector<uint8_t> WithPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    // The header chunk follows the 8-byte signature: length at 8, type at 12, width at 16, height
    // at 20, five bytes of format at 24 and the checksum at 29. The data must therefore hold at
    // least 33 bytes. It is taken by value, so the caller's fixture stays as it was.
    PutBigEndian(&png[16], width);
    PutBigEndian(&png[20], height);
    // The checksum covers the 4 type bytes and the 13 data bytes but not the length, hence 17
    // bytes from offset 12. It has to be computed after both sizes are written; with a stale one
    // the file could be rejected for its checksum before its sizes are looked at.
    PutBigEndian(&png[29], static_cast<uint32_t>(crc32(0, &png[12], 17)));
    return png;
}

}  // namespace

TEST(ImageDecode, PngColourTypesComeOutAs8BitBGRA) {
    struct Case {
        const char* file;
        int32_t w, h;
        Pixels want;
        const char* why;
    };
    // Wanted pixels are 0xAARRGGBB values, which lie in memory as B, G, R, A on a little-endian
    // machine. The half-transparent green 0x8000FF00 is thus the bytes 00 FF 00 80.
    const Case cases[] = {
        {"palette_trns.png", 2, 1, {0x40FF0000u, 0x8000FF00u}, "a palette's transparency chunk gives the alphas"},
        {"palette.png", 2, 1, {0xFFFF0000u, 0xFF00FF00u}, "without one every pixel is opaque"},
        {"rgb_trns.png", 2, 1, {0xFF0A141Eu, 0xFF28323Cu}, "an RGB image's transparency chunk is not used"},
        {"grey16.png", 2, 1, {0xFF808080u, 0xFFFFFFFFu}, "16-bit channels are cut to 8"},
        {"grey1.png", 4, 1, {0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu}, "1-bit grey grows to 8 bits"},
        {"rgba.png", 2, 2, {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFFFFFFFFu}, "rows top first"},
        {"rgba16.png", 1, 1, {0xFFFF8000u}, "16-bit RGBA"},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(Png(Fixture(c.file), &w, &h), c.want) << c.file << ": " << c.why;
        EXPECT_EQ(w, c.w) << c.file;
        EXPECT_EQ(h, c.h) << c.file;
    }
}

TEST(ImageDecode, PngHoldsOneImageUntilFreed) {
    const std::vector<uint8_t> a = Fixture("palette.png"), b = Fixture("rgba.png");
    int32_t w, h;
    const uint32_t* first = PNG_Load(a.data(), a.size(), &w, &h, 0);
    // The two fixtures share a width of 2 and differ in height, 1 against 2, so the height below
    // is what tells whether the sizes reported belong to the held image or to the new data.
    const uint32_t* second = PNG_Load(b.data(), b.size(), &w, &h, 0);
    EXPECT_EQ(first, second) << "the held image comes back without decoding the new data";
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    PNG_Free();
    // Only after the free does the second file get decoded, which its height of 2 shows.
    EXPECT_TRUE(PNG_LoadForTexture(b.data(), b.size(), &w, &h, 0));
    EXPECT_EQ(h, 2);
}

// Every kind of failure has to look the same to a caller: a null pointer and both sizes set to -1.
// The sizes start at 0 in each round, so the -1 must come from the reader.
TEST(ImageDecode, PngFailuresGiveMinusOne) {
    std::vector<uint8_t> bad = {'n', 'o', 't', ' ', 'p', 'n', 'g', '!', 0, 0};
    std::vector<uint8_t> cut = Fixture("rgba.png");
    // The closing chunk of a PNG takes 12 bytes, so dropping 20 also removes the last 8 bytes of
    // what stands before it, and the image ends early.
    cut.resize(cut.size() - 20);
    // Header sizes with a valid checksum: a side of 32768, and 20000 x 20000 (sides allowed,
    // more than 2^28 pixels, 1.6 GB of pixels that the size check refuses to allocate).
    const std::vector<uint8_t> huge = WithPngSize(Fixture("rgba.png"), 32768, 1);
    const std::vector<uint8_t> many = WithPngSize(Fixture("rgba.png"), 20000, 20000);
    // The as_const calls give all four pointers the same type; without them the braced list would
    // mix const and non-const pointers and not compile.
    for (const std::vector<uint8_t>* data : {&std::as_const(bad), &std::as_const(cut), &huge, &many}) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(PNG_Load(data->data(), data->size(), &w, &h, 0), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        // Freed after a failure too, so that each round starts with a reader that holds nothing.
        PNG_Free();
    }
}

TEST(ImageDecode, JpegComponentsAndErrors) {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> grey = Fixture("grey.jpg");
    // Unlike the PNG reader, this decoder hands over a block of its own for each call, which the
    // caller releases with MemoryManager::Free.
    uint32_t* p = JPEG_Decode(grey.data(), grey.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(p[0], 0xFF808080u);
    MemoryManager::Free(p);
    std::vector<uint8_t> colour = Fixture("colour.jpg");
    p = JPEG_Decode(colour.data(), colour.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    // JPEG is lossy, so red and green may be off by up to 3 from the source. Alpha is not stored
    // in the file and must be exactly 255.
    EXPECT_NEAR(static_cast<int>((p[5] >> 16) & 0xFF), 0xC8, 3);
    EXPECT_NEAR(static_cast<int>((p[5] >> 8) & 0xFF), 0x32, 3);
    EXPECT_EQ(p[5] >> 24, 0xFFu);
    MemoryManager::Free(p);
    // A stream cut in its entropy-coded data, or with a damaged header, returns null instead of
    // ending the process.
    std::vector<uint8_t> cut(colour.begin(), colour.begin() + static_cast<long>(colour.size() / 2));
    // What comes back for the cut stream is not compared; the point is that the call returns at
    // all, and the result goes to Free whether or not it is null.
    p = JPEG_Decode(cut.data(), cut.size(), &w, &h);
    MemoryManager::Free(p);
    std::vector<uint8_t> broken = colour;
    // Bytes 0 and 1, the start-of-image marker, stay intact, so the data still begins like a JPEG
    // and the failure comes from the segments after it.
    for (size_t i = 2; i < 40 && i < broken.size(); ++i) broken[i] = 0xFF;
    EXPECT_EQ(JPEG_Decode(broken.data(), broken.size(), &w, &h), nullptr);
    const uint8_t header[] = {0xFF, 0xD8, 0xFF};
    EXPECT_EQ(JPEG_Decode(header, sizeof header, &w, &h), nullptr);
}

TEST(ImageDecode, GifTransparencyOffsetAndLocalMap) {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> t5 = Fixture("transparent5.gif");
    uint32_t* p = GIF_Decode(t5.data(), t5.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    // A transparent pixel keeps the colour of its map entry and loses only its alpha: the four
    // pixels of index 5 come out as 0x0000FFFF, not as 0.
    EXPECT_EQ((Pixels{p, p + 8}), (Pixels{0x0000FFFFu, 0xFFFF0000u, 0x0000FFFFu, 0xFF00FF00u, 0xFF0000FFu, 0x0000FFFFu,
                                          0xFFFFFF00u, 0x0000FFFFu}))
        << "alpha 0 exactly for index 5";
    MemoryManager::Free(p);
    std::vector<uint8_t> offset = Fixture("offset_local.gif");
    p = GIF_Decode(offset.data(), offset.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    const uint32_t a = 0xFF0A141Eu, b = 0xFF28323Cu;
    // The drawn pixels are positions 9, 10, 13 and 14 of a screen 4 wide, that is columns 1 and 2
    // of rows 2 and 3. The rest of the screen is 0 in colour as well as in alpha.
    EXPECT_EQ((Pixels{p, p + 16}), (Pixels{0, 0, 0, 0, 0, 0, 0, 0, 0, a, b, 0, 0, b, a, 0}))
        << "the first image at its offset on a transparent screen, through its local map";
    MemoryManager::Free(p);
    // The GIF signature and screen descriptor take 13 bytes, so only 17 bytes of what follows them
    // remain.
    std::vector<uint8_t> cut(t5.begin(), t5.begin() + 30);
    p = GIF_Decode(cut.data(), cut.size(), &w, &h);
    MemoryManager::Free(p);  // whatever arrived: never a read past the data
    const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    EXPECT_EQ(GIF_Decode(junk, sizeof junk, &w, &h), nullptr) << "a 65535 x 65535 screen is refused";
}

// The smallest useful record: a 4 x 4 picture is a single block of 16 bytes behind a 128-byte
// header, so 144 bytes are exactly enough and 143 must be refused.
TEST(ImageDecode, DdsRecordsAreSizeChecked) {
    std::vector<uint8_t> dds(128 + 16, 0);
    const uint32_t words[] = {0x20534444, 124, 0, 4, 4};
    std::memcpy(dds.data(), words, sizeof words);
    const uint32_t pf[] = {32, 4, 0x35545844};
    // The pixel format record starts at byte 76: the 4 bytes of the magic number and 72 bytes of
    // header fields come before it.
    std::memcpy(dds.data() + 76, pf, sizeof pf);
    TextureDataImage image;
    EXPECT_TRUE(TextureData_Decode(dds.data(), dds.size(), false, &image));
    EXPECT_EQ(image.kind, 5);
    dds.resize(dds.size() - 1);
    EXPECT_FALSE(TextureData_Decode(dds.data(), dds.size(), false, &image)) << "one byte short of its blocks";
}

class PngWriterTest : public FileSandboxTest {};

TEST_F(PngWriterTest, WritesAFileAnotherDecoderReads) {
    // The writer takes its bytes as R, G, B, A, not in the 0xAARRGGBB words the decoders give. The
    // last pixel, 250 251 252 0, must come back as fafbfc00: colour is kept even where alpha is 0.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 128, 1, 2, 3, 4, 250, 251, 252, 0};
    ASSERT_TRUE(write_png_file("shots/two.png", pixels, 2, 2));
    const std::string path = save + "/shots/two.png";
    // The command goes through the shell, so both paths are quoted against spaces. It needs
    // python3 on the search path.
    const std::string cmd = "python3 '" + std::string(KORVANE_SOURCE_DIR) + "/tests/graphics/fixtures/png_pixels.py' '" +
                            path + "'";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buffer[512] = {};
    std::string out;
    while (fgets(buffer, sizeof buffer, f) != nullptr) out += buffer;
    // The output is read to its end before the pipe is closed, and pclose then returns the
    // script's exit status, so a script that fails is noticed even if it printed something.
    EXPECT_EQ(pclose(f), 0) << out;
    EXPECT_EQ(out, "2 2 6\nff0000ff 00ff0080 01020304 fafbfc00\n");
    const uint8_t one[] = {9, 8, 7, 6};
    ASSERT_TRUE(write_png_file("one.png", one, 1, 1));
}

TEST_F(PngWriterTest, AFailedWriteKeepsTheOldFile) {
    const uint8_t pixels[] = {1, 2, 3, 4};
    ASSERT_TRUE(write_png_file("keep.png", pixels, 1, 1));
    std::ifstream before(save + "/keep.png", std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(before)), {});
    EXPECT_FALSE(write_png_file("keep.png", pixels, 0, 1));
    // The buffer holds a single pixel, so a width of 40000 has to be refused from the size alone,
    // before any row is read.
    EXPECT_FALSE(write_png_file("keep.png", pixels, 40000, 1));
    std::ifstream after(save + "/keep.png", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), old);
}

TEST(Bitmap, LockLoaderAndFormats) {
    std::unique_ptr<TBitmap> b(TBitmap_Create());
    b->SetPixelFormat(7);
    b->SetWidth(3);
    b->SetHeight(2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // Lock returns the start of the pixels and, through its second argument, the address of the
    // requested row. Three pixels of 4 bytes make a stride of 12 without padding, so row 1 begins
    // 12 bytes in.
    uint8_t* pixels = b->Lock(1, &row, &stride);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(row - pixels, 12);
    EXPECT_EQ(stride, 12);
    // The first and last of the 3 * 2 * 4 = 24 bytes: a fresh bitmap starts zeroed.
    EXPECT_EQ(pixels[0] | pixels[23], 0);
    EXPECT_EQ(TBitmap_FormatFromBitCount(32), 7);
    EXPECT_EQ(TBitmap_FormatFromBitCount(2), 7);
    const uint32_t src[2] = {0x11223344u, 0x55667788u};
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(src, 2, 1));
    // This loader offers one bitmap, at index 0; another index gives null. What it returns is the
    // caller's to delete, hence the unique_ptr around the next call.
    EXPECT_EQ(loader->GetBitmap(1), nullptr);
    std::unique_ptr<TBitmap> copy(loader->GetBitmap(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 2);
    EXPECT_EQ(copy->GetPixelFormat(), 7);
    // The row address and the stride are optional outputs, so null is accepted for either.
    uint8_t* p = copy->Lock(0, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(p, src, 8), 0);
}

TEST(Bitmap32, ConstructorsAndOperations) {
    CBitmap32 filled;
    // A width of 0 is raised to 1, and the colour is read as 0xBBGGRR: 0x0000FF is red and is
    // stored as the opaque 0xFFFF0000.
    filled.InitFilled(0, -5, 0x0000FF);
    EXPECT_EQ(filled.GetWidth(), 1);
    EXPECT_EQ(filled.GetPixels()[0], 0xFFFF0000u);
    CBitmap32 g;
    // Column i of 4 gets 255 * i / 4, so the steps are 0, 63.75, 127.5 and 191.25, rounded to 0,
    // 64, 128 and 191. The end colour itself is not reached.
    g.InitGradient(4, 1, 0x000000, 0xFFFFFF, 0);
    Pixels cols(g.GetPixels(), g.GetPixels() + 4);
    EXPECT_EQ(cols, (Pixels{0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFBFBFBFu})) << "191.25 rounds to 191";
    CBitmap32 sub;
    // Columns 1 to 4 are asked of a source that has 0 to 3. The result is an invalid bitmap, not
    // one clipped to the three columns that exist.
    sub.InitSubRect(g, 1, 0, 4, 1);
    EXPECT_FALSE(sub.IsValid()) << "one pixel beyond the source";
    CBitmap32 r;
    r.InitCopy(g);
    r.Resize(2, 1);
    EXPECT_EQ(r.GetPixels()[1], 0xFF808080u) << "4 to 2 keeps columns 0 and 2";
    // Remove background: the bottom-left colour (magenta) goes clear and takes its left
    // neighbour's colour when that one is opaque.
    CBitmap32 m;
    // Magenta is the same number in either byte order. Pixel 0 is then made opaque in another
    // colour, so pixel 1 has an opaque left neighbour, while pixel 3 is the bottom-left one that
    // defines the background.
    m.InitFilled(3, 2, 0xFF00FF);
    m.GetPixels()[0] = 0xFF112233u;
    m.RemoveBackground();
    EXPECT_EQ(m.GetPixels()[1], 0x00112233u);
    EXPECT_EQ(m.GetPixels()[3] >> 24, 0u);
    // Pixel 0 is the only one that was not background, so both extents read here are 0. The array
    // is allocated for the caller, who deletes it.
    std::unique_ptr<int32_t[]> bounds(m.GetOpaqueBounds());
    EXPECT_EQ(bounds[0], 0);
    EXPECT_EQ(bounds[2], 0);
    CStream s;
    s.WriteInteger(700);
    // Writing leaves the position at the end, so each stream is rewound before it is read.
    s.SetPosition(0);
    CBitmap32 v;
    v.InitFromStream(&s);
    EXPECT_FALSE(v.IsValid()) << "version 700";
    CStream ok;
    ok.WriteInteger(800);
    ok.WriteInteger(1);
    ok.WriteInteger(1);
    ok.WriteInteger(4);
    const uint32_t px = 0x01020304u;
    ok.WriteBuffer(&px, 4);
    ok.SetPosition(0);
    v.InitFromStream(&ok);
    ASSERT_TRUE(v.IsValid());
    EXPECT_EQ(v.GetPixels()[0], px);
    CStream shortRecord;
    shortRecord.WriteInteger(800);
    shortRecord.WriteInteger(2);
    shortRecord.WriteInteger(2);
    shortRecord.WriteInteger(4);
    shortRecord.WriteBuffer(&px, 4);
    shortRecord.SetPosition(0);
    // The record claims 2 x 2 pixels, which need 16 bytes, but announces and carries 4. The same
    // object held a valid image a moment ago, so a failed load must also end that validity.
    v.InitFromStream(&shortRecord);
    EXPECT_FALSE(v.IsValid()) << "a block smaller than its pixels";
}

// ---- Files as libpng and giflib write them ----

namespace {

using image_encode::Noise;

// A PNG source: the packed rows the encoder takes and the pixels the decoder must give.
struct PngSource {
    image_encode::PngSpec spec;
    // One entry for each row, top first, in the file's own sample format: below 8 bits several
    // pixels share a byte, and at 16 bits each sample takes two.
    std::vector<std::vector<uint8_t>> rows;
    Pixels want;
};

// Each argument must be at most 255; a larger one would run into the channel above it.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// KindName uses these values as indices into its table, so a new kind needs its name at the same
// position there.
enum class Kind { Rgba8, Rgb8, Grey8, GreyAlpha8, Palette8, Palette4, Grey2, Rgba16, Grey16 };

const char* KindName(Kind k) {
    static const char* const names[] = {"RGBA 8",    "RGB 8",  "grey 8",  "grey+alpha 8", "palette 8 with tRNS",
                                        "palette 4", "grey 2", "RGBA 16", "grey 16"};
    return names[static_cast<int>(k)];
}

// Builds the encoder's rows and the expected pixels in one pass from the same noise, so the two
// cannot drift apart, then describes the format in the spec. Equal arguments give equal images;
// the filter and the interlacing are left for the caller to set.
PngSource MakePng(Kind kind, uint32_t w, uint32_t h) {
    PngSource s;
    auto& spec = s.spec;
    std::vector<png_color> palette;
    palette.reserve(256);
    // Red and blue wrap modulo 256, and since 37 and 11 are odd no two entries share a value in
    // any channel. Entry 10 is (114, 245, 115), so a wrong index shows in every channel.
    for (int i = 0; i < 256; ++i)
        palette.push_back(
            {static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 11 + 5)});
    for (uint32_t y = 0; y < h; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t r = Noise(x, y, 1), g = Noise(x, y, 2), b = Noise(x, y, 3), a = Noise(x, y, 4);
            switch (kind) {
                case Kind::Rgba8:
                    row.insert(row.end(), {r, g, b, a});
                    s.want.push_back(Argb(a, r, g, b));
                    break;
                case Kind::Rgb8:
                    row.insert(row.end(), {r, g, b});
                    s.want.push_back(Argb(255, r, g, b));
                    break;
                case Kind::Grey8:
                    row.push_back(r);
                    s.want.push_back(Argb(255, r, r, r));
                    break;
                case Kind::GreyAlpha8:
                    row.insert(row.end(), {r, a});
                    s.want.push_back(Argb(a, r, r, r));
                    break;
                case Kind::Palette8: {
                    // The transparency chunk covers the first 100 entries; the rest are opaque.
                    const uint8_t i = r;
                    row.push_back(i);
                    const png_color& c = palette[i];
                    // Alphas run 1, 3, 5 up to 199 for index 99, never 0 or 255, so a covered
                    // entry cannot be mistaken for an opaque one. The formula must match the one
                    // that fills spec.alphas below.
                    s.want.push_back(Argb(i < 100 ? static_cast<uint8_t>(i * 2 + 1) : 255, c.red, c.green, c.blue));
                    break;
                }
                case Kind::Palette4: {
                    const uint8_t i = r & 0x0F;
                    // Two pixels share a byte, the left one in the high half: indices 3 and 10
                    // give 0x3A. With an odd width the low half of the last byte stays 0.
                    if (x % 2 == 0)
                        row.push_back(static_cast<uint8_t>(i << 4));
                    else
                        row.back() |= i;
                    const png_color& c = palette[i];
                    s.want.push_back(Argb(255, c.red, c.green, c.blue));
                    break;
                }
                case Kind::Grey2: {
                    const uint8_t v = r & 3;
                    if (x % 4 == 0) row.push_back(0);
                    // Four pixels share a byte, the leftmost in the top two bits, with shifts of
                    // 6, 4, 2 and 0: values 1, 2, 3, 0 give 0x6C. Multiplying by 0x55 spreads 0 to
                    // 3 evenly over 0, 85, 170 and 255.
                    row.back() |= static_cast<uint8_t>(v << (6 - 2 * (x % 4)));
                    const uint32_t g8 = v * 0x55u;
                    s.want.push_back(Argb(255, g8, g8, g8));
                    break;
                }
                // Samples are stored high byte first. Each low byte is taken from another
                // channel's noise, so a decoder that picked the wrong half of a sample would give
                // visibly other pixels.
                case Kind::Rgba16:
                    // 16-bit samples are cut to their high byte.
                    row.insert(row.end(), {r, g, g, b, b, a, a, r});
                    s.want.push_back(Argb(a, r, g, b));
                    break;
                case Kind::Grey16:
                    row.insert(row.end(), {r, a});
                    s.want.push_back(Argb(255, r, r, r));
                    break;
            }
        }
        s.rows.push_back(row);
    }
    switch (kind) {
        case Kind::Rgba8: spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
        case Kind::Rgb8: spec.colourType = PNG_COLOR_TYPE_RGB; break;
        case Kind::Grey8: spec.colourType = PNG_COLOR_TYPE_GRAY; break;
        case Kind::GreyAlpha8: spec.colourType = PNG_COLOR_TYPE_GRAY_ALPHA; break;
        case Kind::Palette8:
            spec.colourType = PNG_COLOR_TYPE_PALETTE;
            spec.palette = palette;
            // A PNG transparency chunk may be shorter than the palette; entries past its end are
            // opaque, which is why 100 values are enough for 256 colours.
            for (int i = 0; i < 100; ++i) spec.alphas.push_back(static_cast<uint8_t>(i * 2 + 1));
            break;
        case Kind::Palette4:
            spec.colourType = PNG_COLOR_TYPE_PALETTE;
            spec.bitDepth = 4;
            spec.palette.assign(palette.begin(), palette.begin() + 16);
            break;
        case Kind::Grey2:
            spec.colourType = PNG_COLOR_TYPE_GRAY;
            spec.bitDepth = 2;
            break;
        case Kind::Rgba16:
            spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
            spec.bitDepth = 16;
            break;
        case Kind::Grey16:
            spec.colourType = PNG_COLOR_TYPE_GRAY;
            spec.bitDepth = 16;
            break;
    }
    return s;
}

// Blue is the index itself, so entries stay distinct for up to 256 colours even where the noise
// repeats. The salt makes maps differ, so using the wrong map changes the pixels.
std::vector<GifColorType> GifPalette(int count, int salt) {
    std::vector<GifColorType> map;
    map.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        map.push_back({Noise(static_cast<uint32_t>(i), 0, static_cast<uint32_t>(salt)),
                       Noise(static_cast<uint32_t>(i), 1, static_cast<uint32_t>(salt)), static_cast<GifByteType>(i)});
    return map;
}

image_encode::GifFrame NoiseFrame(int left, int top, int w, int h, int colours, int salt) {
    image_encode::GifFrame f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    // Indices are stored row by row from the top, and the remainder keeps each one below the
    // number of colours, so a map of that many entries covers them.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.indices.push_back(static_cast<uint8_t>(
                Noise(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(salt)) % colours));
    return f;
}

// The screen the decoder gives for one frame drawn on a clear screen through `map`.
Pixels GifScreen(int sw, int sh, const image_encode::GifFrame& f, const std::vector<GifColorType>& map) {
    Pixels want(static_cast<size_t>(sw) * sh, 0);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int i = f.indices[static_cast<size_t>(y) * f.width + x];
            const GifColorType& c = map[static_cast<size_t>(i)];
            // The frame must lie inside the screen, as nothing is clipped. With an offset of (5,
            // 3) on a screen 24 wide, the frame's first pixel lands at 3 * 24 + 5 = 77.
            want[static_cast<size_t>(f.top + y) * sw + f.left + x] =
                Argb(i == f.transparent ? 0 : 255, c.Red, c.Green, c.Blue);
        }
    return want;
}

Pixels Gif(const std::vector<uint8_t>& data, int32_t* w, int32_t* h) {
    uint32_t* p = GIF_Decode(data.data(), data.size(), w, h);
    Pixels out;
    if (p != nullptr) out.assign(p, p + static_cast<size_t>(*w) * *h);
    MemoryManager::Free(p);
    return out;
}

}  // namespace

// Every colour type and depth the runner meets, written by libpng with each of the five row
// filters, plain and Adam7-interlaced (odd sizes, so every pass has partial blocks; 1 x 1 and
// 5 x 3 leave passes empty): each decodes to the source pixels. The file is read back to make
// sure every row carries the filter the case names.
TEST(ImageDecode, PngFromLibpngEveryFilterAndAdam7GivesTheSourcePixels) {
    const char* const filterNames[] = {"none", "sub", "up", "average", "Paeth"};
    struct Size {
        uint32_t w, h;
    };
    // Nine kinds and five filters, each once plain and three times interlaced, make 180 files. The
    // small sizes matter only for Adam7's empty passes, so the plain runs skip them.
    for (Kind kind : {Kind::Rgba8, Kind::Rgb8, Kind::Grey8, Kind::GreyAlpha8, Kind::Palette8, Kind::Palette4,
                      Kind::Grey2, Kind::Rgba16, Kind::Grey16})
        for (int filter = PNG_FILTER_VALUE_NONE; filter <= PNG_FILTER_VALUE_PAETH; ++filter)
            for (bool adam7 : {false, true})
                for (Size size : {Size{33, 19}, Size{1, 1}, Size{5, 3}}) {
                    if (!adam7 && size.w != 33) continue;
                    SCOPED_TRACE(std::string(KindName(kind)) + ", filter " + filterNames[filter] +
                                 (adam7 ? ", Adam7 " : ", ") + std::to_string(size.w) + " x " + std::to_string(size.h));
                    PngSource s = MakePng(kind, size.w, size.h);
                    s.spec.filter = filter;
                    s.spec.adam7 = adam7;
                    const std::vector<uint8_t> file = image_encode::Png_Encode(s.spec, size.w, size.h, s.rows);
                    ASSERT_FALSE(file.empty());
                    const std::vector<int> filters = image_encode::Png_RowFilters(file);
                    ASSERT_FALSE(filters.empty());
                    // libpng filters no row of an image one pixel wide.
                    const int stored = size.w == 1 ? PNG_FILTER_VALUE_NONE : filter;
                    EXPECT_EQ(std::count(filters.begin(), filters.end(), stored), static_cast<long>(filters.size()))
                        << "every stored row uses the filter";
                    int32_t w = 0, h = 0;
                    EXPECT_EQ(Png(file, &w, &h), s.want);
                    EXPECT_EQ(w, static_cast<int32_t>(size.w));
                    EXPECT_EQ(h, static_cast<int32_t>(size.h));
                }
}

// GIFs from giflib's encoder: enough colours and pixels that the codes grow to 12 bits and the
// full table sends a clear code, a four-colour image whose codes grow from 3 bits, and an
// interlaced image: each decodes to the source pixels.
TEST(ImageDecode, GifFromGiflibGrowingCodesClearCodesAndInterlacing) {
    struct Case {
        const char* what;
        int w, h, colours;
        bool interlaced;
        int widest;  // the widest code the file must hold
        int clears;  // at least this many clear codes
    };
    // With 256 colours the codes start at 9 bits, and 12288 noisy pixels are far more than the
    // 4096-entry table can take, so a second clear code has to appear.
    const Case cases[] = {
        {"256 colours, the table fills", 128, 96, 256, false, 12, 2},
        {"4 colours", 40, 30, 4, false, 6, 1},
        {"interlaced, 200 colours", 37, 29, 200, true, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<GifColorType> map = GifPalette(c.colours, 5);
        image_encode::GifFrame frame = NoiseFrame(0, 0, c.w, c.h, c.colours, 9);
        frame.interlaced = c.interlaced;
        const std::vector<uint8_t> file = image_encode::Gif_Encode(c.w, c.h, map, {frame});
        ASSERT_FALSE(file.empty());
        // The codes are walked separately from the decoder under test, to prove that the file
        // really has the wide codes and clears the case is about.
        const image_encode::GifCodes codes = image_encode::Gif_ImageCodes(file, 0);
        EXPECT_TRUE(codes.ended);
        EXPECT_EQ(codes.pixels, static_cast<size_t>(c.w) * c.h) << "the walk of the codes reads every pixel";
        EXPECT_GE(codes.widestCode, c.widest);
        EXPECT_GE(codes.clears, c.clears);
        int32_t w = 0, h = 0;
        // The expected screen is built from the indices in plain row order for the interlaced
        // frame too, so the decoder has to put the rows back in place.
        EXPECT_EQ(Gif(file, &w, &h), GifScreen(c.w, c.h, frame, map));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

// A transparent index clears exactly its pixels; of an animation only the first frame shows, at
// its offset through its own colour map, on a clear screen.
TEST(ImageDecode, GifFromGiflibTransparencyAndFrames) {
    const std::vector<GifColorType> map = GifPalette(16, 3);
    image_encode::GifFrame clear = NoiseFrame(0, 0, 24, 20, 16, 4);
    clear.transparent = 5;
    // Makes sure that the noise holds more than ten pixels of index 5, so the alpha comparison has
    // something to find.
    ASSERT_GT(std::count(clear.indices.begin(), clear.indices.end(), 5), 10);
    std::vector<uint8_t> file = image_encode::Gif_Encode(24, 20, map, {clear});
    int32_t w = 0, h = 0;
    EXPECT_EQ(Gif(file, &w, &h), GifScreen(24, 20, clear, map)) << "alpha 0 exactly for index 5";

    image_encode::GifFrame first = NoiseFrame(5, 3, 11, 9, 8, 6);
    first.local = GifPalette(8, 7);
    // This frame covers the whole screen and the third overlaps the first, so a decoder that drew
    // any frame after the first would change the result.
    image_encode::GifFrame second = NoiseFrame(0, 0, 24, 20, 16, 8);
    second.transparent = 2;
    second.local = GifPalette(16, 8);
    image_encode::GifFrame third = NoiseFrame(2, 2, 4, 4, 16, 9);
    third.local = map;
    // There is no global map here, which is why every frame, the third included, carries a local
    // one.
    file = image_encode::Gif_Encode(24, 20, {}, {first, second, third});
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(image_encode::Gif_ImageCodes(file, 2).ended) << "the file holds three frames";
    EXPECT_EQ(Gif(file, &w, &h), GifScreen(24, 20, first, first.local));
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 20);
}
