// The buffer built-ins called from assembled bytecode run by the interpreter, as a game calls
// them: arguments come off the value stack, results go back on it, and misuse is reported
// through the run-time error report.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/Buffer.h"
#include "data/Buffer_Functions.h"
#include "data/Buffer_Sandbox.h"
#include "foundation/Console.h"
#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "vm/VM_Settings.h"
#include "support/AsmRun.h"
#include "support/ErrorCapture.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

// Collects what the script hands to t_buffer_record: reals as numbers, strings as texts.
std::vector<std::string> s_recorded;

// Turns one value into comparable text. Strings get quotes, so the text "1" and the number 1 stay
// distinct, and a string without text becomes a pair of quotes. Anything else is read as a real,
// so scripts must record only strings and reals.
std::string Describe(const RValue* v) {
    if (RValue_Kind(v) == VALUE_STRING) {
        const char* t = RValue_GetString(v);
        return std::string("\"") + (t ? t : "") + "\"";
    }
    char text[64];
    // Seventeen digits keep a double exact, and whole numbers print without a decimal point: 11,
    // not 11.0.
    std::snprintf(text, sizeof text, "%.17g", v->val);
    return text;
}

// The built-in that scripts call to hand a value back to the test. It sets no result, but the call
// still leaves one on the stack, which CallText pops.
void RecordValue(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) s_recorded.push_back(Describe(&args[0]));
}

// Builds the text of one call: arguments are pushed last first, so the first ends on top.
// Each argument: "L<n>" a local, "S<text>" a string, anything else a real.
std::string CallText(const std::string& name, const std::vector<std::string>& args, const std::string& after) {
    std::string out;
    // Testing before decrementing lets the unsigned index run down to 0 without wrapping, and an
    // empty list runs no pass. For {"L0", "0", "4"} it pushes 4, then 0, then the local.
    for (size_t i = args.size(); i-- > 0;) {
        const std::string& a = args[i];
        if (a[0] == 'L') {
            out += "    push.l.v local." + a.substr(1) + "\n";
        } else if (a[0] == 'S') {
            // The text goes between the quotes unescaped, so it must not contain a quote itself.
            // The conversion to a variant is needed because built-ins take variants from the
            // stack.
            out += "    push.s \"" + a.substr(1) + "\"\n    conv.s.v\n";
        } else {
            out += "    push.d " + a + "\n    conv.d.v\n";
        }
    }
    // The count must equal the number of pushes above, or the call would take the wrong number of
    // values off the stack.
    out += "    call.i " + name + " " + std::to_string(args.size()) + "\n";
    if (after == "record") {
        // The built-in's result is still on top of the stack and becomes the recorder's single
        // argument.
        out += "    call.i t_buffer_record 1\n    popz.v\n";
    } else if (after == "drop") {
        // Even an unwanted result has to be popped, or it would stay under the values of the
        // following calls.
        out += "    popz.v\n";
    } else {
        // Any other word is taken as the number of the local that receives the result.
        out += "    pop.v.v local." + after + "\n";
    }
    return out;
}

// Each test joins CallText pieces into one script, runs it through Run, then compares the recorded
// values and the captured console text. Buffers live until TearDown, while ids kept in locals are
// known only within one run.
class Buffer_Script : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int32_t id;
        // Other suites in the same process may already have registered the built-ins, so both
        // names are looked up before adding them. The id is only an output here.
        if (!Function_Find("buffer_create", &id)) InitBufferFunctions();
        if (!Function_Find("t_buffer_record", &id)) Function_Add("t_buffer_record", RecordValue, 1, 0);
    }
    void SetUp() override {
        savedConsole = g_pUserConsole;
        g_pUserConsole = &console;
        savedHeadless = g_bHeadless;
        g_bHeadless = true;
        Error_Reset();
        s_recorded.clear();
    }
    void TearDown() override {
        // The global must stop pointing at the console member before the fixture is destroyed.
        g_pUserConsole = savedConsole;
        g_bHeadless = savedHeadless;
        Error_Reset();
        Buffer_FreeAll();
    }

    // Wraps the body in a code entry with four locals, L0 to L3, and appends a return of 0 so that
    // the script ends with a defined result.
    void Run(const std::string& body) {
        RValue result = RunAssembly(".code main locals=4\n" + body + "    push.d 0\n    conv.d.v\n    ret.v\n");
        RValue_Release(&result);
    }

    CaptureConsole console;
    tagIConsole* savedConsole = nullptr;
    bool savedHeadless = false;
};

