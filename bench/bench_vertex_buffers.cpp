// Script vertex buffers and the 3-D builder through the whole runner on the software device: a
// built game whose step event (as compiled code calls the built-ins through the function table)
//   mode 1: submits a vertex buffer of `count` vertices (position_3d, colour) filled at start;
//   mode 2: submits the same buffer frozen;
//   mode 3: writes `count` vertices with vertex_position_3d and vertex_colour, then submits;
//   mode 4: writes `count` vertices with d3d_vertex between d3d_primitive_begin and end;
// against the same bytes written into GraphicsAllocVerts by plain code in the same frames. The
// difference, less an empty frame, is the engine's cost per vertex; the ratio is the runner's
// frame less the empty one over the direct frame. A last row per count times D3D_Vertex called
// from plain code, the builder alone against direct writes of its 36-byte vertices.
//   bench_vertex_buffers [frames]
#include <algorithm>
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
#include "graphics/D3D_Primitive.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Runner.h"
#include "graphics/Graphics_Transform.h"
#include "host/Host_Device.h"
#include "host/Host_Memory.h"
#include "runner/Runner_CommandLine.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Room_Run.h"
#include "runner/Runner_Startup.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Variable_Access.h"

namespace {

// Globals: count (0), mode (1), vb (2), frozen (3), format (4), scratch (5).
const char* kGame = R"(format 16
name "BenchVertexBuffers"
window 256 256
variable global count slot=0
variable global mode slot=1
variable global vb slot=2
variable global frozen slot=3
variable global format slot=4
variable global scratch slot=5
variable local i slot=0
code
.code ztl_Object_obj_drawer_Step_0 locals=1
    push.g.v global.$mode
    push.i.e 1
    set.i.v eq
    bf notone
    push.i.e -1
    conv.i.v
    push.i.e 4
    conv.i.v
    push.g.v global.$vb
    call.i vertex_submit 3
    popz.v
    exit.i
notone:
    push.g.v global.$mode
    push.i.e 2
    set.i.v eq
    bf nottwo
    push.i.e -1
    conv.i.v
    push.i.e 4
    conv.i.v
    push.g.v global.$frozen
    call.i vertex_submit 3
    popz.v
    exit.i
nottwo:
    push.g.v global.$mode
    push.i.e 3
    set.i.v eq
    bf notthree
    push.g.v global.$format
    push.g.v global.$scratch
    call.i vertex_begin 2
    popz.v
    push.i.e 0
    conv.i.v
    pop.v.v local.$i
wloop:
    push.l.v local.$i
    push.g.v global.$count
    set.v.v lt
    bf wdone
    push.i.e 0
    conv.i.v
    push.l.v local.$i
    push.i 29
    rem.i.v
    push.l.v local.$i
    push.i 31
    rem.i.v
    push.g.v global.$scratch
    call.i vertex_position_3d 4
    popz.v
    push.i.e 1
    conv.i.v
    push.i 255
    conv.i.v
    push.g.v global.$scratch
    call.i vertex_colour 3
    popz.v
    push.l.v local.$i
    push.i.e 1
    add.i.v
    pop.v.v local.$i
    b wloop
wdone:
    push.g.v global.$scratch
    call.i vertex_end 1
    popz.v
    push.i.e -1
    conv.i.v
    push.i.e 4
    conv.i.v
    push.g.v global.$scratch
    call.i vertex_submit 3
    popz.v
    exit.i
notthree:
    push.g.v global.$mode
    push.i.e 4
    set.i.v eq
    bf done
    push.i.e 4
    conv.i.v
    call.i d3d_primitive_begin 1
    popz.v
    push.i.e 0
    conv.i.v
    pop.v.v local.$i
dloop:
    push.l.v local.$i
    push.g.v global.$count
    set.v.v lt
    bf ddone
    push.i.e 0
    conv.i.v
    push.l.v local.$i
    push.i 29
    rem.i.v
    push.l.v local.$i
    push.i 31
    rem.i.v
    call.i d3d_vertex 3
    popz.v
    push.l.v local.$i
    push.i.e 1
    add.i.v
    pop.v.v local.$i
    b dloop
ddone:
    call.i d3d_primitive_end 0
    popz.v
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

// Calls a built-in with real arguments, as the game would; answers its real result.
double CallReal(const char* name, std::initializer_list<double> values) {
    int32_t id = -1;
    if (!Function_Find(name, &id)) return -1;
    std::vector<RValue> args;
    for (double d : values) {
        RValue v{};
        RValue_SetReal(&v, d);
        args.push_back(v);
    }
    RValue result{};
    RValue_SetReal(&result, 0);
    CurrentBuiltinName = name;
    Function_GetRecord(id)->fn(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result.val;
}

struct Vertex16Bytes {
    float x, y, z;
    uint32_t colour;
};

// A buffer of n vertices (position_3d, colour) filled through the built-ins.
double Filled(double format, int n) {
    const double vb = CallReal("vertex_create_buffer", {});
    CallReal("vertex_begin", {vb, format});
    for (int i = 0; i < n; ++i) {
        CallReal("vertex_position_3d", {vb, double(i % 31), double(i % 29), 0});
        CallReal("vertex_colour", {vb, 255, 1});
    }
    CallReal("vertex_end", {vb});
    return vb;
}

double Frame() {
    return bench::TimeSeconds([&] {
        Mainloop_Process();
        Host_DeviceFinish(g_pDevice);
    });
}

// The same bytes written into the batch by plain code, as one run of a triangle list.
double Direct(int32_t key, int32_t size, int count) {
    return bench::TimeSeconds([&] {
        Start_Frame();
        auto* v = static_cast<uint8_t*>(GraphicsAllocVerts(PR_TRIANGLELIST, nullptr, key, count));
        for (int i = 0; i < count; ++i) {
            const Vertex16Bytes w{float(i % 31), float(i % 29), 0, 0xFFFF0000u};
            std::memcpy(v + size_t(i) * size, &w, sizeof w);
        }
        End_Frame(true);
        Host_DeviceFinish(g_pDevice);
    });
}

// The 3-D builder's own cost: the same vertices through D3D_Vertex from plain code.
double Builder(int count) {
    return bench::TimeSeconds([&] {
        Start_Frame();
        D3D_PrimitiveBegin(PR_TRIANGLELIST, -1);
        for (int i = 0; i < count; ++i) D3D_Vertex(float(i % 31), float(i % 29), 0);
        D3D_PrimitiveEnd();
        End_Frame(true);
        Host_DeviceFinish(g_pDevice);
    });
}

}  // namespace

int main(int argc, char** argv) {
    Host_TuneAllocator();
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    bench::QuietConsole quiet;
    const std::string folder = bench::StartDescribedGameInProcess(kGame, "bench-vertex-buffers");
    if (folder.empty()) return 1;
    g_pRunnerLog = &quiet;
    // Everything is drawn far outside the view, so the frames hold the engine's work and the
    // device's vertex processing, not the filling of pixels.
    Graphics_SetViewport(0, 0, 256, 256);
    Graphics_SetViewArea(100000.0f, 0, 256, 256, 0);

    CallReal("vertex_format_begin", {});
    CallReal("vertex_format_add_position_3d", {});
    CallReal("vertex_format_add_colour", {});
    const double format = CallReal("vertex_format_end", {});
    SetGlobal(4, format);
    SetGlobal(5, CallReal("vertex_create_buffer", {}));

    SetGlobal(1, 0);
    double empty = 1e300;
    for (int f = 0; f < frames; ++f) empty = std::min(empty, Frame());
    std::printf("%-22s %8s %11s %11s %11s %14s %7s\n", "mode", "vertices", "runner ms", "direct ms", "empty ms",
                "engine ns/v", "ratio");
    const char* names[] = {"", "submit", "submit frozen", "write + submit", "d3d_vertex"};
    for (const int count : {10000, 100000, 300000}) {
        SetGlobal(0, count);
        const double vb = Filled(format, count);
        SetGlobal(2, vb);
        const double frozen = Filled(format, count);
        CallReal("vertex_freeze", {frozen});
        SetGlobal(3, frozen);
        for (const int mode : {1, 2, 3, 4}) {
            SetGlobal(1, mode);
            const int32_t key = mode == 4 ? 36 : static_cast<int32_t>(format);
            const int32_t size = mode == 4 ? 36 : 16;
            double runner = 1e300, direct = 1e300;
            for (int f = 0; f < frames; ++f) {
                runner = std::min(runner, Frame());
                direct = std::min(direct, Direct(key, size, count));
            }
            std::printf("%-22s %8d %11.2f %11.2f %11.2f %14.1f %7.2f\n", names[mode], count, runner * 1e3, direct * 1e3,
                        empty * 1e3, (runner - direct - empty) * 1e9 / count, (runner - empty) / direct);
        }
        double builder = 1e300, direct = 1e300;
        for (int f = 0; f < frames; ++f) {
            builder = std::min(builder, Builder(count));
            direct = std::min(direct, Direct(36, 36, count));
        }
        std::printf("%-22s %8d %11.2f %11.2f %11s %14.1f %7.2f\n", "D3D_Vertex (no script)", count, builder * 1e3,
                    direct * 1e3, "-", (builder - direct) * 1e9 / count, builder / direct);
        CallReal("vertex_delete_buffer", {vb});
        CallReal("vertex_delete_buffer", {frozen});
    }
    Game_End();
    Runner_Shutdown();
    Run_FreeState();
    std::filesystem::remove_all(folder);
    return 0;
}
