// What a hostile script meets: budgets on what it makes, and far values
// refused where they come in. Each failure ends the script's call with a line
// that says what ran out; the game goes on.
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <tuple>
#include <vector>

#include "ScriptApiTestSupport.h"
#include "core/zDataFile.h"
#include "core/zFileSystem.h"
#include "core/zMemory.h"
#include "game/shell/frmMain.h"
#include "game/shell/gLevel.h"
#include "game/world/gGestures.h"
#include "support/LevelWriter.h"

namespace tarv::test {
namespace {

// Fixture for the script-limit tests: it builds a level, then loads class B, whose functions each
// call one game function in a loop. Most end with record("all"), so an empty record list
// afterwards means the loop was cut short. The "Named" functions pass one name of n bytes and end
// with record("kept"). The functions points and entries build script arrays, and the remaining
// ones each make a single call with the given values.
class ScriptLimitsTest : public ScriptApiTest {
protected:
    void SetUp() override {
        ScriptApiTest::SetUp();
        MakeLevel();
        // A fresh emitter map makes the emitter count start from zero, whatever MakeLevel left.
        gCharTest.mapEmitters = std::make_shared<zEmitterMap>();
        // In longMessages, nineteen doublings of "x" give a text of 2^19 = 524288 bytes. The
        // functions points(n) return n pairs [i, 0], which gestures passes to addGesture as one
        // pattern.
        LoadScript(R"(class B {
            kept = "";
            func emitters(n) { for (i = 0; i < n; i++) createEmitter(10.0, 10.0, 0.0); record("all"); }
            func items(s, n) { for (i = 0; i < n; i++) itemCreate(s); record("all"); }
            func chars(n) {
                for (i = 0; i < n; i++) charCreate(itemCreate(spriteCreate("", 0, 0, 24, 32, 12.0, 28.0)), "V", "", 10, 10);
                record("all");
            }
            func areas(n) {
                s = shapeCreate(0, 0.0, 0.0, 8.0, 8.0);
                for (i = 0; i < n; i++) areaCreate(s);
                record("all");
            }
            func messages(n) { for (i = 0; i < n; i++) msg("Hello."); record("all"); }
            func asks(n) { for (i = 0; i < n; i++) ask("answer", "Well?", "Yes", "No"); record("all"); }
            func longMessages(n) {
                s = "x";
                for (i = 0; i < 19; i++) s = s + s;
                for (i = 0; i < n; i++) msg(s);
                record("all");
            }
            func calls(n) { for (i = 0; i < n; i++) addTimeCall(1000, this, "later"); record("all"); }
            func values(n) { v = 0; for (i = 0; i < n; i++) addTimeValue(1000, 10, v, 0.0, 1.0); record("all"); }
            func slides(n) { for (i = 0; i < n; i++) addTimeObject(1000, 10, 0, "x", 0.0, 1.0); record("all"); }
            func updates(o, n) { for (i = 0; i < n; i++) addUpdateObject(o); record("all"); }
            func namedCalls(n, k) { s = repeat("x", n); for (i = 0; i < k; i++) addTimeCall(1000, this, s); record("all"); }
            func namedSlides(n, k) {
                s = repeat("x", n);
                for (i = 0; i < k; i++) addTimeObject(1000, 10, 0, "x", 0.0, 1.0, 1.0, s);
                record("all");
            }
            func points(n) {
                p = [];
                for (i = 0; i < n; i++) push(p, [i, 0]);
                return p;
            }
            func gestures(p, k) {
                gestureMode(true);
                for (i = 0; i < k; i++) addGesture("g", 8, 64, 15, 10, 0, p);
                record("all");
            }
            func classNamed(n) { itemSetClass(itemCreate(spriteCreate("", 0, 0, 8, 8, 0.0, 0.0)), "U", repeat("x", n)); record("kept"); }
            func areaNamed(n) { areaCreate(shapeCreate(0, 0.0, 0.0, 8.0, 8.0), "U", repeat("x", n)); record("kept"); }
            func charNamed(n) {
                charCreate(itemCreate(spriteCreate("", 0, 0, 24, 32, 12.0, 28.0)), "V", repeat("x", n), 10, 10);
                record("kept");
            }
            func askNamed(n) { ask(repeat("x", n), "Well?", "Yes"); record("kept"); }
            func cursorNamed(n) { setCursorEvent(repeat("x", n)); record("kept"); }
            func gestureNamed(n) { gestureMode(true); setGestureFunctions(repeat("x", n), ""); record("kept"); }
            func callNamed(n) { addTimeCall(1000, this, repeat("x", n)); record("kept"); }
            func slideNamed(n) { addTimeObject(1000, 10, 0, "x", 0.0, 1.0, 1.0, repeat("x", n)); record("kept"); }
            func entries(k) { a = []; for (i = 0; i < k; i++) a[repeat("x", 1000) + cstr(i)] = i; record("all"); }
            func later() { }
            func slide(from, to, factor) { addTimeObject(0, 10, 0, "x", from, to, factor); }
            func walk(x, y, s) { playerSetPath(x, y, s); }
            func walkChar(c, x, y, s) { charSetPath(c, x, y, s); }
            func walkOwn(x, y, s) { setPath(x, y, s); }
            func hold(n) { kept = repeat("x", n); record("held"); }
            func target(n) { record(createRenderTarget(n)); }
            func load(name) { loadScriptFile(name); record("loaded"); }
            func charThenText() {
                charCreate(itemCreate(spriteCreate("", 0, 0, 24, 32, 12.0, 28.0)), "V", "", 10, 10);
                record("made");
                t = repeat("x", 100000);
                record("kept");
            }
        }
        class V { }
        class U { })");
    }

