// The run-time error report: its text, the console line, error_last / error_occurred, the dialog
// text, fatal endings (game end, process exit codes) and suppression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/MemoryManager.h"
#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "vm/VM_Settings.h"
#include "vm/Code_Error.h"
#include "vm/VM_Context.h"

namespace {

// The tests compare whole reports as exact strings, so the 92-character width of both rule lines
// is part of the expected text; one character more or less fails them.
const std::string kHashes(92, '#');
const std::string kDashes(92, '-');

// One entry of the fake call stack that FakePositions hands to the report. A null codeName marks
// the base frame: it turns hasCaller off, which ends the walk without printing that frame.
struct FakeFrame {
    const char* codeName;
    bool hasLines;
    int32_t line;
    const char* unit;
    const char* lineText;
};
std::vector<FakeFrame> g_frames;  // [0] is the running position
int32_t g_callDepth = 0;

// Answers the report's position queries from g_frames and returns false past the end of the list.
// callDepth is the same for every frame because it describes the whole stack. The unit name and
// line text are copied into the caller's fixed arrays and cut to their size.
bool FakePositions(int32_t frame, ErrorCodePosition* out) {
    if (frame >= static_cast<int32_t>(g_frames.size())) return false;
    const FakeFrame& f = g_frames[frame];
    out->codeName = f.codeName;
    out->hasLines = f.hasLines;
    out->line = f.line;
    std::snprintf(out->unitName, sizeof out->unitName, "%s", f.unit);
    std::snprintf(out->lineText, sizeof out->lineText, "%s", f.lineText);
    out->callDepth = g_callDepth;
    out->hasCaller = f.codeName != nullptr;
    return true;
}

// Counted by the hooks below and set back to zero in SetUp, so a test can check that an ending ran
// exactly once or not at all.
int g_endGameCalls = 0;
int g_stopCalls = 0;

// Runs the report against a fake host. The hook lambdas capture nothing and so cannot reach a
// fixture object; the values they answer with are therefore static members, which a test changes
// before raising an error and SetUp puts back for the next test.
class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_bHeadless = true;
        savedHost_ = g_ErrorHost;
        g_ErrorHost = {};
        // Describes the default event: type 3, number 0, object 3, action 1. The action counts
        // from zero here, while the report prints it plus one, hence "action number 2" in the
        // expected texts.
        g_ErrorHost.eventInfo = [](int32_t* type, int32_t* number, int32_t* object, int32_t* action) {
            *type = s_type;
            *number = s_number;
            *object = 3;
            *action = 1;
        };
        g_ErrorHost.eventDescription = [](int32_t type, int32_t number) -> const char* {
            return type == 3 && number == 0 ? "Step Event" : "Other Event";
        };
        g_ErrorHost.objectName = [](int32_t object) -> const char* { return object == 3 ? "obj_player" : nullptr; };
        g_ErrorHost.timeLineName = [](int32_t) -> const char* { return "tl_intro"; };
        // The return value decides whether there is a shader error. The name is filled in even
        // when the answer is false, so a report that ignored the result would wrongly mention the
        // shader.
        g_ErrorHost.shaderError = [](const char** name, bool* fragment) {
            *name = "sh_glow";
            *fragment = s_fragment;
            return s_shaderError;
        };
        g_ErrorHost.endGame = [] { ++g_endGameCalls; };
        // With this answer a fatal VM_Error asks for the game to end and returns. Without it the
        // process would exit and take the test run with it.
        g_ErrorHost.returnsToCallingGame = [] { return true; };
        // No source means no position line and no call stack. Tests that need them install
        // FakePositions or a lambda of their own.
        g_ErrorPositionSource = nullptr;
        g_ErrorStopContext = nullptr;
        g_frames.clear();
        g_callDepth = 0;
        g_endGameCalls = 0;
        g_stopCalls = 0;
        s_type = 3;
        s_number = 0;
        s_fragment = false;
        s_shaderError = false;
        // Drops the record and the fatal state of an earlier test; after a fatal report, later
        // ones are ignored until this is called.
        Error_Reset();
        Error_AllFatal = false;
        Error_Suppressed = false;
        saved_ = g_pUserConsole;
        g_pUserConsole = &console_;
    }
    // The position source and the stop context go back to the VM's own functions, not to saved
    // values, so a test that runs after this fixture finds those two installed whatever was there
    // before.
    void TearDown() override {
        g_pUserConsole = saved_;
        g_ErrorHost = savedHost_;
        g_ErrorPositionSource = VM_ErrorPosition;
        g_ErrorStopContext = VM_StopContext;
        Error_Reset();
        Error_AllFatal = false;
        Error_Suppressed = false;
    }
    std::string Last() const { return g_ErrorState.lastText ? g_ErrorState.lastText->m_pText : "<none>"; }

    static int32_t s_type;
    static int32_t s_number;
    static bool s_fragment;
    static bool s_shaderError;
    TErrStreamConsole console_;
    tagIConsole* saved_ = nullptr;
    ErrorHostHooks savedHost_{};
};
int32_t ErrorReportTest::s_type = 3;
int32_t ErrorReportTest::s_number = 0;
bool ErrorReportTest::s_fragment = false;
bool ErrorReportTest::s_shaderError = false;

