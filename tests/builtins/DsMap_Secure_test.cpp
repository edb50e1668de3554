// Secure map files: a map saved with ds_map_secure_save loads back on the same machine, and as -1
// on another machine or after its header was touched. Python reads the body on its own
// (base64 of the JSON text and its NUL).
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "builtins/DsMap_Secure.h"
#include "data/Buffer_Sandbox.h"
#include "data/DS_TestSupport.h"
#include "host/Host_System.h"
#include "support/PythonRun.h"

using namespace dstest;

namespace {

// Takes the place of Platform_GetMachineId in g_DsMapSecureSettings.machineId, so one process can
// save as one machine and load as another.
std::string OtherMachine() { return "0123456789abcdef0123456789abcdef"; }

class SecureMap : public DsFixture {
protected:
    // The machineId setting is global and outlives the fixture. Restoring it here rather than in
    // the test bodies covers tests that an ASSERT ends early; otherwise later tests would compute
    // headers for the other machine.
    void TearDown() override {
        g_DsMapSecureSettings.machineId = Platform_GetMachineId;
        DsFixture::TearDown();
    }
    BufferSandbox sandbox;
};

// Skips the 80 header characters and decodes the rest. Keys are sorted so the result doesn't
// depend on the order the map wrote them in. If the closing NUL is absent, the Python assert stops
// the script before it prints, and the caller's comparison fails. The path stands in single
// quotes, so it must not contain one.
std::string PythonBody(const std::string& path) {
    const std::string command = "python3 -c \"import base64, json, sys; d = open(sys.argv[1], 'rb').read(); "
                                "b = base64.b64decode(d[80:]); assert b.endswith(b'\\\\0'); "
                                "print(json.dumps(json.loads(b[:-1]), sort_keys=True))\" '" +
                                path + "'";
    return Python_Run(command);
}

}  // namespace

TEST_F(SecureMap, SavedMapLoadsBackHereAndNowhereElse) {
    const int32_t m = Id("ds_map_create");
    Call("ds_map_add", {double(m), "name", "Korvane"});
    Call("ds_map_add", {double(m), "level", 3.0});
    EXPECT_EQ(Call("ds_map_secure_save", {double(m), "scores.dat"}).Real(), 0);
    const std::string file = BufferSandbox::ReadFile(sandbox.SavePath("scores.dat"));
    // Must hold before the header and body are cut apart at character 80.
    ASSERT_GT(file.size(), 80u);
    EXPECT_EQ(file.substr(0, 80).find_first_not_of("0123456789abcdef"), std::string::npos) << file;
    EXPECT_EQ(PythonBody(sandbox.SavePath("scores.dat")), "{\"level\": 3.0, \"name\": \"Korvane\"}\n");

    const int32_t loaded = Id("ds_map_secure_load", {"scores.dat"});
    ASSERT_GE(loaded, 0);
    // Loading makes a new map with its own id instead of refilling the saved one.
    EXPECT_NE(loaded, m);
    EXPECT_EQ(Call("ds_map_find_value", {double(loaded), "name"}).Text(), "Korvane");
    EXPECT_EQ(Call("ds_map_find_value", {double(loaded), "level"}).Real(), 3);
    EXPECT_EQ(Call("ds_map_size", {double(m)}).Real(), 2);  // the saved map is untouched

    // The raw machine identifier reaches no file.
    EXPECT_EQ(file.find(Platform_GetMachineId()), std::string::npos);

    // The file stays as it was and only the machine id changes, so the -1 comes from the header
    // check.
    g_DsMapSecureSettings.machineId = OtherMachine;
    EXPECT_EQ(Call("ds_map_secure_load", {"scores.dat"}).Real(), -1);
}

