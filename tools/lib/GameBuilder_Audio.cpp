/*
 * Puts a game's sounds into a CGameBuilder, either from SoundDesc records or from a "sounds" block
 * of a game description. SoundsBlock parses the block, makes tones and melodies as WAV images,
 * encodes them as Ogg where the extension asks for it, and hands the list to GameBuilder_AddAudio.
 * That function first decides where each sound's bytes go (a file beside the game, the game file
 * or an audio group file) and then writes the records, which need the resulting entry numbers. A
 * sound's place in the list is its index everywhere.
 */
#include "GameBuilder_Audio.h"

#include "GameBuilder.h"
#include "GameDesc.h"
#include "OggVorbis_Encode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Gives the bit pattern for a 32-bit field, not a converted number: 1.0 becomes 0x3F800000.
// Copying the bytes avoids reading a float through an integer pointer.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Shifting out the bytes makes the result little-endian on any host, as WAV requires.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}

// True for the kinds 1 to 100; zero, negative kinds and those from 101 on are not streamed.
bool Streamed(int32_t kind) { return (kind > 0 && kind < 100) || kind == 100; }

// Expects 16-bit samples with the channels interleaved. The size field counts what follows it: 4
// bytes for "WAVE", 24 for the format chunk and 8 for the data header make 36, plus the samples.
std::string WavFromSamples(const std::vector<int16_t>& samples, int32_t rate, int32_t channels) {
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::string s = "RIFF";
    Put32(s, 36 + bytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, static_cast<uint16_t>(channels));
    Put32(s, static_cast<uint32_t>(rate));
    Put32(s, static_cast<uint32_t>(rate * channels * 2));
    Put16(s, static_cast<uint16_t>(channels * 2));
    Put16(s, 16);
    s += "data";
    Put32(s, bytes);
    for (int16_t v : samples) Put16(s, static_cast<uint16_t>(v));
    return s;
}

}  // namespace

// Each frame repeats one value for all channels. Half a second at 44100 Hz is 22050 frames, so
// stereo gives 44100 samples or 88200 bytes. A part of a frame is dropped. The amplitude must stay
// within 1, because nothing clamps the result to 16 bits.
std::string Wav_Tone(double hz, double seconds, int32_t rate, int32_t channels, double amplitude) {
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> samples;
    samples.reserve(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
        for (int32_t c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>(std::lround(v)));
    }
    return WavFromSamples(samples, rate, channels);
}

std::string Wav_Melody(const std::vector<double>& hz, double noteSeconds, int32_t rate, double amplitude) {
    const size_t frames = static_cast<size_t>(noteSeconds * rate);
    std::vector<int16_t> samples;
    samples.reserve(frames * hz.size());
    // Every note starts its wave again at frame 0, which the fade makes silent. A frequency of 0
    // gives silence and so serves as a rest.
    for (double f : hz)
        for (size_t i = 0; i < frames; ++i) {
            // A short fade at both ends of each note keeps the joins free of clicks.
            const double edge = std::min(1.0, std::min<double>(static_cast<double>(i), static_cast<double>(frames - i)) / (rate * 0.01));
            // The fade lasts 10 ms, or 441 frames at 44100 Hz. A note shorter than 20 ms never
            // reaches full loudness: one of 441 frames peaks near half.
            samples.push_back(static_cast<int16_t>(
                std::lround(edge * amplitude * 32767.0 * std::sin(2.0 * M_PI * f * static_cast<double>(i) / rate))));
        }
    return WavFromSamples(samples, rate, 1);
}

std::string AudioGroupFile_Build(const std::vector<std::string>& entries) {
    // Payload from offset 16: the count, the offsets, then each entry.
    std::string payload;
    Put32(payload, static_cast<uint32_t>(entries.size()));
    // Offsets count from the start of the group file. With entries of 5 and 3 bytes the first
    // stands at 16 + 4 + 8 = 28; its length and data fill 9 bytes, padded to 12, so the second
    // stands at 40.
    uint32_t at = 16 + 4 + 4 * static_cast<uint32_t>(entries.size());
    std::string body;
    for (const std::string& e : entries) {
        Put32(payload, at + static_cast<uint32_t>(body.size()));
        Put32(body, static_cast<uint32_t>(e.size()));
        body += e;
        while (body.size() % 4 != 0) body.push_back('\0');
    }
    payload += body;
    std::string file = "FORM";
    Put32(file, static_cast<uint32_t>(8 + payload.size()));
    file += "AUDO";
    Put32(file, static_cast<uint32_t>(payload.size()));
    return file + payload;
}