TEST_F(ErrorReportTest, ReportWithoutRunningCodeHasNoPositionOrStack) {
    Code_Error("Something failed", false);
    // The blank lines after the header stay even with no position, and the closing rule follows
    // the message directly. The console gets the same text behind "ERROR!!! :: " plus one more
    // line break.
    const std::string expect = kHashes + "\nERROR in\naction number 2\nof Step Event\nfor object obj_player:\n\n\n"
                                         "Something failed\n" +
                               kHashes + "\n";
    EXPECT_EQ(Last(), expect);
    EXPECT_EQ(std::string(console_.Text()), "ERROR!!! :: " + expect + "\n");
    EXPECT_TRUE(g_ErrorState.occurred);
    EXPECT_FALSE(Error_FatalEnded);
    EXPECT_EQ(g_endGameCalls, 0);
}

TEST_F(ErrorReportTest, FatalReportWithPositionAndCallStack) {
    g_ErrorPositionSource = FakePositions;
    g_callDepth = 3;
    // Each entry tests another form of the stack listing. The running frame prints its code name
    // and line. The middle one has a unit name, which is printed in place of ztl_Script_middle,
    // with line and source text. The third has no line table and prints its code name alone.
    g_frames = {
        {"ztl_Script_inner", true, 7, "", "x = y / 0;"},
        {"ztl_Script_middle", true, 12, "ztl_Object_obj_enemy_Collision_12", "inner();"},
        {"ztl_Object_obj_player_Step_0", false, 0, "", ""},
        {nullptr, false, 0, "", ""},  // the base frame ends the walk
    };
    Code_Error("Divide by zero", true);
    const std::string expect = kHashes +
                               "\nFATAL ERROR in\naction number 12\nof Step Event\nfor object obj_player:\n\n\n"
                               "Divide by zero\n at ztl_Script_inner (line 7) - x = y / 0;\n" +
                               kHashes + "\n" + kDashes +
                               "\nstack frame is\nztl_Script_inner (line 7)\n"
                               "called from - ztl_Object_obj_enemy_Collision_12 (line 12) - inner();\n"
                               "ztl_Object_obj_player_Step_0\n";
    EXPECT_EQ(Last(), expect);
    EXPECT_TRUE(Error_FatalEnded);
    EXPECT_EQ(g_endGameCalls, 1);
}

// A deep call stack prints its innermost and outermost twenty frames with the number left out
// between them, and the report asks for frames in increasing order only (one walk).
TEST_F(ErrorReportTest, DeepCallStackPrintsBothEndsOnly) {
    // Static because the lambda captures nothing, and cleared because a static keeps its content
    // when the test is repeated in one process.
    static std::vector<int32_t> asked;
    asked.clear();
    g_ErrorPositionSource = [](int32_t frame, ErrorCodePosition* out) {
        asked.push_back(frame);
        out->codeName = frame == 0 ? "running" : frame == 100 ? "outermost" : "inner";
        out->hasLines = false;
        out->callDepth = 100;
        out->hasCaller = true;
        return true;
    };
    Code_Error("too deep", true);
    std::string frames = "stack frame is\nrunning (line 0)\n";
    // Of the 100 callers, frames 1 to 20 print, 21 to 80 are the 60 left out, and 81 to 100 print
    // again. The last of these is "outermost", so only 19 more "inner" lines follow the gap.
    for (int i = 0; i < 20; ++i) frames += "inner\n";
    frames += "... 60 frames left out ...\n";
    for (int i = 0; i < 19; ++i) frames += "inner\n";
    frames += "outermost\n";
    EXPECT_EQ(Last().substr(Last().size() - frames.size()), frames) << Last();
    // One running frame plus twenty at each end makes 41 queries. The skipped frames are never
    // asked for: query 20 is for frame 20 and the next one for frame 81.
    ASSERT_EQ(asked.size(), 41u);
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_LT(asked[i - 1], asked[i]);
    EXPECT_EQ(asked[20], 20);
    EXPECT_EQ(asked[21], 81);
}

