// The images the builder writes beside a game come from the one PNG writer that the runner's
// saves use: the same pixels give the same file.
#include "Tools_Support.h"

#include "foundation/PngWrite.h"

using runner_test::ReadText;
using runner_test::RunResult;
using runner_test::TempDir;
using runner_test::WriteText;

TEST(ToolsImages, AnImageBesideTheGameIsThePngWritersFile) {
    TempDir dir;
    WriteText(dir / "game.txt",
              "format 16\ngraphics\nimage art/strip.png 3 2 colour=0xFF0000FF\n"
              "rect art/strip.png 1 0 2 1 0x80FF8000\nend\n");
    RunResult r = tools_test::RunTool(tools_test::GameBuild(), dir, {"game.txt", "-o", "data.win"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Blue everywhere but the top row's last two pixels, orange at half alpha.
    const uint8_t blue[4] = {0x00, 0x00, 0xFF, 0xFF}, orange[4] = {0xFF, 0x80, 0x00, 0x80};
    std::vector<uint8_t> rgba;
    for (const uint8_t* p : {blue, orange, orange, blue, blue, blue}) rgba.insert(rgba.end(), p, p + 4);
    const std::vector<uint8_t> png = PngWrite_ToMemory(rgba.data(), 3, 2);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(ReadText(dir / "art/strip.png"), std::string(png.begin(), png.end()));
}
