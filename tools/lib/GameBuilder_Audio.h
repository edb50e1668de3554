// Sounds and audio groups for the game-file builder: the SOND, AGRP and AUDO chunks of the
// current audio system, the "audiogroup%d.dat" files of groups above 0 and the files of
// streamed sounds, both written beside the game file. Adding sounds turns the game options'
// new-audio bit (0x4) on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameBuilder;

struct SoundDesc {
    bool present = true;  // false: an empty slot (offset 0)
    std::string name;
    // 101 WAV in memory, 102 Ogg in memory, 103 Ogg decoded at load, 100 (or 1 to 99) streamed
    // from its own file, 0 a WAV in memory (older files).
    int32_t kind = 101;
    std::string extension = ".wav";
    std::string fileName;  // streamed sounds: the file written beside the game
    int32_t effects = 0;
    float volume = 1.0f;
    float pan = 0.0f;
    int32_t group = 0;
    std::string data;  // the file image (WAV or Ogg); empty: no data entry (index -1)
    // Writes this AUDO index instead of the one the builder assigns (bad-file tests).
    int32_t audoIndexOverride = INT32_MIN;
};

// Adds SOND, AUDO (group 0's data) and, when groups are given, AGRP; group g > 0 gets
// "audiogroup<g>.dat" beside the game. Streamed sounds (kinds 1 to 100) are written beside the
// game under their file name. False with a reason for a streamed sound without a file name.
// With `legacy` the chunks are the older system's (the new-audio bit off): WAV sounds go into
// AUDO, every other file (MP3, MIDI, Ogg) beside the game under its file name.
bool GameBuilder_AddAudio(CGameBuilder& builder, const std::vector<SoundDesc>& sounds,
                          const std::vector<std::string>& groups, std::string* error = nullptr, bool legacy = false);

// An "audiogroup%d.dat" image holding the given entries (a container head, "AUDO", its size, a
// count, offsets from the file's start, each to a length and the bytes).
std::string AudioGroupFile_Build(const std::vector<std::string>& entries);

// A 16-bit PCM WAV image of a sine tone (amplitude 0 to 1; every channel the same).
std::string Wav_Tone(double hz, double seconds, int32_t rate, int32_t channels, double amplitude = 0.5);
// A 16-bit PCM WAV image of notes played one after the other, each `noteSeconds` long.
std::string Wav_Melody(const std::vector<double>& hz, double noteSeconds, int32_t rate, double amplitude = 0.4);

// The description block:
//   sounds [legacy]                       (legacy: the older sound system's chunks)
//   audiogroup NAME                       (group 0 first, in id order)
//   sound NAME KIND [group=G] [volume=V] [file=NAME] [ext=TEXT] [index=N] [empty] [preload]
//         [tone=HZ,SECONDS,RATE,CHANNELS] [melody=RATE,SECONDS,HZ:HZ:...] [data=HOSTPATH]
//   end
// data= reads the image from a file of the machine that builds (relative to the working
// folder); a sound without data gets no entry. GameDesc_Parse registers it (idempotent).
void GameDesc_AddAudioDirectives();
