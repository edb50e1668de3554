// Functions of native libraries through the runner: a stand-in library (built with the tests)
// beside the game, every call shape, where a library may come from, freeing it, -ext, and
// events raised from the library's own thread.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::GameRun;

namespace {

const char kHeader[] = "format 16\nname \"Ext\"\n";
const std::string kLibrary = "libexttest.so";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The game folder with the stand-in library in it (under `as`).
void PutLibrary(const std::string& folder, const std::string& as = kLibrary) {
    std::filesystem::create_directories(std::filesystem::path(folder / std::filesystem::path(as)).parent_path());
    std::filesystem::copy_file(KORVANE_TEST_EXTLIB, std::filesystem::path(folder) / as,
                               std::filesystem::copy_options::overwrite_existing);
}

std::string LogOf(const GameFolder& folder) { return runner_test::ReadText(folder.Path("calls.log")); }
std::vector<std::string> LogEnv(const GameFolder& folder) { return {"KORVANE_EXTLIB_LOG=" + folder.Path("calls.log")}; }

// external_define(dll, name, 0, restype, count, types...) as a value.
std::string Define(const std::string& dll, const std::string& name, int restype, const std::vector<int>& types) {
    std::string out;
    for (auto it = types.rbegin(); it != types.rend(); ++it) out += Num(*it);
    out += Num(static_cast<int>(types.size())) + Num(restype) + Num(0) + Text(name) + Text(dll);
    return out + "    call.i external_define " + std::to_string(types.size() + 5) + "\n";
}
// external_call(id, args...) as a value.
std::string CallExternal(const std::string& id, const std::vector<std::string>& args) {
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + id + "    call.i external_call " + std::to_string(args.size() + 1) + "\n";
}

// How show_debug_message prints a real.
std::string Shown(double d) {
    char text[64];
    if (d == std::floor(d))
        std::snprintf(text, sizeof text, "%.0f", d);
    else
        std::snprintf(text, sizeof text, "%.2f", d);
    return text;
}
std::string G(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", d);
    return text;
}

}  // namespace

