// The builder shows how far it is on a terminal, and nothing of it when its output goes to a file
// or a pipe.
#include "Tools_Support.h"

#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using runner_test::RunResult;
using runner_test::TempDir;
using runner_test::WriteText;

namespace {

const char* const kGame = R"(format 16
name "Progress"
code
.code main
    call.i game_end 0
    popz.v
    exit.i
end
objects
object obj_main
  event create code=main
end
rooms
room first_room
  instance obj_main 0 0
end
room_order first_room
file beside.txt "a file beside the game"
)";

// Runs the builder in dir with its standard error (and output) on a new pseudo-terminal; what
// the terminal received, and the exit code.
std::string RunOnTerminal(const TempDir& dir, const std::vector<std::string>& args, int& exitCode) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return std::string();
    }
    std::vector<std::string> store{tools_test::GameBuild()};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(store.size() + 1);
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, slave, 1);
    posix_spawn_file_actions_adddup2(&fa, slave, 2);
    posix_spawn_file_actions_addclose(&fa, master);
    posix_spawn_file_actions_addchdir_np(&fa, dir.Path().c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(slave);
    std::string seen;
    if (spawned == 0) {
        // Read until the terminal's other side is gone (EIO once the builder has ended).
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                seen.append(buffer, static_cast<size_t>(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        ADD_FAILURE() << "cannot start the builder";
    }
    ::close(master);
    return seen;
}

}  // namespace

TEST(ToolsProgress, ShownOnATerminalOnlyAndClearedAfter) {
    TempDir dir;
    WriteText(dir / "game.txt", kGame);
    int exitCode = -1;
    const std::string seen = RunOnTerminal(dir, {"game.txt", "-o", "data.win"}, exitCode);
    EXPECT_EQ(exitCode, 0) << seen;
    EXPECT_NE(seen.find("\rkorvane-gamebuild: reading the description: line 1 of 19 (5%)"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\rkorvane-gamebuild: assembling the code..."), std::string::npos) << seen;
    EXPECT_NE(seen.find("\rkorvane-gamebuild: writing the files beside it: file 1 of 1 (100%)"), std::string::npos)
        << seen;
    // The line is cleared at the end, so the shell's prompt starts on a clean line.
    EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;
    EXPECT_TRUE(std::filesystem::exists(dir / "data.win"));

    // A mistake clears the line before its message.
    WriteText(dir / "game.txt", std::string(kGame) + "nonsense\n");
    const std::string failed = RunOnTerminal(dir, {"game.txt", "-o", "data.win"}, exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(failed.find("\r\033[Kkorvane-gamebuild: game.txt: line 19: unknown directive nonsense"),
              std::string::npos)
        << failed;

    // Into files (or a pipe), nothing of it.
    WriteText(dir / "game.txt", kGame);
    RunResult r = tools_test::RunTool(tools_test::GameBuild(), dir, {"game.txt", "-o", "data.win"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
}
