// The liquid-particle built-ins of the "Physics.." family. Without a world each one reports its
// name followed by "() The current room does not have a physics world representation" (some
// borrow a neighbour's name in that message, as they always have).
#include <cmath>
#include <cstdio>
#include <vector>

#include "data/Buffer.h"
#include "data/DS_List.h"
#include "data/DS_Table.h"
#include "graphics/Texture_Draw.h"
#include "physics/Physics_Args.h"
#include "physics/Physics_Assert.h"
#include "physics/Physics_World.h"
#include "runner/Instance.h"
#include "vm/Code_Error.h"

// Gives a built-in the one signature they share, so result, self, other, argc and args are in
// scope under these names for the helpers and macros below.
#define PARTICLE_BUILTIN(name) \
    void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

namespace {

// The world, or null after "<name>() The current room ...".
CPhysicsWorld* World(const char* name) {
    // The world is looked up anew on each call, so a built-in works on whichever world is current
    // at that moment and keeps no pointer between calls.
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) {
        char message[256];
        std::snprintf(message, sizeof message, "%s() The current room does not have a physics world representation", name);
        // Callers test the returned pointer after this report, so a missing world ends in an early
        // exit and is not dereferenced. A message longer than the 256 bytes is cut by snprintf and
        // still ends in a zero.
        Code_Error(message, false);
    }
    return w;
}

// The reader chosen here fixes the type an argument arrives in: Arg keeps a double, as for angles
// in degrees, ArgF gives a float, as for lengths, ArgId a signed 32-bit index or category, and
// ArgFlags an unsigned mask or colour.
double Arg(const RValue* args, int32_t argc, int32_t i) { return PhysicsArg_Real(args, argc, i); }
float ArgF(const RValue* args, int32_t argc, int32_t i) { return PhysicsArg_Float(args, argc, i); }
int32_t ArgId(const RValue* args, int32_t argc, int32_t i) { return PhysicsArg_Id(args, argc, i); }
uint32_t ArgFlags(const RValue* args, int32_t argc, int32_t i) { return PhysicsArg_Flags(args, argc, i); }

void SetResult(RValue* result, double v) { RValue_SetReal(result, v); }

// A group getter: -1 first, then the figure of the group named by the first argument (0 for an
// id that names no group).
template <typename Figure>
void GroupFigure(RValue* result, const RValue* args, int32_t argc, const char* name, Figure figure) {
    // Storing -1 before the lookup lets a script tell two failures apart: -1 stays when there is
    // no world, while 0 means the id named no group. A group that exists can also give 0, for
    // instance when it sits at x = 0.
    SetResult(result, -1);
    CPhysicsWorld* w = World(name);
    if (w == nullptr) return;
    const CLiquidGroup* g = w->liquid.Group(ArgId(args, argc, 0));
    SetResult(result, g != nullptr ? figure(*w, *g) : 0.0);
}

// A world parameter getter: -1 first, then the value.
template <typename Value>
void Parameter(RValue* result, const char* name, Value value) {
    SetResult(result, -1);
    // The value function runs only when there is a world, so the lambdas passed in may use their
    // reference without a test of their own.
    if (CPhysicsWorld* w = World(name)) SetResult(result, value(*w));
}

IBuffer* BufferOrError(int32_t id) {
    // A bad id is reported here and also handed back as null, so a caller has to skip its export
    // but needs no message of its own.
    IBuffer* b = Buffer_Get(id);
    if (b == nullptr) Code_Error("Illegal Buffer Index", false);
    return b;
}

}  // namespace

// The casts keep the compiler quiet about parameters a body leaves alone. They do nothing at run
// time, so the body can still read args and write result after them.
#define UNUSED_ARGS (void)self, (void)other, (void)argc, (void)args, (void)result

PARTICLE_BUILTIN(F_PhysicsParticleCreate) {
    UNUSED_ARGS;
    SetResult(result, -1);
    // Arguments in order are flags, x, y, x velocity, y velocity, colour, alpha and category. The
    // -1 set above stands when there is no world, and CreateParticle returns the same -1 when the
    // position or velocity is not finite, so a script sees one failure value for both.
    if (CPhysicsWorld* w = World("physics_particle_create"))
        SetResult(result, w->CreateParticle(ArgFlags(args, argc, 0), ArgF(args, argc, 1), ArgF(args, argc, 2),
                                            ArgF(args, argc, 3), ArgF(args, argc, 4), ArgFlags(args, argc, 5),
                                            Arg(args, argc, 6), ArgId(args, argc, 7)));
}

