// End-to-end harness of the file built-in tests: a game folder the test fills with files beside
// the game, a user data folder holding the save area, and a game whose first room's creation
// code is the test's assembly (it ends the game itself), run headless with its -output log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Runner_Paths.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

namespace file_test {

using runner_test::GameRun;

// A text argument holding any bytes: quotes, backslashes, control characters and bytes above
// 127 are written as assembler escapes.
inline std::string Str(const std::string& text) {
    std::string out = "    push.s \"";
    for (unsigned char c : text) {
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"\n    conv.s.v\n";
}
// Global variables g0 .. g9 of the test games (global.$g0 ...).
inline std::string G(int n) { return "global.$g" + std::to_string(n); }
class FileGame {
public:
    explicit FileGame(const std::string& name = "FileTest") : m_folder(runner_test::GameSubfolder{"game"}), m_name(name) {
        std::filesystem::create_directories(Outside());
    }

    const std::string& Root() const { return m_folder.Root(); }
    const std::string& GameFolder() const { return m_folder.GameDir(); }
    // A folder outside both the game folder and the save area.
    std::string Outside() const { return m_folder.Path("outside"); }

    // The game's save area as the sandbox finds it for this data folder and game name.
    std::string SaveArea() const {
        const char* old = std::getenv("XDG_DATA_HOME");
        std::string kept = old != nullptr ? old : "";
        setenv("XDG_DATA_HOME", m_folder.Data().c_str(), 1);
        Runner_SetGameName(m_name.c_str());
        std::string area = GetSavePrePend();
        Runner_SetGameName("");
        if (old != nullptr) setenv("XDG_DATA_HOME", kept.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        while (area.size() > 1 && area.back() == '/') area.pop_back();
        return area;
    }
    std::string Saved(const std::string& rel) const { return SaveArea() + "/" + rel; }

    // A file beside the game (folders made as needed).
    void Beside(const std::string& rel, const std::string& bytes) const {
        std::filesystem::path p = std::filesystem::path(GameFolder()) / rel;
        std::filesystem::create_directories(p.parent_path());
        runner_test::WriteText(p.string(), bytes);
    }
    // A file in the save area (folders made as needed).
    void InSave(const std::string& rel, const std::string& bytes) const {
        std::filesystem::path p = std::filesystem::path(SaveArea()) / rel;
        std::filesystem::create_directories(p.parent_path());
        runner_test::WriteText(p.string(), bytes);
    }

    // Builds the game with body as its first room's creation code (game_end is added) and runs
    // it headless from the game folder. Extra arguments go after -game; the runner log goes to
    // Log().
    GameRun Run(const std::string& body, const std::vector<std::string>& args = {},
                const std::vector<std::string>& env = {}) const {
        std::string desc = "format 16\nname \"" + m_name + "\"\n";
        for (int i = 0; i < 10; ++i) desc += "variable global g" + std::to_string(i) + " slot=" + std::to_string(i) + "\n";
        desc += "code\n" + e2e::Entry("room_code", body + e2e::Do("game_end")) +
                "end\nrooms\nroom first creation=0\nend\nroom_order 0\n";
        if (!m_folder.Describe(desc)) return {};
        return m_folder.Play({args, env, {}, true});
    }
    std::string Log() const { return m_folder.RunnerLog(); }

private:
    runner_test::GameFolder m_folder;
    std::string m_name;
};

// The lines of an -output log, each error report folded into one line "ERROR: <message>" (the
// message is the report's last text line before its "at ..." call-stack line).
inline std::vector<std::string> ReportLines(const std::string& out) {
    const std::vector<std::string> raw = e2e::Lines(out);
    std::vector<std::string> lines;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].rfind("ERROR!!! :: ", 0) != 0) {
            lines.push_back(raw[i]);
            continue;
        }
        std::string message;
        bool stack = false;
        size_t j = i + 1;
        for (; j < raw.size() && raw[j].rfind("####", 0) != 0; ++j) {
            stack = stack || raw[j].rfind("at ", 0) == 0;
            if (!stack && !raw[j].empty() && raw[j].rfind("FATAL ERROR", 0) != 0 && raw[j].rfind("ShaderName", 0) != 0)
                message = raw[j];
        }
        lines.push_back("ERROR: " + message);
        i = j;  // the closing line, and the blank line after it
        if (i + 1 < raw.size() && raw[i + 1].empty()) ++i;
    }
    return lines;
}

// The same joined with line feeds, for comparisons that show the whole output on failure.
inline std::string Folded(const std::string& out) {
    std::string text;
    for (const std::string& line : ReportLines(out)) text += line + "\n";
    return text;
}

}  // namespace file_test
