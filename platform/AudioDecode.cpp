#include "platform/AudioDecode.h"

#include <pthread.h>
#include <sndfile.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "core/zHostFile.h"
#include "platform/AudioConvert.h"

namespace zun {

namespace {
struct SndCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// The speaker position of each channel as the file names them; empty when it
// names none, or one without a place in a channel mask.
std::vector<uint32_t> SpeakerPositionsOf(SNDFILE* f, int32_t channels) {
    std::vector<int> map(static_cast<size_t>(channels), 0);
    if (sf_command(f, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(sizeof(int) * map.size())) != SF_TRUE) return {};
    std::vector<uint32_t> positions;
    for (int m : map) {
        uint32_t bit = 0;
        switch (m) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT: bit = kSpeakerFrontLeft; break;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT: bit = kSpeakerFrontRight; break;
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
        case SF_CHANNEL_MAP_MONO: bit = kSpeakerFrontCenter; break;
        case SF_CHANNEL_MAP_LFE: bit = kSpeakerLowFrequency; break;
        case SF_CHANNEL_MAP_REAR_LEFT: bit = kSpeakerBackLeft; break;
        case SF_CHANNEL_MAP_REAR_RIGHT: bit = kSpeakerBackRight; break;
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: bit = kSpeakerFrontLeftOfCenter; break;
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: bit = kSpeakerFrontRightOfCenter; break;
        case SF_CHANNEL_MAP_REAR_CENTER: bit = kSpeakerBackCenter; break;
        case SF_CHANNEL_MAP_SIDE_LEFT: bit = kSpeakerSideLeft; break;
        case SF_CHANNEL_MAP_SIDE_RIGHT: bit = kSpeakerSideRight; break;
        case SF_CHANNEL_MAP_TOP_CENTER: bit = kSpeakerTopCenter; break;
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT: bit = kSpeakerTopFrontLeft; break;
        case SF_CHANNEL_MAP_TOP_FRONT_CENTER: bit = kSpeakerTopFrontCenter; break;
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT: bit = kSpeakerTopFrontRight; break;
        case SF_CHANNEL_MAP_TOP_REAR_LEFT: bit = kSpeakerTopBackLeft; break;
        case SF_CHANNEL_MAP_TOP_REAR_CENTER: bit = kSpeakerTopBackCenter; break;
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT: bit = kSpeakerTopBackRight; break;
        default: return {};
        }
        positions.push_back(bit);
    }
    return positions;
}

int32_t BitsOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: return 8;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 32;
        case SF_FORMAT_DOUBLE: return 64;
        default: return 16;  // 16-bit PCM and every compressed format
    }
}

// Conversions made aside are made in the order they were asked for, a few
// at a time, each to its end once it has begun: a voice plays its sound only
// once the sound is made whole, so that a flood of them (a game playing a
// hundred new sounds in a frame) is heard sound after sound, each whole, the
// first soonest, rather than all of them starved alike. A few at a time
// leave the game's own thread its processor. One cancelled while it waits
// leaves at once.
struct AsideTurns {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<const SampleProgress*> Waiting;  // in the order they came
    int32_t Running = 0;
    const int32_t Limit = int32_t(std::max(1u, std::thread::hardware_concurrency() / 2));

    // Waits for a turn for a conversion in the queue; false, holding none,
    // when it was cancelled meanwhile.
    bool Take(const SampleProgress& p) {
        std::unique_lock<std::mutex> lk(Mutex);
        bool cancelled = false;
        Changed.wait(lk, [&] {
            cancelled = p.Cancel.load(std::memory_order_relaxed);
            return cancelled || (Running < Limit && Waiting.front() == &p);
        });
        Waiting.erase(std::find(Waiting.begin(), Waiting.end(), &p));
        if (!cancelled) ++Running;
        Changed.notify_all();  // the next in line may go
        return !cancelled;
    }
    // Gives the turn back: the conversion has finished or was cancelled.
    void Give() {
        std::lock_guard<std::mutex> lk(Mutex);
        --Running;
        Changed.notify_all();
    }
    void Queue(const SampleProgress& p) {
        std::lock_guard<std::mutex> lk(Mutex);
        Waiting.push_back(&p);
    }
    void Leave(const SampleProgress& p) {
        std::lock_guard<std::mutex> lk(Mutex);
        Waiting.erase(std::find(Waiting.begin(), Waiting.end(), &p));
        Changed.notify_all();
    }
};
// Never destroyed: a conversion may still be let go while the statics go.
AsideTurns& Turns() {
    static AsideTurns& turns = *new AsideTurns;
    return turns;
}

