// Ctrl+C and SIGTERM end a running game as game_end does, even inside a script loop that never
// ends: the game end events run, their files are saved, and the exit code is 128 + the signal.
// A second Ctrl+C ends the process at once.
#include <gtest/gtest.h>

#include "E2E_Support.h"

using runner_test::ReadText;
using runner_test::TempDir;

namespace {

// The loops of a step event that never returns.
enum class Loop {
    Forever,    // while (true) {}
    UntilSelf,  // do {} until (x >= 1), while x stays 0
    Counting,   // for (var i = 0; i < 1e15; i++) {}, its local read through the instance type local
};

// A game whose step event never returns (a loop of the given shape), and whose game end event
// prints and saves an INI file, or, when asked, never gets past printing.
std::string StoppableGame(bool gameEndLoops, Loop shape) {
    using namespace e2e;
    std::string gameEnd = Say("game end");
    if (gameEndLoops) gameEnd += "again:\n    b again\n";
    gameEnd += Do("ini_open", {Text("saved.ini")}) + Do("ini_write_real", {Text("game"), Text("ended"), Num(1)}) +
               Do("ini_close");
    std::string loop = "loop:\n    push.i.e 1\n    bf loop_end\n    b loop\nloop_end:\n";
    if (shape == Loop::UntilSelf) loop = "loop:\n    push.v self.$x\n    push.i 1\n    set.i.v lt\n    bt loop\n";
    if (shape == Loop::Counting)
        loop =
            "    push.i.e 0\n    pop.v.i local.$i\nloop:\n    push.v local.$i\n    push.d 1000000000000000\n"
            "    set.d.v lt\n    bf loop_end\n    push.v local.$i\n    push.e 1\n    add.i.v\n"
            "    pop.v.v local.$i\n    b loop\nloop_end:\n";
    return std::string("format 16\nname \"Stoppable\"\nvariable local i slot=0\ncode\n") +
           ".code main_step locals=1\n" + Say("looping") + loop + "    exit.i\n" + Entry("main_game_end", gameEnd) +
           "end\nobjects\nobject obj_main\n  event step code=main_step\n  event other game_end code=main_game_end\n"
           "end\nrooms\nroom first_room\n  instance obj_main 0 0\nend\nroom_order first_room\n";
}

// Polls a file until it holds text; false after the deadline.
bool WaitForText(const std::string& path, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadText(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits for the process; its exit code, or 128 + the signal that killed it, or -1 after the
// deadline (the process is then killed).
int WaitForExit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Starts the runner headless on a game description in dir (its output in dir/out.log); the
// process id, or 0 when it could not be started.
pid_t SpawnHeadless(const TempDir& dir, const std::string& description) {
    CGameBuilder b;
    std::string error;
    EXPECT_TRUE(GameDesc_Parse(description, b, &error)) << error;
    runner_test::WriteBytes(dir / "data.win", runner_test::BuildBytes(b));
    std::filesystem::create_directories(dir / "tmp");
    std::vector<std::string> argStore{KORVANE_RUNNER_PATH, "-game", dir / "data.win", "-headless", "-output", dir / "out.log"};
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore{"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp"), "ALSOFT_DRIVERS=null",
                                      "HOME=" + dir.Path(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return 0;
    return pid;
}

}  // namespace

TEST(RunnerStop, SignalsEndALoopingGameInOrder) {
    struct Case {
        const char* what;
        std::vector<int> signals;  // sent one after the other
        bool gameEndLoops;
        int exitCode;
        bool saved;
        Loop shape = Loop::Forever;
    };
    const Case cases[] = {
        {"Ctrl+C", {SIGINT}, false, 130, true},
        {"SIGTERM", {SIGTERM}, false, 143, true},
        {"SIGTERM in a loop closed by a test of x", {SIGTERM}, false, 143, true, Loop::UntilSelf},
        // (both of its branches counted in one step)
        {"Ctrl+C in a counting loop", {SIGINT}, false, 130, true, Loop::Counting},
        {"a second Ctrl+C while the game end event loops", {SIGINT, SIGINT}, true, 130, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const pid_t pid = SpawnHeadless(dir, StoppableGame(c.gameEndLoops, c.shape));
        ASSERT_GT(pid, 0);
        const std::string out = dir / "out.log";

        ASSERT_TRUE(WaitForText(out, "looping\n")) << "the step event never started";
        for (size_t i = 0; i < c.signals.size(); ++i) {
            // The next signal once the game end event has started.
            if (i > 0) {
                EXPECT_TRUE(WaitForText(out, "game end\n"));
            }
            ::kill(pid, c.signals[i]);
        }
        EXPECT_EQ(WaitForExit(pid), c.exitCode);
        const std::string printed = ReadText(out);
        EXPECT_EQ(printed, "looping\ngame end\n") << "the game end event runs once, after the stopped step";
        EXPECT_EQ(std::filesystem::exists(dir / "xdg/korvane/Stoppable/saved.ini"), c.saved);
    }
}

// A built-in that runs as long as the game asks (digests going round a one-byte wrapping buffer
// for 2 GiB four times, a shuffle of nine million grid cells, a thirty-second sleep: each well
// over ten seconds unless stopped) stops on SIGTERM: the game ends at once, through its game end
// event, with exit code 143. The bound leaves room for a loaded machine and the sanitizers' exit.
TEST(RunnerStop, SigtermEndsALongBuiltinAtOnce) {
    using namespace e2e;
    const std::string wrapBuffer = Call("buffer_create", {Num(1), Num(2), Num(1)}) + StoreLocal(0);
    const std::string md5 = Do("buffer_md5", {Local(0), Num(0), Num(2147483647)});
    const std::string sha1 = Do("buffer_sha1", {Local(0), Num(0), Num(2147483647)});
    struct Case {
        const char* what;
        std::string setup;  // runs before "working" is printed
        std::string call;   // the long call, its result dropped
    } cases[] = {
        {"buffer_md5", wrapBuffer, md5 + md5 + md5 + md5},
        {"buffer_sha1", wrapBuffer, sha1 + sha1 + sha1 + sha1},
        {"ds_grid_shuffle", Call("ds_grid_create", {Num(3000), Num(3000)}) + StoreLocal(0),
         Do("ds_grid_shuffle", {Local(0)})},
        {"sleep", "", Do("sleep", {Num(30000)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string desc = "format 16\nname \"LongCall\"\ncode\n.code main_step locals=2\n" + c.setup +
                                 Say("working") + c.call + "    exit.i\n" + Entry("main_game_end", Say("game end")) +
                                 "end\nobjects\nobject obj_main\n  event step code=main_step\n"
                                 "  event other game_end code=main_game_end\nend\nrooms\nroom first_room\n"
                                 "  instance obj_main 0 0\nend\nroom_order first_room\n";
        const pid_t pid = SpawnHeadless(dir, desc);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForText(dir / "out.log", "working\n")) << "the step event never started";
        // The call has begun by now or begins at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto signalled = std::chrono::steady_clock::now();
        ::kill(pid, SIGTERM);
        EXPECT_EQ(WaitForExit(pid), 143);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        EXPECT_LT(seconds, 5.0);
        EXPECT_EQ(ReadText(dir / "out.log"), "working\ngame end\n");
    }
}
