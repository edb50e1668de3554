// Skeleton sprites from the files the skeleton tool exports (its version-2 family), written here
// byte for byte as the tool writes them: an atlas that starts with a blank line, a page header
// (size, format, filter, repeat) and indented region fields (rotate, xy, size, split, pad, orig,
// offset, index), also with CR LF line ends; a JSON skeleton with its header, bones (one that does
// not inherit its parent's rotation), an IK constraint, slots (colours, an additive one, an empty
// one), two skins with region, mesh, weighted mesh and bounding-box attachments, events, and
// animations with Bezier, stepped and linear rotate keys that pass 360 degrees, translate and
// scale keys, attachment, colour, draw-order, IK, deform and event keys. The game loads them with
// sprite_add of the .json and through a sprite the game builder packs, reads back what the file
// says through the skeleton built-ins, and draws frames posed at known times whose pixels are read
// from a screen save.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "Png_Reader.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

// The page, 128 x 64 (colours 0xAARRGGBB, transparent elsewhere):
//   body    0,0 16x16 red
//   banner  16,0 16x32, stored turned: the 32 x 16 image has green, blue over yellow, magenta
//           quarters; turned on the page its top-right quarter (blue) is the stored top-left,
//           bottom-right (magenta) top-right, top-left (green) bottom-left, bottom-left (yellow)
//           bottom-right
//   shield  32,0 8x8 cyan: trimmed out of a 16 x 16 image, 8 from its left and 0 from its bottom
//   lamp/glow index 0 at 40,0 white, index 1 at 48,0 orange (8x8 each)
//   dot 56,0 teal; vane 64,0 brown; slider 72,0 pink; grow 80,0 olive; under 88,0 navy;
//   over 96,0 maroon; paint 104,0 white; staff 112,0 steel (8x8 each)
//   cloak   0,32 16x16 purple
const char kPageImage[] =
    "image lamplighter.png 128 64 colour=0x00000000\n"
    "rect lamplighter.png 0 0 16 16 0xFFFF0000\n"
    "rect lamplighter.png 16 0 8 16 0xFF0000FF\n"
    "rect lamplighter.png 24 0 8 16 0xFFFF00FF\n"
    "rect lamplighter.png 16 16 8 16 0xFF00FF00\n"
    "rect lamplighter.png 24 16 8 16 0xFFFFFF00\n"
    "rect lamplighter.png 32 0 8 8 0xFF00FFFF\n"
    "rect lamplighter.png 40 0 8 8 0xFFFFFFFF\n"
    "rect lamplighter.png 48 0 8 8 0xFFFF8000\n"
    "rect lamplighter.png 56 0 8 8 0xFF008080\n"
    "rect lamplighter.png 64 0 8 8 0xFF804000\n"
    "rect lamplighter.png 72 0 8 8 0xFFFF80C0\n"
    "rect lamplighter.png 80 0 8 8 0xFF808000\n"
    "rect lamplighter.png 88 0 8 8 0xFF000080\n"
    "rect lamplighter.png 96 0 8 8 0xFF800000\n"
    "rect lamplighter.png 104 0 8 8 0xFFFFFFFF\n"
    "rect lamplighter.png 112 0 8 8 0xFF4080C0\n"
    "rect lamplighter.png 0 32 16 16 0xFF8000FF\n";

std::string Region(const std::string& name, bool rotate, int x, int y, int w, int h, int ow, int oh, int offX, int offY,
                   int index, const std::string& extra = "") {
    auto pair = [](int a, int b) { return std::to_string(a) + ", " + std::to_string(b); };
    return name + "\n  rotate: " + (rotate ? "true" : "false") + "\n  xy: " + pair(x, y) + "\n  size: " + pair(w, h) +
           "\n" + extra + "  orig: " + pair(ow, oh) + "\n  offset: " + pair(offX, offY) +
           "\n  index: " + std::to_string(index) + "\n";
}

