// Small physics games for the end-to-end tests: a sprite to give objects, objects with physics
// settings, a room with a world, and the values a game writes into a buffer file read back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

namespace physics_test {

using namespace e2e;

// A 16 x 16 white sprite (index 0) with its origin in the middle.
inline std::string SpriteBlock() {
    return "graphics\npage sheet 32 32 png\nrect sheet 0 0 16 16 0xFFFFFFFF\nentry box sheet 0 0 16 16\n"
           "sprite spr_box 16 16 origin=8,8 frames=box\nend\n";
}

// A physics game: header lines, code entries, objects and the one room's line and instances.
inline std::string PhysicsGame(const std::string& header, const std::string& code, const std::string& objects,
                               const std::string& room, const std::string& instances) {
    return "format 16\nname \"PhysicsTest\"\n" + header + SpriteBlock() + "code\n" + code + "end\nobjects\n" + objects +
           "end\nrooms\n" + room + "\n" + instances + "end\nroom_order 0\n";
}

// Appends a value as a 32-bit float to the buffer in global.buf.
inline std::string WriteF32(const std::string& value) {
    return Do("buffer_write", {Var("global.$buf"), Num(8), value});
}
inline std::string WriteF64(const std::string& value) {
    return Do("buffer_write", {Var("global.$buf"), Num(9), value});
}
inline std::string MakeBuffer() { return Set("global.$buf", Call("buffer_create", {Num(4096), Num(1), Num(1)})); }
inline std::string SaveBuffer(const std::string& file) {
    return Do("buffer_save_ext", {Var("global.$buf"), Text(file), Num(0), Call("buffer_tell", {Var("global.$buf")})});
}

// The floats of a file a game saved in its save area.
inline std::vector<float> ReadFloats(const runner_test::GameFolder& folder, const std::string& file) {
    const std::string bytes = runner_test::ReadText(folder.Data() + "/korvane/PhysicsTest/" + file);
    std::vector<float> out(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}
inline std::vector<double> ReadDoubles(const runner_test::GameFolder& folder, const std::string& file) {
    const std::string bytes = runner_test::ReadText(folder.Data() + "/korvane/PhysicsTest/" + file);
    std::vector<double> out(bytes.size() / 8);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 8);
    return out;
}

// Runs a description headless in its own folder and keeps the folder for the files.
struct PhysicsRun {
    runner_test::GameFolder folder;
    runner_test::GameRun run;
    explicit PhysicsRun(const std::string& description) {
        if (folder.Describe(description)) run = folder.Play({{}, {}, {}, true});
    }
};

}  // namespace physics_test
