/*
 * Tests the INI document in memory first, then its exchange with files in the sandbox. Text is
 * parsed into sections and keys, lookups fall back to a default, and changes mark the document
 * dirty until ToString has written it to the save area. ToString also returns the text form, which
 * the caller must free. The expected strings therefore pin down both the parser's leniency and the
 * exact output, with quoted values and CR LF line ends.
 */
#include "FileSandbox_fixture.h"

#include "foundation/IniFile.h"
#include "foundation/MemoryManager.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// The text form of a document parsed from text.
std::string Reserialise(const std::string& text) {
    // A null name leaves the document without a file, so the text comes purely from memory.
    IniFile ini(nullptr, false);
    ini.OpenFromMemory(text.data(), static_cast<int32_t>(text.size()));
    char* out = ini.ToString();
    std::string s(out);
    // The buffer belongs to the caller and is freed once the copy exists.
    MEM_FREE(out);
    return s;
}

TEST(IniFileParse, TextFormsAfterLoad) {
    struct Case {
        std::string in, out, why;
    };
    // Sections and keys come out last first, so keys x, y are written y, x. A key name runs up to
    // the next '=', even across lines: "abc", a line end and "x=1" make one key whose name
    // contains the line end. In the same way a header that follows such text becomes part of the
    // name and opens no section.
    const Case cases[] = {
        {"[a]\nx=1\ny=2\n[b]\nz=3\n", "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n",
         "loading reverses sections and keys"},
        {"[s]\nk = \"two words\" ; note\n", "[s]\r\nk=\"two words\"\r\n", "quoted value keeps its blank"},
        {"[s]\nk = 'single' x\n", "[s]\r\nk=\"single\"\r\n", "single quotes; rest of line ignored"},
        {"[s]\nkey = value # note\n", "[s]\r\nkey=\"value\"\r\n", "comment after an unquoted value"},
        {"[s]\nkey = #FF0000\nnext=1\n", "[s]\r\nnext=\"1\"\r\n", "a value that is a comment drops the key"},
        {"[s]\nempty=\nnext=1\n", "[s]\r\nnext=\"1\"\r\n", "a missing value drops the key"},
        {"lost=1\n[s]\nk=v\n", "[s]\r\nk=\"v\"\r\n", "keys before any section are ignored"},
        {"[s]\nabc\nx=1\n", "[s]\r\nabc\nx=\"1\"\r\n", "a line without '=' runs into the next key"},
        {"[s]\nabc\n[t]\nx=1\n", "[s]\r\nabc\n[t]\nx=\"1\"\r\n", "a section header is swallowed too"},
        {"\xEF\xBB\xBF[s]\nk=v\n", "[s]\r\nk=\"v\"\r\n", "byte-order mark"},
        {"[s]\r\n; comment\r\nk=v\r\n", "[s]\r\nk=\"v\"\r\n", "comment line, CR LF"},
        {"[s]\n# comment\nk=v\n", "[s]\r\nk=\"v\"\r\n", "comment line, LF"},
        {"[s]\nk = v \t\r\n", "[s]\r\nk=\"v\"\r\n", "trailing blanks cut"},
        {"[s]\nk=\"unterminated\n", "[s]\r\nk=\"unterminated\"\r\n", "quote ends at the line end"},
        {"[s]\n[t\nk=v\n", "[s]\r\n", "a header without ']' ends the parse"},
        {"[a]\njunk\n[b]\n", "[b]\r\n[a]\r\n", "sections after text without '=' still count"},
        {"no sections here", "", "no section at all"},
        {"", "", "empty text"},
        {"[]\n=v\n", "[]\r\n=\"v\"\r\n", "empty names"},
    };
    for (const Case& c : cases) EXPECT_EQ(Reserialise(c.in), c.out) << c.why;
}

