// Service built-ins that need steps of a game running in a window: the pause event that the
// window's focus loss raises for exactly one step, the raw mouse and the GUI size, and the
// purchases' activation, whose answer (the store is unavailable here) arrives as one In-App
// Purchase event at the next step.
#include <gtest/gtest.h>

#include <string>

#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "support/SdlEvents.h"
#include "services/IAP_Functions.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

// The helpers here join pieces of script source, not values: the result is an expression that the
// game evaluates when it runs. Numbers go through this one before Line adds them to text.
std::string Str(const std::string& value) { return Call("string", {value}); }
// Folds the parts from left to right into one sum and shows it once, so each call yields one
// output line however many parts it has. The flag keeps the first part from being added to an
// empty expression, which would not be valid script.
std::string Line(std::initializer_list<std::string> parts) {
    std::string v;
    bool first = true;
    for (const std::string& p : parts) {
        v = first ? p : Sum(v, p);
        first = false;
    }
    return Show(v);
}

// Events refer to code by position, so the three entries must stay in the order create, step, iap
// to match code=0, 1 and 2. An empty script still gets its entry, which keeps the later numbers
// right when a test has no step or purchase code.
std::string OneObjectGame(const std::string& create, const std::string& step, const std::string& iap = "") {
    std::string desc = "format 16\nname \"Services\"\n";
    // Declares g0 to g3 in slots 0 to 3. The scripts below use these as their only globals, so one
    // that needs g4 must also raise this bound.
    for (int i = 0; i < 4; ++i) desc += "variable global g" + std::to_string(i) + " slot=" + std::to_string(i) + "\n";
    desc += "code\n" + Entry("create", create) + Entry("step", step) + Entry("iap", iap) +
            "end\nobjects\nobject obj\n  event create 0 code=0\n  event step normal code=1\n"
            "  event other iap code=2\nend\nrooms\nroom first width=64 height=64\n  instance obj 0 0\nend\n"
            "room_order 0\n";
    return desc;
}

