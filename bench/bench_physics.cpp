// A physics room through the whole runner against the same bodies in Box2D driven directly.
// 1,000 dynamic bodies (boxes and balls in turn) drop in a grid onto a static floor and pile up;
// every pair of their objects has a collision event, so each gathered contact runs two events.
// The runner's motion phase (the world's step, the sync of the instances and the dispatch of the
// contacts as collision events) is timed for 600 steps; the raw world gets the same bodies,
// fixtures and filter and a listener that only counts. Counters: "runner_steps_per_s",
// "raw_steps_per_s", "ratio" (runner time per step over raw, aim <= 1.3), "ns_per_contact" (the
// runner's extra time per gathered contact). A second benchmark times the liquid particles per
// particle and step at growing counts.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "BenchInProcess.h"
#include "physics/Physics_World.h"
#include "runner/Room.h"
#include "runner/Runner_Physics.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

constexpr int kBodies = 1000, kColumns = 40, kSteps = 600;
constexpr float kScale = 0.1f;

// The game: a 2,000 x 1,400 room with a world, the floor and the grid of bodies 20 pixels apart.
std::string Description() {
    std::string d =
        "format 16\nname \"BenchPhysics\"\ngraphics\npage sheet 32 32 png\nrect sheet 0 0 16 16 0xFFFFFFFF\n"
        "entry box sheet 0 0 16 16\nsprite spr_box 16 16 origin=8,8 frames=box\nend\ncode\n.code hit\n"
        "    exit.i\nend\nobjects\n"
        "object obj_box sprite=0 physics shape=box points=-6,-6,6,-6,6,6,-6,6 density=1\n"
        "  event collision obj_box code=hit\n  event collision obj_ball code=hit\n  event collision obj_floor code=hit\n"
        "object obj_ball sprite=0 physics shape=circle points=0,0,6,0 density=1\n"
        "  event collision obj_ball code=hit\n  event collision obj_floor code=hit\n"
        "object obj_floor sprite=0 physics shape=box points=-1000,-10,1000,-10,1000,10,-1000,10 density=0\n"
        "end\nrooms\nroom first physics width=2000 height=1400\n  instance obj_floor 1000 1350\n";
    for (int i = 0; i < kBodies; ++i)
        d += std::string("  instance ") + (i % 2 == 0 ? "obj_box " : "obj_ball ") + std::to_string(600 + 20 * (i % kColumns)) +
             " " + std::to_string(100 + 20 * (i / kColumns)) + "\n";
    return d + "end\nroom_order 0\n";
}

struct CountingListener : b2ContactListener {
    long contacts = 0;
    void BeginContact(b2Contact* c) override {
        if (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) ++contacts;
    }
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { ++contacts; }
};

// The same bodies in a world of their own: seconds for the steps and the contacts counted.
double RawSeconds(long* contacts) {
    b2World world(b2Vec2(0.0f, 10.0f));
    CountingListener listener;
    world.SetContactListener(&listener);
    b2BodyDef floorDef;
    floorDef.position.Set(1000 * kScale, 1350 * kScale);
    b2PolygonShape floorShape;
    floorShape.SetAsBox(1000 * kScale, 10 * kScale);
    world.CreateBody(&floorDef)->CreateFixture(&floorShape, 0.0f);
    b2PolygonShape box;
    box.SetAsBox(6 * kScale, 6 * kScale);
    b2CircleShape ball;
    ball.m_radius = 6 * kScale;
    for (int i = 0; i < kBodies; ++i) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.linearDamping = bd.angularDamping = 0.1f;
        bd.position.Set((600 + 20 * (i % kColumns)) * kScale, (100 + 20 * (i / kColumns)) * kScale);
        b2FixtureDef fd;
        fd.shape = i % 2 == 0 ? static_cast<const b2Shape*>(&box) : &ball;
        fd.density = 1.0f;
        fd.friction = 0.2f;
        fd.restitution = 0.1f;
        world.CreateBody(&bd)->CreateFixture(&fd);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < kSteps; ++s) {
        world.Step(1.0f / 30.0f, 10, 10);
        world.ClearForces();
    }
    *contacts = listener.contacts;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The game runs once in the process; every benchmark uses its room.