    // Runs a maker of B past its budget: the call ends at the budget, with
    // one line naming the function and what ran out.
    void PastTheBudget(const char* iFn, std::vector<HostValue> iArgs, size_t iBudget, const std::string& iLine,
                       const std::function<size_t()>& iCount) {
        // Emptied so that an empty list at the end can only mean that the final record never ran.
        records.clear();
        // Earlier calls may already have logged the same line, so the check below asks for exactly
        // one more than this count.
        const size_t lines = LogCount(iLine);
        auto b = Object("B");
        std::vector<HostValue> args = std::move(iArgs);
        // The loop count goes last and is five past the budget, so every maker is asked for more
        // than it may give. For example, "emitters" tries 2005 emitters against kMaxEmitters.
        args.push_back(HostValue(int32_t(iBudget + 5)));
        b->Execute(iFn, args);
        // iCount may subtract things the level already held. It must equal the budget exactly:
        // nothing was made past it, and nothing under it was refused.
        EXPECT_EQ(iCount(), iBudget) << iFn;
        // On failure, only the last 2000 characters of the log are printed, to keep the output
        // readable.
        EXPECT_EQ(LogCount(iLine), lines + 1) << iFn << "\n" << Logged().substr(Logged().size() > 2000 ? Logged().size() - 2000 : 0);
        EXPECT_TRUE(records.empty()) << iFn;  // the call ended there
    }
};

TEST_F(ScriptLimitsTest, WhatScriptsMakeStopsAtItsBudgetAndTheGameGoesOn) {
    PastTheBudget("emitters", {}, kMaxEmitters, "createEmitter: Out of memory: no more than 2000 emitters",
                  [] { return gCharTest.mapEmitters->Emitters().size(); });

    // One sprite serves every itemCreate in the loop.
    auto sprite = std::make_shared<zSprite>();
    PastTheBudget("items", {HostValue(std::shared_ptr<iClass>(sprite))}, kMaxItems,
                  "itemCreate: Out of memory: no more than 20000 items",
                  [] { return gCharTest.mapItems->Items().size(); });
    // Each "chars" pass calls itemCreate first, and the item map is now full. A fresh map gives
    // those calls room, so charCreate is the call that meets its budget.
    gCharTest.mapItems = std::make_shared<zItemMap>();
    gCharTest.mapItems->SetSize(32, 20, 15);

    // The player is one of the level's characters already.
    PastTheBudget("chars", {}, kMaxChars, "charCreate: Out of memory: no more than 1000 characters",
                  [] { return gCharTest.Chars.size(); });
    // "areas" makes one shape and reuses it for every area, so only the area budget is reached.
    PastTheBudget("areas", {}, kMaxAreas, "areaCreate: Out of memory: no more than 10000 areas",
                  [] { return gCharTest.mapAreas->Objects().size(); });

    // Messages and questions share one queue, by number and by bytes of text.
    const std::string queueFull = "Out of memory: no more than 1000 queued messages";
    PastTheBudget("messages", {}, kMaxMessages, "msg: " + queueFull, [] { return gCharTest.Messages.size(); });
    // Cleared so that the asks fill the queue themselves rather than meeting the full queue the
    // messages left.
    gCharTest.Messages.clear();
    PastTheBudget("asks", {}, kMaxMessages, "ask: " + queueFull, [] { return gCharTest.Messages.size(); });
    gCharTest.Messages.clear();
    // Two texts of 512 KB and the speaker's name are more than the megabyte.
    PastTheBudget("longMessages", {}, 1, "msg: Out of memory: no more than 1048576 bytes of queued message text",
                  [] { return gCharTest.Messages.size(); });
    // Emptied again so the message queue does not hold half a megabyte of text into the rest of
    // the test.
    gCharTest.Messages.clear();

    // The three kinds of timed events count together.
    PastTheBudget("calls", {}, kMaxTimeEvents, "addTimeCall: Out of memory: no more than 100000 timed events",
                  [] { return mTimeline.Events.size(); });
    // Leaving three slots, 99997 events, lets "values" make three events and then be refused at
    // the budget that "calls" filled. This shows the kinds share one count.
    mTimeline.Events.resize(kMaxTimeEvents - 3);
    // Only the start of the line is given; LogCount is handed this shorter text for the
    // timed-value and slide refusals.
    PastTheBudget("values", {}, kMaxTimeEvents, "addTimeValue: Out of memory", [] { return mTimeline.Events.size(); });
    mTimeline.Events.resize(kMaxTimeEvents - 3);
    PastTheBudget("slides", {}, kMaxTimeEvents, "addTimeObject: Out of memory",
                  [] { return mTimeline.Events.size(); });
    mTimeline.Events.clear();

    // The same U object is added every time, and the count still reaches kMaxUpdateObjects, so a
    // repeated object takes a place each time.
    PastTheBudget("updates", {HostValue(std::shared_ptr<iClass>(Object("U")))}, kMaxUpdateObjects,
                  "addUpdateObject: Out of memory: no more than 10000 update objects",
                  [] { return gCharTest.UpdateObjects.size(); });

    // The game goes on: with room again, the same calls make things again.
    gCharTest.mapEmitters->RemoveEmitter(gCharTest.mapEmitters->Emitters().back());
    // Removing one emitter leaves exactly one free place, so a request for one emitter runs to its
    // end.
    Object("B")->Execute("emitters", {HostValue(int32_t(1))});
    EXPECT_EQ(gCharTest.mapEmitters->Emitters().size(), kMaxEmitters);
    // records was left empty by the last PastTheBudget, so "all" here can only come from this
    // call.
    EXPECT_EQ(records, std::vector<std::string>{"all"});
}

// What the level file placed is the level's: its scripts still get the whole
// of each budget, and the layers hold no more than both together.
TEST_F(ScriptLimitsTest, ALevelsPlacedObjectsLeaveScriptsTheirWholeBudget) {
    // How many objects of each kind the level file places before any script runs.
    constexpr size_t kItems = 300, kChars = 30, kAreas = 300, kEmitters = 30;
    zun::test::LevelWriter w;
    auto items = w.Add(std::make_shared<zItemMap>(), "00000000000000000000000000000001", "mapItems");
    items->SetSize(32, 20, 15);
    for (size_t i = 0; i < kItems; ++i) items->AddItem(std::make_shared<zItem>(), false);
    auto chars = w.Add(std::make_shared<zItemMap>(), "00000000000000000000000000000002", "mapChars");
    chars->SetSize(32, 20, 15);
    for (size_t i = 0; i < kChars; ++i) {
        auto placed = std::make_shared<zItem>();
        // Each placed character gets class V, which the script defines, and its own key name. The
        // level then counts them among its characters, as the check below shows.
        placed->ClassName_ = "V";
        placed->KeyName = "v" + std::to_string(i);
        chars->AddItem(placed, false);
    }
    auto areas = w.Add(std::make_shared<zObjectsMap>(), "00000000000000000000000000000003", "mapAreas");
    areas->SetSize(32, 20, 15);
    for (size_t i = 0; i < kAreas; ++i) areas->AddObject(std::make_shared<zDataShape>());
    auto emitters = w.Add(std::make_shared<zEmitterMap>(), "00000000000000000000000000000004", "mapEmitters");
    for (size_t i = 0; i < kEmitters; ++i) emitters->AddEmitter(std::make_shared<zParticleEmitter>());
    zun::test::TempDir app;
    std::filesystem::create_directories(app.HostPath("data"));
    zun::test::WriteHostFile(app.HostPath("data/big.lvl"), w.LevelBytes());
    // The destructor puts back the application path and a default main form even when an ASSERT
    // below returns early.
    struct Restore {
        std::string path = zFileSystem.AppPath;
        ~Restore() {
            zFileSystem.AppPath = path;
            frmMain = frmMainForm{};
        }
    } restore;
    // LoadLevel("big.lvl") looks for the file under this path, where "data/big.lvl" was written.
    zFileSystem.AppPath = app.Path();
    ASSERT_TRUE(LoadLevel("big.lvl"));
    ASSERT_TRUE(gCharTest.mapItems && gCharTest.mapAreas && gCharTest.mapEmitters);
    ASSERT_EQ(gCharTest.Chars.size(), kChars + 1);  // and the player

    // Each count subtracts what the file placed. Reaching the full budget means 2030 emitters
    // exist in all: 30 placed plus 2000 made by the script.
    PastTheBudget("emitters", {}, kMaxEmitters, "createEmitter: Out of memory: no more than 2000 emitters",
                  [] { return gCharTest.mapEmitters->Emitters().size() - kEmitters; });
    // Both the placed characters and the player are subtracted: 1031 characters in all leaves 1000
    // made by the script.
    PastTheBudget("chars", {}, kMaxChars, "charCreate: Out of memory: no more than 1000 characters",
                  [] { return gCharTest.Chars.size() - kChars - 1; });
    PastTheBudget("areas", {}, kMaxAreas, "areaCreate: Out of memory: no more than 10000 areas",
                  [] { return gCharTest.mapAreas->Objects().size() - kAreas; });
    // Items come last because each character made above also came from itemCreate. With its budget
    // spent first, the item budget would have refused those calls.
    auto sprite = std::make_shared<zSprite>();
    PastTheBudget("items", {HostValue(std::shared_ptr<iClass>(sprite))}, kMaxItems,
                  "itemCreate: Out of memory: no more than 20000 items",
                  [] { return gCharTest.mapItems->Items().size() - kItems; });
}

// With the script memory nearly full, a game function still finishes what it
// builds (here a character with its script object) or makes nothing; what the
// script then makes itself is refused. The room left grows until the script
// gets as far as the call.
TEST_F(ScriptLimitsTest, AFullScriptMemoryStopsTheScriptNotTheGameFunctionItCalls) {
    // Puts back the script memory bound however the test ends.
    struct Restore {
        size_t bytes = zScript.MaxScriptBytes;
        ~Restore() { zScript.MaxScriptBytes = bytes; }
    } restore;
    auto b = Object("B");
    const size_t chars = gCharTest.Chars.size();
    // The room above what is in use grows in steps of 8 bytes, up to 8192. The loop stops at the
    // first pass that leaves one more character.
    for (size_t room = 0; room < 8192 && gCharTest.Chars.size() == chars; room += 8) {
        records.clear();
        // Use is measured again each pass, so the room is counted from what earlier refused passes
        // left behind.
        zScript.MaxScriptBytes = ScriptBytesInUse() + room;
        b->Execute("charThenText");
        // Put back at once, so the tight bound applies only to the charThenText call itself.
        zScript.MaxScriptBytes = restore.bytes;
    }
    ASSERT_EQ(gCharTest.Chars.size(), chars + 1) << Logged();
    const auto& made = gCharTest.Chars.back();
    // The character that was made is complete, with an item and a script object, not half built.
    EXPECT_TRUE(made->Item && made->Item->ScriptObject);
    // records was cleared at the start of the last pass, so it holds only that pass. "made"
    // without "kept" shows the 100000-byte text was refused after the character was made.
    EXPECT_EQ(records, std::vector<std::string>{"made"});
}

// The names and points the game keeps for a script are script memory too:
// with room for a few dozen kilobytes, timed calls and gestures stop there,
// and give the room back when they go. Names have a bound of their own, and
// gestures a number of patterns and of points.
TEST_F(ScriptLimitsTest, WhatTheGameKeepsOfAScriptsTextsAndArraysIsBounded) {
    struct Restore {
        size_t bytes = zScript.MaxScriptBytes;
        ~Restore() { zScript.MaxScriptBytes = bytes; }
    } restore;
    auto b = Object("B");
    // The 500 points are made before "before" is measured, so the later bound leaves their memory
    // out.
    const HostValue many = b->Execute("points", {HostValue(int32_t(500))})->Data;
    const size_t before = ScriptBytesInUse();
    // 64 * 1024 = 65536 bytes of room over what is in use now.
    zScript.MaxScriptBytes = before + 64 * 1024;
    // If each timed call keeps at least its 1000-byte name, 65536 bytes hold at most 65 of them,
    // under the 70 checked.
    b->Execute("namedCalls", {HostValue(int32_t(1000)), HostValue(int32_t(200))});
    EXPECT_LT(mTimeline.Events.size(), 70u);
    // One refusal line, because the refusal ends the call, and the loop with it.
    EXPECT_EQ(LogCount("addTimeCall: Out of memory"), 1u);
    // Clearing the events gives their names' room back, so the slides below find the same 64 KB.
    mTimeline.Events.clear();
    b->Execute("namedSlides", {HostValue(int32_t(1000)), HostValue(int32_t(200))});
    EXPECT_LT(mTimeline.Events.size(), 70u);
    EXPECT_EQ(LogCount("addTimeObject: Out of memory"), 1u);
    mTimeline.Events.clear();
    // Twenty patterns of 500 points each, all against the same 64 KB.
    b->Execute("gestures", {many, HostValue(int32_t(20))});
    ASSERT_TRUE(gCharTest.Gestures);
    EXPECT_LT(gCharTest.Gestures->Patterns.size(), 4u);
    // Unlike the timed calls, each refused pattern logs its own line and the loop goes on. That
    // gives 20 lines less the patterns kept.
    EXPECT_EQ(LogCount("AddPattern\tOut of memory"), 20u - gCharTest.Gestures->Patterns.size());
    gCharTest.Gestures->ClearPatterns();
    // So are the names of array entries, which the engine keeps once each.
    b->Execute("entries", {HostValue(int32_t(200))});
    // Two hundred entries, each named by more than 1000 bytes, go past the room. One line shows
    // the first refusal ended the call.
    EXPECT_EQ(LogCount("B.entries\tOut of memory"), 1u);
    // Clearing the events and patterns, and the end of the entries call, together gave back
    // everything taken since "before".
    EXPECT_EQ(ScriptBytesInUse(), before);
    // The bound goes back up, so the point and pattern checks below meet only their own counts.
    zScript.MaxScriptBytes = restore.bytes;
    records.clear();

    // 1001 points is one past the 1000 a pattern may hold.
    b->Execute("gestures", {b->Execute("points", {HostValue(int32_t(1001))})->Data, HostValue(int32_t(1))});
    EXPECT_EQ(LogCount("Out of memory: no more than 1000 points in a gesture pattern"), 1u);
    // 1005 patterns of two points: 1000 are kept, and each of the five refused logs a line while
    // the loop goes on.
    b->Execute("gestures", {b->Execute("points", {HostValue(int32_t(2))})->Data, HostValue(int32_t(1005))});
    EXPECT_EQ(gCharTest.Gestures->Patterns.size(), kMaxPatterns);
    EXPECT_EQ(LogCount("Out of memory: no more than 1000 gesture patterns"), 5u);

    // A name as long as the bound is kept; one byte more ends the call.
    for (const auto& [script, fn] : {std::pair{"classNamed", "itemSetClass"}, {"areaNamed", "areaCreate"},
                                     {"charNamed", "charCreate"}, {"askNamed", "ask"},
                                     {"cursorNamed", "setCursorEvent"}, {"gestureNamed", "setGestureFunctions"},
                                     {"callNamed", "addTimeCall"}, {"slideNamed", "addTimeObject"}}) {
        records.clear();
        // A name of exactly kMaxNameLength (1024 bytes) is kept; the next call, one byte longer,
        // is refused and ends before record.
        b->Execute(script, {HostValue(int32_t(kMaxNameLength))});
        b->Execute(script, {HostValue(int32_t(kMaxNameLength + 1))});
        EXPECT_EQ(records, std::vector<std::string>{"kept"}) << script;
        EXPECT_EQ(LogCount(std::string(fn) + ": Out of memory: no more than 1024 bytes in a name"), 1u) << script;
    }
    // The cursor event still holds the 1024-byte name of the first call; the refused 1025-byte one
    // did not replace it.
    EXPECT_EQ(gCharTest.CursorEvent.size(), kMaxNameLength);
    // The timeline was emptied before the gestures, so the two events are those kept by callNamed
    // and slideNamed at the bound.
    EXPECT_EQ(mTimeline.Events.size(), 2u);
}

// Graphics, script values and a script file being unpacked share one
// ceiling: with its room taken by one kind, the others are refused with a
// line naming what was asked and what holds the memory, and the game goes on.
TEST_F(ScriptLimitsTest, GraphicsScriptValuesAndUnpackedFilesShareOneCeiling) {
    // Puts back the memory ceiling and the script path however the test ends.
    struct Restore {
        int64_t ceiling = zMemory.Ceiling;
        std::string path = zScript.ScriptPath;
        ~Restore() {
            zMemory.Ceiling = ceiling;
            zScript.ScriptPath = path;
        }
    } restore;
    zun::test::TempDir dir;
    std::vector<uint8_t> packed;
    // 3 << 20 = 3145728 zero bytes, packed into big.dat, so that unpacking it asks for 3 MB.
    ASSERT_TRUE(SaveDataBytes(std::vector<uint8_t>(size_t(3) << 20), true, "", packed));
    zun::test::WriteHostFile(dir.HostPath("big.dat"), packed);
    zScript.ScriptPath = dir.Path();
    auto b = Object("B");
    constexpr int32_t kMB = 1 << 20;
    // The ceiling leaves 3.5 MB of room over the memory now in use.
    zMemory.Ceiling = zMemory.Total + 3 * kMB + kMB / 2;

    // Holding 1 MB of script text fits in the 3.5 MB.
    b->Execute("hold", {HostValue(kMB)});
    // The logged "4 MB" below is what a render target of 1024 asks for. Only 2.5 MB are left, so
    // it is refused, and the script receives 0 and records it.
    b->Execute("target", {HostValue(1024)});
    EXPECT_EQ(records, (std::vector<std::string>{"held", "0"}));
    EXPECT_EQ(LogCount("ERR\tMemory ceiling reached\tRenderTarget 1024\t4 MB of graphics past the memory ceiling of "),
              1u)
        << Logged();
    // The refusal line also names what holds the memory: no graphics yet, and the 1 MB of script
    // text.
    EXPECT_EQ(LogCount("(graphics 0 MB, script values 1 MB"), 1u);

    records.clear();
    // The 3 MB file is past the 2.5 MB left. Its refusal is logged, but the script goes on and
    // records "loaded".
    b->Execute("load", {HostValue("big.dat")});
    EXPECT_EQ(LogCount("ERR\tMemory ceiling reached\t" + dir.Path("big.dat") + "\t3 MB of unpacked files past"), 1u)
        << Logged();
    EXPECT_EQ(records, std::vector<std::string>{"loaded"});

    records.clear();
    // By the same measure, a target of 512 needs a quarter of 4 MB, which is 1 MB. That fits, and
    // its nonzero handle is recorded.
    b->Execute("target", {HostValue(512)});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_GT(std::stoi(records[0]), 0);
    // A new 2 MB text on top of 1 MB held and 1 MB of graphics would pass 3.5 MB, so it is refused
    // and ends the call. records is not cleared, so its size of 1 shows nothing was added.
    b->Execute("hold", {HostValue(2 * kMB)});
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(LogCount("B.hold\tOut of memory"), 1u) << Logged();
    EXPECT_EQ(LogCount("ERR\tMemory ceiling reached\tScript\t2 MB of script values past the memory ceiling of "), 1u)
        << Logged();
    // After every refusal, the memory in use is still within the ceiling.
    EXPECT_LE(zMemory.Total, zMemory.Ceiling);
}

TEST_F(ScriptLimitsTest, FarValuesAreRefusedWhereTheyComeIn) {
    auto b = Object("B");
    // A reference, so it follows the player's sprite as the timeline moves it.
    const auto& sprite = gCharTest.Player->Sprite;
    const float inf = std::numeric_limits<float>::infinity();
    // The timeline would move the player's sprite through these values.
    for (auto [from, to, factor] : {std::tuple{0.0f, 1e30f, 1.0f}, std::tuple{-1e30f, 0.0f, 1.0f},
                                    std::tuple{0.0f, 17e6f, 1.0f}, std::tuple{0.0f, inf, 1.0f},
                                    std::tuple{0.0f, 100.0f, -8.0f}, std::tuple{0.0f, 100.0f, std::nanf("")}}) {
        // Six bad inputs: ends far out at ±1e30, 17e6 (just past the 16777216 accepted below),
        // infinity, a negative factor and a NaN factor. Each is refused with no event added.
        b->Execute("slide", {HostValue(from), HostValue(to), HostValue(factor)});
        EXPECT_TRUE(mTimeline.Events.empty()) << from << " " << to << " " << factor;
    }
    EXPECT_EQ(LogCount("addTimeObject: Invalid procedure call or argument"), 6u);
    // Up to the farthest place, and any factor from 0 up, the sprite moves.
    b->Execute("slide", {HostValue(0.0f), HostValue(16777216.0f), HostValue(0.0f)});
    ASSERT_EQ(mTimeline.Events.size(), 1u);
    // One frame on, the update has carried the sprite all the way to 16777216.
    zCore.FrameCounter += 1;
    mTimeline.UpdateTimeline();
    EXPECT_FLOAT_EQ(sprite->x, 16777216.0f);

    // A walk at such a speed would fail every frame of it.
    auto walker = Char("walker", 200, 200);
    const auto path = gCharTest.Player->MovePath;
    const auto walkerPath = walker->MovePath;
    const float speed = gCharTest.Player->Speed;
    // The player becomes B's origin, so walkOwn's setPath acts on the player, whose path and speed
    // are compared below.
    b->Origin = gCharTest.Player;
    // Each of the four speeds goes to all three path functions, giving four refusal lines for
    // each.
    for (float s : {1e30f, -1e30f, inf, std::nanf("")}) {
        b->Execute("walk", {HostValue(int32_t(300)), HostValue(int32_t(300)), HostValue(s)});
        b->Execute("walkChar", {HostValue(std::shared_ptr<iClass>(walker)), HostValue(int32_t(300)),
                                HostValue(int32_t(300)), HostValue(s)});
        b->Execute("walkOwn", {HostValue(int32_t(300)), HostValue(int32_t(300)), HostValue(s)});
    }
    EXPECT_EQ(gCharTest.Player->MovePath, path);
    EXPECT_EQ(walker->MovePath, walkerPath);
    EXPECT_EQ(gCharTest.Player->Speed, speed);
    EXPECT_EQ(LogCount("playerSetPath: Invalid procedure call or argument"), 4u);
    EXPECT_EQ(LogCount("charSetPath: Invalid procedure call or argument"), 4u);
    EXPECT_EQ(LogCount("\tsetPath: Invalid procedure call or argument"), 4u);
    // A speed of 2 is accepted, which shows the refusals above came from the speeds and not from
    // the call itself.
    b->Execute("walk", {HostValue(int32_t(300)), HostValue(int32_t(300)), HostValue(2.0f)});
    EXPECT_NE(gCharTest.Player->MovePath, path);
    EXPECT_FLOAT_EQ(gCharTest.Player->Speed, 2.0f);
}

}  // namespace
}  // namespace tarv::test
