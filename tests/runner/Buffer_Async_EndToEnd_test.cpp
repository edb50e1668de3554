// Asynchronous buffer save and load through the real runner: files queued alone or in a group
// are done in the next step's asynchronous phase and reported by the Save-Load event, whose map
// each test prints as "event <id> <status> <error>".
#include <gtest/gtest.h>

#include <filesystem>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::GameRun;

namespace {

// Wraps the map entry in string() so that it can be joined to the text pieces of the event's line;
// the entries read this way are numbers.
std::string Async(const char* key) {
    return Call("string", {Call("ds_map_find_value", {Var("self.$async_load"), Text(key)})});
}

// obj_ctl runs `first` in its first step and `second` in its second, then ends the game in its
// fourth; its Save-Load event prints the map. global.b is a 16-byte grow buffer holding 1..16.
std::string Game(const std::string& first, const std::string& second = "") {
    // The byte at offset i ends up as i + 1, which the expected values below lean on: offset 0
    // reads 1 and offset 9 reads 10.
    std::string fill;
    for (int i = 0; i < 16; ++i) fill += Do("buffer_write", {Var("global.$b"), Real(1), Real(i + 1)});
    const std::string create = Set("global.$steps", Num(0)) +
                               Set("global.$b", Call("buffer_create", {Real(16), Real(1), Real(1)})) + fill;
    // The counter goes up before it is tested, so `first` runs when steps is 1. Requests queued
    // there have been reported by the time `second` runs in step 2, which is why `second` can look
    // at finished loads.
    const std::string step = Increment("steps") + IfGlobal("steps", 1, first, "one") +
                             IfGlobal("steps", 2, second, "two") + IfGlobal("steps", 4, Do("game_end"), "four");
    // The code is in stack order: each add.v.v joins the two topmost values, so it has to follow
    // its right-hand piece. Six pieces need five adds and leave one string for Show, such as
    // "event 1 1 0".
    const std::string event = Show(Text("event ") + Async("id") + "    add.v.v\n" + Text(" ") + "    add.v.v\n" +
                                   Async("status") + "    add.v.v\n" + Text(" ") + "    add.v.v\n" + Async("error") +
                                   "    add.v.v\n");
    // The name given here is also the last directory in SaveArea, so the two have to change
    // together. The code entries are tied to the object's events by their names.
    return "format 16\nname \"AsyncGame\"\nvariable global steps slot=0\nvariable global b slot=1\n"
           "variable global c slot=2\ncode\n" +
           Entry("ctl_create", create) + Entry("ctl_step", step) + Entry("ctl_async", event) + R"(end
objects
object obj_ctl
  event create code=ctl_create
  event step normal code=ctl_step
  event other save_load code=ctl_async
end
rooms
room first
  instance obj_ctl 0 0
end
room_order first
)";
}

// Below this directory each group has a directory of its own name, and requests made outside a
// group use "default". The trailing slash lets callers append the rest of the path directly.
std::string SaveArea(const GameFolder& f) { return f.Data() + "/korvane/AsyncGame/"; }

// Both ends are included. Because offset i holds i + 1, a save of n bytes from offset o should
// give Bytes(o + 1, o + n): offset 2 and size 3 give Bytes(3, 5).
std::string Bytes(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s.push_back(static_cast<char>(i));
    return s;
}

}  // namespace

// Covers the answers of the calls, the order of the events and the files' contents in one run,
// with a lone request and a group queued in the same step.
TEST(Buffer_Async_EndToEnd, SavesWriteTheBytesOfWhenTheyWereQueued) {
    // Alone: into "default", the bytes as queued (a poke after the call does not reach the
    // file). In a group: -1 per save, the id from the end; of two saves of one name the first
    // queued is written last.
    const std::string first = Show(Call("buffer_save_async", {Var("global.$b"), Text("a.bin"), Num(0), Num(16)})) +
                              Do("buffer_poke", {Var("global.$b"), Real(0), Real(1), Real(99)}) +
                              Do("buffer_async_group_begin", {Text("saves")}) +
                              Show(Call("buffer_save_async", {Var("global.$b"), Text("x.bin"), Num(2), Num(3)})) +
                              Show(Call("buffer_save_async", {Var("global.$b"), Text("x.bin"), Num(8), Num(2)})) +
                              Show(Call("buffer_async_group_end"));
    GameFolder folder(Game(first));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The lone save answers its id 0, each grouped save -1, and the end of the group 1. The events
    // come newest request first, so the group's line precedes that of the lone save.
    EXPECT_EQ(r.out, "0\n-1\n-1\n1\nevent 1 1 0\nevent 0 1 0\n");
    // The first byte is still 1, not the 99 poked in right after the call.
    EXPECT_EQ(runner_test::ReadText(SaveArea(folder) + "default/a.bin"), Bytes(1, 16));
    // The two saves cover the values 3 to 5 and 9 to 10. Finding 3 to 5 shows that the save queued
    // first was written last and replaced the other's bytes.
    EXPECT_EQ(runner_test::ReadText(SaveArea(folder) + "saves/x.bin"), Bytes(3, 5));
}

