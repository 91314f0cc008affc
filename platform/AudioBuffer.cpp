/*
 * Wraps one decoded sound as a voice of a shared mixer, which the buffer adds on construction and
 * removes on destruction. Every read or write of the voice's state holds the mixer's mutex, so
 * playback and these calls never see a half-made change. Byte positions are turned into the
 * voice's frames through the data's block size and StoredPerFrame. Duplicate shares the same
 * decoded data under a fresh voice.
 */
#include "platform/AudioBuffer.h"

#include <algorithm>
#include <cmath>

#include "platform/AudioDecode.h"

namespace zun {

// A file below the lowest frequency is seen at the output's rate: it could
// not be played at its own.
static_assert(kLowestPlayedRate == AudioBuffer::MinFrequency);

AudioBuffer::AudioBuffer(std::shared_ptr<AudioMixer> mixer, std::shared_ptr<const AudioData> data)
    : mixer_(std::move(mixer)), data_(std::move(data)) {
    voice_ = mixer_->AddVoice(data_);
    voice_->End = AudioVoice::EndMode::Rewind;
}

AudioBuffer::~AudioBuffer() { mixer_->RemoveVoice(voice_); }

std::shared_ptr<AudioBuffer> AudioBuffer::FromFile(const std::shared_ptr<AudioMixer>& mixer,
                                                   const std::string& hostPath, std::string& error) {
    if (!mixer) {
        error = "No audio output";
        return nullptr;
    }
    auto data = std::make_shared<AudioData>();
    // The file is decoded for the mixer's output rate; on failure the decoder's message stays in
    // error and null is returned.
    if (!DecodeAudioFile(hostPath, *data, error, mixer->Rate())) return nullptr;
    return std::make_shared<AudioBuffer>(mixer, std::move(data));
}

std::shared_ptr<AudioBuffer> AudioBuffer::Duplicate() const {
    // Only volume and frequency are carried over: the copy's position, playing and looping flags
    // are those of a new voice.
    auto copy = std::make_shared<AudioBuffer>(mixer_, data_);
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    copy->voice_->Attenuation = voice_->Attenuation;
    copy->voice_->Frequency = voice_->Frequency;
    return copy;
}

uint32_t AudioBuffer::GetStatus() const {
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    uint32_t s = 0;
    if (voice_->Playing) s |= StatusPlaying;
    // Looping is reported only while playing, so a stopped looped sound reads as 0.
    if (voice_->Playing && voice_->Looping) s |= StatusLooping;
    return s;
}

AudioFormat AudioBuffer::GetFormat() const {
    AudioFormat f;
    f.Channels = data_->Channels;
    f.SampleRate = data_->SampleRate;
    f.BitsPerSample = data_->BitsPerSample;
    f.BlockAlign = data_->BlockAlign();
    return f;
}

int32_t AudioBuffer::GetVolume() const {
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    return voice_->Attenuation;
}

void AudioBuffer::SetVolume(int32_t mB) {
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    // Attenuation is kept between -10000 and 0, so a request of 500 sets 0 and -20000 sets -10000.
    voice_->Attenuation = std::clamp(mB, -10000, 0);
}

int32_t AudioBuffer::GetFrequency() const {
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    return int32_t(std::lround(voice_->Frequency));
}

void AudioBuffer::SetFrequency(int32_t hz) {
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    voice_->Frequency = std::clamp(hz, MinFrequency, MaxFrequency);
}

int32_t AudioBuffer::GetCurrentPosition() const {
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    // A stored frame of a sound kept below the rate it is seen at spans many
    // seen frames: the place within it counts.
    const double stored = data_->StoredPerFrame() < 1.0 ? double(voice_->Position) / 4294967296.0
                                                         : double(voice_->Frame());
    // With StoredPerFrame 2 and stored frame 100 this gives frame 50, and with a BlockAlign of 4,
    // 200 bytes; the result is capped at INT32_MAX.
    const int64_t frame = int64_t(stored / data_->StoredPerFrame());
    int64_t bytes = frame * data_->BlockAlign();
    return int32_t(std::min<int64_t>(bytes, INT32_MAX));
}

void AudioBuffer::SetCurrentPosition(int32_t bytes) {
    const int32_t align = std::max(1, data_->BlockAlign());
    // Bytes round down to whole blocks and negatives count as 0: 10 bytes with a BlockAlign of 4
    // is frame 2, times StoredPerFrame 0.5 gives 1.0 stored.
    const double stored = double(std::max(0, bytes) / align) * data_->StoredPerFrame();
    const int64_t frame = int64_t(stored);
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    // A position past the end plays nothing; it is kept as the last frame.
    voice_->SetFrame(std::min<int64_t>(frame, std::max<int64_t>(0, data_->Frames - 1)));
    // Position's lower 32 bits hold the place within a stored frame; it is added only when the
    // frame was not clamped to the last.
    if (data_->StoredPerFrame() < 1.0 && frame < data_->Frames - 1)
        voice_->Position += uint64_t((stored - double(frame)) * 4294967296.0);
}

AudioVoice AudioBuffer::Snapshot() const {
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    return *voice_;
}

void AudioBuffer::Play(bool looping) {
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    voice_->Looping = looping;
    voice_->Playing = true;
}

void AudioBuffer::Stop() {
    std::lock_guard<std::mutex> lk(mixer_->Mutex());
    voice_->Playing = false;
}

}  // namespace zun
