// The program's own wiring, on the recording backend: what it connects is
// what the shipped program runs with.
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include "devices/test_sound_fixtures.h"
#include "game/shell/MainFormTestSupport.h"
#include "game/shell/app/mProgram.h"
#include "game/shell/gLevel.h"
#include "platform/Image.h"
#include "scene/zEmitterMap.h"
#include "scene/zItemMap.h"
#include "scene/zSoundEmitter.h"
#include "scene/zTileMap.h"
#include "scene/zScriptHook.h"
#include "script/zScript.h"
#include "support/LevelWriter.h"
#include "support/PictureSamples.h"

namespace tarv::test {
namespace {

// What the program's exit does, for the test to catch: not a failure a
// script or a frame could trap.
struct Ended {
    int32_t Status;
};

class ProgramTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        // The stand-ins of the fixture give way to the program's own parts.
        ConnectProgram();
    }
    void TearDown() override {
        gSceneScript = SceneScriptHooks{};
        gCoreHooks = CoreHooks{};
        MainFormTest::TearDown();
    }
    bool LoggedErrors() const {
        return zCore.LogText.rfind("ERR", 0) == 0 || zCore.LogText.find("\nERR") != std::string::npos;
    }
    static int32_t Local(const std::shared_ptr<zScriptObject>& o, const char* name) {
        const zScriptValue* v = o && o->Locals ? o->Locals->GetName(name) : nullptr;
        return v ? v->GetLong() : -1;
    }
};

constexpr const char* kGame = R"(
class Game {
  player = empty;
  exits = 0;
  after = 0;
  func onLoad() { player = new("Hero"); }
  func onUpdate() {
    exitGame();
    after = 1;
  }
  func onExit() {
    exits = exits + 1;
    exitGame();
  }
}
class Hero { }
class Ticker {
  ticks = 0;
  func onUpdate() { ticks = ticks + 1; }
}
)";

// "exitGame" inside a frame: "onExit" once (its own "exitGame" changes
// nothing), the release, then the process ends; neither the rest of the
// script nor the rest of the frame runs on the released devices.
TEST_F(ProgramTest, QuittingInsideAFrameEndsTheProgramThere) {
    std::vector<int32_t> exits;
    frmMain.ExitProcess = [&](int32_t status) {
        exits.push_back(status);
        throw Ended{status};
    };
    Start(kGame);
    const auto game = gCharTest.GameObject;
    zCore.LogText.clear();
    EXPECT_THROW(Frame(), Ended);
    EXPECT_EQ(exits, std::vector<int32_t>{0});
    EXPECT_TRUE(frmMain.Closed);
    EXPECT_FALSE(zCore.Initialized);
    EXPECT_EQ(Local(game, "exits"), 1);
    EXPECT_EQ(Local(game, "after"), 0);
    EXPECT_FALSE(LoggedErrors()) << zCore.LogText;

    // Closed is closed: a later quit does not end the process a second time.
    frmMain.Form_Unload();
    EXPECT_EQ(exits.size(), 1u);
}

// A frame whose script steps were spent ends the frame's bound with it: the
// game's "onExit" runs when the window is closed after it, as do the next
// frame's calls.
TEST_F(ProgramTest, TheGamesEndRunsAfterAFrameThatSpentItsScriptSteps) {
    frmMain.ExitProcess = [](int32_t status) { throw Ended{status}; };
    Start(R"(
class Game {
  player = empty;
  exits = 0;
  func onLoad() {
    player = new("Hero");
    addUpdateObject(new("Spin"));
    addUpdateObject(new("Spin"));
  }
  func onExit() { exits = exits + 1; }
}
class Hero { }
class Spin { func onUpdate() { while (true) { n = 1; } } }
)");
    const auto game = gCharTest.GameObject;
    zCore.LogText.clear();
    zScript.MaxFrameSteps = 100000;
    Frame();
    zScript.MaxFrameSteps = zScriptModule().MaxFrameSteps;
    EXPECT_NE(
        zCore.LogText.find("WARN\tScript\tSpin.onUpdate\tThe frame's script steps were spent: 1 later call "
                           "skipped"),
        std::string::npos)
        << zCore.LogText;
    EXPECT_THROW(frmMain.Form_Unload(), Ended);
    EXPECT_EQ(Local(game, "exits"), 1);
}

// Map items' scripts get "onUpdate" from their layer through the hook the
// program fills.
TEST_F(ProgramTest, MapItemScriptsGetTheirUpdates) {
    Start(kGame);
    auto item = std::make_shared<zItem>();
    item->ScriptObject = Object("Ticker");
    auto layer = std::make_shared<zItemMap>();
    layer->AddItem(item, false);
    layer->Update();
    layer->Update();
    EXPECT_EQ(Local(item->ScriptObject, "ticks"), 2);
}

