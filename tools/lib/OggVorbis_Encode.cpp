/*
 * Turns a WAV image held in memory into an Ogg Vorbis image held in memory. OggVorbis_FromWav has
 * ReadWav walk the chunks into a Pcm, takes the function table from Library, and then moves the
 * sound through three stages: samples become blocks, blocks become packets, and packets gather
 * into pages that are appended to ogg. The three header packets go in before any audio, and a
 * write of zero samples has to come before the last drain and flush. The function table is shared
 * by later calls, while the encoder's state belongs to one call.
 */
#include "OggVorbis_Encode.h"

#include <dlfcn.h>
#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// The library's functions. libvorbisenc is loaded with its own libvorbis by dlopen, with its
// symbols looked up in its own libraries first: a program that also holds the runner's integer
// Vorbis decoder, whose functions have the same names, would otherwise bind one library's calls
// to the other's.
struct Vorbis {
    // decltype does not evaluate its operand, so these fields take their types from the headers
    // without making the program link against the library.
    decltype(&vorbis_info_init) info_init;
    decltype(&vorbis_info_clear) info_clear;
    decltype(&vorbis_encode_init_vbr) encode_init_vbr;
    decltype(&vorbis_comment_init) comment_init;
    decltype(&vorbis_comment_clear) comment_clear;
    decltype(&vorbis_analysis_init) analysis_init;
    decltype(&vorbis_block_init) block_init;
    decltype(&vorbis_block_clear) block_clear;
    decltype(&vorbis_dsp_clear) dsp_clear;
    decltype(&vorbis_analysis_headerout) analysis_headerout;
    decltype(&vorbis_analysis_buffer) analysis_buffer;
    decltype(&vorbis_analysis_wrote) analysis_wrote;
    decltype(&vorbis_analysis_blockout) analysis_blockout;
    decltype(&vorbis_analysis) analysis;
    decltype(&vorbis_bitrate_addblock) bitrate_addblock;
    decltype(&vorbis_bitrate_flushpacket) bitrate_flushpacket;
    decltype(&ogg_stream_init) stream_init;
    decltype(&ogg_stream_clear) stream_clear;
    decltype(&ogg_stream_packetin) stream_packetin;
    decltype(&ogg_stream_pageout) stream_pageout;
    decltype(&ogg_stream_flush) stream_flush;
};

// The address sanitizer refuses RTLD_DEEPBIND: its builds load the library into a link namespace
// of its own instead (slower to load, and its allocations are not the sanitizer's to watch).
#if defined(__SANITIZE_ADDRESS__)
#define OGG_OWN_NAMES_FIRST 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OGG_OWN_NAMES_FIRST 0
#endif
#endif
#ifndef OGG_OWN_NAMES_FIRST
// The value is also the switch below: 0 selects dlmopen, anything else is added to the flags of
// dlopen.
#define OGG_OWN_NAMES_FIRST RTLD_DEEPBIND
#endif

// The functions, loaded once; null (with the reason in why) when the library is missing.
const Vorbis* Library(std::string& why) {
    static std::string reason;
    // The initializer runs on the first call only, and its outcome stays: after a failure later
    // calls get the same null and the same reason, with no second try.
    static const Vorbis* loaded = []() -> const Vorbis* {
#if OGG_OWN_NAMES_FIRST == 0
        // A link namespace of its own: the library and its libvorbis see none of the program's names.
        void* handle = ::dlmopen(LM_ID_NEWLM, "libvorbisenc.so.2", RTLD_NOW | RTLD_LOCAL);
#else
        void* handle = ::dlopen("libvorbisenc.so.2", RTLD_NOW | RTLD_LOCAL | OGG_OWN_NAMES_FIRST);
#endif
        if (handle == nullptr) {
            reason = "libvorbisenc (libvorbisenc.so.2) cannot be loaded";
            return nullptr;
        }
        static Vorbis v;
        bool all = true;
        // dlsym on a handle also searches the libraries that one depends on, so the libvorbis and
        // libogg functions are found here too. One missing name turns all false for good.
        auto get = [&](auto& fn, const char* name) {
            void* p = ::dlsym(handle, name);
            all = all && p != nullptr;
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(p);
        };
        get(v.info_init, "vorbis_info_init");
        get(v.info_clear, "vorbis_info_clear");
        get(v.encode_init_vbr, "vorbis_encode_init_vbr");
        get(v.comment_init, "vorbis_comment_init");
        get(v.comment_clear, "vorbis_comment_clear");
        get(v.analysis_init, "vorbis_analysis_init");
        get(v.block_init, "vorbis_block_init");
        get(v.block_clear, "vorbis_block_clear");
        get(v.dsp_clear, "vorbis_dsp_clear");
        get(v.analysis_headerout, "vorbis_analysis_headerout");
        get(v.analysis_buffer, "vorbis_analysis_buffer");
        get(v.analysis_wrote, "vorbis_analysis_wrote");
        get(v.analysis_blockout, "vorbis_analysis_blockout");
        get(v.analysis, "vorbis_analysis");
        get(v.bitrate_addblock, "vorbis_bitrate_addblock");
        get(v.bitrate_flushpacket, "vorbis_bitrate_flushpacket");
        get(v.stream_init, "ogg_stream_init");
        get(v.stream_clear, "ogg_stream_clear");
        get(v.stream_packetin, "ogg_stream_packetin");
        get(v.stream_pageout, "ogg_stream_pageout");
        get(v.stream_flush, "ogg_stream_flush");
        if (!all) reason = "libvorbisenc (libvorbisenc.so.2) lacks a function it should have";
        return all ? &v : nullptr;
    }();
    // The reason is empty after a successful load, so this also clears why.
    why = reason;
    return loaded;
}

