// The INI built-ins through the real runner: the file written into the save area byte for byte,
// reads with defaults, documents made from strings, the flush command, and misuse.
#include "File_Game.h"

using namespace e2e;
using namespace file_test;

TEST(File_Ini, WrittenFileReadsBackByteForByte) {
    FileGame g;
    std::string body = Do("ini_open", {Str("settings.ini")}) + Do("ini_write_real", {Str("a"), Str("b"), Real(1.5)}) +
                       Show(Call("ini_close")) +
                       // Read back in a second document: the value and the defaults of missing keys.
                       Do("ini_open", {Str("settings.ini")}) + Show(Call("ini_read_real", {Str("a"), Str("b"), Num(0)})) +
                       Show(Call("ini_read_string", {Str("a"), Str("b"), Str("none")})) +
                       Show(Call("ini_read_string", {Str("s"), Str("k"), Num(12)})) +
                       Show(Call("ini_read_real", {Str("s"), Str("k"), Num(12)})) +
                       Show(Call("ini_key_exists", {Str("a"), Str("b")})) + Show(Call("ini_key_exists", {Str("a"), Str("c")})) +
                       Show(Call("ini_section_exists", {Str("a")})) + Show(Call("ini_section_exists", {Str("A")})) +
                       Do("ini_close");
    GameRun r = g.Run(body);
    EXPECT_EQ(r.out, "[a]\r\nb=\"1.500000\"\r\n\n1.50\n1.500000\n12\n12\n1\n0\n1\n0\n");
    EXPECT_EQ(runner_test::ReadText(g.Saved("settings.ini")), "[a]\r\nb=\"1.500000\"\r\n");
}

TEST(File_Ini, OnlyChangedNamedDocumentsAreWritten) {
    FileGame g;
    g.Beside("shipped.ini", "[s]\nk=3\n");
    std::string body =
        // Only read: nothing written.
        Do("ini_open", {Str("shipped.ini")}) + Show(Call("ini_read_real", {Str("s"), Str("k"), Num(0)})) + Do("ini_close") +
        Show(Call("file_exists", {Str("shipped.ini")})) +
        // From a string: readable, never written anywhere.
        Do("ini_open_from_string", {Str("[s]\nk=3")}) + Show(Call("ini_read_real", {Str("s"), Str("k"), Num(0)})) +
        Do("ini_write_string", {Str("s"), Str("k"), Str("4")}) + Show(Call("ini_close")) +
        // The flush command writes at once and stores nothing under its section.
        Do("ini_open", {Str("flush.ini")}) + Do("ini_write_string", {Str("x"), Str("y"), Str("z")}) +
        Do("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")}) +
        Show(Call("file_exists", {Str("flush.ini")})) + Show(Call("ini_section_exists", {Str("SYSTEM_COMMAND")})) +
        Do("ini_key_delete", {Str("x"), Str("y")}) + Do("ini_section_delete", {Str("x")}) +
        // Opening the next document closes this one (and writes its change).
        Do("ini_open", {Str("sub/other.ini")}) + Do("ini_write_string", {Str("q"), Str("r"), Str("s")}) +
        // Never closed: lost at game end, as it always was.
        Do("ini_open", {Str("lost.ini")}) + Do("ini_write_string", {Str("q"), Str("r"), Str("s")});
    GameRun r = g.Run(body);
    EXPECT_EQ(r.out, "3\n1\n3\n[s]\r\nk=\"4\"\r\n\n1\n0\n");
    EXPECT_FALSE(std::filesystem::exists(g.Saved("shipped.ini")));
    EXPECT_EQ(runner_test::ReadText(g.GameFolder() + "/shipped.ini"), "[s]\nk=3\n");
    EXPECT_EQ(runner_test::ReadText(g.Saved("sub/other.ini")), "[q]\r\nr=\"s\"\r\n");
    EXPECT_EQ(runner_test::ReadText(g.Saved("flush.ini")), "");  // its section was deleted before the close
    EXPECT_FALSE(std::filesystem::exists(g.Saved("lost.ini")));
}

TEST(File_Ini, UseWithoutADocumentReportsAndAnswersTheDefault) {
    FileGame g;
    std::string body = Show(Call("ini_read_string", {Str("s"), Str("k"), Str("d")})) +
                       Show(Call("ini_read_real", {Str("s"), Str("k"), Num(7)})) +
                       Do("ini_write_real", {Str("s"), Str("k"), Num(1)}) + Show(Call("ini_key_exists", {Str("s"), Str("k")})) +
                       Do("ini_key_delete", {Str("s"), Str("k")}) + Do("ini_section_delete", {Str("s")}) +
                       Show(Call("ini_close")) + Do("ini_open", {Str("../escape.ini")}) +
                       Do("ini_write_string", {Str("s"), Str("k"), Str("v")}) + Show(Call("ini_close"));
    GameRun r = g.Run(body);
    EXPECT_EQ(Folded(r.out),
              "ERROR: Trying to read from undefined INI file\n0\n"
              "ERROR: Trying to read from undefined INI file\n7\n"
              "ERROR: Trying to read from undefined INI file\n"
              "ERROR: Trying to read from undefined INI file\n0\n"
              "ERROR: Trying to change undefined INI file\nERROR: Trying to change undefined INI file\n\n"
              "[s]\r\nk=\"v\"\r\n\n");
    EXPECT_FALSE(std::filesystem::exists(g.Root() + "/escape.ini"));
}
