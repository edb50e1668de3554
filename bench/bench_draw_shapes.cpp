// Shapes drawn by a game through the whole runner on the software device: a built game whose
// step event loops over draw_rectangle or draw_circle (called through the function table as
// compiled code calls them) runs frame by frame, against the same vertices written into the
// batch by plain code in the same runs, so that the device draws the same calls. The
// difference, less an empty frame, is the engine's cost per shape: the interpreter's loop and
// call, the built-in's argument reading and the shape's own work.
// Prints one row per shape and count, so the growth with the count shows.
//   bench_draw_shapes [frames]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchCompare.h"
#include "BenchInProcess.h"
#include "GameBuilder.h"
#include "GameDesc.h"
#include "audio/Audio_Hooks.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Runner.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "host/Host_Device.h"
#include "host/Host_Memory.h"
#include "runner/Runner_CommandLine.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Room_Run.h"
#include "runner/Runner_Startup.h"
#include "vm/Code_Variable.h"
#include "vm/Variable_Access.h"

namespace {

// The step event: for (i = 0; i < global.count; i++) draw the shape of global.shape at a spot
// taken from i (rectangles 8 x 8, circles of radius 4, inside a 256 x 256 window).
const char* kGame = R"(format 16
name "BenchDrawShapes"
window 256 256
variable global count slot=0
variable global shape slot=1
variable local i slot=0
code
.code ztl_Object_obj_drawer_Step_0 locals=1
    push.i.e 0
    conv.i.v
    pop.v.v local.$i
loop:
    push.l.v local.$i
    push.g.v global.$count
    set.v.v lt
    bf done
    push.g.v global.$shape
    push.i.e 1
    set.i.v eq
    bf circle
    push.i.e 0
    conv.i.v
    push.l.v local.$i
    push.i 31
    rem.i.v
    push.i.e 8
    mul.i.v
    push.i.e 8
    add.i.v
    push.l.v local.$i
    push.i 29
    rem.i.v
    push.i.e 8
    mul.i.v
    push.i.e 8
    add.i.v
    push.l.v local.$i
    push.i 31
    rem.i.v
    push.i.e 8
    mul.i.v
    push.l.v local.$i
    push.i 29
    rem.i.v
    push.i.e 8
    mul.i.v
    call.i draw_rectangle 5
    popz.v
    b next
circle:
    push.i.e 0
    conv.i.v
    push.i.e 4
    conv.i.v
    push.l.v local.$i
    push.i 29
    rem.i.v
    push.i.e 8
    mul.i.v
    push.l.v local.$i
    push.i 31
    rem.i.v
    push.i.e 8
    mul.i.v
    call.i draw_circle 4
    popz.v
next:
    push.l.v local.$i
    push.i.e 1
    add.i.v
    pop.v.v local.$i
    b loop
done:
    exit.i
end
objects
object obj_drawer
  event step normal code=0
end
rooms
room bench width=256 height=256 speed=1000000
  instance obj_drawer 0 0
end
room_order 0
)";

void SetGlobal(int32_t slot, double value) {
    RValue v{};
    RValue_SetReal(&v, value);
    Variable_Global_SetValue(VARIABLE_ID_USER_BASE + slot, ARRAY_INDEX_NONE, &v);
}

