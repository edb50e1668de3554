/*
 * Draws and erases one status line from state the three functions share. Progress_Begin decides
 * whether the other two do anything; until it has found a terminal they return at once.
 */
#include "Tool_Progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
bool s_on = false;
std::string s_prefix;
std::string s_step;
bool s_shown = false;
std::chrono::steady_clock::time_point s_last;
}  // namespace

bool Progress_Begin(const char* prefix) {
    s_on = ::isatty(STDERR_FILENO) == 1;
    s_prefix = prefix;
    s_step.clear();
    return s_on;
}

void Progress_Step(const char* what, size_t done, size_t total) {
    if (!s_on) return;
    const auto now = std::chrono::steady_clock::now();
    const bool newStep = s_step != what;
    // A skipped call leaves s_last alone, so the 100 ms count from the last drawing.
    if (!newStep && now - s_last < std::chrono::milliseconds(100)) return;
    s_last = now;
    s_step = what;
    // "\r" back to the start of the line, "\033[K" clears what a longer line left.
    if (total > 0)
        std::fprintf(stderr, "\r%s: %s %zu of %zu (%zu%%)\033[K", s_prefix.c_str(), what, done, total,
                     done * 100 / total);
    else
        std::fprintf(stderr, "\r%s: %s...\033[K", s_prefix.c_str(), what);
    std::fflush(stderr);
    s_shown = true;
}

void Progress_Clear() {
    if (!s_on || !s_shown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    s_shown = false;
    // With the step forgotten, the next Progress_Step draws at once, even within 100 ms.
    s_step.clear();
}