bool GameBuilder_AddAudio(CGameBuilder& b, const std::vector<SoundDesc>& sounds, const std::vector<std::string>& groups,
                          std::string* error, bool legacy) {
    if (legacy)
        b.options.flags &= ~0x4u;
    else
        b.options.flags |= 0x4;
    // Each group's entries in sound order; streamed sounds go beside the game.
    std::vector<std::vector<std::string>> entries(groups.empty() ? 1 : groups.size());
    // Stays -1 for a sound that puts no bytes into an entry list: one that is absent, has no data
    // or is written beside the game.
    std::vector<int32_t> index(sounds.size(), -1);
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundDesc& s = sounds[i];
        if (!s.present || s.data.empty()) continue;
        // The older system reads only WAV images from the game file; its music and sounds of
        // other formats are files beside the game.
        const bool beside = legacy ? s.extension != ".wav" : Streamed(s.kind);
        if (beside) {
            // Stopping here leaves the builder without any of the sound chunks, though files added
            // for earlier sounds remain in it.
            if (s.fileName.empty()) {
                if (error != nullptr) *error = "streamed sound " + s.name + " needs a file name";
                return false;
            }
            if (!b.AddFile(s.fileName, s.data, error)) return false;
            continue;
        }
        // A group number outside the list puts the data into group 0, while the record below keeps
        // the number as given. With fewer than two groups, this is also where a legacy sound's
        // preload flag of 1 ends up.
        const size_t g = s.group >= 0 && static_cast<size_t>(s.group) < entries.size() ? static_cast<size_t>(s.group) : 0;
        index[i] = static_cast<int32_t>(entries[g].size());
        entries[g].push_back(s.data);
    }

    CChunkBuilder& sond = b.AddChunk("SOND");
    sond.U32(static_cast<uint32_t>(sounds.size()));
    for (size_t i = 0; i < sounds.size(); ++i) {
        // An absent sound keeps its slot as a zero offset, so the indices of the sounds after it
        // do not move.
        if (sounds[i].present)
            sond.Ref("sond" + std::to_string(i));
        else
            sond.U32(0);
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundDesc& s = sounds[i];
        if (!s.present) continue;
        b.NameResource(s.name, "sound", static_cast<int32_t>(i));
        sond.Label("sond" + std::to_string(i));
        sond.Text(s.name).I32(s.kind);
        if (s.extension.empty()) sond.U32(0); else sond.Text(s.extension);
        if (s.fileName.empty()) sond.U32(0); else sond.Text(s.fileName);
        sond.I32(s.effects).U32(FloatBits(s.volume)).U32(FloatBits(s.pan)).I32(s.group);
        // The number counts within the sound's own group and not over all sounds. INT32_MIN stands
        // for no override, which leaves -1 free to be written on purpose.
        sond.I32(s.audoIndexOverride != INT32_MIN ? s.audoIndexOverride : index[i]);
    }

    if (!groups.empty()) {
        CChunkBuilder& agrp = b.AddChunk("AGRP");
        agrp.U32(static_cast<uint32_t>(groups.size()));
        for (size_t g = 0; g < groups.size(); ++g) agrp.Ref("agrp" + std::to_string(g));
        for (size_t g = 0; g < groups.size(); ++g) agrp.Label("agrp" + std::to_string(g)).Text(groups[g]);
    }

    // The game file itself carries just group 0. It always exists, since the entry lists have at
    // least one member even when no group is named.
    CChunkBuilder& audo = b.AddChunk("AUDO");
    audo.U32(static_cast<uint32_t>(entries[0].size()));
    for (size_t e = 0; e < entries[0].size(); ++e) audo.Ref("audo" + std::to_string(e));
    for (size_t e = 0; e < entries[0].size(); ++e) {
        // Padding has to come before the label, or the offset would point at the padding. With two
        // entries the first starts at 12 in the payload; if it holds 5 bytes it ends at 21, and
        // the second starts at 24.
        audo.Align(4).Label("audo" + std::to_string(e)).U32(static_cast<uint32_t>(entries[0][e].size()));
        audo.Bytes(entries[0][e].data(), entries[0][e].size());
    }
    // A group without entries still gets its file, 20 bytes long with a count of zero.
    for (size_t g = 1; g < entries.size(); ++g)
        if (!b.AddFile("audiogroup" + std::to_string(g) + ".dat", AudioGroupFile_Build(entries[g]), error)) return false;
    return true;
}

