// Virtual buttons: the options.ini sections as the loader reads them, the hit test of the touch
// snapshot against the buttons, the keys and mouse buttons they set, and their game-save record;
// end to end, an options.ini written by the Python helper and clicks pushed into a window.
#include <gtest/gtest.h>

#include "data/Buffer.h"
#include "foundation/IniFile.h"
#include "runner/IO_Input.h"
#include "runner/Input_Files.h"
#include "runner/Input_VirtualButtons.h"
#include "support/BuiltinCall.h"
#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "vm/Code_Constant.h"

#include <SDL.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Drives the button code without a window or a game. Load fills the table from ini text, Step
// plays one input phase, and KeyFlags and Slot read the outcome. The input state and the table are
// globals of the process, so SetUp clears both, and what one test leaves behind cannot reach the
// next.
class VirtualButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The constants stay registered for the whole process; the lookup skips the init when an
        // earlier test has done it.
        if (Constant_Find("vk_space") == nullptr) Constant_InitBuiltins();
        std::memset(&g_Input, 0, sizeof g_Input);
        VirtualButtons_Free();
    }
    // The end-to-end tests share this table, so it is handed on empty.
    void TearDown() override { VirtualButtons_Free(); }

    // The ini object has no file behind it and is gone when Load returns; the steps that follow
    // work from the table alone.
    static void Load(const std::string& text) {
        IniFile ini(nullptr, false);
        ini.OpenFromString(text.c_str());
        VirtualButtons_Load(&ini);
    }
    // One step: the flags cleared as the input phase does, a touch (or none), the buttons.
    static void Step(bool touching, int32_t x = 0, int32_t y = 0) {
        // Held flags are cleared along with the pressed and released ones. A "d" seen after the
        // update was therefore set by the update itself and is not left from the step before.
        std::memset(g_Input.current.pressed, 0, sizeof g_Input.current.pressed);
        std::memset(g_Input.current.released, 0, sizeof g_Input.current.released);
        std::memset(g_Input.current.down, 0, sizeof g_Input.current.down);
        std::memset(g_Input.devices[0].down, 0, 3);
        std::memset(g_Input.devices[0].pressed, 0, 3);
        std::memset(g_Input.devices[0].released, 0, 3);
        const uint32_t flags = touching ? 0x80000003u : 0;
        // The snapshot's first entry starts with the flags at byte 0, x at byte 4 and y at byte 8.
        // The position is written even without a touch, so it is the flags that tell the two
        // apart.
        std::memcpy(g_Input.touchSnapshot, &flags, 4);
        std::memcpy(g_Input.touchSnapshot + 4, &x, 4);
        std::memcpy(g_Input.touchSnapshot + 8, &y, 4);
        VirtualButtons_Update();
    }
    // Three characters in the order pressed, down, released, with "-" for a flag not set: "p--" is
    // a press not yet held. The index is not checked.
    static std::string KeyFlags(int32_t k) {
        const KeyboardState& s = g_Input.current;
        return std::string(s.pressed[k] ? "p" : "-") + (s.down[k] ? "d" : "-") + (s.released[k] ? "r" : "-");
    }
    // A reference into the live table, so a write through it changes what the next update or save
    // sees. The index is not checked.
    static VirtualButton& Slot(int32_t i) { return VirtualButtons_Table(nullptr)[i]; }
};

// A left-button click event where the pointer is: the pointer moves there first, as it does on
// a desktop.
void Click(Uint32 type, int x, int y) {
    // Both events go into the queue in this order, so the pointer is at the spot before the button
    // changes. The event is a union, so it is zeroed before it is reused; otherwise the motion's
    // fields would show through in the button event.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// The count is written as given and need not match the sections, which lets a test claim more
// buttons than it describes.
std::string Buttons(int n, const std::string& sections) {
    return "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=" + std::to_string(n) + "\n" + sections;
}

}  // namespace

