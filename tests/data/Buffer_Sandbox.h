// A throw-away game folder and save area under /tmp for tests that read and write files
// through the sandbox: the game file lies in <root>/game, the save area is <root>/data/<name>/.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Runner_Paths.h"

class BufferSandbox {
public:
    BufferSandbox() {
        char tmpl[] = "/tmp/korvane-buffers-XXXXXX";
        root = mkdtemp(tmpl) ? tmpl : "";
        game = root + "/game";
        save = root + "/data/korvane/BufferTest";
        std::filesystem::create_directories(game);
        const char* old = std::getenv("XDG_DATA_HOME");
        hadXdg = old != nullptr;
        if (hadXdg) oldXdg = old;
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        Runner_SetGameFilePath((game + "/data.win").c_str());
        Runner_SetGameName("BufferTest");
    }
    ~BufferSandbox() {
        Runner_SetGameName("");
        Runner_SetGameFilePath(nullptr);
        if (hadXdg)
            setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }

    // The name a game gives for a file of its own folder.
    std::string Name(const std::string& file) const { return game + "/" + file; }
    std::string SavePath(const std::string& file) const { return save + "/" + file; }
    std::string BundlePath(const std::string& file) const { return game + "/" + file; }

    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    std::string root, game, save;

private:
    bool hadXdg = false;
    std::string oldXdg;
};
