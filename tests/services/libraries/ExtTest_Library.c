// A stand-in for a game's native library: every call shape the runner makes (up to four real
// or text arguments, five to sixteen reals, a real or a text answer), start and end functions, and
// the callback registration whose thread raises events. Each call appends a line to the file
// named by KORVANE_EXTLIB_LOG: the function's name and the values it received.
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Gives a function default visibility, so it can be looked up by name even when the library is
// built with hidden symbols. The helpers are static and stay out of the symbol table that callers
// search.
#define EXPORT __attribute__((visibility("default")))

// Held across open, write and close, so that lines logged from different threads of this process
// cannot mix.
static pthread_mutex_t s_logLock = PTHREAD_MUTEX_INITIALIZER;

// Takes a printf format, so the types of the arguments must match it exactly: reals for %g, and
// texts for %s passed through Shown first, since a null pointer is not valid for %s.
static void Log(const char* format, ...) {
    // Read again on each call, so nothing has to be set up beforehand. Without the variable the
    // functions still work and answer, they just leave no trace.
    const char* path = getenv("KORVANE_EXTLIB_LOG");
    if (path == NULL) return;
    // Locked after the early return above, so there is a single way out from here on, and the
    // unlock is reached whether or not the file could be opened.
    pthread_mutex_lock(&s_logLock);
    // Opened in append mode and closed for each line. Closing flushes it, so the line is in the
    // file before the called function returns and a reader needs no shutdown of the library.
    FILE* file = fopen(path, "a");
    if (file != NULL) {
        va_list list;
        va_start(list, format);
        vfprintf(file, format, list);
        va_end(list);
        // The newline is added here, which is why the formats passed in have none.
        fputc('\n', file);
        fclose(file);
    }
    pthread_mutex_unlock(&s_logLock);
}

// Loading the library runs this before anything is called: it appends "loaded" to the file named
// by KORVANE_EXTLIB_LOADED, so a test sees whether the library was loaded at all.
__attribute__((constructor)) static void Loaded(void) {
    // Uses its own variable, apart from the call log, so that loading can be observed without
    // adding a line to the list of calls.
    const char* path = getenv("KORVANE_EXTLIB_LOADED");
    if (path == NULL) return;
    // Append mode keeps earlier lines: two processes that load the library leave two "loaded"
    // lines.
    FILE* file = fopen(path, "a");
    if (file == NULL) return;
    fputs("loaded\n", file);
    fclose(file);
}

// The one buffer behind the text answers. Being static, it outlives the call, but the next text
// answer overwrites it, so a caller must take the text before calling again. snprintf keeps at
// most 1023 characters and the terminator.
static char s_answer[1024];

// A text argument as the log and the answers show it.
static const char* Shown(const char* text) { return text != NULL ? text : "(null)"; }

// The digits of a shape name give the signature from right to left: the last digit is the answer,
// the one before it a0, then a1 and so on, with 1 for a real and 2 for a text. So shape_211
// answers a real and takes a real, then a text.
EXPORT double shape_1(void) {
    Log("shape_1");
    // A real answer is the shape number plus what the arguments contribute; with no arguments that
    // is just 1.
    return 1 + 0;
}

// A text answer is the shape number, a colon and the arguments separated by commas. Without
// arguments only "2:" remains.
EXPORT const char* shape_2(void) {
    Log("shape_2");
    snprintf(s_answer, sizeof s_answer, "2:");
    return s_answer;
}

// For example, 2.5 logs "shape_11 2.5" and answers 13.5.
EXPORT double shape_11(double a0) {
    Log("shape_11 %g", a0);
    return 11 + a0;
}

EXPORT const char* shape_12(double a0) {
    Log("shape_12 %g", a0);
    // %g keeps six significant digits, so 1234567 appears as 1.23457e+06 here and in the log,
    // while the real answers return the full double.
    snprintf(s_answer, sizeof s_answer, "12:%g", a0);
    return s_answer;
}

EXPORT double shape_21(const char* a0) {
    Log("shape_21 %s", Shown(a0));
    // A text contributes its length in bytes, so "abc" gives 24. A null pointer counts as 0,
    // because strlen may not be called on one; the log line tells null from empty text.
    return 21 + (a0 ? (double)strlen(a0) : 0.0);
}