// All cases are loaded as one table, case i into slot i, so each spelling is also read beside its
// neighbours.
TEST_F(VirtualButtonsTest, KeyAndButtonTextsAreReadAsTheLoaderSpellsThem) {
    struct Case {
        const char* key;
        const char* button;
        int32_t wantKey, wantButton;
    };
    // A null pointer leaves the line out, while "" writes it with no value. Names are matched by
    // case: "VK_SPACE" gives 32, but "vk_space" is taken as plain text and gives its first
    // character, 'v'. An unknown "VK_" name gives 0, not 'V'.
    const Case cases[] = {
        {"VK_SPACE", nullptr, 32, 0}, {"A", nullptr, 65, 0},     {"a", nullptr, 97, 0},
        {"VK_NOSUCH", nullptr, 0, 0}, {"MB_LEFT", nullptr, 0, 0},
        {"vk_space", nullptr, 'v', 0}, {"", "MB_RIGHT", 0, 2},   {nullptr, "MB_MIDDLE", 0, 3},
        {nullptr, "mb_right", 0, 0},  {"VK_F1", nullptr, 112, 0}, {nullptr, "RIGHT", 0, 0},
    };
    std::string sections;
    for (size_t i = 0; i < std::size(cases); ++i) {
        sections += "[IO_BUTTON_" + std::to_string(i) + "]\nX=1\nY=2\nW=30\nH=40\nU=5\nV=6\n";
        if (cases[i].key != nullptr) sections += std::string("KEY=") + cases[i].key + "\n";
        if (cases[i].button != nullptr) sections += std::string("BUTTON=") + cases[i].button + "\n";
    }
    Load(Buttons(static_cast<int>(std::size(cases)), sections));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const VirtualButton& b = Slot(static_cast<int32_t>(i));
        EXPECT_EQ(b.key, cases[i].wantKey);
        EXPECT_EQ(b.mouseButton, cases[i].wantButton);
        EXPECT_EQ(b.flags, kVirtualButtonActive) << "active, not shown";
        // The edges are stored as sums, not as sizes: X=1 and W=30 give 31, Y=2 and H=40 give 42.
        EXPECT_EQ(b.right, 31);
        EXPECT_EQ(b.bottom, 42);
        EXPECT_EQ(b.u, 5);
    }
    // Flags of 0 mark a free slot, so this shows that the load stopped at the count.
    EXPECT_EQ(Slot(static_cast<int32_t>(std::size(cases))).flags, 0);
}

// One section exists, yet all 128 slots become active: a slot without a section still counts as a
// button, and the count is cut to the table's size.
TEST_F(VirtualButtonsTest, AHugeButtonCountFillsTheTableAndStops) {
    Load(Buttons(2147483647, "[IO_BUTTON_0]\nKEY=A\n"));
    int32_t count = 0;
    VirtualButton* table = VirtualButtons_Table(&count);
    ASSERT_EQ(count, kVirtualButtonSlots);
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(table[i].flags, kVirtualButtonActive) << i;
    EXPECT_EQ(VirtualKey_Add(), nullptr) << "no 129th slot";
    VirtualKey_DeleteAll();
    // With all slots free again, the first one is handed out.
    EXPECT_EQ(VirtualKey_Add(), &table[0]);
}

// The first button covers 0 to 99 both ways and is touched at its last pixel; the second covers x
// 200 to 249 and is touched in its first column and last row. A press and a hold never share a
// step: "p--" comes first, "-d-" on the next. The first loop ends without a touch, so the second
// starts from rest.
TEST_F(VirtualButtonsTest, ATouchPressesThenHoldsThenReleasesTheKeyAndTheMouseButton) {
    Load(Buttons(2, "[IO_BUTTON_0]\nX=0\nY=0\nW=100\nH=100\nKEY=VK_SPACE\n"
                    "[IO_BUTTON_1]\nX=200\nY=0\nW=50\nH=50\nKEY=\nBUTTON=MB_RIGHT\n"));
    const char* steps[][2] = {{"p--", "p--"}, {"-d-", "-d-"}, {"--r", "--r"}, {"---", "---"}};
    const bool touching[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i) {
        Step(touching[i], 99, 99);
        EXPECT_EQ(KeyFlags(32), steps[i][0]) << "step " << i;
    }
    for (int i = 0; i < 4; ++i) {
        Step(touching[i], 200, 49);
        // Mouse buttons are numbered from 1 but indexed from 0: MB_RIGHT is 2 and lands in entry
        // 1.
        const MouseDevice& m = g_Input.devices[0];
        EXPECT_EQ(std::string(m.pressed[1] ? "p" : "-") + (m.down[1] ? "d" : "-") + (m.released[1] ? "r" : "-"),
                  steps[i][1])
            << "step " << i;
    }
    // Outside every button (right and bottom edges are exclusive) nothing is set.
    Step(true, 100, 50);
    // x = 100 is the first column past the first button and still left of the second, which begins
    // at 200.
    EXPECT_EQ(KeyFlags(32), "---");
    EXPECT_EQ(g_Input.devices[0].pressed[1], 0);
}

