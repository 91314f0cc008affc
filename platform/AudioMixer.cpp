/*
 * Implements the software mixer declared in AudioMixer.h. Voices and sources are registered under
 * the mixer's mutex. Render clears the block, then under that lock adds every voice through
 * MixVoice and every source through RenderAdd, limits the sum to -1..1 and bumps the render count.
 * MixVoice keeps each voice's 32.32 position and gliding gain in the voice itself, so the next
 * block carries on from where the last one stopped.
 */
#include "platform/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace zun {

// Example: -2000 mB gives 10^-1 = 0.1, and -6000 gives 0.001.
float AttenuationToGain(int32_t mB) {
    if (mB <= -10000) return 0.0f;
    if (mB >= 0) return 1.0f;
    return float(std::pow(10.0, double(mB) / 2000.0));
}

void SampleProgress::WaitFinished() {
    std::unique_lock<std::mutex> lk(Mutex);
    Changed.wait(lk, [&] { return Finished; });
}

// A non-positive rate falls back to 44100, so voices and sources are always rendered at a positive
// rate.
AudioMixer::AudioMixer(int32_t rate, bool offline) : rate_(rate > 0 ? rate : 44100), offline_(offline) {}

std::shared_ptr<AudioVoice> AudioMixer::AddVoice(std::shared_ptr<const AudioData> data) {
    auto v = std::make_shared<AudioVoice>();
    v->Data = std::move(data);
    // Without data the frequency stays 0, which gives a zero step in MixVoice.
    if (v->Data) v->Frequency = v->Data->SampleRate;
    std::lock_guard<std::mutex> lk(mutex_);
    voices_.push_back(v);
    return v;
}

void AudioMixer::RemoveVoice(const std::shared_ptr<AudioVoice>& voice) {
    std::lock_guard<std::mutex> lk(mutex_);
    // Erases every entry holding this pointer; an unregistered voice leaves the list unchanged.
    voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
}

void AudioMixer::AddSource(const std::shared_ptr<AudioSource>& source) {
    std::lock_guard<std::mutex> lk(mutex_);
    sources_.push_back(source);
}

void AudioMixer::RemoveSource(const std::shared_ptr<AudioSource>& source) {
    std::lock_guard<std::mutex> lk(mutex_);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

int32_t AudioMixer::VoiceCount() {
    std::lock_guard<std::mutex> lk(mutex_);
    return int32_t(voices_.size());
}

int32_t AudioMixer::SourceCount() {
    std::lock_guard<std::mutex> lk(mutex_);
    return int32_t(sources_.size());
}

float AudioMixer::GainGlide(int32_t rate) {
    return 1000.0f / float(std::max(1, kGainGlideMs * std::max(1, rate)));
}

void AudioMixer::MixVoice(AudioVoice& v, float* out, int32_t frames, int32_t rate) {
    if (!v.Playing || !v.Data || rate <= 0) {
        // A negative gain marks the voice as unheard, so when it next plays it starts at its
        // target instead of gliding from a stale value.
        v.Gain = -1.0f;
        return;
    }
    const AudioData& d = *v.Data;
    const int64_t total = d.Frames;
    const int32_t ch = d.StoredChannels;
    // A mismatched size or channel count stops the voice, so the reads below never go past
    // Samples.
    if (total <= 0 || ch < 1 || ch > 2 || int64_t(d.Samples.size()) < total * ch) {
        v.Playing = false;
        v.Position = 0;
        v.Gain = -1.0f;
        return;
    }
    // Started before its sound is made whole, a voice would catch up with
    // the making and be heard in pieces: it waits, whole, where it is.
    if (d.ReadyFrames() < total) return;
    // Example: with LoopEnd 0 and 1000 frames, loopEnd is 1000; a LoopStart of 1200 then falls
    // back to 0.
    const int64_t loopEnd = (v.LoopEnd > 0 && v.LoopEnd <= total) ? v.LoopEnd : total;
    const int64_t loopStart = (v.LoopStart >= 0 && v.LoopStart < loopEnd) ? v.LoopStart : 0;
    const bool loop = v.Looping;
    const int64_t end = loop ? loopEnd : total;

    // The step in 32.32 fixed point; a frequency beyond any sane ratio is capped
    // so the position cannot run away in one block.
    double ratio = v.Frequency * d.StoredPerFrame() / double(rate);
    if (!(ratio > 0)) ratio = 0;
    if (ratio > 65536.0) ratio = 65536.0;
    const uint64_t step = uint64_t(ratio * 4294967296.0);
    const float target = AttenuationToGain(v.Attenuation);
    float gain = v.Gain >= 0.0f ? v.Gain : target;
    const float glide = GainGlide(rate);
    const float* s = d.Samples.data();

    for (int32_t n = 0; n < frames; ++n) {
        int64_t i = int64_t(v.Position >> 32);
        if (i >= end) {
            if (!loop) {
                v.Playing = false;
                v.Position = v.End == AudioVoice::EndMode::Rewind ? 0 : uint64_t(total) << 32;
                v.Gain = -1.0f;
                return;
            }
            const uint64_t len = uint64_t(loopEnd - loopStart) << 32;
            const uint64_t over = v.Position - (uint64_t(loopEnd) << 32);
            // The modulo wraps an overshoot longer than one loop, which can happen with a large
            // step and a short loop.
            v.Position = (uint64_t(loopStart) << 32) + over % len;
            i = int64_t(v.Position >> 32);
        }
        int64_t j = i + 1;
        // The neighbour used for interpolation wraps to the loop start or repeats the last frame,
        // so it never reads past the end.
        if (j >= end) j = loop ? loopStart : i;
        if (gain != target) gain = gain < target ? std::min(target, gain + glide) : std::max(target, gain - glide);
        const float frac = float(double(uint32_t(v.Position)) * (1.0 / 4294967296.0));
        if (ch == 1) {
            const float a = s[i], b = s[j];
            const float x = gain * (a + (b - a) * frac);
            out[2 * n] += x;
            out[2 * n + 1] += x;
        } else {
            const float al = s[2 * i], bl = s[2 * j];
            const float ar = s[2 * i + 1], br = s[2 * j + 1];
            out[2 * n] += gain * (al + (bl - al) * frac);
            out[2 * n + 1] += gain * (ar + (br - ar) * frac);
        }
        v.Position += step;
    }
    v.Gain = gain;
}

void AudioMixer::Render(float* out, int32_t frames) {
    if (frames <= 0) return;
    // The block is zeroed first because voices and sources only add into it.
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    std::lock_guard<std::mutex> lk(mutex_);
    // Rendered by its owner, the mix can wait for a sound still being made,
    // and so comes out the same however fast that goes.
    if (offline_)
        for (auto& v : voices_)
            if (v->Playing && v->Data) v->Data->WaitReady();
    for (auto& v : voices_) MixVoice(*v, out, frames, rate_);
    for (auto& src : sources_) src->RenderAdd(out, frames, rate_);
    // Clamping comes after everything is summed, so loud voices still mix linearly with each
    // other.
    for (int32_t k = 0; k < frames * 2; ++k) out[k] = std::clamp(out[k], -1.0f, 1.0f);
    // The release store pairs with the acquire in Renders, so a reader that sees the new count
    // also sees the voice states this block left.
    renders_.fetch_add(1, std::memory_order_release);
}

}  // namespace zun
