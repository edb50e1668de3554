// Runs of the real runner for the end-to-end tests: a private folder holding a game file made
// with the tools, the user data and temporary folders and the logs of each run, and the one
// place that starts the executable, collects its output and exit code and stops a run that
// never ends.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "GameBuilder.h"
#include "GameBuilder_Code.h"
#include "GameBuilder_Objects.h"
#include "GameDesc.h"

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
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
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

// What a run wrote on its standard streams, and its exit code (128 + the signal when killed).
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// What a run of a game gave: the exit code, the -output log and standard error.
struct GameRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A run that has not ended after this long is stopped and fails the test: a game that never
// ends (a headless run of rooms without creation code runs until game_end) must not outlive it.
constexpr std::chrono::seconds kRunnerDeadline{120};

// The environment of a run: this process's, without a display (the runner then opens its window
// offscreen), each extra "NAME=value" entry replacing an inherited or earlier one of its name.
inline std::vector<std::string> RunEnvironment(const std::vector<std::string>& extraEnv) {
    auto sameName = [](const std::string& a, const std::string& b) {
        const size_t eq = b.find('=');
        return a.compare(0, eq + 1, b, 0, eq + 1) == 0;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        env.push_back(entry);
    }
    for (const std::string& x : extraEnv) {
        std::erase_if(env, [&](const std::string& entry) { return sameName(entry, x); });
        env.push_back(x);
    }
    return env;
}

// Starts `executable` (the runner unless given) with the arguments in `dir` (its working
// folder) and the extra environment entries, waits for it and collects standard output and
// error. A run past kRunnerDeadline is killed and fails the test.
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
    std::vector<std::string> envStore = RunEnvironment(extraEnv);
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
    } else {
        ADD_FAILURE() << "cannot start " << executable;
    }
    posix_spawn_file_actions_destroy(&fa);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

// How one run of a game starts.
struct RunSpec {
    std::vector<std::string> args;      // after "-game <file>" (and "-headless")
    std::vector<std::string> env;       // extra environment entries, after the folder's own
    std::vector<std::string> launcher;  // a program and its arguments that start the runner
    bool headless = true;               // "-headless"; a windowed run opens its window offscreen
};

// Where a GameFolder puts its game file: a subfolder of the private folder.
struct GameSubfolder {
    std::string name;
};

// A game in a private folder that stays while the test looks at it: the game file (data.win in
// the game folder, which is also the working folder of its runs), the user data folder
// ($XDG_DATA_HOME), a temporary folder ($TMPDIR), a cache folder ($XDG_CACHE_HOME), and the
// -output and -debugoutput logs, which start empty for every run. Sound goes to OpenAL's null
// output.
class GameFolder {
public:
    // An empty folder: the game file is written with Describe or Write.
    GameFolder() { Make(""); }
    explicit GameFolder(const GameSubfolder& sub) { Make(sub.name); }
    // A folder whose game file is built from a description.
    explicit GameFolder(const std::string& description) {
        Make("");
        Describe(description);
    }

