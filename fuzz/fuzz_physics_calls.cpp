// Sequences of physics built-in calls (liquid particles among them) and phy_* variable writes
// over a room with a world and a few instances, stepped between calls: whatever the numbers (NaN, infinities, huge or negative
// sizes, ids that name nothing, shapes the library would refuse), nothing may abort or reach
// freed memory. Each input byte pair picks a call and the first of its argument values from a
// table of awkward numbers; the following bytes give the rest.
#include "Fuzz_Quiet.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "data/Buffer.h"
#include "data/DS_List.h"
#include "data/DS_Table.h"
#include "foundation/Console.h"
#include "physics/Physics_Runner.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Physics.h"
#include "runner/Variable_Physics.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

const double kValues[] = {0.0, 1.0, -1.0, 0.5, 2.0, 3.0, 10.0, 100.0, -3.0, 100001.0, 100002.0, 100003.0,
                          1e39, -1e39, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          1e-30, 64.0, 4294967296.0, -2147483649.0, 0.001, 8.0, 16.0, 180.0};
constexpr size_t kValueCount = sizeof kValues / sizeof kValues[0];

const char* const kCalls[] = {
    "physics_fixture_create", "physics_fixture_set_circle_shape", "physics_fixture_set_box_shape",
    "physics_fixture_set_edge_shape", "physics_fixture_set_polygon_shape", "physics_fixture_set_chain_shape",
    "physics_fixture_add_point", "physics_fixture_bind", "physics_fixture_bind_ext", "physics_fixture_set_density",
    "physics_fixture_set_kinematic", "physics_fixture_set_sensor", "physics_fixture_set_collision_group",
    "physics_fixture_delete", "physics_apply_force", "physics_apply_impulse", "physics_apply_local_impulse",
    "physics_apply_torque", "physics_mass_properties", "physics_test_overlap", "physics_remove_fixture",
    "physics_set_density", "physics_set_friction", "physics_joint_distance_create", "physics_joint_rope_create",
    "physics_joint_revolute_create", "physics_joint_prismatic_create", "physics_joint_pulley_create",
    "physics_joint_wheel_create", "physics_joint_gear_create", "physics_joint_weld_create",
    "physics_joint_friction_create", "physics_joint_set_value", "physics_joint_get_value", "physics_joint_delete",
    "physics_joint_enable_motor", "physics_world_gravity", "physics_world_update_speed",
    "physics_world_update_iterations", "physics_pause_enable", "physics_world_create", "physics_set_restitution",
    "physics_fixture_set_linear_damping", "physics_fixture_set_angular_damping", "physics_apply_angular_impulse",
    "physics_particle_create", "physics_particle_delete", "physics_particle_delete_region_circle",
    "physics_particle_delete_region_box", "physics_particle_delete_region_poly", "physics_particle_set_flags",
    "physics_particle_set_category_flags", "physics_particle_count", "physics_particle_get_data",
    "physics_particle_get_data_particle", "physics_particle_group_begin", "physics_particle_group_circle",
    "physics_particle_group_box", "physics_particle_group_polygon", "physics_particle_group_add_point",
    "physics_particle_group_end", "physics_particle_group_join", "physics_particle_group_delete",
    "physics_particle_group_count", "physics_particle_group_get_data", "physics_particle_group_get_mass",
    "physics_particle_group_get_inertia", "physics_particle_group_get_centre_x", "physics_particle_group_get_ang_vel",
    "physics_particle_group_get_angle", "physics_particle_set_group_flags", "physics_particle_get_group_flags",
    "physics_particle_set_max_count", "physics_particle_set_radius", "physics_particle_set_density",
    "physics_particle_set_damping", "physics_particle_set_gravity_scale",
};
constexpr size_t kCallCount = sizeof kCalls / sizeof kCalls[0];

std::vector<CInstance*> s_instances;

void ResetRoom() {
    // The room's world goes with its bodies and joints; the fixture records, which live until
    // the game ends, go too.
    if (Run_Room != nullptr) Room_Delete(Run_Room);
    Physics_Shutdown();
    // A buffer (id 0) for the particle exports and a list (id 0) of polygon points.
    Buffer_FreeAll();
    Buffer_Create(64, buffer_grow, 1);
    Ds_DestroyAll();
    const int32_t list = DsList_NewIndex();
    g_DsLists.Store(list, new CDS_List());
    for (double v : {100.0, 100.0, 150.0, 100.0, 150.0, 150.0}) g_DsLists.Get(list)->Add(RValue_MakeReal(v));
    s_instances.clear();
    Run_Room = Room_New();
    Run_Room->physicsEnabled = 1;
    Run_Room->pixelsToMetres = 0.1f;
    g_PhysicsHooks.createWorld(Run_Room, Run_Room);
    for (int32_t k = 0; k < 3; ++k) {
        CInstance* i = new CInstance(100.0f + 50.0f * k, 100.0f, 100001 + k, -1, false);
        Run_Room->AddInstance(i);
        s_instances.push_back(i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz_QuietHeadless();
    Error_DialogsEnabled = false;
    InitPhysicsFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetRoom();
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t op = next();
        if (op >= 0xF0) {
            // A step of the world, or a write of a phy_* variable of an instance.
            if (op == 0xF0) {
                g_PhysicsHooks.step(Run_Room, (next() & 1) != 0);
            } else {
                CInstance* self = s_instances[next() % s_instances.size()];
                const auto which = static_cast<PhysicsVariable>(next() % PHY_VARIABLE_COUNT);
                if (self->physics != nullptr) g_PhysicsVariables.set(self, which, 0, kValues[next() % kValueCount]);
                RValue out = RValue_MakeUndefined();
                if (self->physics != nullptr) g_PhysicsVariables.get(self, which, next() % 4, &out);
                RValue_Release(&out);
            }
            continue;
        }
        int32_t id = -1;
        if (!Function_Find(kCalls[op % kCallCount], &id)) std::abort();
        BuiltinFunction* record = Function_GetRecord(id);
        CurrentBuiltinName = record->name;
        // One more than registered: the one-particle export reads three arguments.
        const int32_t argc = record->argc < 0 ? 0 : record->argc + 1;
        std::vector<RValue> args(static_cast<size_t>(argc));
        for (RValue& a : args) a = RValue_MakeReal(kValues[next() % kValueCount]);
        CInstance* self = s_instances[next() % s_instances.size()];
        RValue result = RValue_MakeReal(0.0);
        record->fn(&result, self, s_instances[0], argc, args.data());
        RValue_Release(&result);
        // A fatal report ends a game; here the calls go on.
        Error_FatalEnded = false;
    }
    return 0;
}