// The atlas as the tool writes it: a blank line, then the page and its regions.
std::string Atlas() {
    return "\nlamplighter.png\nsize: 128,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n" +
           Region("body", false, 0, 0, 16, 16, 16, 16, 0, 0, -1) +
           Region("banner", true, 16, 0, 32, 16, 32, 16, 0, 0, -1) +
           Region("shield", false, 32, 0, 8, 8, 16, 16, 8, 0, -1) +
           Region("lamp/glow", false, 40, 0, 8, 8, 8, 8, 0, 0, 0) +
           Region("lamp/glow", false, 48, 0, 8, 8, 8, 8, 0, 0, 1) + Region("dot", false, 56, 0, 8, 8, 8, 8, 0, 0, -1) +
           Region("vane", false, 64, 0, 8, 8, 8, 8, 0, 0, -1) + Region("slider", false, 72, 0, 8, 8, 8, 8, 0, 0, -1) +
           Region("grow", false, 80, 0, 8, 8, 8, 8, 0, 0, -1) + Region("under", false, 88, 0, 8, 8, 8, 8, 0, 0, -1) +
           Region("over", false, 96, 0, 8, 8, 8, 8, 0, 0, -1) +
           Region("paint", false, 104, 0, 8, 8, 8, 8, 0, 0, -1, "  split: 2, 2, 2, 2\n  pad: 1, 1, 1, 1\n") +
           Region("staff", false, 112, 0, 8, 8, 8, 8, 0, 0, -1) +
           Region("cloak", false, 0, 32, 16, 16, 16, 16, 0, 0, -1);
}