bool StartOnce() {
    static const std::string dir = bench::StartDescribedGameInProcess(Description().c_str(), "korvane-bench-physics");
    return !dir.empty() && Run_Room != nullptr && Run_Room->physicsWorld != nullptr;
}

void BM_PhysicsPile(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        if (!StartOnce()) {
            state.SkipWithError("the game did not start");
            return;
        }
        long runnerContacts = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < kSteps; ++s) {
            // What the motion phase runs; the contacts it gathers are dispatched inside.
            g_PhysicsHooks.step(Run_Room, false);
        }
        const double runner = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (void)runnerContacts;
        long rawContacts = 0;
        const double raw = RawSeconds(&rawContacts);
        state.ResumeTiming();
        state.counters["runner_steps_per_s"] = kSteps / runner;
        state.counters["raw_steps_per_s"] = kSteps / raw;
        state.counters["ratio"] = runner / raw;
        state.counters["contacts"] = static_cast<double>(rawContacts);
        state.counters["ns_per_contact"] = rawContacts > 0 ? (runner - raw) * 1e9 / static_cast<double>(rawContacts) : 0;
    }
}
BENCHMARK(BM_PhysicsPile)->Iterations(1)->Unit(benchmark::kMillisecond);

// Calls a built-in through the function table as the interpreter does; answers its result.
double CallBuiltin(const char* name, std::initializer_list<double> values) {
    int32_t id = -1;
    if (!Function_Find(name, &id)) return -1;
    std::vector<RValue> args;
    for (double v : values) args.push_back(RValue_MakeReal(v));
    RValue result = RValue_MakeReal(0.0);
    Function_GetRecord(id)->fn(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    const double out = result.val;
    RValue_Release(&result);
    return out;
}

// A box of water (radius 2 pixels, about `state.range(0)` particles, 100 columns) resting on a
// static floor in a world of its own, made by the built-ins and stepped by the motion phase's
// step: after 30 settling steps, 120 steps are timed. Counters: "particles" and
// "ns_per_particle_step".
void BM_PhysicsLiquid(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        if (!StartOnce()) {
            state.SkipWithError("the game did not start");
            return;
        }
        CPhysicsWorld* const pile = Run_Room->physicsWorld;
        auto* world = new CPhysicsWorld(kScale, Run_Room->speed);
        Run_Room->physicsWorld = world;
        b2BodyDef floorDef;
        floorDef.position.Set(1000 * kScale, 1350 * kScale);
        b2PolygonShape floorShape;
        floorShape.SetAsBox(1000 * kScale, 10 * kScale);
        world->world->CreateBody(&floorDef)->CreateFixture(&floorShape, 0.0f);
        const double halfHeight = static_cast<double>(state.range(0)) / 100.0 * 1.5;
        CallBuiltin("physics_particle_set_radius", {2});
        CallBuiltin("physics_particle_group_begin", {0, 0, 1000, 1339 - halfHeight, 0, 0, 0, 0, 0xFF0000, 1, 1, 0});
        CallBuiltin("physics_particle_group_box", {150, halfHeight});
        CallBuiltin("physics_particle_group_end", {});
        for (int s = 0; s < 30; ++s) g_PhysicsHooks.step(Run_Room, false);
        constexpr int kTimed = 120;
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < kTimed; ++s) g_PhysicsHooks.step(Run_Room, false);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double particles = CallBuiltin("physics_particle_count", {});
        Run_Room->physicsWorld = pile;
        delete world;
        state.ResumeTiming();
        state.counters["particles"] = particles;
        state.counters["ns_per_particle_step"] = seconds * 1e9 / (kTimed * particles);
    }
}
BENCHMARK(BM_PhysicsLiquid)->Arg(2000)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