EXPORT const char* shape_22(const char* a0) {
    Log("shape_22 %s", Shown(a0));
    // A null argument comes back as "22:(null)", the same spelling as in the log.
    snprintf(s_answer, sizeof s_answer, "22:%s", Shown(a0));
    return s_answer;
}

EXPORT double shape_111(double a0, double a1) {
    Log("shape_111 %g %g", a0, a1);
    // A sum hides the order: (1, 2) and (2, 1) both give 114. The log line and the text twin
    // shape_112 show which value came first.
    return 111 + a0 + a1;
}

EXPORT const char* shape_112(double a0, double a1) {
    Log("shape_112 %g %g", a0, a1);
    snprintf(s_answer, sizeof s_answer, "112:%g,%g", a0, a1);
    return s_answer;
}

// Under the 64-bit System V convention reals and pointers travel in separate registers, so a call
// made through the signature of shape_121 would deliver the same values here. Conventions that
// place arguments by position would not be so forgiving.
EXPORT double shape_211(double a0, const char* a1) {
    Log("shape_211 %g %s", a0, Shown(a1));
    return 211 + a0 + (a1 ? (double)strlen(a1) : 0.0);
}

EXPORT const char* shape_212(double a0, const char* a1) {
    Log("shape_212 %g %s", a0, Shown(a1));
    snprintf(s_answer, sizeof s_answer, "212:%g,%s", a0, Shown(a1));
    return s_answer;
}

// The mirror of shape_211, with the text first: ("ab", 4) gives 121 + 4 + 2 = 127.
EXPORT double shape_121(const char* a0, double a1) {
    Log("shape_121 %s %g", Shown(a0), a1);
    return 121 + a1 + (a0 ? (double)strlen(a0) : 0.0);
}

EXPORT const char* shape_122(const char* a0, double a1) {
    Log("shape_122 %s %g", Shown(a0), a1);
    snprintf(s_answer, sizeof s_answer, "122:%s,%g", Shown(a0), a1);
    return s_answer;
}

// Both lengths are added: ("ab", "cde") gives 221 + 2 + 3 = 226.
EXPORT double shape_221(const char* a0, const char* a1) {
    Log("shape_221 %s %s", Shown(a0), Shown(a1));
    return 221 + (a0 ? (double)strlen(a0) : 0.0) + (a1 ? (double)strlen(a1) : 0.0);
}

EXPORT const char* shape_222(const char* a0, const char* a1) {
    Log("shape_222 %s %s", Shown(a0), Shown(a1));
    snprintf(s_answer, sizeof s_answer, "222:%s,%s", Shown(a0), Shown(a1));
    return s_answer;
}

// From here on there are three arguments, in all eight mixes of real and text, each mix with a
// real and a text answer. Real-answering shapes can be only 10 apart, as 1111 and 1121 are, so
// large argument values can make two answers coincide; the logged name still separates them.
EXPORT double shape_1111(double a0, double a1, double a2) {
    Log("shape_1111 %g %g %g", a0, a1, a2);
    return 1111 + a0 + a1 + a2;
}

EXPORT const char* shape_1112(double a0, double a1, double a2) {
    Log("shape_1112 %g %g %g", a0, a1, a2);
    snprintf(s_answer, sizeof s_answer, "1112:%g,%g,%g", a0, a1, a2);
    return s_answer;
}

// The leading 2 belongs to the last argument, so (1, 2, "abc") gives 2111 + 1 + 2 + 3 = 2117.
EXPORT double shape_2111(double a0, double a1, const char* a2) {
    Log("shape_2111 %g %g %s", a0, a1, Shown(a2));
    return 2111 + a0 + a1 + (a2 ? (double)strlen(a2) : 0.0);
}

EXPORT const char* shape_2112(double a0, double a1, const char* a2) {
    Log("shape_2112 %g %g %s", a0, a1, Shown(a2));
    snprintf(s_answer, sizeof s_answer, "2112:%g,%g,%s", a0, a1, Shown(a2));
    return s_answer;
}

EXPORT double shape_1211(double a0, const char* a1, double a2) {
    Log("shape_1211 %g %s %g", a0, Shown(a1), a2);
    return 1211 + a0 + a2 + (a1 ? (double)strlen(a1) : 0.0);
}

