// Recording from a capture device: a private sound server with a null sink whose monitor is the
// one capture device, fed a tone; the game starts recording and receives the tone in buffers of
// more than a tenth of a second (events 73).
#include "Audio_TestSupport.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

using namespace audio_test;

namespace {

// A process of our own, stopped by its id.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        // In the child, the copied strings live until execvp replaces the process, so putenv and
        // args may point straight into them.
        m_pid = fork();
        if (m_pid == 0) {
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execvp(args[0], args.data());
            // Reached only when execvp fails. _exit ends the forked copy at once, so it neither
            // runs on into the test nor flushes output buffers inherited from the parent.
            _exit(127);
        }
    }
    // Waiting after the signal reaps the process, so it is gone before the next local is
    // destroyed.
    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // True once the fork succeeded, even if the program could not be run; the test therefore also
    // waits for the server's socket.
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

}  // namespace

TEST(AudioRecording, TheMonitorOfANullSinkDeliversTheTone) {
    if (std::system("command -v pulseaudio >/dev/null && command -v pacat >/dev/null") != 0)
        GTEST_SKIP() << "pulseaudio is not installed";
    // Declared before both children, so it is destroyed last: the feeder stops first, then the
    // server, then the folder goes.
    runner_test::TempDir dir;
    const std::string socket = dir / "pulse.sock";
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.Path(), "HOME=" + dir.Path(),
                                          "PULSE_SERVER=unix:" + socket};
    // With -n the server loads no default script, only the two modules named here. The null sink's
    // monitor is then the sole capture source, which the recorder count of 1 relies on.
    Child server({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                  "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                  "-L", "module-null-sink sink_name=korvane rate=16000 channels=1"},
                 env);
    ASSERT_TRUE(server.Started());
    // Polls for up to 5 seconds (100 times 50 ms).
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(socket)) << "the sound server did not start";
    // Ten seconds of a 1 kHz tone into the sink, whose monitor the game records.
    {
        std::ofstream raw(dir / "tone.raw", std::ios::binary);
        for (int i = 0; i < 160000; ++i) {
            const int16_t v = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * i / 16000)));
            raw.write(reinterpret_cast<const char*>(&v), 2);
        }
    }
    // The file has no header, so format, rate and channels must repeat what the loop above wrote.
    Child feeder({"pacat", "--playback", "--device=korvane", "--format=s16le", "--rate=16000", "--channels=1",
                  "--raw", dir / "tone.raw"},
                 env);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const std::string info = Set("global.$v", Call("audio_get_recorder_info", {Num(0)}));
    // Recorder 1 does not exist, so both calls on it answer -1. Recorder 0 starts with 0, and
    // starting it again while it records answers -1.
    const std::string create =
        Show(Call("audio_get_recorder_count", {})) + info +
        Show(Call("ds_map_find_value", {Var("global.$v"), Text("name")})) +
        Show(Call("ds_map_find_value", {Var("global.$v"), Text("sample_rate")})) +
        Show(Call("audio_get_recorder_info", {Num(1)})) + Show(Call("audio_start_recording", {Num(1)})) +
        Show(Call("audio_start_recording", {Num(0)})) + Show(Call("audio_start_recording", {Num(0)}));
    // Each delivery prints its length.
    const std::string onRecord =
        Show(Text("len ") + Call("string", {Call("ds_map_find_value", {Var("self.$async_load"), Text("data_len")})}) +
             "    add.v.v\n");
    const std::string step = AtStep(90, Show(Call("audio_stop_recording", {Num(0)})) +
                                            Show(Call("audio_stop_recording", {Num(0)})) + Do("game_end"));
    // OpenAL's null driver offers playback but no capture, so recording falls through to pulse,
    // which env points at the private server.
    AudioRun r = RunAudio(StepGame("sounds\nsound snd_a 101 tone=440,0.1,22050,1\nend\n", create, step,
                                   Entry("record", onRecord), "  event other 73 code=2\n"),
                          false, false, {}, "null,pulse", env);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    // Only the text before the first delivery is compared, as the number of deliveries varies
    // between runs.
    EXPECT_EQ(r.out.substr(0, r.out.find("len ")), "1\nMonitor of Null Output\n16000\n-1\n-1\n0\n-1\n") << r.out << r.log;
    // Deliveries hold more than a tenth of a second (1600 samples) and at most 32,000 samples.
    int deliveries = 0;
    for (size_t at = r.out.find("len "); at != std::string::npos; at = r.out.find("len ", at + 1)) {
        // Skips the four characters of "len "; the number ends at the newline. Lengths are bytes,
        // two per sample: 1600 samples make 3200, and 32,000 make 64000.
        const int bytes = std::atoi(r.out.c_str() + at + 4);
        EXPECT_GT(bytes, 3200);
        EXPECT_LE(bytes, 64000);
        ++deliveries;
    }
    EXPECT_GT(deliveries, 3) << r.out;
    EXPECT_NE(r.out.find("\n0\n-1\n"), std::string::npos) << r.out;
}