TEST_F(Buffer_Script, WritesReadsAndDigestsThroughTheInterpreter) {
    std::string body;
    body += CallText("buffer_create", {"16", "1", "1"}, "0");
    body += CallText("buffer_write", {"L0", "6", "1234"}, "record");
    body += CallText("buffer_write", {"L0", "11", "Shello"}, "record");
    body += CallText("buffer_write", {"L0", "10", "0.75"}, "record");
    body += CallText("buffer_tell", {"L0"}, "record");
    body += CallText("buffer_seek", {"L0", "0", "0"}, "drop");
    body += CallText("buffer_read", {"L0", "6"}, "record");
    body += CallText("buffer_read", {"L0", "11"}, "record");
    body += CallText("buffer_read", {"L0", "10"}, "record");
    // Eleven bytes are what the three writes produced: 4 for the number, 6 for "hello" with its
    // closing zero, and 1 for the bool.
    body += CallText("buffer_md5", {"L0", "0", "11"}, "record");
    body += CallText("buffer_sha1", {"L0", "0", "4"}, "record");
    // Offset 4 skips the number, and 5 bytes leave out the closing zero.
    body += CallText("buffer_base64_encode", {"L0", "4", "5"}, "record");
    // The leading S only marks a text argument; the encoded text starts after it.
    body += CallText("buffer_base64_decode", {"SaGVsbG8="}, "1");
    body += CallText("buffer_get_size", {"L1"}, "record");
    body += CallText("buffer_copy", {"L1", "0", "-1", "L0", "0"}, "drop");
    body += CallText("buffer_peek", {"L0", "0", "1"}, "record");
    body += CallText("buffer_poke", {"L0", "1", "1", "69"}, "drop");
    body += CallText("buffer_peek", {"L0", "0", "13"}, "record");  // text type: peek gives 0
    body += CallText("buffer_fill", {"L1", "0", "1", "120", "-1"}, "drop");
    body += CallText("buffer_seek", {"L1", "0", "0"}, "drop");
    // The fill overwrote all 10 bytes and left no closing zero, so the text read runs to the end
    // of the buffer.
    body += CallText("buffer_read", {"L1", "13"}, "record");
    body += CallText("buffer_resize", {"L1", "2"}, "drop");
    body += CallText("buffer_get_size", {"L1"}, "record");
    body += CallText("buffer_sizeof", {"9"}, "record");
    body += CallText("buffer_delete", {"L1"}, "drop");
    // The local still holds the old id after the delete, so this call must report it and give -1.
    body += CallText("buffer_get_size", {"L1"}, "record");
    Run(body);

    std::vector<std::string> expected = {
        "0", "0", "0", "11",                  // three writes, then the position
        "1234", "\"hello\"", "1",             // read back
        "\"a4dba4f6a2d0bed9436bf5996aa8a1f9\"",  // md5 of the first 11 bytes
        "\"7b08e025e311c3dfcf5179b67c0fdc08e73de261\"",  // sha1 of D2 04 00 00
        "\"aGVsbG8=\"",                       // base64 of "hello"
        "10",                                 // decoded buffer size: 8 x 3 / 4 + 4
        "104",                                // 'h' copied over the first byte
        "0",
        "\"xxxxxxxxxx\"",                     // filled with 'x'
        "2", "8",
        "-1",                                 // the deleted id names no buffer
    };
    EXPECT_EQ(s_recorded, expected);
    EXPECT_NE(console.text.find("Illegal Buffer Index"), std::string::npos);
}