// Whatever a game folder holds in place of a file the game reads - a FIFO, a
// folder, a link to /dev/zero, a link out of the folder - the loader of each
// kind refuses it at once (a FIFO read would wait for ever) with an error
// naming the file, and the game goes on.
TEST_F(ProgramTest, EveryKindOfFileTheGameReadsIsRefusedWhenItIsNoPlainFileInside) {
    Start(R"(
class Game {
  player = empty;
  func onLoad() { player = new("Hero"); }
}
class Hero { }
)");
    for (const char* sub : {"img", "sound", "music", "fonts", "data"})
        std::filesystem::create_directories(dir.HostPath(sub));
    const zun::test::TempDir player;
    zun::test::WriteHostFile(player.HostPath("secret"), {'M', 'T', 'h', 'd', 1, 2, 3, 4});
    struct Reader {
        const char* File;  // in the program folder
        std::function<void()> Read;
        // A folder in the file's place is no file to the lookup of a name,
        // and a missing file of this kind is no fault: nothing is said.
        bool MissingIsSilent = false;
    };
    const std::vector<Reader> readers = {
        {"img/picture.png", [] { EXPECT_EQ(zDDraw.LoadTexture("picture.png", false, 0, 1, 0), 0); }},
        {"sound/wave.wav", [] { EXPECT_EQ(LoadWave("wave.wav", false), 0); }, true},
        {"music/song.mid", [] { EXPECT_FALSE(LoadMidi("song.mid")); }, true},
        {"music/piece.ogg", [] { EXPECT_FALSE(LoadMusic("piece.ogg")); }, true},
        {"music/tune.mus", [] { EXPECT_EQ(StartMusicSetup("tune.mus", false, false), 0); }, true},
        {"scripts/Game.dat", [] { zScript.LoadScriptFile("Game.dat"); }},
        {"scripts/more.dat", [] { zScript.LoadScriptFile("more.dat"); }},
        {"data/level", [] { LoadLevel("level"); }},
        {"fonts/face.png", [] { EXPECT_GT(zFont.LoadFont("face", "png", 0), 0); }},
        {"fonts/glyphs.dat", [] { EXPECT_GT(zFont.LoadFont("glyphs", "png", 0), 0); }, true},
        {"story.txt", [] { frmMain.CreateTextBoxes(); }},
    };
    for (zun::test::Hostile kind : zun::test::kHostileKinds) {
        for (const Reader& r : readers) {
            zun::test::PlaceHostile(dir.HostPath(r.File), kind, player.HostPath("secret"));
            zFont = zFontModule{};
            zFont.FontPath = dir.Path("fonts\\");
            // The program's log hook has taken the fixture's place: its log
            // text tells what was logged.
            const size_t mark = zCore.LogText.size();
            r.Read();
            const std::string name = std::filesystem::path(r.File).filename().string();
            bool named = false;
            std::istringstream lines(zCore.LogText.substr(std::min(mark, zCore.LogText.size())));
            for (std::string l; std::getline(lines, l);) {
                if (l.find(name) == std::string::npos) continue;
                named |= l.find(zun::test::HostileReason(kind)) != std::string::npos;
                if (kind == zun::test::Hostile::Folder)
                    named |= l.find("File not found") != std::string::npos;
            }
            if (kind == zun::test::Hostile::Folder && r.MissingIsSilent) named = true;
            EXPECT_TRUE(named) << r.File << " as a " << zun::test::HostileName(kind) << ":\n"
                               << zCore.LogText;
            EXPECT_EQ(zCore.LogText.find("MThd", mark), std::string::npos) << "the player's file is quoted";
            std::filesystem::remove_all(dir.HostPath(r.File));
        }
    }
    // The loaders go on (a picture in the place of the FIFO loads), and so
    // do the frames.
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    ASSERT_TRUE(
        SaveImage(dir.HostPath("img/picture.png"), int32_t(ImageFileFormat::Png), white.data(), 4, 4));
    EXPECT_GT(zDDraw.LoadTexture("picture.png", false, 0, 1, 0), 0);
    const int32_t frame = zCore.FrameCounter;
    const size_t mark = zCore.LogText.size();
    Frame();
    EXPECT_EQ(zCore.FrameCounter, frame + 1);
    EXPECT_EQ(zCore.LogText.find("ERR", mark), std::string::npos) << zCore.LogText.substr(mark);
}

