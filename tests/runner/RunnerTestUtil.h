// Helpers of the runner tests: a temporary folder, game files from the builder, and runs of the
// real executable with their output and exit code.
#pragma once

#include "GameBuilder.h"
#include "GameBuilder_Code.h"
#include "GameBuilder_Objects.h"
#include "GameDesc.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace runner_test {

// A private folder removed with its contents when the object goes.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-runner-test-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        if (made != nullptr) m_path = made;
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A game file's bytes from a builder (fails the test when the builder refuses).
inline std::vector<uint8_t> BuildBytes(CGameBuilder& b) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!b.Build(bytes, &error)) ADD_FAILURE() << "builder: " << error;
    return bytes;
}

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A run that has not ended after this long is stopped and fails the test: a game that never
// ends (a headless run of rooms without creation code runs until game_end) must not outlive it.
constexpr std::chrono::seconds kRunnerDeadline{120};

// Runs the runner with the arguments in `dir` (its working folder), with extra environment
// entries, and collects standard output and error. A run past kRunnerDeadline is killed.
inline RunResult RunRunner(const std::string& dir, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv = {},
                           const std::string& executable = KORVANE_RUNNER_PATH) {
    RunResult result;
    std::vector<std::string> argStore;
    argStore.push_back(executable);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& x : extraEnv)
            if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        // The tests run without a display; the runner then opens its window offscreen.
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) replaced = true;
        if (!replaced) envStore.push_back(entry);
    }
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kRunnerDeadline;
        for (;;) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the runner did not end within " << kRunnerDeadline.count() << " s";
                ::kill(pid, SIGKILL);
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

// Gives a builder-made game without code or rooms a first room whose creation code does
// nothing, so that a headless run ends right after it (without room creation code a game runs
// until it ends itself).
inline void AddStartRoom(CGameBuilder& b) {
    GameCodeDesc code;
    code.assembly = ".code start_room\n    exit.i\n";
    std::string error;
    if (!GameBuilder_AddCode(b, code, &error)) ADD_FAILURE() << "builder: " << error;
    RoomDesc room;
    room.name = "rm_start";
    room.creationCode = 0;
    GameBuilder_AddRooms(b, {room});
    b.header.roomOrder = {0};
}

// One ".code" block that prints a text with show_debug_message.
inline std::string PrintCode(const std::string& name, const std::string& text) {
    return ".code " + name + "\n    push.s \"" + text +
           "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n    exit.i\n";
}

// What a run of a game description gave: the exit code, the -output log and standard error.
struct GameRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Builds the game file of a description (object and room directives included) in a private
// folder and runs the runner on it: "-game <file>", then `args`, then "-output <log>", with
// XDG_DATA_HOME and TMPDIR inside the folder and the extra environment entries. A description
// that does not parse fails the test and runs nothing.
inline GameRun RunGameDesc(const std::string& description, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv = {}) {
    GameRun result;
    TempDir dir;
    CGameBuilder b;
    std::string error;
    if (!GameDesc_Parse(description, b, &error)) {
        ADD_FAILURE() << error;
        return result;
    }
    // The game file and the files the description puts beside it.
    if (!b.WriteFile(dir / "data.win", &error)) {
        ADD_FAILURE() << "builder: " << error;
        return result;
    }
    std::filesystem::create_directories(dir / "xdg");
    std::filesystem::create_directories(dir / "tmp");
    std::vector<std::string> runArgs = {"-game", dir / "data.win"};
    runArgs.insert(runArgs.end(), args.begin(), args.end());
    runArgs.insert(runArgs.end(), {"-output", dir / "out.log"});
    std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp")};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    RunResult r = RunRunner(dir.Path(), runArgs, env);
    result.exitCode = r.exitCode;
    result.out = ReadText(dir / "out.log");
    result.err = r.err;
    return result;
}

}  // namespace runner_test
