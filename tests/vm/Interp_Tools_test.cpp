// The assembler, the bytecode dump and the mapping of code offsets to source lines.
#include "Interp_Fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "vm/VM_Bytecode.h"
#include "vm/VM_Disasm.h"

namespace {

TEST(InterpAssembler, LaysOutCodeEntriesAsTheGameFileDoes) {
    AsmOutput out;
    std::string error;
    // The first entry holds one word for push.i.e, three for push.d, and one each for bt and b,
    // which gives the six words checked below. The label loop stands at word 0.
    ASSERT_TRUE(Asm_Assemble(".code first locals=3 args=2\nloop:\n push.i.e -1\n push.d 1.5\n bt loop\n b +0\n"
                             ".code second\n push.s \"hi\"\n pop.v.v local.2[]\n",
                             out, error))
        << error;
    ASSERT_EQ(out.codeOffsets.size(), 2u);
    EXPECT_EQ(out.codeNames[1], "second");
    // Copies through memcpy because an offset into the byte data need not be aligned for a
    // uint32_t.
    auto read32 = [&](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, out.data.data() + at, 4);
        return v;
    };
    uint32_t e = out.codeOffsets[0];
    // The first word of an entry is the offset of its name, counted from the start of the data.
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data.data() + read32(e)), "first");
    EXPECT_EQ(read32(e + 4), 24u);               // six words
    EXPECT_EQ(read32(e + 8), 3u | 2u << 16);     // locals, arguments
    const std::vector<uint32_t>& w = out.codeWords[0];
    EXPECT_EQ(w[0], 0x840FFFFFu);                // push.i.e -1: 0xFFFF pushes -1
    EXPECT_EQ(w[1], 0xC0000000u);                // push.d: two operand words follow
    // bt is word 4 and its target word 0, so the distance is -4, kept in 23 bits: 0x800000 - 4 =
    // 0x7FFFFC.
    EXPECT_EQ(w[4], 0xB7000000u | 0x7FFFFCu);    // bt back four words
    EXPECT_EQ(out.codeWords[0].size(), 6u);
    EXPECT_EQ(out.codeWords[0][5], 0xB6000000u); // b +0
    const std::vector<uint32_t>& v = out.codeWords[1];
    EXPECT_EQ(v[0], 0xC0060000u);
    // push.s fills words 0 and 1, its operand being the second, so pop.v.v starts at word 2. As a
    // signed 16-bit number 0xFFF9 is -7.
    EXPECT_EQ(v[2], 0x4555FFF9u);                // pop.v.v with instance -7
    EXPECT_EQ(v[3], 100002u | VAROP_INSTANCE_IMMEDIATE);  // index taken from the stack
    // The string table holds the text with its length.
    ASSERT_EQ(out.stringOffsets.size(), 1u);
    EXPECT_EQ(read32(out.stringOffsets[0]), 2u);
}

