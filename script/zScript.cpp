/*
 * Holds the engine's one script module and its hooks, and keeps per-thread state on how deep
 * scripts may go. Call names are sorted into form, engine and host ids once, as atoms. The script
 * clock settles banked steps against a call's time deadline, and dialogs set that time aside while
 * they wait. Script files are read under a size limit, and their class code is held against a
 * budget; each class joins the list as a newer version of any class of the same name. Missing call
 * arguments are filled from a comma list of default texts.
 */
#include "script/zScript.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstring>

#include "core/zCore.h"
#include "core/zFile.h"
#include "core/zFileSystem.h"
#include "core/zMemory.h"
#include "core/zRegistry.h"
#include "core/zRuntime.h"
#include "script/zScriptRun.h"

namespace zun {

zScriptModule zScript;
ScriptHooks gScriptHooks;

extern int64_t gFunctionSlotBudget;

// ---- the stack left to deep scripts ----------------------------------------------

namespace run {

// UINTPTR_MAX means not measured yet on this thread; after measuring, zero means no floor.
thread_local constinit uintptr_t tStackFloor = UINTPTR_MAX;

namespace {
// The lowest address the scripts of this thread may reach: a quarter of the
// thread's stack, at most 1 MB, stays for what runs below the deepest level.
// Zero (no floor) where the stack cannot be measured.
uintptr_t MeasureStackFloor() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0 && low && size;
    pthread_attr_destroy(&attr);
    if (!known) return 0;
    // An 8 MB stack keeps min(2 MB, 1 MB) = 1 MB; a 256 KB stack keeps 64 KB.
    const size_t keep = std::min(size / 4, size_t(1) << 20);
    return reinterpret_cast<uintptr_t>(low) + keep;
}
}  // namespace

// The first call on a thread measures the floor and returns when the stack is still above it. A
// floor of 0 always passes that test. Every later call raises errOutOfStack at once.
void StackShort() {
    if (tStackFloor == UINTPTR_MAX) {
        tStackFloor = MeasureStackFloor();
        if (StackHere() >= tStackFloor) return;
    }
    Raise(errOutOfStack);
}

}  // namespace run

// ---- names of calls ------------------------------------------------------------

void ClassifyCallName(AtomData& d) {
    d.HasDot = d.Text.find('.') != std::string::npos;
    // Form ids run 1 to 5, and slot 0 is never matched; without a break, a later equal name would
    // win. Engine and host ids take the first match.
    for (int i = 1; i < 6; ++i) {
        if (d.Text == kFormNames[i]) d.FormId = static_cast<int16_t>(i);
    }
    for (int i = 0; i < 56; ++i) {
        if (d.Text == kEngineNames[i]) {
            d.EngineId = static_cast<int16_t>(i);
            break;
        }
    }
    for (int i = 0; i < kHostNameCount; ++i) {
        if (d.Text == kHostNames[i]) {
            d.HostId = static_cast<int16_t>(i);
            break;
        }
    }
}

// ---- the script clock -------------------------------------------------------------

int64_t zScriptModule::ReadTimeNow(int64_t iCoarse) {
    // ClockSeen never runs backwards, even if the work clock reads lower than before.
    ClockSeen = std::max(ClockSeen, zWorkClock.Now());
    // The next reading once the coarse clock has ticked on.
    CoarseNextLook = iCoarse == INT64_MAX ? 0 : iCoarse + 1'000'000;
    return ClockSeen;
}

void zScriptModule::SettleRing() {
    StepsBanked += zWorkClock.TakeRing();
    // A negative deadline means the call has no time bound. Steps are banked before this check, so
    // they are kept in either case.
    if (TimeDeadline < 0) return;
    // Clears the next-look mark before the deadline is tested, as leaving a SetAside does.
    CoarseNextLook = 0;
    if (TimeNow() >= TimeDeadline) EndCall(Ended::Time);
}

void zScriptModule::SettleWork() {
    WorkUnsettled = 0;
    if (gSettleWork) gSettleWork();
}

zScriptModule::SetAside::SetAside() = default;

// On leaving a dialog, the next-look mark is cleared so the clock is looked at anew.
zScriptModule::SetAside::~SetAside() { zScript.CoarseNextLook = 0; }