    // Builds the game file from a description (object and room directives included); a
    // description that does not parse fails the test and writes nothing.
    bool Describe(const std::string& description) const {
        CGameBuilder b;
        std::string error;
        if (!GameDesc_Parse(description, b, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        Write(b);
        return true;
    }
    // The game file and the builder's files beside it.
    void Write(CGameBuilder& b) const {
        Write(BuildBytes(b));
        if (!b.DebugFile().empty()) WriteBytes(GameBuilder_DebugFilePath(Game()), b.DebugFile());
        for (const auto& [name, contents] : b.Files()) {
            const std::filesystem::path target = std::filesystem::path(m_game) / name;
            std::filesystem::create_directories(target.parent_path());
            WriteText(target.string(), contents);
        }
    }
    void Write(const std::vector<uint8_t>& bytes) const { WriteBytes(Game(), bytes); }

    const std::string& Root() const { return m_dir.Path(); }
    const std::string& GameDir() const { return m_game; }
    std::string Game() const { return m_game + "/data.win"; }
    std::string Data() const { return m_dir / "xdg"; }
    std::string Temp() const { return m_dir / "tmp"; }
    std::string Cache() const { return m_dir / "cache"; }
    // A path inside the private folder.
    std::string Path(const std::string& name) const { return m_dir / name; }
    std::string OutputLog() const { return m_dir / "out.log"; }
    std::string DebugLog() const { return m_dir / "debug.log"; }
    std::string Output() const { return ReadText(OutputLog()); }
    std::string RunnerLog() const { return ReadText(DebugLog()); }
    // The environment entries of every run in this folder.
    std::vector<std::string> Environment() const {
        return {"XDG_DATA_HOME=" + Data(), "TMPDIR=" + Temp(), "XDG_CACHE_HOME=" + Cache(), "ALSOFT_DRIVERS=null"};
    }
    // True when no per-run temporary folder is left in the temporary folder.
    bool TempFolderGone() const {
        for (const auto& e : std::filesystem::directory_iterator(Temp()))
            if (e.path().filename().string().rfind("zt_ttt_", 0) == 0) return false;
        return true;
    }

    // Runs "-game <file> [-headless] <args> -output <log> -debugoutput <log>".
    RunResult Start(const RunSpec& spec) const {
        std::filesystem::remove(OutputLog());
        std::filesystem::remove(DebugLog());
        std::vector<std::string> args = spec.launcher;
        if (!args.empty()) args.push_back(KORVANE_RUNNER_PATH);
        args.insert(args.end(), {"-game", Game()});
        if (spec.headless) args.push_back("-headless");
        args.insert(args.end(), spec.args.begin(), spec.args.end());
        args.insert(args.end(), {"-output", OutputLog(), "-debugoutput", DebugLog()});
        std::vector<std::string> env = Environment();
        if (!spec.headless) env.push_back("SDL_VIDEODRIVER=offscreen");
        env.insert(env.end(), spec.env.begin(), spec.env.end());
        if (spec.launcher.empty()) return RunRunner(m_game, args, env);
        const std::string launcher = args.front();
        args.erase(args.begin());
        return RunRunner(m_game, args, env, launcher);
    }
    // A headless run with extra arguments, through `launcher` when given.
    RunResult Run(const std::vector<std::string>& args = {}, const std::vector<std::string>& launcher = {}) const {
        return Start({args, {}, launcher, true});
    }
    // A run whose result is the -output log.
    GameRun Play(const RunSpec& spec) const {
        const RunResult r = Start(spec);
        return {r.exitCode, Output(), r.err};
    }

private:
    void Make(const std::string& sub) {
        m_game = sub.empty() ? m_dir.Path() : m_dir / sub;
        std::filesystem::create_directories(m_game);
        std::filesystem::create_directories(Data());
        std::filesystem::create_directories(Temp());
        std::filesystem::create_directories(Cache());
    }

    TempDir m_dir;
    std::string m_game;
};

// Builds the game of a description in a private folder and runs it with exactly `args` after
// "-game <file>" (no "-headless" unless given) and the extra environment entries.
inline GameRun RunGameDesc(const std::string& description, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv = {}) {
    GameFolder folder;
    if (!folder.Describe(description)) return {};
    return folder.Play({args, extraEnv, {}, false});
}

}  // namespace runner_test

namespace e2e {

// Runs a description headless: without room creation code the steps run until the game ends
// itself; an error the runner reports makes the exit code 1.
inline runner_test::GameRun RunHeadless(const std::string& description, const std::vector<std::string>& env = {},
                                        const std::vector<std::string>& args = {}) {
    runner_test::GameFolder folder;
    if (!folder.Describe(description)) return {};
    return folder.Play({args, env, {}, true});
}

// Runs a description in a window on SDL's offscreen driver: for games whose rooms have creation
// code and must go on past it (a headless run ends right after the first one). The game must
// end itself.
inline runner_test::GameRun RunWindowed(const std::string& description) {
    runner_test::GameFolder folder;
    if (!folder.Describe(description)) return {};
    return folder.Play({{}, {}, {}, false});
}

}  // namespace e2e