// A text between two reals: (1, "x", 2) answers "1212:1,x,2".
EXPORT const char* shape_1212(double a0, const char* a1, double a2) {
    Log("shape_1212 %g %s %g", a0, Shown(a1), a2);
    snprintf(s_answer, sizeof s_answer, "1212:%g,%s,%g", a0, Shown(a1), a2);
    return s_answer;
}

EXPORT double shape_2211(double a0, const char* a1, const char* a2) {
    Log("shape_2211 %g %s %s", a0, Shown(a1), Shown(a2));
    // The real is added as it is and each text by its length: (1, "ab", "c") gives 2211 + 1 + 2 +
    // 1 = 2215.
    return 2211 + a0 + (a1 ? (double)strlen(a1) : 0.0) + (a2 ? (double)strlen(a2) : 0.0);
}

EXPORT const char* shape_2212(double a0, const char* a1, const char* a2) {
    Log("shape_2212 %g %s %s", a0, Shown(a1), Shown(a2));
    snprintf(s_answer, sizeof s_answer, "2212:%g,%s,%s", a0, Shown(a1), Shown(a2));
    return s_answer;
}

EXPORT double shape_1121(const char* a0, double a1, double a2) {
    Log("shape_1121 %s %g %g", Shown(a0), a1, a2);
    return 1121 + a1 + a2 + (a0 ? (double)strlen(a0) : 0.0);
}

EXPORT const char* shape_1122(const char* a0, double a1, double a2) {
    Log("shape_1122 %s %g %g", Shown(a0), a1, a2);
    // Commas inside a text argument are not escaped, so "a,b" with 1 and 2 answers "1122:a,b,1,2";
    // compare whole answers instead of splitting them.
    snprintf(s_answer, sizeof s_answer, "1122:%s,%g,%g", Shown(a0), a1, a2);
    return s_answer;
}

EXPORT double shape_2121(const char* a0, double a1, const char* a2) {
    Log("shape_2121 %s %g %s", Shown(a0), a1, Shown(a2));
    // Texts on both sides of a real: ("ab", 3, "c") gives 2121 + 3 + 2 + 1 = 2127.
    return 2121 + a1 + (a0 ? (double)strlen(a0) : 0.0) + (a2 ? (double)strlen(a2) : 0.0);
}

EXPORT const char* shape_2122(const char* a0, double a1, const char* a2) {
    Log("shape_2122 %s %g %s", Shown(a0), a1, Shown(a2));
    snprintf(s_answer, sizeof s_answer, "2122:%s,%g,%s", Shown(a0), a1, Shown(a2));
    return s_answer;
}

EXPORT double shape_1221(const char* a0, const char* a1, double a2) {
    Log("shape_1221 %s %s %g", Shown(a0), Shown(a1), a2);
    return 1221 + a2 + (a0 ? (double)strlen(a0) : 0.0) + (a1 ? (double)strlen(a1) : 0.0);
}

EXPORT const char* shape_1222(const char* a0, const char* a1, double a2) {
    Log("shape_1222 %s %s %g", Shown(a0), Shown(a1), a2);
    snprintf(s_answer, sizeof s_answer, "1222:%s,%s,%g", Shown(a0), Shown(a1), a2);
    return s_answer;
}

// With three texts, empty strings and null pointers both contribute nothing, so either way the
// answer is 2221 and only the log line tells them apart.
EXPORT double shape_2221(const char* a0, const char* a1, const char* a2) {
    Log("shape_2221 %s %s %s", Shown(a0), Shown(a1), Shown(a2));
    return 2221 + (a0 ? (double)strlen(a0) : 0.0) + (a1 ? (double)strlen(a1) : 0.0) + (a2 ? (double)strlen(a2) : 0.0);
}

EXPORT const char* shape_2222(const char* a0, const char* a1, const char* a2) {
    Log("shape_2222 %s %s %s", Shown(a0), Shown(a1), Shown(a2));
    snprintf(s_answer, sizeof s_answer, "2222:%s,%s,%s", Shown(a0), Shown(a1), Shown(a2));
    return s_answer;
}

// The four-argument shapes start here, sixteen mixes in which the type of the last argument
// changes fastest. (1, 2, 3, 4) gives 11111 + 10 = 11121, which is also the bare number of another
// shape, so the log is needed to be sure which one ran.
EXPORT double shape_11111(double a0, double a1, double a2, double a3) {
    Log("shape_11111 %g %g %g %g", a0, a1, a2, a3);
    return 11111 + a0 + a1 + a2 + a3;
}