TEST_F(Buffer_Script, MisuseIsReportedAndTheScriptGoesOn) {
    std::string body;
    body += CallText("buffer_create", {"0", "0", "1"}, "record");
    body += CallText("buffer_create", {"4", "0", "1"}, "0");
    // A fresh buffer holds zeros, so this 0 is a real value. The read after the seek to the end
    // also gives 0, and only the console text tells the two apart.
    body += CallText("buffer_read", {"L0", "5"}, "record");
    body += CallText("buffer_seek", {"L0", "0", "4"}, "drop");
    body += CallText("buffer_read", {"L0", "1"}, "record");
    body += CallText("buffer_write", {"L0", "11", "5"}, "record");
    body += CallText("buffer_resize", {"L0", "-8"}, "drop");
    // The refused resize must leave the size at 4.
    body += CallText("buffer_get_size", {"L0"}, "record");
    // Dropped because the result is a pointer, which Describe cannot print usefully.
    body += CallText("buffer_get_address", {"L0"}, "drop");
    body += CallText("buffer_get_surface", {"L0", "0", "0", "0", "0"}, "record");
    body += CallText("buffer_set_surface", {"L0", "0", "0", "0", "0"}, "record");
    body += CallText("buffer_create_from_vertex_buffer", {"0", "0", "1"}, "record");
    body += CallText("buffer_create_from_vertex_buffer_ext", {"0", "0", "1", "0", "1"}, "record");
    body += CallText("buffer_copy_from_vertex_buffer", {"0", "0", "1", "L0", "0"}, "record");
    Run(body);
    // Ten values for ten recorded calls show that no report stopped the script.
    EXPECT_EQ(s_recorded, (std::vector<std::string>{"-1", "0", "0", "-1", "4", "-1", "-1", "-1", "-1", "0"}));
    EXPECT_NE(console.text.find("buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"), std::string::npos);
    EXPECT_NE(console.text.find("buffer_create: Illegal size"), std::string::npos);
    EXPECT_NE(console.text.find("Attempting to read from outside the buffer, returning 0"), std::string::npos);
    EXPECT_NE(console.text.find("Wrong ztl type for buffer type"), std::string::npos);
    EXPECT_NE(console.text.find("buffer_resize: Illegal size"), std::string::npos);
}

TEST_F(Buffer_Script, SaveAndLoadByName) {
    BufferSandbox sandbox;
    std::string name = sandbox.Name("script.bin");
    std::string body;
    body += CallText("buffer_create", {"3", "0", "1"}, "0");
    // The buffer now holds 0, 0, 7, and the later checks follow that 7 through the files.
    body += CallText("buffer_poke", {"L0", "2", "1", "7"}, "drop");
    body += CallText("buffer_save", {"L0", "S" + name}, "record");
    body += CallText("buffer_load", {"S" + name}, "1");
    body += CallText("buffer_get_size", {"L1"}, "record");
    body += CallText("buffer_peek", {"L1", "2", "1"}, "record");
    std::string part = sandbox.Name("part.bin");
    // Saves bytes 1 and 2, which are 0 and 7. Loading them at offset 0 turns the second buffer
    // into 0, 7, 7.
    body += CallText("buffer_save_ext", {"L0", "S" + part, "1", "2"}, "record");
    body += CallText("buffer_load_ext", {"L1", "S" + part, "0"}, "drop");
    body += CallText("buffer_peek", {"L1", "1", "1"}, "record");
    // Reads the single byte at file offset 2, the 7, into offset 0, where a 0 stood before.
    body += CallText("buffer_load_partial", {"L1", "S" + name, "2", "1", "0"}, "drop");
    body += CallText("buffer_peek", {"L1", "0", "1"}, "record");
    body += CallText("buffer_base64_decode_ext", {"L1", "SAQ==", "2"}, "drop");
    body += CallText("buffer_peek", {"L1", "2", "1"}, "record");
    Run(body);
    EXPECT_EQ(s_recorded, (std::vector<std::string>{"0", "3", "7", "0", "7", "7", "1"}));
    // An empty console proves that no step reported an error, which the recorded numbers alone
    // would not show for the dropped results.
    EXPECT_EQ(console.text, "");
}

}  // namespace
