// The routines of the graphics family's image built-ins: sprites, backgrounds and tiles, surfaces
// and textures (the family's table names them in its fixed order).
#pragma once

#include <cstdint>

#include "data/Buffer.h"

// Pointers need no more than this, but data/Buffer.h is included in full because
// Images_BufferSurfaceHooks returns its structure by value, and a caller needs the complete type
// for that.
struct RValue;
class CInstance;

// Has the same parameter list as the macros of the shape and skeleton headers, so functions from
// all three fit one pointer type. The headers use different macro names and undefine them at the
// end, so one source file can include them in any order without a redefinition.
#define KORVANE_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// Sprites, backgrounds and tiles.
KORVANE_BUILTIN(F_DrawSelf);
KORVANE_BUILTIN(F_DrawSprite);
KORVANE_BUILTIN(F_DrawSpriteExt);
// Has no counterpart among the background and surface prototypes, whose other drawing variants
// match those of sprites.
KORVANE_BUILTIN(F_DrawSpritePos);
KORVANE_BUILTIN(F_DrawSpriteStretched);
KORVANE_BUILTIN(F_DrawSpriteStretchedExt);
KORVANE_BUILTIN(F_DrawSpritePart);
KORVANE_BUILTIN(F_DrawSpritePartExt);
KORVANE_BUILTIN(F_DrawSpriteGeneral);
KORVANE_BUILTIN(F_DrawSpriteTiled);
KORVANE_BUILTIN(F_DrawSpriteTiledExt);
// Backgrounds (Function_Tiles.cpp).
KORVANE_BUILTIN(F_DrawBackground);
// The nine background variants from F_DrawBackground to F_DrawBackgroundTiledExt come in the same
// order as the nine surface variants further down. Keep the two runs parallel when adding one.
KORVANE_BUILTIN(F_DrawBackgroundExt);
KORVANE_BUILTIN(F_DrawBackgroundStretched);
KORVANE_BUILTIN(F_DrawBackgroundStretchedExt);
KORVANE_BUILTIN(F_DrawBackgroundPart);
KORVANE_BUILTIN(F_DrawBackgroundPartExt);
KORVANE_BUILTIN(F_DrawBackgroundGeneral);
KORVANE_BUILTIN(F_DrawBackgroundTiled);
KORVANE_BUILTIN(F_DrawBackgroundTiledExt);
// Tiles of the current room (Function_Tiles.cpp), in the family's order.
KORVANE_BUILTIN(F_TileGetX);
KORVANE_BUILTIN(F_TileGetY);
KORVANE_BUILTIN(F_TileGetLeft);
KORVANE_BUILTIN(F_TileGetTop);
KORVANE_BUILTIN(F_TileGetWidth);
KORVANE_BUILTIN(F_TileGetHeight);
KORVANE_BUILTIN(F_TileGetDepth);
KORVANE_BUILTIN(F_TileGetVisible);
KORVANE_BUILTIN(F_TileGetXScale);
KORVANE_BUILTIN(F_TileGetYScale);
KORVANE_BUILTIN(F_TileGetBlend);
KORVANE_BUILTIN(F_TileGetAlpha);
KORVANE_BUILTIN(F_TileGetBackground);
// Setters do not pair one to one with the getters above: thirteen getters stand against eight
// setters. F_TileSetPosition, for example, faces F_TileGetX and F_TileGetY, and F_TileSetScale
// faces the two scale getters.
KORVANE_BUILTIN(F_TileSetVisible);
KORVANE_BUILTIN(F_TileSetBackground);
KORVANE_BUILTIN(F_TileSetRegion);
KORVANE_BUILTIN(F_TileSetPosition);
KORVANE_BUILTIN(F_TileSetDepth);
KORVANE_BUILTIN(F_TileSetScale);
KORVANE_BUILTIN(F_TileSetBlend);
KORVANE_BUILTIN(F_TileSetAlpha);
KORVANE_BUILTIN(F_TileGetCount);
KORVANE_BUILTIN(F_TileGetId);
// Differs from F_TileGetIdsAtDepth in name only as far as the compiler can tell: both share the
// macro's parameter list, so swapping them in a table would compile without complaint.
KORVANE_BUILTIN(F_TileGetIds);
KORVANE_BUILTIN(F_TileGetIdsAtDepth);
KORVANE_BUILTIN(F_TileAdd);
KORVANE_BUILTIN(F_TileExists);
KORVANE_BUILTIN(F_TileDelete);
KORVANE_BUILTIN(F_TileLayerHide);
KORVANE_BUILTIN(F_TileLayerShow);
KORVANE_BUILTIN(F_TileLayerDelete);
KORVANE_BUILTIN(F_TileLayerShift);
KORVANE_BUILTIN(F_TileLayerFind);
KORVANE_BUILTIN(F_TileLayerDeleteAt);
KORVANE_BUILTIN(F_TileLayerDepth);