TEST(IniFileParse, LookupsAndChanges) {
    IniFile ini(nullptr, false);
    ini.OpenFromString("[Video]\nwidth=1024\nneg= -12abc\nbig=99999999999\nname=\"A \\\"q\"\n");
    EXPECT_STREQ(ini.ReadString("Video", "width", "d"), "1024");
    EXPECT_STREQ(ini.ReadString("Video", "Width", "d"), "d");  // names are case-sensitive
    EXPECT_STREQ(ini.ReadString("Audio", "width", "d"), "d");
    EXPECT_EQ(ini.ReadInt("Video", "width", 5), 1024);
    // Reading stops at the first character that is not a digit, so -12abc gives -12.
    EXPECT_EQ(ini.ReadInt("Video", "neg", 5), -12);
    // 99999999999 does not fit in 32 bits and is held at the maximum instead of wrapping.
    EXPECT_EQ(ini.ReadInt("Video", "big", 5), INT32_MAX);
    // The key exists but its text is no number, which gives 0. The default is for a missing key,
    // as in the next check.
    EXPECT_EQ(ini.ReadInt("Video", "name", 5), 0);
    EXPECT_EQ(ini.ReadInt("Video", "missing", 5), 5);
    // Loading and reading do not count as changes.
    EXPECT_FALSE(ini.IsDirty());

    EXPECT_TRUE(ini.WriteString("Audio", "volume", "0.5"));
    EXPECT_TRUE(ini.WriteString("Video", "width", nullptr));
    // A null value is stored as empty text. The key still exists, so the default is not returned.
    EXPECT_STREQ(ini.ReadString("Video", "width", "d"), "");
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("s", nullptr, "v"));
    EXPECT_TRUE(ini.DeleteKey("Video", "neg"));
    EXPECT_FALSE(ini.DeleteKey("Video", "neg"));
    EXPECT_FALSE(ini.DeleteKey("None", "x"));
    EXPECT_TRUE(ini.DeleteSection("Audio"));
    EXPECT_FALSE(ini.DeleteSection("Audio"));
    EXPECT_EQ(ini.FindSection("Audio"), nullptr);
    // Deleting neg must leave its neighbours in the chain reachable.
    ASSERT_NE(ini.FindKey("Video", "big"), nullptr);

    // A value holding a double quote is written unescaped and reads back cut at it (and, like
    // every value, without trailing blanks).
    EXPECT_TRUE(ini.WriteString("Q", "k", "say \"hi\""));
    char* text = ini.ToString();
    // TextSize leaves out the terminating zero.
    EXPECT_EQ(static_cast<int32_t>(std::strlen(text)), ini.TextSize());
    IniFile again(nullptr, false);
    again.OpenFromString(text);
    MEM_FREE(text);
    // The line is written as k="say "hi"". On reading, the second quote closes the value after
    // "say " and the blank at the end is cut.
    EXPECT_STREQ(again.ReadString("Q", "k", "d"), "say");
}

// Texts that would start a new line, section or key when written are refused, so that nothing a
// game stores can add keys or sections to the file.
TEST(IniFileParse, RefusesTextsThatInjectStructure) {
    // Each row puts a structural character where it would change the meaning on reading back. The
    // section "a]x=1", for example, would close its header early, and the key "a=b" would be read
    // as key a.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"s", "k", "v\n[admin]\nlevel=9"}, {"s", "k", "v\r"},       {"s", "k\nx", "v"},
        {"s", "[admin]", "v"},             {"s", "a=b", "v"},       {"s\n[x]", "k", "v"},
        {"a]x=1", "k", "v"},
    };
    for (const auto& c : cases) {
        IniFile ini(nullptr, false);
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << "/" << c.key << "/" << c.value;
        char* text = ini.ToString();
        // Empty text shows that the refusal comes before anything is stored: not even the section
        // is left behind.
        EXPECT_STREQ(text, "");
        MEM_FREE(text);
    }
}

class IniFileTest : public FileSandboxTest {};

