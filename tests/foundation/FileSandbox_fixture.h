// A fixture that gives each test its own game folder, save area and log file under a fresh
// temporary folder, and puts the process back as it was afterwards (current directory, data
// folder variable, game paths, whitelists, log file).
#pragma once

#include "foundation/LoadSave.h"
#include "foundation/Console.h"
#include "foundation/Runner_Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class FileSandboxTest : public ::testing::Test {
protected:
    std::string root;     // the test's temporary folder
    std::string game;     // the game folder (holds data.win), no trailing '/'
    std::string data;     // the user data folder ($XDG_DATA_HOME)
    std::string save;     // the save area, no trailing '/'
    std::string elsewhere;  // a folder outside both

    void SetUp() override {
        char pattern[] = "/tmp/kv_sandbox_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        game = root + "/game";
        data = root + "/data";
        save = data + "/korvane/Test Game";
        elsewhere = root + "/elsewhere";
        ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
        char* cwd = getcwd(nullptr, 0);
        oldCwd = cwd != nullptr ? cwd : "/";
        std::free(cwd);
        const char* xdg = std::getenv("XDG_DATA_HOME");
        hadXdg = xdg != nullptr;
        if (hadXdg) oldXdg = xdg;
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        oldLog = g_DebugOutputFileName;
        g_DebugOutputFileName = root + "/runner.log";
        Runner_SetGameFilePath((game + "/data.win").c_str());
        Runner_SetGameName("Test Game");
        ASSERT_EQ(chdir(game.c_str()), 0);
    }

    void TearDown() override {
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
        if (hadXdg) setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        g_DebugOutputFileName = oldLog;
        Runner_SetGameFilePath(nullptr);
        Runner_SetGameName("");
        LoadSave_ClearWhitelists();
        std::string cmd = "chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    // Makes the save area folder (and the runner's folder holding it) before the first write.
    void MakeSaveArea() const {
        ASSERT_EQ(mkdir((data + "/korvane").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(save.c_str(), 0755), 0);
    }

    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream f(path, std::ios::binary);
        f << text;
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    std::string Log() const { return ReadText(root + "/runner.log"); }

private:
    std::string oldCwd, oldXdg, oldLog;
    bool hadXdg = false;
};