// Adds text lengths (not capacities) of the 1-based arguments, skipping null slots and non-text
// ones: "ab", 5, "xyz" gives 5.
size_t zScriptModule::TextBytesOfArgs(const zScriptArgs& iArgs) noexcept {
    size_t n = 0;
    const int32_t count = iArgs.Count();
    for (int32_t i = 1; i <= count; ++i) {
        if (const zScriptValue* v = iArgs[i]; v && v->Data.Kind() == HK::String) n += v->Data.AsString().size();
    }
    return n;
}

// ---- dialogs ---------------------------------------------------------------------

// A box waits for the player: no time of the script's, whatever the game
// does meanwhile to keep its window drawn.
int32_t ScriptMessageBox(const std::string& iText, const std::string& iTitle, int32_t iStyle) {
    zScriptModule::SetAside aside;
    // With no hook, the box is only logged and answers 1.
    if (gScriptHooks.MessageBox) return gScriptHooks.MessageBox(iText, iTitle, iStyle);
    Log("MSG", iTitle, iText);
    return 1;
}

std::optional<std::string> ScriptInputBox(const std::string& iPrompt, const std::string& iTitle) {
    zScriptModule::SetAside aside;
    // With no hook, the prompt is logged and no answer is given.
    if (gScriptHooks.InputBox) return gScriptHooks.InputBox(iPrompt, iTitle);
    Log("MSG", iTitle, iPrompt);
    return std::nullopt;
}

// ---- module ------------------------------------------------------------------------

void BindScriptDevices();

void zScriptModule::Script_Initialize() {
    RegisterClass(std::make_shared<zScriptClass>());
    BindScriptDevices();
    // Dropping the classes and giving back all held script-code bytes go together, so the budget
    // starts at zero again.
    Classes.clear();
    Unhold(HeldKind::ScriptCode, zMemory.Held[size_t(HeldKind::ScriptCode)]);
    SavedValues = zScriptArray::New();
    Globals = zScriptArray::New();
    ExecuteDepth = CallDepth = ExprDepth = FreeDepth = 0;
    // -1 marks each of these frame and time bounds as unset.
    FrameStepsLeft = FrameNanosLeft = TimeDeadline = -1;
    SetLeft(kNoBound);
    StepsBanked = 0;
    CallEnded = Ended::No;
    FrameSkipped = 0;
    FrameStopped.clear();
    FailedAt = {};
    gLogPlace = run::RunningPlace;
    ResetDispatch();
}

void zScriptModule::ResetDispatch() {
    ++DispatchGeneration;
    // Wrapping past the top skips 0, so after a reset the generation is never 0.
    if (DispatchGeneration == 0) DispatchGeneration = 1;
}

// The highest InheritLevel wins, and on a tie the later class wins (>=). The result is null when
// no class has the name.
std::shared_ptr<zScriptClass> zScriptModule::FindScriptClass(std::string_view iName) const {
    std::shared_ptr<zScriptClass> best;
    int best_level = 0;
    for (const auto& c : Classes) {
        if (c && c->Name == iName && c->InheritLevel >= best_level) {
            best = c;
            best_level = c->InheritLevel;
        }
    }
    return best;
}

void zScriptModule::LoadScriptFile(const std::string& iFile) {
    zCore.CurrentProc = "LoadScriptFile";
    std::string path = GetFilePath(iFile, ScriptPath);
    if (path.empty()) {
        Log("ERR", "LoadScriptFile", "File not found", "<" + iFile + ">");
        return;
    }
    // Reading a script file and making its classes is the engine's work,
    // bounded by the file's bytes.
    LoadWork load;
    zFile file;
    bool loaded = false;
    try {
        // Read to no more than a compiled script can need, and to the end of
        // its classes: a file that holds more after them is refused rather
        // than unpacked whole at every load.
        loaded = file.Load(path, "", int64_t(MaxScriptFileBytes));
        if (loaded && file.TrailingBytes > 0) {
            Log("ERR", "LoadScriptFile", FormatLong(file.TrailingBytes) + " bytes after the end of the script",
                "<" + iFile + ">");
            loaded = false;
        }
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) {
        ScriptMessageBox("Error loading script:\r\n\r\n<" + iFile + ">", "", kBoxCritical);
        return;
    }
    // Each chunk's decoded length is counted as load work before the classes are made.
    for (int32_t i = 1; i <= file.ChunkCount(); ++i) load.Decoded(file.GetChunk(i)->Data.GetLength());
    LoadScriptChunks(file, iFile);
}

