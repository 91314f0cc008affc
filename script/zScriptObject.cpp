#include "script/zScriptObject.h"

#include <algorithm>

#include "core/zCore.h"
#include "core/zRuntime.h"
#include "script/zScript.h"

namespace zun {

namespace {

// Counts the script work running on behalf of the game. The outermost level
// contains failures: the game gets an empty value and the log has the reason;
// inner levels pass them on, so a failure ends the whole script call.
struct ExecuteLevel {
    ExecuteLevel() { ++zScript.ExecuteDepth; }
    ~ExecuteLevel() { --zScript.ExecuteDepth; }
};

// The steps a call from the game may take: the least of the bound of one
// call, what the runs may still take together and what the frame's calls may
// still take. The budgets are charged with what the call took.
struct CallSteps {
    CallSteps() {
        using B = zScriptModule::StepBound;
        start = zScript.MaxCallSteps;
        zScript.StepsBoundBy = B::Call;
        // On a tie the call's own bound names the end: its line is the one a
        // lone endless call is known by.
        auto least = [&](int64_t iLeft, B iBound) {
            if (iLeft >= 0 && (start < 0 || iLeft < start)) {
                start = iLeft;
                zScript.StepsBoundBy = iBound;
            }
        };
        least(zScript.StepBudget, B::Budget);
        least(zScript.FrameStepsLeft, B::Frame);
        const int64_t share = start < 0 ? zScriptModule::kNoBound : std::min(start, zScriptModule::kStepsALook);
        zScript.SetLeft(share);
        zScript.StepsBanked = start < 0 ? 0 : start - share;
        zScript.CallEnded = zScriptModule::Ended::No;
        // The loads of a call outside a frame have a budget of their own.
        if (zScript.FrameNanosLeft < 0) zWorkClock.NewLoadBudget();
        zWorkClock.Counting = true;
        zScript.WorkUnsettled = 0;
        // The time: the call's own, or what the frame has left when that is
        // less (on a tie the call's bound names the end, as with steps).
        startTime = zScript.TimeNow();
        int64_t allowed = zScript.MaxCallNanos;
        zScript.TimeBoundByFrame = zScript.FrameNanosLeft >= 0 && zScript.FrameNanosLeft < allowed;
        if (zScript.TimeBoundByFrame) allowed = zScript.FrameNanosLeft;
        zScript.TimeDeadline = startTime + std::max<int64_t>(0, allowed);
        // A ring of the call before, come as it returned, is no ring of this one.
        if (zWorkClock.Rang()) [[unlikely]] zWorkClock.TakeRing();
        zWorkClock.Arm(zScript.TimeDeadline, &zScript.StepsLeft);
    }
    ~CallSteps() {
        zWorkClock.Disarm();
        zWorkClock.Counting = false;
        // A ring that came as the call returned gives its steps back.
        if (zWorkClock.Rang()) [[unlikely]] zScript.StepsBanked += zWorkClock.TakeRing();
        if (start >= 0) {
            const int64_t took = start - std::max<int64_t>(0, zScript.Left() + zScript.StepsBanked);
            if (zScript.StepBudget >= 0) zScript.StepBudget = std::max<int64_t>(0, zScript.StepBudget - took);
            if (zScript.FrameStepsLeft >= 0)
                zScript.FrameStepsLeft = std::max<int64_t>(0, zScript.FrameStepsLeft - took);
        }
        if (zScript.FrameNanosLeft >= 0) {
            const int64_t took = zScript.TimeNow() - startTime;
            // A call ended by the time spends the frame's, whatever the lazy
            // clock says it took.
            zScript.FrameNanosLeft = zScript.CallEnded == zScriptModule::Ended::Time
                                         ? 0
                                         : std::max<int64_t>(0, zScript.FrameNanosLeft - took);
        }
        zScript.SetLeft(zScriptModule::kNoBound);
        zScript.StepsBanked = 0;
        zScript.TimeDeadline = -1;
        zScript.CallEnded = zScriptModule::Ended::No;
    }
    int64_t start = -1;
    int64_t startTime = 0;
};

// `where` names the call for the log ("Class.function"); it is only built when
// something failed.
template <class W, class F>
bool Contained(W&& where, F&& body) {
    if (zScript.ExecuteDepth > 0) {
        ExecuteLevel level;
        // A script the engine's own work runs (a level's objects as it
        // loads) is the script's time again.
        WorkOnClock onClock;
        body();
        return true;
    }
    // Once the frame's steps are spent its later calls do not start: each
    // would end at its first step. They are counted, and told once.
    if (zScript.FrameSpent()) {
        ++zScript.FrameSkipped;
        return false;
    }
    // Whatever ends the call, a failure noted on the way names nothing after
    // it: a game function may have trapped it, or it ended the program.
    struct ForgetFailure {
        ~ForgetFailure() { zScript.FailedAt = {}; }
    } forget;
    // Logged once the run is over: the log's hooks are game code, which may
    // make texts a full script budget would refuse.
    std::string failure;
    bool failed = true;
    {
        ExecuteLevel level;
        CallSteps steps;
        try {
            body();
            failed = false;
        } catch (const RuntimeError& e) {
            failure = e.Description;
        } catch (const std::bad_alloc&) {
            failure = "Out of memory";
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    // The call that spent the frame's steps names the calls skipped after it.
    if (zScript.FrameSpent() && zScript.FrameStopped.empty()) zScript.FrameStopped = where();
    if (failed) {
        ++zScript.Failures;
        // The line after it names the invocation the failure came from.
        Log("ERR", "Script", where(), failure);
    }
    return !failed;
}

}  // namespace

void zScriptModule::BeginFrame() {
    EndFrame();
    zWorkClock.NewLoadBudget();
    FrameStopped.clear();
    FrameStepsLeft = MaxFrameSteps;
    FrameNanosLeft = MaxFrameNanos;
}

void zScriptModule::EndFrame() {
    // Which of the frame's bounds was spent: the steps, checked first.
    const bool steps = FrameStepsLeft == 0;
    FrameStepsLeft = -1;
    FrameNanosLeft = -1;
    if (FrameSkipped == 0) return;
    const int64_t skipped = FrameSkipped;
    FrameSkipped = 0;
    Log("WARN", "Script", FrameStopped,
        std::string(steps ? "The frame's script steps were spent: " : "The frame's script time was spent: ") +
            std::to_string(skipped) + (skipped == 1 ? " later call skipped" : " later calls skipped"));
}

zScriptObject::zScriptObject() : Locals(zScriptArray::New()) {
    if (!TakeScriptBytes(sizeof(zScriptObject))) ScriptOutOfMemory();
}
zScriptObject::~zScriptObject() { GiveScriptBytes(sizeof(zScriptObject)); }

namespace {
// What an event without arguments passes on; nothing below writes to it.
const zScriptArgs kNoArgs;
}  // namespace

ValueRef zScriptObject::Execute(std::string_view iName, std::initializer_list<HostValue> iArgs) {
    if (!Class) return nullptr;
    if (iArgs.size() == 0) return Run(iName, kNoArgs);
    zScriptArgs args(static_cast<int32_t>(iArgs.size()));
    int32_t i = 0;
    for (const HostValue& a : iArgs) {
        ValueRef v = zScriptValue::New();
        v->SetVar(a);
        args.At(++i) = std::move(v);
    }
    return Run(iName, args);
}

ValueRef zScriptObject::Execute(std::string_view iName, const std::vector<HostValue>& iArgs) {
    if (!Class) return nullptr;
    if (iArgs.empty()) return Run(iName, kNoArgs);
    zScriptArgs args(static_cast<int32_t>(iArgs.size()));
    int32_t i = 0;
    for (const HostValue& a : iArgs) {
        ValueRef v = zScriptValue::New();
        v->SetVar(a);
        args.At(++i) = std::move(v);
    }
    return Run(iName, args);
}

ValueRef zScriptObject::ExecuteList(std::string_view iName, const zScriptArgs& iArgs) {
    if (!Class) return nullptr;
    return Run(iName, iArgs);
}

ValueRef zScriptObject::Run(std::string_view iName, const zScriptArgs& iArgs) {
    // A name that was never interned is no function of any class.
    Atom name = Atom::Find(iName);
    if (name.Empty() && !iName.empty()) return zScriptValue::New();
    // Most events reach objects without a handler; such an event runs nothing,
    // so it needs neither the keep-alives nor the containment below.
    if (!Class->Answers(name)) return zScriptValue::New();
    // Kept alive while the script runs: it may drop its own object or class.
    std::shared_ptr<zScriptObject> self = weak_from_this().lock();
    std::shared_ptr<zScriptClass> cls = Class;
    ArrayRef locals = Locals;
    ValueRef result;
    Contained([&] { return cls->Name + "." + std::string(iName); },
              [&] { result = cls->Execute(this, locals.get(), name, iArgs); });
    // The game always gets a value from an object with a class.
    if (!result) result = zScriptValue::New();
    return result;
}

void zScriptObject::SaveValues() {
    if (Name.empty()) return;
    ValueRef v = zScriptValue::New();
    v->SetObjectArray(Locals->GetFixed().get());
    zScript.SavedValues->SetName(Name, v);
}

void zScriptObject::LoadValues() {
    if (Name.empty()) return;
    zScriptValue* saved = zScript.SavedValues->GetName(Name, 0);
    if (!saved || saved->Data.Kind() != HK::Array || !saved->Data.AsArray()) return;
    ArrayRef keep = saved->Data.AsArray();
    keep->OverrideFixed(Locals.get());
}

bool zScriptObject::SetClass(const std::string& iClass, const std::string& iKeyName) {
    if (iClass.empty()) return false;
    Class = zScript.FindScriptClass(iClass);
    if (!Class) {
        Log("ERR", "Script class not found", iClass);
        return false;
    }
    std::shared_ptr<zScriptObject> self = weak_from_this().lock();
    std::shared_ptr<zScriptClass> cls = Class;
    Locals = zScriptArray::New();
    Locals->Parent = zScript.Globals;
    ArrayRef locals = Locals;
    // A failing initialiser leaves the class attached with what it set up.
    Contained([&] { return cls->Name + "."; }, [&] { cls->InitValues(this, locals.get()); });
    if (!iKeyName.empty()) Name = iKeyName;
    return true;
}

}  // namespace zun
