#include "platform/AudioDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace zun {

namespace {
struct DeviceState {
    int users = 0;
    SDL_AudioDeviceID id = 0;
    bool offline = false;
    int32_t offlineRate = 0;
    std::shared_ptr<AudioMixer> mixer;
    std::string error;
    // The virtual clock's feed: the frame loop renders into `queue`, the
    // device's callback plays from it.
    bool virtualClock = false;
    bool paced = false;  // the open device is fed by the clock
    int64_t clockMs = 0, framesRendered = 0;
    std::vector<float> scratch;
    struct Feed {
        std::mutex m;
        std::condition_variable cv;
        std::deque<float> queue;  // interleaved stereo
        bool holdsPace = false;
        bool draining = false;  // the last of the queue goes out, a part block too
        bool closing = false;
    } feed;
};
// Never destroyed: the device's thread may still wait on the feed while the
// program's statics go.
DeviceState& S() {
    static DeviceState& s = *new DeviceState;
    return s;
}

// What the clock has rendered and the device not yet played: a device that
// plays keeps the clock this far ahead of it at most; with a driver that
// plays nowhere, which is never waited for, the oldest past it is dropped.
// The longest the clock waits for a device that does not take its share,
// and the closing for one that takes nothing more of what is left.
constexpr int32_t kFeedAheadMs = 250;
constexpr int32_t kFeedWaitMs = 2000;
constexpr int32_t kDrainWaitMs = 5000;

void Callback(void* userdata, Uint8* stream, int len) {
    auto* mixer = static_cast<AudioMixer*>(userdata);
    mixer->Render(reinterpret_cast<float*>(stream), int32_t(len / int(2 * sizeof(float))));
}

void FedCallback(void*, Uint8* stream, int len) {
    DeviceState::Feed& f = S().feed;
    auto* out = reinterpret_cast<float*>(stream);
    const size_t want = size_t(len) / sizeof(float);
    std::unique_lock<std::mutex> lk(f.m);
    // The clock is the frames': the device waits for the frame loop however
    // long a frame takes (a level loading, a loaded machine), so that what it
    // plays is the same in every run and no slow frame leaves a hole in it.
    f.cv.wait(lk, [&] { return f.queue.size() >= want || f.closing || (f.draining && !f.queue.empty()); });
    const size_t n = std::min(want, f.queue.size());
    std::copy(f.queue.begin(), f.queue.begin() + std::ptrdiff_t(n), out);
    f.queue.erase(f.queue.begin(), f.queue.begin() + std::ptrdiff_t(n));
    std::fill(out + n, out + want, 0.0f);
    f.cv.notify_all();
}

bool OpenHardware() {
    DeviceState& s = S();
    // A headless run (tests, CI) plays into SDL's dummy driver: the whole audio
    // path runs, nothing reaches a sound card. Audio does not follow the
    // display: a machine without one may still have speakers.
    const char* headless = std::getenv("ZUN_HEADLESS");
    if (headless && std::strcmp(headless, "1") == 0) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        s.error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = s.virtualClock ? FedCallback : Callback;
    // The mixer must exist before the callback can run; its rate is fixed once
    // the device tells what it accepted, so the callback starts paused. Fed
    // by the clock, the mix is rendered by the frame loop, which may wait.
    auto mixer = std::make_shared<AudioMixer>(44100, s.virtualClock);
    want.userdata = mixer.get();
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        s.error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (have.freq != 44100) {
        // Replace the mixer by one at the device's rate; the callback has not run.
        SDL_CloseAudioDevice(id);
        mixer = std::make_shared<AudioMixer>(have.freq, s.virtualClock);
        want.freq = have.freq;
        want.userdata = mixer.get();
        id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) {
            s.error = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    s.id = id;
    s.mixer = std::move(mixer);
    s.paced = s.virtualClock;
    s.clockMs = s.framesRendered = 0;
    {
        std::lock_guard<std::mutex> lk(s.feed.m);
        s.feed.queue.clear();
        s.feed.draining = s.feed.closing = false;
        const char* driver = SDL_GetCurrentAudioDriver();
        s.feed.holdsPace = !(driver && std::strcmp(driver, "dummy") == 0);
    }
    SDL_PauseAudioDevice(id, 0);
    return true;
}
}  // namespace

bool AudioDevice::Acquire() {
    DeviceState& s = S();
    if (s.users > 0) {
        ++s.users;
        return true;
    }
    if (s.offline) {
        if (s.offlineRate <= 0) {
            s.error = "No audio output";
            return false;
        }
        s.mixer = std::make_shared<AudioMixer>(s.offlineRate, true);
    } else if (!OpenHardware()) {
        return false;
    }
    s.users = 1;
    return true;
}

void AudioDevice::Release() {
    DeviceState& s = S();
    if (s.users <= 0) return;
    if (--s.users > 0) return;
    if (s.id != 0) {
        {
            DeviceState::Feed& f = s.feed;
            std::unique_lock<std::mutex> lk(f.m);
            // What the clock rendered is played to its end before the device
            // closes, so that a recording of the mix holds all of it.
            f.draining = true;
            f.cv.notify_all();
            for (size_t left = f.queue.size(); s.paced && f.holdsPace && left > 0; left = f.queue.size())
                if (!f.cv.wait_for(lk, std::chrono::milliseconds(kDrainWaitMs), [&] { return f.queue.size() < left; }))
                    break;
            f.closing = true;
            f.cv.notify_all();
        }
        SDL_CloseAudioDevice(s.id);  // waits for a running callback
        s.paced = false;
        s.id = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    s.mixer.reset();
}

bool AudioDevice::IsOpen() { return S().users > 0; }

std::shared_ptr<AudioMixer> AudioDevice::Mixer() { return S().mixer; }

const std::string& AudioDevice::LastError() { return S().error; }

void AudioDevice::UseOffline(int32_t rate) {
    DeviceState& s = S();
    if (s.users > 0) return;
    s.offline = true;
    s.offlineRate = rate;
}

void AudioDevice::UseHardware() {
    DeviceState& s = S();
    if (s.users > 0) return;
    s.offline = false;
}

void AudioDevice::UseVirtualClock(bool on) {
    DeviceState& s = S();
    if (s.users > 0) return;
    s.virtualClock = on;
}

void AudioDevice::AdvanceClock(int32_t ms) {
    DeviceState& s = S();
    if (!s.paced || s.users <= 0 || !s.mixer || ms <= 0) return;
    const int64_t rate = s.mixer->Rate();
    s.clockMs += ms;
    // Whole frames from the start, so that no fraction is lost frame by frame.
    const int64_t due = s.clockMs * rate / 1000;
    const int32_t frames = int32_t(due - s.framesRendered);
    s.framesRendered = due;
    if (frames <= 0) return;
    s.scratch.resize(size_t(frames) * 2);
    s.mixer->Render(s.scratch.data(), frames);
    DeviceState::Feed& f = s.feed;
    std::unique_lock<std::mutex> lk(f.m);
    const size_t ahead = size_t(rate * kFeedAheadMs / 1000) * 2;
    // A device that plays keeps the clock to its pace, a bounded wait at a
    // time, so that a stalled device cannot stop the game.
    if (f.holdsPace)
        f.cv.wait_for(lk, std::chrono::milliseconds(kFeedWaitMs), [&] { return f.queue.size() < ahead || f.closing; });
    f.queue.insert(f.queue.end(), s.scratch.begin(), s.scratch.end());
    if (!f.holdsPace && f.queue.size() > ahead) f.queue.erase(f.queue.begin(), f.queue.end() - std::ptrdiff_t(ahead));
    f.cv.notify_all();
}

}  // namespace zun
