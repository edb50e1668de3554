// What the audio benchmarks share: CPU time of this process and of a runner run on a built game
// (OpenAL's null output), the run length (BENCH_SECONDS, 5 by default), medians and temporary
// files. KORVANE_RUNNER names the runner (default: korvane-runner beside the bench folder).
#pragma once

#include "GameBuilder.h"
#include "GameDesc.h"
#include "audio/Audio_OggMemory.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench_runner {

inline double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double RunSeconds() {
    const char* s = std::getenv("BENCH_SECONDS");
    const double v = s != nullptr ? std::atof(s) : 5.0;
    return v > 0 ? v : 5.0;
}

// The end of a bench game: the step code ending the game after `steps` steps, the controller
// object (its create code ctl_create) and its room at 60 steps a second.
inline std::string BenchGameEnd(int steps) {
    return ".code ctl_step\n"
           "    push.v global.$t\n    push.i 1\n    add.i.v\n    pop.v.v global.$t\n"
           "    push.v global.$t\n    push.i " + std::to_string(steps) + "\n    set.i.v lt\n    bt going\n"
           "    call.i game_end 0\n    popz.v\n"
           "going:\n"
           "    exit.i\n"
           "end\n"
           "objects\nobject obj_ctl\n  event create code=ctl_create\n  event step code=ctl_step\nend\n"
           "rooms\nroom bench_room speed=60\n  instance obj_ctl 0 0\nend\nroom_order bench_room\n";
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline std::string WriteTemp(const std::string& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

inline std::string ReadAll(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

inline std::string RunnerPath() {
    if (const char* r = std::getenv("KORVANE_RUNNER")) return r;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "korvane-runner").string();
}

// Runs the game (headless unless `headless` is false: then its window is shown on SDL's offscreen
// driver); answers the child's CPU seconds (user and system), or -1 when it failed. With
// `busiestThread`, also the CPU seconds of the busiest of the runner's own threads other than the
// main thread.
inline double RunnerCpu(const std::string& dir, const std::string& description, double* busiestThread = nullptr,
                        bool headless = true) {
    CGameBuilder b;
    std::string error;
    if (!GameDesc_Parse(description, b, &error) || !b.WriteFile(dir + "/data.win", &error)) {
        std::fprintf(stderr, "bench game: %s\n", error.c_str());
        return -1;
    }
    std::vector<std::string> argStore = {RunnerPath(),     "-game",        dir + "/data.win",  "-output",
                                         dir + "/out.log", "-debugoutput", dir + "/runner.log"};
    if (headless) argStore.push_back("-headless");
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = {"ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dir, "HOME=" + dir,
                                         "SDL_VIDEODRIVER=offscreen", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // A shown window's runner writes its log on standard output too.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return -1;
    }
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    if (busiestThread != nullptr) {
        // Every 20 ms, the CPU time of each of the runner's own threads besides the main one (not
        // the driver's threads, which name themselves), as last seen.
        std::map<std::string, double> threads;
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0) {
            const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
            std::error_code ec;
            for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
                const std::string tid = task.path().filename().string();
                const std::string stat = ReadAll(task.path().string() + "/stat");
                const size_t close = stat.rfind(')');
                if (tid == std::to_string(pid) || close == std::string::npos ||
                    stat.find("(korvane-runner)") == std::string::npos)
                    continue;
                // After the name: state, then fields 4 to 13, then utime and stime.
                std::vector<std::string> f;
                std::string word;
                for (char c : stat.substr(close + 2)) {
                    if (c == ' ') {
                        f.push_back(word);
                        word.clear();
                    } else {
                        word.push_back(c);
                    }
                }
                if (f.size() > 12) threads[tid] = (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / tick;
            }
            usleep(20000);
        }
        *busiestThread = 0;
        for (const auto& [tid, cpu] : threads) *busiestThread = std::max(*busiestThread, cpu);
    } else {
        ended = wait4(pid, &status, 0, &usage);
    }
    if (ended != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the bench game failed (status %d):\n%s\n", status, ReadAll(dir + "/runner.log").c_str());
        return -1;
    }
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

// CPU seconds per stream per second of audio of Tremor decoding `seconds` of the Ogg image for
// each of `streams` streams, at full speed (rewinding at the end).
inline double TremorPerStream(const std::string& ogg, int streams, double seconds) {
    const double cpu0 = CpuSeconds();
    static char pcm[65536];
    for (int v = 0; v < streams; ++v) {
        OggMemorySource src{reinterpret_cast<const uint8_t*>(ogg.data()), static_cast<int64_t>(ogg.size()), 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&src, &vf, nullptr, 0, Ogg_MemCallbacks()) < 0) return 0;
        const vorbis_info* vi = ov_info(&vf, -1);
        int64_t want = static_cast<int64_t>(seconds * static_cast<double>(vi->rate)) * vi->channels * 2;
        int bitstream = 0;
        while (want > 0) {
            const long n = ov_read(&vf, pcm, sizeof pcm, &bitstream);
            if (n == 0) {
                ov_raw_seek(&vf, 0);
                continue;
            }
            if (n < 0) break;
            want -= n;
        }
        ov_clear(&vf);
    }
    return (CpuSeconds() - cpu0) / (streams * seconds);
}

}  // namespace bench_runner