PARTICLE_BUILTIN(F_PhysicsParticleDelete) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_delete")) w->DeleteParticle(ArgId(args, argc, 0));
}

// Centre and radius go through in script units. The world method multiplies by its scale, so
// scaling them here as well would apply it twice.
PARTICLE_BUILTIN(F_PhysicsParticleDeleteRegionCircle) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_delete_region_circle"))
        w->DeleteParticlesInCircle(ArgF(args, argc, 0), ArgF(args, argc, 1), ArgF(args, argc, 2));
}

// The last two arguments are half extents measured from the centre: 10 and 5 cover an area 20 wide
// and 10 high.
PARTICLE_BUILTIN(F_PhysicsParticleDeleteRegionBox) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_delete_region_box"))
        w->DeleteParticlesInBox(ArgF(args, argc, 0), ArgF(args, argc, 1), ArgF(args, argc, 2), ArgF(args, argc, 3));
}

PARTICLE_BUILTIN(F_PhysicsParticleDeleteRegionPoly) {
    UNUSED_ARGS;
    CPhysicsWorld* w = World("physics_particle_delete_region_poly");
    if (w == nullptr) return;
    CDS_List* list = g_DsLists.Get(ArgId(args, argc, 0));
    // The list is looked up only once a world is known to exist, so a call that has neither
    // reports just the missing world.
    if (list == nullptr) {
        Code_Error("Data structure with index does not exist.", false);
        return;
    }
    // An empty list deletes nothing and is not reported, unlike an id that names no list.
    if (list->Empty()) return;
    // x0, y0, x1, y1, ...: at most eight points are used.
    float xy[2 * b2_maxPolygonVertices];
    int32_t points = 0;
    // Testing k + 1 keeps both reads of a pair inside the list, so a last value without a partner
    // is ignored: seven values give the pairs at k = 0, 2 and 4, hence three points. The test on
    // points keeps the writes inside xy.
    for (int32_t k = 0; k + 1 < list->Size() && points < b2_maxPolygonVertices; k += 2, ++points) {
        // Each list element is treated as an argument array of length one and read at position 0,
        // so list values go through the same conversion as direct arguments.
        xy[2 * points] = PhysicsArg_Float(list->At(k), 1, 0);
        xy[2 * points + 1] = PhysicsArg_Float(list->At(k + 1), 1, 0);
    }
    w->DeleteParticlesInPolygon(xy, points);
}

// The first argument is the index of a single particle. SetParticleFlags ignores an index outside
// the current count without a report.
PARTICLE_BUILTIN(F_PhysicsParticleSetFlags) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_group_delete"))
        w->SetParticleFlags(ArgId(args, argc, 0), ArgFlags(args, argc, 1));
}

// Here the first argument is a category rather than an index, and category 0 reaches all the
// particles in the world.
PARTICLE_BUILTIN(F_PhysicsParticleSetCategoryFlags) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_group_delete"))
        w->SetCategoryFlags(ArgId(args, argc, 0), ArgFlags(args, argc, 1));
}

PARTICLE_BUILTIN(F_PhysicsParticleSetGroupFlags) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_group_delete"))
        w->liquid.SetGroupFlags(ArgId(args, argc, 0), ArgFlags(args, argc, 1));
}

PARTICLE_BUILTIN(F_PhysicsParticleGetGroupFlags) {
    UNUSED_ARGS;
    // A 32-bit mask fits exactly in a double, so no flag bit is lost on the way to the script.
    GroupFigure(result, args, argc, "physics_particle_create",
                [](const CPhysicsWorld&, const CLiquidGroup& g) { return static_cast<double>(g.groupFlags); });
}

