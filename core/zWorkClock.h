// The clock of the work done for the game's scripts: the processor time of
// the thread that runs them and of the threads that draw for it, less the
// time set aside for the engine's own bounded work (loading what a game asks
// for, making things up to their budgets) and for waits on the player. A
// watcher thread reads it while a script call runs and, once the call's
// time is spent, empties the call's count of steps, so that the call ends at
// its next step however long one step takes and without the interpreter
// looking at any clock itself.
//
// Everything but the watcher runs on the main thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/zMemory.h"

namespace zun {

struct zWorkClockModule {
    // ---- the threads counted ------------------------------------------------
    // The threads of the process now (their ids), for CountThreadsSince.
    static std::vector<pid_t> ListThreads();
    // Counts the threads started since iBefore was listed as working for the
    // frame (the ones a graphics driver starts to draw on the processor).
    void CountThreadsSince(const std::vector<pid_t>& iBefore);
    // Processor time, in nanoseconds, of the main thread (the one that
    // made the module) and of the threads counted. A counted thread that
    // ended keeps what it spent.
    int64_t Read();
    // How many threads the clock counts: time on it runs at most this many
    // times as fast as the wall clock.
    int Threads() const { return threads_.load(std::memory_order_relaxed); }

    // ---- time set aside -------------------------------------------------------
    // A script call is running: its loads and waits are set aside (outside
    // one, nothing is measured against the clock and nothing is set aside).
    bool Counting = false;
    // Read() less the time set aside; what an aside sets aside stands still
    // while it lasts.
    int64_t Now();
    // The engine's own work sets aside the main thread's time only: the
    // threads that draw may meanwhile draw what the script asked for. A wait
    // for the player sets aside every thread's, the game drawing its window
    // meanwhile. Nested: the outermost of each counts.
    enum class Aside : uint8_t { Engine, Wait };
    void BeginAside(Aside iKind);
    void EndAside(Aside iKind);
    struct Paused {
        int main, workers;
    };
    // Puts every aside open on hold (a script run from inside one), and back.
    Paused PauseAsides();
    void ResumeAsides(Paused iPaused);
    bool AsideOpen() const { return main_.depth > 0 || workers_.depth > 0; }

    // ---- the loads of a frame ---------------------------------------------------
    // What a frame's loads (or one call's, outside a frame) may decode off
    // the clock: what the memory ceiling holds, so everything a game may
    // keep loads in one call whatever the machine. Past it a load counts on
    // the clock as script work does, and a loop that loads ends at the
    // frame's bound.
    int64_t LoadBytesLeft = 0;
    // Also starts the count of the frame's makings anew.
    void NewLoadBudget() {
        LoadBytesLeft = zMemory.Ceiling;
        if (!made_.empty()) made_.clear();
    }
    // Making a thing of a kind a budget bounds (an item, a character, an
    // area, an emitter) is set aside for as many of the kind as its budget
    // holds, in a frame (or one call outside a frame): true while it is.
    // Past that, making (and removing again) is on the clock: a loop that
    // makes and removes ends at the frame's bound.
    bool TakeMaking(const void* iKind, int64_t iBudget);
    // What each load counts besides what it decodes: the opening and the
    // asking, so that a loop of loads refused at once ends too.
    static constexpr int64_t kLoadBaseBytes = int64_t(64) << 10;
    // What a load counts that builds much from few bytes (a level and what
    // it places, a piece's instruments read from the sound font): about the
    // work of decoding that many bytes of a picture.
    static constexpr int64_t kLoadBuildBytes = int64_t(8) << 20;

    // ---- the alarm -------------------------------------------------------------
    // Once Now() reaches iDeadline the watcher empties *iCount (adding what
    // it held to Taken) and raises Rang; the owner of the count settles it
    // there (TakeRing). Armed again by every call, Disarm between calls. A
    // ring left from a call before is the caller's to take first.
    // The count is read and written by its owner once at each access (as a
    // volatile), the watcher empties it with an atomic exchange.
    void Arm(int64_t iDeadline, int64_t* iCount) {
        if (!watching_) [[unlikely]] StartWatcher();
        count_.store(iCount, std::memory_order_relaxed);
        armed_.store(++arming_, std::memory_order_relaxed);
        deadline_.store(iDeadline, std::memory_order_release);
        // The watcher would sleep past a deadline nearer than it planned for.
        if (iDeadline < lookBy_.load(std::memory_order_relaxed)) [[unlikely]] Wake();
    }
    void Disarm() {
        deadline_.store(-1, std::memory_order_relaxed);
        armed_.store(++arming_, std::memory_order_release);
    }
    // Whether the watcher rang since the last look, with the steps it took.
    bool Rang() const { return rang_.load(std::memory_order_acquire); }
    int64_t TakeRing();
    // The watcher runs: the owner of the count need not look at the clock.
    bool Watching() const { return watching_; }
    // The longest the watcher sleeps between two looks.
    static constexpr int64_t kIdleSleepNs = 20'000'000;

