// The script engine's module: its shared state (the loaded classes, the
// globals, the saved values), loading compiled script files, class lookup,
// the host built-ins dispatcher and the hooks through which it reaches the
// game and the platform.
#pragma once

#include <cstdint>
#include <time.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/zCore.h"
#include "core/zWorkClock.h"
#include "script/zScriptArgs.h"
#include "script/zScriptArray.h"
#include "script/zScriptClass.h"
#include "script/zScriptFunction.h"
#include "script/zScriptObject.h"
#include "script/zScriptValue.h"

namespace zun {

class zFile;

// What the engine needs from the game and the platform. Empty slots are
// skipped (dialogs then log their text and answer OK / cancel).
struct ScriptHooks {
    // The game's script-function table: answers a value when the name is one of
    // its functions (after running it), Nothing otherwise.
    std::function<ValueRef(zScriptObject* iCaller, zScriptArray* iValues, const std::string& iName,
                           zScriptArgs& iArgs)>
        CallGameFunction;
    // Optional: whether the game's table has a name. When set, the engine asks
    // it once per name and calls CallGameFunction only for names it knows;
    // call zScript.ResetDispatch() after changing either slot.
    std::function<bool(const std::string& iName)> IsGameFunction;
    // Modal message box: returns the code of the button pressed (OK = 1).
    std::function<int32_t(const std::string& iText, const std::string& iTitle, int32_t iStyle)> MessageBox;
    // Modal input box: the text entered, or nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& iPrompt, const std::string& iTitle)> InputBox;
};
extern ScriptHooks gScriptHooks;

// Message box styles the engine uses.
inline constexpr int32_t kBoxOk = 0;
inline constexpr int32_t kBoxCritical = 16;

struct zScriptModule {
    std::string ScriptPath;
    std::vector<std::shared_ptr<zScriptClass>> Classes;
    ArrayRef SavedValues;
    ArrayRef Globals;

    // Limits that keep scripts from taking the program down: nested script
    // calls and nested expressions fail with "Out of stack space".
    int32_t MaxCallDepth = 400;
    int32_t MaxExprDepth = 2000;
    // Steps (statements run and functions entered) one call from the game may
    // take, with everything it calls, the game's functions and the scripts
    // they run again included: past it the call ends as a failing call does,
    // and the game goes on. A script's own calls share the bound of the call
    // that started them, so no script resets it by calling itself. About
    // thirty million turns of the plainest loop, half a second's work: no
    // script that ends comes near it. (An expression's work is bounded by its
    // bytes: reading inside one only goes forward.)
    int64_t MaxCallSteps = 100'000'000;
    // Steps all the calls from the game between BeginFrame and EndFrame take
    // together (every update, timed call and event of a frame), so that a
    // frame ends within about a second however many objects run: past it the
    // call running ends as a failing call does and the frame's later calls
    // are skipped. Above the bound of one call, so that a lone endless call
    // is still named by that bound.
    int64_t MaxFrameSteps = 160'000'000;
    // What a call to one of the game's functions or the engine's host
    // built-ins charges: the work behind such a call is many statements'
    // worth, and a loop that only calls them must end as soon as one that
    // counts. A built-in of the language charges its own share; both charge
    // besides the bytes and entries they work through (Charge).
    int64_t BuiltinCallSteps = 128;
    int64_t EngineCallSteps = 24;
    // The backstop in time, behind the bounds of steps: the main thread's own
    // processor time (other processes on a busy machine do not count) that
    // one call from the game may take, and the calls of a frame together.
    // Steps are checked first, so a plain game ends its calls the same on
    // every machine; the time catches work the steps do not see. Tests set
    // them small.
    int64_t MaxCallNanos = 1'000'000'000;
    int64_t MaxFrameNanos = 1'000'000'000;
    // Steps the runs may still take together; tools and the fuzzer set it to
    // stop endless scripts sooner. Negative: no limit beyond the call's.
    int64_t StepBudget = -1;
    // Texts a script builds stay below this length ("Out of string space"), so
    // a doubling loop fails instead of taking all memory; an entry cannot be
    // created this far past the end of an array ("Subscript out of range").
    size_t MaxTextLength = size_t(64) << 20;
    int32_t MaxIndexGrowth = 1000000;
    // Entry slots all arrays may hold together ("Out of memory" past it).
    size_t MaxArrayEntries = size_t(8) << 20;
    // Bytes of script memory (texts, entry slots with their values, arrays,
    // objects) scripts may make the game hold: past it what a script asks for
    // fails with "Out of memory". A game's scripts hold a few megabytes; the
    // budget leaves the program well under a gigabyte even with the texts a
    // script builds on the way.
    size_t MaxScriptBytes = size_t(384) << 20;
    // A compiled script file unpacks to no more than this (the demo's is
    // 20 KB); the code of the classes loaded, which stay for the run, every
    // version of them, takes no more than this in all.
    size_t MaxScriptFileBytes = size_t(16) << 20;
    size_t MaxScriptCodeBytes = size_t(64) << 20;

