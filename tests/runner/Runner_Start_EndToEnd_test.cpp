// The real executable on game files from the builder: start-up, the headless exit, and the
// one-line failures of bad files.
#include <gtest/gtest.h>

#include "GameDesc.h"
#include "RunnerTestUtil.h"

#include <cstring>
#include <functional>

using namespace runner_test;

namespace {

// A small valid game; its first room has creation code, so a headless run ends after it.
CGameBuilder SmallGame() {
    CGameBuilder b;
    b.header.gameName = "EndToEnd";
    b.header.displayName = "End To End";
    b.header.windowWidth = 320;
    b.header.windowHeight = 240;
    b.AddString("first string");
    b.AddString("second string");
    b.options.constants.push_back({"VersionMajor", "3"});
    AddStartRoom(b);
    return b;
}

struct Fixture {
    TempDir dir;
    std::string game = dir / "data.win";
    std::string log = dir / "out.log";
    std::string debugLog = dir / "debug.log";
    std::vector<std::string> env;

    Fixture() {
        std::filesystem::create_directories(dir / "xdg");
        std::filesystem::create_directories(dir / "tmp");
        env = {"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp")};
    }
    RunResult Run(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-game", game, "-headless", "-output", log, "-debugoutput", debugLog};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunRunner(dir.Path(), args, env);
    }
    // True when the per-run temporary folder was removed again.
    bool TempFolderGone() const {
        for (const auto& e : std::filesystem::directory_iterator(dir / "tmp"))
            if (e.path().filename().string().rfind("zt_ttt_", 0) == 0) return false;
        return true;
    }
};

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// File offset of the first chunk with the tag.
size_t FindChunk(const std::vector<uint8_t>& b, const char* tag) {
    size_t at = 8;
    while (at + 8 <= b.size()) {
        if (std::memcmp(b.data() + at, tag, 4) == 0) return at;
        at += 8 + Get32(b, at + 4);
    }
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}

size_t CountLines(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

}  // namespace

TEST(RunnerEndToEnd, ValidGameStartsAndHeadlessRunEndsWithZero) {
    Fixture f;
    CGameBuilder b = SmallGame();
    WriteBytes(f.game, BuildBytes(b));
    RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "") << "a headless run writes nothing on standard output";
    EXPECT_EQ(r.err, "");
    const std::string dlog = ReadText(f.debugLog);
    // The start-up in its order.
    const char* expected[] = {"RunnerLoadGame: ", "IFF wad found\n", "Get Resolution\n",
                              "Get Header Information\n", "InitZTLFunctions\n",
                              "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc.."
                              "DS..Sound..Physics..Gamepad..Buffers..Networking..Shaders..Vostrel..Fini\n",
                              "Create Window\n", "Init Graphics\n", "Do The Work\n", "LoadGameData()\n",
                              "initialise everything!\n", "Process Chunk: GEN8", "Process Chunk: OPTN",
                              "Process Chunk: STRG", "PrepareGame()\n", "Code_Constant_Prepare() \n",
                              "Finished PrepareGame() \n", "Run_Start\n", "StartGame()\n",
                              "Headless run: the first room creation code has run, ending with exit code 0\n"};
    size_t at = 0;
    for (const char* line : expected) {
        size_t found = dlog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << dlog;
        at = found;
    }
    EXPECT_NE(dlog.find("ID_STRG\n"), std::string::npos);
    EXPECT_EQ(dlog.find("Entering main loop"), std::string::npos) << "the headless run ended before play";
    EXPECT_TRUE(f.TempFolderGone()) << "the shutdown removes the temporary folder";
}

TEST(RunnerEndToEnd, BadGameFilesFailWithOneLineAndExitCodeOne) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* message;  // part of the one-line message
    };
    const Case cases[] = {
        {"truncated file", [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); },
         "the container length"},
        {"cut inside a chunk head",
         [](std::vector<uint8_t>& b) {
             b.resize(b.size() + 4);
             Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
         },
         "a chunk head is cut off"},
        {"chunk size past the end",
         [](std::vector<uint8_t>& b) { Put32(b, FindChunk(b, "STRG") + 4, 0x7FFFFF00u); },
         "chunk STRG at offset"},
        {"unknown chunk tag",
         [](std::vector<uint8_t>& b) { std::memcpy(b.data() + FindChunk(b, "OPTN"), "ZZZZ", 4); },
         "chunk ZZZZ at offset"},
        {"bad string offset",
         [](std::vector<uint8_t>& b) { Put32(b, FindChunk(b, "STRG") + 12, 0x00FFFFF0u); },
         "string 0: offset 16777200"},
        {"string without terminator",
         [](std::vector<uint8_t>& b) {
             const size_t strg = FindChunk(b, "STRG");
             const uint32_t entry = Get32(b, strg + 12);
             Put32(b, entry, 1000000);
         },
         "string 0"},
        {"header text outside the file",
         [](std::vector<uint8_t>& b) { Put32(b, FindChunk(b, "GEN8") + 8 + 40, 0xFFFFFF00u); },
         "game name"},
        {"header cut short",
         [](std::vector<uint8_t>& b) {
             CGameBuilder alt = SmallGame();
             alt.writeHeader = false;
             alt.AddChunk("GEN8").U8(1).U8(14).Zeros(28);
             b = BuildBytes(alt);
         },
         "build identifier lies past the end of the chunk"},
        {"no general header", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + FindChunk(b, "GEN8"), "DAFL", 4); },
         "no general header"},
        {"not a game file", [](std::vector<uint8_t>& b) { b.assign(64, 'x'); }, "the container length"},
        {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, "too small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        CGameBuilder b = SmallGame();
        std::vector<uint8_t> bytes = BuildBytes(b);
        c.spoil(bytes);
        WriteBytes(f.game, bytes);
        RunResult r = f.Run();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(CountLines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadText(f.debugLog).find("Entering main loop"), std::string::npos) << "the game must not start";
        EXPECT_TRUE(f.TempFolderGone());
    }
}