TEST(Service_InProcess, FocusLossPausesForOneStepAndTheRawMouseAndGuiSizeAnswer) {
    // The order gives two different answers: the maximised GUI prints 640 next to the window's
    // 640, then the explicit size replaces it and prints 320.
    const std::string create =
        Do("display_set_gui_maximise", {Num(1), Num(1)}) +
        Line({Text("gui "), Str(Call("display_get_gui_width")), Text(" "), Str(Call("window_get_width"))}) +
        Do("display_set_gui_size", {Num(320), Num(200)}) + Line({Text("gui "), Str(Call("display_get_gui_width"))});
    // Runs at every step, so each later tick adds exactly one line to compare. Device 11 has no
    // motion pushed for it here and must read 0.
    const std::string step = Line({Text("paused "), Str(Call("os_is_paused")), Text(" raw "),
                                   Str(Call("device_mouse_raw_x", {Num(0)})), Text(" "),
                                   Str(Call("device_mouse_raw_y", {Num(0)})), Text(" "),
                                   Str(Call("device_mouse_raw_x", {Num(11)}))});
    GameFolder folder(OneObjectGame(create, step));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    // This first read holds the lines of both the create event and the first step. It is searched
    // instead of compared whole because the mouse position before any pushed motion is not fixed
    // by the test.
    const std::string first = game.NewOutput();
    // After a maximise the GUI is the window's size.
    EXPECT_NE(first.find("gui 640 640\ngui 320\n"), std::string::npos) << first;
    EXPECT_NE(first.find("paused 0 raw"), std::string::npos) << first;
    // Both events are queued before the tick, so a single step must show the new position and the
    // pause together.
    runner_test::PushMouseMotion(17, 9);
    runner_test::PushFocus(false);
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "paused 1 raw 17 9 0\n");
    // Focus is still lost here, yet the pause reads 0 again: it marks the step of the loss, not
    // the whole time without focus. The mouse keeps 17 and 9 because no new motion arrived.
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "paused 0 raw 17 9 0\n");
    // Gaining focus must not raise a pause of its own, which the single registration counted in
    // the log below confirms.
    runner_test::PushFocus(true);
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "paused 0 raw 17 9 0\n");
    game.Output();
    const std::string log = folder.RunnerLog();
    EXPECT_EQ(CountOf(log, "Pause event has been registered for this frame\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "Pause event has been unregistered\n"), 1) << log;
}

TEST(Service_InProcess, ActivatingTheStoreAnswersUnavailableAtTheNextStep) {
    // The product list is a list of maps: g0 holds the map g1 with an id and a price. g3 is
    // cleared before the event can test it, and the status shown right after activation is still 0
    // because the answer has not come yet.
    const std::string create =
        Set("global.$g0", Call("ds_list_create")) + Set("global.$g1", Call("ds_map_create")) +
        Do("ds_map_add", {Var("global.$g1"), Text("id"), Text("gold")}) +
        Do("ds_map_add", {Var("global.$g1"), Text("price"), Real(1.5)}) +
        Do("ds_list_add", {Var("global.$g0"), Var("global.$g1")}) + Set("global.$g3", Num(0)) +
        Do("iap_activate", {Var("global.$g0")}) + Line({Text("state "), Str(Call("iap_status"))});
    const std::string map = "self.$iap_data";
    // Each event repeats the same queries, so the two expected outputs differ only where state was
    // kept between them. Product index 1 is asked for before index 0 while g2 is still empty, so
    // its size of 0 shows that a failed lookup adds no keys.
    const std::string iap =
        Line({Text("event type "), Str(Call("ds_map_find_value", {Var(map), Text("type")})), Text(" status "),
              Str(Call("ds_map_find_value", {Var(map), Text("status")})), Text(" state "), Str(Call("iap_status"))}) +
        Line({Text("acquire "), Str(Call("iap_acquire", {Text("gold"), Text("pay")}))}) +
        Line({Text("missing "), Str(Call("iap_acquire", {Num(7), Text("pay")}))}) +
        Line({Text("bought "), Str(Call("iap_is_purchased", {Text("gold")}))}) +
        Set("global.$g2", Call("ds_map_create")) +
        Line({Text("details "), Str(Call("iap_product_details", {Num(1), Var("global.$g2")})), Text(" "),
              Str(Call("ds_map_size", {Var("global.$g2")}))}) +
        Line({Text("details "), Str(Call("iap_product_details", {Num(0), Var("global.$g2")})), Text(" "),
              Call("ds_map_find_value", {Var("global.$g2"), Text("price")})}) +
        IfGlobal("g3", 0, Set("global.$g3", Num(1)) + Do("iap_activate", {Text("{}")}), "again");
    GameFolder folder(OneObjectGame(create, "", iap));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    // Create has already run by the end of Start, but the answer waits for a tick, so only the
    // status line is there.
    EXPECT_EQ(game.NewOutput(), "state 0\n");
    game.Tick();
    EXPECT_EQ(game.NewOutput(),
              "event type 0 status -1 state -1\nacquire 0\nmissing -1\nbought 0\ndetails 0 0\ndetails 1 1.50\n");
    // Activating again while the store is unavailable asks again: one more event.
    game.Tick();
    // The acquire now gives 1 because the record made in the first event still holds index 0, even
    // though the store ignored the request.
    EXPECT_EQ(game.NewOutput(),
              "event type 0 status -1 state -1\nacquire 1\nmissing -1\nbought 0\ndetails 0 0\ndetails 1 1.50\n");
    // The step script is empty and g3 stopped a third activation, so a tick without a pending
    // answer prints nothing.
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "");
    game.Output();
    const std::string log = folder.RunnerLog();
    // Each acquire and each details request of a product not verified yet.
    EXPECT_EQ(CountOf(log, "BILLING: Request ignored; Store is not available\n"), 4) << log;
    // The product argument is printed as the script gave it.
    EXPECT_EQ(CountOf(log, "BILLING(R): Error, product 7 does not exist\n"), 2) << log;
}