// A game folder as the content builder makes it plays from inside itself
// with a relative program folder, compiling its game script on the way with
// the compiler the builder put there; a missing font names where it was
// looked for.
TEST(GameFolder, ABuiltFolderPlaysFromItselfWithARelativeProgramFolder) {
    const zun::test::TempDir dir;
    const std::string bin = ZUN_PROGRAM_DIR, game = dir.HostPath("game");
    auto run = [&](const std::string& iCommand, std::string& oLog) {
        const std::string out = dir.HostPath("out.txt");
        const int status = std::system((iCommand + " > '" + out + "' 2>&1").c_str());
        std::ifstream f(out, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        oLog = s.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string log;
    ASSERT_EQ(run("'" + bin + "democontent' '" + ZUN_SOURCE_DIR + "/demo' '" + game + "'", log), 0) << log;
    const std::string play = "cd '" + game + "' && ZUN_APP_PATH=. ZUN_HEADLESS=1 SDL_VIDEODRIVER=dummy " +
                             "SDL_AUDIODRIVER=dummy ZUN_VIRTUAL_CLOCK=1 ZUN_FRAMES=10 timeout 300 '" + bin + "vorlund'";
    ASSERT_EQ(run(play + " Game", log), 0) << log;
    EXPECT_NE(log.find("Script compiled\tGame"), std::string::npos) << log;
    EXPECT_NE(log.find("Ran 10 frames without a display"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERR"), std::string::npos) << log;

    std::filesystem::remove(game + "/fonts/runes.png");
    run(play, log);
    EXPECT_NE(log.find("ERR\tLoadTexture\tFile not found\t<" + dir.Path("game\\fonts\\runes.png") + ">"),
              std::string::npos)
        << log;
}

// The demo's peak memory, in kilobytes, over its first frames played headless
// with `soundFont`, as its soak run logs it; 0 when the run gives none.
int64_t DemoPeakKilobytes(const std::string& soundFont, std::string& oLog) {
    const zun::test::TempDir dir;
    const std::string out = dir.HostPath("out.txt");
    const std::string command = "cd '" + std::string(ZUN_PROGRAM_DIR) + "' && ZUN_SOUNDFONT='" + soundFont +
                                "' ZUN_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZUN_VIRTUAL_CLOCK=1 "
                                "ZUN_SOAK=1 ZUN_FRAMES=600 timeout 300 ./vorlund > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream f(out);
    int64_t peak = 0;
    for (std::string line; std::getline(f, line);) {
        oLog += line + "\n";
        if (line.rfind("INF\tSoak\t", 0) == 0) peak = std::stoll(line.substr(line.rfind('\t') + 1));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : 0;
}

// After a large block was freed, the next large blocks are still mapped on
// their own and given back whole when freed, rather than kept in the heap:
// a long run no longer climbs (the soak: 144.8 MB flat over 8,000 frames).
// The small blocks are kept, so frames do not fault their pages in anew.
TEST(DemoMemory, LargeBlocksAreGivenBackWholeAndSmallOnesKeptForTheNextFrame) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers allocate in their own way";
#endif
    static void* volatile sink = nullptr;
    GiveLargeBlocksBack();
    for (size_t big : {size_t(8) << 20, size_t(2) << 20}) {
        void* p = std::malloc(big);
        ASSERT_NE(p, nullptr);
        std::memset(p, 1, big);
        sink = p;
        std::free(sink);
    }
    const size_t mapped = mallinfo2().hblkhd;
    sink = std::malloc(kLargeBlockBytes * 3);
    ASSERT_NE(sink, nullptr);
    const size_t with = mallinfo2().hblkhd;
    std::free(sink);
    EXPECT_GE(with - mapped, kLargeBlockBytes * 3);
    EXPECT_EQ(mallinfo2().hblkhd, mapped);

    // The small blocks a frame frees are kept in the heap for the next frame
    // to take again, not given back to the system and faulted in anew.
    malloc_trim(0);
    std::vector<void*> frame;
    for (size_t taken = 0; taken < kHeapTopKeptBytes / 2; taken += kLargeBlockBytes / 2) {
        frame.push_back(std::malloc(kLargeBlockBytes / 2));
        ASSERT_NE(frame.back(), nullptr);
    }
    const size_t heap = mallinfo2().arena;
    for (void* p : frame) std::free(p);
    EXPECT_EQ(mallinfo2().arena, heap);
}

// Debian's large General MIDI font (148 MB) costs the demo what its small one
// does: only the instruments the music plays are read from it, so the peak
// stays under 150 MB whichever the machine has. Not under the sanitizers,
// whose own bookkeeping is what resident memory would measure there.
TEST(DemoMemory, TheLargeSoundFontCostsNoMoreThanTheSmallOne) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "resident memory means nothing under the sanitizers";
#endif
    const std::string large = "/usr/share/sounds/sf2/FluidR3_GM.sf2", small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    struct stat st;
    if (::stat(large.c_str(), &st) != 0)
        GTEST_SKIP() << "the large sound font (Debian's fluid-soundfont-gm) is not installed: " << large;
    if (::stat(small.c_str(), &st) != 0) GTEST_SKIP() << "the small sound font is not installed: " << small;
    std::string log;
    const int64_t withSmall = DemoPeakKilobytes(small, log);
    const int64_t withLarge = DemoPeakKilobytes(large, log);
    std::printf("the demo's peak: %lld kB with %s, %lld kB with %s\n", (long long)withSmall, small.c_str(),
                (long long)withLarge, large.c_str());
    ASSERT_GT(withSmall, 0) << log;
    ASSERT_GT(withLarge, 0) << log;
    EXPECT_LT(withLarge, withSmall + 16 * 1024);
    EXPECT_LT(withLarge, 150 * 1024);
}

// The real program on a game folder with FIFOs where its start-up reads a
// picture and a sound, and as its debug.log: it names each refused file,
// plays its frames and ends; and one stop signal ends it.
TEST(GameFolder, FifosInTheGameFolderHoldNeitherTheStartNorTheStop) {
    const zun::test::TempDir dir;
    const std::string bin = ZUN_PROGRAM_DIR, game = dir.HostPath("game"), out = dir.HostPath("out.txt");
    auto readOut = [&] {
        std::ifstream f(out, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    };
    ASSERT_EQ(std::system(("'" + bin + "democontent' '" + ZUN_SOURCE_DIR + "/demo' '" + game + "' > '" + out +
                           "' 2>&1")
                              .c_str()),
              0)
        << readOut();
    for (const char* file : {"/img/Fog.png", "/sound/fountain.wav", "/debug.log"})
        zun::test::PlaceHostile(game + file, zun::test::Hostile::Fifo, "");
    const std::string play = "cd '" + game + "' && ZUN_APP_PATH=. ZUN_HEADLESS=1 SDL_VIDEODRIVER=dummy " +
                             "SDL_AUDIODRIVER=dummy ZUN_VIRTUAL_CLOCK=1 ";
    const int status =
        std::system((play + "ZUN_FRAMES=30 '" + bin + "vorlund' > '" + out + "' 2>&1").c_str());
    std::string log = readOut();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_NE(log.find("Ran 30 frames without a display"), std::string::npos) << log;
    EXPECT_NE(log.find("Log file refused: a FIFO, not a file\t<"), std::string::npos) << log;
    EXPECT_NE(log.find("a FIFO, not a file\t<Fog.png>"), std::string::npos) << log;
    EXPECT_NE(log.find("fountain.wav\ta FIFO, not a file"), std::string::npos) << log;

    // Started for good, then asked once to stop.
    std::filesystem::remove(out);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string command =
            play + "ZUN_FRAMES=100000000 exec '" + bin + "vorlund' > '" + out + "' 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The first level (which has the fountain) loads just before the first
    // frame; the wait for it is bounded only so that a program that never
    // gets there cannot keep the test for ever.
    for (int i = 0; i < 6000 && readOut().find("fountain.wav") == std::string::npos; ++i) usleep(50000);
    ::kill(pid, SIGTERM);
    int stopped = 0;
    ASSERT_EQ(::waitpid(pid, &stopped, 0), pid);
    log = readOut();
    EXPECT_TRUE(WIFEXITED(stopped) && WEXITSTATUS(stopped) == 128 + SIGTERM) << stopped << "\n" << log;
}

// A level's sound emitter has a wave of its own, given back when the level
// goes; the weather's rain and a script's sound of the same file, started
// after it, go on with theirs: the frames and the timed calls after the
// level change run without an error.
TEST_F(ProgramTest, LeavingALevelWhoseEmitterPlaysTheRainsSoundLeavesTheRainPlaying) {
    std::filesystem::create_directories(dir.HostPath("sound"));
    std::filesystem::create_directories(dir.HostPath("data"));
    zun::test::WriteHostFile(dir.HostPath("sound/rain.wav"), zun::test::ConstantWav(1, 22050, 16, 22050, 0.1));
    for (const char* name : {"forest", "field"}) {
        zun::test::LevelWriter w;
        w.Add(std::make_shared<zTileMap>(), "T1", "solidGround")->SetTileSize(32);
        if (std::string(name) == "forest") {
            auto sound = std::make_shared<zSoundEmitter>();
            sound->x = 80;
            sound->y = 60;
            sound->R = 200;
            sound->FadeR = 50;
            sound->Volume = 0.6f;
            sound->SoundFile = "rain.wav";
            w.Add(std::make_shared<zEmitterMap>(), "E1", "mapEmitters")->AddEmitter(sound);
        }
        zun::test::WriteHostFile(dir.HostPath(std::string("data/") + name), w.LevelBytes());
    }
    Start(R"(
class Game {
  player = empty;
  ticks = 0;
  func onLoad() { player = new("Hero"); loadLevel("forest", 5, 5); addTimeCall(1, this, "tick"); }
  func tick() {
    ticks = ticks + 1;
    if (ticks == 4) { setRainDensity(0.4); playSound("rain.wav", 1, 0.5); }
    if (ticks == 12) loadLevel("field", 5, 5);
    addTimeCall(1, this, "tick");
  }
}
class Hero { }
)");
    for (int i = 0; i < 60 && Local(gCharTest.GameObject, "ticks") < 10; ++i) Frame();
    // The emitter loaded its wave before the weather asked for the file.
    ASSERT_GE(zDSound.WaveCount, 1);
    EXPECT_EQ(zDSound.WaveFiles[1], "rain.wav");
    ASSERT_GT(gWeather.RainSound, 0);
    const int32_t rain = gWeather.Sounds[size_t(gWeather.RainSound)].Wave;
    ASSERT_GE(rain, 1);
    zCore.LogText.clear();
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(LoggedErrors()) << zCore.LogText;
    EXPECT_GE(Local(gCharTest.GameObject, "ticks"), 20);
    const auto& heard = zDSound.Waves[size_t(rain)];
    EXPECT_TRUE(heard && (heard->GetStatus() & AudioBuffer::StatusPlaying));
}

// A temporary folder for a game, the program's folder, and the commands run
// there with their output caught in one file.
struct GameFolderRun {
    zun::test::TempDir dir;
    std::string bin = ZUN_PROGRAM_DIR, game = dir.HostPath("game"), out = dir.HostPath("out.txt");
    // The command's exit code, -1 when it did not exit.
    int Run(const std::string& iCommand) const {
        const int status = std::system((iCommand + " > '" + out + "' 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out() const {
        std::ifstream f(out, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

// The real program on a game whose timed call never returns: the call is
// ended at the bound of one call with one line naming it, the frames go on
// and the run ends after the frames it was given; a call of a million loop
// turns runs to its end.
TEST(GameFolder, ACallThatNeverReturnsIsEndedAndTheFramesGoOn) {
    const GameFolderRun folder;
    const std::string &bin = folder.bin, &game = folder.game;
    auto run = [&](const std::string& iCommand) { return folder.Run(iCommand); };
    auto readOut = [&] { return folder.Out(); };
    ASSERT_EQ(run("'" + bin + "democontent' '" + ZUN_SOURCE_DIR + "/demo' '" + game + "'"), 0) << readOut();
    std::ofstream(game + "/scripts/Spin.zs", std::ios::binary) << R"(include "Game.zs";
class Game : Game {
  func onLoad() {
    super();
    addTimeCall(3, this, "spin");
    addTimeCall(6, this, "count");
  }
  func spin() {
    n = 0;
    while (true) { n = n + 1; }
  }
  func count() {
    i = 0;
    while (i < 1000000) { i = i + 1; }
    log("counted " + i);
  }
}
)";
    ASSERT_EQ(run("'" + bin + "zsc' -o '" + game + "/scripts/Game.dat' '" + game + "/scripts/Spin.zs'"), 0)
        << readOut();
    // The time behind the steps is given room: a loaded machine or a
    // sanitizer runs the steps slower than a second's worth.
    const int status = run("cd '" + game + "' && ZUN_APP_PATH=. ZUN_HEADLESS=1 SDL_VIDEODRIVER=dummy " +
                           "SDL_AUDIODRIVER=dummy ZUN_VIRTUAL_CLOCK=1 ZUN_FRAMES=30 ZUN_SCRIPT_SECONDS=60 " +
                           "timeout 600 '" + bin + "vorlund'");
    const std::string log = readOut();
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("Ran 30 frames without a display"), std::string::npos) << log;
    EXPECT_NE(log.find("counted 1000000"), std::string::npos) << log;
    std::vector<std::string> errors;
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("ERR", 0) == 0) errors.push_back(l);
    EXPECT_EQ(errors, std::vector<std::string>{"ERR\tScript\tGame.spin\tEnded after 100000000 steps without returning"})
        << log;
}

// The real program on games whose frames would each take seconds of script
// work: a hundred update objects of three million loop turns each, an endless
// "onUpdate" in the class most placed things of the first level use, and an
// endless loop that only plays a sound. The calls of a frame share one bound
// of steps: the call that spends it is named, the frame's later calls are
// skipped and counted in one line, and the frames go on. A game function
// charges for its work, so the sound loop ends after far fewer turns than a
// loop of plain statements would run.
TEST(GameFolder, TheScriptCallsOfAFrameShareOneBoundOfSteps) {
    const GameFolderRun folder;
    const std::string &bin = folder.bin, &game = folder.game;
    auto run = [&](const std::string& iCommand) { return folder.Run(iCommand); };
    auto readOut = [&] { return folder.Out(); };
    auto lines = [](const std::string& iLog, const std::string& iStart) {
        std::vector<std::string> found;
        std::istringstream in(iLog);
        for (std::string l; std::getline(in, l);)
            if (l.rfind(iStart, 0) == 0) found.push_back(l);
        return found;
    };
    ASSERT_EQ(run("'" + bin + "democontent' '" + ZUN_SOURCE_DIR + "/demo' '" + game + "'"), 0) << readOut();
    auto play = [&](const std::string& iScript, int iFrames) {
        std::ofstream(game + "/scripts/Heavy.zs", std::ios::binary) << "include \"Game.zs\";\n" << iScript;
        EXPECT_EQ(run("'" + bin + "zsc' -o '" + game + "/scripts/Game.dat' '" + game + "/scripts/Heavy.zs'"),
                  0)
            << readOut();
        const int status =
            run("cd '" + game +
                "' && ZUN_APP_PATH=. ZUN_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                "ZUN_VIRTUAL_CLOCK=1 ZUN_SCRIPT_SECONDS=60 ZUN_FRAMES=" + std::to_string(iFrames) +
                " timeout 900 '" + bin + "vorlund'");
        const std::string log = readOut();
        EXPECT_EQ(status, 0) << log;
        EXPECT_NE(log.find("Ran " + std::to_string(iFrames) + " frames without a display"), std::string::npos)
            << log;
        return log;
    };
    const std::string spent =
        "Ended with the frame's 160000000 steps spent; the frame's later calls are skipped";

    // A hundred update objects: each frame runs some of them, ends the one
    // running when the steps are spent and skips the rest, told once.
    std::string log = play(R"(class Game : Game {
  func onLoad() {
    super();
    for (i = 0; i < 100; i++) addUpdateObject(new("Spinner"));
  }
}
class Spinner {
  func onUpdate() {
    i = 0;
    while (i < 3000000) { i = i + 1; }
  }
}
)",
                           3);
    EXPECT_EQ(lines(log, "ERR"), std::vector<std::string>(3, "ERR\tScript\tSpinner.onUpdate\t" + spent))
        << log;
    std::vector<std::string> skipped = lines(log, "WARN\tScript");
    EXPECT_EQ(skipped.size(), 3u) << log;
    for (const std::string& l : skipped) {
        EXPECT_EQ(l.rfind("WARN\tScript\tSpinner.onUpdate\tThe frame's script steps were spent: ", 0), 0u)
            << l;
        const int n = std::atoi(l.substr(l.find("spent: ") + 7).c_str());
        EXPECT_GT(n, 50) << l;
        EXPECT_LT(n, 100) << l;
    }

    // The nine placed things of the village that are Things never return
    // from "onUpdate": the first is ended at the bound of one call, the next
    // when the frame's steps are spent, and the other seven are skipped.
    log = play(R"(class Thing : Thing {
  func onUpdate() {
    n = 0;
    while (true) { n = n + 1; }
  }
}
)",
               2);
    const std::string endless = "ERR\tScript\tThing.onUpdate\tEnded after 100000000 steps without returning";
    const std::string rest = "ERR\tScript\tThing.onUpdate\t" + spent;
    // The line after each names the placed thing the call ran for.
    const std::string stone = "INF\tScript\tThing.onUpdate\tstone",
                      notice = "INF\tScript\tThing.onUpdate\tnotice";
    std::vector<std::string> told;
    for (const std::string& l : lines(log, ""))
        if (l.rfind("ERR", 0) == 0 || l.rfind("INF\tScript", 0) == 0) told.push_back(l);
    EXPECT_EQ(told, (std::vector<std::string>{endless, stone, rest, notice, endless, stone, rest, notice}))
        << log;
    skipped = lines(log, "WARN\tScript");
    EXPECT_EQ(skipped, std::vector<std::string>(2,
                                                "WARN\tScript\tThing.onUpdate\tThe frame's script steps were "
                                                "spent: 7 later calls skipped"))
        << log;

    // A loop that only plays a sound: ended at the bound of one call, after
    // turns that each paid for the sound's work.
    log = play(R"(class Game : Game {
  turns = 0;
  func onLoad() {
    super();
    addTimeCall(2, this, "noisy");
    addTimeCall(4, this, "report");
  }
  func noisy() {
    while (true) {
      turns = turns + 1;
      playSound("drip.wav");
    }
  }
  func report() { log("turns " + turns); }
}
)",
               6);
    EXPECT_EQ(
        lines(log, "ERR"),
        std::vector<std::string>{"ERR\tScript\tGame.noisy\tEnded after 100000000 steps without returning"})
        << log;
    const size_t at = log.find("turns ");
    ASSERT_NE(at, std::string::npos) << log;
    const long turns = std::atol(log.c_str() + at + 6);
    EXPECT_GT(turns, 100000) << log;
    EXPECT_LT(turns, 100000000 / zScriptModule().BuiltinCallSteps) << log;
}

