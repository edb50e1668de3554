// Programs, the command line, the environment, zip archives and JSON through the real runner.
#include "File_Game.h"

#include <zip.h>

#include <set>

using namespace e2e;
using namespace file_test;

namespace {

struct ZipEntry {
    std::string name;
    std::string data;  // ignored for folder entries (names ending in '/')
};

// Writes a zip archive holding the entries in order.
void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const ZipEntry& e : entries) {
        if (!e.name.empty() && e.name.back() == '/') {
            ASSERT_GE(zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_RAW), 0) << e.name;
            continue;
        }
        zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        ASSERT_NE(s, nullptr);
        ASSERT_GE(zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_RAW), 0) << e.name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Makes the archive claim another uncompressed size for the named entry, in its local header and
// in the central directory alike.
void ClaimSize(const std::string& path, const std::string& name, uint32_t size) {
    std::string bytes = runner_test::ReadText(path);
    auto u16 = [&](size_t at) { return static_cast<size_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    for (size_t at = 0; at + 46 < bytes.size(); ++at) {
        if (bytes.compare(at, 4, "PK\x03\x04") == 0 && bytes.compare(at + 30, u16(at + 26), name) == 0)
            put32(at + 22, size);
        if (bytes.compare(at, 4, "PK\x01\x02") == 0 && bytes.compare(at + 46, u16(at + 28), name) == 0)
            put32(at + 24, size);
    }
    runner_test::WriteText(path, bytes);
}

std::set<std::string> Tree(const std::string& folder) {
    std::set<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(e.path(), folder).string() + (e.is_directory() ? "/" : ""));
    return names;
}

}  // namespace

TEST(File_Process, CommandLineAndEnvironment) {
    FileGame g;
    std::string body = Show(Call("parameter_string", {Num(1)})) + Show(Call("parameter_string", {Num(3)})) +
                       Show(Call("parameter_string", {Num(-1)})) +
                       Show(Call("parameter_string", {Call("parameter_count")})) +
                       Show(Call("parameter_string", {Call("parameter_count")})) +
                       Show(Call("environment_get_variable", {Str("KORVANE_FILE_TEST")})) +
                       Show(Call("environment_get_variable", {Str("KORVANE_NOT_SET_ANYWHERE")}));
    GameRun r = g.Run(body, {}, {"KORVANE_FILE_TEST=a value"});
    EXPECT_EQ(r.out, "-game\n-headless\n\n\n\na value\n\n");
}

TEST(File_Process, ProgramsStartWithoutAShellAndWaitWhenAsked) {
    FileGame g;
    const std::string save = g.SaveArea();
    std::filesystem::create_directories(save);
    // One argument holding a ';' and a blank: a shell would have run a second command.
    std::string body =
        Show(Call("execute_program", {Str("touch"), Str("\"" + save + "/semi;colon && touch pwned\""), Num(1)})) +
        Show(Call("file_exists", {Str("semi;colon && touch pwned")})) +
        Show(Call("execute_program", {Str("no-such-program-kv"), Str(""), Num(0)})) +
        Show(Call("execute_shell", {Str(g.Root() + "/no-such-document"), Str("")}));
    GameRun r = g.Run(body);
    EXPECT_EQ(r.out, "0\n1\n-1\n-1\n");
    EXPECT_FALSE(std::filesystem::exists(save + "/pwned"));
    EXPECT_NE(g.Log().find("Cannot execute no-such-program-kv\n"), std::string::npos);
}

TEST(File_Process, UnzipWritesEveryFileIncludingEmptyOnes) {
    FileGame g;
    MakeZip(g.GameFolder() + "/pack.zip",
            {{"dir/", ""}, {"dir/a.txt", "A"}, {"b.txt", "BB"}, {"empty.txt", ""}, {"deep/er/c.txt", "C"}});
    runner_test::WriteText(g.GameFolder() + "/broken.zip", "PK\x03\x04 not really");
    std::string body = Show(Call("zip_unzip", {Str("pack.zip"), Str("out")})) +
                       Show(Call("file_exists", {Str("out/empty.txt")})) +
                       Show(Call("zip_unzip", {Str("missing.zip"), Str("out2")})) +
                       Show(Call("zip_unzip", {Str("broken.zip"), Str("out3")}));
    GameRun r = g.Run(body);
    EXPECT_EQ(r.out, "5\n1\n0\n0\n");
    EXPECT_EQ(Tree(g.Saved("out")),
              (std::set<std::string>{"dir/", "dir/a.txt", "b.txt", "empty.txt", "deep/", "deep/er/", "deep/er/c.txt"}));
    EXPECT_EQ(runner_test::ReadText(g.Saved("out/b.txt")), "BB");
    EXPECT_EQ(runner_test::ReadText(g.Saved("out/deep/er/c.txt")), "C");
    EXPECT_NE(g.Log().find("Unable to open " + g.Saved("missing.zip") + " for decompression\n"), std::string::npos);
}