// Converts a long sound from `from` on, on a thread of its own. The
// thread holds only the progress and the file's samples, never the data:
// the data, going, cancels it and waits for it to let go of the samples.
bool ConvertAside(std::vector<float>& source, int64_t frames, int32_t channels, int32_t inRate, int32_t outRate,
                  int64_t from, AudioData& out) {
    if (from >= ResampledFrames(frames, inRate, outRate)) return false;  // nothing left to make
    auto progress = std::make_shared<SampleProgress>();
    progress->Ready.store(from, std::memory_order_relaxed);
    progress->WakeOnCancel = [] {
        std::lock_guard<std::mutex> lk(Turns().Mutex);
        Turns().Changed.notify_all();
    };
    float* dest = out.Samples.data();
    // Parts of a bounded work, so that a cancel waits little.
    const int64_t step = std::clamp<int64_t>(4 * kConversionTapsHere / std::max<int64_t>(1, ResampleTaps(inRate, outRate)),
                                             1024, std::max<int64_t>(4096, outRate / 2));
    auto src = std::make_shared<std::vector<float>>();
    src->swap(source);
    AsideTurns& turns = Turns();
    // Queued here, so that conversions go in the order they were asked for.
    turns.Queue(*progress);
    try {
        std::thread([progress, src, frames, channels, inRate, outRate, from, dest, step, &turns] {
            // Named, as each thread of the engine's own loading is, for
            // whoever tells its work from the frame's.
            pthread_setname_np(pthread_self(), "zun-convert");
            const int64_t made = ResampledFrames(frames, inRate, outRate);
            if (turns.Take(*progress)) {
                // In parts, so that a cancel waits little.
                for (int64_t at = from; at < made && !progress->Cancel.load(std::memory_order_relaxed); at += step) {
                    const int64_t to = std::min(made, at + step);
                    ResampleInto(src->data(), frames, channels, inRate, outRate, at, to, dest);
                    progress->Ready.store(to, std::memory_order_release);
                }
                turns.Give();
            }
            std::vector<float>().swap(*src);  // given back before the data counts it given back
            std::lock_guard<std::mutex> lk(progress->Mutex);
            progress->Finished = true;
            progress->Changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        turns.Leave(*progress);
        source.swap(*src);
        return false;  // no thread to be had: the caller converts it all
    }
    out.Making = SampleMaking(std::move(progress));
    return true;
}

}  // namespace

bool DecodeAudioFile(const std::string& hostPath, AudioData& out, std::string& error, int32_t playRate) {
    AudioDecodeOptions options;
    return DecodeAudioFile(hostPath, out, error, playRate, options);
}

bool DecodeAudioFile(const std::string& hostPath, AudioData& out, std::string& error, int32_t playRate,
                     AudioDecodeOptions& options) {
    out = AudioData{};
    options.HeldBytes = options.AsideBytes = options.RefusedBytes = 0;
    HostFile file;
    if (!OpenHostFile(hostPath, file, error)) return false;
    SF_INFO info{};
    // The library reads what the door opened; the descriptor stays the file's.
    std::unique_ptr<SNDFILE, SndCloser> f(sf_open_fd(file.Descriptor(), SFM_READ, &info, SF_FALSE));
    if (!f) {
        error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > kMaxAudioChannels) {
        error = "Unsupported channel count";
        return false;
    }
    if (info.samplerate < 1 || info.samplerate > kMaxAudioRate) {
        error = "Unsupported sample rate";
        return false;
    }
    // Whole blocks are read until the end, so a header that lies about the
    // length neither truncates nor over-allocates.
    sf_command(f.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    const int32_t ch = info.channels;
    const int32_t stored = ch >= 2 ? 2 : 1;
    const int64_t cap = kMaxDecodedSamples / stored;
    // What n frames of the file take with their conversion to playRate, as
    // far as it is made at load.
    // Below the output's rate, a sound longer than a minute (music rather
    // than an effect) is left to the mixer's straight lines: made here, a
    // rate far below would cost the kernel's every tap for each frame made.
    auto converted = [&](int64_t n) -> int64_t {
        if (playRate <= 0 || info.samplerate == playRate) return 0;
        const int64_t made = ResampledFrames(n, info.samplerate, playRate);
        return info.samplerate > playRate || made <= std::min<int64_t>(cap, int64_t(playRate) * 60) ? made : 0;
    };
    auto bytesFor = [&](int64_t n) { return (n + converted(n)) * stored * int64_t(sizeof(float)); };
    auto refuse = [&](int64_t bytes) {
        options.RefusedBytes = bytes;
        error = bytes == std::numeric_limits<int64_t>::max() ? "Sound file too long" : "Sound too large";
        return false;
    };
    // The header's length is taken at its word only to refuse: a file that
    // claims more than it may hold is not decoded to find out.
    if (info.frames > cap && info.frames < (int64_t(1) << 48)) return refuse(std::numeric_limits<int64_t>::max());
    if (info.frames > 0 && bytesFor(std::min<int64_t>(info.frames, cap)) > options.RoomBytes)
        return refuse(bytesFor(std::min<int64_t>(info.frames, cap)));
    std::vector<float> block(size_t(4096) * ch);
    std::vector<float> samples;
    const std::vector<double> matrix = ch > 2 ? StereoMixMatrix(ch, SpeakerPositionsOf(f.get(), ch)) : std::vector<double>();
    // The header's frame count is trusted for the reserve as far as the room
    // the samples are given (checked above), so that a long sound compressed
    // well takes what it holds rather than a doubling past it; one that lies
    // is cut down to its size at the end. Given no room, it is trusted only
    // as far as the file has bytes for it (every stored frame takes one).
    const bool bounded = options.RoomBytes != std::numeric_limits<int64_t>::max();
    const int64_t expected = std::min<int64_t>({int64_t(info.frames), cap, bounded ? cap : file.Size()});
    if (expected > 0) samples.reserve(size_t(expected) * stored);
    int64_t frames = 0;
    while (true) {
        sf_count_t got = sf_readf_float(f.get(), block.data(), 4096);
        if (got <= 0) break;
        if (frames + got > cap) return refuse(std::numeric_limits<int64_t>::max());
        if (bytesFor(frames + got) > options.RoomBytes) return refuse(bytesFor(frames + got));
        if (ch > 2) MixDownToStereo(block.data(), got, ch, matrix, samples);
        else samples.insert(samples.end(), block.begin(), block.begin() + ptrdiff_t(got) * ch);
        frames += got;
    }
    if (sf_error(f.get()) != SF_ERR_NO_ERROR) {
        error = sf_strerror(f.get());
        return false;
    }
    if (frames == 0) {
        error = "Sound file holds no samples";
        return false;
    }
    if (samples.capacity() > samples.size() + samples.size() / 8) samples.shrink_to_fit();
    out.Channels = ch;
    out.SampleRate = out.FileRate = info.samplerate;
    out.BitsPerSample = BitsOf(info.format);
    out.StoredChannels = stored;
    const int64_t made = converted(frames);
    // A rate outside the frequencies a buffer plays at would be clamped to
    // them and play at another pitch: the file is seen at the output's rate.
    const bool seenAtPlayRate =
        playRate > 0 && (info.samplerate > playRate || info.samplerate < kLowestPlayedRate);
    if (made > 0) {
        // Between those rates, the samples are made at the output's rate
        // here rather than by the mixer's straight lines, and the file keeps
        // its own rate. A conversion of much work (a long sound, or a rate of
        // many taps a frame) is made aside, so that its loading does not hold
        // the frame: the sound plays once it is made whole.
        if (seenAtPlayRate) out.SampleRate = playRate;
        else out.StoredRate = playRate;
        out.Frames = made;
        const int64_t sourceBytes = int64_t(samples.capacity()) * int64_t(sizeof(float));
        const int64_t framesHere = kConversionTapsHere / std::max<int64_t>(1, ResampleTaps(info.samplerate, playRate));
        if (options.ConvertAside && made > framesHere) {
            out.Samples.assign(size_t(made) * stored, 0.0f);
            if (ConvertAside(samples, frames, stored, info.samplerate, playRate, 0, out)) {
                options.HeldBytes = int64_t(out.Samples.capacity()) * int64_t(sizeof(float));
                options.AsideBytes = sourceBytes;
                return true;
            }
            ResampleInto(samples.data(), frames, stored, info.samplerate, playRate, 0, made, out.Samples.data());
        } else {
            out.Samples = Resample(samples.data(), frames, stored, info.samplerate, playRate);
        }
        options.HeldBytes = int64_t(out.Samples.capacity()) * int64_t(sizeof(float));
        return true;
    }
    // Left to the mixer's straight lines, the samples keep the file's rate.
    if (seenAtPlayRate) {
        out.SampleRate = playRate;
        out.StoredRate = info.samplerate;
    }
    out.Frames = frames;
    out.Samples = std::move(samples);
    options.HeldBytes = int64_t(out.Samples.capacity()) * int64_t(sizeof(float));
    return true;
}

}  // namespace zun