    // Registers the class prototype, makes the state new and empty, and binds
    // the host built-ins to the device layer and the dialogs to the platform's.
    void Script_Initialize();
    // Loads a compiled script file and registers its classes. A file that
    // cannot be read or parsed is logged and registers nothing.
    void LoadScriptFile(const std::string& iFile);
    // The second half of LoadScriptFile: creates the objects of an already read
    // chunk file and registers its script classes; on a failure none of them.
    void LoadScriptChunks(zFile& iFile, const std::string& iName);
    // The loaded class of that name with the highest level (the later one on a tie).
    std::shared_ptr<zScriptClass> FindScriptClass(std::string_view iName) const;
    // A new script value typed from the host kind of iValue.
    ValueRef VariantToScriptValue(const HostValue& iValue) const;
    std::string TypeName(int32_t iTyp) const;
    std::string TrimChar(const std::string& iText, const std::string& iChar) const;

    // The game's table first, then the host built-ins; Nothing when neither
    // knows the name.
    ValueRef CallBuiltin(zScriptObject* iCaller, zScriptArray* iValues, const Atom& iName, zScriptArgs& iArgs);
    ValueRef CallBuiltin(zScriptObject* iCaller, zScriptArray* iValues, const std::string& iName,
                         zScriptArgs& iArgs);
    // Extends iArgs with the defaults of missing optional arguments.
    void ParseArguments(zScriptArgs& iArgs, int32_t iRequired, std::string_view iDefaults) const;

    // Forgets the cached answers of IsGameFunction.
    void ResetDispatch();

