/*
 * Connects the program's parts, namely the render pipeline, the shell windows, the game's script
 * functions and the scene's script hook. It also reads the switches of headless runs from the
 * environment and applies them before Form_Load. Alongside these it fixes the allocator's
 * thresholds and reads the process's resident memory from /proc.
 */
#include "game/shell/app/mProgram.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/zCore.h"
#include "core/zHostFile.h"
#include "game/scriptapi/gScript.h"
#include "game/shell/frmMain.h"
#include "game/shell/gRender.h"
#include "game/shell/mShellWindows.h"
#include "platform/AudioDevice.h"
#include "platform/EventSource.h"
#include "scene/zScriptHook.h"
#include "script/zScript.h"
#include "script/zScriptObject.h"

namespace tarv {

using namespace zun;

std::unique_ptr<EventSource> MakeSoakRun();

namespace {

// Returns 0 when the variable is unset or empty, and also when it is not a whole decimal number in
// 0..INT32_MAX; "12x" prints a note to stderr and gives 0.
int32_t EnvNumber(const char* iName) {
    const char* v = std::getenv(iName);
    if (!v || !*v) return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end || n < 0 || n > INT32_MAX) {
        std::fprintf(stderr, "%s: not a number: %s\n", iName, v);
        return 0;
    }
    return int32_t(n);
}

// Any non-empty value other than exactly "0" switches on, so "00" and "no" both count as on.
bool EnvSwitch(const char* iName) {
    const char* v = std::getenv(iName);
    return v && *v && std::string(v) != "0";
}

}  // namespace

void ConnectProgram(bool iMirrorLogToStderr) {
    // An error a script makes every frame is one line a frame, not thousands.
    zCore.CountRepeats = true;
    gShellParts.RenderGamePre = RenderGamePre;
    gShellParts.RenderGame = RenderGame;
    // The compiler, settings, console and settings windows, and the log hook
    // (which also mirrors the log to stderr).
    InstallShellWindows(iMirrorLogToStderr);
    RegisterGameFunctions();
    // The items hold their script object while it runs.
    gSceneScript.Execute = [](zScriptObject& iObject, const std::string& iEvent) { iObject.Execute(iEvent); };
}

void GiveLargeBlocksBack() {
    // Once the thresholds are set by hand, glibc no longer moves the mmap threshold by itself.
    mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes));
    mallopt(M_TRIM_THRESHOLD, int(kHeapTopKeptBytes));
}

RunSwitches ReadRunSwitches() {
    RunSwitches s;
    s.Frames = EnvNumber("ZUN_FRAMES");
    s.VirtualClock = EnvSwitch("ZUN_VIRTUAL_CLOCK");
    s.Soak = EnvSwitch("ZUN_SOAK");
    s.ScriptSeconds = EnvNumber("ZUN_SCRIPT_SECONDS");
    return s;
}

void ApplyRunSwitches(const RunSwitches& iSwitches) {
    if (iSwitches.VirtualClock) {
        frmMain.UseVirtualClock();
        // The sound device opens later, at Form_Load, following the clock.
        AudioDevice::UseVirtualClock(true);
    }
    if (iSwitches.ScriptSeconds > 0) {
        // The cast comes before the multiplication so that the product is taken in 64 bits: 3
        // seconds gives 3,000,000,000 ns, which is more than int32_t holds.
        zScript.MaxCallNanos = zScript.MaxFrameNanos = int64_t(iSwitches.ScriptSeconds) * 1'000'000'000;
    }
    if (iSwitches.Soak) {
        // Static, because frmMain.Events keeps only the raw pointer, and the source must outlive
        // this call.
        static std::unique_ptr<EventSource> soak;
        soak = MakeSoakRun();
        frmMain.Events = soak.get();
    }
}

void ExitAfterShutDown(int32_t iStatus, bool iHeadless) {
    if (iHeadless) std::printf("Ran %d frames without a display and shut down.\n", int(zCore.FrameCounter));
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(iStatus);
}

int64_t ResidentKilobytes(bool iPeak) {
    std::vector<uint8_t> bytes;
    std::string error;
    // The status file is read whole, up to 1 MiB.
    if (!ReadHostFileBytes("/proc/self/status", size_t(1) << 20, bytes, error)) return 0;
    std::istringstream status(std::string(bytes.begin(), bytes.end()));
    std::string key;
    while (status >> key) {
        // A line such as "VmRSS:   51234 kB" gives 51234, since the unit after the number is never
        // read.
        if (key == (iPeak ? "VmHWM:" : "VmRSS:")) {
            int64_t kb = 0;
            status >> kb;
            return kb;
        }
        // Skips the rest of the line, so values and units are never taken as keys.
        status.ignore(4096, '\n');
    }
    return 0;
}

}  // namespace tarv
