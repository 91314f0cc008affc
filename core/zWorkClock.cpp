#include "core/zWorkClock.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/zHostFile.h"
#include "core/zMemory.h"

namespace zun {

namespace {

int64_t Nanos(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The processor clock of a thread of this process, from its id (the kernel's
// encoding of a thread's scheduler clock).
clockid_t ThreadClock(pid_t iTid) { return clockid_t((~clockid_t(iTid) << 3) | 6); }

struct Worker {
    pid_t tid;
    clockid_t clock;
    int64_t last;
};

// What the clock reads, shared by the main thread and the watcher.
struct Counted {
    std::mutex mutex;
    clockid_t main = CLOCK_THREAD_CPUTIME_ID;
    std::vector<Worker> workers;
    int64_t retired = 0;  // what counted threads that ended spent
} gCounted;  // made before the module and gone after it: its watcher reads it to the end

int64_t ReadClock(clockid_t iClock, bool& oGone) {
    timespec t;
    oGone = clock_gettime(iClock, &t) != 0;
    return oGone ? 0 : Nanos(t);
}

}  // namespace

// ---- the watcher ---------------------------------------------------------------------

struct WorkClockWatcher {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;

    // Looks at the clock while a deadline is armed. Processor time runs at
    // most as many times as fast as the wall clock as threads are counted:
    // the watcher sleeps the wall time in which the deadline cannot be
    // reached, between 1 and 20 ms, and 20 ms while nothing is armed, and
    // tells how far the clock can get meanwhile (lookBy_): a call armed with
    // a nearer deadline wakes it.
    void Run() {
        zWorkClockModule& c = zWorkClock;
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            int64_t sleepNs = zWorkClockModule::kIdleSleepNs;
            const uint64_t armed = c.armed_.load(std::memory_order_acquire);
            const int64_t deadline = c.deadline_.load(std::memory_order_acquire);
            const bool aside = c.asideNow_.load(std::memory_order_acquire);
            lock.unlock();
            const int64_t now = c.Read() - c.asideTotal_.load(std::memory_order_acquire);
            const int threads = std::max(1, c.Threads());
            if (deadline >= 0 && !aside) {
                if (now >= deadline) {
                    // Only the arming it looked at: a call that ended in the
                    // meantime took its count with it. Settled by the owner,
                    // who reads the clock again: a ring that comes late or
                    // during an aside gives its steps back.
                    int64_t* count = c.count_.load(std::memory_order_acquire);
                    if (count && c.armed_.load(std::memory_order_acquire) == armed) {
                        c.taken_.fetch_add(__atomic_exchange_n(count, int64_t(0), __ATOMIC_ACQ_REL),
                                           std::memory_order_acq_rel);
                        c.rang_.store(true, std::memory_order_release);
                    }
                    sleepNs = 2'000'000;
                } else {
                    sleepNs = std::clamp<int64_t>((deadline - now) / threads, 1'000'000, zWorkClockModule::kIdleSleepNs);
                }
            }
            // While a wait is set aside the clock stands still: any deadline
            // armed meanwhile lies beyond it.
            c.lookBy_.store(aside ? INT64_MAX : now + sleepNs * threads, std::memory_order_release);
            lock.lock();
            if (stop) break;
            wake.wait_for(lock, std::chrono::nanoseconds(sleepNs));
        }
    }
};

namespace {
WorkClockWatcher* gWatcher = nullptr;
}  // namespace

zWorkClockModule zWorkClock;

zWorkClockModule::zWorkClockModule() {
    clockid_t main;
    if (pthread_getcpuclockid(pthread_self(), &main) == 0) gCounted.main = main;
    NewLoadBudget();
    // A child of a fork has no watcher (its first call starts one), and the
    // clocks are not being read in it.
    pthread_atfork([] { gCounted.mutex.lock(); }, [] { gCounted.mutex.unlock(); },
                   [] {
                       gCounted.mutex.unlock();
                       gWatcher = nullptr;
                       zWorkClock.watching_ = false;
                   });
}

zWorkClockModule::~zWorkClockModule() { StopWatcher(); }

void zWorkClockModule::StartWatcher() {
    if (gWatcher || watcherFailed_) return;
    auto* w = new WorkClockWatcher;
    try {
        w->thread = std::thread([w] {
            pthread_setname_np(pthread_self(), "zun-clock");
            w->Run();
        });
    } catch (const std::exception&) {
        // Without a watcher the owner of the count looks at the clock itself.
        delete w;
        watcherFailed_ = true;
        return;
    }
    gWatcher = w;
    watching_ = true;
}

void zWorkClockModule::StopWatcher() {
    if (!gWatcher) return;
    {
        std::lock_guard<std::mutex> lock(gWatcher->mutex);
        gWatcher->stop = true;
    }
    gWatcher->wake.notify_all();
    gWatcher->thread.join();
    delete gWatcher;
    gWatcher = nullptr;
    watching_ = false;
}

void zWorkClockModule::Wake() {
    if (!gWatcher) return;
    { std::lock_guard<std::mutex> lock(gWatcher->mutex); }
    gWatcher->wake.notify_one();
}

// ---- the threads -------------------------------------------------------------------------

std::vector<pid_t> zWorkClockModule::ListThreads() {
    std::vector<pid_t> tids;
    ForEachHostFolderName("/proc/self/task", [&](std::string_view iName) {
        pid_t tid = 0;
        const auto [end, ec] = std::from_chars(iName.data(), iName.data() + iName.size(), tid);
        if (ec == std::errc() && end == iName.data() + iName.size() && tid > 0) tids.push_back(tid);
        return true;
    });
    std::sort(tids.begin(), tids.end());
    return tids;
}

void zWorkClockModule::CountThreadsSince(const std::vector<pid_t>& iBefore) {
    const std::vector<pid_t> now = ListThreads();
    std::lock_guard<std::mutex> lock(gCounted.mutex);
    for (pid_t tid : now) {
        if (std::binary_search(iBefore.begin(), iBefore.end(), tid)) continue;
        bool known = false;
        for (const Worker& w : gCounted.workers) known = known || w.tid == tid;
        if (known) continue;
        bool gone = false;
        const int64_t spent = ReadClock(ThreadClock(tid), gone);
        if (!gone) gCounted.workers.push_back({tid, ThreadClock(tid), spent});
    }
    threads_.store(1 + int(gCounted.workers.size()), std::memory_order_relaxed);
}

int64_t zWorkClockModule::ReadMain() {
    bool gone = false;
    return ReadClock(gCounted.main, gone);
}

int64_t zWorkClockModule::ReadWorkers() {
    bool gone = false;
    int64_t sum = 0;
    std::lock_guard<std::mutex> lock(gCounted.mutex);
    for (size_t i = 0; i < gCounted.workers.size();) {
        Worker& w = gCounted.workers[i];
        const int64_t spent = ReadClock(w.clock, gone);
        if (gone) {
            gCounted.retired += w.last;
            w = gCounted.workers.back();
            gCounted.workers.pop_back();
            threads_.store(1 + int(gCounted.workers.size()), std::memory_order_relaxed);
            continue;
        }
        // A thread id taken again by a new thread reads less: what the one
        // before spent stays counted.
        w.last = std::max(w.last, spent);
        sum += w.last;
        ++i;
    }
    return sum + gCounted.retired;
}

int64_t zWorkClockModule::Read() { return ReadMain() + ReadWorkers(); }

// ---- time set aside ---------------------------------------------------------------------

int64_t zWorkClockModule::Now() {
    const int64_t main = main_.depth > 0 ? main_.from : ReadMain();
    const int64_t workers = workers_.depth > 0 ? workers_.from : ReadWorkers();
    return main - main_.total + workers - workers_.total;
}

void zWorkClockModule::Begin(SetAside& iAside, int64_t iNow) {
    iAside.depth = 1;
    iAside.from = iNow;
}

void zWorkClockModule::End(SetAside& iAside, int64_t iNow) {
    iAside.depth = 0;
    iAside.total += std::max<int64_t>(0, iNow - iAside.from);
}

void zWorkClockModule::Publish() {
    asideTotal_.store(main_.total + workers_.total, std::memory_order_release);
    asideNow_.store(AsideOpen(), std::memory_order_release);
}

void zWorkClockModule::BeginAside(Aside iKind) {
    if (main_.depth == 0) Begin(main_, ReadMain());
    else ++main_.depth;
    if (iKind == Aside::Wait) {
        if (workers_.depth == 0) Begin(workers_, ReadWorkers());
        else ++workers_.depth;
    }
    Publish();
}

void zWorkClockModule::EndAside(Aside iKind) {
    if (main_.depth == 1) End(main_, ReadMain());
    else if (main_.depth > 1) --main_.depth;
    if (iKind == Aside::Wait) {
        if (workers_.depth == 1) End(workers_, ReadWorkers());
        else if (workers_.depth > 1) --workers_.depth;
    }
    Publish();
}

zWorkClockModule::Paused zWorkClockModule::PauseAsides() {
    const Paused paused{main_.depth, workers_.depth};
    if (main_.depth > 0) End(main_, ReadMain());
    if (workers_.depth > 0) End(workers_, ReadWorkers());
    Publish();
    return paused;
}

void zWorkClockModule::ResumeAsides(Paused iPaused) {
    if (iPaused.main > 0) {
        Begin(main_, ReadMain());
        main_.depth = iPaused.main;
    }
    if (iPaused.workers > 0) {
        Begin(workers_, ReadWorkers());
        workers_.depth = iPaused.workers;
    }
    Publish();
}

bool zWorkClockModule::TakeMaking(const void* iKind, int64_t iBudget) {
    if (!Counting) return false;
    for (auto& [kind, made] : made_)
        if (kind == iKind) return made < iBudget && ++made > 0;
    made_.emplace_back(iKind, 1);
    return iBudget > 0;
}

// ---- the alarm ------------------------------------------------------------------------------

int64_t zWorkClockModule::TakeRing() {
    rang_.store(false, std::memory_order_relaxed);
    return taken_.exchange(0, std::memory_order_acq_rel);
}

}  // namespace zun
