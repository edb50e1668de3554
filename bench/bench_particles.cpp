// Particle systems through the whole runner: a game started in this process on SDL's offscreen
// driver, its particles made and stepped by the particle built-ins called through the function
// table. Prints, for 1,000 to 100,000 particles in one system:
//   - the update (life pass, motion, ageing) per particle and step, for a type with gravity,
//     wiggles and a three-colour fade, and for a plain moving type (CPU time of this thread, so
//     that other processes on the machine count less);
//   - a burst's cost per particle (CPU time);
//   - the drawing of square particles against the same quads written straight into
//     GraphicsAllocVerts from the particles' positions and colours: the CPU time of the writing,
//     and the whole frame (the device waited for on both sides), in view and clipped away.
#include "BenchCompare.h"
#include "BenchInProcess.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "host/Host_Memory.h"
#include "particles/Particle_System.h"
#include "runner/Runner_MainLoop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

namespace {

const char* kGame = R"(format 16
name "BenchParticles"
window 256 256
rooms
room first width=256 height=256
end
room_order first
)";

// A built-in called by name with real arguments, as a script calls it.
double Call(const char* name, std::initializer_list<double> args = {}) {
    std::vector<RValue> values;
    for (double a : args) {
        RValue v;
        RValue_InitReal(&v, a);
        values.push_back(v);
    }
    RValue result;
    RValue_InitReal(&result, 0.0);
    bench::BuiltinNamed(name)(&result, nullptr, nullptr, static_cast<int32_t>(values.size()), values.data());
    return result.val;
}

double FullType() {
    const double t = Call("part_type_create");
    Call("part_type_speed", {t, 1.0, 3.0, -0.001, 0.5});
    Call("part_type_direction", {t, 0.0, 360.0, 1.0, 5.0});
    Call("part_type_gravity", {t, 0.05, 270.0});
    Call("part_type_colour3", {t, 255.0, 65280.0, 16711680.0});
    Call("part_type_alpha3", {t, 1.0, 0.5, 0.2});
    Call("part_type_size", {t, 0.2, 0.5, 0.001, 0.1});
    Call("part_type_life", {t, 1000000.0, 1000000.0});
    return t;
}

double PlainType() {
    const double t = Call("part_type_create");
    Call("part_type_speed", {t, 1.0, 2.0, 0.0, 0.0});
    Call("part_type_direction", {t, 0.0, 360.0, 0.0, 0.0});
    Call("part_type_life", {t, 1000000.0, 1000000.0});
    return t;
}

// Nanoseconds per particle and step of `steps` updates of n particles of a type.
double UpdateCost(double type, int n, int steps) {
    const double system = Call("part_system_create");
    Call("part_system_automatic_update", {system, 0.0});
    Call("part_system_automatic_draw", {system, 0.0});
    Call("part_particles_create", {system, 128.0, 128.0, type, static_cast<double>(n)});
    double best = 1e300;
    for (int run = 0; run < 3; ++run)
        best = std::min(best, bench::ThreadCpuSeconds([&] {
                            for (int s = 0; s < steps; ++s) Call("part_system_update", {system});
                        }));
    Call("part_system_destroy", {system});
    return best * 1e9 / (static_cast<double>(n) * steps);
}

// Nanoseconds per particle of a burst of n particles in an ellipse.
double BurstCost(double type, int n) {
    const double system = Call("part_system_create");
    Call("part_system_automatic_draw", {system, 0.0});
    const double emitter = Call("part_emitter_create", {system});
    Call("part_emitter_region", {system, emitter, 0.0, 256.0, 0.0, 256.0, 1.0, 0.0});
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        Call("part_particles_clear", {system});
        best = std::min(best, bench::ThreadCpuSeconds([&] {
                            Call("part_emitter_burst", {system, emitter, type, static_cast<double>(n)});
                        }));
    }
    Call("part_system_destroy", {system});
    return best * 1e9 / n;
}

// The quads of a system's square particles written straight into the batch, one request per
// quad, from the particles' positions, size and colour (no types, wiggles or blending looked at).
void WriteQuadsDirect(const ParticleSystem* s, TextureObject* texture, float half) {
    for (int64_t k = 0; k < s->count; ++k) {
        const Particle& p = s->particles[static_cast<size_t>(k)];
        const float x = static_cast<float>(static_cast<int>(p.x)), y = static_cast<float>(static_cast<int>(p.y));
        const uint32_t c = Colour_PackARGB(static_cast<int32_t>(p.colour), p.alpha);
        Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, texture, 24, 6));
        Batch_WriteQuad(v, Vertex24{x - half, y - half, 0, c, 0, 0}, Vertex24{x + half, y - half, 0, c, 1, 0},
                        Vertex24{x + half, y + half, 0, c, 1, 1}, Vertex24{x - half, y + half, 0, c, 0, 1});
    }
}