EXPORT const char* shape_11112(double a0, double a1, double a2, double a3) {
    Log("shape_11112 %g %g %g %g", a0, a1, a2, a3);
    snprintf(s_answer, sizeof s_answer, "11112:%g,%g,%g,%g", a0, a1, a2, a3);
    return s_answer;
}

// Only a3 is a text: (1, 2, 3, "four") gives 21111 + 6 + 4 = 21121.
EXPORT double shape_21111(double a0, double a1, double a2, const char* a3) {
    Log("shape_21111 %g %g %g %s", a0, a1, a2, Shown(a3));
    return 21111 + a0 + a1 + a2 + (a3 ? (double)strlen(a3) : 0.0);
}

EXPORT const char* shape_21112(double a0, double a1, double a2, const char* a3) {
    Log("shape_21112 %g %g %g %s", a0, a1, a2, Shown(a3));
    snprintf(s_answer, sizeof s_answer, "21112:%g,%g,%g,%s", a0, a1, a2, Shown(a3));
    return s_answer;
}

EXPORT double shape_12111(double a0, double a1, const char* a2, double a3) {
    Log("shape_12111 %g %g %s %g", a0, a1, Shown(a2), a3);
    // The reals on both sides of the text are added first, then its length: (1, 2, "abc", 4) gives
    // 12111 + 7 + 3 = 12121.
    return 12111 + a0 + a1 + a3 + (a2 ? (double)strlen(a2) : 0.0);
}

EXPORT const char* shape_12112(double a0, double a1, const char* a2, double a3) {
    Log("shape_12112 %g %g %s %g", a0, a1, Shown(a2), a3);
    snprintf(s_answer, sizeof s_answer, "12112:%g,%g,%s,%g", a0, a1, Shown(a2), a3);
    return s_answer;
}

EXPORT double shape_22111(double a0, double a1, const char* a2, const char* a3) {
    Log("shape_22111 %g %g %s %s", a0, a1, Shown(a2), Shown(a3));
    return 22111 + a0 + a1 + (a2 ? (double)strlen(a2) : 0.0) + (a3 ? (double)strlen(a3) : 0.0);
}

EXPORT const char* shape_22112(double a0, double a1, const char* a2, const char* a3) {
    Log("shape_22112 %g %g %s %s", a0, a1, Shown(a2), Shown(a3));
    // Reals and texts are printed in argument order, so (1, 2, "a", "b") answers "22112:1,2,a,b".
    snprintf(s_answer, sizeof s_answer, "22112:%g,%g,%s,%s", a0, a1, Shown(a2), Shown(a3));
    return s_answer;
}

EXPORT double shape_11211(double a0, const char* a1, double a2, double a3) {
    Log("shape_11211 %g %s %g %g", a0, Shown(a1), a2, a3);
    return 11211 + a0 + a2 + a3 + (a1 ? (double)strlen(a1) : 0.0);
}

EXPORT const char* shape_11212(double a0, const char* a1, double a2, double a3) {
    Log("shape_11212 %g %s %g %g", a0, Shown(a1), a2, a3);
    snprintf(s_answer, sizeof s_answer, "11212:%g,%s,%g,%g", a0, Shown(a1), a2, a3);
    return s_answer;
}

// Reals and texts alternate here, so mixing up neighbouring arguments would put a number where a
// pointer is read: (1, "a", 2, "bc") gives 21211 + 3 + 3 = 21217.
EXPORT double shape_21211(double a0, const char* a1, double a2, const char* a3) {
    Log("shape_21211 %g %s %g %s", a0, Shown(a1), a2, Shown(a3));
    return 21211 + a0 + a2 + (a1 ? (double)strlen(a1) : 0.0) + (a3 ? (double)strlen(a3) : 0.0);
}

EXPORT const char* shape_21212(double a0, const char* a1, double a2, const char* a3) {
    Log("shape_21212 %g %s %g %s", a0, Shown(a1), a2, Shown(a3));
    snprintf(s_answer, sizeof s_answer, "21212:%g,%s,%g,%s", a0, Shown(a1), a2, Shown(a3));
    return s_answer;
}

EXPORT double shape_12211(double a0, const char* a1, const char* a2, double a3) {
    Log("shape_12211 %g %s %s %g", a0, Shown(a1), Shown(a2), a3);
    return 12211 + a0 + a3 + (a1 ? (double)strlen(a1) : 0.0) + (a2 ? (double)strlen(a2) : 0.0);
}

