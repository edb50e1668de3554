/*
 * Keeps the runner's paths in process-wide strings under one lock and derives the save area from
 * the game's name and the user's data folder. Runner_SetGameFilePath sets the game file and its
 * folder together, while GetSavePrePend builds its text when first asked and then keeps it. An
 * installed save area outlasts changes of name until it is replaced or forgotten. The const char*
 * getters point into these strings, so a later setter can invalidate what they returned.
 */
#include "foundation/Runner_Paths.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "host/Host_Files.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Guards the strings and flags below. It is not recursive, so code that runs while it is held, the
// log output included, must not call back into a function that takes it.
std::mutex s_lock;
std::string s_executablePath;
bool s_executableKnown = false;
std::string s_gameFilePath;
bool s_gameFileSet = false;
std::string s_gameDirectory;
std::string s_gameName;
std::string s_savePrePend;
// Set while s_savePrePend holds a folder installed by a game switch rather than one built from
// the game's name.
bool s_saveAreaInstalled = false;

std::string SafeFolderName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Separators and control bytes become '_', so "a/b" gives "a_b"; bytes from 0x80 up pass,
        // which keeps UTF-8 names readable.
        out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    // "." and ".." would name the folder of all save areas or its parent instead of a folder
    // inside it.
    if (out == ".") out = "_";
    if (out == "..") out = "__";
    if (out.size() > 255) {
        // out[cut] is the first byte dropped. If a two-byte character lies at 254 and 255, cut
        // moves back to 254 and the whole character goes.
        size_t cut = 255;
        // Never split a UTF-8 sequence: back up over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

// The user's data folder, without a trailing '/'; empty when none is known. A relative
// $XDG_DATA_HOME is ignored, as the XDG rules say.
std::string DataFolder() {
    const char* xdg = Host_GetEnv("XDG_DATA_HOME");
    std::string folder;
    if (xdg != nullptr && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = Host_GetEnv("HOME");
        // Without an absolute HOME there is no data folder, and the save area stays empty.
        if (home == nullptr || home[0] != '/') return std::string();
        folder = home;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        folder += "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

const char* GetExecutablePath() {
    std::lock_guard<std::mutex> g(s_lock);
    if (!s_executableKnown) {
        s_executablePath = Host_Path_GetExecutable();
        s_executableKnown = true;
    }
    return s_executablePath.c_str();
}

const char* GetGameDirectory() {
    std::lock_guard<std::mutex> g(s_lock);
    return s_gameDirectory.c_str();
}

const char* GetSavePrePend() {
    std::lock_guard<std::mutex> g(s_lock);
    // Text already built or installed is answered as it is; without a game name there is nothing
    // to build from.
    if (!s_savePrePend.empty() || s_gameName.empty()) return s_savePrePend.c_str();
    std::string folder = DataFolder();
    std::string safe = SafeFolderName(s_gameName);
    // Nothing is cached on this path, so a later call tries again.
    if (folder.empty() || safe.empty()) return s_savePrePend.c_str();
    // Every game's save area lies in the runner's own folder: a game named like another
    // program's data folder ("Trash", "keyrings", "systemd") never reaches that program's files.
    s_savePrePend = (folder == "/" ? std::string() : folder) + "/" + kSaveAreaFolder + "/" + safe + "/";
    g_pRunnerLog->Output("SavePrePend = %s\n", s_savePrePend.c_str());
    return s_savePrePend.c_str();
}

std::string GetSaveAreaRoot() {
    std::string folder = DataFolder();
    if (folder.empty()) return folder;
    // A data folder of "/" is dropped first, so that the result does not start with two slashes.
    return (folder == "/" ? std::string() : folder) + "/" + kSaveAreaFolder + "/";
}

void Runner_SetGameFilePath(const char* path) {
    std::lock_guard<std::mutex> g(s_lock);
    s_gameDirectory.clear();
    s_gameFilePath.clear();
    s_gameFileSet = path != nullptr && path[0] != '\0';
    if (!s_gameFileSet) return;

    std::string full(path);
    for (char& c : full)
        if (c == '\\') c = '/';
    if (full[0] != '/') {
        std::string cwd = Host_Path_GetCurrent();
        if (cwd.empty()) {
            // A relative path that cannot be made absolute counts as no game file, and the getter
            // then answers null.
            s_gameFileSet = false;
            return;
        }
        if (cwd.back() != '/') cwd += '/';
        full = cwd + full;
    }
    s_gameFilePath = full;
    size_t slash = full.rfind('/');
    // full is absolute by now, so a slash is always found: "/games/a.bin" gives "/games/".
    s_gameDirectory = full.substr(0, slash + 1);
}

const char* Runner_GetGameFilePath() {
    std::lock_guard<std::mutex> g(s_lock);
    return s_gameFileSet ? s_gameFilePath.c_str() : nullptr;
}

void Runner_SetGameName(const char* name) {
    std::lock_guard<std::mutex> g(s_lock);
    s_gameName = name != nullptr ? name : "";
    // Drops the text built from the former name so that the next GetSavePrePend uses the new one.
    if (!s_saveAreaInstalled) s_savePrePend.clear();
}

void Runner_InstallSaveArea(const char* folder) {
    std::lock_guard<std::mutex> g(s_lock);
    s_savePrePend.clear();
    s_saveAreaInstalled = false;
    if (folder == nullptr || folder[0] == '\0') return;
    s_savePrePend = folder;
    if (s_savePrePend.back() != '/') s_savePrePend += '/';
    s_saveAreaInstalled = true;
    g_pRunnerLog->Output("SavePrePend = %s\n", s_savePrePend.c_str());
}

void Runner_ForgetSaveArea() {
    std::lock_guard<std::mutex> g(s_lock);
    s_saveAreaInstalled = false;
    s_savePrePend.clear();
    s_gameName.clear();
}
