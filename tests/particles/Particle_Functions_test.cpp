// The particle built-ins called with hostile arguments: no call reports a script error, bad
// numbers name nothing and count nothing, and integer kinds are read by their kind.
#include "ParticleFixture.h"

#include "particles/Particle_Effects.h"
#include "runner/Room.h"

#include <cmath>
#include <limits>
#include <vector>

using builtin_test::Arg;
using builtin_test::I32;
using builtin_test::I64;
using builtin_test::Undef;

TEST_F(ParticleTest, HostileArgumentsNeverReportAScriptErrorNorCrash) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<Arg> hostile = {nan, inf, -inf, 1e300, -1e300, 2147483648.0, -2147483649.0, 4294967296.0,
                                      "text", Undef{}, I64{INT64_MIN}, I64{INT64_MAX}, I32{INT32_MIN}, -1.0};
    // One good type, system and emitter, so that bad values meet live records too.
    ParticleType_Create();
    const int32_t system = ParticleSystem_Create();
    ParticleEmitter_Create(system);
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id) {
        const BuiltinFunction& f = g_BuiltinFunctions.records[id];
        for (int32_t position = 0; position < f.argc; ++position) {
            for (const Arg& bad : hostile) {
                SCOPED_TRACE(testing::Message() << f.name << " argument " << position);
                std::vector<RValue> args;
                for (int32_t k = 0; k < f.argc; ++k) args.push_back(builtin_test::MakeArg(k == position ? bad : Arg{0.0}));
                builtin_test::Result r = builtin_test::CallBuiltin(f.name, args);
                EXPECT_EQ(r.error, "");
                EXPECT_TRUE(r.IsReal());
                RValue_Release(&r.v);
                for (RValue& v : args) RValue_Release(&v);
            }
        }
        // Keep the table small: particles from the calls go each round.
        for (int32_t s = 0; s < ParticleSystem_Count(); ++s) ParticleSystem_ClearParticles(s);
    }
}

TEST_F(ParticleTest, ArgumentsAreReadByTheirKind) {
    const double type = Call("part_type_create");
    const double system = Call("part_system_create");
    // An int64 count of 5 is five particles (read as a real it would be a denormal).
    Call("part_particles_create", {I32{static_cast<int32_t>(system)}, 0.0, 0.0, I64{static_cast<int64_t>(type)}, I64{5}});
    EXPECT_EQ(Call("part_particles_count", {I64{static_cast<int64_t>(system)}}), 5.0);
    // Text and undefined read 0; NaN and out-of-range indices name nothing.
    Call("part_particles_create", {system, 0.0, 0.0, type, "7"});
    Call("part_particles_create", {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, type, 3.0});
    Call("part_particles_create", {system, 0.0, 0.0, 4294967296.0 + type, 3.0});
    EXPECT_EQ(Call("part_particles_count", {system}), 5.0);
    EXPECT_NE(log.text.find("part_particles_create :: particle system does not exist!\n"), std::string::npos);
    EXPECT_NE(log.text.find("part_particles_create :: particle type does not exist!\n"), std::string::npos);
    // A colour above 2^31 keeps its 32 bits.
    Call("part_particles_clear", {system});
    Call("part_particles_create_colour", {system, 0.0, 0.0, type, 4278190335.0, 1.0});
    EXPECT_EQ(At(static_cast<int32_t>(system), 0).colour, 4278190335u);
    // Undefined reads 0: system 0 is the one made above.
    ASSERT_EQ(system, 0.0);
    EXPECT_EQ(Call("part_emitter_create", {Undef{}}), 0.0);
}