namespace {
// Both draw built-ins come through here and differ only in look. Null means the sprite unscaled
// and unturned, with each particle's own colour. The first four arguments are the type mask,
// category, sprite and frame.
void DrawParticles(const RValue* args, int32_t argc, const PhysicsParticleLook* look) {
    if (CPhysicsWorld* w = World("physics_particles_draw"))
        w->DrawParticles(ArgFlags(args, argc, 0), ArgId(args, argc, 1), ArgId(args, argc, 2), ArgId(args, argc, 3), look);
}
}  // namespace

PARTICLE_BUILTIN(F_PhysicsParticleDraw) {
    UNUSED_ARGS;
    DrawParticles(args, argc, nullptr);
}

PARTICLE_BUILTIN(F_PhysicsParticleDrawExt) {
    UNUSED_ARGS;
    PhysicsParticleLook look;
    look.xScale = ArgF(args, argc, 4);
    look.yScale = ArgF(args, argc, 5);
    // Scripts give degrees and the look holds radians: 90 becomes about 1.5708. The product is
    // formed in double and narrowed once at the end.
    look.angle = static_cast<float>(Arg(args, argc, 6) * PHYSICS_PI / 180.0);
    // One packed colour with its alpha replaces the colours of all the particles drawn by this
    // call.
    look.colour = Colour_PackARGB(static_cast<int32_t>(ArgFlags(args, argc, 7)), ArgF(args, argc, 8));
    // The look lives on this stack frame. Passing its address works because it is used only for
    // the length of the call.
    DrawParticles(args, argc, &look);
}

PARTICLE_BUILTIN(F_PhysicsParticleCount) {
    UNUSED_ARGS;
    Parameter(result, "physics_particle_count", [](const CPhysicsWorld& w) { return w.liquid.Count(); });
}

PARTICLE_BUILTIN(F_PhysicsParticleGetData) {
    UNUSED_ARGS;
    CPhysicsWorld* w = World("physics_particle_data");
    if (w == nullptr) return;
    // The range runs from 0 up to but not including the count. In a world with no particles
    // GetParticleData returns at once and the buffer is left as it was.
    if (IBuffer* b = BufferOrError(ArgId(args, argc, 0)))
        w->GetParticleData(b, ArgFlags(args, argc, 1), 0, w->liquid.Count());
}

// Registered with two arguments but reads three: what a call does not pass reads as 0.
PARTICLE_BUILTIN(F_PhysicsParticleGetDataParticle) {
    UNUSED_ARGS;
    CPhysicsWorld* w = World("physics_particle_get_data_particle");
    if (w == nullptr) return;
    const int32_t index = ArgId(args, argc, 0);
    // The buffer is checked before the index, so a bad buffer id is reported even when the index
    // is out of range too, while a bad index alone passes silently. One particle is the half-open
    // range from index to index + 1: index 4 exports 4 up to 5.
    if (IBuffer* b = BufferOrError(ArgId(args, argc, 1)))
        if (index >= 0 && index < w->liquid.Count()) w->GetParticleData(b, ArgFlags(args, argc, 2), index, index + 1);
}

// Opens the sequence that builds a group: begin stores flags, place, motion, colour, strength and
// category, a shape call follows, and end creates the particles. Nothing appears in the world
// before end.
PARTICLE_BUILTIN(F_PhysicsParticleGroupBegin) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_group_begin"))
        w->ParticleGroupBegin(ArgFlags(args, argc, 0), ArgFlags(args, argc, 1), ArgF(args, argc, 2), ArgF(args, argc, 3),
                              Arg(args, argc, 4), ArgF(args, argc, 5), ArgF(args, argc, 6), Arg(args, argc, 7),
                              ArgFlags(args, argc, 8), Arg(args, argc, 9), ArgF(args, argc, 10), ArgId(args, argc, 11));
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupCircle) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_group_circle")) w->ParticleGroupCircle(ArgF(args, argc, 0));
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupBox) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_group_box")) w->ParticleGroupBox(ArgF(args, argc, 0), ArgF(args, argc, 1));
}

