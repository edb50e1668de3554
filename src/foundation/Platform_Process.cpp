/*
 * Turns a program or file name and an argument text into an argument vector and starts it as a
 * child process. Platform_ShellExecute starts what Platform_ShellCommand builds and takes an empty
 * vector as nothing to start, while Platform_ExecuteProgram builds its own vector without checking
 * that the program exists. Both turn backslashes in paths into '/', and a child that is not waited
 * for is detached.
 */
#include "foundation/Platform_Process.h"

#include "foundation/MemoryManager.h"
#include "foundation/Message_Pump.h"
#include "host/Host_Files.h"
#include "host/Host_Process.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

std::string HostPath(const char* path) {
    std::string p(path != nullptr ? path : "");
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// "http://...", "mailto:x": a scheme of at least two letters (so "C:\x" is a path), then ':'.
bool IsAddress(const char* text) {
    size_t i = 0;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(text[0])) return false;
    while (text[i] != '\0' && (alpha(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        ++i;
    // "C:\x" stops at i = 1 and is refused as too short; "mailto:x" stops at the ':' with i = 6
    // and passes.
    return i >= 2 && text[i] == ':';
}

}  // namespace

std::vector<std::string> Platform_SplitArguments(const char* text) {
    std::vector<std::string> args;
    if (text == nullptr) return args;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        if (*p == '\0') break;
        std::string arg;
        bool quoted = false;
        while (*p != '\0') {
            // Blanks end an argument only outside quotes, and quotes may open in mid-argument: a
            // "b c"d gives the two arguments a and b cd.
            if (!quoted && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) break;
            // Tested before the plain quote, so \" adds a quote without switching the quoted
            // state. A backslash before any other character is kept as it is.
            if (p[0] == '\\' && p[1] == '"') {
                arg += '"';
                p += 2;
            } else if (*p == '"') {
                quoted = !quoted;
                ++p;
            } else {
                arg += *p++;
            }
        }
        // Pushed even when empty, so "" gives an empty argument. A quote left open runs to the end
        // of the text.
        args.push_back(arg);
    }
    return args;
}

std::vector<std::string> Platform_ShellCommand(const char* file, const char* parameters, const char* folder) {
    std::vector<std::string> argv;
    if (file == nullptr || file[0] == '\0') return argv;
    if (IsAddress(file)) {
        argv = {"xdg-open", file};
        return argv;
    }
    std::string path = HostPath(file);
    if (path[0] != '/') {
        std::string base = folder != nullptr && folder[0] != '\0' ? HostPath(folder) : Host_Path_GetCurrent();
        if (base.empty()) return argv;
        // A relative folder is itself resolved against the current directory: "a.txt" in "docs"
        // from "/home/u" becomes "/home/u/docs/a.txt".
        if (base[0] != '/') {
            std::string cwd = Host_Path_GetCurrent();
            if (cwd.empty()) return argv;
            base = cwd + "/" + base;
        }
        if (base.back() != '/') base += '/';
        path = base + path;
    }
    if (!Host_Path_Exists(path.c_str())) return argv;
    if (Host_Process_IsExecutable(path.c_str())) {
        argv.push_back(path);
        for (std::string& a : Platform_SplitArguments(parameters)) argv.push_back(std::move(a));
    } else {
        // Absolute, so it can never be mistaken for an option of xdg-open.
        argv = {"xdg-open", path};
    }
    return argv;
}

bool Platform_ShellExecute(const char* file, const char* parameters, const char* folder) {
    std::vector<std::string> argv = Platform_ShellCommand(file, parameters, folder);
    if (argv.empty()) return false;
    std::string dir = HostPath(folder);
    // A missing folder is replaced by null here, whereas Platform_ExecuteProgram hands its folder
    // on unchecked.
    int pid = Host_Process_Spawn(argv, dir.empty() || !Host_Path_Exists(dir.c_str()) ? nullptr : dir.c_str());
    if (pid < 0) return false;
    Host_Process_Detach(pid);
    return true;
}

bool Platform_ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait) {
    if (program == nullptr || program[0] == '\0') return false;
    std::vector<std::string> argv;
    argv.push_back(HostPath(program));
    for (std::string& a : Platform_SplitArguments(arguments)) argv.push_back(std::move(a));
    std::string dir = HostPath(folder);
    int pid = Host_Process_Spawn(argv, dir.empty() ? nullptr : dir.c_str());
    if (pid < 0) return false;
    if (!wait) {
        Host_Process_Detach(pid);
        return true;
    }
    int code = 0;
    // Polls instead of blocking, so window events are still handled while the child runs. The
    // child's exit code does not affect the answer.
    while (!Host_Process_HasEnded(pid, &code)) {
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

char* Platform_GetEnvironmentVariable(const char* name) {
    const char* value = Host_GetEnv(name);
    if (value == nullptr) return nullptr;
    size_t n = std::strlen(value);
    auto* out = static_cast<char*>(MEM_ALLOC(n + 1));
    std::memcpy(out, value, n + 1);
    return out;
}