void zScriptModule::LoadScriptChunks(zFile& iFile, const std::string& iName) {
    zCore.CurrentProc = "LoadScriptFile";
    size_t before = Classes.size();
    // The classes loaded stay for the run, each version of each: what their
    // code takes is counted, and a file past the budget (or the program's
    // memory ceiling) loads nothing.
    int64_t code = 0;
    for (int32_t i = 1; i <= iFile.ChunkCount(); ++i) {
        const std::shared_ptr<zFileChunk> chunk = iFile.GetChunk(i);
        if (chunk->ContentName == "zScriptClass") code += chunk->Data.GetLength();
    }
    const int64_t held = zMemory.Held[size_t(HeldKind::ScriptCode)];
    // The budget is compared as a subtraction, so held + code cannot overflow. With a 64 MB budget
    // and 60 MB held, a 5 MB file is refused.
    if (code > int64_t(MaxScriptCodeBytes) - held) {
        Log("ERR", "LoadScriptFile", "Script code budget used up", "<" + iName + ">",
            FormatLong(int64_t(held >> 20)) + " of " + FormatLong(int64_t(MaxScriptCodeBytes >> 20)) + " MB");
        return;
    }
    if (!HoldUnderCeiling(HeldKind::ScriptCode, code, "<" + iName + ">")) return;
    // Held while the classes are made, kept once they are.
    bool kept = false;
    // Gives the held bytes back on any exit unless kept was set.
    struct HeldCode {
        int64_t n;
        bool& kept;
        ~HeldCode() {
            if (!kept) Unhold(HeldKind::ScriptCode, n);
        }
    } heldBack{code, kept};
    try {
        iFile.ImportFromStreams();
        // Inheritance copies functions down; a file may not make more than this.
        gFunctionSlotBudget = 1 << 20;
        struct Back {
            ~Back() { gFunctionSlotBudget = -1; }
        } back;
        for (int32_t i = 1; i <= iFile.ChunkCount(); ++i) {
            std::shared_ptr<zFileChunk> chunk = iFile.GetChunk(i);
            // A class chunk that could not be read spoils the whole file.
            if (chunk->ContentName == "zScriptClass" && !chunk->Instance) Raise(321, "Invalid file format");
            auto cls = std::dynamic_pointer_cast<zScriptClass>(chunk->Instance);
            if (!cls) continue;
            std::shared_ptr<zScriptClass> old = FindScriptClass(cls->Name);
            if (old) {
                // 255 is the top of the uint8_t level; a further version is skipped and logged.
                if (old->InheritLevel == 255) {
                    Log("ERR", "LoadScriptFile", "Too many versions of class " + cls->Name, "<" + iName + ">");
                    continue;
                }
                // One level above the newest version, so FindScriptClass now answers with this
                // class.
                cls->InheritLevel = static_cast<uint8_t>(old->InheritLevel + 1);
            }
            cls->LoadInherits();
            Classes.push_back(cls);
        }
        // Set only after every chunk has joined; any exception leaves the code bytes to be given
        // back.
        kept = true;
    } catch (const RuntimeError& e) {
        Classes.resize(before);
        Log("ERR", "LoadScriptFile", e.Description, "<" + iName + ">");
    } catch (const std::exception& e) {
        Classes.resize(before);
        Log("ERR", "LoadScriptFile", e.what(), "<" + iName + ">");
    }
}

ValueRef zScriptModule::VariantToScriptValue(const HostValue& iValue) const {
    ValueRef v = zScriptValue::New();
    switch (iValue.Kind()) {
        case HK::Object: v->SetObject(iValue.AsObject()); break;
        case HK::Bool: v->SetBool(iValue.AsBool()); break;
        case HK::Byte: v->SetByte(iValue.AsByte()); break;
        case HK::String: v->SetString(iValue.AsString()); break;
        case HK::Integer:
        // Integer is widened and stored as Long.
        case HK::Long: v->SetLong(iValue.ToLong()); break;
        case HK::Single: v->SetSingle(iValue.AsSingle()); break;
        // Double is narrowed through ToSingle and stored as Single.
        case HK::Double: v->SetSingle(ToSingle(iValue.AsDouble())); break;
        // An array stays an array value.
        case HK::Array: v->SetArray(iValue.AsArray()); break;
        // Empty is logged and the new value is left as made.
        case HK::Empty: Log("ERR", "zScript casting error", 0); break;
    }
    return v;
}

std::string zScriptModule::TypeName(int32_t iTyp) const { return TypeNameOf(iTyp); }