// Selects a polygon and empties its point list, so it has to come before the add_point calls.
// Points added first would be dropped or wiped.
PARTICLE_BUILTIN(F_PhysicsParticleGroupPolygon) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_group_polygon")) w->ParticleGroupPolygon();
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupAddPoint) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_group_add_point"))
        w->ParticleGroupAddPoint(ArgF(args, argc, 0), ArgF(args, argc, 1));
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupEnd) {
    UNUSED_ARGS;
    // The -1 covers a missing world. ParticleGroupEnd gives the same value when the stored
    // definition or shape fails its checks.
    SetResult(result, -1);
    if (CPhysicsWorld* w = World("physics_particle_group_end")) SetResult(result, w->ParticleGroupEnd());
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupJoin) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_group_join")) w->liquid.JoinGroups(ArgId(args, argc, 0), ArgId(args, argc, 1));
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupDelete) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = World("physics_particle_group_delete")) w->liquid.DestroyGroup(ArgId(args, argc, 0));
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupCount) {
    UNUSED_ARGS;
    GroupFigure(result, args, argc, "physics_particle_group_count",
                [](const CPhysicsWorld&, const CLiquidGroup& g) { return static_cast<double>(g.Count()); });
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupGetData) {
    UNUSED_ARGS;
    SetResult(result, -1);
    CPhysicsWorld* w = World("physics_particle_group_get_data");
    if (w == nullptr) return;
    const CLiquidGroup* g = w->liquid.Group(ArgId(args, argc, 0));
    // The buffer is looked up even if the group was not found, so a bad buffer id is reported
    // either way. An unknown group shows only as the -1 left in result.
    IBuffer* b = BufferOrError(ArgId(args, argc, 1));
    if (g == nullptr || b == nullptr) return;
    // A group's particles occupy one run of indices, from start up to but not including end, so
    // the export needs no search for members.
    w->GetParticleData(b, ArgFlags(args, argc, 2), g->start, g->end);
    // Zero says that both ids were found. It is not the number of particles or bytes written.
    SetResult(result, 0);
}

// The expression is pasted into a lambda, so it can use the names w and g. The cast of w to void
// serves expressions that read only g, such as the angle. A comma outside parentheses in an
// expression would be taken as a new macro argument.
#define GROUP_GETTER(function, name, expression)                                                        \
    PARTICLE_BUILTIN(function) {                                                                        \
        UNUSED_ARGS;                                                                                    \
        GroupFigure(result, args, argc, name, [](const CPhysicsWorld& w, const CLiquidGroup& g) {       \
            (void)w;                                                                                    \
            return static_cast<double>(expression);                                                     \
        });                                                                                             \
    }

// Mass and inertia are returned in the particle system's own units. The centre, velocity and
// position getters below divide by scale to get back to pixels: with a scale of 0.1, a centre at
// 10 units reads as 100. Angles and angular velocity are turned from radians into degrees.
GROUP_GETTER(F_PhysicsParticleGroupGetMass, "physics_particle_group_get_mass", w.liquid.GroupMass(g))
GROUP_GETTER(F_PhysicsParticleGroupGetInertia, "physics_particle_group_get_inertia", w.liquid.GroupInertia(g))
GROUP_GETTER(F_PhysicsParticleGroupGetCentreX, "physics_particle_group_get_centre_x",
             w.liquid.GroupCentre(g).x / static_cast<double>(w.scale))
GROUP_GETTER(F_PhysicsParticleGroupGetCentreY, "physics_particle_group_get_centre_y",
             w.liquid.GroupCentre(g).y / static_cast<double>(w.scale))
GROUP_GETTER(F_PhysicsParticleGroupGetVelX, "physics_particle_group_get_vel_x",
             w.liquid.GroupLinearVelocity(g).x / static_cast<double>(w.scale))
GROUP_GETTER(F_PhysicsParticleGroupGetVelY, "physics_particle_group_get_vel_y",
             w.liquid.GroupLinearVelocity(g).y / static_cast<double>(w.scale))
GROUP_GETTER(F_PhysicsParticleGroupGetAngVel, "physics_particle_group_get_x",
             w.liquid.GroupAngularVelocity(g) * 180.0 / PHYSICS_PI)
