// The native library of the external-call benchmark: functions that do next to nothing, so that
// a call's time is the runner's own.
#define EXPORT __attribute__((visibility("default")))

EXPORT double bench_add(double a, double b) { return a + b; }

// Answers its text argument back: the runner copies it into the result.
EXPORT const char* bench_text(const char* a, double b) {
    (void)b;
    return a;
}