TEST(Buffer_Async_EndToEnd, LoadsGrowTheBufferAndMissingFilesFail) {
    // The folder starts without a description because the files have to be in place before the
    // run; Describe adds the game later, ahead of Play.
    GameFolder folder;
    runner_test::WriteText(folder.GameDir() + "/data.bin", std::string(100, 'x'));
    std::filesystem::create_directories(SaveArea(folder) + "default");
    runner_test::WriteText(SaveArea(folder) + "default/pref.bin", "saved");
    // The same name stands in the save area and beside the game with different first letters, so
    // one byte tells which was read: 115 is the 's' of "saved", while "bundle" would give 98.
    runner_test::WriteText(folder.GameDir() + "/pref.bin", "bundle");
    const std::string first =
        Show(Call("buffer_load_async", {Var("global.$b"), Text("data.bin"), Num(10), Num(-1)})) +
        Show(Call("buffer_load_async", {Var("global.$b"), Text("nowhere.bin"), Num(0), Num(-1)})) +
        Set("global.$c", Call("buffer_create", {Real(1), Real(1), Real(1)})) +
        Show(Call("buffer_load_async", {Var("global.$c"), Text("pref.bin"), Num(0), Num(-1)})) +
        // In use until the load is done.
        Do("buffer_delete", {Var("global.$b")});
    // By now the loads are done. Loading 100 bytes at offset 10 grows the 16-byte buffer to 110;
    // offset 10 reads 120, an 'x', and offset 9 keeps its old 10. The delete refused in the first
    // step now goes through, and "deleted" is printed.
    const std::string second = Show(Call("buffer_get_size", {Var("global.$b")})) +
                               Show(Call("buffer_peek", {Var("global.$b"), Real(10), Real(1)})) +
                               Show(Call("buffer_peek", {Var("global.$b"), Real(9), Real(1)})) +
                               Show(Call("buffer_peek", {Var("global.$c"), Real(0), Real(1)})) +
                               Do("buffer_delete", {Var("global.$b")}) + Say("deleted");
    folder.Describe(Game(first, second));
    GameRun r = folder.Play({});
    // The output is searched rather than compared whole, since the refused delete puts its error
    // message among the printed lines.
    EXPECT_NE(r.out.find("Cannot delete buffer, it's in use"), std::string::npos) << r.out;
    // Newest request first in the list: the third load's event comes first.
    EXPECT_NE(r.out.find("event 2 1 0\nevent 1 0 0\nevent 0 1 0\n110\n120\n10\n115\ndeleted\n"), std::string::npos)
        << r.out;
}

TEST(Buffer_Async_EndToEnd, BadRangesFailTheirFileAndKeepTheOldOne) {
    GameFolder folder;
    std::filesystem::create_directories(SaveArea(folder) + "default");
    // Old content makes a failed save visible: had it emptied or partly written the file, the text
    // would no longer be "old".
    runner_test::WriteText(SaveArea(folder) + "default/keep.bin", "old");
    // Offset 10 plus size 10 ends at 20, past the 16 bytes, and offset -1 lies before the start.
    // Only the third save has a range within the buffer. The group puts all three into one
    // request, hence one event.
    const std::string first = Do("buffer_async_group_begin", {Text("default")}) +
                              Do("buffer_save_async", {Var("global.$b"), Text("keep.bin"), Num(10), Num(10)}) +
                              Do("buffer_save_async", {Var("global.$b"), Text("keep.bin"), Num(-1), Num(4)}) +
                              Do("buffer_save_async", {Var("global.$b"), Text("fine.bin"), Num(0), Num(2)}) +
                              Do("buffer_async_group_end");
    folder.Describe(Game(first));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // One bad file is enough to give the whole group status 0, although fine.bin is still written.
    EXPECT_EQ(r.out, "event 0 0 0\n");
    EXPECT_EQ(runner_test::ReadText(SaveArea(folder) + "default/keep.bin"), "old");
    EXPECT_EQ(runner_test::ReadText(SaveArea(folder) + "default/fine.bin"), Bytes(1, 2));
    const std::string log = folder.RunnerLog();
    EXPECT_NE(log.find("buffer_save_async: keep.bin fails: the range is outside the buffer"), std::string::npos) << log;
}