// Slots 31 and 40 lie under the touch and the others start at x = 1000. Slot 31 alone has the key
// A, so a flag on B could come from slot 40 and nowhere else.
TEST_F(VirtualButtonsTest, OnlyTheFirst32SlotsReact) {
    std::string sections;
    for (int i = 0; i < 41; ++i)
        sections += "[IO_BUTTON_" + std::to_string(i) + "]\nX=" + (i == 31 || i == 40 ? "0" : "1000") +
                    "\nY=0\nW=100\nH=100\nKEY=" + (i == 31 ? "A" : "B") + "\n";
    Load(Buttons(41, sections));
    Step(true, 5, 5);
    EXPECT_EQ(KeyFlags('A'), "p--") << "slot 31 has the last bit";
    EXPECT_EQ(KeyFlags('B'), "---") << "slot 40 never reacts";
}

TEST_F(VirtualButtonsTest, TheSaveRecordRoundTripsAndADamagedOneChangesNothing) {
    Load(Buttons(2, "[IO_BUTTON_0]\nX=3\nY=4\nW=10\nH=20\nKEY=A\n[IO_BUTTON_1]\nX=-5\nBUTTON=MB_LEFT\n"));
    // A flag the loader does not set, so the round trip must carry the flags as they are and not
    // rebuild them.
    Slot(1).flags |= kVirtualButtonVisible;
    // The buffer starts at 16 bytes and must grow: the record is 8 bytes of tag and count plus 128
    // slots of 44, 5640 in all, free slots included.
    Buffer_Standard saved(16, 1, 1);
    VirtualButtons_Save(&saved);
    EXPECT_EQ(saved.m_Position, 8 + 128 * 44);
    // A copy, since the table itself is emptied before the restore.
    const std::vector<VirtualButton> before(VirtualButtons_Table(nullptr), VirtualButtons_Table(nullptr) + 128);
    VirtualKey_DeleteAll();
    // Saving left the position at the end; the restore reads from the current position.
    saved.Seek(0, 0);
    ASSERT_TRUE(VirtualButtons_Restore(&saved));
    EXPECT_EQ(std::memcmp(before.data(), VirtualButtons_Table(nullptr), sizeof(VirtualButton) * 128), 0);

    // A record cut short, a count past the bytes left and a foreign tag restore nothing.
    VirtualKey_DeleteAll();
    struct Case {
        const char* what;
        int32_t size;
        int32_t count;
        int32_t tag;
    };
    // Each case departs from the good record (5640 bytes, count 128, tag 851) in one value, so a
    // refusal can be put down to that value.
    const Case cases[] = {{"cut in the last slot", 8 + 128 * 44 - 3, 128, 851},
                          {"count past the bytes", 8 + 128 * 44, 2147483647, 851},
                          {"negative count", 8 + 128 * 44, -1, 851},
                          {"foreign tag", 8 + 128 * 44, 128, 850}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damage is done to a copy, which keeps the saved record whole for the next case. The
        // tag is at byte 0 and the count at byte 4.
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(saved.m_pData), static_cast<uint8_t*>(saved.m_pData) + c.size);
        std::memcpy(bytes.data(), &c.tag, 4);
        std::memcpy(bytes.data() + 4, &c.count, 4);
        Buffer_Standard damaged(bytes.data(), c.size, 0, 1, false);
        EXPECT_FALSE(VirtualButtons_Restore(&damaged));
        // Slot 0 is active in the record and free in the table, so even a restore that failed
        // halfway would show here.
        EXPECT_EQ(Slot(0).flags, 0) << "the table is unchanged";
    }
}