TEST(RunnerEndToEnd, UnknownChunkIsLoggedAndTheWalkGoesOn) {
    Fixture f;
    CGameBuilder b = SmallGame();
    b.AddChunk("QQQQ").U32(7);
    b.AddChunk("DAFL");
    WriteBytes(f.game, BuildBytes(b));
    RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 1);
    const std::string dlog = ReadText(f.debugLog);
    EXPECT_NE(dlog.find("unknown Chunk QQQQ:4\n"), std::string::npos) << dlog;
    // The chunks after the unknown one were still walked, then start-up stopped.
    EXPECT_NE(dlog.find("Process Chunk: STRG"), std::string::npos);
    EXPECT_NE(dlog.find("Failed to load the game\n"), std::string::npos);
    EXPECT_EQ(dlog.find("Run_Start"), std::string::npos);
}

TEST(RunnerEndToEnd, MissingGameFileFails) {
    Fixture f;
    RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Unable to find game!!: " + f.game), std::string::npos) << r.err;
}

TEST(RunnerEndToEnd, DebuggerRequestedByTheHeaderDoesNotHang) {
    Fixture f;
    CGameBuilder b = SmallGame();
    b.header.debuggerDisabled = 0;
    WriteBytes(f.game, BuildBytes(b));
    RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = ReadText(f.log);
    EXPECT_NE(log.find("Start debug server\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to create debug server\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Waiting for debugger"), std::string::npos);
}

TEST(RunnerEndToEnd, NoDisplayFailsWithNonZeroExit) {
    Fixture f;
    CGameBuilder b = SmallGame();
    WriteBytes(f.game, BuildBytes(b));
    f.env.push_back("SDL_VIDEODRIVER=no-such-driver");
    RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No display"), std::string::npos) << r.err;
    EXPECT_EQ(CountLines(r.err), 1u);
    EXPECT_TRUE(f.TempFolderGone());
}

TEST(RunnerEndToEnd, OptionsIniBesideTheGameIsRead) {
    Fixture f;
    CGameBuilder b = SmallGame();
    WriteBytes(f.game, BuildBytes(b));
    WriteText(f.dir / "options.ini", "[DEFAULT]\ndebugIP=10.0.0.7:6510\n[Windows]\nSleepMargin=2\n");
    RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string dlog = ReadText(f.debugLog);
    EXPECT_NE(dlog.find("Checking if INIFile " + (f.dir / "options.ini") + " Exists\n"), std::string::npos) << dlog;
    EXPECT_NE(dlog.find("debugIP=10.0.0.7 Port=6510\n"), std::string::npos) << dlog;
}

TEST(RunnerEndToEnd, WithoutOptionsIniTheLogSaysSo) {
    Fixture f;
    CGameBuilder b = SmallGame();
    WriteBytes(f.game, BuildBytes(b));
    RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(ReadText(f.debugLog).find("!!!!No INI File " + (f.dir / "options.ini") + "\n"), std::string::npos);
}

TEST(RunnerEndToEnd, DataWinBesideTheExecutableIsFound) {
    Fixture f;
    // A copy of the runner in its own folder, with a game file beside it.
    std::filesystem::create_directories(f.dir / "bin");
    std::filesystem::create_directories(f.dir / "work");
    const std::string exe = f.dir / "bin/korvane-runner";
    std::filesystem::copy_file(KORVANE_RUNNER_PATH, exe);
    CGameBuilder b = SmallGame();
    WriteBytes(f.dir / "bin/data.win", BuildBytes(b));
    RunResult r = RunRunner(f.dir / "work", {"-headless", "-debugoutput", f.debugLog}, f.env, exe);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadText(f.debugLog).find("RunnerLoadGame: " + (f.dir / "bin/data.win") + "\n"), std::string::npos);

    // -game wins over data.win beside the executable.
    WriteBytes(f.game, BuildBytes(b));
    std::remove(f.debugLog.c_str());
    r = RunRunner(f.dir / "work", {"-game", f.game, "-headless", "-debugoutput", f.debugLog}, f.env, exe);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadText(f.debugLog).find("RunnerLoadGame: " + f.game + "\n"), std::string::npos);
}

TEST(RunnerEndToEnd, HelpAndNoGameFile) {
    Fixture f;
    RunResult help = RunRunner(f.dir.Path(), {"-help"}, f.env);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Korvane Runner"), std::string::npos);
    EXPECT_NE(help.out.find("usage: korvane-runner"), std::string::npos);
    RunResult none = RunRunner(f.dir.Path(), {}, f.env);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.out.find("usage: korvane-runner"), std::string::npos);
    EXPECT_NE(none.err.find("no game file"), std::string::npos);
}

TEST(RunnerEndToEnd, DemoGameDescriptionBuildsAndStarts) {
    Fixture f;
    CGameBuilder b;
    std::string error;
    ASSERT_TRUE(GameDesc_Parse(ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/demo/game.txt"), b, &error))
        << error;
    WriteBytes(f.game, BuildBytes(b));
    RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadText(f.debugLog).find("Process Chunk: STRG"), std::string::npos);
}