// An id that names no buffer (-1, the id of a failed buffer_create, among them) is the buffer
// built-ins' "Illegal Buffer Index": the call answers -1, no request starts (no Save-Load event
// comes, and the next request takes the next id), and inside a group nothing is queued.
TEST(Buffer_Async_EndToEnd, AnIdThatNamesNoBufferStartsNoRequest) {
    GameFolder folder;
    std::filesystem::create_directories(SaveArea(folder) + "default");
    // The file exists so that a load with a bad id can't fail merely for want of a file, and a
    // save that went ahead by mistake would change its text.
    runner_test::WriteText(SaveArea(folder) + "default/keep.bin", "old");
    // The prefix lets the test pick these lines out of an output that also holds error messages.
    const auto answer = [](const std::string& call) {
        return Show(Text("answer ") + Call("string", {call}) + "    add.v.v\n");
    };
    const std::string first = answer(Call("buffer_save_async", {Num(-1), Text("keep.bin"), Num(0), Num(4)})) +
                              answer(Call("buffer_save_async", {Num(77), Text("keep.bin"), Num(0), Num(4)})) +
                              answer(Call("buffer_load_async", {Num(-1), Text("keep.bin"), Num(0), Num(-1)})) +
                              answer(Call("buffer_load_async", {Num(55), Text("keep.bin"), Num(0), Num(-1)})) +
                              Do("buffer_async_group_begin", {Text("default")}) +
                              answer(Call("buffer_save_async", {Num(-1), Text("keep.bin"), Num(0), Num(4)})) +
                              answer(Call("buffer_save_async", {Var("global.$b"), Text("fine.bin"), Num(0), Num(2)})) +
                              answer(Call("buffer_async_group_end"));
    folder.Describe(Game(first));
    GameRun r = folder.Play({});
    EXPECT_EQ(runner_test::ReadText(SaveArea(folder) + "default/keep.bin"), "old");
    EXPECT_EQ(runner_test::ReadText(SaveArea(folder) + "default/fine.bin"), Bytes(1, 2));
    size_t errors = 0;
    for (size_t at = r.out.find("Illegal Buffer Index"); at != std::string::npos;
         at = r.out.find("Illegal Buffer Index", at + 1))
        ++errors;
    // Four calls outside the group and one inside it name no buffer. The save of fine.bin answers
    // -1 too, but as a queued group member, so it adds no error.
    EXPECT_EQ(errors, 5u) << r.out;
    // The group's request is the first of the run: the calls before it started none.
    std::string shown;
    // rfind with position 0 can match at the start of the line alone, which makes it a prefix
    // test.
    for (const std::string& line : Lines(r.out))
        if (line.rfind("answer ", 0) == 0 || line.rfind("event ", 0) == 0) shown += line + "\n";
    // The final answer, 0, is the group's id. Its event has status 1, so the refused save inside
    // the group did not make the group fail.
    EXPECT_EQ(shown, "answer -1\nanswer -1\nanswer -1\nanswer -1\nanswer -1\nanswer -1\nanswer 0\nevent 0 1 0\n")
        << r.out;
}

