// The mixer rendered offline: gain curve, silence, pitch, loop, positions,
// duplicates and streams.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/AudioBuffer.h"
#include "platform/AudioDevice.h"
#include "platform/AudioMixer.h"
#include "platform/AudioStream.h"
#include "platform/MidiSynth.h"
#include "test_sound_fixtures.h"

namespace zun {
namespace {

// Builds the sound in memory rather than from a file. Channel 0 of frame i holds i/frames and
// every other channel holds its negative, so frame 10 of a 100-frame stereo ramp is 0.10 on the
// left and -0.10 on the right.
std::shared_ptr<AudioData> Ramp(int64_t frames, int channels = 1, int rate = 1000) {
    auto d = std::make_shared<AudioData>();
    d->Channels = channels;
    d->StoredChannels = channels;
    d->SampleRate = rate;
    d->BitsPerSample = 16;
    d->Frames = frames;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) d->Samples.push_back(float(i) / float(frames) * (c == 0 ? 1.f : -1.f));
    return d;
}

// Takes its format fields from Ramp, then overwrites every sample with v. The fill covers Frames
// times Channels floats.
std::shared_ptr<AudioData> Constant(int64_t frames, float v, int channels = 1, int rate = 1000) {
    auto d = Ramp(frames, channels, rate);
    std::fill(d->Samples.begin(), d->Samples.end(), v);
    return d;
}

// Mixer output is interleaved stereo, two floats a frame. The left sample of frame n is at index
// 2n and the right at 2n+1.
std::vector<float> Render(AudioMixer& m, int32_t frames) {
    std::vector<float> out(size_t(frames) * 2);
    m.Render(out.data(), frames);
    return out;
}

// Attenuation is in millibels, and gain is 10^(mB/2000): -2000 gives 10^-1 = 0.1 and -6000 gives
// 10^-3. Values above 0 clamp to unity, and -10000 or below give exactly zero rather than 10^-5.
TEST(SoundMixer, AttenuationFollowsTheDecibelCurve) {
    EXPECT_EQ(AttenuationToGain(0), 1.0f);
    EXPECT_EQ(AttenuationToGain(-10000), 0.0f);
    EXPECT_EQ(AttenuationToGain(-20000), 0.0f);
    EXPECT_NEAR(AttenuationToGain(-2000), 0.1f, 1e-6);
    EXPECT_NEAR(AttenuationToGain(-6000), 0.001f, 1e-8);
    // Half the attenuation range is far below half the level: not linear.
    EXPECT_NEAR(AttenuationToGain(-5000), std::pow(10.0, -2.5), 1e-7);
    EXPECT_EQ(AttenuationToGain(500), 1.0f);
}

TEST(SoundMixer, GainScalesAndFullAttenuationIsExactSilence) {
    AudioMixer m(1000);
    auto v = m.AddVoice(Constant(1000, 0.5f));
    v->Playing = true;
    v->Attenuation = -2000;
    // A mono constant of 0.5 at a gain of 0.1 gives 0.05 on both channels.
    auto out = Render(m, 100);
    for (float s : out) EXPECT_NEAR(s, 0.05f, 1e-6);

    v->Attenuation = -10000;
    out = Render(m, 100);
    for (float s : out) EXPECT_EQ(s, 0.0f);
    // Silent, yet still playing and moving on.
    EXPECT_TRUE(v->Playing);
    // Two renders of 100 frames each, so the voice has advanced 200 frames even while silent.
    EXPECT_EQ(v->Frame(), 200);
}

// A mute and an unmute (the whole mix to silence and back) glide over a few
// milliseconds, a sound's as the music's: no step in the mix, a click to the
// ear, and then exact silence.
TEST(SoundMixer, AMuteAndAnUnmuteMakeNoStepInTheMix) {
    // A synth that renders a constant 0.3 on both channels, so the only thing shaping the mix is
    // the attenuation glide.
    struct Dc : MidiSynth {
        void Send(uint8_t, uint8_t, uint8_t) override {}
        void Render(float* out, int32_t frames) override { std::fill(out, out + frames * 2, 0.3f); }
    };
    AudioMixer m(44100);
    auto voice = m.AddVoice(Constant(44100 * 2, 0.3f, 1, 44100));
    auto midi = std::make_shared<MidiPlayer>(std::make_unique<Dc>());
    const std::vector<std::pair<const char*, std::function<void(int32_t)>>> cases = {
        {"a sound", [&](int32_t mB) { voice->Attenuation = mB; }},
        {"the music", [&](int32_t mB) { midi->SetAttenuation(mB); }},
    };
    // The same mute-then-unmute check runs first on a voice and then on the MIDI source. Each case
    // ends by stopping the voice and removing the source, so the next case hears only its own
    // level.
    for (size_t c = 0; c < cases.size(); ++c) {
        const auto& [what, attenuate] = cases[c];
        SCOPED_TRACE(what);
        if (c == 0) voice->Playing = true;
        else m.AddSource(midi);
        auto out = Render(m, 441);
        EXPECT_FLOAT_EQ(out.back(), 0.3f);
        float most = 0;
        for (int32_t mB : {-10000, 0}) {
            attenuate(mB);
            const float before = out.back();
            out = Render(m, 441);  // 10 ms
            // The first sample is compared with the last one of the previous block. Each later
            // sample is compared with the same channel one frame earlier, which is why the offset
            // is 2.
            most = std::max(most, std::fabs(out[0] - before));
            for (size_t k = 2; k < out.size(); ++k) most = std::max(most, std::fabs(out[k] - out[k - 2]));
            EXPECT_EQ(out.back(), mB == 0 ? 0.3f : 0.0f);
        }
        // Every step stays under 1% of the 0.3 level. A full 0.3 change therefore has to spread
        // over more than a hundred frames.
        EXPECT_LT(most, 0.3f / 100);
        voice->Playing = false;
        m.RemoveSource(midi);
    }
}

TEST(SoundMixer, MonoPlaysOnBothChannelsAndStereoKeepsItsSides) {
    AudioMixer m(1000);
    auto mono = m.AddVoice(Constant(100, 0.25f));
    mono->Playing = true;
    auto out = Render(m, 10);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    m.RemoveVoice(mono);

    auto st = m.AddVoice(Ramp(100, 2));
    st->Playing = true;
    out = Render(m, 11);
    // Rendering 11 frames leaves frame 10 at out[20] and out[21]: 10/100 on the left and its
    // negative on the right.
    EXPECT_FLOAT_EQ(out[20], 0.10f);
    EXPECT_FLOAT_EQ(out[21], -0.10f);
}

TEST(SoundMixer, FrequencyResamplesAndSetsTheDuration) {
    AudioMixer m(1000);
    auto v = m.AddVoice(Constant(1000, 0.5f));
    // At 2000 Hz on a 1000 Hz mixer, each output frame steps two source frames. The 1000 source
    // frames therefore last 500 output frames, and the voice ends during the second render.
    v->Frequency = 2000;  // twice the device rate: the sound lasts half as long
    v->Playing = true;
    auto out = Render(m, 499);
    EXPECT_TRUE(v->Playing);
    out = Render(m, 10);
    EXPECT_FALSE(v->Playing);
    EXPECT_EQ(out[2 * 0], 0.5f);   // frame 499 still plays the last source frame
    EXPECT_EQ(out[2 * 1], 0.0f);   // then silence
    EXPECT_EQ(v->Position, 0u);    // a one-shot buffer goes back to 0

    // Half the rate: linear interpolation between neighbouring frames.
    auto r = m.AddVoice(Ramp(100));
    // A half-size step reads source positions 0, 0.5, 1 and 1.5. With the ramp's values of i/100,
    // these interpolate to 0, 0.005, 0.01 and 0.015.
    r->Frequency = 500;
    r->Playing = true;
    out = Render(m, 4);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 0.005f);
    EXPECT_FLOAT_EQ(out[4], 0.01f);
    EXPECT_FLOAT_EQ(out[6], 0.015f);
}