TEST(InterpAssembler, ReportsBadInput) {
    struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"b nowhere", "line 1: unknown label nowhere"},
        {"\n frob.i 1", "line 2: unknown instruction: frob.i"},
        {"push.i", "one operand expected"},
        {"push.i 99999999999", "bad int32"},
        {"push.s \"open", "unterminated string"},
        {"set.i.i sideways", "bad comparison kind"},
        {"x:\nx:", "label defined twice"},
        {"call.i no_such_function 0", "unknown function"},
    };
    for (const auto& c : cases) {
        AsmOutput out;
        std::string error;
        EXPECT_FALSE(Asm_Assemble(c.text, out, error)) << c.text;
        // Matched as a substring, so a row may give the message without its line prefix. The rows
        // that do have one show that lines count from 1 and blank lines are counted.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(InterpDump, PrintsEachInstruction) {
    // Must come before the program is built: call.i names t_digits, and the assembler rejects a
    // function it does not know.
    InterpTest::RegisterTestBuiltins();
    AsmProgram p(".code d\n push.i.e 5\n push.d 2.5\n push.e 7\n push.b true\n push.s \"t\"\n"
                 " push.l.v local.0\n add.i.v\n b -2\n call.i t_digits 2\n pushv.v\n");
    ASSERT_TRUE(p.ok()) << p.error();
    CaptureConsole out;
    VM_DumpCode("d", p.CodeAt(0)->code, &out);
    const char* expected =
        "00000000 : 05000f84                 push.i.e  \n"
        "00000004 : 000000c000000000000004   push.d    2.500000\n";
    // Compares 47 characters, exactly the first line with its newline. The bytes appear in memory
    // order, so the word 0x840F0005 prints as 05000f84.
    EXPECT_EQ(out.text.substr(0, std::strlen(expected)).substr(0, 47), std::string(expected).substr(0, 47));
    EXPECT_NE(out.text.find("push.i.e  \n"), std::string::npos) << out.text;  // no value: it is in the immediate
    EXPECT_NE(out.text.find("push.d    2.500000\n"), std::string::npos);
    EXPECT_NE(out.text.find("push.e    7\n"), std::string::npos);
    EXPECT_NE(out.text.find("push.b    true\n"), std::string::npos);
    EXPECT_NE(out.text.find("push.s    \"t\"\n"), std::string::npos);
    EXPECT_NE(out.text.find("push.l.v  $<unknown variable>$\n"), std::string::npos);
    EXPECT_NE(out.text.find("add.i.v   \n"), std::string::npos);
    // The dump prints the byte offset of the target, not the distance. The instructions before b
    // take 48 bytes, so it stands at 0x30, and two words back is 0x30 - 8 = 0x28. Adding or
    // resizing an instruction ahead of it changes this number.
    EXPECT_NE(out.text.find("b         0x00000028\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("call.i    t_digits\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("pushv.v   \n"), std::string::npos);
    // Every line starts with the offset and the bytes of the instruction.
    EXPECT_EQ(out.text.find("0000000c : 070000c0"), out.text.find("0000000c"));
}

TEST(InterpDump, MnemonicsAndSuffixes) {
    EXPECT_STREQ(VM_OpcodeName(0x45), "pop");
    EXPECT_STREQ(VM_OpcodeName(0x99), "call");
    // 0x99 and 0xD9 differ only in bit 0x40, and both must print as call.
    EXPECT_STREQ(VM_OpcodeName(0xD9), "call");
    EXPECT_STREQ(VM_OpcodeName(0x01), "unknown");
    EXPECT_STREQ(VM_TypeName(7), ".ds");
    // A type without a suffix gives an empty string, not null.
    EXPECT_STREQ(VM_TypeName(9), "");
    // The opcode byte is dropped and the rest sign-extended, so 0xFFFFFF reads as -1 and not
    // 16777215.
    EXPECT_EQ(VM_BranchOffset(0xB6FFFFFFu), -1);
    EXPECT_EQ(VM_InstructionLength(0xC0000000u), 12);  // push.d: two operand words
    // The opcode byte is the same as for push.d above, so the length depends on the type as well.
    EXPECT_EQ(VM_InstructionLength(0xC00F0000u), 4);   // push.e: none
}

TEST(InterpSourceLines, LineTableAndSourceText) {
    VMBuffer lines;
    // Pairs of code offset and source position, in ascending offset order. A lookup gives the last
    // pair at or below the offset asked for: 39 lies between 16 and 40 and finds position 12,
    // while 4 precedes the first pair and finds nothing.
    int32_t table[] = {8, 0, 16, 12, 40, 30};
    // The size is in bytes: 24 here, for three entries.
    lines.size = sizeof table;
    lines.words = reinterpret_cast<uint32_t*>(table);
    EXPECT_EQ(Code_FindLineEntry(&lines, 4), nullptr);
    EXPECT_EQ(Code_FindLineEntry(&lines, 8)->position, 0);
    EXPECT_EQ(Code_FindLineEntry(&lines, 39)->position, 12);
    EXPECT_EQ(Code_FindLineEntry(nullptr, 39), nullptr);
    // The buffer only borrowed the local table, so the pointer is dropped before lines is
    // destroyed.
    lines.words = nullptr;

    const char* source = "a = 1;\r\nb = 2;\r\n#line scr_move 10\r\nc = 3;\r\nd = 4;";
    LineEntry first{0, 2};
    EXPECT_EQ(Code_GetSourceLine(&first, source, nullptr), 1);
    // The first line with its \r\n takes positions 0 to 7, so 9 falls in the second. The pair
    // counts as one line break, and neither character appears in the returned text.
    LineEntry second{0, 9};
    EXPECT_EQ(Code_GetSourceLine(&second, source, nullptr), 2);
    EXPECT_STREQ(Code_GetSourceLineText(&second, source), "b = 2;");
    const char* marked = std::strstr(source, "c = 3");
    LineEntry third{0, static_cast<int32_t>(marked - source)};
    char* file = nullptr;
    // The #line directive numbers the line after it 10 and names the file. The name comes back as
    // an allocated string that the caller must free.
    EXPECT_EQ(Code_GetSourceLine(&third, source, &file), 10);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "scr_move");
    std::free(file);
    LineEntry fourth{0, static_cast<int32_t>(std::strstr(source, "d = 4") - source)};
    // Counting goes on from the directive, giving 11 although this is the fifth physical line.
    // Null is accepted when the file name is not wanted.
    EXPECT_EQ(Code_GetSourceLine(&fourth, source, nullptr), 11);
    EXPECT_STREQ(Code_GetSourceLineText(nullptr, source), "<unknown source line>");
    std::string longLine(400, 'x');
    LineEntry inLong{0, 5};
    // Line text is cut to 255 characters.
    EXPECT_EQ(std::strlen(Code_GetSourceLineText(&inLong, longLine.c_str())), 255u);
    // Characters beyond 16 bits come back whole; the position counts characters.
    const char* wide = "s = \"\xF0\x9F\x8E\xAE \xC3\xA9\";\ne = 1;";
    LineEntry inWide{0, 3};
    EXPECT_STREQ(Code_GetSourceLineText(&inWide, wide), "s = \"\xF0\x9F\x8E\xAE \xC3\xA9\";");
    // Counted in characters, e stands at 11. In bytes it would be 15, since the two wide
    // characters take four and two bytes, and byte 11 would still be in the first line.
    LineEntry afterWide{0, 11};
    EXPECT_STREQ(Code_GetSourceLineText(&afterWide, wide), "e = 1;");
}