TEST(Buffer_Async_EndToEnd, SizesAndOffsetsAreTakenInSixtyFourBits) {
    // Files larger than a buffer may be (sparse, 4 GiB and a few bytes; 256 MiB and one) and
    // 64-bit arguments past the 32-bit range fail their file: nothing wraps into a small size.
    GameFolder folder;
    std::filesystem::create_directories(SaveArea(folder) + "default");
    runner_test::WriteText(SaveArea(folder) + "default/small.bin", "abcd");
    // The cast to uintmax_t has to come before the shift, as shifting a 32-bit int by 32 is
    // undefined. Cut to 32 bits, the first size would be 4, a harmless-looking length; the second
    // fits in 32 bits and tests the size limit instead.
    for (const auto& [name, size] : {std::pair<const char*, uintmax_t>{"huge.bin", (uintmax_t(1) << 32) + 4},
                                     std::pair<const char*, uintmax_t>{"big.bin", (uintmax_t(1) << 28) + 1}}) {
        runner_test::WriteText(SaveArea(folder) + "default/" + name, "");
        // Growing an empty file sets its length without the test writing gigabytes of data.
        std::filesystem::resize_file(SaveArea(folder) + "default/" + name, size);
    }
    // 4294967300 is exact as a double, and int64 passes it on as an integer. Cut to 32 bits it
    // would be 4, which is a valid size or offset for the 16-byte buffer.
    const std::string past32 = Call("int64", {Real(4294967296.0 + 4)});
    const std::string first =
        Show(Call("buffer_save_async", {Var("global.$b"), Text("wrap.bin"), Num(0), past32})) +
        Show(Call("buffer_load_async", {Var("global.$b"), Text("huge.bin"), Num(0), Num(-1)})) +
        Show(Call("buffer_load_async", {Var("global.$b"), Text("big.bin"), Num(0), Num(-1)})) +
        Show(Call("buffer_load_async", {Var("global.$b"), Text("small.bin"), past32, Num(4)}));
    // A huge.bin taken as 4 bytes would overwrite the 1 at offset 0 with a zero, and a loaded
    // big.bin would change the size, so 16 and 1 show the buffer untouched.
    const std::string second = Show(Call("buffer_get_size", {Var("global.$b")})) +
                               Show(Call("buffer_peek", {Var("global.$b"), Real(0), Real(1)}));
    folder.Describe(Game(first, second));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\n1\n2\n3\nevent 3 0 0\nevent 2 0 0\nevent 1 0 0\nevent 0 0 0\n16\n1\n");
    // The failed save leaves no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(SaveArea(folder) + "default/wrap.bin"));
    const std::string log = folder.RunnerLog();
    // The logged size is the full 4294967300, so the range was checked before any narrowing.
    EXPECT_NE(log.find("buffer_save_async: wrap.bin fails: the range is outside the buffer (buffer 0, offset 0, "
                       "size 4294967300)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("buffer_load_async: huge.bin could not be read"), std::string::npos) << log;
    EXPECT_NE(log.find("buffer_load_async: big.bin could not be read"), std::string::npos) << log;
    EXPECT_NE(log.find("buffer_load_async: small.bin fails: the range is outside what a buffer can hold"),
              std::string::npos)
        << log;
}

TEST(Buffer_Async_EndToEnd, GroupMisuseIsFatal) {
    struct Case {
        std::string code;
        const char* message;
    };
    const Case cases[] = {
        {Do("buffer_async_group_begin", {Text("a")}) + Do("buffer_async_group_begin", {Text("b")}),
         "only one buffer group at a time"},
        {Do("buffer_async_group_begin", {Text("a b")}), "Group name should not contain whitespace or slash characters."},
        {Do("buffer_async_group_begin", {Text("a/b")}), "Group name should not contain whitespace or slash characters."},
        {Do("buffer_async_group_end"), "no matching buffer_group_begin"},
        {Do("buffer_async_group_begin", {Text("a")}) + Do("buffer_async_group_end"), "no content in group to save"},
        {Do("buffer_async_group_begin", {Text("a")}) +
             Do("buffer_save_async", {Var("global.$b"), Text("s"), Num(0), Num(1)}) +
             Do("buffer_load_async", {Var("global.$b"), Text("s"), Num(0), Num(1)}),
         "mixing async save and loads in the same group"},
    };
    // Each misuse ends its run, so each case needs a folder and a game of its own; the trace names
    // the case when a check fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        GameFolder folder(Game(c.code));
        GameRun r = folder.Play({});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

TEST(Buffer_Async_EndToEnd, GroupOptionsAndTheTemporaryLocation) {
    // An answer of 0 does not by itself mean refusal: both temprloc calls answer 0, though "/" is
    // refused and the game's temporary directory is not. The log and the missing file tell them
    // apart.
    const std::string first =
        Show(Call("buffer_async_group_option", {Text("showdialog"), Num(1)})) +
        Show(Call("buffer_async_group_option", {Text("subtitle"), Text("t")})) +
        Show(Call("buffer_async_group_option", {Text("saveslotsize"), Num(4)})) +
        Show(Call("buffer_async_group_option", {Text("colour"), Num(4)})) +
        Show(Call("buffer_async_group_option", {Num(3), Num(4)})) +
        Show(Call("buffer_async_group_option", {Text("temprloc"), Text("/")})) +
        Show(Call("buffer_async_group_option", {Text("temprloc"), Var("self.$temp_directory")})) +
        // "/" was refused: a file outside the sandbox is still not written.
        Do("buffer_save", {Var("global.$b"), Text("/tmp/korvane-async-refused.bin")});
    GameFolder folder(Game(first));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\n1\n0\n0\n0\n0\n0\n");
    EXPECT_FALSE(std::filesystem::exists("/tmp/korvane-async-refused.bin"));
    const std::string log = folder.RunnerLog();
    EXPECT_NE(log.find("unknown option colour passed to F_BUFFER_Async_Group_Option"), std::string::npos) << log;
    EXPECT_NE(log.find("temprloc / refused"), std::string::npos) << log;
    // This check is for absence: the log must hold no temprloc line for the folder's own temporary
    // directory.
    EXPECT_EQ(log.find("temprloc " + folder.Temp()), std::string::npos) << log;
}
