// The one mix-down of a sound of any channel layout to two channels and the
// one resampler that waves and music files are heard through, whatever the
// layout and rate the file came in.
#pragma once

#include <cstdint>
#include <vector>

namespace zun {

// Speaker positions as a wave file's channel mask names them (the decoding
// libraries number them the same way); channels come in the mask's order.
enum SpeakerBits : uint32_t {
    kSpeakerFrontLeft = 0x1,
    kSpeakerFrontRight = 0x2,
    kSpeakerFrontCenter = 0x4,
    kSpeakerLowFrequency = 0x8,
    kSpeakerBackLeft = 0x10,
    kSpeakerBackRight = 0x20,
    kSpeakerFrontLeftOfCenter = 0x40,
    kSpeakerFrontRightOfCenter = 0x80,
    kSpeakerBackCenter = 0x100,
    kSpeakerSideLeft = 0x200,
    kSpeakerSideRight = 0x400,
    kSpeakerTopCenter = 0x800,
    kSpeakerTopFrontLeft = 0x1000,
    kSpeakerTopFrontCenter = 0x2000,
    kSpeakerTopFrontRight = 0x4000,
    kSpeakerTopBackLeft = 0x8000,
    kSpeakerTopBackCenter = 0x10000,
    kSpeakerTopBackRight = 0x20000,
};

// The layout a file of that many channels has when it names none (the
// decoding libraries' default: 5.1 for six channels, 7.1 for eight).
uint32_t DefaultSpeakerMask(int32_t channels);

// Left and right gain of each of `channels` channels laid out as `mask`
// (out[2 * c] left, out[2 * c + 1] right): fronts as they are, the centre
// and the rear and side channels 3 dB down on their side, the low-frequency
// channel left out; then, where a side gathers more than one channel's full
// scale, all of them scaled down together so that it gathers exactly that.
// A mask that does not name `channels` positions is taken as the default
// layout.
std::vector<double> StereoMixMatrix(int32_t channels, uint32_t mask);
// The same for channels whose positions (one bit each) are given one by one,
// in any order; without a position for every channel, the default layout.
std::vector<double> StereoMixMatrix(int32_t channels, const std::vector<uint32_t>& positions);

// Mixes `frames` interleaved frames of `channels` channels down to
// interleaved stereo, appended to `out`.
void MixDownToStereo(const float* in, int64_t frames, int32_t channels, const std::vector<double>& matrix,
                     std::vector<float>& out);

// Frames `frames` long at `outRate` from `inFrames` at `inRate`.
int64_t ResampledFrames(int64_t inFrames, int32_t inRate, int32_t outRate);

// Band-limited resampling (a windowed sinc, images and aliases more than
// 80 dB down) of interleaved frames. The first and the last frame are taken
// to go on before and after, so that a sound that starts or ends on a level
// keeps it instead of ringing there.
std::vector<float> Resample(const float* in, int64_t frames, int32_t channels, int32_t inRate, int32_t outRate);
// Output frames from..to (exclusive) of the same, written at their place in
// `out` (which holds all ResampledFrames of them): a sound can be converted
// in parts, each the same as the whole would give.
void ResampleInto(const float* in, int64_t frames, int32_t channels, int32_t inRate, int32_t outRate, int64_t from,
                  int64_t to, float* out);
// The same for a piece read in parts: `in` holds its frames inStart..
// inStart + inFrames, and output frames from..to are written from out[0].
// A frame the kernel reaches outside them is taken as the nearest one held,
// so that a window holding every frame within ResampleReach of the output
// frames' places (or the piece's first or last frame) gives what the whole
// piece would.
void ResampleWindow(const float* in, int64_t inStart, int64_t inFrames, int32_t channels, int32_t inRate,
                    int32_t outRate, int64_t from, int64_t to, float* out);
// Input frames the kernel reaches on each side of an output frame's place.
int64_t ResampleReach(int32_t inRate, int32_t outRate);
// The kernel's taps for one output frame: a conversion's work is its output
// frames times these, whatever its length (a rate far above the output's
// takes hundreds of taps a frame).
int64_t ResampleTaps(int32_t inRate, int32_t outRate);
// Frames the calling thread has resampled so far, and the taps it worked
// for them (what conversions cost the thread that asked for them).
int64_t FramesResampledOnThisThread();
int64_t TapsResampledOnThisThread();

}  // namespace zun