std::string zScriptModule::TrimChar(const std::string& iText, const std::string& iChar) const {
    // Only a one-character iChar trims; any other length returns the text unchanged. "--ab-" with
    // "-" gives "ab", and "---" gives "".
    if (iChar.size() != 1) return iText;
    char c = iChar[0];
    size_t b = iText.find_first_not_of(c);
    if (b == std::string::npos) return std::string();
    size_t e = iText.find_last_not_of(c);
    return iText.substr(b, e - b + 1);
}

void zScriptModule::AskGameTable(AtomData& iName) {
    iName.GameKnows = gScriptHooks.IsGameFunction(iName.Text);
    // Stamps the answer with the current generation; a later ResetDispatch makes it stale.
    iName.GameGen = DispatchGeneration;
}

ValueRef zScriptModule::CallHostBuiltin(int iId, zScriptObject* iCaller, zScriptArray* iValues, zScriptArgs& iArgs) {
    return run::HostBuiltin(iId, iCaller, iValues, iArgs);
}

ValueRef zScriptModule::CallBuiltin(zScriptObject* iCaller, zScriptArray* iValues, const std::string& iName,
                                    zScriptArgs& iArgs) {
    return CallBuiltin(iCaller, iValues, Atom::Intern(iName), iArgs);
}

namespace {

ValueRef ConvertDefault(std::string t) {
    ValueRef v = zScriptValue::New();
    const std::string& sep = zCore.DecimalSeparator;
    // With a comma separator, "1.5" becomes "1,5" before it is parsed.
    if (sep == ",") std::replace(t.begin(), t.end(), '.', ',');
    double d;
    if (ParseNumber(t, d)) {
        // A number that holds the separator becomes Single, any other is rounded to Long: "2"
        // gives Long 2, "2.5" with "." gives Single 2.5.
        if (!sep.empty() && t.find(sep) != std::string::npos) v->SetSingle(ToSingle(d));
        else v->SetLong(CLng(d));
        return v;
    }
    // Matching single or double quotes are stripped: "'x'" gives the text x.
    if (t.size() >= 2 && ((t.front() == '\'' && t.back() == '\'') || (t.front() == '"' && t.back() == '"'))) {
        v->SetString(t.substr(1, t.size() - 2));
        return v;
    }
    if (t == "true") {
        v->SetBool(true);
        return v;
    }
    if (t == "false") {
        v->SetBool(false);
        return v;
    }
    if (t.rfind("0x", 0) == 0) {
        // "0x1F" is read as "&H1F", stored as Long.
        if (!ParseNumber("&H" + t.substr(2), d)) Raise(errTypeMismatch);
        v->SetLong(CLng(d));
        return v;
    }
    if (t.rfind("0b", 0) == 0) {
        std::string digits = t.substr(2);
        // The digits after 0b must all be decimal digits; the number they read is stored as a
        // Byte.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) Raise(errTypeMismatch);
        if (!ParseNumber(digits, d)) Raise(errTypeMismatch);
        v->SetByte(CByte(d));
        return v;
    }
    // Anything else stays as its own text.
    v->SetString(t);
    return v;
}

}  // namespace

void zScriptModule::ParseArguments(zScriptArgs& iArgs, int32_t iRequired, std::string_view iDefaults) const {
    std::vector<std::string> parts;
    if (!iDefaults.empty()) {
        size_t start = 0;
        for (;;) {
            size_t q = iDefaults.find(',', start);
            // Commas split the list without any quoting, so "a," gives the two parts "a" and "".
            parts.emplace_back(iDefaults.substr(start, q == std::string_view::npos ? std::string_view::npos : q - start));
            if (q == std::string_view::npos) break;
            start = q + 1;
        }
    }
    int32_t total = iRequired + static_cast<int32_t>(parts.size());
    int32_t n = iArgs.Count();
    // Arguments at or past the total are left as they are.
    if (n >= total) return;
    iArgs.Resize(total);
    for (int32_t i = n + 1; i <= total; ++i) {
        iArgs.At(i) = zScriptValue::New();
        // A missing required argument gets a fresh value and is logged, and filling stops there.
        if (i <= iRequired) {
            Log("ERR", "Not enough arguments!");
            break;
        }
        // With 1 required, defaults "0,'x'" and 2 arguments given, slot 3 takes part 3-1-1 = 1,
        // the text x.
        iArgs.At(i) = ConvertDefault(parts[static_cast<size_t>(i - iRequired - 1)]);
    }
}

}  // namespace zun
