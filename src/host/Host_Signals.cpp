#include "host/Host_Signals.h"

#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

volatile std::sig_atomic_t g_HostStopPending = 0;
volatile std::sig_atomic_t g_HostStopCountdown = HOST_STOP_COUNTDOWN_START;

namespace {
volatile std::sig_atomic_t s_stopSignal = 0;

const char* s_crashText = "";

void OnCrash(int) {
    ssize_t ignored = ::write(STDOUT_FILENO, s_crashText, std::strlen(s_crashText));
    (void)ignored;
    ::_exit(1);
}

void OnStopSignal(int sig) {
    // A second Ctrl+C while the game is still ending (a loop in a game end event, a long save)
    // ends the process at once.
    if (s_stopSignal != 0 && sig == SIGINT) ::_exit(128 + SIGINT);
    if (s_stopSignal == 0) s_stopSignal = sig;
    g_HostStopPending = 1;
    g_HostStopCountdown = 0;
}
}  // namespace

void Host_InstallStopSignals() {
    // SDL would otherwise turn the signals into a window-close event, which a script that never
    // returns to the main loop never sees.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int Host_StopSignal() { return s_stopSignal; }

int Host_StopExitCode() { return s_stopSignal != 0 ? 128 + s_stopSignal : 0; }

void Host_InstallCrashExit(const char* text) {
    s_crashText = text != nullptr ? text : "";
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnCrash;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}