TEST(SoundMixer, LoopingWrapsAndStreamsHoldAtTheirEnd) {
    AudioMixer m(1000);
    auto v = m.AddVoice(Ramp(100));
    v->Playing = true;
    v->Looping = true;
    // 150 frames of a 100-frame looping ramp wrap once, leaving the voice at frame 50.
    Render(m, 150);
    EXPECT_TRUE(v->Playing);
    EXPECT_EQ(v->Frame(), 50);

    // Loop points inside the data.
    v->LoopStart = 20;
    v->LoopEnd = 40;
    // From frame 35, five frames reach LoopEnd 40, the voice wraps to 20, and five more frames
    // leave it at 25.
    v->SetFrame(35);
    Render(m, 10);
    EXPECT_EQ(v->Frame(), 25);

    auto s = m.AddVoice(Ramp(100));
    // Hold keeps the frame at the end of the data, 100, instead of rewinding the way a one-shot
    // voice does.
    s->End = AudioVoice::EndMode::Hold;
    s->Playing = true;
    Render(m, 120);
    EXPECT_FALSE(s->Playing);
    EXPECT_EQ(s->Frame(), 100);
}

// A device cannot wait: a voice whose sound is still being made stays at its
// place, silent, until the whole sound is made, and then plays it whole.
TEST(SoundMixer, AVoiceWaitsOnSamplesNotYetMade) {
    AudioMixer m(1000);
    // The ramp's data is copied into a fresh AudioData so that the Making state attaches only to
    // this test's sound.
    auto data = std::make_shared<AudioData>(*Ramp(100));
    auto progress = std::make_shared<SampleProgress>();
    progress->Ready = 30;
    data->Making = SampleMaking(progress);
    auto v = m.AddVoice(data);
    v->Playing = true;
    auto out = Render(m, 50);
    EXPECT_EQ(v->Frame(), 0);
    EXPECT_TRUE(v->Playing);
    // 50 silent stereo frames make 100 zero floats. The voice does not start from the 30 frames
    // that are ready.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 100);
    progress->Ready = 99;
    Render(m, 50);
    EXPECT_EQ(v->Frame(), 0);
    progress->Ready = 100;
    out = Render(m, 100);
    std::vector<float> heard;
    for (int n = 0; n < 100; ++n) heard.push_back(out[2 * n]);
    EXPECT_EQ(heard, data->Samples);
    std::lock_guard<std::mutex> lk(progress->Mutex);
    progress->Finished = true;
}