// Every mixed shape (codes 1 to 22222) and every count of reals from 5 to 16: the library logs
// the values the script passed and the script prints what it answered.
TEST(ExternalCalls, EveryShapeGetsTheScriptsValuesAndAnswers) {
    GameFolder folder;
    PutLibrary(folder.GameDir());
    std::string code, expectOut, expectLog;
    for (int n = 0; n <= 4; ++n) {
        for (int mask = 0; mask < (1 << n); ++mask) {
            for (int result = 1; result <= 2; ++result) {
                std::string digits;  // the code's digits from the first argument on
                std::vector<int> types;
                std::vector<std::string> args;
                std::string logLine, answerArgs;
                double sum = 0;
                for (int i = 0; i < n; ++i) {
                    const bool text = (mask >> i) & 1;
                    types.push_back(text ? 1 : 0);
                    digits = std::string(1, text ? '2' : '1') + digits;
                    std::string shown;
                    if (text) {
                        shown = "t" + std::to_string(i) + "x";
                        args.push_back(Text(shown));
                        sum += static_cast<double>(shown.size());
                    } else {
                        const double v = i + 1.5;
                        args.push_back(Real(v));
                        shown = G(v);
                        sum += v;
                    }
                    logLine += " " + shown;
                    answerArgs += (i ? "," : "") + shown;
                }
                const std::string shape = digits + std::to_string(result);
                code += Show(CallExternal(Define(kLibrary, "shape_" + shape, result == 2 ? 1 : 0, types), args));
                expectLog += "shape_" + shape + logLine + "\n";
                expectOut += result == 2 ? shape + ":" + answerArgs + "\n" : Shown(std::stoi(shape) + sum) + "\n";
            }
        }
    }
    for (int n = 5; n <= 16; ++n) {
        std::vector<std::string> args;
        std::string logLine;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            args.push_back(Real(i + 0.5));
            logLine += " " + G(i + 0.5);
            sum += (i + 1) * (i + 0.5);
        }
        code += Show(CallExternal(Define(kLibrary, "reals_" + std::to_string(n), 0, std::vector<int>(n, 0)), args));
        code += Show(CallExternal(Define(kLibrary, "reals_text_" + std::to_string(n), 1, std::vector<int>(n, 0)), args));
        expectLog += "reals_" + std::to_string(n) + logLine + "\nreals_text_" + std::to_string(n) + logLine + "\n";
        expectOut += Shown(sum) + "\n" + G(sum) + "\n";
    }
    ASSERT_TRUE(folder.Describe(RoomGame(kHeader, code)));
    const GameRun r = folder.Play({{}, LogEnv(folder), {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expectOut);
    EXPECT_EQ(LogOf(folder), expectLog);
}

// Numbers reach the library as numbers whatever their kind; a value of another kind gives 0 where
// a real is wanted and a null text where a text is; the numbered forms bind and call alike.
TEST(ExternalCalls, ArgumentsConvertByKind) {
    GameFolder folder;
    PutLibrary(folder.GameDir());
    const std::string code =
        Show(CallExternal(Define(kLibrary, "shape_11", 0, {0}), {Num(5)})) +
        Show(CallExternal(Define(kLibrary, "shape_11", 0, {0}), {Text("abc")})) +
        Show(CallExternal(Define(kLibrary, "shape_21", 0, {1}), {Real(3)})) +
        Show(Call("external_call1", {Call("external_define1", {Text(kLibrary), Text("shape_12"), Num(0), Num(1)}),
                                     Real(2.25)})) +
        Show(Call("external_call5", {Call("external_define5", {Text(kLibrary), Text("reals_5"), Num(0)}), Num(1),
                                     Num(1), Num(1), Num(1), Num(1)})) +
        // A library answering no text gives a text value with nothing in it.
        Show(Call("string_length", {CallExternal(Define(kLibrary, "null_text", 1, {}), {})})) +
        // A call with another argument count than defined calls nothing.
        Show(CallExternal(Define(kLibrary, "shape_11", 0, {0}), {Real(1), Real(2)}));
    ASSERT_TRUE(folder.Describe(RoomGame(kHeader, code)));
    const GameRun r = folder.Play({{}, LogEnv(folder), {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "16\n11\n21\n12:2.25\n15\n0\n0\n");
    EXPECT_EQ(LogOf(folder), "shape_11 5\nshape_11 0\nshape_21 (null)\nshape_12 2.25\nreals_5 1 1 1 1 1\nnull_text\n");
}

// Each call answers the library's text of that call, whatever the one before was (longer,
// shorter, equal) and whatever the script made of an earlier answer.
TEST(ExternalCalls, TextAnswersAreEachCallsOwn) {
    GameFolder folder;
    PutLibrary(folder.GameDir());
    auto echo = [](const std::string& text) { return CallExternal(Var("global.$id"), {Text(text)}); };
    const std::string code = Set("global.$id", Define(kLibrary, "shape_22", 1, {1})) +
                             Show(Sum(echo("ab"), Text("z"))) + Show(echo("ab")) +
                             Set("global.$kept", echo("ab")) +
                             Set("global.$kept", Sum(Var("global.$kept"), Text("y"))) + Show(echo("ab")) +
                             Show(Var("global.$kept")) + Show(echo("a")) + Show(echo("abc")) + Show(echo("abc")) +
                             Show(echo(""));
    ASSERT_TRUE(folder.Describe(
        RoomGame(std::string(kHeader) + "variable global id slot=0\nvariable global kept slot=1\n", code)));
    const GameRun r = folder.Play({{}, LogEnv(folder), {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "22:abz\n22:ab\n22:ab\n22:aby\n22:a\n22:abc\n22:abc\n22:\n");
}

// A text constant pushed in a call's own step beside every other kind of push (a number constant,
// a local holding a real or a text, a global), as the argument of a text or a real, with text
// answers dropped and a built-in taking one too: every call gets the text, and the constant's
// shared record keeps its count through many calls and a variable that took and let go of it.
TEST(ExternalCalls, TextConstantsPushedBesideEveryKindOfValue) {
    GameFolder folder;
    PutLibrary(folder.GameDir());
    auto callDropped = [](const std::string& id, const std::vector<std::string>& args) {
        return CallExternal(id, args) + "    popz.v\n";
    };
    const std::string body =
        Set("global.$acc",
            Sum(Sum(Sum(Sum(Sum(Var("global.$acc"), CallExternal(Var("global.$t_r"), {Text("ab"), Real(1.5)})),
                            CallExternal(Var("global.$t_r"), {Text("ab"), Local(0)})),
                        CallExternal(Var("global.$r_t"), {Var("global.$g"), Text("ab")})),
                    CallExternal(Var("global.$t_t"), {Local(1), Text("ab")})),
                Call("string_length", {Text("ab")}))) +
        callDropped(Var("global.$t_rt"), {Text("ab"), Real(1.5)}) + Set("global.$kept", Text("ab")) +
        Set("global.$kept", Num(0));
    const std::string code = Set("global.$t_r", Define(kLibrary, "shape_121", 0, {1, 0})) +
                             Set("global.$r_t", Define(kLibrary, "shape_211", 0, {0, 1})) +
                             Set("global.$t_t", Define(kLibrary, "shape_221", 0, {1, 1})) +
                             Set("global.$t_rt", Define(kLibrary, "shape_122", 1, {1, 0})) + Set("global.$g", Num(4)) +
                             Set("global.$acc", Num(0)) + Real(2.5) + StoreLocal(0) + Text("loc") + StoreLocal(1) +
                             LocalLoop(2, 200, body, "calls") + Show(Var("global.$acc")) +
                             Show(CallExternal(Var("global.$t_rt"), {Text("ab"), Local(0)})) + Say("ab");
    const std::string header = std::string(kHeader) +
                               "variable global t_r slot=0\nvariable global r_t slot=1\nvariable global t_t slot=2\n"
                               "variable global t_rt slot=3\nvariable global g slot=4\nvariable global acc slot=5\n"
                               "variable global kept slot=6\n";
    ASSERT_TRUE(folder.Describe(header + "code\n.code room_create locals=3\n" + code + Do("game_end") +
                                "    exit.i\nend\nobjects\nend\nrooms\nroom first creation=0\nend\nroom_order 0\n"));
    const GameRun r = folder.Play({{}, {}, {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each turn: 121 + 2 + 1.5, 121 + 2 + 2.5, 211 + 4 + 2, 221 + 3 + 2 and 2.
    EXPECT_EQ(r.out, "139000\n122:ab,2.5\nab\n");
}

// Calls whose ids and arguments are locals and constants, which the interpreter may answer
// without pushing them: a real answer added into a local, one dropped, a text answer stored into
// a local and one dropped, and a text answer of a real given for the text (no text reaches the
// library): every call answers its own values.
TEST(ExternalCalls, CallsOfLocalsAndConstantsInEveryEnding) {
    GameFolder folder;
    PutLibrary(folder.GameDir());
    const std::string body = Sum(Local(6), CallExternal(Local(0), {Local(2), Local(4)})) + StoreLocal(6) +
                             CallExternal(Local(0), {Local(4), Real(2.5)}) + "    popz.v\n" +
                             CallExternal(Local(1), {Local(3), Local(4)}) + StoreLocal(5) +
                             Set("global.$len", Sum(Var("global.$len"), Call("string_length", {Local(5)}))) +
                             CallExternal(Local(1), {Local(3), Local(2)}) + "    popz.v\n";
    const std::string code = Define(kLibrary, "shape_111", 0, {0, 0}) + StoreLocal(0) +
                             Define(kLibrary, "shape_122", 1, {1, 0}) + StoreLocal(1) + Real(1.5) + StoreLocal(2) +
                             Text("ab") + StoreLocal(3) + Real(0) + StoreLocal(6) + Set("global.$len", Num(0)) +
                             LocalLoop(4, 100, body, "calls") + Show(Local(6)) + Show(Var("global.$len")) +
                             Show(Local(5)) + Show(CallExternal(Local(1), {Local(2), Local(4)}));
    ASSERT_TRUE(folder.Describe(
        std::string(kHeader) + "variable global len slot=0\ncode\n.code room_create locals=8\n" + code +
        Do("game_end") + "    exit.i\nend\nobjects\nend\nrooms\nroom first creation=0\nend\nroom_order 0\n"));
    const GameRun r = folder.Play({{}, {}, {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // 100 turns of 111 + 1.5 + k; "122:ab,k" of 7 characters and k's digits.
    EXPECT_EQ(r.out, "16200\n890\n122:ab,99\n122:(null),100\n");
}

// external_call reads its id as the numbered forms' ids are read: a whole real as it is, any
// other real rounded to the nearest (halves to even; beyond 32 bits it reads 0, as a rounded
// argument does), an int64 by its value; an id of no definition and a negative one call nothing.
// Definition 0 answers a real, definition 1 a text.
TEST(ExternalCalls, TheIdOfEveryKindAndSize) {
    GameFolder folder;
    PutLibrary(folder.GameDir());
    struct Case {
        std::string id;
        const char* shown;
    } cases[] = {
        {Real(0), "13"},  {Real(1), "12:2"}, {Real(0.6), "12:2"},
        {Real(1.5), "0"}, {Real(0.5), "13"}, {Real(-0.4), "13"},
        {Real(-1), "0"},  {Real(3e9), "13"}, {Call("int64", {Num(1)}), "12:2"},
        {Real(2), "0"},
    };
    std::string code = Do("external_define", {Text(kLibrary), Text("shape_11"), Num(0), Num(0), Num(1), Num(0)}) +
                       Do("external_define", {Text(kLibrary), Text("shape_12"), Num(0), Num(1), Num(1), Num(0)});
    std::string expected;
    for (const Case& c : cases) {
        code += Show(CallExternal(c.id, {Real(2)}));
        expected += std::string(c.shown) + "\n";
    }
    ASSERT_TRUE(folder.Describe(RoomGame(kHeader, code)));
    const GameRun r = folder.Play({{}, LogEnv(folder), {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

// Where a library comes from. The game's own files first (".dll" finds ".so", letter case does
// not matter); a name found nowhere there is taken as passed: a path (a relative one against the
// working folder), or a bare name the system looks up (LD_LIBRARY_PATH first). Never from where a
// game can write: the folder of every game's save area and what lies under it, judged by where
// links lead (126). A file that is no library is 193.
TEST(ExternalCalls, WhereALibraryMayComeFrom) {
    struct Case {
        const char* name;     // what the script names (ROOT/ and GAME/ stand for those folders)
        const char* put;      // where the library is put, relative to the root ("" nowhere)
        const char* link;     // a symbolic link made at this place, relative to the root ...
        const char* linkTo;   // ... to this one
        const char* libPath;  // LD_LIBRARY_PATH, under the root ("" unset)
        int code;             // the code the load fails with, 0 when it loads
    } cases[] = {
        {"libexttest.so", "game/libexttest.so", "", "", "", 0},
        {"libexttest.dll", "game/libexttest.so", "", "", "", 0},
        {"LIBEXTTEST.SO", "game/libexttest.so", "", "", "", 0},
        {"sub\\\\libexttest.so", "game/sub/libexttest.so", "", "", "", 0},
        {"missing.so", "game/libexttest.so", "", "", "", 126},
        {"libbad.so", "", "", "", "", 193},
        // As passed.
        {"ROOT/outside/libexttest.so", "outside/libexttest.so", "", "", "", 0},
        {"GAME/libexttest.so", "game/libexttest.so", "", "", "", 0},
        {"../outside/libexttest.so", "outside/libexttest.so", "", "", "", 0},
        {"libexttest.so", "outside/libexttest.so", "", "", "outside", 0},
        // Where a game can write.
        {"libexttest.so", "xdg/korvane/Ext/libexttest.so", "", "", "", 126},
        {"ROOT/xdg/korvane/Ext/libexttest.so", "xdg/korvane/Ext/libexttest.so", "", "", "", 126},
        {"ROOT/xdg/korvane/Other/libexttest.so", "xdg/korvane/Other/libexttest.so", "", "", "", 126},
        {"ROOT/xdg/korvane/libexttest.so", "xdg/korvane/libexttest.so", "", "", "", 126},
        {"libexttest.so", "xdg/korvane/Ext/libexttest.so", "", "", "xdg/korvane/Ext", 126},
        {"ROOT/xdg/korvane/Ext/link.so", "outside/libexttest.so", "xdg/korvane/Ext/link.so", "outside/libexttest.so",
         "", 0},
        {"ROOT/outside/link.so", "xdg/korvane/Ext/libexttest.so", "outside/link.so", "xdg/korvane/Ext/libexttest.so",
         "", 126},
        {"ROOT/outside/folder/libexttest.so", "xdg/korvane/Ext/libexttest.so", "outside/folder", "xdg/korvane/Ext", "",
         126},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + c.put +
                     (c.link[0] != '\0' ? std::string(" link ") + c.link : ""));
        GameFolder folder(runner_test::GameSubfolder{"game"});
        if (c.put[0] != '\0') PutLibrary(folder.Root(), c.put);
        if (c.link[0] != '\0') {
            std::filesystem::create_directories(std::filesystem::path(folder.Path(c.link)).parent_path());
            std::filesystem::create_symlink(folder.Path(c.linkTo), folder.Path(c.link));
        }
        runner_test::WriteText(folder.GameDir() + "/libbad.so", "not a library");
        std::string name = c.name;
        if (name.rfind("ROOT/", 0) == 0) name = folder.Root() + name.substr(4);
        if (name.rfind("GAME/", 0) == 0) name = folder.GameDir() + name.substr(4);
        std::vector<std::string> env = LogEnv(folder);
        if (c.libPath[0] != '\0') env.push_back("LD_LIBRARY_PATH=" + folder.Path(c.libPath));
        const std::string code = Set("global.$id", Define(name, "shape_1", 0, {})) + Show(Var("global.$id")) +
                                 Show(CallExternal(Var("global.$id"), {}));
        ASSERT_TRUE(folder.Describe(RoomGame(std::string(kHeader) + "variable global id slot=0\n", code)));
        const GameRun r = folder.Play({{}, env, {}, true});
        if (c.code == 0) {
            EXPECT_EQ(r.out, "0\n1\n");
            EXPECT_EQ(LogOf(folder), "shape_1\n");
            continue;
        }
        const std::string failed = "LoadLibraryA failed with error code " + std::to_string(c.code) + "\n";
        EXPECT_EQ(r.out.rfind(failed, 0), 0u) << r.out;
        EXPECT_TRUE(Has(r.out, "Error defining an external function.")) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - 5), "-1\n0\n") << r.out;
        EXPECT_EQ(LogOf(folder), "");
    }
}

// A game that writes a library and a second game file into its save area and switches to that
// game (which then runs from the save area, so that its own folder is there) gets no native code
// run: the library is never even loaded, so neither the package's start function nor a call of
// its function reaches it.
TEST(ExternalCalls, ALibraryAGameWroteIsNeverLoaded) {
    // Each game works in its instance's creation and ends itself: a headless run then goes on to
    // the next game.
    auto game = [](const std::string& name, const std::string& packages, const std::string& work) {
        return "format 16\nname \"" + name + "\"\n" + packages + "code\n.code create locals=2\n" + work +
               Do("game_end") +
               "    exit.i\nend\nobjects\nobject obj\n  event create 0 code=0\nend\nrooms\nroom first width=64 "
               "height=64\n  instance obj 0 0\nend\nroom_order 0\n";
    };
    auto copyIntoSaves = [](const std::string& from, const std::string& to) {
        return Call("buffer_load", {Text(from)}) + StoreLocal(0) + Show(Call("buffer_save", {Local(0), Text(to)})) +
               Do("buffer_delete", {Local(0)});
    };
    // (A game that returns to the one that switched to it has no external_define: its packages are
    // its way to native code.) The function answers 42 when the library is there.
    const std::string packages =
        "extensions\npackage Written\nfile libexttest.so kind=1 init=ext_init\nfunction ext_init id=1\n"
        "function answer id=0 args=real export=shape_11\nend\n";
    GameFolder second;
    ASSERT_TRUE(second.Describe(game("Second", packages, Say("second") + Show(Call("answer", {Real(31)})))));
    GameFolder first;
    std::filesystem::copy_file(KORVANE_TEST_EXTLIB, first.GameDir() + "/payload.bin");
    std::filesystem::copy_file(second.Game(), first.GameDir() + "/second.bin");
    // The first game switches once; when the runner comes back to it, it ends.
    ASSERT_TRUE(
        first.Describe(game("First", "",
                            Call("qvz_player_restarted") + "    push.i 0\n    set.i.v eq\n    bf back\n" +
                                copyIntoSaves("payload.bin", kLibrary) + copyIntoSaves("second.bin", "second.win") +
                                Do("qvz_player_run", {Text("second.win"), Text(""), Num(0), Num(0)}) + "back:\n")));
    std::vector<std::string> env = first.Environment();
    env.push_back("KORVANE_EXTLIB_LOG=" + first.Path("calls.log"));
    env.push_back("KORVANE_EXTLIB_LOADED=" + first.Path("loaded.log"));
    const runner_test::RunResult r = runner_test::RunRunner(
        first.GameDir(), {"-game", first.Game(), "-headless", "-output", first.OutputLog()}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string printed = first.Output() + r.out;
    // Both files were written; the second game ran from the save area, found no library (for
    // either of the package's functions), and its call answered 0.
    const std::string saves = first.Data() + "/korvane/First/";
    EXPECT_TRUE(std::filesystem::exists(saves + kLibrary));
    EXPECT_TRUE(std::filesystem::exists(saves + "second.win"));
    EXPECT_TRUE(Has(printed,
                    "0\n0\nLoadLibraryA failed with error code 126\nLoadLibraryA failed with error code 126\n"
                    "second\n0\n"))
        << printed << r.err;
    EXPECT_EQ(runner_test::ReadText(first.Path("calls.log")), "");
    EXPECT_FALSE(std::filesystem::exists(first.Path("loaded.log")));
}

// external_free by the path the definition found stops the calls of every function of that
// library (a bare name frees nothing); a later definition loads it again. With -ext on the
// command line the definitions load but no call reaches the library.
TEST(ExternalCalls, FreeAndTheExtSwitchStopCalls) {
    GameFolder folder;
    PutLibrary(folder.GameDir());
    const std::string fullPath = std::filesystem::canonical(folder.GameDir() + "/" + kLibrary).string();
    const std::string code =
        Set("global.$id", Define(kLibrary, "shape_11", 0, {0})) + Show(CallExternal(Var("global.$id"), {Real(1)})) +
        Do("external_free", {Text(kLibrary)}) + Show(CallExternal(Var("global.$id"), {Real(2)})) +
        Do("external_free", {Text(fullPath)}) + Show(CallExternal(Var("global.$id"), {Real(3)})) +
        Show(CallExternal(Define(kLibrary, "shape_11", 0, {0}), {Real(4)}));
    ASSERT_TRUE(folder.Describe(RoomGame(std::string(kHeader) + "variable global id slot=0\n", code)));
    GameRun r = folder.Play({{}, LogEnv(folder), {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "12\n13\n0\n15\n");
    EXPECT_EQ(LogOf(folder), "shape_11 1\nshape_11 2\nshape_11 4\n");

    std::filesystem::remove(folder.Path("calls.log"));
    r = folder.Play({{"-ext"}, LogEnv(folder), {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\n0\n0\n0\n");
    EXPECT_EQ(LogOf(folder), "");
}

// A library's own thread raises 1,000 events while the game steps: each arrives once, as an
// asynchronous event whose map holds what the thread put in it.
TEST(ExternalCalls, EventsFromALibraryThreadArriveWithTheirMaps) {
    GameFolder folder;
    PutLibrary(folder.GameDir());
    const std::string create =
        Set("global.$got", Num(0)) + Set("global.$sum", Num(0)) + Set("global.$size", Num(0)) +
        Set("global.$steps", Num(0)) +
        Show(Define(kLibrary, "ext_RegisterCallbacks", 0, {})) +
        Show(CallExternal(Define(kLibrary, "ext_start_posts", 0, {0, 0}), {Num(1000), Num(70)})) +
        Set("global.$join", Define(kLibrary, "ext_join_posts", 0, {}));
    const std::string onEvent =
        Increment("got") +
        Set("global.$sum", Sum(Var("global.$sum"), Call("ds_map_find_value", {Var("self.$async_load"), Text("square")}))) +
        Set("global.$size", Sum(Var("global.$size"), Call("ds_map_size", {Var("self.$async_load")}))) +
        Set("global.$tags", Call("ds_map_find_value", {Var("self.$async_load"), Text("tag")}));
    const std::string step =
        Increment("steps") + IfGlobal("steps", 3, Show(CallExternal(Var("global.$join"), {})), "joined") +
        IfGlobal("steps", 30,
                 Show(Var("global.$got")) + Show(Var("global.$sum")) + Show(Var("global.$size")) +
                     Show(Var("global.$tags")) + Do("game_end"),
                 "done");
    const std::string description =
        std::string(kHeader) +
        "variable global got slot=0\nvariable global sum slot=1\nvariable global size slot=2\n"
        "variable global steps slot=3\nvariable global join slot=4\nvariable global tags slot=5\ncode\n" +
        Entry("create", create) + Entry("step", step) + Entry("social", onEvent) +
        "end\nobjects\nobject obj_ext\n  event create code=create\n  event step code=step\n"
        "  event other social code=social\nend\nrooms\nroom first\n  instance obj_ext 0 0\nend\nroom_order 0\n";
    ASSERT_TRUE(folder.Describe(description));
    const GameRun r = folder.Play({{}, LogEnv(folder), {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\n0\n1000\n1000\n332833500\n4000\nt\n");
}
