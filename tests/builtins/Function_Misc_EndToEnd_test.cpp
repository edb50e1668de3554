// The "Misc.." built-ins through the runner: external functions and the switch that takes them
// away, variables by name in both code formats, events and alarms, debug messages, the window
// and clipboard.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- external functions ----

std::string ExternalDefine(std::initializer_list<std::string> args) { return Call("external_define", args); }

// The fifth argument of external_define is the number of parameters, followed by one type for
// each: here one parameter of type 1, a string. external_define0 takes no such list. The calls
// then use id 0, which no definition has produced.
const std::string kExternalCode =
    Show(ExternalDefine({Text("libnone.so"), Text("f"), Num(0), Num(0), Num(1), Num(1)})) +
    Show(Call("external_define0", {Text("libnone.so"), Text("g"), Num(0)})) +
    Show(Call("external_call", {Num(0), Num(1), Num(2)})) + Show(Call("external_call0", {Num(0)})) +
    Show(Call("external_free", {Text("libnone.so")}));

TEST(ExternalBuiltins, DefinitionsFailWithTheirErrorAndCallsAnswerZero) {
    const GameRun r = RunHeadless(RoomGame("format 16\nname \"Ext\"\n", kExternalCode));
    // Each failed definition is a non-fatal error: the game goes on (a headless run then ends
    // with exit code 1).
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string error = "Error defining an external function.";
    // The second search starts one character after the first hit, so it can only succeed on a
    // separate report: one for external_define and one for external_define0.
    const size_t first = r.out.find(error);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(error, first + 1), std::string::npos) << r.out;
    EXPECT_TRUE(Has(r.out, "\n-1\n")) << r.out;
    // The last three lines are the answers of external_call, external_call0 and external_free. The
    // ASSERT above ensures that the output is longer than six characters, so the subtraction
    // cannot wrap.
    EXPECT_EQ(r.out.substr(r.out.size() - 6), "0\n0\n0\n") << r.out;
}

TEST(ExternalBuiltins, ArgumentChecksOfExternalDefine) {
    // Each row breaks one rule: the parameter count is left out; the count says 2 but one type
    // follows; the count is 17; five parameters include a string (type 1).
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{Text("lib.so"), Text("f"), Num(0), Num(0)}, "Wrong number of arguments to external_define()"},
        {{Text("lib.so"), Text("f"), Num(0), Num(0), Num(2), Num(0)}, "Wrong number of arguments to external_define()"},
        {{Text("lib.so"), Text("f"), Num(0), Num(0), Num(17)}, "DLL functions can have at most 16 arguments"},
        {{Text("lib.so"), Text("f"), Num(0), Num(0), Num(5), Num(0), Num(0), Num(1), Num(0), Num(0)},
         "DLL functions with more than 4 arguments cannot have string arguments"},
    };
    // Row 2 gets its 17 types here, so its count and its list agree and only the limit of 16 is
    // broken. The index ties this line to the order of the rows.
    for (int i = 0; i < 17; ++i) cases[2].args.push_back(Num(0));
    for (const Case& c : cases) {
        std::string call;
        // The rows are vectors of different lengths, so the call is put together by hand.
        // Arguments are pushed last first, hence the reverse walk.
        for (auto it = c.args.rbegin(); it != c.args.rend(); ++it) call += *it;
        call += "    call.i external_define " + std::to_string(c.args.size()) + "\n";
        const GameRun r = RunHeadless(RoomGame("format 16\nname \"Ext\"\n", Show(call)));
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_TRUE(Has(r.out, c.message)) << r.out;
        // The checks come first: no definition is tried, and the result stays 0.
        EXPECT_FALSE(Has(r.out, "Error defining")) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - 2), "0\n") << r.out;
    }
}