// A few lines that fill the timeline with calls that fail and add ten more of
// themselves: the frames go on, each running a bounded number of them, and
// the two errors that repeat make two boxes and a log of a few lines a frame.
TEST_F(ProgramTest, AFloodOfFailingTimedCallsLeavesTheGameAnswering) {
    Start(R"(
class Game {
  player = empty;
  func onLoad() { player = new("Hero"); addTimeCall(0, this, "boom"); }
  func boom() {
    for (i = 0; i < 10; i++) addTimeCall(0, this, "boom");
    x = 1 / 0;
  }
}
class Hero { }
)");
    zCore.LogText.clear();
    const int32_t first = zCore.FrameCounter;
    int64_t most = 0;
    for (int i = 0; i < 16; ++i) {
        const int64_t failures = zScript.Failures;
        Frame();
        most = std::max(most, zScript.Failures - failures);
    }
    EXPECT_EQ(zCore.FrameCounter, first + 16);
    EXPECT_EQ(most, 1000);
    EXPECT_GE(mTimeline.Events.size(), 90000u);  // the flood is on
    int boxes = 0;
    for (size_t p = zCore.LogText.find("\tMsgBox\t"); p != std::string::npos; p = zCore.LogText.find("\tMsgBox\t", p + 1))
        ++boxes;
    EXPECT_EQ(boxes, 2);
    EXPECT_LT(zCore.LogText.size(), 16u * 1024) << zCore.LogText;
}