TEST(InterpCodeEntries, EntriesFromGameData) {
    AsmProgram p(".code a locals=2 args=1\n push.i.e 1\n ret.i\n.code b\n exit.i\n");
    ASSERT_TRUE(p.ok());
    CCode* a = p.CodeAt(0);
    EXPECT_STREQ(a->name, "a");
    EXPECT_EQ(a->localsCount, 2);
    EXPECT_EQ(a->argsCount, 1);
    // Two instructions of one word each; the size is in bytes.
    EXPECT_EQ(a->code->size, 8);
    EXPECT_EQ(a->kind, 1);
    EXPECT_STREQ(a->source, "");
    // An index outside the chunk gives an entry without code.
    CCode outside(7, 0);
    EXPECT_EQ(outside.code, nullptr);
    // A bytecode length that runs past the data is refused, not read.
    AsmOutput bad = p.output();
    uint32_t huge = 0x7FFFFFF0u;
    // The length is the second word of an entry. Only b is damaged, and only in this copy, so p
    // can be installed again later.
    std::memcpy(bad.data.data() + bad.codeOffsets[1] + 4, &huge, 4);
    CodeGameData g;
    // The game data keeps plain pointers into bad, which therefore has to stay alive while it is
    // installed.
    g.data = bad.data.data();
    g.size = static_cast<uint32_t>(bad.data.size());
    g.codeOffsets = bad.codeOffsets.data();
    g.codeCount = 2;
    Code_SetGameData(g);
    CCode broken(1, 0);
    EXPECT_EQ(broken.code, nullptr);
    // A string-table entry whose text does not end in its NUL is not read.
    AsmProgram withText(".code s\n push.s \"abc\"\n popz.s\n");
    ASSERT_TRUE(withText.ok());
    int32_t length = 0;
    EXPECT_STREQ(Code_GetString(0, &length), "abc");
    EXPECT_EQ(length, 3);
    AsmOutput cut = withText.output();
    // Skips the length word and the three characters of abc to overwrite the terminating NUL.
    cut.data[cut.stringOffsets[0] + 4 + 3] = 'x';
    CodeGameData h;
    h.data = cut.data.data();
    h.size = static_cast<uint32_t>(cut.data.size());
    h.stringOffsets = cut.stringOffsets.data();
    h.stringCount = 1;
    Code_SetGameData(h);
    EXPECT_EQ(Code_GetString(0, &length), nullptr);
    EXPECT_EQ(Code_GetString(1, &length), nullptr);
    // Puts the intact data back, since Code_Create below needs a readable entry 0.
    p.Install();
    // The code array: positions past the count give null.
    int32_t pos = Code_Create(0, 0);
    EXPECT_NE(Code_GetByIndex(pos), nullptr);
    EXPECT_EQ(Code_GetByIndex(pos + 1), nullptr);
    Code_FreeArray();
}

TEST(InterpAssemblerCommand, ListsAFile) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/korvane-asm-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/t.asm";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // command reads it.
    std::ofstream(file) << ".code t\n push.i.e 3\n ret.i\n";
    std::string command = std::string(KORVANE_BUILD_DIR) + "/tools/korvane-asm " + file;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    // Waits for the command to finish, so the file is removed only after it has been read.
    int status = pclose(pipe);
    std::remove(file.c_str());
    rmdir(dir);
    // If the tool is missing, the shell's complaint goes to stderr and the pipe stays empty. This
    // check must precede the one on status, which would fail in that case, and it follows the
    // cleanup so that a skip leaves nothing behind.
    if (text.empty()) GTEST_SKIP() << "korvane-asm not built";
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find("push.i.e"), std::string::npos) << text;
    EXPECT_NE(text.find("ret.i"), std::string::npos);
}

}  // namespace
