/*
 * Starts programs without waiting for them and follows them by process id: a child is reaped
 * either by polling Host_Process_HasEnded until it answers true or by handing it to
 * Host_Process_Detach. Apart from that, it redirects this process's standard error into a
 * temporary file between a begin and an end call, which share the file and the saved descriptor
 * under one mutex.
 */
#include "host/Host_Process.h"

#include "host/Host_Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The capture of standard error: the file it goes to and the descriptor it came from.
std::mutex s_captureLock;
// Non-null exactly while a capture runs; both calls decide by it under the lock.
std::FILE* s_captureFile = nullptr;
int s_savedStderr = -1;

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

int Host_Process_Spawn(const std::vector<std::string>& argv, const char* folder) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers are borrowed from argv, which outlives the spawn call; posix_spawn takes char*
    // for historical reasons and does not write through them.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    bool ok = true;
    if (folder != nullptr && folder[0] != '\0')
        ok = posix_spawn_file_actions_addchdir_np(&actions, folder) == 0;

    pid_t pid = -1;
    if (ok) {
        bool search = argv[0].find('/') == std::string::npos;
        int rc = search ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                        : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
        if (rc != 0) pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool Host_Process_HasEnded(int pid, int* exitCode) {
    if (pid <= 0) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // Zero means the child still runs. A negative result, as for a child already reaped, counts as
    // ended and gives the exit code -1.
    if (r == 0) return false;
    if (exitCode != nullptr) {
        if (r < 0) *exitCode = -1;
        else if (WIFEXITED(status)) *exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) *exitCode = 128 + WTERMSIG(status);
        else *exitCode = -1;
    }
    return true;
}

void Host_Process_Detach(int pid) {
    if (pid <= 0) return;
    std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool Host_Process_IsExecutable(const char* program) {
    if (program == nullptr || program[0] == '\0') return false;
    if (std::strchr(program, '/') != nullptr) return IsExecutableFile(program);
    const char* p = Host_GetEnv("PATH");
    if (p == nullptr) p = "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const char* end = std::strchr(p, ':');
        size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        std::string candidate;
        // An empty entry, as in "/bin::/usr/bin", stands for the current directory.
        if (length == 0) candidate.push_back('.');
        else candidate.append(p, length);
        candidate.push_back('/');
        candidate.append(program);
        if (IsExecutableFile(candidate)) return true;
        if (end == nullptr) return false;
        p = end + 1;
    }
}

bool Host_Stderr_BeginCapture() {
    std::lock_guard<std::mutex> lock(s_captureLock);
    if (s_captureFile != nullptr) return false;
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return false;
    // Text buffered before the capture goes to its old destination first.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    if (saved < 0 || ::dup2(::fileno(file), STDERR_FILENO) < 0) {
        if (saved >= 0) ::close(saved);
        std::fclose(file);
        return false;
    }
    s_captureFile = file;
    s_savedStderr = saved;
    return true;
}

std::string Host_Stderr_EndCapture() {
    std::lock_guard<std::mutex> lock(s_captureLock);
    if (s_captureFile == nullptr) return {};
    // Pushes buffered text into the temporary file while the descriptor still leads there.
    std::fflush(stderr);
    ::dup2(s_savedStderr, STDERR_FILENO);
    ::close(s_savedStderr);
    s_savedStderr = -1;
    std::string text;
    // The redirected descriptor shares its offset with this file, which stands after the captured
    // text, so reading has to go back to the front.
    std::rewind(s_captureFile);
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, s_captureFile)) > 0) text.append(chunk, n);
    std::fclose(s_captureFile);
    s_captureFile = nullptr;
    return text;
}