    // ---- for tests -------------------------------------------------------------
    // Stops the watcher (it starts again at the next Arm).
    void StopWatcher();

    zWorkClockModule();
    ~zWorkClockModule();

private:
    friend struct WorkClockWatcher;
    struct SetAside {
        int depth = 0;
        int64_t from = 0;
        int64_t total = 0;
    };
    SetAside main_, workers_;
    int64_t ReadMain();
    int64_t ReadWorkers();
    void Begin(SetAside& iAside, int64_t iNow);
    void End(SetAside& iAside, int64_t iNow);
    // What the watcher needs of the asides: how much was set aside in all,
    // and whether one is open (it does not look then).
    std::atomic<int64_t> asideTotal_{0};
    std::atomic<bool> asideNow_{false};
    void Publish();
    std::atomic<int64_t> deadline_{-1};
    std::atomic<uint64_t> armed_{0};  // the arming the deadline belongs to
    uint64_t arming_ = 0;
    std::atomic<int64_t*> count_{nullptr};
    std::atomic<bool> rang_{false};
    std::atomic<int64_t> taken_{0};
    // The clock the watcher is sure not to pass before it looks again: a
    // nearer deadline wakes it.
    std::atomic<int64_t> lookBy_{INT64_MAX};
    std::atomic<int> threads_{1};
    std::vector<std::pair<const void*, int64_t>> made_;
    bool watching_ = false;
    bool watcherFailed_ = false;
    void StartWatcher();
    void Wake();
};
extern zWorkClockModule zWorkClock;

// Work of the engine's own done inside a script call, which a budget
// bounds: off the scripts' clock. A script run from inside it is on the
// clock again (WorkOnClock). iKind Wait: the player's.
class WorkAside {
public:
    explicit WorkAside(zWorkClockModule::Aside iKind = zWorkClockModule::Aside::Engine) : WorkAside(true, iKind) {}
    // Aside only where iOn.
    WorkAside(bool iOn, zWorkClockModule::Aside iKind) : on_(iOn && zWorkClock.Counting), kind_(iKind) {
        if (on_) zWorkClock.BeginAside(kind_);
    }
    ~WorkAside() {
        if (on_) zWorkClock.EndAside(kind_);
    }
    WorkAside(const WorkAside&) = delete;
    WorkAside& operator=(const WorkAside&) = delete;

private:
    bool on_;
    zWorkClockModule::Aside kind_;
};

// Reading and decoding what a game asks for (a picture, a sound, a font, a
// level's data): off the clock while the frame's load budget lasts, which
// it counts down by iBaseBytes and what Decoded() reports.
class LoadWork {
public:
    explicit LoadWork(int64_t iBaseBytes = zWorkClockModule::kLoadBaseBytes)
        : aside_(TakeLoad(iBaseBytes), zWorkClockModule::Aside::Engine) {}
    void Decoded(int64_t iBytes) {
        if (zWorkClock.Counting && iBytes > 0) zWorkClock.LoadBytesLeft -= iBytes;
    }

private:
    // Counts iBaseBytes off the frame's load budget: whether any was left.
    static bool TakeLoad(int64_t iBaseBytes) {
        if (!zWorkClock.Counting) return false;
        const bool left = zWorkClock.LoadBytesLeft > 0;
        zWorkClock.LoadBytesLeft -= iBaseBytes;
        return left;
    }
    WorkAside aside_;
};

// A script run from inside work set aside (a level's objects made as it
// loads) is the script's own work again.
class WorkOnClock {
public:
    WorkOnClock() : open_(zWorkClock.AsideOpen()) {
        if (open_) paused_ = zWorkClock.PauseAsides();
    }
    ~WorkOnClock() {
        if (open_) zWorkClock.ResumeAsides(paused_);
    }
    WorkOnClock(const WorkOnClock&) = delete;
    WorkOnClock& operator=(const WorkOnClock&) = delete;

private:
    bool open_;
    zWorkClockModule::Paused paused_{};
};

}  // namespace zun
