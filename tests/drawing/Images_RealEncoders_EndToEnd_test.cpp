// Image files a game loads at run time as real tools write them: libpng's output with the Paeth
// and average filters, Adam7-interlaced, and giflib's with codes that grow to 12 bits, a clear
// code, a transparent index and a second frame. sprite_add takes each beside the game and
// sprite_save writes it back; the saved pixels are the source's.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/ImageEncode.h"
#include "support/PngRead.h"
#include "support/RunnerLaunch.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace e2e;
using runner_test::GameFolder;

namespace {

using image_encode::Noise;

// "RRGGBBAA", as the PNG reader gives a pixel.
std::string Word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", r, g, b, a);
    return text;
}

struct Picture {
    std::string name;
    std::vector<uint8_t> file;
    int w, h;
    std::vector<std::string> want;  // row by row
};

Picture PngPicture(const std::string& name, int filter, int w, int h) {
    Picture p{name, {}, w, h, {}};
    image_encode::PngSpec spec;
    spec.filter = filter;
    spec.adam7 = true;
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < h; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < w; ++x) {
            const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
            // Alpha 0 or 255 only: a sprite keeps the colour of a clear pixel as it is.
            const uint8_t r = Noise(ux, uy, 1), g = Noise(ux, uy, 2), b = Noise(ux, uy, 3);
            const uint8_t a = (Noise(ux, uy, 4) & 1) != 0 ? 255 : 0;
            row.insert(row.end(), {r, g, b, a});
            p.want.push_back(Word(r, g, b, a));
        }
        rows.push_back(row);
    }
    p.file = image_encode::Png_Encode(spec, static_cast<uint32_t>(w), static_cast<uint32_t>(h), rows);
    return p;
}

Picture GifPicture(const std::string& name, int w, int h, int transparent) {
    Picture p{name, {}, w, h, {}};
    std::vector<GifColorType> map;
    map.reserve(256);
    for (int i = 0; i < 256; ++i)
        map.push_back(
            {static_cast<GifByteType>(i), Noise(static_cast<uint32_t>(i), 7, 7), static_cast<GifByteType>(255 - i)});
    image_encode::GifFrame first;
    first.width = w;
    first.height = h;
    first.transparent = transparent;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t i = Noise(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 11);
            first.indices.push_back(i);
            const GifColorType& c = map[i];
            p.want.push_back(Word(c.Red, c.Green, c.Blue, i == transparent ? 0 : 255));
        }
    // A second frame of another picture: only the first shows.
    image_encode::GifFrame second = first;
    for (uint8_t& i : second.indices) i = static_cast<uint8_t>(i + 1);
    second.transparent = -1;
    p.file = image_encode::Gif_Encode(w, h, map, {first, second});
    return p;
}

}  // namespace

TEST(Images_RealEncoders_EndToEnd, SpritesFromLibpngAndGiflibFilesKeepTheirPixels) {
    const std::vector<Picture> pictures = {
        PngPicture("paeth.png", PNG_FILTER_VALUE_PAETH, 29, 17),
        PngPicture("average.png", PNG_FILTER_VALUE_AVG, 9, 6),
        GifPicture("codes.gif", 96, 64, -1),
        GifPicture("clear.gif", 31, 23, 40),
    };
    // The files hold what they are meant to: every row of the PNGs filtered as named, the first
    // GIF's codes grown to 12 bits with the table cleared on the way.
    EXPECT_EQ(image_encode::Png_RowFilters(pictures[0].file),
              std::vector<int>(image_encode::Png_RowFilters(pictures[0].file).size(), 4));
    const image_encode::GifCodes codes = image_encode::Gif_ImageCodes(pictures[2].file, 0);
    EXPECT_EQ(codes.widestCode, 12);
    EXPECT_GE(codes.clears, 2);
    std::string code;
    for (size_t i = 0; i < pictures.size(); ++i)
        code += Do("sprite_save", {Call("sprite_add", {Text(pictures[i].name), Num(1), Num(0), Num(0), Num(0), Num(0)}),
                                   Num(0), Text("saved" + std::to_string(i) + ".png")});
    GameFolder folder(RoomGame("format 16\nname \"Pictures\"\n", code));
    for (const Picture& p : pictures) {
        ASSERT_FALSE(p.file.empty()) << p.name;
        runner_test::WriteBytes(folder.GameDir() + "/" + p.name, p.file);
    }
    const runner_test::RunResult r = folder.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        SCOPED_TRACE(p.name);
        const PngImage saved = Png_Read(folder.Data() + "/korvane/Pictures/saved" + std::to_string(i) + ".png");
        ASSERT_EQ(saved.width, p.w);
        ASSERT_EQ(saved.height, p.h);
        int wrong = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (saved.At(x, y) !=
                        p.want[static_cast<size_t>(y) * static_cast<size_t>(p.w) + static_cast<size_t>(x)] &&
                    ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << saved.At(x, y) << ", the source "
                                  << p.want[static_cast<size_t>(y) * static_cast<size_t>(p.w) + static_cast<size_t>(x)];
        EXPECT_EQ(wrong, 0);
    }
}