std::string CrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The skeleton, y up, in the tool's layout. Bone indices (for the weighted mesh): root 0, body 1,
// banner 2, guard 3, lamp 4, hem 5, collar 6, arm 7, stiff 8, vane 9, slider 10, grow 11,
// stack 12, easel 13, pointer 14, aim 15.
//
// Animation "wave" (1 s):
//   arm     rotate 0 -> 90 over the second, Bezier (0.25, 0.75, 0.5, 1): about 77.5 at 0.5
//   vane    rotate -285.3 (stepped) at 0, -311.9 at 0.25, 30 at 0.75: at 0.5 the shorter way
//           from -311.9 towards 30 is -320.95 (39.05 degrees), not -140.95
//   slider  translate (0, 0) -> (40, 20): (20, 10) at 0.5
//   grow    scale (1, 1) -> (3, 1): x twice the setup at 0.5
//   lamp    attachment "glow" at 0, "ember" from 0.4
//   paint   colour white -> blue: half-way at 0.5
//   draw order: from 0.4 "under" is drawn after "over"
//   event "clank" at 0.5
// Animation "rest" (2 s): IK, deform and a late key only.
const char kJson[] = R"({
"skeleton": { "hash": "Qm4rT8vLw2yZk7NcP1sXe9HdF0g", "spine": "2.1.27", "width": 260, "height": 120, "images": "./images/" },
"bones": [
	{ "name": "root" },
	{ "name": "body", "parent": "root", "length": 10, "y": 20 },
	{ "name": "banner", "parent": "root", "x": -40, "y": 20 },
	{ "name": "guard", "parent": "root", "x": 40, "y": 20 },
	{ "name": "lamp", "parent": "root", "x": 80, "y": 20 },
	{ "name": "hem", "parent": "root", "x": -80 },
	{ "name": "collar", "parent": "root", "x": -80, "y": 40 },
	{ "name": "arm", "parent": "root", "length": 30, "y": 60 },
	{ "name": "stiff", "parent": "arm", "length": 16, "x": 30, "inheritScale": false, "inheritRotation": false },
	{ "name": "vane", "parent": "root", "length": 20, "x": -40, "y": 80 },
	{ "name": "slider", "parent": "root", "x": 60, "y": 60 },
	{ "name": "grow", "parent": "root", "x": 100, "y": 60, "scaleX": 1, "scaleY": 1 },
	{ "name": "stack", "parent": "root", "x": -80, "y": 60 },
	{ "name": "easel", "parent": "root", "x": 120, "y": 20 },
	{ "name": "pointer", "parent": "root", "length": 10, "x": -100, "y": 100 },
	{ "name": "aim", "parent": "root", "x": -90, "y": 110 }
],
"ik": [
	{ "name": "point", "bones": [ "pointer" ], "target": "aim", "mix": 1, "bendPositive": true }
],
"slots": [
	{ "name": "cloak", "bone": "hem", "attachment": "cloak" },
	{ "name": "body", "bone": "body", "attachment": "body" },
	{ "name": "banner", "bone": "banner", "attachment": "banner" },
	{ "name": "guard", "bone": "guard", "attachment": "shield" },
	{ "name": "lamp", "bone": "lamp", "color": "ffffffff", "attachment": "glow", "additive": true },
	{ "name": "under", "bone": "stack", "attachment": "under" },
	{ "name": "over", "bone": "stack", "attachment": "over" },
	{ "name": "dot", "bone": "arm", "attachment": "dot" },
	{ "name": "staff", "bone": "stiff", "attachment": "staff" },
	{ "name": "vane", "bone": "vane", "attachment": "vanetip" },
	{ "name": "slider", "bone": "slider", "attachment": "slider" },
	{ "name": "grow", "bone": "grow", "attachment": "grow" },
	{ "name": "paint", "bone": "easel", "color": "ffffffff", "attachment": "paint" },
	{ "name": "hitbox", "bone": "root", "attachment": "hitbox" },
	{ "name": "spare", "bone": "root" }
],
"skins": {
	"default": {
		"banner": {
			"banner": { "width": 32, "height": 16 }
		},
		"body": {
			"body": { "rotation": 90, "width": 16, "height": 16 }
		},
		"cloak": {
			"cloak": {
				"type": "skinnedmesh",
				"uvs": [ 0, 1, 1, 1, 1, 0, 0, 0 ],
				"triangles": [ 0, 1, 2, 2, 3, 0 ],
				"vertices": [ 1, 5, -8, 0, 1, 1, 5, 8, 0, 1, 2, 5, 8, 10, 0.5, 6, 8, 10, 0.5, 2, 5, -8, 10, 0.5, 6, -8, 10, 0.5 ],
				"hull": 4,
				"edges": [ 0, 2, 2, 4, 4, 6, 0, 6 ],
				"width": 16,
				"height": 16
			}
		},
		"dot": {
			"dot": { "x": 30, "width": 8, "height": 8 }
		},
		"grow": {
			"grow": { "width": 8, "height": 8 }
		},
		"guard": {
			"shield": { "width": 16, "height": 16 }
		},
		"hitbox": {
			"hitbox": { "type": "boundingbox", "vertices": [ -20, 0, 20, 0, 20, 40, -20, 40 ] }
		},
		"lamp": {
			"ember": { "path": "body", "width": 8, "height": 8 },
			"glow": { "path": "lamp/glow", "width": 8, "height": 8 }
		},
		"over": {
			"over": { "x": 2, "width": 8, "height": 8 }
		},
		"paint": {
			"paint": { "width": 8, "height": 8 }
		},
		"slider": {
			"slider": { "width": 8, "height": 8 }
		},
		"staff": {
			"staff": { "x": 16, "width": 16, "height": 6 }
		},
		"under": {
			"under": { "x": -2, "width": 8, "height": 8 }
		},
		"vane": {
			"vanetip": { "path": "vane", "x": 20, "scaleX": 1, "scaleY": 1, "width": 8, "height": 8 }
		}
	},
	"winter": {
		"body": {
			"body": {
				"type": "mesh",
				"path": "shield",
				"uvs": [ 0, 1, 1, 1, 1, 0, 0, 0 ],
				"triangles": [ 1, 2, 3, 1, 3, 0 ],
				"vertices": [ -8, -8, 8, -8, 8, 8, -8, 8 ],
				"hull": 4,
				"width": 16,
				"height": 16
			}
		}
	}
},
"events": {
	"clank": { "int": 3, "float": 0.25, "string": "iron" }
},
"animations": {
	"wave": {
		"slots": {
			"lamp": {
				"attachment": [
					{ "time": 0, "name": "glow" },
					{ "time": 0.4, "name": "ember" }
				]
			},
			"paint": {
				"color": [
					{ "time": 0, "color": "ffffffff" },
					{ "time": 1, "color": "0000ffff" }
				]
			}
		},
		"bones": {
			"arm": {
				"rotate": [
					{ "time": 0, "angle": 0, "curve": [ 0.25, 0.75, 0.5, 1 ] },
					{ "time": 1, "angle": 90 }
				]
			},
			"vane": {
				"rotate": [
					{ "time": 0, "angle": -285.3, "curve": "stepped" },
					{ "time": 0.25, "angle": -311.9 },
					{ "time": 0.75, "angle": 30 }
				]
			},
			"slider": {
				"translate": [
					{ "time": 0, "x": 0, "y": 0 },
					{ "time": 1, "x": 40, "y": 20 }
				]
			},
			"grow": {
				"scale": [
					{ "time": 0, "x": 1, "y": 1 },
					{ "time": 1, "x": 3, "y": 1 }
				]
			}
		},
		"events": [
			{ "time": 0.5, "name": "clank", "int": 7, "float": 1.5, "string": "gold" }
		],
		"drawOrder": [
			{
				"time": 0.4,
				"offsets": [
					{ "slot": "under", "offset": 1 }
				]
			}
		]
	},
	"rest": {
		"bones": {
			"body": {
				"rotate": [
					{ "time": 0, "angle": 0 },
					{ "time": 2, "angle": 0 }
				]
			}
		},
		"ik": {
			"point": [
				{ "time": 0, "mix": 1, "bendPositive": true },
				{ "time": 1, "mix": 0.5, "bendPositive": false }
			]
		},
		"ffd": {
			"winter": {
				"body": {
					"body": [
						{ "time": 0 },
						{ "time": 1, "offset": 2, "vertices": [ 1, 1, 1, 1 ] }
					]
				}
			}
		}
	}
}
}
)";