// End to end: options.ini beside the game, clicks pushed into the window.
TEST(VirtualButtons_EndToEnd, AClickOnAnOptionsButtonPressesThenHoldsItsKeyAndShownButtonsDrawWhite) {
    using namespace e2e;
    // Prints one line a step. The key's press and hold are shown apart, but the right button is
    // shown only while held.
    const std::string line =
        Sum(Sum(Text("space p="), Call("string", {Call("keyboard_check_pressed", {Num(32)})})),
            Sum(Sum(Text(" d="), Call("string", {Call("keyboard_check", {Num(32)})})),
                Sum(Text(" right="), Call("string", {Call("mouse_check_button", {Num(2)})}))));
    runner_test::GameFolder folder("format 16\nname \"E2EVButtons\"\nwindow 320 240\ncode\n" +
                                   Entry("on_step", Show(line)) +
                                   "end\nobjects\nobject obj_probe\n  event step code=on_step\nend\nrooms\nroom first\n"
                                   "  instance obj_probe 0 0\nend\nroom_order first\n");
    // Written before the game is made, so the file is in place whenever the start reads it.
    input_test::WriteOptions(folder, R"([{"x": 0, "y": 0, "w": 100, "h": 100, "key": "VK_SPACE"},
                                         {"x": 200, "y": 0, "w": 50, "h": 50, "key": "", "button": "MB_RIGHT"}])");
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    // Drops the first tick's line, so the comparison below begins with the click.
    game.NewOutput();
    Click(SDL_MOUSEBUTTONDOWN, 10, 10);
    game.Tick();
    game.Tick();
    Click(SDL_MOUSEBUTTONUP, 10, 10);
    game.Tick();
    Click(SDL_MOUSEBUTTONDOWN, 210, 10);
    game.Tick();
    game.Tick();
    Click(SDL_MOUSEBUTTONUP, 210, 10);
    game.Tick();
    // Six ticks, six lines. The right button's press step still reads right=0, because the held
    // flag follows one step later.
    EXPECT_EQ(game.NewOutput({"space "}),
              "space p=1 d=0 right=0\nspace p=0 d=1 right=0\nspace p=0 d=0 right=0\n"
              "space p=0 d=0 right=0\nspace p=0 d=0 right=1\nspace p=0 d=0 right=0\n");
    // The buttons are hidden until shown; a shown one is drawn white over the frame.
    VirtualButtons_Table(nullptr)[0].flags |= kVirtualButtonVisible;
    game.Tick();
    // (50, 50) is inside the first button and (150, 150) outside both, so the white comes from the
    // button and not from the whole frame.
    EXPECT_EQ(runner_test::BackBufferPixel(50, 50), 0xFFFFFFFFu);
    EXPECT_NE(runner_test::BackBufferPixel(150, 150), 0xFFFFFFFFu);
    // The room's end frees every slot.
    RoomChangeCode = kRoomChangeRestart;
    game.Tick();
    EXPECT_EQ(VirtualButtons_Table(nullptr)[0].flags, 0);
}