namespace {

// An empty file counts as read. The sound then has no data, so it gets a record but no audio
// entry.
bool ReadHostFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Empty parts are kept, so "a,,b" gives three and an empty text gives one. The callers rely on
// this when they check the number of parts.
std::vector<std::string> SplitOn(const std::string& text, char c) {
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : text) {
        if (ch == c) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    parts.push_back(cur);
    return parts;
}

// The whole text has to be a number: "1.5x" and an empty text are refused. The output is changed
// even on failure, so it must not be used then.
bool Number(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0';
}

// Reads lines up to "end", one sound or group each. The "legacy" word on the opening line applies
// to the whole block. A reported error carries the line the reader has reached.
bool SoundsBlock(CGameBuilder& builder, const std::vector<std::string>& words, CDescReader& reader,
                 std::string* error) {
    const bool legacy = std::find(words.begin(), words.end(), "legacy") != words.end();
    std::vector<SoundDesc> sounds;
    std::vector<std::string> groups;
    std::string line;
    std::vector<std::string> w;
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = reason + " (line " + std::to_string(reader.LineNumber()) + ")";
        return false;
    };
    while (true) {
        if (!reader.NextLine(line)) return fail("sounds: missing end");
        std::string why;
        if (!GameDesc_SplitLine(line, w, &why)) return fail(why);
        if (w.empty()) continue;
        if (w[0] == "end") break;
        if (w[0] == "audiogroup") {
            if (w.size() != 2) return fail("audiogroup needs a name");
            groups.push_back(w[1]);
            continue;
        }
        if (w[0] != "sound") return fail("sounds: unknown line " + w[0]);
        int64_t kind = 0;
        if (w.size() < 3 || !GameDesc_Number(w[2], kind)) return fail("sound needs a name and a kind");
        SoundDesc s;
        bool made = false;  // a tone or a melody, made here as a WAV image
        s.name = w[1];
        s.kind = static_cast<int32_t>(kind);
        // Set before the parts are read, so that an "ext" part can replace it.
        if (!legacy && (Streamed(s.kind) || s.kind == 102 || s.kind == 103)) s.extension = ".ogg";
        for (size_t i = 3; i < w.size(); ++i) {
            const size_t eq = w[i].find('=');
            // A word without "=" is taken whole as the key, with an empty value; this is how
            // "empty" and "preload" are matched.
            const std::string key = w[i].substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : w[i].substr(eq + 1);
            double v = 0;
            if (key == "empty") {
                s.present = false;
            } else if (key == "preload") {
                // The older system's record keeps its preload flag where the group is.
                s.group = 1;
            } else if (key == "group" && Number(value, v)) {
                // A value that is not a number fails this test and falls through the remaining
                // branches, so "group=x" is reported as an unknown part.
                s.group = static_cast<int32_t>(v);
            } else if (key == "volume" && Number(value, v)) {
                s.volume = static_cast<float>(v);
            } else if (key == "index" && Number(value, v)) {
                s.audoIndexOverride = static_cast<int32_t>(v);
            } else if (key == "file") {
                s.fileName = value;
            } else if (key == "ext") {
                s.extension = value;
            } else if (key == "data") {
                if (!ReadHostFile(value, s.data)) return fail("sound " + s.name + ": cannot read " + value);
            } else if (key == "tone") {
                const std::vector<std::string> p = SplitOn(value, ',');
                double hz = 0, seconds = 0, rate = 0, channels = 0;
                if (p.size() != 4 || !Number(p[0], hz) || !Number(p[1], seconds) || !Number(p[2], rate) ||
                    !Number(p[3], channels))
                    return fail("tone=HZ,SECONDS,RATE,CHANNELS");
                // For "tone=440,0.5,44100,2" this makes 88200 bytes of samples behind a 44-byte
                // header.
                s.data = Wav_Tone(hz, seconds, static_cast<int32_t>(rate), static_cast<int32_t>(channels));
                made = true;
            } else if (key == "melody") {
                const std::vector<std::string> p = SplitOn(value, ',');
                double rate = 0, seconds = 0;
                std::vector<double> notes;
                if (p.size() != 3 || !Number(p[0], rate) || !Number(p[1], seconds)) return fail("melody=RATE,SECONDS,HZ:HZ");
                // In "melody=22050,0.25,440:0:660" each note has 5512 frames and the middle one is
                // a rest. An empty list fails, because it splits into one empty part.
                for (const std::string& n : SplitOn(p[2], ':')) {
                    double hz = 0;
                    if (!Number(n, hz)) return fail("melody=RATE,SECONDS,HZ:HZ");
                    notes.push_back(hz);
                }
                s.data = Wav_Melody(notes, seconds, static_cast<int32_t>(rate));
                made = true;
            } else {
                return fail("sound: unknown part " + w[i]);
            }
        }
        // A sound that holds Ogg gets its tone or melody encoded as Ogg.
        if (made && s.extension == ".ogg") {
            // Done after all parts are read, so "ext" may stand before or after the tone. Bytes
            // read with "data" alone are not converted, whatever the extension.
            std::string ogg, why;
            if (!OggVorbis_FromWav(s.data, ogg, why)) return fail("sound " + s.name + ": cannot encode Ogg: " + why);
            s.data = std::move(ogg);
        }
        sounds.push_back(std::move(s));
    }
    std::string why;
    // The whole block is read before anything is added, so a parsing error leaves the builder as
    // it was. An error from this call carries the line of the block's "end".
    if (!GameBuilder_AddAudio(builder, sounds, groups, &why, legacy)) return fail(why);
    return true;
}

}  // namespace

// Connects SoundsBlock to the word "sounds"; nothing else here makes that parser reachable, so
// this has to run before a description with such a block is read. Further calls do nothing.
void GameDesc_AddAudioDirectives() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    GameDesc_AddDirective("sounds", SoundsBlock);
}
