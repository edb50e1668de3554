// Older name of the end-to-end test support: runs of the runner and the writers of game code
// now live in tests/support.
#pragma once

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
