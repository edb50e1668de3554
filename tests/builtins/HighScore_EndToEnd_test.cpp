// The high-score table through the runner: "hiscore.dat" written by Python's struct module loads
// into the table and the table a game changed is written back exactly as Python packs it; a
// name length above 256 or below 0 ends the reading; a clear alone writes nothing; a write that
// fails keeps the old file; the table's own rules (equal scores, the default name, places
// outside the table) seen through the built-ins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::ReadText;
using runner_test::RunResult;

namespace {

constexpr const char kGame[] = "HiScores";

// Python: the file for a list of (name or None, score), each record's name length taken from
// lengths when given there (a foreign length with the name's bytes still written).
const char kPacker[] = R"(import struct, sys
def pack(entries, lengths=None):
    body = b''
    for i, (name, score) in enumerate(entries):
        raw = (name or '').encode('utf-8')
        n = len(raw) if lengths is None or lengths[i] is None else lengths[i]
        body += struct.pack('<i', n) + raw + b'\xf0' * ((4 - len(raw) % 4) % 4) + struct.pack('<i', score)
    return b'HISC' + struct.pack('<I', 8 + len(body)) + body
entries = eval(sys.argv[2])
lengths = eval(sys.argv[3]) if len(sys.argv) > 3 else None
open(sys.argv[1], 'wb').write(pack(entries, lengths))
)";

std::vector<std::string> Windowed(std::vector<std::string> env) {
    env.push_back("SDL_VIDEODRIVER=offscreen");
    return env;
}

class HighScoreGame : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("python3 -c pass") != 0) GTEST_SKIP() << "no python3";
        std::filesystem::create_directories(Area());
        runner_test::WriteText(m_folder.Path("pack.py"), kPacker);
    }
    std::string Area() const { return m_folder.Data() + "/korvane/" + kGame; }
    std::string File() const { return Area() + "/hiscore.dat"; }
    // Packs entries (a Python list literal) into path.
    void Pack(const std::string& path, const std::string& entries, const std::string& lengths = "") const {
        std::string command = "python3 '" + m_folder.Path("pack.py") + "' '" + path + "' \"" + entries + "\"";
        if (!lengths.empty()) command += " \"" + lengths + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Runs room code that ends the game, with extra runner arguments.
    RunResult Run(const std::string& code, const std::vector<std::string>& args = {}) {
        m_folder.Describe(RoomGame(std::string("format 16\nname \"") + kGame + "\"\n", code));
        return m_folder.Run(args);
    }
    // Prints every place's name and score ("name=score" a line).
    static std::string ShowTable() {
        std::string code;
        for (int place = 1; place <= 10; ++place)
            code += Show(Call("highscore_name", {Num(place)}) + Text("=") + "    add.v.v\n" +
                         Call("string", {Call("highscore_value", {Num(place)})}) + "    add.v.v\n");
        return code;
    }
    static std::string Table(const std::vector<std::pair<std::string, int>>& rows) {
        std::string out;
        for (const auto& [name, score] : rows) out += name + "=" + std::to_string(score) + "\n";
        return out;
    }
    static std::string Nobodies(int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += "<nobody>=0\n";
        return out;
    }

    GameFolder m_folder;
};

const char kTen[] = "[('Ann',900),('',800),('Bobby',700),('h\\u00e9llo',600),('ABCD',500),"
                    "('Eve',400),('Frank',300),('G',200),('Hilde',100),('Ivo',10)]";

TEST_F(HighScoreGame, APythonFileLoadsAndTheChangedTableIsWrittenAsPythonPacksIt) {
    Pack(File(), kTen);
    const std::string code = ShowTable() + Do("highscore_add", {Text("Zo\xC3\xAB"), Num(650)}) +
                             Show(Call("highscore_value", {Num(0)})) + Show(Call("highscore_name", {Num(11)})) +
                             Show(Call("highscore_value", {Num(11)}));
    const RunResult r = Run(code);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(m_folder.Output(), Table({{"Ann", 900}, {"", 800}, {"Bobby", 700}, {"h\xC3\xA9llo", 600}, {"ABCD", 500},
                                        {"Eve", 400}, {"Frank", 300}, {"G", 200}, {"Hilde", 100}, {"Ivo", 10}}) +
                                      "0\n\n0\n");
    // Names of every length modulo 4, the empty name, a name of two-byte characters.
    Pack(m_folder.Path("expected.dat"), "[('Ann',900),('',800),('Bobby',700),('Zo\\u00eb',650),('h\\u00e9llo',600),"
                                        "('ABCD',500),('Eve',400),('Frank',300),('G',200),('Hilde',100)]");
    EXPECT_EQ(ReadText(File()), ReadText(m_folder.Path("expected.dat")));
}

