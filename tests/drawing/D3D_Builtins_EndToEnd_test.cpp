// The 3-D and matrix built-ins through the real runner: matrices built, multiplied and read
// back, the transformed vertex, the checked members' fatal reports, the light index report, and
// models saved to and loaded from the game's save area.
#include "support/ValueCases.h"

#include <string>

namespace {

using namespace value_cases;

// The printed form of a one-row array of the given element texts.
std::string Row(std::initializer_list<const char*> items) {
    // The result must match the printed text blank for blank: Row({"1", "0"}) gives "{ { 1,0 },
    // }", with no blank after a comma and two before the last brace.
    std::string s = "{ { ";
    bool first = true;
    for (const char* i : items) {
        if (!first) s += ",";
        s += i;
        first = false;
    }
    return s + " },  }";
}

// Sixteen values in one flat row; the ones sit at indices 0, 5, 10 and 15, the diagonal of a 4 x 4
// matrix.
std::string Identity() { return Row({"1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1"}); }

TEST(D3DBuiltinsEndToEnd, MatricesAndVerticesPrintAsGamesExpect) {
    // These strings hold the code of a call, not a matrix, so each case that contains one builds
    // its matrix again.
    const std::string build0 = F("matrix_build", {R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(1)});
    // A quarter turn puts plus and minus the sine of 90 degrees at elements 4 and 1; the cases
    // round them so that the last bits of a float don't matter.
    const std::string buildZ = F("matrix_build", {R(0), R(0), R(0), R(0), R(0), R(90), R(1), R(1), R(1)});
    // The scale lands on the diagonal and the translation at indices 12 to 14, unscaled: 5, 6, 7
    // and not 10, 12, 14.
    const std::string moved = F("matrix_build", {R(5), R(6), R(7), R(0), R(0), R(0), R(2), R(2), R(2)});
    ExpectCases({
        {"matrix_build of nothing is the identity", build0, Identity()},
        {"matrix_build(zrotation 90): element 4", F("round", {F("array_get", {buildZ, R(4)})}), "1"},
        {"matrix_build(zrotation 90): element 1", F("round", {F("array_get", {buildZ, R(1)})}), "-1"},
        {"matrix_multiply(identity, moved)", F("matrix_multiply", {build0, moved}),
         Row({"2", "0", "0", "0", "0", "2", "0", "0", "0", "0", "2", "0", "5", "6", "7", "1"})},
        {"frustum_test_sphere before any build", F("frustum_test_sphere", {R(1), R(2), R(3), R(0)}), "1"},
        {"d3d_light_define_direction answers -1", F("d3d_light_define_direction", {R(0), R(1), R(0), R(0), R(255)}), "-1"},
        {"d3d_start answers 1", F("d3d_start"), "1"},
        {"d3d_transform_stack_pop on an empty stack", F("d3d_transform_stack_pop"), "0"},
    });
}

// Runs code whose last call reports a fatal error; answers what the run printed and logged.
runner_test::GameRun RunFatal(const std::string& code) { return RunCases({{"fatal", code, ""}}); }

// Each call gets a run of its own, so an exit code and a message can only come from that call.
TEST(D3DBuiltinsEndToEnd, CheckedMembersReportFatalErrors) {
    struct Case {
        std::string code;
        const char* error;
    };
    // A wrong kind of argument and a wrong value of the right kind have different messages: 3 is a
    // number but no matrix type, while "view" is not a number at all.
    const Case cases[] = {
        {F("matrix_get", {R(3)}), "Illegal matrix type"},
        {F("matrix_get", {S("view")}), "Illegal argument type"},
        {F("matrix_set", {R(0), F("d3d_transform_vertex", {R(0), R(0), R(0)})}), "Illegal matrix"},
        {F("matrix_multiply", {R(0), R(1)}), "Illegal argument type"},
        {F("d3d_transform_vertex", {R(1), S("2"), R(3)}), "Illegal argument type"},
    };
    for (const Case& c : cases) {
        runner_test::GameRun r = RunFatal(c.code);
        EXPECT_NE(r.exitCode, 0) << c.error;
        // Both streams are searched together, so the test doesn't depend on which one carries the
        // report.
        EXPECT_NE((r.out + r.err).find(c.error), std::string::npos) << c.error << "\n" << r.out << r.err;
    }
    // Index 8 is the first one past the allowed range. Only the report is checked here, not the
    // exit code.
    runner_test::GameRun light = RunCases({{"light", F("d3d_light_define_point", {R(8), R(0), R(0), R(0), R(10), R(0)}), "-1"}});
    EXPECT_NE((light.out + light.err).find("Light index out of range - must be between 0 and 7 (inclusive)"),
              std::string::npos);
}

TEST(D3DBuiltinsEndToEnd, ModelsSaveAndLoadThroughTheSaveArea) {
    // The order matters: m is filled and saved before any load, and n is created second, which
    // gives it the index 1 that the last case expects.
    const std::string prelude =
        SetG("m", F("d3d_model_create")) +
        Do("d3d_model_vertex_colour", {G("m"), R(1), R(2), R(3), R(255), R(1)}) +
        Do("d3d_model_cylinder", {G("m"), R(0), R(0), R(0), R(10), R(10), R(10), R(1), R(1), R(1), R(24)}) +
        Do("d3d_model_save", {G("m"), S("model.txt")}) + SetG("n", F("d3d_model_create"));
    // The wrong version is a file opened for writing and closed at once, so it holds no version
    // text.
    ExpectCases({
        {"load of the saved model", F("d3d_model_load", {G("n"), S("model.txt")}), "1"},
        {"load of a missing file", F("d3d_model_load", {G("n"), S("missing.txt")}), "0"},
        {"load of a wrong version", Do("file_text_close", {SetG("f", F("file_text_open_write", {S("bad.txt")})) + G("f")}) + F("d3d_model_load", {G("n"), S("bad.txt")}), "0"},
        {"the model's index", G("n"), "1"},
    },
                prelude, {"m", "n", "f"});
}

}  // namespace