TEST(File_Process, UnzipRefusesEntriesThatLeaveTheFolderOrAreTooLarge) {
    FileGame g;
    MakeZip(g.GameFolder() + "/evil.zip", {{"../up.txt", "x"},
                                           {"/abs.txt", "x"},
                                           {"a\\b.txt", "x"},
                                           {"sub/../../x.txt", "x"},
                                           {"C:/drive.txt", "x"},
                                           {"ok.txt", "fine"}});
    // Sizes come from the archive: one claims more than 256 MiB, one more bytes than it holds.
    MakeZip(g.GameFolder() + "/big.zip", {{"huge.bin", "h"}, {"liar.txt", "x"}, {"small.txt", "s"}});
    ClaimSize(g.GameFolder() + "/big.zip", "huge.bin", (256u << 20) + 1);
    ClaimSize(g.GameFolder() + "/big.zip", "liar.txt", 100);
    std::string body = Show(Call("zip_unzip", {Str("evil.zip"), Str("out")})) +
                       Show(Call("zip_unzip", {Str("big.zip"), Str("big")}));
    GameRun r = g.Run(body);
    // Any refused entry makes the result 0; the safe entries are still written.
    EXPECT_EQ(r.out, "0\n0\n");
    EXPECT_EQ(Tree(g.SaveArea()), (std::set<std::string>{"out/", "out/ok.txt", "big/", "big/small.txt"}));
    EXPECT_EQ(Tree(g.Root() + "/outside"), std::set<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(g.Root() + "/up.txt"));
    EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
    const std::string log = g.Log();
    EXPECT_NE(log.find("UNZIP: Refusing entry with an unsafe name: ../up.txt\n"), std::string::npos);
    EXPECT_NE(log.find("UNZIP: Refusing entry larger than 256 MiB: huge.bin\n"), std::string::npos);
}

// What a game reads back from json_decode: a map whose JSON shows what it holds, or -1 for a
// text that is not JSON even wrapped as a text (a stray quote), which games test to refuse bad
// input. json_encode writes numbers as "%lf" does, infinities too.
TEST(File_Process, JsonThroughTheRunner) {
    struct Case {
        std::string input;    // the text; a whole number when it starts with a digit
        const char* printed;  // json_encode of the map, or -1 when refused
    };
    const Case cases[] = {
        {"{\"a\": [1, 2, {\"b\": null}]}", "{ \"a\": [ 1.000000, 2.000000, { } ] }"},
        {"{\"n\": 3000000000, \"x\": null}", "{ \"n\": 3000000000.000000 }"},
        {"[1, \"two\"]", "{ \"default\": [ 1.000000, \"two\" ] }"},
        {"hello", "{ \"default\": \"hello\" }"},
        {"{bad}", "{ \"default\": \"{bad}\" }"},
        {"5", "{ \"default\": \"5.00\" }"},
        {"a\"b", "-1"},
        {"\"", "-1"},
        {"say \"hi\"", "-1"},
        {"{\"a\": \"b\"c}", "-1"},
        {"[1, \"a]", "-1"},
    };
    FileGame g;
    const std::string m = G(0);
    std::string body;
    std::string expected;
    for (const Case& c : cases) {
        const bool number = c.input[0] >= '0' && c.input[0] <= '9';
        body += Set(m, Call("json_decode", {number ? Num(std::stoi(c.input)) : Str(c.input)}));
        body += std::string(c.printed) == "-1" ? Show(Var(m)) : Show(Call("json_encode", {Var(m)}));
        expected += std::string(c.printed) + "\n";
    }
    // Infinities as "%lf" writes them.
    body += Set(m, Call("ds_map_create")) + Do("ds_map_add", {Var(m), Str("up"), Call("exp", {Num(1000)})}) +
            Show(Call("json_encode", {Var(m)}));
    body += Set(m, Call("ds_map_create")) + Do("ds_map_add", {Var(m), Str("down"), Call("ln", {Num(0)})}) +
            Show(Call("json_encode", {Var(m)}));
    expected += "{ \"up\": inf }\n{ \"down\": -inf }\n";
    GameRun r = g.Run(body);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected);
}