TEST(ExternalBuiltins, WithNativeCallsOffAGameThatUsesThemFailsToLoad) {
    const std::string uses = RoomGame("format 16\nname \"Ext\"\n", kExternalCode);
    const std::string steamHeader = RoomGame("format 16\nname \"Ext\"\nflags 0x1002\n", kExternalCode);
    // Native calls can be switched off in two ways, and both must act alike: the -steam argument,
    // or a game header with flags 0x1002 and no argument at all.
    for (const auto& [game, args] : {std::pair{uses, std::vector<std::string>{"-steam"}},
                                     std::pair{steamHeader, std::vector<std::string>{}}}) {
        const GameRun r = RunHeadless(game, {}, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(Has(r.err, "Unable to find function external_define")) << r.err;
        // A -1 would be the printed result of a failed definition. Its absence shows that the
        // script did not get as far as running one.
        EXPECT_EQ(r.out.find("-1"), std::string::npos) << r.out;
    }
    // A game that does not use them runs, with the names after them moved up.
    const GameRun plain = RunHeadless(RoomGame("format 16\nname \"NoExt\"\n", Show(Real(0.5))), {}, {"-steam"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, "0.50\n");
}

// ---- variables by name ----

// The same script in both code formats: the newer one numbers variables per table, and a name
// its code never uses must not land on another variable's slot. Results are dropped into a
// variable: the older format has no instruction that discards a value.
TEST(VariableBuiltins, GlobalAndLocalVariablesByNameInBothCodeFormats) {
    // The result goes into global.$sink in place of a popz.v, which keeps the same text valid for
    // format 14 as well as 16.
    auto keep = [](const std::string& name, std::initializer_list<std::string> args) {
        return Call(name, args) + Store("global.$sink");
    };
    auto show = [&](const std::string& value) { return keep("show_debug_message", {value}); };
    // An array element is read by pushing its flat index and then the variable with []. A pair of
    // indices becomes first * 32000 + second, so [2, 5] is 2 * 32000 + 5 = 64005.
    auto element = [](const std::string& variable, int index) {
        return "    push.i " + std::to_string(index) + "\n    push.v " + variable + "[]\n";
    };
    // Names are checked from both sides: hp is set in code and read by name, while grid is set by
    // name and read in code. Reading hp again after "made" is created must still give 5, which
    // shows that the new name did not take over its slot. x starts at 16, the position given in
    // the room.
    const std::string local =
        Set("self.$hp", Num(5)) + show(Call("variable_local_exists", {Text("hp")})) +
        show(Call("variable_local_get", {Text("hp")})) + show(Call("variable_local_exists", {Text("nothing")})) +
        show(Call("variable_local_get", {Text("nothing")})) + keep("variable_local_set", {Text("made"), Num(7)}) +
        show(Call("variable_local_exists", {Text("made")})) + show(Call("variable_local_get", {Text("made")})) +
        show(Var("self.$hp")) + keep("variable_local_set", {Text("hp"), Num(6)}) + show(Var("self.$hp")) +
        keep("variable_local_array2_set", {Text("grid"), Num(2), Num(5), Num(11)}) +
        show(element("self.$grid", 2 * 32000 + 5)) + show(Call("variable_local_array2_get", {Text("grid"), Num(2), Num(5)})) +
        keep("variable_local_array_set", {Text("row"), Num(3), Num(9)}) +
        show(Call("variable_local_array_get", {Text("row"), Num(3)})) +
        // Built-in instance variables are reached by name too.
        show(Call("variable_local_get", {Text("x")})) + keep("variable_local_set", {Text("x"), Num(40)}) +
        show(Var("self.$x")) + show(Call("variable_local_exists", {Text("x")}));
    // row has only element 3 set, so element 0 reads as 0. The last call combines -70000 and 3
    // into -70000 * 32000 + 3 = -2239999997, which is below the 32-bit range; wrapped to 32 bits
    // it would turn into a large positive index. It must read as 0, like -1.
    const std::string global =
        Set("global.$g", Num(3)) + show(Call("variable_global_exists", {Text("g")})) +
        show(Call("variable_global_get", {Text("g")})) + show(Call("variable_global_exists", {Text("fresh")})) +
        keep("variable_global_set", {Text("fresh"), Text("text")}) + show(Call("variable_global_exists", {Text("fresh")})) +
        show(Call("variable_global_get", {Text("fresh")})) + show(Var("global.$g")) +
        keep("variable_global_set", {Text("g"), Num(4)}) + show(Var("global.$g")) +
        keep("variable_global_array2_set", {Text("table"), Num(2), Num(5), Num(42)}) +
        show(element("global.$table", 2 * 32000 + 5)) +
        show(Call("variable_global_array2_get", {Text("table"), Num(2), Num(5)})) +
        keep("variable_global_array_set", {Text("row"), Num(3), Num(1)}) +
        show(Call("variable_global_array_get", {Text("row"), Num(3)})) +
        show(Call("variable_global_array_get", {Text("row"), Num(0)})) +
        // Negative indices reach no element, however far below 0 the two parts take them.
        show(Call("variable_global_array_get", {Text("row"), Num(-1)})) +
        show(Call("variable_global_array2_get", {Text("row"), Num(-70000), Num(3)}));
    // The first row comes from the instance's create event and the second from the room's creation
    // code, which runs after the instances are created even though it is code entry 0.
    const std::string expected = "1\n5\n0\n0\n1\n7\n5\n6\n11\n11\n9\n16\n40\n1\n"
                                 "1\n3\n0\n1\ntext\n3\n4\n42\n42\n1\n0\n0\n0\n";
    for (int format : {14, 16}) {
        // made, row and fresh are deliberately not declared here: they exist only as texts in the
        // script, so the runner first meets them as names at run time.
        const std::string header =
            "format " + std::to_string(format) +
            "\nname \"Vars\"\nvariable global g slot=0\nvariable global table slot=1\nvariable global sink slot=2\n"
            "variable instance hp slot=0\nvariable instance grid slot=1\n";
        // game_end comes last in the room's creation code, after the output of both entries. It
        // goes through keep as well, because its result must be stored in format 14.
        const std::string code = Entry("room_create", global + keep("game_end", {})) + Entry("thing_create", local);
        const GameRun r = RunHeadless(header + "code\n" + code +
                                      "end\nobjects\nobject thing\n  event create 0 code=1\nend\n"
                                      "rooms\nroom first creation=0\n  instance thing 16 32\nend\nroom_order 0\n");
        EXPECT_EQ(r.exitCode, 0) << "format " << format << ": " << r.err << r.out;
        EXPECT_EQ(r.out, expected) << "format " << format;
    }
}

TEST(VariableBuiltins, AnIndexOf32000OrMoreIsAnErrorAndTouchesNothing) {
    // With 32000 elements to a row, [0, 32000] would have the same flat index as [1, 0], so the
    // second index has to stay below 32000. The refused write must not create t either, which is
    // why its existence is asked for straight afterwards.
    const std::string code = Do("variable_global_array_set", {Text("t"), Num(32000), Num(1)}) +
                             Show(Call("variable_global_exists", {Text("t")})) +
                             Show(Call("variable_global_array2_get", {Text("t"), Num(0), Num(32000)}));
    const GameRun r = RunHeadless(RoomGame("format 16\nname \"Vars\"\n", code));
    EXPECT_EQ(r.exitCode, 1);
    // Two separate reports are needed, one for the write and one for the read. The 0 printed
    // between them is the answer of variable_global_exists.
    const size_t first = r.out.find("Array index >= 32000");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Array index >= 32000", first + 1), std::string::npos) << r.out;
    EXPECT_TRUE(Has(r.out, "\n0\n")) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "0\n") << r.out;
}

// ---- events, alarms and debug messages ----

TEST(EventBuiltins, UserEventsInheritedEventsAndAlarms) {
    // event_user(3) runs other event 10 + 3 = 13. obj_a has no parent, so event_inherited prints
    // nothing. event_perform_object runs the handler of obj_b although the caller is an obj_a.
    // Alarm 0 reads -1 until it is set. Alarm 12 lies past the last one, 11, so setting it does
    // nothing and it still reads -1.
    const std::string aCreate = Do("event_user", {Num(3)}) + Do("event_inherited") +
                                Do("event_perform", {Num(7), Num(14)}) +
                                Do("event_perform_object", {Num(1), Num(7), Num(10)}) +
                                Show(Call("alarm_get", {Num(0)})) + Do("alarm_set", {Num(0), Num(5)}) +
                                Show(Call("alarm_get", {Num(0)})) + Do("alarm_set", {Num(12), Num(5)}) +
                                Show(Call("alarm_get", {Num(12)})) + Show(Num(3)) + Show(Real(0.5));
    // These entries are numbered from 1, after the room's own code at 0, and the object text below
    // refers to them by number: a_create is 1 and c_create is 6. Adding an entry in the middle
    // shifts every code= that follows it.
    const std::string entries = Entry("a_create", aCreate) + Entry("a_user3", Say("a user 3")) +
                                Entry("a_other14", Say("a other 14")) + Entry("b_user0", Say("b user 0")) +
                                Entry("c_user0", Say("c user 0") + Do("event_inherited")) +
                                Entry("c_create", Do("event_user", {Num(0)}));
    const std::string objects =
        "object obj_a\n  event create 0 code=1\n  event other 13 code=2\n  event other 14 code=3\n"
        "object obj_b\n  event other 10 code=4\n"
        "object obj_c parent=obj_b\n  event create 0 code=6\n  event other 10 code=5\n";
    const GameRun r = RunHeadless(RoomGame("format 16\nname \"Events\"\n", "", entries, objects,
                                           "instance obj_a 0 0\ninstance obj_c 0 0\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The last two lines belong to obj_c: its create event calls user event 0, whose handler
    // prints and then passes on to the one inherited from obj_b.
    EXPECT_EQ(r.out, "a user 3\na other 14\nb user 0\n-1\n5\n-1\n3\n0.50\nc user 0\nb user 0\n");
}

// ---- debug messages ----

// Each message reaches the output file whole with its line end, whatever its length (around the
// size that most lines take and well past it).
TEST(DebugMessages, LongMessagesAreWrittenWholeWithTheirLineEnd) {
    // With the line end added, the first three messages take 4095, 4096 and 4097 bytes, one on
    // each side of 4096 and one exactly on it. The short "after" that follows each would show a
    // line end that was lost or written twice.
    const int lengths[] = {4094, 4095, 4096, 70000};
    std::string code, expected;
    for (int n : lengths) {
        code += Do("show_debug_message", {Call("string_repeat", {Text("x"), Num(n)})}) + Say("after");
        expected += std::string(static_cast<size_t>(n), 'x') + "\nafter\n";
    }
    const GameRun r = RunHeadless(RoomGame("format 16\nname \"Messages\"\n", code));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.size(), expected.size());
    // The texts are compared inside EXPECT_TRUE so that a failure prints the first 200 characters
    // and not two strings of more than 80000.
    EXPECT_TRUE(r.out == expected) << r.out.substr(0, 200);
}

// ---- the window and the clipboard ----

TEST(WindowBuiltins, HandlesClipboardTitleAndPriority) {
    // A number passed to clipboard_set_text is ignored, so the earlier text is read a second time.
    // An empty text counts as no text, and the brackets make the empty line it prints visible. The
    // title and priority calls print nothing; for them the exit code of 0 is the check, since a
    // reported error would make it 1.
    const std::string code =
        Show(Call("window_handle")) + Show(Call("window_device")) + Do("set_application_title", {Text("Title")}) +
        Do("set_application_title", {Num(5)}) + Do("set_program_priority", {Num(7)}) +
        Do("clipboard_set_text", {Text("h\xC3\xA9llo")}) + Show(Call("clipboard_has_text")) +
        Show(Call("clipboard_get_text")) + Do("clipboard_set_text", {Num(5)}) + Show(Call("clipboard_get_text")) +
        Do("clipboard_set_text", {Text("")}) + Show(Call("clipboard_has_text")) + Say("[") +
        Show(Call("clipboard_get_text")) + Say("]");
    const GameRun r = RunHeadless(RoomGame("format 16\nname \"Window\"\n", code));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Scripts get the window as an opaque non-null handle, never an address; there is no
    // graphics device to hand out yet.
    EXPECT_EQ(r.out, "00000001\n00000000\n1\nh\xC3\xA9llo\nh\xC3\xA9llo\n0\n[\n\n]\n");
}

}  // namespace
