// Preloaded into the program by tests: the processor-time clocks read
// ZUN_CLOCK_SCALE times fast, as on a machine that many times slower, while
// the wall clocks read as they are.
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

int64_t Scale() {
    const char* s = std::getenv("ZUN_CLOCK_SCALE");
    const long v = s ? std::strtol(s, nullptr, 10) : 1;
    return v > 0 ? v : 1;
}

// The process's and the threads' clocks, by name or by id (negative).
bool ProcessorClock(clockid_t id) { return id == CLOCK_PROCESS_CPUTIME_ID || id == CLOCK_THREAD_CPUTIME_ID || id < 0; }

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* ts) {
    static const ClockGetTime real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    static const int64_t scale = Scale();
    const int r = real(id, ts);
    if (r != 0 || scale == 1 || !ProcessorClock(id)) return r;
    const int64_t ns = (int64_t(ts->tv_sec) * 1'000'000'000 + ts->tv_nsec) * scale;
    ts->tv_sec = time_t(ns / 1'000'000'000);
    ts->tv_nsec = long(ns % 1'000'000'000);
    return r;
}