// The two texts sit between the reals: (1, "a", "b", 2) answers "12212:1,a,b,2".
EXPORT const char* shape_12212(double a0, const char* a1, const char* a2, double a3) {
    Log("shape_12212 %g %s %s %g", a0, Shown(a1), Shown(a2), a3);
    snprintf(s_answer, sizeof s_answer, "12212:%g,%s,%s,%g", a0, Shown(a1), Shown(a2), a3);
    return s_answer;
}

EXPORT double shape_22211(double a0, const char* a1, const char* a2, const char* a3) {
    Log("shape_22211 %g %s %s %s", a0, Shown(a1), Shown(a2), Shown(a3));
    return 22211 + a0 + (a1 ? (double)strlen(a1) : 0.0) + (a2 ? (double)strlen(a2) : 0.0) + (a3 ? (double)strlen(a3) : 0.0);
}

EXPORT const char* shape_22212(double a0, const char* a1, const char* a2, const char* a3) {
    Log("shape_22212 %g %s %s %s", a0, Shown(a1), Shown(a2), Shown(a3));
    snprintf(s_answer, sizeof s_answer, "22212:%g,%s,%s,%s", a0, Shown(a1), Shown(a2), Shown(a3));
    return s_answer;
}

// The mirror of shape_21111, with the text leading instead of closing the list: ("four", 1, 2, 3)
// gives 11121 + 6 + 4 = 11131.
EXPORT double shape_11121(const char* a0, double a1, double a2, double a3) {
    Log("shape_11121 %s %g %g %g", Shown(a0), a1, a2, a3);
    return 11121 + a1 + a2 + a3 + (a0 ? (double)strlen(a0) : 0.0);
}

EXPORT const char* shape_11122(const char* a0, double a1, double a2, double a3) {
    Log("shape_11122 %s %g %g %g", Shown(a0), a1, a2, a3);
    snprintf(s_answer, sizeof s_answer, "11122:%s,%g,%g,%g", Shown(a0), a1, a2, a3);
    return s_answer;
}

EXPORT double shape_21121(const char* a0, double a1, double a2, const char* a3) {
    Log("shape_21121 %s %g %g %s", Shown(a0), a1, a2, Shown(a3));
    return 21121 + a1 + a2 + (a0 ? (double)strlen(a0) : 0.0) + (a3 ? (double)strlen(a3) : 0.0);
}

EXPORT const char* shape_21122(const char* a0, double a1, double a2, const char* a3) {
    Log("shape_21122 %s %g %g %s", Shown(a0), a1, a2, Shown(a3));
    snprintf(s_answer, sizeof s_answer, "21122:%s,%g,%g,%s", Shown(a0), a1, a2, Shown(a3));
    return s_answer;
}

// Alternates as shape_21211 does, but starting with a text: ("a", 1, "bc", 2) gives 12121 + 3 + 3
// = 12127.
EXPORT double shape_12121(const char* a0, double a1, const char* a2, double a3) {
    Log("shape_12121 %s %g %s %g", Shown(a0), a1, Shown(a2), a3);
    return 12121 + a1 + a3 + (a0 ? (double)strlen(a0) : 0.0) + (a2 ? (double)strlen(a2) : 0.0);
}

EXPORT const char* shape_12122(const char* a0, double a1, const char* a2, double a3) {
    Log("shape_12122 %s %g %s %g", Shown(a0), a1, Shown(a2), a3);
    snprintf(s_answer, sizeof s_answer, "12122:%s,%g,%s,%g", Shown(a0), a1, Shown(a2), a3);
    return s_answer;
}

EXPORT double shape_22121(const char* a0, double a1, const char* a2, const char* a3) {
    Log("shape_22121 %s %g %s %s", Shown(a0), a1, Shown(a2), Shown(a3));
    return 22121 + a1 + (a0 ? (double)strlen(a0) : 0.0) + (a2 ? (double)strlen(a2) : 0.0) + (a3 ? (double)strlen(a3) : 0.0);
}

EXPORT const char* shape_22122(const char* a0, double a1, const char* a2, const char* a3) {
    Log("shape_22122 %s %g %s %s", Shown(a0), a1, Shown(a2), Shown(a3));
    snprintf(s_answer, sizeof s_answer, "22122:%s,%g,%s,%s", Shown(a0), a1, Shown(a2), Shown(a3));
    return s_answer;
}