std::string FileBlock(const std::string& name, const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return "file " + name + "\n" + t + "\nend\n";
}

std::string G(const std::string& name) { return Var("global.$" + name); }
std::string Str(const std::string& value) { return Call("string", {value}); }
std::string SpriteAdd(const std::string& file) {
    return Call("sprite_add", {Text(file), Num(1), Num(0), Num(0), Num(0), Num(0)});
}

// How the game gets its skeleton sprite.
enum class Source { FilesLf, FilesCrLf, Builder };

// A game in a 320 x 240 window on black whose room code puts the skeleton sprite in global.spr
// (`source`) and runs `roomCode`, with the code entries `entries`, the objects `objects` after the
// controller and the instances `instances`; the frame after step 1 is saved in step 2 and the game
// ends. The skeleton files stand beside the game as the tool wrote them.
std::unique_ptr<GameFolder> MakeGame(const std::string& name, Source source, const std::string& roomCode,
                                     const std::string& entries, const std::string& objects,
                                     const std::string& instances) {
    std::string sprite;
    if (source == Source::Builder) sprite = "sprite spr_lamp 64 64 skeleton=lamplighter.json\n";
    const std::string spriteCode =
        source == Source::Builder
            ? Num(0)
            : SpriteAdd(source == Source::FilesCrLf ? "dos/lamplighter.json" : "lamplighter.json");
    const std::string code =
        Entry("ctl_step", Increment("steps") +
                              IfGlobal("steps", 2, Do("screen_save", {Text("shot.png")}) + Do("game_end"), "save")) +
        Entry("room_code", Set("global.$steps", Num(0)) + Set("global.$updates", Num(0)) +
                               Set("global.$spr", spriteCode) + roomCode) +
        entries;
    auto folder = std::make_unique<GameFolder>(
        "format 16\nname \"" + name +
        "\"\nwindow 320 240\nwindow_colour 0x000000\nvariable global steps slot=0\nvariable global spr slot=1\n"
        "variable global updates slot=2\nvariable global l slot=3\nvariable global m slot=4\n" +
        (source == Source::Builder ? FileBlock("lamplighter.json", kJson) + FileBlock("lamplighter.atlas", Atlas())
                                   : std::string()) +
        "graphics\n" + kPageImage + sprite + "end\ncode\n" + code +
        "end\nobjects\nobject obj_ctl depth=100\n  event step normal code=ctl_step\n" + objects +
        "end\nrooms\nroom first width=320 height=240 colour=0 creation=room_code\n  instance obj_ctl 0 0\n" +
        instances + "end\nroom_order first\n");
    // The tool's files, written as they come: the atlas starts with its blank line.
    runner_test::WriteText(folder->GameDir() + "/lamplighter.json", kJson);
    runner_test::WriteText(folder->GameDir() + "/lamplighter.atlas", Atlas());
    if (source == Source::FilesCrLf) {
        std::filesystem::create_directories(folder->GameDir() + "/dos");
        runner_test::WriteText(folder->GameDir() + "/dos/lamplighter.json", CrLf(kJson));
        runner_test::WriteText(folder->GameDir() + "/dos/lamplighter.atlas", CrLf(Atlas()));
        std::filesystem::copy_file(folder->GameDir() + "/lamplighter.png", folder->GameDir() + "/dos/lamplighter.png");
    }
    return folder;
}