// Errors of ever new texts (forty missing pictures asked for in turn, and a
// new name at every call) open a few boxes a minute, not one each: the rest
// are only logged, one line saying so, and the frames go on.
TEST_F(ProgramTest, ErrorsOfManyTextsOpenAFewBoxesAMinute) {
    Start(R"(
class Game {
  player = empty;
  n = 0;
  func onLoad() { player = new("Hero"); }
  func onUpdate() {
    for (i = 0; i < 40; i++) loadImage("missing" + i + ".png", true, -1);
    n++;
    loadImage("gone" + n + ".png", true, -1);
  }
}
class Hero { }
)");
    auto count = [](const char* what) {
        int n = 0;
        for (size_t p = zCore.LogText.find(what); p != std::string::npos; p = zCore.LogText.find(what, p + 1))
            ++n;
        return n;
    };
    int boxes = 0, held = 0, missing = 0;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            zCore.LogText.clear();
            Frame();
            boxes += count("\tMsgBox\t");
            held += count("WARN\tBoxes\t");
            missing += count("ERR\tLoadTexture\tFile not found");
        }
    };
    // The start-up's own errors (the test's folder has no fonts) are left behind.
    gCharTest.Boxes = {};
    const int32_t first = zCore.FrameCounter;
    frames(60);
    EXPECT_EQ(zCore.FrameCounter, first + 60);
    EXPECT_GE(missing, 100);  // a hundred texts at least, each new
    EXPECT_EQ(boxes, int(kBoxesPerMinute));
    EXPECT_EQ(held, 1);
    // A minute on, a few more.
    now += 60000;
    frames(60);
    EXPECT_EQ(boxes, 2 * int(kBoxesPerMinute));
    EXPECT_EQ(held, 2);
}