GROUP_GETTER(F_PhysicsParticleGroupGetX, "physics_particle_group_get_x", g.transform.p.x / static_cast<double>(w.scale))
GROUP_GETTER(F_PhysicsParticleGroupGetY, "physics_particle_group_get_y", g.transform.p.y / static_cast<double>(w.scale))
GROUP_GETTER(F_PhysicsParticleGroupGetAngle, "physics_particle_group_get_angle",
             g.transform.q.GetAngle() * 180.0 / PHYSICS_PI)

PARTICLE_BUILTIN(F_PhysicsParticleGetMaxCount) {
    UNUSED_ARGS;
    Parameter(result, "physics_particle_max_count", [](const CPhysicsWorld& w) { return w.liquid.maxCount; });
}
PARTICLE_BUILTIN(F_PhysicsParticleGetRadius) {
    UNUSED_ARGS;
    // The radius is stored in world units and divided by scale here, the reverse of what the
    // setter does, so a script reads back about the number it set.
    Parameter(result, "physics_particle_radius",
              [](const CPhysicsWorld& w) { return w.liquid.radius / static_cast<double>(w.scale); });
}
PARTICLE_BUILTIN(F_PhysicsParticleGetDensity) {
    UNUSED_ARGS;
    Parameter(result, "physics_particle_density", [](const CPhysicsWorld& w) { return w.liquid.density; });
}
PARTICLE_BUILTIN(F_PhysicsParticleGetDamping) {
    UNUSED_ARGS;
    Parameter(result, "physics_particle_damping", [](const CPhysicsWorld& w) { return w.liquid.damping; });
}
PARTICLE_BUILTIN(F_PhysicsParticleGetGravityScale) {
    UNUSED_ARGS;
    Parameter(result, "physics_particle_gravity_scale", [](const CPhysicsWorld& w) { return w.liquid.gravityScale; });
}

// The setters: what the particle system would refuse (a maximum below the count, a radius or
// density that is not a positive number) is reported and changes nothing.
PARTICLE_BUILTIN(F_PhysicsParticleSetMaxCount) {
    UNUSED_ARGS;
    CPhysicsWorld* w = World("physics_particle_set_max_count");
    if (w == nullptr) return;
    const int32_t count = ArgId(args, argc, 0), particleCount = w->liquid.Count();
    // Zero is accepted whatever the current count. Any other maximum must leave room for the
    // particles that exist: with 50 of them, 50 passes and 40 is refused.
    if (PHYSICS_CHECK(count >= 0 && (count == 0 || particleCount <= count))) w->liquid.maxCount = count;
}
PARTICLE_BUILTIN(F_PhysicsParticleSetRadius) {
    UNUSED_ARGS;
    CPhysicsWorld* w = World("physics_particle_set_radius");
    if (w == nullptr) return;
    // The scaled value is the one tested, so a script number that overflows or shrinks to zero in
    // the multiplication is refused as well.
    const float radius = ArgF(args, argc, 0) * w->scale;
    if (PHYSICS_CHECK(std::isfinite(radius) && radius > 0.0f)) w->liquid.radius = radius;
}
PARTICLE_BUILTIN(F_PhysicsParticleSetDensity) {
    UNUSED_ARGS;
    CPhysicsWorld* w = World("physics_particle_set_radius");
    if (w == nullptr) return;
    const float density = ArgF(args, argc, 0);
    if (PHYSICS_CHECK(std::isfinite(density) && density > 0.0f)) w->liquid.density = density;
}
PARTICLE_BUILTIN(F_PhysicsParticleSetDamping) {
    UNUSED_ARGS;
    CPhysicsWorld* w = World("physics_particle_set_damping");
    if (w == nullptr) return;
    const float damping = ArgF(args, argc, 0);
    // Only infinities and NaN are refused. Zero and negative damping are stored, and the gravity
    // scale below follows the same rule.
    if (PHYSICS_CHECK(std::isfinite(damping))) w->liquid.damping = damping;
}
PARTICLE_BUILTIN(F_PhysicsParticleSetGravityScale) {
    UNUSED_ARGS;
    CPhysicsWorld* w = World("physics_particle_set_gravity_scale");
    if (w == nullptr) return;
    const float scale = ArgF(args, argc, 0);
    if (PHYSICS_CHECK(std::isfinite(scale))) w->liquid.gravityScale = scale;
}
