// The program's parts connected, and the switches of headless runs: main()
// and the tests that run the whole program start the same way.
//
// Headless runs read these from the environment:
//   ZUN_FRAMES=N         the run ends after N frames (default: 3 seconds);
//   ZUN_VIRTUAL_CLOCK=1  the frame loop runs on a virtual clock, as fast as
//                        the machine can, and plays the same on any machine;
//   ZUN_SOAK=1           a scripted player walks a loop while the weather
//                        changes, and the resident memory is logged now and
//                        then ("INF", "Soak", frame, kilobytes, peak).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarv {

// Fills every slot the program's parts meet through: the render pipeline,
// the shell's windows and log hook, the game's script functions, and the
// scene's script hook through which map items get "onUpdate".
void ConnectProgram(bool iMirrorLogToStderr = true);

struct RunSwitches {
    int32_t Frames = 0;  // 0: no limit in frames
    bool VirtualClock = false;
    bool Soak = false;
    // The processor time a frame's script calls, and one call outside a
    // frame, may take, in seconds (0: the second they have): a run under a
    // debugger or a sanitizer, where steps run slower, keeps its bounds of steps.
    int32_t ScriptSeconds = 0;
};
RunSwitches ReadRunSwitches();
// Before Form_Load: the virtual clock must be in place when the framework
// reads its first tick and seeds the random source.
void ApplyRunSwitches(const RunSwitches& iSwitches);

// The end of the process after a shut-down: a headless run tells how many
// frames it ran, the output is flushed, the process exits.
[[noreturn]] void ExitAfterShutDown(int32_t iStatus, bool iHeadless);

// Large blocks (decoded sounds, a level's pictures, a sound font's
// instruments) are mapped each on its own and given back whole when freed.
// Left to itself the allocator raises that bound when the first such block is
// freed, and from then on keeps them in its heap, which it gives back only
// from the top: a long run of the demo climbed by a megabyte now and then.
// The heap's free top is kept up to kHeapTopKeptBytes: a frame frees and takes
// again a few megabytes of small blocks, and giving them back at each frame
// cost hundreds of page faults and milliseconds of system time a frame.
// Called first thing by the program.
inline constexpr size_t kLargeBlockBytes = 128 * 1024;
inline constexpr size_t kHeapTopKeptBytes = 4 * 1024 * 1024;
void GiveLargeBlocksBack();

// Resident memory of this process in kilobytes, now or at its peak; 0 when
// it cannot be read.
int64_t ResidentKilobytes(bool iPeak);

}  // namespace tarv
