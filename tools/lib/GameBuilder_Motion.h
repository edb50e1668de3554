// Paths and time lines for the game-file builder: the PATH and TMLN chunks laid out as the
// runner reads them, and the description blocks "paths" and "timelines" that make them:
//
//   paths                               timelines
//   path NAME [smooth] [open] [precision=N]   timeline NAME
//     point X Y [SPEED]                   moment TIME CODE_INDEX
//   path -          (an empty slot)     timeline -
//   end                                 end
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameBuilder;

struct PathDesc {
    bool present = true;
    std::string name;
    int32_t kind = 0;
    bool closed = true;
    int32_t precision = 4;
    struct Point {
        float x, y, speed;
    };
    std::vector<Point> points;
};

struct TimelineDesc {
    bool present = true;
    std::string name;
    struct Moment {
        int32_t time;
        int32_t codeIndex;
    };
    std::vector<Moment> moments;
};

void GameBuilder_AddPaths(CGameBuilder& builder, const std::vector<PathDesc>& paths);
void GameBuilder_AddTimelines(CGameBuilder& builder, const std::vector<TimelineDesc>& timelines);
// Registers the "paths" and "timelines" blocks of the description (once).
void GameDesc_AddMotionDirectives();
