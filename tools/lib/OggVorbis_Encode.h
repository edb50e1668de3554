// Ogg Vorbis encoding of the WAV images the builder makes (tones and melodies), through
// libvorbisenc.
#pragma once

#include <string>

// Encodes a 16-bit PCM WAV image (one or two channels) as an Ogg Vorbis file image at quality
// 0.4; the same image gives the same bytes. False with a reason when the WAV image is not one
// it takes or the library cannot be loaded or fails.
bool OggVorbis_FromWav(const std::string& wav, std::string& ogg, std::string& why);