const char* SourceName(Source s) {
    return s == Source::FilesLf ? "sprite_add of the tool's files"
                                : (s == Source::FilesCrLf ? "sprite_add of the files with CR LF line ends"
                                                          : "a sprite the game builder packs");
}

// The parts of "key value" lines.
double ValueOf(const std::vector<std::string>& lines, const std::string& key, bool* found) {
    for (const std::string& line : lines)
        if (line.rfind(key + " ", 0) == 0) {
            *found = true;
            return std::atof(line.c_str() + key.size() + 1);
        }
    *found = false;
    return 0;
}
std::string TextOf(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines)
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return "(missing)";
}

// The difference of two angles in degrees, brought into -180..180.
double AngleDiff(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// Prints "tag value".
std::string Line(const std::string& tag, const std::string& value) { return Show(Sum(Text(tag + " "), Str(value))); }

// Prints the bone's state value under "bone.key".
std::string BoneValue(const std::string& bone, const std::string& key) {
    return Set("global.$m", Call("ds_map_create")) + Do("skeleton_bone_state_get", {Text(bone), G("m")}) +
           Line(bone + "." + key, Call("ds_map_find_value", {G("m"), Text(key)}));
}

// Decodes 8-digit RRGGBBAA.
void Channels(const std::string& rgba, int c[4]) {
    for (int i = 0; i < 4; ++i) c[i] = rgba.size() == 8 ? std::stoi(rgba.substr(2 * i, 2), nullptr, 16) : -1;
}

// What the file says, through the built-ins: the lists, the animations and their lengths, the
// skin, the slots, the bounding polygon, and the bones of an instance of obj_show posed at frame
// 15 (half a second at 30 frames a second): a Bezier key midway, a rotation the shorter way round
// past 360, translate and scale keys, a bone that keeps its own rotation under a turned parent and
// an IK bone pointing at its target. The animation's event key and deform keys load with it; the
// one draw of the instance raises its Animation Update event once. `entries` and `events` give
// obj_show the code that draws it in the frame after step 1 and prints `ReadOut()` after that.
std::string ReadOut() {
    return Line("updates", G("updates")) + Line("current animation", Call("skeleton_animation_get")) +
           Line("wave lasts", Call("skeleton_animation_get_duration", {Text("wave")})) +
           Line("rest lasts", Call("skeleton_animation_get_duration", {Text("rest")})) +
           Line("skin", Call("skeleton_skin_get", {Num(0), Num(0)})) +
           Line("lamp holds", Call("skeleton_attachment_get", {Text("lamp"), Num(0)})) + BoneValue("arm", "angle") +
           BoneValue("vane", "angle") + BoneValue("slider", "x") + BoneValue("slider", "y") +
           BoneValue("grow", "xscale") + BoneValue("grow", "yscale") + BoneValue("stiff", "worldAngle") +
           BoneValue("arm", "worldAngle") + BoneValue("pointer", "worldAngle") +
           // A collision test refreshes the instance's box from the bounding polygon.
           Line("hit inside", Sum(Call("collision_point", {Num(150), Num(180), Num(1), Num(1), Num(0)}), Num(4))) +
           Line("hit outside", Sum(Call("collision_point", {Num(150), Num(150), Num(1), Num(1), Num(0)}), Num(4))) +
           Line("bbox_left", Var("self.$bbox_left")) + Line("bbox_top", Var("self.$bbox_top")) +
           Line("bbox_right", Var("self.$bbox_right")) + Line("bbox_bottom", Var("self.$bbox_bottom"));
}

void ExpectWhatTheFileSays(const std::string& entries, const std::string& events) {
    const std::string lists = Set("global.$l", Call("ds_list_create")) +
                              Do("skeleton_animation_list", {G("spr"), G("l")}) +
                              Line("animations", Sum(Sum(Call("ds_list_find_value", {G("l"), Num(0)}), Text(",")),
                                                     Call("ds_list_find_value", {G("l"), Num(1)}))) +
                              Line("animation count", Call("ds_list_size", {G("l")})) +
                              Set("global.$l", Call("ds_list_create")) + Do("skeleton_skin_list", {G("spr"), G("l")}) +
                              Line("skins", Sum(Sum(Call("ds_list_find_value", {G("l"), Num(0)}), Text(",")),
                                                Call("ds_list_find_value", {G("l"), Num(1)}))) +
                              Set("global.$l", Call("ds_list_create")) + Do("skeleton_slot_data", {G("spr"), G("l")}) +
                              Line("slot count", Call("ds_list_size", {G("l")}));
    auto slot = [](int i) {
        const std::string map = Call("ds_list_find_value", {G("l"), Num(i)});
        auto key = [&](const char* k) { return Call("ds_map_find_value", {map, Text(k)}); };
        return Line("slot " + std::to_string(i),
                    Sum(Sum(Sum(Sum(key("name"), Text(" ")), key("bone")), Text(" ")), key("attachment")));
    };
    const std::string roomCode = Line("sprite", Call("sprite_exists", {G("spr")})) +
                                 Line("frames", Call("sprite_get_number", {G("spr")})) + lists + slot(0) + slot(4) +
                                 slot(8) + slot(14) + Do("instance_create", {Num(160), Num(200), Num(1)});
    for (const Source source : {Source::FilesLf, Source::FilesCrLf, Source::Builder}) {
        SCOPED_TRACE(SourceName(source));
        const std::string objects =
            "object obj_show\n  event create code=show_create\n  event other animation_update code=show_update\n" +
            events;
        const std::string create =
            Entry("show_create", Set("self.$sprite_index", G("spr")) + Set("self.$image_speed", Num(0)) +
                                     Set("self.$image_index", Num(15))) +
            Entry("show_update", Increment("updates"));
        std::unique_ptr<GameFolder> folder(MakeGame("E2ESkelData", source, roomCode, create + entries, objects, ""));
        const RunResult r = folder->Start({{}, {}, {}, false});
        EXPECT_EQ(r.exitCode, 0) << r.err << folder->Output() << folder->RunnerLog();
        const std::vector<std::string> lines = Lines(folder->Output());
        const std::string all = folder->Output() + "\n" + folder->RunnerLog();
        EXPECT_EQ(TextOf(lines, "sprite"), "1") << all;
        EXPECT_EQ(TextOf(lines, "frames"), "2147483647") << all;
        EXPECT_EQ(TextOf(lines, "animations"), "wave,rest") << all;
        EXPECT_EQ(TextOf(lines, "animation count"), "2") << all;
        EXPECT_EQ(TextOf(lines, "skins"), "default,winter") << all;
        EXPECT_EQ(TextOf(lines, "slot count"), "15") << all;
        EXPECT_EQ(TextOf(lines, "slot 0"), "cloak hem cloak") << all;
        EXPECT_EQ(TextOf(lines, "slot 4"), "lamp lamp glow") << all;
        EXPECT_EQ(TextOf(lines, "slot 8"), "staff stiff staff") << all;
        EXPECT_EQ(TextOf(lines, "slot 14"), "spare root (none)") << all;
        if (source != Source::Builder) {
            // Loading from files names the atlas's first region and page.
            const std::string log = folder->RunnerLog();
            EXPECT_NE(log.find("First region name: body, x: 0, y: 0\n"), std::string::npos) << log;
            EXPECT_NE(log.find("First page name: lamplighter.png, size: 128, 64\n"), std::string::npos) << log;
            EXPECT_NE(log.find("Default skin name: default\n"), std::string::npos) << log;
        }
        // The instance drawn once at frame 15.
        EXPECT_EQ(TextOf(lines, "updates"), "1") << all;
        EXPECT_EQ(TextOf(lines, "current animation"), "wave") << all;
        EXPECT_EQ(TextOf(lines, "wave lasts"), "1") << all;
        EXPECT_EQ(TextOf(lines, "rest lasts"), "2") << all;
        EXPECT_EQ(TextOf(lines, "skin"), "default") << all;
        EXPECT_EQ(TextOf(lines, "lamp holds"), "ember") << all;
        struct Angle {
            const char* key;
            double expected, tolerance;
        };
        // The Bezier key's sampled curve gives 77.46 at half-way (the exact curve 77.50; a
        // linear key would give 45).
        const Angle angles[] = {{"arm.angle", 77.46, 1.0},
                                {"vane.angle", 39.05, 0.2},
                                {"arm.worldAngle", 77.46, 1.0},
                                {"stiff.worldAngle", 0, 0.2},
                                {"pointer.worldAngle", 45, 0.5}};
        for (const Angle& a : angles) {
            bool found = false;
            const double v = ValueOf(lines, a.key, &found);
            EXPECT_TRUE(found) << a.key << "\n" << all;
            EXPECT_NEAR(AngleDiff(v, a.expected), 0, a.tolerance) << a.key << " " << v;
        }
        struct Value {
            const char* key;
            double expected;
        };
        const Value values[] = {{"slider.x", 80}, {"slider.y", 70}, {"grow.xscale", 2}, {"grow.yscale", 1}};
        for (const Value& v : values) {
            bool found = false;
            EXPECT_NEAR(ValueOf(lines, v.key, &found), v.expected, 0.02) << v.key << "\n" << all;
            EXPECT_TRUE(found) << v.key;
        }
        // The bounding polygon (-20, 0)-(20, 40), y up, at (160, 200).
        EXPECT_EQ(TextOf(lines, "bbox_left") + " " + TextOf(lines, "bbox_top") + " " + TextOf(lines, "bbox_right") +
                      " " + TextOf(lines, "bbox_bottom"),
                  "140 160 180 200")
            << all;
        EXPECT_NE(TextOf(lines, "hit inside"), "0") << all;
        EXPECT_EQ(TextOf(lines, "hit outside"), "0") << all;
    }
}

}  // namespace

