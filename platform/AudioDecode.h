// Decoding of sound files (WAV, FLAC, Ogg Vorbis, Opus, MP3 and the other
// formats libsndfile reads) into float frames, keeping the file's own format.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "platform/AudioMixer.h"

namespace zun {

// Sizes beyond these are refused rather than allocated: about eleven minutes of
// 48 kHz stereo in float samples.
inline constexpr int64_t kMaxDecodedSamples = int64_t(64) * 1024 * 1024;
inline constexpr int32_t kMaxAudioChannels = 16;
inline constexpr int32_t kMaxAudioRate = 1000000;
// The lowest rate a sound buffer plays at: a file below it is seen at the
// output's rate, as one above the output's is.
inline constexpr int32_t kLowestPlayedRate = 100;
// The kernel taps (output frames times taps a frame) a conversion may cost
// the thread that asks for it: a millisecond or two at any rates. Past that,
// with ConvertAside, it is made aside.
inline constexpr int64_t kConversionTapsHere = int64_t(1) << 19;

// Reads a whole file (host path). More than two channels are mixed down to
// two. With a `playRate`, the samples are resampled to it, so that at speed 1
// they play as they are: a file above that rate, or below kLowestPlayedRate,
// is then seen at `playRate` (its positions in milliseconds and its speeds
// stay what they were), one between them keeps its own rate as its format.
// On failure returns false with a reason in `error` and leaves `out` empty.
//
// `options` bound what the samples may take and say where a long conversion
// is made.
struct AudioDecodeOptions {
    // Bytes the samples may take at their most (the file's and, while they
    // are converted, the converted ones too). Past it the file is refused
    // with RefusedBytes set.
    int64_t RoomBytes = std::numeric_limits<int64_t>::max();
    // A conversion that would cost more than kConversionTapsHere is made by a
    // thread of its own, the caller not held (AudioData::Making): the sound
    // plays once it is made whole, late rather than in pieces.
    bool ConvertAside = false;

    // Set on return: what the samples take once made, and what they take
    // beside that until the conversion made aside has finished.
    int64_t HeldBytes = 0;
    int64_t AsideBytes = 0;
    // Set when refused for its size: the bytes it would take (at least), or
    // INT64_MAX past what any sound may hold.
    int64_t RefusedBytes = 0;
};
bool DecodeAudioFile(const std::string& hostPath, AudioData& out, std::string& error, int32_t playRate = 0);
bool DecodeAudioFile(const std::string& hostPath, AudioData& out, std::string& error, int32_t playRate,
                     AudioDecodeOptions& options);

}  // namespace zun
