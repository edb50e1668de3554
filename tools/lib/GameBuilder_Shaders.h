// Shaders for the game-file builder: the SHDR chunk laid out as the runner reads it, and the
// description block "shaders" that makes it:
//
//   shaders
//   shader NAME [kind=N] [version=V] [blobs=N] [attributes=A,B]
//   vertex                 the HLSL vertex program (source 5), its lines up to "endvertex"
//   ...
//   endvertex
//   pixel                  the HLSL pixel program (source 6), up to "endpixel"
//   ...
//   endpixel
//   shader -               an empty slot (record offset 0)
//   end
//
// version=V writes an extended record of that version (0 to 2): from version 1 four blobs of
// N bytes each (blobs=N, 0 by default: no blob), from version 2 two more offsets (to the name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameBuilder;

struct ShaderDesc {
    bool present = true;
    std::string name;
    int32_t kind = 2;
    int32_t version = -1;  // -1: a plain record
    uint32_t blobBytes = 0;
    std::string vertex, pixel;
    std::vector<std::string> attributes;
};

void GameBuilder_AddShaders(CGameBuilder& builder, const std::vector<ShaderDesc>& shaders);
// Registers the "shaders" block of the description (once).
void GameDesc_AddShaderDirectives();