// Surfaces.
KORVANE_BUILTIN(F_SurfaceCreate);
KORVANE_BUILTIN(F_SurfaceCreateExt);
KORVANE_BUILTIN(F_SurfaceResize);
KORVANE_BUILTIN(F_SurfaceFree);
KORVANE_BUILTIN(F_SurfaceExists);
KORVANE_BUILTIN(F_SurfaceGetWidth);
KORVANE_BUILTIN(F_SurfaceGetHeight);
// Sits with the surfaces, while the texture getters of sprites, backgrounds and fonts are in the
// texture block below.
KORVANE_BUILTIN(F_SurfaceGetTexture);
KORVANE_BUILTIN(F_SurfaceSetTarget);
KORVANE_BUILTIN(F_SurfaceSetTargetExt);
KORVANE_BUILTIN(F_SurfaceResetTarget);
KORVANE_BUILTIN(F_DrawSurface);
KORVANE_BUILTIN(F_DrawSurfaceExt);
KORVANE_BUILTIN(F_DrawSurfaceStretched);
KORVANE_BUILTIN(F_DrawSurfaceStretchedExt);
KORVANE_BUILTIN(F_DrawSurfacePart);
KORVANE_BUILTIN(F_DrawSurfacePartExt);
KORVANE_BUILTIN(F_DrawSurfaceGeneral);
KORVANE_BUILTIN(F_DrawSurfaceTiled);
KORVANE_BUILTIN(F_DrawSurfaceTiledExt);
KORVANE_BUILTIN(F_SurfaceSave);
KORVANE_BUILTIN(F_SurfaceSavePart);
KORVANE_BUILTIN(F_SurfaceGetPixel);
KORVANE_BUILTIN(F_SurfaceGetPixelExt);
KORVANE_BUILTIN(F_SurfaceCopy);
KORVANE_BUILTIN(F_SurfaceCopyPart);

// Textures.
KORVANE_BUILTIN(F_SpriteGetUVs);
// Sprites, backgrounds and fonts have a UV row and a texture row here, in the same order in both
// groups.
KORVANE_BUILTIN(F_BackgroundGetUVs);
KORVANE_BUILTIN(F_FontGetUVs);
KORVANE_BUILTIN(F_SpriteGetTexture);
KORVANE_BUILTIN(F_BackgroundGetTexture);
KORVANE_BUILTIN(F_FontGetTexture);
KORVANE_BUILTIN(F_TextureExists);
KORVANE_BUILTIN(F_TextureSetInterpolation);
KORVANE_BUILTIN(F_TextureSetInterpolationExt);
KORVANE_BUILTIN(F_TextureSetBlending);
KORVANE_BUILTIN(F_TextureSetRepeat);
KORVANE_BUILTIN(F_TextureSetRepeatExt);
KORVANE_BUILTIN(F_TextureGetWidth);
KORVANE_BUILTIN(F_TextureGetHeight);
KORVANE_BUILTIN(F_TexturePreload);
KORVANE_BUILTIN(F_TextureSetPriority);
// The macro is undefined right after this, so a new prototype has to go above that point.
KORVANE_BUILTIN(F_ShaderEnableCornerId);

#undef KORVANE_BUILTIN

// The buffer built-ins' surface transfers (buffer_get_surface, buffer_set_surface).
BufferSurfaceHooks Images_BufferSurfaceHooks();
