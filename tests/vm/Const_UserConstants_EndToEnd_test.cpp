// The user constants of a game's options chunk through the real runner: each is defined under
// its trimmed name with the value 0, whatever its value text spells, and hides a built-in
// constant of the same name.
#include <gtest/gtest.h>

#include <string>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

namespace {

using e2e::Call;
using e2e::Show;
using e2e::Text;

std::string ConstantsGame(const std::string& constants, const std::string& code) {
    return "format 16\nname \"Consts\"\n" + constants + "code\n.code room_code\n" + code +
           "    exit.i\nend\nrooms\nroom first creation=0\nend\nroom_order 0\n";
}

std::string Lookup(const std::string& name) { return Show(Call("asset_get_index", {Text(name)})); }

}  // namespace

TEST(UserConstants_Game, EveryUserConstantIsZeroWhateverItsTextSpells) {
    // A number, a blank-padded name with a fraction, the name of a built-in constant as the
    // value, a built-in's own name, and a text that is no number.
    const std::string constants =
        "constant MAX_HP \"100\"\nconstant \" SPEED \" \"2.5\"\nconstant START_KEY \"vk_space\"\n"
        "constant c_red \"7\"\nconstant LABEL \"hello\"\n";
    const std::string code = Lookup("MAX_HP") + Lookup("SPEED") + Lookup("START_KEY") + Lookup("c_red") +
                             Lookup("LABEL") + Lookup("vk_space");
    const runner_test::GameRun r = e2e::RunHeadless(ConstantsGame(constants, code));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "0\n0\n0\n0\n0\n32\n");
}