TEST(SoundMixer, SourcesAddIntoTheMixAndTheSumIsLimited) {
    struct Dc : AudioSource {
        // The source adds into the buffer instead of overwriting it, so its 0.7 sums with the
        // voice's 0.6.
        void RenderAdd(float* out, int32_t frames, int32_t) override {
            for (int32_t i = 0; i < frames * 2; ++i) out[i] += 0.7f;
        }
    };
    AudioMixer m(1000);
    auto src = std::make_shared<Dc>();
    m.AddSource(src);
    auto v = m.AddVoice(Constant(100, 0.6f));
    v->Playing = true;
    auto out = Render(m, 5);
    // The sum of 1.3 comes out limited to exactly 1.0.
    EXPECT_EQ(out[0], 1.0f);
    m.RemoveSource(src);
    out = Render(m, 5);
    EXPECT_FLOAT_EQ(out[0], 0.6f);
}

TEST(SoundBuffer, PositionsAreBytesOfTheOriginalFormat) {
    auto m = std::make_shared<AudioMixer>(1000);
    // A frame is 2 channels times 2 bytes. Position 1001 rounds down to 1000, the start of frame
    // 250.
    auto d = Ramp(1000, 2, 1000);  // 16-bit stereo: 4 bytes a frame
    AudioBuffer b(m, d);
    b.SetCurrentPosition(1001);
    EXPECT_EQ(b.GetCurrentPosition(), 1000);  // a whole frame
    b.Play(false);
    std::vector<float> out(200);
    m->Render(out.data(), 100);
    // 100 frames at a sample rate equal to the mixer's rate add 400 bytes.
    EXPECT_EQ(b.GetCurrentPosition(), 1400);
    EXPECT_EQ(b.GetStatus(), AudioBuffer::StatusPlaying);
    b.Stop();
    EXPECT_EQ(b.GetStatus(), 0u);
    EXPECT_EQ(b.GetCurrentPosition(), 1400);  // stopping keeps the position
    b.Play(true);
    EXPECT_EQ(b.GetStatus(), AudioBuffer::StatusPlaying | AudioBuffer::StatusLooping);

    // Frequency is clamped to 100..100000 Hz and volume to -10000..0 mB.
    b.SetFrequency(5);
    EXPECT_EQ(b.GetFrequency(), 100);
    b.SetFrequency(2000000);
    EXPECT_EQ(b.GetFrequency(), 100000);
    b.SetVolume(100);
    EXPECT_EQ(b.GetVolume(), 0);
    b.SetVolume(-20000);
    EXPECT_EQ(b.GetVolume(), -10000);
}

