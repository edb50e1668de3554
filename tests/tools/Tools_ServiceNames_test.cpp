// The exported names table that the builder checks games against: its last registration step
// ("Vostrel") holds the store service's names, the push names, the purchase names, the service
// family, the object runtime's operators and the tablet-shell names, each at its place with its
// declared argument count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineNames.h"
#include "support/BuiltinFamilies.h"

namespace {

TEST(ToolsServiceNames, TheLastStepListsEveryNameInItsOrder) {
    const EngineFamily* last = nullptr;
    for (int32_t f = 0; f < kEngineFamilyCount; ++f)
        if (std::strcmp(kEngineFamilies[f].label, "Vostrel") == 0) last = &kEngineFamilies[f];
    ASSERT_NE(last, nullptr);
    const std::vector<builtin_families::Row>& rows = builtin_families::kLastStep;
    // 80 store, 4 push, 15 purchase, 342 service, 21 operators, 33 tablet-shell names.
    ASSERT_EQ(rows.size(), 495u);
    ASSERT_EQ(last->count, 495);
    EXPECT_EQ(last->first + last->count, kEngineFunctionCount) << "the step is the last one";
    for (int32_t i = 0; i < last->count; ++i) {
        const EngineFunction& f = kEngineFunctions[last->first + i];
        SCOPED_TRACE(std::to_string(i) + " " + rows[i].name);
        EXPECT_STREQ(f.name, rows[i].name);
        EXPECT_EQ(f.argc, rows[i].argc);
        EXPECT_TRUE(f.available) << "registered on a placeholder";
    }
    // A name registered twice is found at its first place.
    int32_t id = -1;
    ASSERT_NE(EngineNames_Function("device_mouse_x_to_gui", &id), nullptr);
    EXPECT_EQ(std::string(kEngineFunctions[id].name), "device_mouse_x_to_gui");
    EXPECT_EQ(kEngineFunctions[id].argc, 0);
    EXPECT_TRUE(EngineNames_TakesArgumentCount("device_mouse_x_to_gui", 1));
}

}  // namespace
