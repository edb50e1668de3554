// Vector sprite drawing against plain batch writes: one frame of 20,000 triangles in 100
// display items (each a strip of 200 triangles with its outline as fringe edges), drawn with
// fringes off and on, beside the same triangles (and fringe quads) transformed and written into
// GraphicsAllocVerts by the simplest loop. The batch is kept in memory with no device, so that
// what is measured is the CPU work of each path. Prints the times and the ratios (at most 1.5
// is the aim) and exits 1 when a ratio is above it.
//   bench_vector [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchCompare.h"
#include "GameBuilder_Vector.h"
#include "drawing/Function_Display.h"
#include "drawing/Sprite_Class.h"
#include "drawing/Sprite_Vector.h"
#include "foundation/Matrix.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Draw.h"

namespace {

constexpr int kItems = 100, kQuads = 100;  // 200 triangles an item

// The description of the sprite: item k is a strip of kQuads quads at row k, placed once.
std::string Description() {
    std::string lines;
    for (int k = 0; k < kItems; ++k) {
        std::string verts, tris, edges, normals;
        for (int i = 0; i <= kQuads; ++i) {
            verts += (i ? "," : "") + std::to_string(i) + "," + std::to_string(k) + "," + std::to_string(i) + "," +
                     std::to_string(k + 1);
            normals += std::string(i ? "," : "") + "0,-1,0,1";
        }
        for (int i = 0; i < kQuads; ++i) {
            const int a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
            tris += (i ? "," : "") + std::to_string(a) + "," + std::to_string(c) + "," + std::to_string(b) + "," +
                    std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d);
            edges += (i ? "," : "") + std::to_string(a) + "," + std::to_string(c) + "," + std::to_string(b) + "," +
                     std::to_string(d);
        }
        lines += "shape " + std::to_string(k + 1) + "\nsolid 0xFF336699\nmesh 0 -1 verts=";
        lines.append(verts).append(" tris=").append(tris).append(" edges=").append(edges);
        lines.append(" normals=").append(normals).append("\n");
    }
    lines += "frame\n";
    for (int k = 0; k < kItems; ++k) lines += "place " + std::to_string(k) + " " + std::to_string(k + 1) + "\n";
    return lines + "endvector\n";
}

// The direct path: the same meshes' triangles (and, with fringes, the fringe quads of their
// edges) transformed by the item's matrix times the frame's and written vertex by vertex.
void DrawDirect(const VectorSpriteData& data, const Matrix& frame, bool fringes, uint32_t colour) {
    for (const VectorDisplayItem& item : data.frames[0].items) {
        Matrix w;
        Matrix_Multiply(w, item.matrix, frame);
        const float* m = w.m;
        for (const VectorPart& p : data.items[static_cast<size_t>(item.item)].parts)
            for (const VectorMesh& mesh : p.meshes) {
                const std::vector<float>& v = mesh.fillVertices;
                const size_t n = mesh.fillTriangles.size() + (fringes ? mesh.fillEdges.size() * 3 : 0);
                Vertex16* out =
                    static_cast<Vertex16*>(GraphicsAllocVerts(PR_TRIANGLELIST, nullptr, 16, static_cast<int32_t>(n)));
                auto put = [&](uint16_t i, float shift) {
                    const float x = v[2 * i], y = v[2 * i + 1] + shift;
                    *out++ = Vertex16{x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13], g_DrawDepth, colour};
                };
                if (fringes)
                    for (size_t e = 0; e + 1 < mesh.fillEdges.size(); e += 2) {
                        const uint16_t a = mesh.fillEdges[e], b = mesh.fillEdges[e + 1];
                        const float fa = mesh.fillNormals[2 * a + 1], fb = mesh.fillNormals[2 * b + 1];
                        put(a, 0);
                        put(b, 0);
                        put(a, fa);
                        put(a, fa);
                        put(b, 0);
                        put(b, fb);
                    }
                for (uint16_t i : mesh.fillTriangles) put(i, 0);
            }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    Graphics_SetVertexBufferMethod(2);
    std::vector<uint8_t> block;
    std::string why;
    CDescReader reader(Description());
    if (!GameDesc_VectorBlock({"vector", "bench", "bounds=0,200,0,200"}, reader, &block, &why)) {
        std::fprintf(stderr, "bench_vector: %s\n", why.c_str());
        return 1;
    }
    CSprite sprite;
    VectorBlockError error;
    if (!sprite.LoadVectorData(block.data(), block.size(), 0, 0, &error)) {
        std::fprintf(stderr, "bench_vector: block at %llu: %s\n", static_cast<unsigned long long>(error.offset),
                     error.what.c_str());
        return 1;
    }
    Matrix frame;
    Matrix_Identity(frame);
    frame.m[0] = frame.m[5] = 0.05f * 2;
    frame.m[12] = 10;
    frame.m[13] = 20;
    bool over = false;
    std::printf("%-10s %12s %12s %12s %7s\n", "fringes", "vector ms", "direct ms", "triangles", "ratio");
    for (bool fringes : {false, true}) {
        g_SwfAA.enabled = fringes;
        const int64_t before = g_VectorDrawCounters.triangles;
        sprite.DrawVector(0, 0, 0, 10, 20, 2, 2, 0, 0xFFFFFF, 1);
        const int64_t triangles = g_VectorDrawCounters.triangles - before;
        GraphicsFlush();
        // Interleaved best-of runs: what the machine does meanwhile weighs on both alike.
        double vector = 1e300, direct = 1e300;
        for (int r = 0; r < runs; ++r) {
            vector = std::min(vector, bench::ThreadCpuSeconds([&] {
                                  sprite.DrawVector(0, 0, 0, 10, 20, 2, 2, 0, 0xFFFFFF, 1);
                                  GraphicsFlush();
                              }));
            direct = std::min(direct, bench::ThreadCpuSeconds([&] {
                                  DrawDirect(*sprite.vector, frame, fringes, 0xFF336699u);
                                  GraphicsFlush();
                              }));
        }
        const double ratio = vector / direct;
        over = over || ratio > 1.5;
        std::printf("%-10s %12.3f %12.3f %12lld %7.2f\n", fringes ? "on" : "off", vector * 1e3, direct * 1e3,
                    static_cast<long long>(triangles), ratio);
    }
    return over ? 1 : 0;
}
