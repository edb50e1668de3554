// In-process tests of the particle systems: the family registered in a fresh function table,
// every type and system gone, the script generator seeded, and the runner log captured.
#pragma once

#include <gtest/gtest.h>

#include "foundation/Console.h"
#include "foundation/Random.h"
#include "particles/Particle_Functions.h"
#include "particles/Particle_System.h"
#include "particles/Particle_Types.h"
#include "support/BuiltinCall.h"
#include "support/ErrorCapture.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = g_pRunnerLog;
        g_pRunnerLog = &log;
        Function_Free();
        InitParticleFunctions();
        Particle_Reset();
        Random_SetSeed(1234);
        Error_Reset();
    }
    void TearDown() override {
        Particle_Reset();
        Function_Free();
        Error_Reset();
        g_pRunnerLog = m_log;
    }

    // Calls a built-in of the family by name; the result's real.
    static double Call(const char* name, std::initializer_list<builtin_test::Arg> args = {}) {
        builtin_test::ArgValues values(args);
        builtin_test::Result r = builtin_test::CallBuiltin(name, values.values);
        EXPECT_EQ(r.error, "") << name;
        const double v = r.v.val;
        RValue_Release(&r.v);
        return v;
    }

    static const Particle& At(int32_t system, int64_t k) {
        return ParticleSystem_Get(system)->particles[static_cast<size_t>(k)];
    }

    CaptureConsole log;

private:
    tagIConsole* m_log = nullptr;
};