// Copies the bytes in the host's order, which is the file's order on a little-endian machine;
// memcpy allows any alignment. The caller has to make sure that the bytes lie inside s.
uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
uint16_t Le16(const std::string& s, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

struct Pcm {
    int32_t channels = 0;
    int32_t rate = 0;
    std::vector<int16_t> samples;  // interleaved
};

// The samples of a 16-bit PCM WAV image; false with a reason.
bool ReadWav(const std::string& wav, Pcm& pcm, std::string& why) {
    if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) {
        why = "not a WAV image";
        return false;
    }
    bool format = false;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = Le32(wav, at + 4);
        const size_t body = at + 8;
        // body is at most wav.size(), so the subtraction cannot wrap. A chunk that claims more
        // than is left ends the walk and leads to the last reason below.
        if (size > wav.size() - body) break;
        // The 16 bytes cover the last field read here, the sample width at body + 14.
        if (wav.compare(at, 4, "fmt ") == 0 && size >= 16) {
            if (Le16(wav, body) != 1 || Le16(wav, body + 14) != 16) {
                why = "the WAV image is not 16-bit PCM";
                return false;
            }
            pcm.channels = Le16(wav, body + 2);
            pcm.rate = static_cast<int32_t>(Le32(wav, body + 4));
            format = true;
        } else if (wav.compare(at, 4, "data") == 0 && format) {
            // An odd last byte is dropped: a size of 5 gives 2 samples and copies 4 bytes.
            pcm.samples.resize(size / 2);
            std::memcpy(pcm.samples.data(), wav.data() + body, pcm.samples.size() * 2);
            // A rate above the int32_t range has become negative by now and is refused here as
            // well.
            if (pcm.channels < 1 || pcm.channels > 2 || pcm.rate < 1) {
                why = "the WAV image has " + std::to_string(pcm.channels) + " channels at " + std::to_string(pcm.rate) +
                      " Hz";
                return false;
            }
            return true;
        }
        // Chunks start at even distances, so an odd size has a padding byte after it: a body at 20
        // with size 5 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    why = "the WAV image has no format or no data";
    return false;
}

}  // namespace

// ogg keeps its old content on failure, as it is cleared only after the last check that can return
// false.
bool OggVorbis_FromWav(const std::string& wav, std::string& ogg, std::string& why) {
    Pcm pcm;
    if (!ReadWav(wav, pcm, why)) return false;
    const Vorbis* v = Library(why);
    if (v == nullptr) return false;
    vorbis_info info;
    v->info_init(&info);
    if (v->encode_init_vbr(&info, pcm.channels, pcm.rate, 0.4f) != 0) {
        v->info_clear(&info);
        why = "libvorbisenc takes no " + std::to_string(pcm.channels) + "-channel sound at " +
              std::to_string(pcm.rate) + " Hz";
        return false;
    }
    vorbis_comment comment;
    v->comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    v->analysis_init(&dsp, &info);
    v->block_init(&dsp, &block);
    ogg_stream_state stream;
    v->stream_init(&stream, 0x4B56);  // a fixed serial number: the same sound gives the same file
    ogg.clear();
    ogg_page page;
    // The page points into memory of the stream that later calls on it may reuse, so its bytes are
    // copied out at once.
    auto writePage = [&] {
        ogg.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        ogg.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    };
    {
        ogg_packet header, comments, codebooks;
        // A decoder needs these three packets first and in this order.
        v->analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
        v->stream_packetin(&stream, &header);
        v->stream_packetin(&stream, &comments);
        v->stream_packetin(&stream, &codebooks);
        // The audio starts on a page of its own.
        while (v->stream_flush(&stream, &page) != 0) writePage();
    }
    // Takes out every block that is ready so far. stream_pageout gives a page only once enough
    // data has gathered; the rest waits in the stream for later packets or the final flush.
    auto drain = [&] {
        ogg_packet packet;
        while (v->analysis_blockout(&dsp, &block) == 1) {
            v->analysis(&block, nullptr);
            v->bitrate_addblock(&block);
            while (v->bitrate_flushpacket(&dsp, &packet) != 0) {
                v->stream_packetin(&stream, &packet);
                while (v->stream_pageout(&stream, &page) != 0) writePage();
            }
        }
    };
    // An incomplete last frame is left out: 5 samples in two channels make 2 frames.
    const size_t frames = pcm.samples.size() / static_cast<size_t>(pcm.channels);
    constexpr size_t kChunk = 1024;
    for (size_t done = 0; done < frames;) {
        // 2500 frames go in as 1024, 1024 and 452.
        const size_t n = frames - done < kChunk ? frames - done : kChunk;
        // The encoder wants one float array per channel, so the interleaved samples are split:
        // with two channels, done 1024, i 1 and c 1 read sample 2051. Dividing by 32768 maps
        // -32768 to -1.0 and keeps 32767 just below 1.0.
        float** buffer = v->analysis_buffer(&dsp, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            for (int32_t c = 0; c < pcm.channels; ++c)
                buffer[c][i] =
                    static_cast<float>(
                        pcm.samples[(done + i) * static_cast<size_t>(pcm.channels) + static_cast<size_t>(c)]) /
                    32768.0f;
        v->analysis_wrote(&dsp, static_cast<int>(n));
        drain();
        done += n;
    }
    // This releases the blocks still held back and marks the last packet, so drain has to run once
    // more.
    v->analysis_wrote(&dsp, 0);  // the end of the stream
    drain();
    while (v->stream_flush(&stream, &page) != 0) writePage();
    // The block and the dsp state go before info, which the dsp state still refers to.
    v->stream_clear(&stream);
    v->block_clear(&block);
    v->dsp_clear(&dsp);
    v->comment_clear(&comment);
    v->info_clear(&info);
    return true;
}
