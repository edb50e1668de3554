// Image decoding on checked-in fixtures (made by fixtures/make_fixtures.py), the PNG writer read
// back by an independent decoder, and the platform and 32-bit bitmaps.
#include <gtest/gtest.h>

#include "foundation/FileSandbox_fixture.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"
#include "graphics/Bitmap.h"
#include "graphics/Bitmap32.h"
#include "graphics/Image_Decode.h"
#include "graphics/Image_PNGWrite.h"
#include "graphics/Texture_Data.h"

#include <zlib.h>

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

std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/tests/graphics/fixtures/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Decodes a PNG through the process-wide reader and copies its pixels.
std::vector<uint32_t> Png(const std::vector<uint8_t>& data, int32_t* w, int32_t* h) {
    const uint32_t* p = PNG_Load(data.data(), data.size(), w, h, 0);
    std::vector<uint32_t> out;
    if (p != nullptr) out.assign(p, p + static_cast<size_t>(*w) * *h);
    PNG_Free();
    return out;
}

using Pixels = std::vector<uint32_t>;

void PutBigEndian(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The PNG with other sizes in its header, whose checksum is made to match.
std::vector<uint8_t> WithPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    PutBigEndian(&png[16], width);
    PutBigEndian(&png[20], height);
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
    const uint32_t* second = PNG_Load(b.data(), b.size(), &w, &h, 0);
    EXPECT_EQ(first, second) << "the held image comes back without decoding the new data";
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    PNG_Free();
    EXPECT_TRUE(PNG_LoadForTexture(b.data(), b.size(), &w, &h, 0));
    EXPECT_EQ(h, 2);
}

TEST(ImageDecode, PngFailuresGiveMinusOne) {
    std::vector<uint8_t> bad = {'n', 'o', 't', ' ', 'p', 'n', 'g', '!', 0, 0};
    std::vector<uint8_t> cut = Fixture("rgba.png");
    cut.resize(cut.size() - 20);
    // Header sizes with a valid checksum: a side of 32768, and 20000 x 20000 (sides allowed,
    // more than 2^28 pixels, 1.6 GB of pixels that the size check refuses to allocate).
    const std::vector<uint8_t> huge = WithPngSize(Fixture("rgba.png"), 32768, 1);
    const std::vector<uint8_t> many = WithPngSize(Fixture("rgba.png"), 20000, 20000);
    for (const std::vector<uint8_t>* data : {&std::as_const(bad), &std::as_const(cut), &huge, &many}) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(PNG_Load(data->data(), data->size(), &w, &h, 0), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        PNG_Free();
    }
}