// A script's boxes are all shown, however many come, until the player stops
// them: a few in a row, each closed, are shown and answered as ever, and so
// are twenty questions answered a second apart. Past a few in a short time
// each box offers to stop them; a game that opens a hundred a frame shows
// them until the player takes that, and then the rest go to the log, one
// line saying so, and the script gets what a box closed without a choice
// gives (No). An error then opens no box either; a minute with no box asked
// for, and boxes show again. Floods spaced out are offered the stop too, as
// long as the boxes the player closed come close enough together.
TEST_F(ProgramTest, AScriptsBoxesAreAllShownUntilThePlayerStopsThem) {
    Start(R"(
class Game {
  player = empty;
  mode = 0;
  yes = 0;
  no = 0;
  typed = 0;
  untyped = 0;
  func onLoad() { player = new("Hero"); }
  func onUpdate() {
    if (mode == 1) {
      if (msgBox("Save?", true)) yes++;
      if (inputBox("Name?") == "Ann") typed++;
      msgBox("Saved.");
    }
    if (mode == 2) {
      for (i = 0; i < 100; i++) {
        if (msgBox("Again?", false)) yes++;
        else no++;
      }
    }
    if (mode == 3) {
      for (i = 0; i < 1000; i++) {
        if (inputBox("Name?", "Name") == "Ann") typed++;
        else untyped++;
      }
    }
    if (mode == 4) loadImage("missing.png", true, -1);
    if (mode == 5) {
      if (msgBox("Question?", false)) yes++;
      else no++;
    }
  }
}
class Hero { }
)");
    const auto game = gCharTest.GameObject;
    auto frames = [&](int32_t iMode, int n, int32_t iEach = 0) {
        game->Locals->SetNameValue("mode", HostValue(iMode));
        zCore.LogText.clear();
        for (int i = 0; i < n; ++i) {
            now += iEach;
            Frame();
        }
        return zCore.LogText;
    };
    auto count = [](const std::string& iLog, const char* iWhat) {
        int n = 0;
        for (size_t p = iLog.find(iWhat); p != std::string::npos; p = iLog.find(iWhat, p + 1)) ++n;
        return n;
    };
    // The start-up's own errors are left behind.
    gCharTest.Boxes = {};

    PushInputBoxAnswer("Ann");
    std::string log = frames(1, 1);
    EXPECT_EQ(Local(game, "yes"), 1);
    EXPECT_EQ(Local(game, "typed"), 1);
    EXPECT_EQ(count(log, "\tMsgBox\t"), 2) << log;
    EXPECT_EQ(count(log, "Box not shown"), 0) << log;

    // Twenty questions, each answered a second after it shows, Yes and No
    // in turn.
    for (int i = 0; i < 20; ++i) PushMessageBoxAnswer(i % 2 ? MsgBoxResult::No : MsgBoxResult::Yes);
    log = frames(5, 20, 1000);
    // (A box not shown would answer No without taking its answer.)
    EXPECT_EQ(Local(game, "yes"), 1 + 10);
    EXPECT_EQ(Local(game, "no"), 10);
    EXPECT_EQ(count(log, "Box not shown"), 0) << log;

    // The flood: the first box answered Yes, the second one stopped. (A
    // box shown with no answer queued gives its default button, Yes.)
    PushMessageBoxAnswer(MsgBoxResult::Yes);
    PushMessageBoxAnswer(kStopBoxesAnswer);
    log = frames(2, 60);
    EXPECT_EQ(Local(game, "yes"), 1 + 10 + 1);
    EXPECT_EQ(Local(game, "no"), 10 + 6000 - 1);
    EXPECT_EQ(count(log, "WARN\tBoxes\t"), 1) << log.substr(0, 2000);
    EXPECT_NE(log.find("INF\tBox not shown\tVorlund\tAgain?"), std::string::npos) << log.substr(0, 2000);

    log = frames(4, 1);
    EXPECT_NE(log.find("ERR\tLoadTexture"), std::string::npos) << log;
    EXPECT_EQ(count(log, "\tMsgBox\t"), 0) << log;

    // A minute on with no box asked for, boxes show again: a thousand input
    // boxes, each typed in.
    now += 60000;
    for (int i = 0; i < 1000; ++i) PushInputBoxAnswer("Ann");
    log = frames(3, 1);
    EXPECT_EQ(Local(game, "typed"), 1 + 1000);
    EXPECT_EQ(Local(game, "untyped"), 0);
    EXPECT_EQ(count(log, "Box not shown"), 0) << log.substr(0, 2000);

    // A flood of input boxes ends as the player chooses too: the first
    // typed in, the second stopped.
    PushInputBoxAnswer("Ann");
    PushInputBoxStop();
    log = frames(3, 1);
    EXPECT_EQ(Local(game, "typed"), 1 + 1000 + 1);
    EXPECT_EQ(Local(game, "untyped"), 999);
    EXPECT_EQ(count(log, "WARN\tBoxes\tThe player stopped the boxes"), 1) << log.substr(0, 2000);

    // Floods however spaced, each after a minute with no box, each box closed
    // as it shows: whether the stop is offered, and from which box (0: not
    // in 30). The player takes it as soon as it is there; a box without it
    // is cancelled, and the script is told No either way.
    struct Flood {
        int32_t EachMs;
        int32_t OfferedFrom;
    };
    for (const Flood& f : {Flood{1000, 4}, Flood{3300, 4}, Flood{4000, 4}, Flood{6500, 11}, Flood{6900, 21},
                           Flood{14000, 21}, Flood{16000, 0}, Flood{31000, 0}}) {
        const int32_t yes = Local(game, "yes"), no = Local(game, "no");
        now += int32_t(kBoxRestMs);
        int32_t offered = 0, box = 0;
        while (box < 30 && !offered) {
            if (box++ > 0) now += f.EachMs;
            PushMessageBoxAnswer(kStopBoxesAnswer);
            log = frames(5, 1);
            if (count(log, "WARN\tBoxes\tThe player stopped the boxes") == 1) offered = box;
        }
        EXPECT_EQ(offered, f.OfferedFrom) << "a box every " << f.EachMs << " ms";
        EXPECT_EQ(Local(game, "yes") - yes, 0);
        EXPECT_EQ(Local(game, "no") - no, box) << "a box every " << f.EachMs << " ms";
    }
}

// Four runs of a game that saves a screenshot under a new name every frame
// leave no more in the program folder than one budget: the budget counts what
// the earlier runs' screenshots hold. Pictures of other programs, and a text
// that starts as a bitmap does, are never taken for screenshots: a later run
// that saves under their names replaces none, and they count for nothing.
TEST_F(ProgramTest, ScreenshotsOfFourRunsStayWithinOneBudgetAndOtherFilesAreKept) {
    zun::test::PngSpec png;
    png.w = 64, png.h = 48;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> foreign = {
        // Pictures as other programs write them, with the same kind of pixels
        // as a screenshot and the libraries they use at their plainest.
        {"photo.png", zun::test::EncodePng(png, std::vector<uint8_t>(64 * 48 * 4, 200))},
        {"photo.jpg", zun::test::EncodeJpeg(64, 48, 95)},
        {"notes.bmp", {'B', 'M', ' ', 'n', 'o', 't', 'e', 's', '\n'}}};
    for (const auto& [name, bytes] : foreign) {
        ASSERT_FALSE(bytes.empty()) << name;
        zun::test::WriteHostFile(dir.HostPath(name), bytes);
    }
    auto held = [&] {
        uint64_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Host()))
            if (e.path().filename().string().rfind("run", 0) == 0) n += e.file_size();
        return n;
    };
    uint64_t shot = 0;
    bool refused = false;
    // A run that saves under new names three frames long, and a last one
    // that saves under the names of the other files.
    auto run = [&](int iRun, const std::string& iSaves) {
        if (iRun > 0) {
            TearDown();
            SetUp();
        }
        Start("class Game { player = empty; n = 0; func onLoad() { player = new(\"Hero\"); }"
              " func onUpdate() { n++; " + iSaves + " } } class Hero { }");
        // Room for four pictures of the screen, and one run takes three.
        shot = 54 + uint64_t(zDDraw.ScreenW) * uint64_t(zDDraw.ScreenH) * 3;
        zDDraw.ScreenshotBudget = 4 * shot + 1000;
        for (int i = 0; i < 3; ++i) Frame();
        refused = refused || zCore.LogText.find("fill their") != std::string::npos;
    };
    for (int i = 0; i < 4; ++i) {
        run(i, "saveScreenshot(\"run" + std::to_string(i) + "_\" + n + \".bmp\");");
        EXPECT_LE(held(), 4 * shot + 1000) << "run " << i;
    }
    EXPECT_EQ(held(), 4 * shot);
    EXPECT_TRUE(refused);
    run(4, "saveScreenshot(\"photo.png\"); saveScreenshot(\"PHOTO.JPG\"); saveScreenshot(\"notes.bmp\");");
    for (const auto& [name, bytes] : foreign)
        EXPECT_EQ(zun::test::ReadHostFile(dir.HostPath(name)), bytes) << name;
}