TEST_F(SecureMap, DamagedOrMissingFilesLoadAsMinusOne) {
    const int32_t m = Id("ds_map_create");
    Call("ds_map_add", {double(m), "a", 1.0});
    Call("ds_map_secure_save", {double(m), "one.dat"});
    const std::string good = BufferSandbox::ReadFile(sandbox.SavePath("one.dat"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string firstChar = good, lastHeaderChar = good, body = good;
    // Swapping one hex digit for another keeps the length and the alphabet valid, so only a
    // comparison of the value can reject the header. Positions 0 and 79 show that it covers both
    // ends.
    firstChar[0] = firstChar[0] == '0' ? '1' : '0';
    lastHeaderChar[79] = lastHeaderChar[79] == '0' ? '1' : '0';
    // The header stays valid here and the text is proper base64, so the load gets as far as the
    // JSON parser before it fails.
    body.replace(80, std::string::npos, "bm90IGpzb24A");  // "not json" and its NUL
    const Case cases[] = {
        {"first header character changed", firstChar},
        {"last header character changed", lastHeaderChar},
        {"shorter than a header", good.substr(0, 79)},
        {"empty", ""},
        {"body not JSON", body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufferSandbox::WriteFile(sandbox.SavePath("bad.dat"), c.bytes);
        Result r = Call("ds_map_secure_load", {"bad.dat"});
        EXPECT_EQ(r.Real(), -1);
        // A rejected file is reported through the return value alone and raises no script error.
        EXPECT_TRUE(r.error.empty()) << r.error;
    }
    EXPECT_EQ(Call("ds_map_secure_load", {"missing.dat"}).Real(), -1);
}

TEST_F(SecureMap, ANonMapSavesTheEmptyFormAndEveryFileSharesTheHeader) {
    Call("ds_map_secure_save", {999.0, "none.dat"});
    const std::string none = BufferSandbox::ReadFile(sandbox.SavePath("none.dat"));
    // 80 header characters plus 4 of base64: the body is a single NUL byte, which encodes as
    // "AA==".
    ASSERT_EQ(none.size(), 84u);
    EXPECT_EQ(none.substr(80), "AA==");
    const int32_t m = Id("ds_map_create");
    Call("ds_map_add", {double(m), "x", "y"});
    Call("ds_map_secure_save", {double(m), "some.dat"});
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("some.dat")).substr(0, 80), none.substr(0, 80));
    EXPECT_EQ(none.substr(0, 80), DsMapSecure_MakeHeader());
    // The header is worked out from the current machineId on each call, so the swap takes effect
    // at once.
    g_DsMapSecureSettings.machineId = OtherMachine;
    EXPECT_NE(DsMapSecure_MakeHeader(), none.substr(0, 80));
}

TEST_F(SecureMap, AFailedWriteKeepsTheOldFileAndIsLogged) {
    const int32_t m = Id("ds_map_create");
    Call("ds_map_add", {double(m), "a", 1.0});
    EXPECT_EQ(Call("ds_map_secure_save", {double(m), "keep.dat"}).Real(), 0);
    const std::string before = BufferSandbox::ReadFile(sandbox.SavePath("keep.dat"));
    // The key names alone add 90 characters, which base64 turns into 120, so with the 80-character
    // header the second save must pass the limit set below.
    for (int i = 0; i < 20; ++i) Call("ds_map_add", {double(m), ("key" + std::to_string(i)).c_str(), double(i)});
    // Writes past 120 bytes fail (EFBIG) while the limit holds.
    CaptureConsole log;
    tagIConsole* oldLog = g_pRunnerLog;
    g_pRunnerLog = &log;
    struct rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Passing the file size limit raises SIGXFSZ, which by default ends the process. It has to be
    // ignored before the limit drops, so that the write returns an error instead.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit low = old;
    // Only the soft limit is lowered. The hard limit keeps its value, which lets the process raise
    // the soft one again afterwards.
    low.rlim_cur = 120;
    setrlimit(RLIMIT_FSIZE, &low);
    Result r = Call("ds_map_secure_save", {double(m), "keep.dat"});
    // The limit, the signal handler and the log pointer are process-wide, so all three are put
    // back before any check can print or leave the test. The log object is a local that
    // g_pRunnerLog must not outlast.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    g_pRunnerLog = oldLog;
    // A save that was not written never answers as one that was.
    EXPECT_EQ(r.Real(), -1);
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("keep.dat")), before);
    EXPECT_NE(log.text.find("ds_map_secure_save: keep.dat was not written"), std::string::npos) << log.text;
}

TEST(Platform_MachineId, FirstLineOfTheFirstReadableFileElseNotSupported) {
    const std::string dir = std::filesystem::temp_directory_path() / "korvane-machine-id-test";
    std::filesystem::create_directories(dir);
    // Readable, but its first line is empty, so the search has to go on to the next file.
    BufferSandbox::WriteFile(dir + "/empty", "\n");
    BufferSandbox::WriteFile(dir + "/id", "abc123\nsecond line\n");
    const std::string missing = dir + "/missing", empty = dir + "/empty", id = dir + "/id";
    const char* both[] = {missing.c_str(), empty.c_str(), id.c_str()};
    EXPECT_EQ(Platform_GetMachineIdFrom(both, 3), "abc123");
    // With a count of 2 the search stops before the "id" file, leaving only the missing and the
    // empty one.
    EXPECT_EQ(Platform_GetMachineIdFrom(both, 2), "NOT SUPPORTED");
    EXPECT_FALSE(Platform_GetMachineId().empty());
    std::filesystem::remove_all(dir);
}