TEST_F(ErrorReportTest, ActionNumberFromUnitNameOfTheRunningCode) {
    g_ErrorPositionSource = FakePositions;
    // With a line table the action number is taken from the unit name. The second case below has
    // no line table, so the number falls back to the event's action, 1 + 1 = 2.
    g_frames = {{"code", true, 3, "ztl_Object_thing", "a"}};
    Code_Error("m", false);
    EXPECT_NE(Last().find("action number 0\n"), std::string::npos) << "a unit name without digits gives 0";
    Error_Reset();
    g_frames = {{"code", false, 0, "", ""}};
    Code_Error("m", false);
    EXPECT_NE(Last().find("\nat code\n"), std::string::npos) << "no line table: plain position line";
    EXPECT_NE(Last().find("action number 2\n"), std::string::npos);
}

TEST_F(ErrorReportTest, TimeLineAndShaderHeaders) {
    // Event type 100000 selects the time line header, and the event number is then the time step.
    // The expected text has the 30 directly after "step".
    s_type = 100000;
    s_number = 30;
    Code_Error("bad moment", false);
    EXPECT_NE(Last().find("ERROR in\naction number 2\nat time step30\nof time line tl_intro:\n\n\nbad moment"),
              std::string::npos);
    // Event type -1 without a shader error (creation code outside any event): the event form.
    Error_Reset();
    s_type = -1;
    Code_Error("outside any event", false);
    EXPECT_EQ(Last().find("Shader"), std::string::npos) << Last();
    EXPECT_NE(Last().find("\nERROR in\naction number 2\nof Other Event\nfor object obj_player:\n\n\noutside any event"),
              std::string::npos)
        << Last();
    Error_Reset();
    // The event type is still -1 from the case above; only the shader answer changes, and that
    // alone switches the header from the event form to the shader form.
    s_shaderError = true;
    Code_Error("syntax error", false);
    EXPECT_NE(Last().find("\nFATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nsyntax error\n"),
              std::string::npos)
        << Last();
    EXPECT_FALSE(Error_FatalEnded) << "the header says FATAL whatever the flag";
    Error_Reset();
    s_fragment = true;
    Code_Error("x", true);
    EXPECT_NE(Last().find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow"), std::string::npos);
}

TEST_F(ErrorReportTest, SecondFatalReportIsDroppedEntirely) {
    Code_Error("first", true);
    std::string afterFirst = console_.Text();
    // Comparing the record's address later shows that it was not replaced at all, which comparing
    // its text alone would not prove.
    RefString* record = g_ErrorState.lastText;
    Code_Error("second", true);
    // A report that is not fatal is dropped too once a fatal one has ended the game.
    Error_Show("third", false);
    EXPECT_EQ(std::string(console_.Text()), afterFirst);
    EXPECT_EQ(g_ErrorState.lastText, record);
    EXPECT_EQ(g_endGameCalls, 1);
}

TEST_F(ErrorReportTest, EveryErrorFatalOptionEndsTheGame) {
    Error_AllFatal = true;
    // The call passes false, so the fatal ending comes from the option alone. Error_Show records
    // the text as given; the header and rule lines seen in other tests are added by Code_Error.
    Error_Show("plain", false);
    EXPECT_TRUE(Error_FatalEnded);
    EXPECT_EQ(g_endGameCalls, 1);
    EXPECT_EQ(Last(), "plain");
}

TEST_F(ErrorReportTest, WithoutAnEndGameHookTheMainLoopStops) {
    // Without the hook the only way left to end the game is to clear g_bRunning. The flag is
    // global, so the test sets it again for those that follow.
    g_ErrorHost.endGame = nullptr;
    g_bRunning = true;
    Error_Show("fatal", true);
    EXPECT_FALSE(g_bRunning);
    g_bRunning = true;
}

TEST_F(ErrorReportTest, ErrorLastKeepsOneReferenceAndIsReplaced) {
    // SetUp has just reset the error state, so this count includes no error record. After two
    // reports it is up by one only: recording "two" released "one", and the state holds the sole
    // reference.
    int32_t live = RefString_LiveCount();
    Error_Show("one", false);
    Error_Show("two", false);
    EXPECT_EQ(Last(), "two");
    EXPECT_EQ(g_ErrorState.lastText->m_refCount, 1);
    EXPECT_EQ(RefString_LiveCount(), live + 1);
}

TEST_F(ErrorReportTest, SuppressedErrorsStopTheCodeAndReportNothing) {
    Error_Suppressed = true;
    g_ErrorStopContext = [](VMContext*) { ++g_stopCalls; };
    // The address serves only as a non-null token and must never be read through as a context.
    // That holds here because the stop hook ignores its argument.
    auto* context = reinterpret_cast<VMContext*>(&g_stopCalls);  // opaque to the report
    VM_Error(context, "DoAdd :: Execution Error");
    EXPECT_EQ(g_stopCalls, 1);
    EXPECT_TRUE(Error_CodeFailed);
    // The formatted fatal call is swallowed as well: it neither records, prints nor ends the
    // process while errors are suppressed.
    Error_Fatal("also %d", 1);
    EXPECT_EQ(g_ErrorState.lastText, nullptr);
    EXPECT_FALSE(g_ErrorState.occurred);
    EXPECT_EQ(std::string(console_.Text()), "");
    // A report shown directly while suppressed is recorded but not printed.
    Error_Show("shown", false);
    EXPECT_EQ(Last(), "shown");
    EXPECT_EQ(std::string(console_.Text()), "");
}

TEST_F(ErrorReportTest, GameSwitchReturnEndsTheGameInsteadOfTheProcess) {
    static int requests = 0;
    requests = 0;
    g_ErrorHost.requestGameEnd = [] { ++requests; };
    // A null context is accepted here. The message is formatted first and then wrapped in the
    // normal fatal header, and the end request is made once.
    VM_Error(nullptr, "value %s", "bad");
    EXPECT_EQ(requests, 1);
    EXPECT_NE(Last().find("FATAL ERROR in"), std::string::npos);
    EXPECT_NE(Last().find("\n\n\nvalue bad\n"), std::string::npos);
}

TEST_F(ErrorReportTest, LongMessagesAreCutAt1023Characters) {
    std::string big(5000, 'm');
    Error_Fatal("%s", big.c_str());
    std::string last = Last();
    // The first check finds 1023 characters followed directly by the line break, and the second
    // shows that no longer run exists, so together they fix the cut at exactly 1023 of the 5000.
    EXPECT_NE(last.find(std::string(1023, 'm') + "\n"), std::string::npos);
    EXPECT_EQ(last.find(std::string(1024, 'm')), std::string::npos);
}

// A scripted dialog: answers the queued button ids in turn and records what it was shown.
struct ScriptedDialog {
    // Taken from the front, one for each time the box is shown. texts and buttonSets get an entry
    // per showing, while caption keeps only the latest.
    std::vector<int> answers;
    std::vector<std::string> texts;
    std::vector<std::string> buttonSets;
    std::string caption;
};
ScriptedDialog g_dialog;
int ScriptedBox(const char* caption, const char* text, const Host_MessageBoxButton* buttons, int count, bool) {
    g_dialog.caption = caption;
    g_dialog.texts.push_back(text);
    std::string set;
    // Writes the buttons in display order as "Abort=3,Ignore=4", so one string comparison checks
    // captions, ids and order.
    for (int i = 0; i < count; ++i) set += std::string(set.empty() ? "" : ",") + buttons[i].text + "=" + std::to_string(buttons[i].id);
    g_dialog.buttonSets.push_back(set);
    // An empty queue answers -1, which is none of the button ids.
    if (g_dialog.answers.empty()) return -1;
    int a = g_dialog.answers.front();
    g_dialog.answers.erase(g_dialog.answers.begin());
    return a;
}

// Adds a scripted message box to the report fixture, so no real window opens and each test decides
// which buttons are pressed.
class ErrorDialogTest : public ErrorReportTest {
protected:
    void SetUp() override {
        ErrorReportTest::SetUp();
        // Must come after the base SetUp, which turns headless mode on; in that mode the box would
        // not be shown at all.
        g_bHeadless = false;
        Error_DialogsEnabled = true;
        g_dialog = {};
        g_ErrorDialogBox = ScriptedBox;
    }
    void TearDown() override {
        g_ErrorDialogBox = nullptr;
        Error_DialogsEnabled = true;
        // Headless mode goes back on before the base clean-up, so tests outside this fixture
        // cannot open a dialog.
        g_bHeadless = true;
        ErrorReportTest::TearDown();
    }
};

TEST_F(ErrorDialogTest, IgnoreContinuesTheGame) {
    g_dialog.answers = {4};
    Error_Show("a\tb", false);
    ASSERT_EQ(g_dialog.texts.size(), 1u);
    EXPECT_EQ(g_dialog.caption, "Code Error");
    EXPECT_EQ(g_dialog.buttonSets[0], "Abort=3,Ignore=4,Copy=1063,Clear=1064");
    // The box text starts with a line of 43 underscores and has the tab widened to spaces; the
    // console line checked below keeps the tab as it was.
    EXPECT_EQ(g_dialog.texts[0], "\r\n" + std::string(43, '_') + "\r\na       b");
    EXPECT_FALSE(Error_FatalEnded);
    EXPECT_EQ(g_endGameCalls, 0);
    EXPECT_EQ(std::string(console_.Text()), "ERROR!!! :: a\tb\n");
}

TEST_F(ErrorDialogTest, AbortMakesTheErrorFatal) {
    g_dialog.answers = {3};
    Error_Show("oops", false);
    EXPECT_TRUE(Error_FatalEnded);
    EXPECT_EQ(g_endGameCalls, 1);
    // The queue is empty by now, but the box is not asked again: the abort made the first error
    // fatal, which drops this report before any dialog.
    Error_Show("later", false);
    EXPECT_EQ(g_dialog.texts.size(), 1u) << "later reports are dropped";
}

TEST_F(ErrorDialogTest, FatalAndEveryErrorFatalShowNoIgnoreButton) {
    g_dialog.answers = {3};
    Error_AllFatal = true;
    Error_Show("x", false);
    ASSERT_EQ(g_dialog.buttonSets.size(), 1u);
    // Ignore is missing because the option makes the error fatal before the buttons are chosen,
    // although the call itself passed false.
    EXPECT_EQ(g_dialog.buttonSets[0], "Abort=3,Copy=1063,Clear=1064");
    EXPECT_TRUE(Error_FatalEnded);
}

TEST_F(ErrorDialogTest, CopyAndClearKeepTheDialogOpen) {
    // Three answers mean three showings. Copy leaves the text in place for the second, Clear
    // empties it for the third, and Ignore closes the box.
    g_dialog.answers = {1063, 1064, 4};
    Error_Show("text", false);
    ASSERT_EQ(g_dialog.texts.size(), 3u);
    EXPECT_NE(g_dialog.texts[1].find("text"), std::string::npos);
    EXPECT_EQ(g_dialog.texts[2], " ") << "after Clear the box shows a single blank";
    EXPECT_FALSE(Error_FatalEnded);
}

TEST_F(ErrorDialogTest, NoErrorsOptionShowsNothingButStillRecords) {
    // The option silences only the box; the record, the occurred flag and the console line are
    // made as usual.
    Error_DialogsEnabled = false;
    Error_Show("quiet", false);
    EXPECT_TRUE(g_dialog.texts.empty());
    EXPECT_EQ(Last(), "quiet");
    EXPECT_TRUE(g_ErrorState.occurred);
    EXPECT_EQ(std::string(console_.Text()), "ERROR!!! :: quiet\n");
}

TEST_F(ErrorDialogTest, HeadlessNeverShowsTheDialog) {
    g_bHeadless = true;
    Error_Show("x", false);
    EXPECT_TRUE(g_dialog.texts.empty());
}

TEST_F(ErrorDialogTest, ConnectedDebuggerGetsTheTextInsteadOfTheDialog) {
    static std::string shown;
    shown.clear();
    g_ErrorHost.debuggerConnected = [] { return true; };
    g_ErrorHost.debuggerShowError = [](const char* text) { shown = text; };
    Error_Show("dbg", false);
    EXPECT_TRUE(g_dialog.texts.empty());
    // The debugger receives the text already formatted for the dialog, underscore line included,
    // not the raw message.
    EXPECT_EQ(shown, "\r\n" + std::string(43, '_') + "\r\ndbg");
    EXPECT_FALSE(Error_FatalEnded);
}

TEST(ErrorDialogText, LineBreaksAndTabs) {
    char* t = Error_FormatDialogText("a\r\nb\tc");
    EXPECT_EQ(std::string(t), "\r\n" + std::string(43, '_') + "\r\na\r\nb       c");
    MEM_FREE(t);
    // Two break characters in a row count as one break, whether "\n\r" or "\n\n", and a lone "\r"
    // or "\n" counts as one too. Each comes out as "\r\n", so the empty line between y and z
    // disappears.
    t = Error_FormatDialogText("x\n\ry\n\nz\rw\n");
    EXPECT_EQ(std::string(t), "\r\n" + std::string(43, '_') + "\r\nx\r\ny\r\nz\r\nw\r\n");
    MEM_FREE(t);
    // Tabs expand beyond 2 x length + 256: the text is cut, never overrun.
    std::string tabs(1000, '\t');
    t = Error_FormatDialogText(tabs.c_str());
    // For 1000 tabs the buffer is 2 x 1000 + 256 = 2256 bytes: 2255 characters, underscore line
    // included, and the terminator. The caller owns the result and frees it with MEM_FREE.
    EXPECT_EQ(std::strlen(t), 2 * tabs.size() + 255);
    MEM_FREE(t);
}

TEST(ErrorDialog, NeverShownHeadlessOrWithoutDisplay) {
    g_bHeadless = true;
    char text[] = "x";
    ErrorDialogData data = {text, 1};
    EXPECT_EQ(ErrorDialog_Run(&data), 0);
    EXPECT_FALSE(Error_ShowDialog("x", true));
}

TEST(ErrorStreamConsole, GrowsAndCutsOneAppendAt16383) {
    TErrStreamConsole c;
    std::string big(20000, 'a');
    c.Output("%s", big.c_str());
    // Output formats through a limited buffer and keeps 16383 of the 20000 characters. Append
    // takes its text whole, so ten calls add the full 200000.
    EXPECT_EQ(c.Length(), 16383);
    for (int i = 0; i < 10; ++i) c.Append(big.c_str());
    EXPECT_EQ(c.Length(), 16383 + 200000);
    EXPECT_EQ(std::string(c.Text()).size(), size_t(16383 + 200000));
}

// ---- fatal endings of the process ----

void FreshHeadless() {
    g_bHeadless = true;
    g_ErrorHost = {};
    Error_Reset();
}
void RaiseErrorFatal() {
    FreshHeadless();
    Error_Fatal("fatal from %s", "native code");
}
void RaiseVMError() {
    FreshHeadless();
    VM_Error(nullptr, "DoDiv :: Divide by zero");
}
void IndexANonArray() {
    FreshHeadless();
    RValue source = RValue_MakeReal(1);
    RValue out = RValue_MakeUndefined();
    RValue_ArrayGet(&out, &source, 0);
}

TEST(ErrorExitDeathTest, ErrorFatalEndsTheProcessWithCode1) {
    EXPECT_EXIT(RaiseErrorFatal(), ::testing::ExitedWithCode(1),
                "ERROR!!! :: #+\nFATAL ERROR in\n(.|\n)*fatal from native code");
}

TEST(ErrorExitDeathTest, VMErrorEndsTheProcessWithCodeMinus1) {
    // The code is -1, but a POSIX exit status keeps only the low eight bits, so the parent sees
    // 255.
    EXPECT_EXIT(RaiseVMError(), ::testing::ExitedWithCode(255), "DoDiv :: Divide by zero");
}

TEST(ErrorExitDeathTest, IndexingANonArrayForReadingIsFatal) {
    EXPECT_EXIT(IndexANonArray(), ::testing::ExitedWithCode(1), "trying to index a variable which is not an array");
}

TEST(ErrorExitDeathTest, IndexingANonArrayUnderSuppressedErrorsReadsTheWholeValue) {
    // No child process here: suppression keeps the error from exiting. Reading index 0 of the
    // plain real 4 then yields the value itself and reports success, and only Error_CodeFailed
    // tells that something went wrong. There is no fixture, so the test must turn suppression off
    // itself.
    g_ErrorHost = {};
    Error_Reset();
    Error_Suppressed = true;
    RValue source = RValue_MakeReal(4), out = RValue_MakeUndefined();
    EXPECT_TRUE(RValue_ArrayGet(&out, &source, 0));
    EXPECT_EQ(out.val, 4.0);
    EXPECT_TRUE(Error_CodeFailed);
    Error_Suppressed = false;
    Error_Reset();
}

}  // namespace