// A game that ends while the left button is held over a spot where the next game of the process
// has a button: the next game sees no touch until its own window is clicked.
TEST(VirtualButtons_EndToEnd, AButtonHeldAsTheGameBeforeEndedPressesNothingInTheNextGame) {
    using namespace e2e;
    const std::string line = Sum(Sum(Text("space p="), Call("string", {Call("keyboard_check_pressed", {Num(32)})})),
                                 Sum(Text(" d="), Call("string", {Call("keyboard_check", {Num(32)})})));
    const std::string desc = "format 16\nname \"E2EHeldTouch\"\nwindow 320 240\ncode\n" + Entry("on_step", Show(line)) +
                             "end\nobjects\nobject obj_probe\n  event step code=on_step\nend\nrooms\nroom first\n"
                             "  instance obj_probe 0 0\nend\nroom_order first\n";
    {
        // The block destroys the first game with the button still down; no release event is ever
        // pushed for it.
        runner_test::GameFolder before(desc);
        runner_test::InProcessGame game(before);
        ASSERT_TRUE(game.Start());
        Click(SDL_MOUSEBUTTONDOWN, 10, 10);
        game.Tick();
    }
    runner_test::GameFolder next(desc);
    input_test::WriteOptions(next, R"([{"x": 0, "y": 0, "w": 100, "h": 100, "key": "VK_SPACE"}])");
    runner_test::InProcessGame game(next);
    ASSERT_TRUE(game.Start());
    game.Tick();
    game.Tick();
    // A touch carried over would lie at (10, 10), inside the new button, and show as p=1 or d=1 in
    // one of these lines.
    EXPECT_EQ(game.NewOutput({"space "}), "space p=0 d=0\nspace p=0 d=0\n");
    Click(SDL_MOUSEBUTTONDOWN, 10, 10);
    game.Tick();
    Click(SDL_MOUSEBUTTONUP, 10, 10);
    game.Tick();
    EXPECT_EQ(game.NewOutput({"space "}), "space p=1 d=0\nspace p=0 d=0\n");
}

TEST(VirtualButtons_EndToEnd, ButtonsAndTheGuiMouseFollowTheGuiSize) {
    // A 320 x 240 window with a GUI of 160 x 120: a button over the GUI's top-left 50 x 50 covers
    // the window's top-left 100 x 100, and device_mouse_x_to_gui halves the window position.
    using namespace e2e;
    const std::string line =
        Sum(Sum(Text("gui p="), Call("string", {Call("keyboard_check_pressed", {Num(32)})})),
            Sum(Sum(Text(" x="), Call("string", {Call("device_mouse_x_to_gui", {Num(0)})})),
                Sum(Text(" w="), Call("string", {Call("display_get_gui_width")}))));
    // The GUI size is set in the create event, so it already holds when the first step runs.
    runner_test::GameFolder folder("format 16\nname \"E2EGuiButtons\"\nwindow 320 240\ncode\n" +
                                   Entry("on_create", Do("display_set_gui_size", {Num(160), Num(120)})) +
                                   Entry("on_step", Show(line)) +
                                   "end\nobjects\nobject obj_probe\n  event create code=on_create\n"
                                   "  event step code=on_step\nend\nrooms\nroom first\n"
                                   "  instance obj_probe 0 0\nend\nroom_order first\n");
    input_test::WriteOptions(folder, R"([{"x": 0, "y": 0, "w": 50, "h": 50, "key": "VK_SPACE"}])");
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    game.NewOutput();
    Click(SDL_MOUSEBUTTONDOWN, 90, 90);  // GUI (45, 45): on the button
    game.Tick();
    Click(SDL_MOUSEBUTTONUP, 90, 90);
    game.Tick();
    Click(SDL_MOUSEBUTTONDOWN, 110, 20);  // GUI (55, 10): beside it
    game.Tick();
    Click(SDL_MOUSEBUTTONUP, 110, 20);
    game.Tick();
    // The pointer stays where it was released, so x repeats on the second tick of each click.
    // Window x 110 becomes 110 * 160 / 320 = 55, past the button's right edge at 50.
    EXPECT_EQ(game.NewOutput({"gui "}),
              "gui p=1 x=45 w=160\ngui p=0 x=45 w=160\ngui p=0 x=55 w=160\ngui p=0 x=55 w=160\n");
    // Shown, the button is drawn over the window's top-left 100 x 100.
    VirtualButtons_Table(nullptr)[0].flags |= kVirtualButtonVisible;
    game.Tick();
    // The edge at GUI 50 is drawn at window 100, so 95 is white and 105 is not; unscaled, the
    // button would end at 50 and miss both.
    EXPECT_EQ(runner_test::BackBufferPixel(95, 95), 0xFFFFFFFFu);
    EXPECT_NE(runner_test::BackBufferPixel(105, 105), 0xFFFFFFFFu);
}