TEST(SoundBuffer, DuplicatesShareSamplesAndPlayTogether) {
    auto m = std::make_shared<AudioMixer>(1000);
    auto a = std::make_shared<AudioBuffer>(m, Constant(1000, 0.25f));
    a->SetVolume(-2000);
    a->SetFrequency(500);
    // The duplicate shares the sample data and copies volume and frequency, but starts at position
    // 0.
    auto dup = a->Duplicate();
    EXPECT_EQ(dup->Data().get(), a->Data().get());
    EXPECT_EQ(dup->GetVolume(), -2000);
    EXPECT_EQ(dup->GetFrequency(), 500);
    EXPECT_EQ(dup->GetCurrentPosition(), 0);
    a->SetVolume(0);
    dup->SetVolume(0);
    a->Play(false);
    dup->Play(false);
    std::vector<float> out(20);
    m->Render(out.data(), 10);
    // Two voices of 0.25 at full volume sum to 0.5.
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    // Releasing the duplicate removes its voice, leaving the original at 0.25 and a voice count of
    // 1.
    dup.reset();  // a released buffer leaves the mix
    m->Render(out.data(), 10);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_EQ(m->VoiceCount(), 1);
}

TEST(SoundStream, SecondsRateAndLoopPoints) {
    auto m = std::make_shared<AudioMixer>(1000);
    // 2000 frames at 1000 Hz make 2.0 seconds. Positions and loop points are given in seconds.
    AudioStream s(m, Ramp(2000, 1, 1000));  // two seconds
    EXPECT_DOUBLE_EQ(s.GetStopTime(), 2.0);
    // Rate is clamped to 0.01..64.
    s.SetRate(0);
    EXPECT_DOUBLE_EQ(s.GetRate(), 0.01);
    s.SetRate(100);
    EXPECT_DOUBLE_EQ(s.GetRate(), 64.0);
    s.SetRate(0.5);
    s.Run();
    std::vector<float> out(2000);
    // At rate 0.5, one second of device frames advances the stream 0.5 seconds.
    m->Render(out.data(), 1000);
    EXPECT_NEAR(s.GetPosition(), 0.5, 1e-9);

    s.SetRate(1.0);
    s.SetLoop(true, 0.25, 1.0);
    m->Render(out.data(), 1000);  // 0.5 -> 1.0 -> wraps to 0.25 -> 0.75
    EXPECT_NEAR(s.GetPosition(), 0.75, 1e-9);
    EXPECT_TRUE(s.IsRunning());

    s.SetLoop(false, 0, 0);
    // Only 0.1 s is left before the end, so the following render plays it out. The stream then
    // stops and holds its position at the end.
    s.SetPosition(1.9);
    m->Render(out.data(), 1000);
    EXPECT_FALSE(s.IsRunning());
    EXPECT_DOUBLE_EQ(s.GetPosition(), 2.0);
    s.Run();  // nothing left to play
    EXPECT_FALSE(s.IsRunning());
}

}  // namespace
}  // namespace zun

namespace zun {
namespace {

TEST(SoundDevice, TheSdlDeviceOpensOnceForAllUsersAndCloses) {
    // Acquire is counted: the second Acquire returns the same mixer, so two Release calls are
    // needed before the device closes.
    AudioDevice::UseHardware();
    if (!AudioDevice::Acquire()) GTEST_SKIP() << "no audio driver: " << AudioDevice::LastError();
    auto mixer = AudioDevice::Mixer();
    ASSERT_TRUE(mixer);
    EXPECT_GT(mixer->Rate(), 0);
    EXPECT_TRUE(AudioDevice::Acquire());
    EXPECT_EQ(AudioDevice::Mixer(), mixer);  // shared, not reopened
    {
        // Voices change while the device thread renders.
        AudioBuffer b(mixer, std::make_shared<AudioData>(*Constant(4000, 0.1f)));
        b.Play(true);
        // Volume changes between 0 and -99 mB while the looping buffer is being rendered on the
        // device's thread.
        for (int i = 0; i < 1000; ++i) b.SetVolume(-(i % 100));
        b.Stop();
    }
    AudioDevice::Release();
    // One Release is still owed after this one, so the device stays open.
    EXPECT_TRUE(AudioDevice::IsOpen());
    AudioDevice::Release();
    EXPECT_FALSE(AudioDevice::IsOpen());
    EXPECT_FALSE(AudioDevice::Mixer());
    AudioDevice::Release();  // one too many does nothing
}

}  // namespace
}  // namespace zun