TEST(ImageDecode, JpegComponentsAndErrors) {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> grey = Fixture("grey.jpg");
    uint32_t* p = JPEG_Decode(grey.data(), grey.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(p[0], 0xFF808080u);
    MemoryManager::Free(p);
    std::vector<uint8_t> colour = Fixture("colour.jpg");
    p = JPEG_Decode(colour.data(), colour.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(static_cast<int>((p[5] >> 16) & 0xFF), 0xC8, 3);
    EXPECT_NEAR(static_cast<int>((p[5] >> 8) & 0xFF), 0x32, 3);
    EXPECT_EQ(p[5] >> 24, 0xFFu);
    MemoryManager::Free(p);
    // A stream cut in its entropy-coded data, or with a damaged header, returns null instead of
    // ending the process.
    std::vector<uint8_t> cut(colour.begin(), colour.begin() + static_cast<long>(colour.size() / 2));
    p = JPEG_Decode(cut.data(), cut.size(), &w, &h);
    MemoryManager::Free(p);
    std::vector<uint8_t> broken = colour;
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
    EXPECT_EQ((Pixels{p, p + 16}), (Pixels{0, 0, 0, 0, 0, 0, 0, 0, 0, a, b, 0, 0, b, a, 0}))
        << "the first image at its offset on a transparent screen, through its local map";
    MemoryManager::Free(p);
    std::vector<uint8_t> cut(t5.begin(), t5.begin() + 30);
    p = GIF_Decode(cut.data(), cut.size(), &w, &h);
    MemoryManager::Free(p);  // whatever arrived: never a read past the data
    const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    EXPECT_EQ(GIF_Decode(junk, sizeof junk, &w, &h), nullptr) << "a 65535 x 65535 screen is refused";
}

TEST(ImageDecode, DdsRecordsAreSizeChecked) {
    std::vector<uint8_t> dds(128 + 16, 0);
    const uint32_t words[] = {0x20534444, 124, 0, 4, 4};
    std::memcpy(dds.data(), words, sizeof words);
    const uint32_t pf[] = {32, 4, 0x35545844};
    std::memcpy(dds.data() + 76, pf, sizeof pf);
    TextureDataImage image;
    EXPECT_TRUE(TextureData_Decode(dds.data(), dds.size(), false, &image));
    EXPECT_EQ(image.kind, 5);
    dds.resize(dds.size() - 1);
    EXPECT_FALSE(TextureData_Decode(dds.data(), dds.size(), false, &image)) << "one byte short of its blocks";
}

class PngWriterTest : public FileSandboxTest {};

TEST_F(PngWriterTest, WritesAFileAnotherDecoderReads) {
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 128, 1, 2, 3, 4, 250, 251, 252, 0};
    ASSERT_TRUE(write_png_file("shots/two.png", pixels, 2, 2));
    const std::string path = save + "/shots/two.png";
    const std::string cmd = "python3 '" + std::string(KORVANE_SOURCE_DIR) + "/tests/graphics/fixtures/png_pixels.py' '" +
                            path + "'";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buffer[512] = {};
    std::string out;
    while (fgets(buffer, sizeof buffer, f) != nullptr) out += buffer;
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
    uint8_t* pixels = b->Lock(1, &row, &stride);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(row - pixels, 12);
    EXPECT_EQ(stride, 12);
    EXPECT_EQ(pixels[0] | pixels[23], 0);
    EXPECT_EQ(TBitmap_FormatFromBitCount(32), 7);
    EXPECT_EQ(TBitmap_FormatFromBitCount(2), 7);
    const uint32_t src[2] = {0x11223344u, 0x55667788u};
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(src, 2, 1));
    EXPECT_EQ(loader->GetBitmap(1), nullptr);
    std::unique_ptr<TBitmap> copy(loader->GetBitmap(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 2);
    EXPECT_EQ(copy->GetPixelFormat(), 7);
    uint8_t* p = copy->Lock(0, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(p, src, 8), 0);
}

TEST(Bitmap32, ConstructorsAndOperations) {
    CBitmap32 filled;
    filled.InitFilled(0, -5, 0x0000FF);
    EXPECT_EQ(filled.GetWidth(), 1);
    EXPECT_EQ(filled.GetPixels()[0], 0xFFFF0000u);
    CBitmap32 g;
    g.InitGradient(4, 1, 0x000000, 0xFFFFFF, 0);
    Pixels cols(g.GetPixels(), g.GetPixels() + 4);
    EXPECT_EQ(cols, (Pixels{0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFBFBFBFu})) << "191.25 rounds to 191";
    CBitmap32 sub;
    sub.InitSubRect(g, 1, 0, 4, 1);
    EXPECT_FALSE(sub.IsValid()) << "one pixel beyond the source";
    CBitmap32 r;
    r.InitCopy(g);
    r.Resize(2, 1);
    EXPECT_EQ(r.GetPixels()[1], 0xFF808080u) << "4 to 2 keeps columns 0 and 2";
    // Remove background: the bottom-left colour (magenta) goes clear and takes its left
    // neighbour's colour when that one is opaque.
    CBitmap32 m;
    m.InitFilled(3, 2, 0xFF00FF);
    m.GetPixels()[0] = 0xFF112233u;
    m.RemoveBackground();
    EXPECT_EQ(m.GetPixels()[1], 0x00112233u);
    EXPECT_EQ(m.GetPixels()[3] >> 24, 0u);
    std::unique_ptr<int32_t[]> bounds(m.GetOpaqueBounds());
    EXPECT_EQ(bounds[0], 0);
    EXPECT_EQ(bounds[2], 0);
    CStream s;
    s.WriteInteger(700);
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
    v.InitFromStream(&shortRecord);
    EXPECT_FALSE(v.IsValid()) << "a block smaller than its pixels";
}