// Both texts come before both reals: ("a", "bc", 1, 2) gives 11221 + 3 + 3 = 11227.
EXPORT double shape_11221(const char* a0, const char* a1, double a2, double a3) {
    Log("shape_11221 %s %s %g %g", Shown(a0), Shown(a1), a2, a3);
    return 11221 + a2 + a3 + (a0 ? (double)strlen(a0) : 0.0) + (a1 ? (double)strlen(a1) : 0.0);
}

EXPORT const char* shape_11222(const char* a0, const char* a1, double a2, double a3) {
    Log("shape_11222 %s %s %g %g", Shown(a0), Shown(a1), a2, a3);
    snprintf(s_answer, sizeof s_answer, "11222:%s,%s,%g,%g", Shown(a0), Shown(a1), a2, a3);
    return s_answer;
}

EXPORT double shape_21221(const char* a0, const char* a1, double a2, const char* a3) {
    Log("shape_21221 %s %s %g %s", Shown(a0), Shown(a1), a2, Shown(a3));
    return 21221 + a2 + (a0 ? (double)strlen(a0) : 0.0) + (a1 ? (double)strlen(a1) : 0.0) + (a3 ? (double)strlen(a3) : 0.0);
}

EXPORT const char* shape_21222(const char* a0, const char* a1, double a2, const char* a3) {
    Log("shape_21222 %s %s %g %s", Shown(a0), Shown(a1), a2, Shown(a3));
    snprintf(s_answer, sizeof s_answer, "21222:%s,%s,%g,%s", Shown(a0), Shown(a1), a2, Shown(a3));
    return s_answer;
}

// Three texts followed by a real: ("a", "bc", "def", 4) gives 12221 + 4 + 6 = 12231.
EXPORT double shape_12221(const char* a0, const char* a1, const char* a2, double a3) {
    Log("shape_12221 %s %s %s %g", Shown(a0), Shown(a1), Shown(a2), a3);
    return 12221 + a3 + (a0 ? (double)strlen(a0) : 0.0) + (a1 ? (double)strlen(a1) : 0.0) + (a2 ? (double)strlen(a2) : 0.0);
}

EXPORT const char* shape_12222(const char* a0, const char* a1, const char* a2, double a3) {
    Log("shape_12222 %s %s %s %g", Shown(a0), Shown(a1), Shown(a2), a3);
    snprintf(s_answer, sizeof s_answer, "12222:%s,%s,%s,%g", Shown(a0), Shown(a1), Shown(a2), a3);
    return s_answer;
}

EXPORT double shape_22221(const char* a0, const char* a1, const char* a2, const char* a3) {
    Log("shape_22221 %s %s %s %s", Shown(a0), Shown(a1), Shown(a2), Shown(a3));
    // No reals take part, so the answer is 22221 plus the four lengths; ("a", "b", "c", "d") gives
    // 22225.
    return 22221 + (a0 ? (double)strlen(a0) : 0.0) + (a1 ? (double)strlen(a1) : 0.0) + (a2 ? (double)strlen(a2) : 0.0) + (a3 ? (double)strlen(a3) : 0.0);
}

EXPORT const char* shape_22222(const char* a0, const char* a1, const char* a2, const char* a3) {
    Log("shape_22222 %s %s %s %s", Shown(a0), Shown(a1), Shown(a2), Shown(a3));
    // Four texts share the one buffer, so long arguments are cut at its end without any sign in
    // the answer, while the log line is written in full.
    snprintf(s_answer, sizeof s_answer, "22222:%s,%s,%s,%s", Shown(a0), Shown(a1), Shown(a2), Shown(a3));
    return s_answer;
}

// From five arguments on only reals are taken, and each is weighted by its position. Unlike the
// plain sums above, this exposes a wrong order: (1, 2, 3, 4, 5) gives 55, and swapping the first
// two gives 54.
EXPORT double reals_5(double a0, double a1, double a2, double a3, double a4) {
    Log("reals_5 %g %g %g %g %g", a0, a1, a2, a3, a4);
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4;
}

EXPORT const char* reals_text_5(double a0, double a1, double a2, double a3, double a4) {
    Log("reals_text_5 %g %g %g %g %g", a0, a1, a2, a3, a4);
    // The weighted sum alone is printed, without the number and colon that the shape texts carry,
    // so 1 to 5 answers "55".
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4);
    return s_answer;
}