    // Run-time bookkeeping (not for game code).
    // The two halves of CallBuiltin that are not on every call's path.
    void AskGameTable(AtomData& iName);
    ValueRef CallHostBuiltin(int iId, zScriptObject* iCaller, zScriptArray* iValues, zScriptArgs& iArgs);
    int32_t ExecuteDepth = 0;
    // What the running call may still take (the smaller of MaxCallSteps and
    // StepBudget, set when a call from the game starts) is StepsLeft +
    // StepsBanked; kNoBound outside one, which no count runs down. The
    // interpreter counts StepsLeft down, a few thousand steps at a time:
    // where it runs out the bank gives the next share. The clock's watcher
    // empties it from its own thread once the call's time is spent, with an
    // atomic exchange; here it is read and written once at each access, as
    // a volatile, never kept in a register (a step whose write crosses the
    // watcher's still ends the call at the watcher's next look). An atomic
    // type would do the same, but the compiler then keeps nothing of the
    // statement loop in registers across a step: the plainest loop ran a
    // quarter slower. So the statement loop pays for the time backstop
    // nothing beyond the one test of the count it keeps anyway.
    static constexpr int64_t kNoBound = INT64_MAX / 4;
    int64_t StepsLeft = kNoBound;
    int64_t Left() const { return *static_cast<const volatile int64_t*>(&StepsLeft); }
    void SetLeft(int64_t iSteps) { *static_cast<volatile int64_t*>(&StepsLeft) = iSteps; }
    // Counts one step; true where the count ran out (StepsOut settles it).
    bool CountStep() {
        const int64_t left = Left() - 1;
        SetLeft(left);
        return left < 0;
    }
    int64_t StepsBanked = 0;
    static constexpr int64_t kStepsALook = 4096;
    // Which bound StepsLeft stands for: what its end is called in the log.
    enum class StepBound : uint8_t { Call, Budget, Frame };
    StepBound StepsBoundBy = StepBound::Budget;
    // What the frame's calls may still take; negative while no frame is open
    // (start-up, tools), when only the bound of one call applies.
    int64_t FrameStepsLeft = -1;
    // The time the frame's calls may still take (negative: no frame open).
    int64_t FrameNanosLeft = -1;
    // Where the running call's time ends, on the script clock (TimeNow), and
    // the bound that end stands for; negative outside a call.
    int64_t TimeDeadline = -1;
    bool TimeBoundByFrame = false;
    // The bound the running call met, once it met one: a caller that traps
    // the failure and runs on is ended again with the same line.
    enum class Ended : uint8_t { No, Steps, Time };
    Ended CallEnded = Ended::No;
    // The script clock (zWorkClock.Now(): the processor time of the main
    // thread and of the threads that draw for it, less the time set aside),
    // read lazily: reading it costs system calls, so it is read only once a
    // coarse wall clock (read from memory) has moved on since the last
    // reading. Exact where it decides (a ring of the watcher).
    int64_t TimeNow();
    // TimeNow once the coarse clock (iCoarse) has moved on: a reading.
    int64_t ReadTimeNow(int64_t iCoarse);
    // Looks at the clock where no watcher does it, and ends the running call
    // when its time is spent. Cheap: a look of the coarse clock unless it
    // moved on.
    void LookAtClock();
    int64_t ClockSeen = 0;       // the clock at the last reading
    int64_t CoarseNextLook = 0;  // the coarse wall clock past which the next look reads it
    // The watcher rang: its steps go back to the bank, and the call ends if
    // its time is spent indeed.
    void SettleRing();
    // Keeps the time a box waits for the player off the script clock: the
    // game keeps its window drawn meanwhile, and the player may think long.
    struct SetAside {
        SetAside();
        ~SetAside();
        WorkAside aside{zWorkClockModule::Aside::Wait};
    };
    // Whether the frame's calls have spent their steps or their time: its
    // later calls do not start.
    bool FrameSpent() const { return FrameStepsLeft == 0 || FrameNanosLeft == 0; }
    // The call the frame's bound ended ("Class.function"), and the calls of
    // the frame skipped after it: told once, when the frame is over.
    std::string FrameStopped;
    int64_t FrameSkipped = 0;
    // Opens a frame with the full bound; what the last one skipped is logged.
    void BeginFrame();
    // Closes the frame and logs what its bound skipped. Calls outside a
    // frame (an event of the window, the game's end) have the bound of one
    // call only: the game's "onExit" runs however the last frame ended.
    void EndFrame();
    // Charges steps of work done for the running call (a built-in's, a game
    // function's, a copy's); past its bound the call ends as at a statement,
    // and on the way the clock is looked at as every few thousand steps.
    void Charge(int64_t iSteps);
    // The same where nothing may be raised (in the middle of making a
    // value): the call ends at its next step.
    void ChargeQuietly(int64_t iSteps) noexcept;
    // Work on bytes: a step for every 64 bytes read, written or moved, about
    // what a plain step costs.
    static constexpr int64_t kBytesAStep = 64;
    // What a game function or a host built-in costs beyond its base: the
    // bytes of the texts it takes and gives.
    static size_t TextBytesOf(const zScriptArgs& iArgs, const zScriptValue* iResult) noexcept {
        size_t n = iArgs.Count() > 0 ? TextBytesOfArgs(iArgs) : 0;
        if (iResult && iResult->Data.Kind() == HK::String) n += iResult->Data.AsString().size();
        return n;
    }
    static size_t TextBytesOfArgs(const zScriptArgs& iArgs) noexcept;
    // After a game function or host built-in returns: its base, its texts and
    // the work done under it since iWorkBefore (gWorkDone).
    void ChargeCall(const zScriptArgs& iArgs, const zScriptValue* iResult, int64_t iWorkBefore) {
        const int64_t work = gWorkDone - iWorkBefore;
        Charge(BuiltinCallSteps + int64_t(TextBytesOf(iArgs, iResult) / kBytesAStep) + work);
        if (work > 0 && (WorkUnsettled += work) >= kSettleSteps) SettleWork();
    }
    // Drawing a call asked for that other threads have still to do: once it
    // is this much, the call waits for it (gSettleWork), so that what it
    // costs there is spent inside the call, on its clock, and a loop that
    // draws ends as one that counts does.
    static constexpr int64_t kSettleSteps = int64_t(1) << 20;
    int64_t WorkUnsettled = 0;
    void SettleWork();
    // The rest of the count: the next share of the bank and a look at the
    // clock, or the end of the call at its bound.
    static void StepsOut();
    [[noreturn]] static void EndCall(Ended iWhy);
    // Where the failure that is ending the running call came from: the
    // innermost script invocation it passed, named as after an error line.
    struct FailurePlace {
        std::exception_ptr Failure;
        std::vector<LogValue> Place;
    } FailedAt;
    // Script memory is refused only above this depth: what the game builds
    // inside one of its functions (a level's objects, a new character's
    // script object) must not fail half-way; the scripts it runs are refused
    // again, one level deeper.
    int32_t FreeDepth = 0;
    int32_t CallDepth = 0;
    int32_t ExprDepth = 0;
    uint32_t DispatchGeneration = 1;
    // Script runs ended by a failure so far: callers that run many scripts in
    // a row bound the failing ones.
    int64_t Failures = 0;
};
extern zScriptModule zScript;

// Inline: every call a script makes to the game passes here.
inline ValueRef zScriptModule::CallBuiltin(zScriptObject* iCaller, zScriptArray* iValues, const Atom& iName,
                                           zScriptArgs& iArgs) {
    AtomData* d = iName.Data();
    if (gScriptHooks.CallGameFunction) {
        bool ask = true;
        if (d && gScriptHooks.IsGameFunction) {
            if (d->GameGen != DispatchGeneration) AskGameTable(*d);
            ask = d->GameKnows;
        }
        if (ask) {
            struct FreeHere {
                int32_t was;
                FreeHere() : was(zScript.FreeDepth) { zScript.FreeDepth = zScript.ExecuteDepth; }
                ~FreeHere() { zScript.FreeDepth = was; }
            } freeHere;
            const int64_t work = gWorkDone;
            ValueRef r = gScriptHooks.CallGameFunction(iCaller, iValues, d ? d->Text : iName.Text(), iArgs);
            if (r) {
                ChargeCall(iArgs, r.get(), work);
                return r;
            }
        }
    }
    if (d && d->HostId >= 0) {
        const int64_t work = gWorkDone;
        ValueRef r = CallHostBuiltin(d->HostId, iCaller, iValues, iArgs);
        ChargeCall(iArgs, r.get(), work);
        return r;
    }
    return nullptr;
}

inline void zScriptModule::Charge(int64_t iSteps) {
    const int64_t left = Left() - iSteps;
    SetLeft(left);
    if (left < 0) StepsOut();
}

inline void zScriptModule::ChargeQuietly(int64_t iSteps) noexcept {
    if (iSteps <= 0) return;
    const int64_t left = Left();
    if (iSteps <= left) {
        SetLeft(left - iSteps);
        return;
    }
    // Banked whole: the next step finds the count out and settles it there.
    StepsBanked += left - iSteps;
    SetLeft(0);
}

// The coarse wall clock, read from memory without a system call.
inline int64_t CoarseClock() noexcept {
    timespec t;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0) return INT64_MAX;
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

inline int64_t zScriptModule::TimeNow() {
    const int64_t coarse = CoarseClock();
    if (coarse >= CoarseNextLook) [[unlikely]] return ReadTimeNow(coarse);
    return ClockSeen;
}

inline void zScriptModule::LookAtClock() {
    if (TimeDeadline >= 0 && !zWorkClock.Watching() && CoarseClock() >= CoarseNextLook && TimeNow() >= TimeDeadline)
        EndCall(Ended::Time);
}

// Shows a message box through the hook (or logs it when there is none).
int32_t ScriptMessageBox(const std::string& iText, const std::string& iTitle, int32_t iStyle);
std::optional<std::string> ScriptInputBox(const std::string& iPrompt, const std::string& iTitle);

}  // namespace zun