// The real program on a game folder where three pictures its start-up loads
// are no pictures: damaged bytes, a folder and a loop of links. Each is named
// with its reason on a line of its own, the stated error line follows with
// the reason in its place, and the error box says it; none is called missing.
TEST(GameFolder, ARefusedPictureIsNamedWithItsReasonInTheLogAndInItsBox) {
    const zun::test::TempDir dir;
    const std::string bin = ZUN_PROGRAM_DIR, game = dir.HostPath("game"), out = dir.HostPath("out.txt");
    auto readOut = [&] {
        const std::vector<uint8_t> bytes = zun::test::ReadHostFile(out);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string build = "'" + bin + "democontent' '" + ZUN_SOURCE_DIR + "/demo' '" + game + "'";
    ASSERT_EQ(std::system((build + " > '" + out + "' 2>&1").c_str()), 0) << readOut();
    zun::test::WriteHostFile(game + "/img/Demo Light.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    zun::test::PlaceHostile(game + "/img/Demo Shadow.png", zun::test::Hostile::Folder, "");
    std::filesystem::remove(game + "/img/Weather Snow.png");
    ASSERT_EQ(::symlink("Weather Snow.png", (game + "/img/Weather Snow.png").c_str()), 0);
    const std::string play = "cd '" + game + "' && ZUN_APP_PATH=. ZUN_HEADLESS=1 SDL_VIDEODRIVER=dummy " +
                             "SDL_AUDIODRIVER=dummy ZUN_VIRTUAL_CLOCK=1 ZUN_FRAMES=3 '" + bin + "vorlund'";
    const int status = std::system((play + " > '" + out + "' 2>&1").c_str());
    const std::string log = readOut();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    const std::pair<const char*, const char*> refused[] = {{"Demo Light.png", "file is truncated"},
                                                           {"Demo Shadow.png", "a folder, not a file"},
                                                           {"Weather Snow.png", "a loop of links, not a file"}};
    for (const auto& [name, why] : refused) {
        const std::string file = std::string("<") + name + ">";
        EXPECT_NE(log.find(std::string("WARN\tLoadTexture\t") + why + "\t" + file), std::string::npos) << name;
        EXPECT_NE(log.find(std::string("ERR\tLoadTexture\t") + why + "\t" + file), std::string::npos) << name;
        // The box's lines, as the headless box logs them.
        EXPECT_NE(log.find(std::string("\tERR\\r\\nLoadTexture\\r\\n") + why + "\\r\\n" + file), std::string::npos)
            << name;
    }
    EXPECT_EQ(log.find("File not found"), std::string::npos) << log;

    // A game folder whose img/ is a link to a folder elsewhere: every
    // picture is refused, and its box says the link leads out.
    std::filesystem::rename(game + "/img", dir.HostPath("elsewhere"));
    ASSERT_EQ(::symlink(dir.HostPath("elsewhere").c_str(), (game + "/img").c_str()), 0);
    EXPECT_EQ(std::system((play + " > '" + out + "' 2>&1").c_str()), 0);
    const std::string linked = readOut();
    const std::string box = "\tERR\\r\\nLoadTexture\\r\\na link that leads out of its folder\\r\\n<Demo Cursors.png>";
    EXPECT_NE(linked.find(box), std::string::npos) << linked;
}

// Each tone's pieces in a recording of the mix (interleaved stereo floats at
// 44.1 kHz) as it grows: the stretches in which the left channel holds the
// tone at its pitch at more than half the level it was made at, looked at in
// windows of 20 ms every 10 ms (every tone a whole number of cycles in a
// window, so that tones 150 Hz apart do not show in each other's).
class TonePieces {
public:
    struct Piece {
        int64_t First = 0, Last = 0;  // windows
        double Sum = 0;               // of the level in each window
        double Seconds() const { return double(Last - First + 1) * kHop / 44100; }
        double Level() const { return Sum / double(Last - First + 1); }
    };
    static constexpr int64_t kWindow = 882, kHop = 441;

    TonePieces(std::vector<double> iHz, double iLevel) : hz_(std::move(iHz)), level_(iLevel), pieces_(hz_.size()) {
        // Each tone's cosine and sine under the window (Hann's), worked out once.
        for (double hz : hz_)
            for (int64_t n = 0; n < kWindow; ++n) {
                const double shape = 0.5 - 0.5 * std::cos(2 * M_PI * double(n) / kWindow);
                basis_.push_back(shape * std::cos(2 * M_PI * hz * double(n) / 44100));
                basis_.push_back(shape * std::sin(2 * M_PI * hz * double(n) / 44100));
            }
    }
    // Reads the windows the recording holds whole now.
    void Read(const std::vector<float>& iMix) {
        for (; (window_ * kHop + kWindow) * 2 <= int64_t(iMix.size()); ++window_) {
            const float* at = iMix.data() + window_ * kHop * 2;
            for (size_t t = 0; t < hz_.size(); ++t) {
                const double* b = basis_.data() + t * kWindow * 2;
                double re = 0, im = 0;
                for (int64_t n = 0; n < kWindow; ++n) {
                    re += b[2 * n] * at[2 * n];
                    im += b[2 * n + 1] * at[2 * n];
                }
                const double level = 4 * std::hypot(re, im) / kWindow;  // the amplitude under the window
                if (level < level_ / 2) continue;
                std::vector<Piece>& p = pieces_[t];
                if (p.empty() || p.back().Last + 1 < window_) p.push_back({window_, window_, 0});
                p.back().Last = window_;
                p.back().Sum += level;
                lastHeard_ = window_;
            }
        }
    }
    const std::vector<Piece>& Of(size_t iTone) const { return pieces_[iTone]; }
    // Every tone heard, and none for the last `iSeconds` of the recording.
    bool AllHeardAndQuietFor(double iSeconds) const {
        for (const auto& p : pieces_)
            if (p.empty()) return false;
        return double(window_ - lastHeard_) * kHop / 44100 >= iSeconds;
    }

private:
    std::vector<double> hz_;
    double level_;
    std::vector<double> basis_;
    std::vector<std::vector<Piece>> pieces_;
    int64_t window_ = 0, lastHeard_ = 0;
};

// Processor time in seconds from a stat file of /proc: a thread's
// (/proc/PID/task/TID/stat) or the whole process's, the threads that have
// ended included (/proc/PID/stat).
double ProcessorSeconds(const std::string& iStat) {
    std::ifstream f(iStat);
    const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t after = stat.rfind(')');
    if (after == std::string::npos) return -1;
    // utime and stime are the 14th and 15th fields; the state, the 3rd,
    // follows the name.
    std::istringstream rest(stat.substr(after + 1));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14) ticks += std::strtod(field.c_str(), nullptr);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The real program on the real clock, a game playing sixty new sounds at a
// rate near 1 MHz (a prime: the kernel's 764 taps worked out for every frame
// made) in one frame, each a tone of its own pitch, the mix recorded through
// SDL's disk driver: the plays cost the frame little (the frames go on after
// it, and the game's thread spends a small part of what the conversions do),
// and each tone is heard once, whole, at its pitch, however late it comes.
// The run goes on until every tone has been heard and the mix has been quiet
// a while, however long the conversions take on a busy machine.
TEST(GameFolder, SixtyNewSoundsAtAnOddRateInOneFrameLeaveTheFramesComing) {
    const GameFolderRun folder;
    const std::string &bin = folder.bin, &game = folder.game;
    ASSERT_EQ(folder.Run("'" + bin + "democontent' '" + ZUN_SOURCE_DIR + "/demo' '" + game + "'"), 0) << folder.Out();
    // Just under a second: made whole where it was asked for, before.
    const int32_t rate = 999983;
    const int64_t frames = rate * 99 / 100;
    std::vector<double> hz;
    for (int i = 0; i < 60; ++i) {
        hz.push_back(300.0 + 150.0 * i);
        zun::test::WriteHostFile(game + "/sound/odd" + std::to_string(i) + ".wav",
                                 zun::test::MakeWav(1, rate, 8, frames, [&](int64_t n, int) {
                                     return 0.5 * std::sin(2 * M_PI * hz.back() * double(n) / rate);
                                 }));
    }
    // No level, so that nothing but the tones is heard; each 20 dB under
    // its file (volume 0.8), so that many at once do not clip.
    std::ofstream(game + "/scripts/Odd.zs", std::ios::binary) << R"(include "Game.zs";
class Game : Game {
  after = -1;
  func onLoad() { player = new("Player"); }
  func onUpdate() {
    if (after < 0) {
      for (i = 0; i < 60; i++) playSound("odd" + i + ".wav", 0.8);
      log("played sixty");
    }
    after = after + 1;
  }
  func onExit() { log("frames after " + after); }
}
)";
    ASSERT_EQ(folder.Run("'" + bin + "zsc' -o '" + game + "/scripts/Game.dat' '" + game + "/scripts/Odd.zs'"), 0)
        << folder.Out();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers make decoding the sixty files on the frame several
    // times slower: the frame's time gets the same room.
    const std::string seconds = "ZUN_SCRIPT_SECONDS=10 ";
#else
    const std::string seconds;
#endif
    const std::string raw = folder.dir.HostPath("mix.raw");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string command = "cd '" + game + "' && ZUN_APP_PATH=. ZUN_HEADLESS=1 SDL_VIDEODRIVER=dummy " +
                                    "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw + "' ZUN_FRAMES=100000000 " +
                                    seconds + "exec '" + bin + "vorlund' > '" + folder.out + "' 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The recording is read as it grows, until every tone has been heard
    // and two seconds of it have passed without any; bounded only so that a
    // program that never gets there cannot keep the test for ever.
    TonePieces tones(hz, 0.5 * std::pow(10.0, -20.0 / 20));
    std::vector<float> mix;
    int exited = 0;
    bool ended = false;
    for (int i = 0; i < 12000 && !tones.AllHeardAndQuietFor(2.0); ++i) {
        if (::waitpid(pid, &exited, WNOHANG) == pid) {
            ended = true;
            break;
        }
        usleep(50000);
        std::ifstream f(raw, std::ios::binary);
        f.seekg(0, std::ios::end);
        const size_t whole = size_t(f.tellg() > 0 ? int64_t(f.tellg()) : 0) / (2 * sizeof(float)) * 2;
        if (whole <= mix.size()) continue;
        const size_t had = mix.size();
        mix.resize(whole);
        f.seekg(std::streamoff(had * sizeof(float)));
        f.read(reinterpret_cast<char*>(mix.data() + had), std::streamsize((whole - had) * sizeof(float)));
        tones.Read(mix);
    }
    double mainSeconds = 0, allSeconds = 0;
    if (!ended) {
        const std::string proc = "/proc/" + std::to_string(pid);
        mainSeconds = ProcessorSeconds(proc + "/task/" + std::to_string(pid) + "/stat");
        allSeconds = ProcessorSeconds(proc + "/stat");
        ::kill(pid, SIGTERM);
        ASSERT_EQ(::waitpid(pid, &exited, 0), pid);
    }
    const std::string log = folder.Out();
    EXPECT_TRUE(!ended && WIFEXITED(exited) && WEXITSTATUS(exited) == 128 + SIGTERM) << exited << "\n" << log;
    EXPECT_NE(log.find("played sixty"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERR"), std::string::npos) << log;
    const size_t at = log.find("frames after ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GE(std::atoi(log.c_str() + at + 13), 5) << log;
    std::printf("the game's thread %.2f s of the process's %.2f s of processor time\n", mainSeconds, allSeconds);
    EXPECT_LT(mainSeconds, allSeconds / 2);
    size_t most = 0, fewest = SIZE_MAX;
    for (size_t t = 0; t < hz.size(); ++t) {
        most = std::max(most, tones.Of(t).size());
        fewest = std::min(fewest, tones.Of(t).size());
    }
    std::printf("pieces a tone: %zu to %zu, over %.1f s of the mix\n", fewest, most, double(mix.size()) / 2 / 44100);
    for (size_t t = 0; t < hz.size(); ++t) {
        const auto& p = tones.Of(t);
        EXPECT_EQ(p.size(), 1u) << hz[t] << " Hz heard in " << p.size() << " pieces, the first "
                                << (p.empty() ? 0.0 : p[0].Seconds()) << " s long";
        if (p.size() != 1) continue;
        EXPECT_NEAR(p[0].Seconds(), 0.99, 0.04) << hz[t] << " Hz";
        EXPECT_NEAR(20 * std::log10(p[0].Level() / 0.05), 0.0, 1.0) << hz[t] << " Hz";
    }
}

}  // namespace
}  // namespace tarv::test