// Drawn by default in the frame after step 1 and read at the begin step of step 2.
TEST(Skeleton_ToolFiles_EndToEnd, TheBuiltinsAnswerWhatTheToolsFilesSay) {
    ExpectWhatTheFileSays(Entry("show_read", IfGlobal("steps", 1, ReadOut(), "first")),
                          "  event step begin code=show_read\n");
}

// Drawn with draw_self in its draw event, which poses the instance's own skeleton, and read right
// after.
TEST(Skeleton_ToolFiles_EndToEnd, DrawSelfPosesTheInstancesOwnSkeleton) {
    ExpectWhatTheFileSays(Entry("show_draw", IfGlobal("steps", 1, Do("draw_self") + ReadOut(), "first")),
                          "  event draw normal code=show_draw\n");
}

// Frames posed at 0 and at half a second (draw_skeleton_time), drawn at (120, 110) and (120, 230),
// read back from a screen save: the stored-turned region upright with its quarters in place, the
// trimmed region in its corner of the untrimmed size, the first frame of an indexed region, the
// weighted mesh where the weights put its vertices, and at half a second the Bezier-curved arm,
// the shorter way round of the vane, the translated and scaled bones, the attachment and colour
// keys, the draw-order key and the bone that does not turn with its parent.
TEST(Skeleton_ToolFiles_EndToEnd, PosedFramesDrawWhereTheFileAndTheKeysPutThem) {
    const std::string draw =
        Entry("show_draw", Do("draw_skeleton_time", {G("spr"), Text("wave"), Text(""), Real(0), Num(120), Num(110),
                                                     Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)}) +
                               Do("draw_skeleton_time", {G("spr"), Text("wave"), Text(""), Real(0.5), Num(120),
                                                         Num(230), Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)}));
    const std::string objects = "object obj_show\n  event draw normal code=show_draw\n";
    struct Probe {
        const char* why;
        int x, y;
        const char* rgba;
    };
    const char *red = "ff0000ff", *green = "00ff00ff", *blue = "0000ffff", *yellow = "ffff00ff", *magenta = "ff00ffff",
               *cyan = "00ffffff", *white = "ffffffff", *teal = "008080ff", *brown = "804000ff", *pink = "ff80c0ff",
               *olive = "808000ff", *navy = "000080ff", *maroon = "800000ff", *steel = "4080c0ff", *purple = "8000ffff",
               *black = "000000ff";
    // Screen = (120 + x, origin y - y) for a point (x, y) of the skeleton, y up.
    const Probe probes[] = {
        // At time 0, origin (120, 110).
        {"the body region", 120, 90, red},
        {"the turned region's top-left quarter", 72, 86, green},
        {"the turned region's top-right quarter", 88, 86, blue},
        {"the turned region's bottom-left quarter", 72, 94, yellow},
        {"the turned region's bottom-right quarter", 88, 94, magenta},
        {"the trimmed region in the bottom-right quarter of its 16 x 16", 164, 94, cyan},
        {"nothing in the trimmed region's top-right quarter", 164, 86, black},
        {"nothing in the trimmed region's bottom-left quarter", 156, 94, black},
        {"nothing in the trimmed region's top-left quarter", 156, 86, black},
        {"an indexed region: its first frame", 200, 90, white},
        {"the weighted mesh: the bottom edge on hem", 40, 105, purple},
        {"the weighted mesh: the top edge half-way between hem and collar", 40, 85, purple},
        {"the weighted mesh: nothing above its top edge", 40, 70, black},
        {"the arm at 0 degrees", 150, 50, teal},
        {"the stiff bone's staff at the arm's tip", 166, 50, steel},
        {"the vane at -285.3 degrees", 85, 10, brown},
        {"the slider at its setup place", 180, 50, pink},
        {"the grown bone at its setup scale", 220, 50, olive},
        {"the grown bone at its setup scale: 8 wide", 226, 50, black},
        {"setup draw order: over on top of under", 40, 50, maroon},
        {"under alone", 36, 50, navy},
        {"over alone", 44, 50, maroon},
        {"the paint at its white key", 240, 90, white},
        // At half a second, origin (120, 230).
        {"the body region", 120, 210, red},
        {"the turned region's top-left quarter", 72, 206, green},
        {"the turned region's bottom-right quarter", 88, 214, magenta},
        {"the trimmed region", 164, 214, cyan},
        {"the attachment key: ember (the body's region) in the lamp", 200, 210, red},
        {"the weighted mesh", 40, 205, purple},
        {"the arm at the Bezier key's 77.46 degrees: its tip", 126, 140, teal},
        {"the arm is not at the linear 45 degrees", 141, 149, black},
        {"the staff keeps its own rotation at the arm's tip", 146, 140, steel},
        {"the vane the shorter way round, at 39.05 degrees", 95, 137, brown},
        {"the vane is not the long way round, at 219.05 degrees", 64, 162, black},
        {"the slider moved by (20, 10)", 200, 160, pink},
        {"the slider left its setup place", 180, 170, black},
        {"the grown bone at twice its width", 226, 170, olive},
        {"the draw-order key: under now on top of over", 40, 170, navy},
    };
    for (const Source source : {Source::FilesLf, Source::FilesCrLf, Source::Builder}) {
        SCOPED_TRACE(SourceName(source));
        std::unique_ptr<GameFolder> folder(
            MakeGame("E2ESkelPose", source, "", draw, objects, "  instance obj_show 0 0\n"));
        const RunResult r = folder->Start({{}, {}, {}, false});
        EXPECT_EQ(r.exitCode, 0) << r.err << folder->Output() << folder->RunnerLog();
        const PngPixels shot = ReadPng(folder->Data() + "/korvane/E2ESkelPose/shot.png");
        EXPECT_EQ(shot.width, 320) << folder->Output() << folder->RunnerLog();
        if (shot.width != 320) continue;
        for (const Probe& p : probes) EXPECT_EQ(shot.At(p.x, p.y), p.rgba) << p.why << " at " << p.x << ", " << p.y;
        // The colour key half-way from white to blue: red and green about 127.
        int c[4];
        Channels(shot.At(240, 210), c);
        EXPECT_NEAR(c[0], 127, 3) << shot.At(240, 210);
        EXPECT_NEAR(c[1], 127, 3) << shot.At(240, 210);
        EXPECT_EQ(c[2], 255) << shot.At(240, 210);
    }
}