// One shape's vertices as the game's shapes give them, computed here: a rectangle's six, or a
// circle's 72 from a small table of offsets (the shape of number i placed as the game places it).
struct ShapeWriter {
    std::vector<std::pair<float, float>> circle;  // offsets of the filled circle's vertices
    ShapeWriter() {
        const int32_t n = Draw_GetCirclePrecision();
        for (int32_t k = 0; k < n; ++k) {
            const double a0 = 6.283185307179586 * k / n, a1 = 6.283185307179586 * (k + 1) / n;
            circle.push_back({0.0f, 0.0f});
            circle.push_back({4 * static_cast<float>(std::cos(a0)), 4 * static_cast<float>(std::sin(a0))});
            circle.push_back({4 * static_cast<float>(std::cos(a1)), 4 * static_cast<float>(std::sin(a1))});
        }
    }
    int32_t Count(int shape) const { return shape == 1 ? 6 : static_cast<int32_t>(circle.size()); }
    void Write(Vertex24* v, int shape, int i) const {
        const float x = static_cast<float>(i % 31 * 8), y = static_cast<float>(i % 29 * 8);
        const uint32_t c = g_DrawColour;
        if (shape == 1) {
            Batch_WriteQuad(v, Vertex24{x, y, 0, c, 0, 0}, Vertex24{x + 9, y, 0, c, 0, 0},
                            Vertex24{x + 9, y + 9, 0, c, 0, 0}, Vertex24{x, y + 9, 0, c, 0, 0});
            return;
        }
        for (const auto& [dx, dy] : circle) *v++ = Vertex24{x + 1 + dx, y + 1 + dy, 0, c, 0, 0};
    }
};

// Seconds of one frame of the runner (the step draws, the frame ends and presents), the device
// waited for; and the draw calls that frame made.
double Frame(int32_t* draws) {
    return bench::TimeSeconds([&] {
        Mainloop_Process();
        *draws = g_Batch.drawCalls;
        Host_DeviceFinish(g_pDevice);
    });
}

// The same vertices written into the batch by plain code, without the game, its calls or the
// shape code, in the same runs (so the device draws the same calls); presented as a frame is.
double Direct(const ShapeWriter& shapes, int shape, int count) {
    return bench::TimeSeconds([&] {
        Start_Frame();
        const int32_t n = shapes.Count(shape);
        for (int i = 0; i < count; ++i)
            shapes.Write(static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, nullptr, 24, n)), shape, i);
        End_Frame(true);
        Host_DeviceFinish(g_pDevice);
    });
}

}  // namespace

int main(int argc, char** argv) {
    Host_TuneAllocator();  // as the runner's entry does
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    bench::QuietConsole quiet;
    const std::string folder = bench::StartDescribedGameInProcess(kGame, "bench-draw-shapes");
    if (folder.empty()) return 1;
    g_pRunnerLog = &quiet;
    const ShapeWriter shapes;
    // Two passes: the shapes in a 2-D view of the whole window (drawn and filled), then in a view
    // far away from them, where the device clips every triangle, so that the frames hold the
    // engine's work and the batch's draws without the filling.
    const struct {
        const char* title;
        float viewX;
    } passes[] = {{"in view", 0.0f}, {"clipped", 100000.0f}};
    for (const auto& pass : passes) {
        Graphics_SetViewport(0, 0, 256, 256);
        Graphics_SetViewArea(pass.viewX, 0, 256, 256, 0);
        std::printf("\n%s\n%-10s %7s %6s %11s %11s %11s %16s\n", pass.title, "shape", "count", "draws", "runner ms",
                    "direct ms", "empty ms", "engine ns/shape");
        SetGlobal(1, 0);
        SetGlobal(0, 0);
        int32_t draws = 0;
        double empty = 1e300;
        for (int f = 0; f < frames; ++f) empty = std::min(empty, Frame(&draws));
        for (const int shape : {1, 2}) {
            for (const int count : {1000, 10000, 30000}) {
                SetGlobal(1, shape);
                SetGlobal(0, count);
                // Alternating, so that both sides meet the same machine.
                double runner = 1e300, direct = 1e300;
                for (int f = 0; f < frames; ++f) {
                    runner = std::min(runner, Frame(&draws));
                    direct = std::min(direct, Direct(shapes, shape, count));
                }
                std::printf("%-10s %7d %6d %11.2f %11.2f %11.2f %16.1f\n", shape == 1 ? "rectangle" : "circle", count,
                            draws, runner * 1e3, direct * 1e3, empty * 1e3, (runner - direct - empty) * 1e9 / count);
            }
        }
    }
    Game_End();
    Runner_Shutdown();
    Run_FreeState();
    std::filesystem::remove_all(folder);
    return 0;
}
