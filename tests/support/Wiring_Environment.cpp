// Every test program wires the floors together before its first test, as the runner's entry
// does: the hooks the lower floors call up through are filled once.
#include <gtest/gtest.h>

#include "runner/Runner_Wiring.h"

namespace {
class WiringEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Runner_Wire(); }
};
[[maybe_unused]] ::testing::Environment* const kWiring = ::testing::AddGlobalTestEnvironment(new WiringEnvironment);
}  // namespace