TEST_F(HighScoreGame, AForeignNameLengthEndsTheReading) {
    struct Case {
        const char* name;
        const char* lengths;
        int kept;  // entries read before the reading ended
    } const cases[] = {
        {"negative third length", "[None,None,-1,None,None,None,None,None,None,None]", 2},
        {"most negative first length", "[-2147483648,None,None,None,None,None,None,None,None,None]", 0},
        {"first length 300", "[300,None,None,None,None,None,None,None,None,None]", 0},
        {"fifth length 257", "[None,None,None,None,257,None,None,None,None,None]", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pack(File(), kTen, c.lengths);
        const RunResult r = Run(ShowTable());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string all = Table({{"Ann", 900}, {"", 800}, {"Bobby", 700}, {"h\xC3\xA9llo", 600}});
        size_t cut = 0;
        for (int i = 0; i < c.kept; ++i) cut = all.find('\n', cut) + 1;
        EXPECT_EQ(m_folder.Output(), all.substr(0, cut) + Nobodies(10 - c.kept));
    }
}

TEST_F(HighScoreGame, ACutOrForeignFileLeavesTheDefaultTable) {
    Pack(m_folder.Path("whole.dat"), kTen);
    const std::string whole = ReadText(m_folder.Path("whole.dat"));
    for (const std::string& bytes : {whole.substr(0, whole.size() - 1), "HISX" + whole.substr(4), whole.substr(0, 6)}) {
        runner_test::WriteText(File(), bytes);
        const RunResult r = Run(ShowTable());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(m_folder.Output(), Nobodies(10));
        EXPECT_EQ(ReadText(File()), bytes);  // nothing was added: nothing is written
    }
}

TEST_F(HighScoreGame, EqualScoresTheDefaultNameAndAClearAloneIsNotSaved) {
    std::string code;
    for (int i = 0; i < 10; ++i) code += Do("highscore_add", {Text("p" + std::to_string(i)), Num(100)});
    code += Do("highscore_add", {Text("late"), Num(100)}) + Show(Call("highscore_name", {Num(10)})) +
            Do("highscore_add", {Text("best"), Num(101)}) + Show(Call("highscore_name", {Num(1)})) +
            Show(Call("highscore_name", {Num(10)})) +
            Do("highscore_set_strings", {Text("Best"), Text("-none-"), Text("Esc")}) + Do("highscore_clear") +
            Show(Call("highscore_name", {Num(4)})) + Show(Call("highscore_value", {Num(4)}));
    RunResult r = Run(code);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(m_folder.Output(), "p9\nbest\np8\n-none-\n0\n");
    // The adds before the clear changed the table: the cleared table is what is written.
    Pack(m_folder.Path("expected.dat"), "[('-none-',0)]*10");
    EXPECT_EQ(ReadText(File()), ReadText(m_folder.Path("expected.dat")));

    Pack(File(), kTen);
    const std::string before = ReadText(File());
    r = Run(Do("highscore_clear") + Show(Call("highscore_name", {Num(1)})));
    EXPECT_EQ(m_folder.Output(), "<nobody>\n");
    EXPECT_EQ(ReadText(File()), before);
}

TEST_F(HighScoreGame, ANameLongerThanTheFileTakesIsKeptCutAndTheRestReadsBack) {
    std::string euros;
    for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";  // 300 bytes
    RunResult r = Run(Do("highscore_add", {Text("second"), Num(50)}) + Do("highscore_add", {Text(euros), Num(60)}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = Run(Show(Call("string_byte_length", {Call("highscore_name", {Num(1)})})) +
            Show(Call("string_length", {Call("highscore_name", {Num(1)})})) + Show(Call("highscore_name", {Num(2)})) +
            Show(Call("highscore_value", {Num(2)})));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(m_folder.Output(), "255\n85\nsecond\n50\n");
}

TEST_F(HighScoreGame, AFailedSaveKeepsTheOldFileAndLogsOneLine) {
    // Ten long names: the table the game changes needs about 2 KiB, more than the file size
    // limit of the runner lets a file grow. The run has a window (offscreen), so its runner log
    // goes to standard output, here a pipe, which has no size limit.
    const std::string longNames = "[('" + std::string(200, 'n') + "',1000-i) for i in range(10)]";
    Pack(File(), longNames);
    const std::string before = ReadText(File());
    m_folder.Describe(RoomGame(std::string("format 16\nname \"") + kGame + "\"\n",
                               Do("highscore_add", {Text("top"), Num(5000)}) + Say("added")));
    const RunResult r = runner_test::RunRunner(
        m_folder.GameDir(), {"-c", "(trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\") | cat", KORVANE_RUNNER_PATH, "-game",
                             m_folder.Game()},
        Windowed(m_folder.Environment()), "/bin/sh");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = r.out + r.err;
    ASSERT_NE(log.find("added"), std::string::npos) << log;
    EXPECT_EQ(ReadText(File()), before);
    const std::string line = "failed to write file '" + File() + "'";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line));
    for (const auto& e : std::filesystem::directory_iterator(Area()))
        EXPECT_NE(e.path().filename().string().rfind(".kvtmp", 0), 0u) << e.path();  // no temporary file left
}

}  // namespace