TEST_F(IniFileTest, ReadsSaveSideFirstThenBundle) {
    WriteText(game + "/config.ini", "[s]\nk=shipped\n");
    {
        IniFile ini("config.ini", true);
        // The save area has no such file yet, so the copy in the game folder is read.
        EXPECT_STREQ(ini.ReadString("s", "k", "d"), "shipped");
        EXPECT_TRUE(ini.WriteString("s", "k", "mine"));
        // Called for its side effect: with changes pending, ToString writes the file and clears
        // the dirty flag.
        char* text = ini.ToString();
        MEM_FREE(text);
        EXPECT_FALSE(ini.IsDirty());
    }
    EXPECT_EQ(ReadText(game + "/config.ini"), "[s]\nk=shipped\n");  // the bundle is never written
    EXPECT_EQ(ReadText(save + "/config.ini"), "[s]\r\nk=\"mine\"\r\n");
    IniFile ini("config.ini", true);
    // The same name now finds the saved copy first, which hides the shipped one.
    EXPECT_STREQ(ini.ReadString("s", "k", "d"), "mine");
    EXPECT_NE(Log().find("config.ini file contents: [s]"), std::string::npos);

    IniFile missing("none.ini", true);
    // A file found on neither side gives a document without sections.
    EXPECT_EQ(missing.Sections(), nullptr);
}

TEST_F(IniFileTest, FlushCommandWritesEvenWithoutChanges) {
    IniFile ini("flush.ini", true);
    // This section and key act as a command: the write happens during the call, and the pair
    // itself is not stored.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    // Needed besides the content check, because ReadText also returns an empty string for a file
    // that is not there.
    EXPECT_TRUE(Exists(save + "/flush.ini"));
    EXPECT_EQ(ReadText(save + "/flush.ini"), "");
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "other", "x"));  // nothing stored, still true
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
}

// Flushing creates folders only inside the save area, at the resolved path, never at the name
// taken against the current directory.
TEST_F(IniFileTest, FlushCreatesFoldersOnlyInSaveArea) {
    // Moves away from the game folder, so a folder created from the unresolved name would appear
    // under elsewhere.
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    IniFile ini("sub/dir/x.ini", true);
    ASSERT_TRUE(ini.WriteString("s", "k", "v"));
    bool written = false;
    MEM_FREE(ini.ToString(&written));
    EXPECT_TRUE(written);
    EXPECT_FALSE(Exists(elsewhere + "/sub"));
    // The save area did not exist before, so the flush made the whole chain of folders down to
    // sub/dir.
    EXPECT_EQ(ReadText(save + "/sub/dir/x.ini"), "[s]\r\nk=\"v\"\r\n");

    // A name outside the sandbox writes nothing anywhere and keeps the changes.
    IniFile outside((root + "/outside/y.ini").c_str(), false);
    ASSERT_TRUE(outside.WriteString("s", "k", "v"));
    MEM_FREE(outside.ToString(&written));
    // The flag was still true from the flush above, so false shows that ToString sets it on
    // failure as well.
    EXPECT_FALSE(written);
    EXPECT_TRUE(outside.IsDirty());
    EXPECT_FALSE(Exists(root + "/outside"));
}

TEST_F(IniFileTest, FailedFlushKeepsOldFileAndChanges) {
    WriteText(game + "/big.ini", "");
    // Writing a file does not create its folders, so the save area has to exist before the old
    // copy is placed there.
    MakeSaveArea();
    WriteText(save + "/big.ini", "[old]\r\nk=\"1\"\r\n");
    IniFile ini("big.ini", true);
    // 65536 characters, far more than the 1024 bytes allowed below, so the write must fail part of
    // the way.
    ASSERT_TRUE(ini.WriteString("s", "k", std::string(64 * 1024, 'v').c_str()));

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // leaves the write call to fail with an error.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers just the soft limit; the hard limit stays, so the old value can be set again without
    // privileges.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Starts as true so that the false checked below can only come from ToString.
    bool written = true;
    char* text = ini.ToString(&written);
    // The limit holds for the whole process, so it is lifted before the checks write any output,
    // and before the signal gets its old handler back.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    MEM_FREE(text);

    EXPECT_FALSE(written);
    EXPECT_TRUE(ini.IsDirty());
    // The old content is complete, so a failed flush must not have truncated or overwritten the
    // file.
    EXPECT_EQ(ReadText(save + "/big.ini"), "[old]\r\nk=\"1\"\r\n");
    // A later flush that can write does.
    MEM_FREE(ini.ToString(&written));
    // The changes were kept after the failure, so the same document can be written once the limit
    // is gone, and this time the dirty flag clears.
    EXPECT_TRUE(written);
    EXPECT_FALSE(ini.IsDirty());
}

}  // namespace