TEST(Service_InProcess, AStoresAnswersFillTheTablesAndReachTheEvent) {
    const std::string create =
        Set("global.$g0", Call("ds_list_create")) + Set("global.$g1", Call("ds_map_create")) +
        Do("ds_map_add", {Var("global.$g1"), Text("id"), Text("gold")}) +
        Do("ds_list_add", {Var("global.$g0"), Var("global.$g1")}) + Do("iap_activate", {Var("global.$g0")});
    const std::string map = "self.$iap_data";
    // A key that the event's map lacks reads as undefined, so the printed line also shows which
    // fields each event type carries.
    auto key = [&](const char* k) { return Str(Call("ds_map_find_value", {Var(map), Text(k)})); };
    // The purchase details go into a map created and destroyed within the same event, so a value
    // from an earlier event cannot show up in a later line. g3 counts the events.
    const std::string iap =
        Line({Text("type "), key("type"), Text(" product "), key("product"), Text(" index "), key("index"),
              Text(" consumed "), key("consumed"), Text(" bought "), Str(Call("iap_is_purchased", {Text("gold")})),
              Text(" state "), Str(Call("iap_status"))}) +
        Set("global.$g2", Call("ds_map_create")) +
        Line({Text("purchase "), Str(Call("iap_purchase_details", {Num(0), Var("global.$g2")})), Text(" "),
              Str(Call("ds_map_find_value", {Var("global.$g2"), Text("order")})), Text(" "),
              Str(Call("ds_map_find_value", {Var("global.$g2"), Text("time")}))}) +
        Do("ds_map_destroy", {Var("global.$g2")}) + Increment("g3") +
        // Once the store is available: a purchase makes it busy, and a consume waits for its answer.
        IfGlobal("g3", 2,
                 Line({Text("acquire "), Str(Call("iap_acquire", {Text("gold"), Text("pay")})), Text(" state "),
                       Str(Call("iap_status"))}) +
                     Do("iap_consume", {Text("gold")}),
                 "busy");
    // Setting g3 at the very end of create is early enough, since the first event comes only with
    // the next tick.
    GameFolder folder(OneObjectGame(create + Set("global.$g3", Num(0)), "", iap));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    EXPECT_EQ(game.NewOutput({"type"}), "type 0 product undefined index undefined consumed undefined bought 0 state -1\n");
    // A store that works: it becomes available, details a product, sells it and consumes it.
    IAP_PostStatus(0);
    // The extra array is a key that the answer must tolerate; the event still reports product gold
    // at index 0.
    IAP_PostProductDetails(R"({"productId":"gold","title":"Gold","price":"1.99","extra":[1,2]})");
    // Purchase index 0 does not exist when this is posted. The script's acquire creates it during
    // the status event, so the answers must be handled in order with their events run in between.
    // The fraction in the time is cut off, not rounded: 1700000000000.9 reads back as
    // 1700000000000.
    IAP_PostPurchase(R"({"orderId":"o1","productId":"gold","purchaseToken":"tok","purchaseState":0,)"
                     R"("purchaseIndex":0,"purchaseTime":1700000000000.9})");
    IAP_PostConsume(R"({"productId":"gold","token":"tok","consumed":"True"})");
    // Cut-off JSON must leave a log line and raise no event, so five posts give four events.
    IAP_PostPurchase("{\"orderId\":");
    game.Tick();
    // Record 0 can be followed through the lines: absent before the acquire, then present with an
    // empty order and time 0 (hence the two spaces), then filled by the purchase answer, and gone
    // again after the consume.
    EXPECT_EQ(game.NewOutput(),
              "type 0 product undefined index undefined consumed undefined bought 0 state 1\npurchase 0 undefined undefined\n"
              "acquire 0 state 2\n"
              // The details answer ends the busy state, and the consume that waited runs.
              "type 1 product gold index 0 consumed undefined bought 0 state 2\npurchase 1  0\n"
              "type 2 product undefined index 0 consumed undefined bought 1 state 1\npurchase 1 o1 1700000000000\n"
              "type 3 product gold index undefined consumed 1 bought 0 state 1\npurchase 0 undefined undefined\n");
    game.Output();
    const std::string log = folder.RunnerLog();
    EXPECT_EQ(CountOf(log, "BILLING: FATAL ERROR Purchase data malformed {\"orderId\":\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "BILLING(R): Product gold has been consumed\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "BILLING: Request deferred, store isn't available right now\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "BILLING: Executing deferred request=2\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "BILLING(R): Invalidating purchase 0\n"), 1) << log;
}

