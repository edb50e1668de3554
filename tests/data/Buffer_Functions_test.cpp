// The buffer_* built-ins called through the built-in function table, as compiled code calls
// them: argument checks and their messages, results, the buffer table, files and the limits on
// sizes that come from scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/Buffer.h"
#include "data/Buffer_Functions.h"
#include "data/Buffer_Sandbox.h"
#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "vm/VM_Settings.h"
#include "support/BuiltinCall.h"
#include "support/ErrorCapture.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

using namespace builtin_test;

// Fixture that drives each built-in by name and owns what the calls leave behind. Call keeps a
// copy of each result value, so texts returned to a test stay readable until TearDown releases
// them once. TearDown also frees the buffers, which is why a test can count on ids starting at 0
// again.
class Buffer_Functions : public ::testing::Test {
protected:
    // The function-local static runs the registration once per process, even when the suite is set
    // up again by a repeated run.
    static void SetUpTestSuite() {
        static bool registered = [] {
            InitBufferFunctions();
            return true;
        }();
        (void)registered;
        g_bHeadless = true;
        Error_DialogsEnabled = false;
    }
    void SetUp() override {
        Error_Reset();
        // A fatal error goes through this hook. With RecordExitCode in its place the test process
        // survives and the code can be checked afterwards.
        oldExit = g_ErrorExitProcess;
        g_ErrorExitProcess = RecordExitCode;
    }
    void TearDown() override {
        // Each result is released here and nowhere else; a test that released one itself would
        // release it twice.
        for (RValue& r : results) RValue_Release(&r);
        Buffer_FreeAll();
        Error_Reset();
        g_ErrorExitProcess = oldExit;
    }

    // Calls the built-in by name through the table with the given arguments.
    Result Call(const char* name, std::initializer_list<Arg> list) {
        // The argument values live in a local so that they outlast the call that reads them.
        ArgValues args(list);
        Result r = CallBuiltin(name, args.values);
        results.push_back(r.v);
        return r;
    }

    // Reports an unexpected error but does not stop the test. The id comes back as an integer;
    // most tests store it in a double because the built-ins accept only plain reals as ids.
    int32_t Create(double size, double kind, double alignment = 1) {
        Result r = Call("buffer_create", {size, kind, alignment});
        EXPECT_EQ(r.error, "");
        return static_cast<int32_t>(r.Real());
    }

    std::vector<RValue> results;
    void (*oldExit)(int) = nullptr;
};

