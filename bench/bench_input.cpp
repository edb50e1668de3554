// The cost of input: the input phase of a step (IO_Update) with four connected SDL virtual pads
// against SDL_GameControllerUpdate alone, the keyboard and gamepad checks called from compiled
// code through the function table against a trivial built-in (abs) in the same run, and the
// writing of one recorded frame.
//   bench_input [calls]
#include "AsmProgram.h"
#include "BenchCompare.h"
#include "builtins/Function_Input.h"
#include "builtins/Function_Math.h"
#include "foundation/Console.h"
#include "runner/IO_Input.h"
#include "runner/Input_Gamepad.h"
#include "runner/Input_Record.h"
#include "runner/Instance.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A loop of `n` calls of `call` (assembler text of the call and its arguments), as compiled code
// makes them.
std::string CallLoop(int64_t n, const std::string& call) {
    return ".code run locals=1\n    push.i 0\n    conv.i.v\n    pop.v.v local.0\nloop:\n    push.l.v local.0\n    push.i " +
           std::to_string(n) + "\n    set.i.v lt\n    bf done\n" + call +
           "    popz.v\n    push.l.v local.0\n    push.i 1\n    add.i.v\n    pop.v.v local.0\n    b loop\ndone:\n    push.i 0\n    conv.i.v\n    ret.v\n";
}

double RunMs(const std::string& text, CInstance* self) {
    AsmProgram program(text);
    if (!program.ok()) {
        std::fprintf(stderr, "%s\n", program.error().c_str());
        std::exit(1);
    }
    return 1000.0 * bench::BestSeconds(5, [&] {
        RValue result = RValue_MakeUndefined();
        Code_Execute(self, self, program.CodeAt(0), &result);
        RValue_Release(&result);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t calls = argc > 1 ? std::max<int64_t>(1000, std::atoll(argv[1])) : 2000000;
    static bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "no controller subsystem: %s\n", SDL_GetError());
        return 1;
    }
    for (int i = 0; i < 4; ++i) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        if (SDL_JoystickAttachVirtualEx(&desc) < 0) return 1;
    }
    Function_Free();
    InitMathFunctions();
    InitInteractionFunctions();
    InitGamepadFunctions();  // starts the pads: all four connect
    IO_Init();
    int connected = 0;
    for (int i = 0; i < Gamepad_Count(); ++i) connected += Gamepad_Get(i)->Connected() ? 1 : 0;

    // Both on this thread's CPU clock, in alternating rounds; ours is the median over the rounds
    // of the difference, so that the load of other processes falls on both sides alike.
    const int steps = 2000, rounds = 31;
    std::vector<double> ours;
    double sdl = 1e300, phase = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const double a = bench::ThreadCpuSeconds([&] {
            for (int i = 0; i < steps; ++i) SDL_GameControllerUpdate();
        });
        const double b = bench::ThreadCpuSeconds([&] {
            for (int i = 0; i < steps; ++i) IO_Update();
        });
        ours.push_back(b - a);
        sdl = std::min(sdl, a);
        phase = std::min(phase, b);
    }
    std::nth_element(ours.begin(), ours.begin() + rounds / 2, ours.end());
    std::printf("input phase, %d pads connected (us a step, thread CPU):\n", connected);
    std::printf("  SDL_GameControllerUpdate alone  %8.3f\n", 1e6 * sdl / steps);
    std::printf("  IO_Update                       %8.3f  (ours %.3f, the median of %d rounds)\n", 1e6 * phase / steps,
                1e6 * ours[rounds / 2] / steps, rounds);

    CInstance self(0, 0, 1, 0, false);
    const double trivial = RunMs(CallLoop(calls, "    push.i 32\n    conv.i.v\n    call.i abs 1\n"), &self);
    const double key = RunMs(CallLoop(calls, "    push.i 32\n    conv.i.v\n    call.i keyboard_check 1\n"), &self);
    const double pad = RunMs(
        CallLoop(calls, "    push.i 32769\n    conv.i.v\n    push.i 0\n    conv.i.v\n    call.i gamepad_button_check 2\n"),
        &self);
    // The same two pushes with abs taking one of them (the other is dropped after the call).
    const double pad2 = RunMs(
        CallLoop(calls, "    push.i 32769\n    conv.i.v\n    push.i 0\n    conv.i.v\n    call.i abs 1\n    popz.v\n"), &self);
    std::printf("%lld calls from compiled code (ms):\n", static_cast<long long>(calls));
    std::printf("  abs(32)                         %8.2f\n", trivial);
    std::printf("  keyboard_check(32)              %8.2f  (%.2fx abs)\n", key, key / trivial);
    std::printf("  abs with two arguments pushed   %8.2f\n", pad2);
    std::printf("  gamepad_button_check(0, face1)  %8.2f  (%.2fx abs)\n", pad, pad / pad2);

    char path[] = "/tmp/bench-input-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    g_RunnerOptions.perParse.inputRecordMode = kInputRecordFlag;
    g_RunnerOptions.inputRecordFile = path;
    InputRecord_Open();
    const int frames = 2000;
    const double write = bench::BestSeconds(3, [&] {
        for (int i = 0; i < frames; ++i) InputRecord_WriteFrame();
    });
    InputRecord_Close();
    std::remove(path);
    std::printf("one recorded frame (written and flushed): %.3f us\n", 1e6 * write / frames);
    IO_Shutdown();
    SDL_Quit();
    return 0;
}