// A purchase record starts in the state the store has not reported on (-2), and takes the first
// slot a consume emptied before one more is added at the end.
TEST(Service_InProcess, APurchaseStartsUnreportedAndTakesTheSlotAConsumeEmptied) {
    // g1 is reused for the second product. The list already holds the first map's handle, so
    // products gold and silver stay separate.
    const std::string create = Set("global.$g0", Call("ds_list_create")) + Set("global.$g1", Call("ds_map_create")) +
                               Do("ds_map_add", {Var("global.$g1"), Text("id"), Text("gold")}) +
                               Do("ds_list_add", {Var("global.$g0"), Var("global.$g1")}) +
                               Set("global.$g1", Call("ds_map_create")) +
                               Do("ds_map_add", {Var("global.$g1"), Text("id"), Text("silver")}) +
                               Do("ds_list_add", {Var("global.$g0"), Var("global.$g1")}) +
                               Do("iap_activate", {Var("global.$g0")}) + Set("global.$g3", Num(0));
    // Builds the script for one purchase and reads its status back at once, before any store
    // answer can change it. The slot goes through g2 because both the details call and the printed
    // line need it.
    auto acquire = [](const char* product) {
        return Set("global.$g2", Call("iap_acquire", {Text(product), Text("pay")})) +
               Set("global.$g1", Call("ds_map_create")) +
               Do("iap_purchase_details", {Var("global.$g2"), Var("global.$g1")}) +
               Line({Text(std::string(product) + " slot "), Str(Var("global.$g2")), Text(" status "),
                     Str(Call("ds_map_find_value", {Var("global.$g1"), Text("status")}))}) +
               Do("ds_map_destroy", {Var("global.$g1")});
    };
    const std::string type = Call("ds_map_find_value", {Var("self.$iap_data"), Text("type")});
    // The count picks the moment: 1 is the activation's answer, 2 the available status, 3 the
    // purchase and 4 the consume.
    const std::string iap = Increment("g3") + Line({Text("event "), Str(type)}) +
                            // The store answered available: two purchases.
                            IfGlobal("g3", 2, acquire("gold") + acquire("silver"), "available") +
                            // The first one consumed: its slot is taken again, then one is added.
                            IfGlobal("g3", 4, acquire("silver") + acquire("gold"), "consumed");
    GameFolder folder(OneObjectGame(create, "", iap));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "event 0\n");
    IAP_PostStatus(0);
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "event 0\ngold slot 0 status -2\nsilver slot 1 status -2\n");
    // Only slot 0 is reported and consumed; silver keeps slot 1. The next silver therefore takes
    // the freed slot 0, and gold, with 0 and 1 both in use, gets a new slot 2.
    IAP_PostPurchase(
        R"({"orderId":"o1","productId":"gold","purchaseToken":"tok","purchaseState":0,"purchaseIndex":0})");
    IAP_PostConsume(R"({"productId":"gold","token":"tok","consumed":"true"})");
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "event 2\nevent 3\nsilver slot 0 status -2\ngold slot 2 status -2\n");
    game.Output();
}

}  // namespace