// One frame drawing the system (by its built-in, or directly); the device waited for. Answers
// the frame's seconds; `write` gets the CPU seconds of the writing alone, before the batch is
// drawn. Room for the quads is taken in the batch and given back before the writing, so that
// neither side's writing holds the vertex ring's wrap (a draw of what stands before it), which
// falls where the frames before left the ring.
double DrawFrame(double system, bool direct, TextureObject* texture, float viewX, int32_t* draws, double* write) {
    const ParticleSystem* s = ParticleSystem_Get(static_cast<int32_t>(system));
    return bench::TimeSeconds([&] {
        Start_Frame();
        Graphics_SetViewport(0, 0, 256, 256);
        Graphics_SetViewArea(viewX, 0, 256, 256, 0);
        const int32_t before = g_Batch.drawCalls;
        const int32_t vertices = static_cast<int32_t>(s->count * 6);
        GraphicsAllocVerts(PR_TRIANGLELIST, texture, 24, vertices);
        GraphicsReleaseVerts(vertices);
        *write = bench::ThreadCpuSeconds([&] {
            if (direct)
                WriteQuadsDirect(s, texture, 32.0f * 0.05f);
            else
                Call("part_system_drawit", {system});
        });
        GraphicsFlush();
        *draws = g_Batch.drawCalls - before;
        End_Frame(true);
        Host_DeviceFinish(g_pDevice);
    });
}

// Ends the game and the runner and removes the game's folder.
int Finish(const std::string& folder) {
    Game_End();
    Runner_Shutdown();
    Run_FreeState();
    std::filesystem::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Host_TuneAllocator();
    // "profile" runs only a few updates of 100,000 particles of each type, for callgrind and perf.
    const bool profile = argc > 1 && std::strcmp(argv[1], "profile") == 0;
    const int frames = argc > 1 && !profile ? std::max(1, std::atoi(argv[1])) : 10;
    bench::QuietConsole quiet;
    const std::string folder = bench::StartDescribedGameInProcess(kGame, "bench-particles");
    if (folder.empty()) return 1;
    g_pRunnerLog = &quiet;

    const double full = FullType(), plain = PlainType();
    if (profile) {
        // "profile full" or "profile plain" times one type only.
        const char* only = argc > 2 ? argv[2] : "";
        std::printf("update, ns per particle and step (100,000 particles, 10 steps)\n");
        if (std::strcmp(only, "plain") != 0) std::printf("full type  %8.1f\n", UpdateCost(full, 100000, 10));
        if (std::strcmp(only, "full") != 0) std::printf("plain type %8.1f\n", UpdateCost(plain, 100000, 10));
        return Finish(folder);
    }
    std::printf("update, ns per particle and step\n%-8s %12s %12s\n", "count", "full type", "plain type");
    for (int n : {1000, 10000, 100000}) {
        const int steps = std::max(10, 2000000 / n);
        std::printf("%-8d %12.1f %12.1f\n", n, UpdateCost(full, n, steps), UpdateCost(plain, n, steps));
    }
    std::printf("\nburst into an ellipse, ns per particle\n%-8s %12s\n", "count", "ns");
    for (int n : {1000, 10000, 100000}) std::printf("%-8d %12.1f\n", n, BurstCost(plain, n));

    // Square particles of 3 pixels spread over the window, standing still.
    const double square = Call("part_type_create");
    Call("part_type_shape", {square, 2.0});
    Call("part_type_size", {square, 0.05, 0.05, 0.0, 0.0});
    Call("part_type_colour1", {square, 65535.0});
    Call("part_type_life", {square, 1000000.0, 1000000.0});
    std::printf("\ndrawing squares: CPU ms writing the quads (the built-in against a plain loop), ms per frame\n"
                "%-8s %-9s %6s %11s %11s %8s %11s %11s\n",
                "count", "view", "draws", "particles", "direct", "ratio", "frame", "frame dir.");
    for (int n : {1000, 10000, 100000}) {
        const double system = Call("part_system_create");
        Call("part_system_automatic_draw", {system, 0.0});
        const double emitter = Call("part_emitter_create", {system});
        Call("part_emitter_region", {system, emitter, 8.0, 248.0, 8.0, 248.0, 0.0, 0.0});
        Call("part_emitter_burst", {system, emitter, square, static_cast<double>(n)});
        TextureObject* texture = Texture_GetObject(Particle_ShapeTexture(2));
        for (const auto& [title, viewX] : {std::pair{"in view", 0.0f}, std::pair{"clipped", 100000.0f}}) {
            double frame = 1e300, frameDirect = 1e300, write = 1e300, writeDirect = 1e300, w = 0;
            int32_t draws = 0, directDraws = 0;
            // One frame of each first: the batch's memory grows to its size once.
            DrawFrame(system, true, texture, viewX, &directDraws, &w);
            DrawFrame(system, false, texture, viewX, &draws, &w);
            for (int f = 0; f < frames; ++f) {
                frameDirect = std::min(frameDirect, DrawFrame(system, true, texture, viewX, &directDraws, &w));
                writeDirect = std::min(writeDirect, w);
                frame = std::min(frame, DrawFrame(system, false, texture, viewX, &draws, &w));
                write = std::min(write, w);
            }
            std::printf("%-8d %-9s %6d %11.3f %11.3f %8.2f %11.3f %11.3f\n", n, title, draws, write * 1e3,
                        writeDirect * 1e3, write / writeDirect, frame * 1e3, frameDirect * 1e3);
        }
        Call("part_system_destroy", {system});
    }

    return Finish(folder);
}