EXPORT double reals_6(double a0, double a1, double a2, double a3, double a4, double a5) {
    Log("reals_6 %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5);
    // The values 1 to 6 give 91; losing the last one would leave 55, the answer of reals_5 to the
    // values 1 to 5.
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5;
}

EXPORT const char* reals_text_6(double a0, double a1, double a2, double a3, double a4, double a5) {
    Log("reals_text_6 %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5);
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5);
    return s_answer;
}

EXPORT double reals_7(double a0, double a1, double a2, double a3, double a4, double a5, double a6) {
    Log("reals_7 %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6);
    // The values 1 to 7 give 140.
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6;
}

EXPORT const char* reals_text_7(double a0, double a1, double a2, double a3, double a4, double a5, double a6) {
    Log("reals_text_7 %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6);
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6);
    return s_answer;
}

// Eight reals are as many as the 64-bit System V and ARM conventions pass in floating-point
// registers. The values 1 to 8 give 204.
EXPORT double reals_8(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7) {
    Log("reals_8 %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7);
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7;
}

EXPORT const char* reals_text_8(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7) {
    Log("reals_text_8 %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7);
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7);
    return s_answer;
}

// On those conventions the ninth real is the first to go on the stack, so a8 tests a different
// path from the others. The values 1 to 9 give 285, and a lost a8 would give 204.
EXPORT double reals_9(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) {
    Log("reals_9 %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8);
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8;
}

EXPORT const char* reals_text_9(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) {
    Log("reals_text_9 %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8);
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8);
    return s_answer;
}

EXPORT double reals_10(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9) {
    Log("reals_10 %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    // The values 1 to 10 give 385; ten ones give 55, the sum of the weights.
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9;
}

EXPORT const char* reals_text_10(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9) {
    Log("reals_text_10 %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9);
    return s_answer;
}

EXPORT double reals_11(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10) {
    Log("reals_11 %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
    // The values 1 to 11 give 506. Swapping two neighbours changes the sum by the difference of
    // their values, so equal test values would hide a swap.
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10;
}

EXPORT const char* reals_text_11(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10) {
    Log("reals_text_11 %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10);
    return s_answer;
}

EXPORT double reals_12(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11) {
    Log("reals_12 %g %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11);
    // The values 1 to 12 give 650.
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11;
}

EXPORT const char* reals_text_12(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11) {
    Log("reals_text_12 %g %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11);
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11);
    return s_answer;
}

EXPORT double reals_13(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12) {
    Log("reals_13 %g %g %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
    // The values 1 to 13 give 819.
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12;
}

EXPORT const char* reals_text_13(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12) {
    Log("reals_text_13 %g %g %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12);
    return s_answer;
}

EXPORT double reals_14(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13) {
    Log("reals_14 %g %g %g %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13);
    // The values 1 to 14 give 1015.
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12 + 14 * a13;
}

EXPORT const char* reals_text_14(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13) {
    Log("reals_text_14 %g %g %g %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13);
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12 + 14 * a13);
    return s_answer;
}

EXPORT double reals_15(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14) {
    Log("reals_15 %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14);
    // The values 1 to 15 give 1240.
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12 + 14 * a13 + 15 * a14;
}

EXPORT const char* reals_text_15(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14) {
    Log("reals_text_15 %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14);
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12 + 14 * a13 + 15 * a14);
    return s_answer;
}

// The longest list in this library. The values 1 to 16 give 1496, and sixteen ones give 136.
EXPORT double reals_16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15) {
    Log("reals_16 %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
    return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12 + 14 * a13 + 15 * a14 + 16 * a15;
}

EXPORT const char* reals_text_16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15) {
    Log("reals_text_16 %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
    // With %g a sum above six significant digits is rounded, so exact comparisons need small
    // arguments; the values 1 to 16 answer "1496".
    snprintf(s_answer, sizeof s_answer, "%g", 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12 + 14 * a13 + 15 * a14 + 16 * a15);
    return s_answer;
}

// A text-answering function that returns no text at all, so a caller has to cope with a null
// pointer. It leaves s_answer as the previous call filled it.
EXPORT const char* null_text(void) {
    Log("null_text");
    return NULL;
}

// Logs "init" instead of its own name; the place of that line among the others shows whether it
// ran before the calls.
EXPORT double ext_init(void) {
    Log("init");
    return 0;
}

// Logs "final", the counterpart of "init", so a log can show that it ran once and after the other
// calls.
EXPORT double ext_final(void) {
    Log("final");
    return 0;
}

// ---- events from a thread of the library ----

typedef void (*PostEvent)(int mapId, int eventNumber);
// Variadic, so the compiler cannot check or convert what follows count. As Poster uses it, count
// is the number of entries, and each entry is three arguments: a key, a real and a text.
typedef int (*CreateMap)(int count, ...);
// Adds one real to a map that CreateMap has already returned, named by its id; AddString does the
// same for a text.
typedef void (*AddReal)(int mapId, const char* key, double value);
typedef void (*AddString)(int mapId, const char* key, const char* value);

// The four pointers stay null until ext_RegisterCallbacks stores them together, so testing s_post
// alone tells whether registration has happened.
static PostEvent s_post;
static CreateMap s_create;
static AddReal s_addReal;
static AddString s_addString;
static pthread_t s_thread;
// Means started and not yet joined, not still executing: it stays 1 after Poster has returned,
// until ext_join_posts clears it.
static int s_threadRunning;
// This and the event number are written before the thread is created and left alone until it is
// joined, so Poster can read them without a lock.
static int s_postCount;
static int s_eventNumber;

// The pointers arrive untyped and are cast by position, so the caller must pass post, create,
// addReal and addString in this order and with the signatures above; a mix-up would not be noticed
// until Poster calls through them.
EXPORT void ext_RegisterCallbacks(void* post, void* create, void* addReal, void* addString) {
    s_post = (PostEvent)post;
    s_create = (CreateMap)create;
    s_addReal = (AddReal)addReal;
    s_addString = (AddString)addString;
    Log("registered");
}

// Has the signature pthread_create asks for. The callbacks run on this thread and not on the one
// that registered them, so whatever is registered must accept calls from a foreign thread.
static void* Poster(void* unused) {
    (void)unused;
    // A count of zero or less raises nothing and the thread ends at once.
    for (int i = 0; i < s_postCount; ++i) {
        // Arguments of a variadic call are not converted to the expected type, hence the casts: i
        // must be passed as a double, 0.0 may not be written as 0, and NULL must be passed as a
        // pointer. The first entry carries a real with a null text, the second the text "thread".
        int map = s_create(2, "n", (double)i, (const char*)NULL, "from", 0.0, "thread");
        // The cast applies before the multiplication, so the square is computed as a double: 3
        // gives 9, and 50000 gives 2500000000, which would not fit an int.
        s_addReal(map, "square", (double)i * i);
        s_addString(map, "tag", "t");
        // Posted last, once the map is complete, and not touched by this thread afterwards, since
        // from here on it belongs to the event.
        s_post(map, s_eventNumber);
    }
    return NULL;
}

// Starts a thread that raises count events of the given number, each with its own map.
EXPORT double ext_start_posts(double count, double eventNumber) {
    // Refuses with -1 before registration, and also while an earlier thread has not been joined,
    // since a second start would overwrite s_thread and the two values Poster reads.
    if (s_post == NULL || s_threadRunning) return -1;
    // Reals are cut toward zero, so 3.9 starts three events. Both values have to be set before
    // pthread_create, as the thread may read them immediately.
    s_postCount = (int)count;
    s_eventNumber = (int)eventNumber;
    // On failure the running flag is still 0, so a later start can be tried and a join answers -1
    // instead of waiting on a thread that does not exist.
    if (pthread_create(&s_thread, NULL, Poster, NULL) != 0) return -1;
    s_threadRunning = 1;
    return 0;
}

// Waits for the thread; answers how many events it raised.
EXPORT double ext_join_posts(void) {
    // Nothing to wait for: either no thread was started or it has already been joined, and joining
    // the same thread twice is not allowed.
    if (!s_threadRunning) return -1;
    // Blocks until Poster returns, so all its post calls have been made by then; whether the
    // events have been handled is not known here.
    pthread_join(s_thread, NULL);
    // Cleared only after the join, which makes the next ext_start_posts possible.
    s_threadRunning = 0;
    // Poster's loop has no early exit, so for a count of zero or more the requested number is also
    // the number raised.
    return s_postCount;
}