TEST(VirtualButtons_EndToEnd, TheVirtualKeyBuiltinsTakeShowHideAndFreeSlots) {
    // Added buttons are active and hidden and answer their slot + 1; the 129th gets no slot (0);
    // a shown button reacts to a click (the key held from the second step) and is drawn white; a
    // handle outside the table and an argument that is no real are reported and change nothing.
    runner_test::GameFolder folder("format 16\nname \"E2EVKeys\"\nwindow 320 240\ncode\n.code idle\n    exit.i\nend\n"
                                   "objects\nobject obj_idle\n  event step code=idle\nend\nrooms\nroom first\n"
                                   "  instance obj_idle 0 0\nend\nroom_order first\n");
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    // Calls a builtin straight from the test, against the table of the running game. The local
    // keeps the argument values alive during the call.
    auto call = [](const char* name, std::initializer_list<builtin_test::Arg> args) {
        builtin_test::ArgValues values(args);
        return builtin_test::CallBuiltin(name, values.values);
    };
    // The handle is the slot plus 1, which leaves 0 free to mean that no slot was found.
    EXPECT_EQ(call("virtual_key_add", {0.0, 0.0, 100.0, 100.0, 65.0}).Real(), 1.0);
    VirtualButton* table = VirtualButtons_Table(nullptr);
    EXPECT_EQ(table[0].flags, kVirtualButtonActive);
    EXPECT_EQ(table[0].right, 100);
    EXPECT_EQ(table[0].key, 65);
    // Both names add to the same table: this loop takes slots 1 to 127 and answers 2 to 128. The
    // buttons are one pixel at (200, 200), out of the way of the click at (10, 10).
    for (int i = 2; i <= 128; ++i) ASSERT_EQ(call("Vostrel_AddVirtualKey", {200.0, 200.0, 1.0, 1.0, 66.0}).Real(), i);
    EXPECT_EQ(call("virtual_key_add", {200.0, 200.0, 1.0, 1.0, 66.0}).Real(), 0.0);
    EXPECT_EQ(call("virtual_key_delete", {128.0}).Real(), 0.0);
    EXPECT_EQ(table[127].flags, 0);
    // Slot 127 is the one hole in a full table, so getting 128 again proves that the delete freed
    // it for use.
    EXPECT_EQ(call("virtual_key_add", {200.0, 200.0, 1.0, 1.0, 66.0}).Real(), 128.0);

    EXPECT_EQ(call("virtual_key_show", {1.0}).error, "");
    EXPECT_EQ(table[0].flags, kVirtualButtonActive | kVirtualButtonVisible);
    Click(SDL_MOUSEBUTTONDOWN, 10, 10);
    game.Tick();
    game.Tick();
    // Two ticks are needed: the first after the click sets the press, the second the hold that
    // keyboard_check reads.
    EXPECT_EQ(call("keyboard_check", {65.0}).Real(), 1.0);
    EXPECT_EQ(runner_test::BackBufferPixel(50, 50), 0xFFFFFFFFu);
    Click(SDL_MOUSEBUTTONUP, 10, 10);
    call("virtual_key_hide", {1.0});
    EXPECT_EQ(table[0].flags, kVirtualButtonActive);
    // The reports are fatal: they come last.
    const VirtualButton before = table[0];
    // 0 and 129 are the values just outside the valid handles 1 to 128.
    EXPECT_TRUE(call("virtual_key_show", {0.0}).Reported("Illegal virtual key handle"));
    EXPECT_TRUE(call("virtual_key_delete", {129.0}).Reported("Illegal virtual key handle"));
    // The value 1 would be a valid handle as a real; it is refused for its type. The same holds
    // for the key 65 in the next call, whose other arguments are reals.
    EXPECT_TRUE(call("virtual_key_hide", {builtin_test::I32{1}}).Reported("Illegal argument"));
    EXPECT_TRUE(call("virtual_key_add", {0.0, 0.0, 1.0, 1.0, builtin_test::I32{65}}).Reported("Illegal argument type"));
    EXPECT_EQ(std::memcmp(&table[0], &before, sizeof before), 0);
}