TEST_F(Buffer_Functions, CreateChecksSizeAlignmentAndKinds) {
    // Each row breaks one rule and keeps the other values legal, so the message shows which check
    // answered. 4294967312 is 2^32 + 16, so the size has to be judged as a double, before any
    // narrowing to 32 bits.
    struct Case {
        double size, kind, alignment;
        const char* error;
    } cases[] = {
        {0, 0, 1, "buffer_create: Illegal size"},
        {-16, 1, 1, "buffer_create: Illegal size"},
        {NAN, 1, 1, "buffer_create: Illegal size"},
        {1e12, 1, 1, "buffer_create: Illegal size"},         // never gigabytes on a script's say-so
        {4294967312.0, 1, 1, "buffer_create: Illegal size"},  // would wrap to 16 in 32 bits
        {Buffer_MaxSize + 1.0, 1, 1, "buffer_create: Illegal size"},
        {16, 0, 2048, "buffer_create: Illegal alignment size"},
        {16, 0, 0.5, "buffer_create: Illegal alignment size"},
    };
    for (const Case& c : cases) {
        Result r = Call("buffer_create", {c.size, c.kind, c.alignment});
        EXPECT_TRUE(r.Reported(c.error)) << c.size << " " << c.alignment << ": " << r.error;
        EXPECT_EQ(r.Real(), -1);
    }
    // Legal fractions are cut off, not rounded: 16.9 becomes size 16 and 1.5 becomes alignment 1.
    // The refused 0.5 above would be cut to 0 in the same way.
    Result ok = Call("buffer_create", {16.9, 1.0, 1.5});
    EXPECT_EQ(ok.error, "");
    IBuffer* b = Buffer_Get(static_cast<int32_t>(ok.Real()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_Size, 16);
    EXPECT_EQ(b->m_Kind, buffer_grow);
    EXPECT_EQ(b->m_Alignment, 1);

    EXPECT_TRUE(Call("buffer_create", {16.0, 1.0}).Reported("buffer_create: Illegal argument count"));
    // A 32-bit integer value is refused even though its number would be a legal size.
    EXPECT_TRUE(Call("buffer_create", {I32{16}, 1.0, 1.0}).Reported("buffer_create: Illegal argument type"));
}

TEST_F(Buffer_Functions, UnknownKindIsFatalAndLeavesSlotEmpty) {
    // Cleared first, so that the 1 checked below can only come from this call.
    g_RecordedExitCode = 0;
    Result r = Call("buffer_create", {8.0, 5.0, 1.0});
    EXPECT_TRUE(r.Reported("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                           "buffer_fast, buffer_vbuffer"));
    EXPECT_EQ(g_RecordedExitCode, 1);
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(r.Real())), nullptr);
}

TEST_F(Buffer_Functions, TableHandsOutLowestFreeIds) {
    EXPECT_EQ(Create(4, 0), 0);
    EXPECT_EQ(Create(4, 0), 1);
    EXPECT_EQ(Create(4, 0), 2);
    // Three buffers already give a table of 32 slots. It grows only when id 32 is needed, and then
    // doubles to 64.
    EXPECT_EQ(g_BufferTable.size, 32);
    Call("buffer_delete", {1.0});
    EXPECT_EQ(Buffer_Get(1), nullptr);
    EXPECT_EQ(Create(4, 0), 1);
    // Ids 0, 1 and 2 are taken again at this point, so filling 3 to 31 uses up the last free slot
    // and the next buffer must enlarge the table.
    for (int i = 3; i < 32; ++i) Create(1, 0);
    EXPECT_EQ(Create(1, 0), 32);
    EXPECT_EQ(g_BufferTable.size, 64);

    // With many buffers each new id still looks at a bounded number of candidates, and after
    // deleting every other one the lowest free ids come back in order.
    constexpr int32_t kMany = 100000;
    // Visits is a running total, so each phase is measured as a difference. The limit is 200000
    // visits for 99967 new buffers, about two each; a scan from slot 0 for each one would need
    // roughly five billion.
    int64_t before = g_BufferTable.freeIds.Visits();
    // Buffer_Create is called directly to avoid collecting a result value for each buffer, and
    // ASSERT stops at the first wrong id instead of printing thousands of failures.
    for (int32_t i = 33; i < kMany; ++i) ASSERT_EQ(Buffer_Create(1, buffer_fixed, 1), i);
    EXPECT_LE(g_BufferTable.freeIds.Visits() - before, 2 * kMany);
    // Frees the even ids from 99998 down to 40, 49980 in all. The odd ids stay in use, so each
    // freed slot is a gap of its own and the loop below must get 40, 42, 44 and so on.
    for (int32_t i = kMany - 2; i >= 40; i -= 2) Buffer_Delete(i);
    before = g_BufferTable.freeIds.Visits();
    for (int32_t i = 40; i < kMany; i += 2) ASSERT_EQ(Buffer_Create(1, buffer_fixed, 1), i);
    EXPECT_LE(g_BufferTable.freeIds.Visits() - before, 2 * kMany);

    // Delete: a free or outside id does nothing and says nothing; a buffer in use is kept.
    Buffer_Delete(kMany + 50);
    EXPECT_EQ(Call("buffer_delete", {double(kMany + 50)}).error, "");
    EXPECT_EQ(Call("buffer_delete", {-1.0}).error, "");
    // Nothing in this test really uses the buffer, so the count is set by hand. It goes back to 0
    // once the refusal has been checked.
    Buffer_Get(0)->m_InUseCount = 1;
    EXPECT_TRUE(Call("buffer_delete", {0.0}).Reported("Cannot delete buffer, it's in use"));
    EXPECT_NE(Buffer_Get(0), nullptr);
    Buffer_Get(0)->m_InUseCount = 0;

    // Over memory that the table does not own: it survives the buffer.
    uint8_t memory[4] = {1, 2, 3, 4};
    // False tells the table that it does not own the memory. The array lies on the stack, so a
    // delete that tried to free it would corrupt the process.
    int32_t id = Buffer_CreateFromMemory(memory, 4, false);
    EXPECT_EQ(Buffer_Get(id)->m_Kind, buffer_fixed);
    Buffer_Delete(id);
    EXPECT_EQ(memory[3], 4);
}

TEST_F(Buffer_Functions, WriteValueKindsAndReadBack) {
    double b = Create(16, buffer_grow);
    // The type code decides which value kinds are accepted: 11 wants a string, 1 wants a real. The
    // three refused writes must not move the position, which the buffer_tell check below confirms.
    EXPECT_TRUE(Call("buffer_write", {b, 11.0, 5.0}).Reported("Wrong ztl type for buffer type"));
    EXPECT_TRUE(Call("buffer_write", {b, 1.0, "s"}).Reported("Wrong ztl type for buffer type"));
    EXPECT_TRUE(Call("buffer_write", {b, 1.0, I32{3}}).Reported("Wrong ztl type for buffer type"));
    Result text = Call("buffer_write", {b, 13.0, 5.0});  // accepted; Write finds no text
    EXPECT_EQ(text.error, "");
    EXPECT_EQ(text.Real(), -1);
    EXPECT_EQ(Call("buffer_write", {b, 11.0, "hi"}).Real(), 0);
    EXPECT_EQ(Call("buffer_write", {b, 10.0, Bool{true}}).Real(), 0);
    EXPECT_EQ(Call("buffer_write", {b, 6.0, -7.0}).Real(), 0);
    // With alignment 1 there is no padding: "hi" and its closing zero take 3 bytes, the bool 1 and
    // the 32-bit number 4, together 8.
    EXPECT_EQ(Call("buffer_tell", {b}).Real(), 8);
    // Base 0 with offset 0 rewinds to the start. The reads then have to use the same types in the
    // same order as the writes.
    Call("buffer_seek", {b, 0.0, 0.0});
    EXPECT_EQ(Call("buffer_read", {b, 11.0}).Text(), "hi");
    EXPECT_EQ(Call("buffer_read", {b, 10.0}).Real(), 1);
    EXPECT_EQ(Call("buffer_read", {b, 6.0}).Real(), -7);

    // Ids and numbers must be plain reals.
    EXPECT_TRUE(Call("buffer_write", {I32{0}, 1.0, 1.0}).Reported("Illegal argument type"));
    EXPECT_TRUE(Call("buffer_tell", {Bool{false}}).Reported("Illegal argument type"));
    EXPECT_TRUE(Call("buffer_write", {b, 1.0}).Reported("Illegal argument count"));
    // Id 9 was never handed out, and NaN cannot be turned into an id at all; both get the index
    // message and not the type message.
    EXPECT_TRUE(Call("buffer_write", {9.0, 1.0, 1.0}).Reported("Illegal Buffer Index"));
    EXPECT_TRUE(Call("buffer_write", {std::nan(""), 1.0, 1.0}).Reported("Illegal Buffer Index"));
}

TEST_F(Buffer_Functions, ReadOutsideReportsExceptForFastBuffers) {
    double fixed = Create(2, buffer_fixed);
    // Puts the position at the end of the 2-byte buffer, so even a one-byte read has nothing left.
    Call("buffer_seek", {fixed, 0.0, 2.0});
    Result r = Call("buffer_read", {fixed, 1.0});
    EXPECT_TRUE(r.Reported("Attempting to read from outside the buffer, returning 0"));
    EXPECT_EQ(r.Real(), 0);

    double fast = Create(2, buffer_fast);
    EXPECT_EQ(Call("buffer_write", {fast, 1.0, 7.0}).Real(), 0);
    // The refusal is a result code without a report, so a script learns of it only by looking at
    // the returned -4.
    EXPECT_EQ(Call("buffer_write", {fast, 2.0, 7.0}).Real(), -4);
    Call("buffer_seek", {fast, 0.0, 2.0});
    Result f = Call("buffer_read", {fast, 1.0});
    // The same read past the end that a fixed buffer reports is silent here; the returned 0 looks
    // like a stored 0.
    EXPECT_EQ(f.error, "");
    EXPECT_EQ(f.Real(), 0);
    // f16 is refused without a message.
    Call("buffer_seek", {fixed, 0.0, 0.0});
    EXPECT_EQ(Call("buffer_read", {fixed, 7.0}).error, "");
}

TEST_F(Buffer_Functions, PeekPokeSeekFillAndSizes) {
    double b = Create(8, buffer_fixed);
    EXPECT_TRUE(Call("buffer_poke", {b, 0.0, 11.0, "s"}).Reported("Illegal argument type"));
    // 513 is 0x0201 and does not fit in one byte, so reading it back proves that both bytes at
    // offsets 2 and 3 were written.
    Call("buffer_poke", {b, 2.0, 3.0, 513.0});
    EXPECT_EQ(Call("buffer_peek", {b, 2.0, 3.0}).Real(), 513);
    // Base 2 counts back from the end: 8 - 3 = 5.
    EXPECT_EQ(Call("buffer_seek", {b, 2.0, 3.0}).Real(), 5);
    // A size of -1 fills up to the end of the buffer, so the last byte, at offset 7, must hold 9.
    Call("buffer_fill", {b, 0.0, 1.0, 9.0, -1.0});
    EXPECT_EQ(Call("buffer_peek", {b, 7.0, 1.0}).Real(), 9);
    EXPECT_EQ(Call("buffer_get_size", {b}).Real(), 8);
    EXPECT_EQ(Call("buffer_get_size", {77.0}).Real(), -1);
    EXPECT_EQ(Call("buffer_sizeof", {9.0}).Real(), 8);
    // Type 11 is text, whose length depends on its content, so there is no fixed size to give.
    EXPECT_EQ(Call("buffer_sizeof", {11.0}).Real(), 0);
    EXPECT_EQ(Call("buffer_tell", {77.0}).Real(), -1);
    EXPECT_EQ(Call("buffer_seek", {77.0, 0.0, 0.0}).Real(), -1);

    Call("buffer_resize", {b, 12.0});
    EXPECT_EQ(Call("buffer_get_size", {b}).Real(), 12);
    // 2^32 + 4 would become a plausible 4 if it were narrowed before the check. After each refusal
    // the size must still be 12.
    for (double bad : {-1.0, 1e12, 4294967296.0 + 4, std::nan("")}) {
        EXPECT_TRUE(Call("buffer_resize", {b, bad}).Reported("buffer_resize: Illegal size")) << bad;
        EXPECT_EQ(Call("buffer_get_size", {b}).Real(), 12);
    }
    // Zero is a legal size here, although buffer_create refuses it.
    Call("buffer_resize", {b, 0.0});
    EXPECT_EQ(Call("buffer_get_size", {b}).Real(), 0);
}

TEST_F(Buffer_Functions, CopyChecks) {
    double a = Create(8, buffer_fixed);
    double c = Create(8, buffer_fixed);
    Call("buffer_poke", {a, 0.0, 1.0, 42.0});
    EXPECT_TRUE(Call("buffer_copy", {a, 0.0, 4.0, a, 8.0}).Reported("Source and Destination buffers can't be the same"));
    EXPECT_TRUE(Call("buffer_copy", {a, 0.0, 4.0, 9.0, 0.0}).Reported("Illegal Source Buffer Index"));
    EXPECT_TRUE(Call("buffer_copy", {9.0, 0.0, 4.0, c, 0.0}).Reported("Illegal Source Buffer Index"));
    // Copies bytes 0 to 3 to offsets 3 to 6, so the 42 from offset 0 must turn up at offset 3.
    EXPECT_EQ(Call("buffer_copy", {a, 0.0, 4.0, c, 3.0}).error, "");
    EXPECT_EQ(Call("buffer_peek", {c, 3.0, 1.0}).Real(), 42);
}

TEST_F(Buffer_Functions, DigestsEncodeDecodeAndAddress) {
    // No buffer exists yet, so id 5 is unknown. The digest still answers with a string value,
    // while the encoder below answers with the number -1.
    Result md5 = Call("buffer_md5", {5.0, 0.0, -1.0});
    EXPECT_EQ(md5.v.kind, static_cast<uint32_t>(VALUE_STRING));
    EXPECT_EQ(md5.v.pRefString, nullptr);  // a string value without text
    EXPECT_EQ(Call("buffer_base64_encode", {5.0, 0.0, -1.0}).Real(), -1);

    Result decoded = Call("buffer_base64_decode", {"YWJj"});
    double b = decoded.Real();
    ASSERT_GE(b, 0);
    EXPECT_EQ(Call("buffer_get_size", {b}).Real(), 7);  // capacity 4 x 3 / 4 + 4, zero-filled
    // The digests cover only the 3 decoded bytes "abc"; a size of -1 would take in the 4 zeros of
    // the spare capacity and give another value, as the encoding below shows.
    EXPECT_EQ(Call("buffer_md5", {b, 0.0, 3.0}).Text(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Call("buffer_sha1", {b, 0.0, 3.0}).Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Call("buffer_base64_encode", {b, 0.0, -1.0}).Text(), "YWJjAAAAAA==");
    Call("buffer_base64_decode_ext", {b, "AQ==", 1.0});
    EXPECT_EQ(Call("buffer_peek", {b, 1.0, 1.0}).Real(), 1);
    EXPECT_EQ(Call("buffer_peek", {b, 2.0, 1.0}).Real(), 0);  // the capacity's zeros follow
    EXPECT_EQ(Call("buffer_get_size", {b}).Real(), 8);        // grown to offset 1 + capacity 7

    Result address = Call("buffer_get_address", {b});
    EXPECT_EQ(address.v.kind, static_cast<uint32_t>(VALUE_PTR));
    // The built-in hands out the buffer's own storage, not a copy.
    EXPECT_EQ(address.v.ptr, Buffer_Get(static_cast<int32_t>(b))->m_pData);
    Result bad = Call("buffer_get_address", {9.0});
    EXPECT_TRUE(bad.Reported("buffer_get_address: Illegal Buffer Index"));
    EXPECT_EQ(bad.v.kind, static_cast<uint32_t>(VALUE_PTR));
    // On failure the value is still a pointer, but null, so a caller can test the pointer without
    // checking the kind.
    EXPECT_EQ(bad.v.ptr, nullptr);
}

TEST_F(Buffer_Functions, SurfaceTransfersCheckTheirArgumentsAndUnknownVertexBuffersAreReported) {
    double b = Create(8, buffer_fixed);
    EXPECT_TRUE(Call("buffer_get_surface", {b, 0.0, 0.0, 0.0}).Reported("Error in buffer_get_surface(): Illegal argument count"));
    EXPECT_TRUE(Call("buffer_get_surface", {9.0, 0.0, 0.0, 0.0, 0.0}).Reported("Error in buffer_get_surface(): Illegal Buffer Index"));
    // A surface that does not exist moves nothing and answers -1 without a report.
    Result get = Call("buffer_get_surface", {b, 0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(get.error, "");
    EXPECT_EQ(get.Real(), -1);
    EXPECT_TRUE(Call("buffer_set_surface", {b, "x", 0.0, 0.0, 0.0}).Reported("Error in buffer_set_surface(): Illegal argument type"));
    Result set = Call("buffer_set_surface", {b, 0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(set.error, "");
    EXPECT_EQ(set.Real(), -1);
    EXPECT_TRUE(Call("buffer_create_from_vertex_buffer", {0.0, 0.0}).Reported("buffer_create_from_vertex_buffer: Illegal argument count"));
    Result vb = Call("buffer_create_from_vertex_buffer", {0.0, 0.0, 1.0});
    EXPECT_TRUE(vb.Reported("buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."));
    EXPECT_EQ(vb.Real(), -1);
    // The _ext variant makes the same check but reports it under its own name.
    EXPECT_TRUE(Call("buffer_create_from_vertex_buffer_ext", {0.0, 0.0, 1.0, 0.0, 1.0})
                    .Reported("buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist."));
    EXPECT_TRUE(Call("buffer_copy_from_vertex_buffer", {I32{0}, 0.0, 1.0, b, 0.0})
                    .Reported("buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"));
}

TEST_F(Buffer_Functions, SaveAndLoadFiles) {
    BufferSandbox sandbox;
    // The game names a file in its own folder, yet the checks below look for it in the save area:
    // writes are redirected there and loads by the same name find it again.
    std::string name = sandbox.Name("level.bin");
    double b = Create(4, buffer_fixed);
    // Multiplying by 1.0 makes the constant a double, as the write accepts only plain reals. The
    // file then holds the low byte first: 01 02 03 04.
    Call("buffer_write", {b, 5.0, 0x04030201 * 1.0});
    EXPECT_EQ(Call("buffer_save", {b, name.c_str()}).Real(), 0);
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("level.bin")), std::string("\x01\x02\x03\x04", 4));
    // Offset 1 and size 2 select the middle bytes 02 03.
    EXPECT_EQ(Call("buffer_save_ext", {b, sandbox.Name("part.bin").c_str(), 1.0, 2.0}).Real(), 0);
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("part.bin")), std::string("\x02\x03", 2));

    Result loaded = Call("buffer_load", {name.c_str()});
    ASSERT_GE(loaded.Real(), 0);
    IBuffer* l = Buffer_Get(static_cast<int32_t>(loaded.Real()));
    EXPECT_EQ(l->m_Size, 4);
    EXPECT_EQ(l->m_Kind, buffer_grow);
    EXPECT_EQ(l->m_pData[3], 4);

    // load_ext and load_partial into an existing buffer.
    double dest = Create(6, buffer_fixed);
    // The 4 file bytes land at offsets 2 to 5 and just fill the 6-byte buffer, so offset 2 holds
    // the first and offset 5 the last.
    Call("buffer_load_ext", {dest, name.c_str(), 2.0});
    EXPECT_EQ(Call("buffer_peek", {dest, 2.0, 1.0}).Real(), 1);
    EXPECT_EQ(Call("buffer_peek", {dest, 5.0, 1.0}).Real(), 4);
    // Takes 1 byte from file offset 3, which is 4, and puts it at buffer offset 0.
    Call("buffer_load_partial", {dest, name.c_str(), 3.0, 1.0, 0.0});
    EXPECT_EQ(Call("buffer_peek", {dest, 0.0, 1.0}).Real(), 4);

    // A missing file takes no id; the next buffer still gets the lowest free id.
    int32_t next = g_BufferTable.size;
    for (int32_t i = 0; i < g_BufferTable.size; ++i)
        if (g_BufferTable.slots[i] == nullptr) {
            next = i;
            break;
        }
    Result missing = Call("buffer_load", {sandbox.Name("nothing.bin").c_str()});
    EXPECT_TRUE(missing.Reported("Cannot load buffer file"));
    EXPECT_EQ(missing.Real(), -1);
    // Had the failed load kept an id, this buffer would get a higher one.
    EXPECT_EQ(Create(1, 0), next);
    EXPECT_TRUE(Call("buffer_load", {"https://example.invalid/x.bin"}).Reported("Cannot load buffer file"));
    EXPECT_TRUE(Call("buffer_base64_decode", {5.0}).Reported("Illegal argument type"));
    EXPECT_TRUE(Call("buffer_save", {b, 5.0}).Reported("Illegal argument type"));
}

TEST_F(Buffer_Functions, SaveFailureIsReported) {
    BufferSandbox sandbox;
    double b = Create(4, buffer_fixed);
    // A folder stands where the file should go: the write cannot succeed.
    std::filesystem::create_directories(sandbox.SavePath("taken.bin"));
    // A failed save is told to the script by the result -1.
    EXPECT_EQ(Call("buffer_save", {b, sandbox.Name("taken.bin").c_str()}).Real(), -1);
    // A path outside the sandbox is refused.
    EXPECT_EQ(Call("buffer_save_ext", {b, "/proc/korvane-no-such/x.bin", 0.0, -1.0}).Real(), -1);
    // A successful save replaces an existing file whole.
    BufferSandbox::WriteFile(sandbox.SavePath("keep.bin"), "old");
    EXPECT_EQ(Call("buffer_save", {b, sandbox.Name("keep.bin").c_str()}).Real(), 0);
    // The old file held 3 bytes, so appending would give 7 instead of 4.
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("keep.bin")).size(), 4u);
}

}  // namespace
