// A game built from a description into a private folder that stays while the test looks at
// it: the game file, an optional options.ini beside it, the user data folder ($XDG_DATA_HOME)
// and the -output and -debugoutput logs. Runs are headless.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "RunnerTestUtil.h"

namespace runner_test {

class GameFolder {
public:
    explicit GameFolder(const std::string& description) {
        CGameBuilder b;
        std::string error;
        if (!GameDesc_Parse(description, b, &error)) ADD_FAILURE() << error;
        WriteBytes(Game(), BuildBytes(b));
        std::filesystem::create_directories(Data());
        std::filesystem::create_directories(m_dir / "tmp");
    }

    std::string Game() const { return m_dir / "data.win"; }
    std::string Data() const { return m_dir / "xdg"; }
    std::string Path(const std::string& name) const { return m_dir / name; }

    // Runs "-game <file> -headless -output <log> -debugoutput <log>", then args, through
    // `launcher` when given (its own arguments first, then the runner's path). The logs start
    // empty for every run.
    RunResult Run(const std::vector<std::string>& args = {}, const std::vector<std::string>& launcher = {}) const {
        std::filesystem::remove(m_dir / "out.log");
        std::filesystem::remove(m_dir / "debug.log");
        std::vector<std::string> all;
        std::string executable = KORVANE_RUNNER_PATH;
        if (!launcher.empty()) {
            executable = launcher[0];
            all.assign(launcher.begin() + 1, launcher.end());
            all.push_back(KORVANE_RUNNER_PATH);
        }
        all.insert(all.end(), {"-game", Game(), "-headless", "-output", m_dir / "out.log", "-debugoutput",
                               m_dir / "debug.log"});
        all.insert(all.end(), args.begin(), args.end());
        return RunRunner(m_dir.Path(), all, {"XDG_DATA_HOME=" + Data(), "TMPDIR=" + (m_dir / "tmp")}, executable);
    }
    std::string Output() const { return ReadText(m_dir / "out.log"); }
    std::string RunnerLog() const { return ReadText(m_dir / "debug.log"); }

private:
    TempDir m_dir;
};

// Assembler text of a game whose first room's creation code (with `locals` locals) does all
// the work, and small writers for that code: reals (the buffer built-ins take no integers) and
// locals.
inline std::string RoomCodeGame(const std::string& name, const std::string& code, int locals = 6) {
    return "format 16\nname \"" + name + "\"\ncode\n.code room_code locals=" + std::to_string(locals) + "\n" +
           code + "    exit.i\nend\nrooms\nroom first creation=0\nend\nroom_order 0\n";
}
inline std::string Real(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "    push.d %.17g\n    conv.d.v\n", d);
    return text;
}
inline std::string Local(int n) { return "    push.l.v local." + std::to_string(n) + "\n"; }
inline std::string StoreLocal(int n) { return "    pop.v.v local." + std::to_string(n) + "\n"; }

// Counts the occurrences of part in text.
inline int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace runner_test
