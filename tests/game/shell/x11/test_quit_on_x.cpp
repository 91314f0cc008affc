// The shipped program on a virtual X server, played as a user would play it:
// a tool window opened and closed (the input box a script asks with, the
// console, the settings dialog), then Esc and Yes in the quit question. What
// only X shows (window parents, focus requests, message boxes after a window
// is gone) is tried here, several runs each, since it goes wrong only in some
// of them. The tool windows and the boxes are tried with a window manager on
// the server (one that reparents the windows into frames and answers their
// requests itself) and without one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "XSession.h"
#include "tools/zsc/zscCompiler.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Vorlund";
// The wait for a window, at the machine's pace.
int32_t WindowMs() { return Patience(20000); }

// True once iDone holds, false when it still does not after iMs (at the
// machine's pace).
bool Eventually(const std::function<bool()>& iDone, int32_t iMs = 4000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience(iMs));
    while (!iDone()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs per test; ZUN_X11_RUNS=N asks for more when measuring.
int32_t Runs() {
    const char* n = std::getenv("ZUN_X11_RUNS");
    const int v = n ? std::atoi(n) : 0;
    return v > 0 && v <= 1000 ? v : 3;
}

// The game asks twice, a few frames after it starts; what the boxes answered
// and the end of the game go to the log.
constexpr const char* kAskingGame = R"(
class Game {
  player = empty;
  frames = 0;
  func onLoad() { player = new("Hero"); }
  func onUpdate() {
    frames = frames + 1;
    if (frames == 3 || frames == 6) log("answered " + inputBox("Your name?", "Name"));
  }
  func onExit() { log("onExit"); }
}
class Hero { }
class Music { }
)";

constexpr const char* kQuietGame = R"(
class Game {
  player = empty;
  func onLoad() { player = new("Hero"); }
  func onExit() { log("onExit"); }
}
class Hero { }
class Music { }
)";

// Says once that its frames run, so that what comes next meets the frame loop
// and not the start-up.
constexpr const char* kRunningGame = R"(
class Game {
  player = empty;
  said = 0;
  func onLoad() { player = new("Hero"); }
  func onUpdate() {
    if (said == 0) {
      said = 1;
      log("frames run");
    }
  }
  func onExit() { log("onExit"); }
}
class Hero { }
class Music { }
)";

// Every frame's own work takes longer than the frame limiter's 33 ms (and
// far longer than the timer's 15 ms), so a frame is always due. The script
// counts for longer until its frames take a tenth of a second on this
// machine and in this build, and says so after three such frames in a row
// (one frame held up by a busy machine is not enough).
constexpr const char* kLateGame = R"(
class Game {
  player = empty;
  spin = 100000;
  last = 0;
  slow = 0;
  func onLoad() { player = new("Hero"); }
  func onUpdate() {
    if (last > 0) {
      if (_ticks - last < 100) {
        spin = spin * 2;
        slow = 0;
      } else {
        slow = slow + 1;
        if (slow == 3) log("late frames run");
      }
    }
    last = _ticks;
    n = 0;
    for (i = 0; i < spin; i++) n = n + i;
  }
  func onExit() { log("onExit"); }
}
class Hero {
  func MouseDown(x, y, button) {
    log("clicked " + button);
    return true;
  }
}
class Music { }
)";

// A game that runs iOnce in its first frame's update, and logs "onExit".
std::string GameDoingOnce(const std::string& iOnce) {
    return "class Game {\n  player = empty;\n  done = 0;\n  func onLoad() { player = new(\"Hero\"); }\n"
           "  func onUpdate() {\n    if (done == 0) {\n      done = 1;\n" +
           iOnce + "    }\n  }\n  func onExit() { log(\"onExit\"); }\n}\nclass Hero { }\nclass Music { }\n";
}

// Esc is held until the quit question shows: the game looks at it once a
// frame, and a frame may take longer than a keystroke. A held key repeats:
// a press that came while the game was still closing a window it waited on
// (an input box, a box) is forgotten with the keys held then, and the next
// one asks. The question's window, 0 when none showed.
XWindowId AskToQuit(XUser& u, XWindowId iMain) {
    XWindowId question = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WindowMs());
    while (!question && std::chrono::steady_clock::now() < deadline) {
        u.SendKey(iMain, "Escape", true);
        question = u.WaitForWindow(kTitle, 500, {iMain});
        if (u.Alive && !u.Alive()) break;
    }
    u.SendKey(iMain, "Escape", false);
    return question;
}

// What a user does between the start and the quit question; false, with
// where it stopped, when a window did not come or go.
using Play = std::function<bool(XUser&, XWindowId iMain, std::string& oWhere)>;

class ProgramOnX : public ::testing::Test {
protected:
    VirtualXServer server;
    XUser user;
    fs::path folder;
    pid_t pid = 0;
    int status = 0;
    bool ended = false;

    virtual bool UnderAWindowManager() const { return false; }

    void SetUp() override {
        if (VirtualXServer::Program().empty())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it): the X tests do not run";
        if (UnderAWindowManager() && VirtualXServer::WindowManagerProgram().empty())
            GTEST_SKIP() << "openbox is not installed (scripts/setup.sh installs it): the X tests under a window "
                            "manager do not run";
        std::string why;
        ASSERT_TRUE(server.Start(why)) << why;
        if (UnderAWindowManager()) {
            ASSERT_TRUE(server.StartWindowManager(why)) << why;
        }
        ASSERT_TRUE(user.Connect(server.Display(), why)) << why;
    }

    void TearDown() override {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
        // A test leaves nothing of its own in the build tree.
        const std::string mine = "x11-" + std::to_string(getpid()) + "-";
        for (const auto& entry : fs::directory_iterator(fs::current_path(), ec))
            if (entry.path().filename().string().rfind(mine, 0) == 0)
                ADD_FAILURE() << entry.path() << " is left behind";
    }

    // A program folder of its own: the built program and its content, with
    // the game script of the test in place of the demo's.
    void MakeProgramFolder(const std::string& iGame) {
        const fs::path built = ZUN_PROGRAM_DIR;
        // One folder, not one in another: a parameterised test's name holds
        // a "/", and the folder above it would be left behind empty.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        folder = fs::current_path() / ("x11-" + std::to_string(getpid()) + "-" + name);
        std::error_code ec;
        fs::remove_all(folder, ec);
        ASSERT_TRUE(fs::create_directories(folder / "scripts", ec)) << ec.message();
        for (const auto& entry : fs::directory_iterator(built)) {
            const std::string name = entry.path().filename().string();
            if (name == "scripts" || name == "vorlund" || name == "debug.log") continue;
            // Hard links: the program reads no file through a link out of
            // its folder.
            fs::copy(entry.path(), folder / name,
                     fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
            ASSERT_FALSE(ec) << name << ": " << ec.message();
        }
        // The program finds its folder through its own file: a link would
        // lead back to the built one.
        fs::create_hard_link(built / "vorlund", folder / "vorlund", ec);
        if (ec) fs::copy_file(built / "vorlund", folder / "vorlund", ec);
        ASSERT_FALSE(ec) << ec.message();
        auto r = zun::zsc::CompileText(iGame, "Game.zs");
        ASSERT_TRUE(r.Ok) << r.Diag.FormatAll();
        ASSERT_EQ(zun::zsc::WriteScriptFile(r.Classes, (folder / "scripts" / "Game.dat").string(), false),
                  "");
    }

    fs::path LogFile() const { return folder / "run.log"; }

    // Starts the program on the test's server, its output into the log;
    // iDisplay names another display.
    void Launch(const std::string& iDisplay = "") {
        ended = false;
        status = 0;
        const fs::path logFile = LogFile();
        const std::string display = iDisplay.empty() ? server.Display() : iDisplay;
        pid = fork();
        if (pid != 0) return;
        const int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("ZUN_HEADLESS", "0", 1);
        // The driver is the program's choice, as on a desktop.
        unsetenv("SDL_VIDEODRIVER");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("WAYLAND_DISPLAY");
        // A sanitizer build's leak report would change the exit status
        // these tests read; leaks are the other tests' business.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0").c_str(), 1);
        execl((folder / "vorlund").c_str(), "vorlund", static_cast<char*>(nullptr));
        _exit(127);
    }

    // Starts the program on the test's server and waits for its main window;
    // 0 when none showed.
    XWindowId LaunchShown() {
        Launch();
        user.Alive = [this] { return Alive(); };
        return user.WaitForWindow(kTitle, WindowMs());
    }

    bool Alive() {
        ended = ended || (pid > 0 && waitpid(pid, &status, WNOHANG) == pid);
        return pid > 0 && !ended;
    }

    // Closes the game's window as a user does; it must end.
    void CloseAndSeeItEnd(XWindowId iMain) {
        user.AskToClose(iMain);
        EXPECT_TRUE(WaitForEnd(WindowMs())) << LogTail();
        user.Alive = nullptr;
    }

    // True once the program ended, false when it still runs after iMs.
    bool WaitForEnd(int32_t iMs) {
        for (int32_t waited = 0; waited < iMs && Alive(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !Alive();
    }

    std::string Log() const {
        std::ifstream in(LogFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The end of the log, for a failure's message.
    std::string LogTail() const {
        std::string log = Log();
        if (log.size() > 4000) log = "..." + log.substr(log.size() - 4000);
        return "\n--- its log ---\n" + log;
    }

    // Waits for the program's own word; false when it ended or did not say
    // it in time.
    bool WaitForLog(const std::string& iText, int32_t iMs = WindowMs()) {
        for (int32_t waited = 0; waited < iMs; waited += 20) {
            if (Log().find(iText) != std::string::npos) return true;
            if (!Alive()) return Log().find(iText) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Processes still running the test's copy of the program (a box's own
    // process is one of them).
    int32_t ProgramProcesses() const {
        std::error_code ec;
        const fs::path program = fs::canonical(folder / "vorlund", ec);
        int32_t n = 0;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            std::error_code linkError;
            const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
            if (!linkError && exe == program) ++n;
        }
        return n;
    }

    // One run of the program: `iPlay`, then Esc and Yes. "" when the program
    // ended in order, else what went wrong with the end of its log.
    std::string RunOnce(const Play& iPlay) {
        const XWindowId main = LaunchShown();
        if (pid < 0) return "no process";
        std::string where;
        bool played = main != 0;
        if (!played) where = "the main window did not show";
        if (played) played = iPlay(user, main, where);
        XWindowId question = 0;
        if (played) {
            question = AskToQuit(user, main);
            if (!question) where = "no quit question after Esc; shown: " + user.ShownWindows();
        }
        if (question) user.PressKey(question, "Return");

        const bool endedItself = WaitForEnd(Patience(10000));
        user.Alive = nullptr;
        if (!endedItself) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
        }
        const std::string log = Log();
        std::string fault;
        if (!endedItself)
            fault = where.empty() ? "the program did not end after Yes" : where;
        else if (WIFSIGNALED(status))
            fault = "the program died of signal " + std::to_string(WTERMSIG(status));
        else if (WEXITSTATUS(status) != 0)
            fault = "the program ended with status " + std::to_string(WEXITSTATUS(status));
        else if (log.find("onExit") == std::string::npos)
            fault = "the game's onExit did not run";
        // Every run tears a window down under the program's requests.
        else if (log.find("WARN\tX11\t") == std::string::npos)
            fault = "no X error was logged as a warning";
        // Waiting for events sends no wake-up through a tool window, which
        // the server may have torn down by the time the wake-up comes.
        else if (log.find("request 25.") != std::string::npos)
            fault = "a wake-up was sent to a window that was gone";
        else if (!where.empty())
            fault = where;
        if (!fault.empty() && !where.empty() && fault != where) fault += " (" + where + ")";
        return fault.empty() ? "" : fault + LogTail();
    }

    // What the game's window shows once it holds still (0xRRGGBB row by
    // row); empty when it does not.
    std::vector<uint32_t> StillPicture(XWindowId iMain) {
        std::vector<uint32_t> last;
        const bool still = Eventually([&] {
            std::vector<uint32_t> now = user.Pixels(iMain);
            const bool same = !now.empty() && now == last;
            last = std::move(now);
            return same;
        });
        return still ? last : std::vector<uint32_t>{};
    }

    // How many pixels the game's window shows that differ from iBefore:
    // inside iInside (all of the window when it is empty) and outside every
    // one of iBeside (places on the screen); -1 when they cannot be read.
    // oFirst: where the first is on the window.
    int64_t Changed(XWindowId iMain, const std::vector<uint32_t>& iBefore,
                    const std::vector<XUser::Rect>& iBeside, std::string* oFirst = nullptr,
                    XUser::Rect iInside = {}) {
        const XUser::Rect game = user.OnScreen(iMain);
        const std::vector<uint32_t> now = user.Pixels(iMain);
        if (now.size() != iBefore.size() || now.size() != size_t(game.W) * size_t(game.H)) return -1;
        if (iInside.W <= 0) iInside = game;
        int64_t n = 0;
        for (int32_t y = 0; y < game.H; ++y)
            for (int32_t x = 0; x < game.W; ++x) {
                const size_t i = size_t(y) * size_t(game.W) + size_t(x);
                const XUser::Rect at{game.X + x, game.Y + y, 1, 1};
                if (now[i] == iBefore[i] || !at.Overlaps(iInside)) continue;
                if (std::any_of(iBeside.begin(), iBeside.end(),
                                [&](const XUser::Rect& r) { return at.Overlaps(r); }))
                    continue;
                if (n++ == 0 && oFirst) *oFirst = std::to_string(x) + ", " + std::to_string(y);
            }
        return n;
    }

    // What the player does while a box stands: "" when the game's window
    // showed what it must, else what went wrong. iBefore: what the game's
    // window showed before the box came.
    using WhileABoxStands =
        std::function<std::string(XWindowId iMain, XWindowId iBox, const std::vector<uint32_t>& iBefore)>;

    // The program started on `iGame`, which opens the box titled `iTitle` at
    // the key 1 and logs "box closed" after it; the box stands, drawn, while
    // `iWhile` runs, and is then answered with Enter, and the game closed.
    // "" when all went well, else what went wrong.
    std::string WithABoxStanding(const std::string& iGame, const std::string& iTitle,
                                 const WhileABoxStands& iWhile) {
        MakeProgramFolder(iGame);
        if (::testing::Test::HasFatalFailure()) return "no program folder";
        const XWindowId main = LaunchShown();
        if (!main) return "the main window did not show" + LogTail();
        if (!WaitForLog("drawn")) return "the game did not draw" + LogTail();
        const std::vector<uint32_t> before = StillPicture(main);
        if (before.empty()) return "the game's frame does not hold still";
        user.PressKey(main, "1");
        const XWindowId box = user.WaitForWindow(iTitle, WindowMs(), {main});
        if (!box) return "the box did not show; shown: " + user.ShownWindows() + LogTail();
        const long boxPid = user.WindowPid(box);
        // Drawn: most of the screen where it stands is no longer the game's.
        if (!Eventually([&] {
                const XUser::Rect at = user.OnScreen(box);
                return Changed(main, before, {}, nullptr, at) > int64_t(at.W) * at.H / 2;
            }))
            return "the box was not drawn" + LogTail();
        std::string fault = iWhile(main, box, before);
        user.PressKey(box, "Return");
        if (!user.WaitUntilGone(box, WindowMs(), boxPid) && fault.empty())
            fault = "the box did not close on Enter";
        if (fault.empty() && !WaitForLog("box closed")) fault = "the game did not go on after the box";
        if (fault.empty()) {
            CloseAndSeeItEnd(main);
        } else {
            fault += LogTail();
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
        }
        return fault;
    }

    // Every run must end in order; the failures are told with their count.
    void RunSeveral(const Play& iPlay) {
        const int32_t runs = Runs();
        int32_t failed = 0;
        std::string first;
        for (int32_t i = 0; i < runs; ++i) {
            const std::string fault = RunOnce(iPlay);
            if (fault.empty()) continue;
            if (std::getenv("ZUN_X11_RUNS"))
                std::printf("run %d: %s\n", int(i), fault.substr(0, fault.find('\n')).c_str());
            if (!failed) first = fault;
            ++failed;
        }
        EXPECT_EQ(failed, 0) << failed << " of " << runs << " runs did not end in order; the first:\n"
                             << first;
    }

    // Kilobytes of the program's written memory that it shares with other
    // processes, and that it has to itself; -1 when they cannot be read.
    void WrittenMemory(int64_t& oShared, int64_t& oOwn) const {
        oShared = oOwn = -1;
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string key;
            int64_t kb = 0;
            if (!(fields >> key >> kb)) continue;
            if (key == "Shared_Dirty:") oShared = kb;
            if (key == "Private_Dirty:") oOwn = kb;
        }
    }

    // The program started on `iGame`, a box opened by `iOpen` (the window it
    // opened, 0 when none showed), then the stop signal: "" when the program
    // ended in order (the game's "onExit", the signal's status, no watchdog
    // line) and left nothing behind, neither a process nor a window; else
    // what went wrong with the end of its log.
    using OpenBox = std::function<XWindowId(XUser&, XWindowId iMain)>;
    std::string StopWithABoxOpen(const std::string& iGame, const OpenBox& iOpen, int iSignal) {
        MakeProgramFolder(iGame);
        // The window manager's own.
        const std::string before = user.ShownWindows();
        const XWindowId main = LaunchShown();
        if (!main) return "the main window did not show" + LogTail();
        const XWindowId box = iOpen(user, main);
        if (!box) return "the box did not show; shown: " + user.ShownWindows() + LogTail();
        // Nothing else holds what the game wrote: a copy of the game showing
        // the box would make every page the game writes while the box shows,
        // and on its way to the end, a copy of its own, and the end slow.
        int64_t shared = 0, own = 0;
        WrittenMemory(shared, own);
        std::string fault;
        if (shared < 0 || own < 0) fault = "the program's memory could not be read";
        else if (shared * 4 > own)
            fault = "the game shares " + std::to_string(shared) + " kB it wrote with another process (" +
                    std::to_string(own) + " kB its own) while the box is open";

        kill(pid, iSignal);
        const bool stopped = WaitForEnd(WindowMs());
        user.Alive = nullptr;
        const std::string log = Log();
        if (!fault.empty()) {
        } else if (!stopped) {
            fault = "the program did not end on the signal";
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 128 + iSignal) {
            fault = "status " + std::to_string(status);
        } else if (log.find("onExit") == std::string::npos) {
            fault = "the game's onExit did not run";
        } else if (log.find("did not stop in time") != std::string::npos) {
            fault = "the watchdog ended the program";
        } else {
            // A process's windows go when its last connection closes.
            std::string shown;
            int32_t left = 0;
            Eventually([&] {
                left = ProgramProcesses();
                shown = user.ShownWindows();
                return left == 0 && shown == before;
            }, 10000);
            if (left != 0) fault = std::to_string(left) + " processes of the program outlived it";
            else if (shown != before) fault = "windows of the program outlived it: " + shown;
        }
        if (!stopped) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
        }
        return fault.empty() ? "" : fault + LogTail();
    }

    // Both stop signals, each on a run of its own.
    void StopWithABoxOpenBothWays(const std::string& iGame, const OpenBox& iOpen) {
        for (const int sig : {SIGTERM, SIGINT})
            EXPECT_EQ(StopWithABoxOpen(iGame, iOpen, sig), "") << "signal " << sig;
    }
};

// The tool windows and the boxes, with a window manager and without one.
class QuitOnX : public ProgramOnX, public ::testing::WithParamInterface<bool> {
protected:
    bool UnderAWindowManager() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(WindowManager, QuitOnX, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "UnderOne" : "WithoutOne";
                         });

// Each tool window is closed twice in a run: as a user closes it, and once
// more with its window torn down outside the program as it closes, so that
// what the program still asks of that window fails on the server.

TEST_P(QuitOnX, QuitAfterTheInputBoxEndsInOrder) {
    MakeProgramFolder(kAskingGame);
    RunSeveral([](XUser& u, XWindowId, std::string& where) {
        for (bool goes : {false, true}) {
            const XWindowId box = u.WaitForWindow("Name", WindowMs());
            if (!box) return where = "the input box did not show", false;
            u.PressKey(box, "Return", goes);
            if (!u.WaitUntilGone(box, WindowMs()))
                return where = "the input box did not close on Enter", false;
        }
        return true;
    });
}

TEST_P(QuitOnX, QuitAfterTheConsoleEndsInOrder) {
    MakeProgramFolder(kQuietGame);
    RunSeveral([](XUser& u, XWindowId main, std::string& where) {
        for (bool goes : {false, true}) {
            u.PressKey(main, "F10");
            const XWindowId console = u.WaitForWindow("Console", WindowMs());
            if (!console) return where = "F10 showed no console", false;
            u.PressKey(console, "F10", goes);
            if (!u.WaitUntilGone(console, WindowMs()))
                return where = "the console did not close on F10", false;
        }
        return true;
    });
}

TEST_P(QuitOnX, QuitAfterTheSettingsDialogEndsInOrder) {
    MakeProgramFolder(kQuietGame);
    RunSeveral([](XUser& u, XWindowId main, std::string& where) {
        for (bool goes : {false, true}) {
            u.PressKey(main, "F1");
            const XWindowId settings = u.WaitForWindow("Demo Settings", WindowMs());
            if (!settings) return where = "F1 showed no settings dialog", false;
            u.AskToClose(settings, goes);
            if (!u.WaitUntilGone(settings, WindowMs()))
                return where = "the settings dialog did not close", false;
        }
        return true;
    });
}

// A tool window destroyed by another client while the game waits on it ends
// as if its close box was used, and the game goes on: the next box, or the
// same window opened again, shows. Under a window manager the game must not
// wait for the server's word that the window it closes is hidden: about a
// window that is gone none comes.

TEST_P(QuitOnX, AnInputBoxTakenAwayEndsAsCancelledAndTheGameGoesOn) {
    MakeProgramFolder(kAskingGame);
    RunSeveral([](XUser& u, XWindowId, std::string& where) {
        const XWindowId box = u.WaitForWindow("Name", WindowMs());
        if (!box) return where = "the input box did not show", false;
        u.TakeAway(box);
        const XWindowId next = u.WaitForWindow("Name", WindowMs(), {box});
        if (!next) return where = "the game stayed in the box taken away; shown: " + u.ShownWindows(), false;
        u.PressKey(next, "Return");
        if (!u.WaitUntilGone(next, WindowMs())) return where = "the second box did not close on Enter", false;
        return true;
    });
}

// `iKey` on the main window shows the tool window `iTitle`, which is taken
// away; the key shows it again, and `iClose` closes that one.
Play TakenAwayAndOpenedAgain(const std::string& iKey, const std::string& iTitle,
                             const std::function<void(XUser&, XWindowId)>& iClose) {
    return [=](XUser& u, XWindowId main, std::string& where) {
        u.PressKey(main, iKey);
        const XWindowId first = u.WaitForWindow(iTitle, WindowMs());
        if (!first) return where = iKey + " showed no " + iTitle, false;
        u.TakeAway(first);
        // The game learns that the window went when its frame loop reads the
        // server's word; a key that comes before it finds the window still
        // open (F10 closes it then, F1 brings it to the front), as on a busy
        // machine. The key is pressed again, as a player does, until the
        // window shows.
        XWindowId again = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WindowMs());
        while (!again && std::chrono::steady_clock::now() < deadline && (!u.Alive || u.Alive())) {
            u.PressKey(main, iKey);
            again = u.WaitForWindow(iTitle, 2000, {first});
        }
        if (!again) return where = iKey + " showed no " + iTitle + " after one was taken away", false;
        iClose(u, again);
        if (!u.WaitUntilGone(again, WindowMs())) return where = iTitle + " did not close", false;
        return true;
    };
}

TEST_P(QuitOnX, ASettingsDialogTakenAwayIsClosedAndOpensAgain) {
    MakeProgramFolder(kQuietGame);
    const auto close = [](XUser& u, XWindowId w) { u.AskToClose(w); };
    RunSeveral(TakenAwayAndOpenedAgain("F1", "Demo Settings", close));
}

TEST_P(QuitOnX, AConsoleTakenAwayIsClosedAndOpensAgain) {
    MakeProgramFolder(kQuietGame);
    const auto close = [](XUser& u, XWindowId w) { u.PressKey(w, "F10"); };
    RunSeveral(TakenAwayAndOpenedAgain("F10", "Console", close));
}

// However long frames take, what the player does acts: every waiting window
// event is handled before the next frame.
TEST_P(QuitOnX, KeysAClickAndTheCloseRequestActWhileFramesRunLate) {
    MakeProgramFolder(kLateGame);
    const XWindowId main = LaunchShown();
    ASSERT_NE(main, 0u) << "the main window did not show" << LogTail();
    ASSERT_TRUE(WaitForLog("late frames run")) << LogTail();

    user.Click(main, 100, 100);
    EXPECT_TRUE(WaitForLog("clicked 1")) << "the click did not act" << LogTail();
    user.PressKey(main, "F1");
    const XWindowId settings = user.WaitForWindow("Demo Settings", WindowMs());
    EXPECT_NE(settings, 0u) << "F1 showed no settings dialog" << LogTail();
    if (settings) {
        user.AskToClose(settings);
        EXPECT_TRUE(user.WaitUntilGone(settings, WindowMs())) << "the settings dialog did not close"
                                                             << LogTail();
    }
    user.PressKey(main, "F10");
    const XWindowId console = user.WaitForWindow("Console", WindowMs());
    EXPECT_NE(console, 0u) << "F10 showed no console" << LogTail();
    if (console) {
        user.PressKey(console, "F10");
        EXPECT_TRUE(user.WaitUntilGone(console, WindowMs())) << "the console did not close on F10"
                                                            << LogTail();
    }
    user.AskToClose(main);
    const bool closed = WaitForEnd(WindowMs());
    user.Alive = nullptr;
    ASSERT_TRUE(closed) << "the close request did not end the program" << LogTail();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << LogTail();
    EXPECT_NE(Log().find("onExit"), std::string::npos) << LogTail();
}

// A stop signal, SIGTERM or SIGINT, with any box open closes the box and ends
// the program in order; nothing of it stays behind, neither the box's own
// process nor a window.

TEST_P(QuitOnX, AStopSignalWhileTheQuitQuestionIsOpenEndsTheProgramInOrder) {
    StopWithABoxOpenBothWays(kQuietGame, AskToQuit);
}

// A game whose frames take a while, as on a machine busy with other programs:
// its update objects share the work, copies of a long text, and copy more
// until a frame takes 300 ms, so no frame comes near the second a frame's
// scripts have (its end would be an error, and its box). Then the
// game opens a box once (`BOX` stands for it). After the box, the rest of
// that frame runs before the frame loop can end the program: the program's
// end must wait for it, not take it for a frame stuck for good.
std::string SlowGameWithABox(const std::string& iBox) {
    std::string game = R"(
class Game {
  player = empty;
  last = 0;
  asked = 0;
  func onLoad() {
    player = new("Hero");
    for (i = 0; i < 16; i++) addUpdateObject(new("Worker"));
  }
  func onUpdate() {
    slow = last > 0 && _ticks - last >= 300;
    last = _ticks;
    if (slow && asked == 0) {
      asked = 1;
      BOX;
    }
  }
  func onExit() { log("onExit"); }
}
class Worker {
  spin = 1;
  last = 0;
  text = "x";
  func onUpdate() {
    while (strlen(text) < 1048576) text = text + text;
    if (last > 0 && _ticks - last < 300) spin = spin * 2;
    last = _ticks;
    for (i = 0; i < spin; i++) copy = text + "y";
  }
}
class Hero { }
class Music { }
)";
    game.replace(game.find("BOX"), 3, iBox);
    return game;
}

TEST_P(QuitOnX, AStopSignalWhileAScriptsMessageBoxIsOpenEndsTheProgramInOrder) {
    StopWithABoxOpenBothWays(SlowGameWithABox("msgBox(\"Saved?\", true)"), [](XUser& u, XWindowId main) {
        return u.WaitForWindow(kTitle, WindowMs(), {main});
    });
}

// The box an error opens: a script asks for a picture that is not there.
TEST_P(QuitOnX, AStopSignalWhileAnErrorBoxIsOpenEndsTheProgramInOrder) {
    StopWithABoxOpenBothWays(SlowGameWithABox("loadImage(\"missing.png\", true, -1)"),
                             [](XUser& u, XWindowId main) { return u.WaitForWindow(kTitle, WindowMs(), {main}); });
}

TEST_P(QuitOnX, AStopSignalWhileTheInputBoxIsOpenEndsTheProgramInOrder) {
    StopWithABoxOpenBothWays(SlowGameWithABox("inputBox(\"Your name?\", \"Name\")"),
                             [](XUser& u, XWindowId) { return u.WaitForWindow("Name", WindowMs()); });
}

TEST_P(QuitOnX, AStopSignalWhileTheSettingsDialogIsOpenEndsTheProgramInOrder) {
    StopWithABoxOpenBothWays(kQuietGame, [](XUser& u, XWindowId main) {
        u.PressKey(main, "F1");
        return u.WaitForWindow("Demo Settings", WindowMs());
    });
}

TEST_P(QuitOnX, AStopSignalWhileTheConsoleIsOpenEndsTheProgramInOrder) {
    StopWithABoxOpenBothWays(kQuietGame, [](XUser& u, XWindowId main) {
        u.PressKey(main, "F10");
        return u.WaitForWindow("Console", WindowMs());
    });
}

// Every kind of box, answered as a player answers it: with a click on each
// of its buttons, and with the keys, while the game's window holds the
// pointer (it takes it whenever the pointer moves over the picture). Each box
// stands over the game's window, has a class of its own and the keyboard
// focus; the answer is the one chosen, no click reaches the world, and the
// game has the focus back afterwards.
constexpr const char* kBoxesGame = R"(
class Game {
  player = empty;
  frames = 0;
  step = 0;
  func onLoad() { player = new("Hero"); }
  func onUpdate() {
    frames = frames + 1;
    if (frames % 10 != 0 || step >= 12) return;
    step = step + 1;
    if (step == 1 || step == 2 || step == 3 || step == 8) {
      if (msgBox("Save?", true)) log("box " + step + " yes");
      else log("box " + step + " no");
    }
    if (step == 4 || step == 5 || step == 9) {
      if (msgBox("Again?", false)) log("box " + step + " yes");
      else log("box " + step + " no");
    }
    if (step == 6 || step == 10) {
      msgBox("Note");
      log("box " + step + " closed");
    }
    if (step == 7 || step == 11) {
      loadImage("missing" + step + ".png", true, -1);
      log("box " + step + " closed");
    }
    if (step == 12) log("boxes done");
  }
  func onExit() { log("onExit"); }
}
class Hero {
  func MouseDown(x, y, button) {
    log("clicked " + button);
    return true;
  }
}
class Music { }
)";

// How a box is answered: a click on its button `Button`, or the keys.
struct BoxAnswer {
    int32_t Button = -1;
    std::vector<std::string> Keys;
    std::string Logged;
};

// What is wrong with the box shown over `iMain`, answered as `iAnswer`
// says; "" when all is well. iPointerFree: nobody holds the pointer when the
// box shows (no window manager runs). iBox: the box, when it showed already.
std::string AnswerTheBox(XUser& u, XWindowId iMain, const BoxAnswer& iAnswer, bool iPointerFree, XWindowId iBox = 0) {
    // The pointer over the picture: the game takes hold of it.
    if (!iBox) u.MovePointer(iMain, 40, 40);
    const XWindowId box = iBox ? iBox : u.WaitForWindow(kTitle, WindowMs(), {iMain});
    if (!box) return "no box showed; shown: " + u.ShownWindows();
    const long pid = u.WindowPid(box);
    // A click as soon as the box shows must reach it: the game let go of
    // the pointer it held before the box came. (A window manager may hold
    // the pointer a moment itself.)
    if (iPointerFree && u.PointerHeld()) return "the game holds the pointer while the box shows";
    if (u.WindowClass(box) != "vorlund-box")
        return "the box's class is \"" + u.WindowClass(box) + "\", the game's \"" + u.WindowClass(iMain) + "\"";
    if (u.TransientFor(box) != iMain) return "the box does not stand over the game's window";
    if (!Eventually([&] { return u.HasFocus(box); }))
        return "the box has not the keyboard focus: " + u.FocusName() + " has it";
    if (iAnswer.Button >= 0) {
        const std::vector<std::pair<int32_t, int32_t>> buttons = u.WaitForBoxButtons(box, size_t(iAnswer.Button) + 1);
        if (int32_t(buttons.size()) <= iAnswer.Button)
            return "the box shows " + std::to_string(buttons.size()) + " buttons";
        u.RealClick(box, buttons[size_t(iAnswer.Button)].first, buttons[size_t(iAnswer.Button)].second);
    }
    for (const std::string& key : iAnswer.Keys) u.RealKey(key);
    if (!u.WaitUntilGone(box, WindowMs(), pid)) return "the box did not close";
    return "";
}

TEST_P(QuitOnX, EveryBoxAnswersAClickOnEachButtonAndTheKeys) {
    MakeProgramFolder(kBoxesGame);
    const XWindowId main = LaunchShown();
    ASSERT_NE(main, 0u) << "the main window did not show" << LogTail();
    const std::vector<BoxAnswer> answers = {
        {0, {}, "box 1 yes"},          {1, {}, "box 2 no"},          {2, {}, "box 3 no"},
        {0, {}, "box 4 yes"},          {1, {}, "box 5 no"},          {0, {}, "box 6 closed"},
        {0, {}, "box 7 closed"},       {-1, {"Return"}, "box 8 yes"}, {-1, {"Tab", "Return"}, "box 9 no"},
        {-1, {"Escape"}, "box 10 closed"}, {-1, {"Return"}, "box 11 closed"}};
    for (const BoxAnswer& a : answers) {
        const std::string fault = AnswerTheBox(user, main, a, !GetParam());
        ASSERT_EQ(fault, "") << "before \"" << a.Logged << "\"" << LogTail();
        ASSERT_TRUE(WaitForLog(a.Logged)) << LogTail();
    }
    ASSERT_TRUE(WaitForLog("boxes done")) << LogTail();
    EXPECT_TRUE(Eventually([&] { return user.HasFocus(main); }))
        << "the game's window has not the focus back: " << user.FocusName() << " has it";

    // The quit question: No by a click, No by Esc, and Yes by a click.
    for (const BoxAnswer& a : {BoxAnswer{1, {}, ""}, BoxAnswer{-1, {"Escape"}, ""}, BoxAnswer{0, {}, ""}}) {
        user.MovePointer(main, 40, 40);
        const XWindowId question = AskToQuit(user, main);
        ASSERT_NE(question, 0u) << "no quit question after Esc; shown: " << user.ShownWindows() << LogTail();
        const std::string fault = AnswerTheBox(user, main, a, !GetParam(), question);
        ASSERT_EQ(fault, "") << "the quit question" << LogTail();
        if (a.Button != 0) {
            ASSERT_TRUE(Alive()) << "the game ended on No" << LogTail();
        }
    }
    const bool endedItself = WaitForEnd(WindowMs());
    user.Alive = nullptr;
    ASSERT_TRUE(endedItself) << "the game did not end on Yes" << LogTail();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << LogTail();
    const std::string log = Log();
    EXPECT_NE(log.find("onExit"), std::string::npos) << LogTail();
    EXPECT_EQ(log.find("clicked"), std::string::npos) << "a click on a box reached the world" << LogTail();
    EXPECT_TRUE(Eventually([&] { return ProgramProcesses() == 0; }, 5000)) << "processes of the program outlived it";
}

// Twenty questions in a row, each answered a second after it shows, Yes and
// No in turn: all are shown and answered as chosen. Then a flood, a thousand
// boxes a frame: the player answers the first, stops the boxes on the next,
// and the game goes on with no box more.
TEST_P(QuitOnX, TwentyQuestionsAreAllShownAndAFloodEndsAsThePlayerChooses) {
    MakeProgramFolder(R"(
class Game {
  player = empty;
  done = 0;
  func onLoad() { player = new("Hero"); }
  func onUpdate() {
    if (done == 1) {
      done = 2;
      for (i = 0; i < 1000; i++) msgBox("Again?", false);
      log("flood over");
    }
    if (done == 0) {
      done = 1;
      for (i = 1; i <= 20; i++) {
        if (msgBox("Question " + i + "?", false)) log("answer " + i + " yes");
        else log("answer " + i + " no");
      }
    }
  }
  func onExit() { log("onExit"); }
}
class Hero { }
class Music { }
)");
    const XWindowId main = LaunchShown();
    ASSERT_NE(main, 0u) << "the main window did not show" << LogTail();
    for (int i = 1; i <= 20; ++i) {
        const XWindowId box = user.WaitForWindow(kTitle, WindowMs(), {main});
        ASSERT_NE(box, 0u) << "question " << i << " did not show" << LogTail();
        const long pid = user.WindowPid(box);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::vector<std::pair<int32_t, int32_t>> buttons = user.WaitForBoxButtons(box, 2);
        ASSERT_GE(buttons.size(), 2u) << "question " << i;
        const auto& b = buttons[i % 2 ? 0 : 1];
        user.RealClick(box, b.first, b.second);
        ASSERT_TRUE(user.WaitUntilGone(box, WindowMs(), pid))
            << "question " << i << " did not close on a click at " << b.first << ", " << b.second << " of "
            << buttons.size() << " buttons; the pointer " << (user.PointerHeld() ? "held" : "free") << ", "
            << (user.HasFocus(box) ? "the box has the focus" : "the box has not the focus") << LogTail();
        ASSERT_TRUE(WaitForLog("answer " + std::to_string(i) + (i % 2 ? " yes" : " no"))) << LogTail();
    }
    // The flood's first box answered Yes, the second stopped by its last
    // button.
    for (int i = 0; i < 2; ++i) {
        const XWindowId box = user.WaitForWindow(kTitle, WindowMs(), {main});
        ASSERT_NE(box, 0u) << "the flood's box " << i << " did not show" << LogTail();
        const long pid = user.WindowPid(box);
        const std::vector<std::pair<int32_t, int32_t>> buttons = user.WaitForBoxButtons(box, 3);
        ASSERT_EQ(buttons.size(), 3u) << "the flood's box offers no way to stop the boxes";
        const auto& b = i == 0 ? buttons.front() : buttons.back();
        user.RealClick(box, b.first, b.second);
        ASSERT_TRUE(user.WaitUntilGone(box, WindowMs(), pid)) << LogTail();
    }
    ASSERT_TRUE(WaitForLog("flood over")) << LogTail();
    EXPECT_EQ(user.WaitForWindow(kTitle, 1000, {main}), 0u) << "a box showed after the player stopped them";
    const std::string log = Log();
    EXPECT_NE(log.find("WARN\tBoxes\tThe player stopped the boxes"), std::string::npos) << LogTail();
    EXPECT_NE(log.find("INF\tBox not shown\tVorlund\tAgain?"), std::string::npos) << LogTail();
    CloseAndSeeItEnd(main);
}

// A still picture, drawn by the 20th frame; the player is a Hero.
constexpr const char* kStillGame = R"(
class Game {
  player = empty;
  frames = 0;
  func onLoad() { player = new("Hero"); }
  func onUpdate() {
    frames = frames + 1;
    if (frames == 20) log("drawn");
  }
  func renderInterface() {
    fillRect(0, 0, 4000, 4000, rgbx(0.2, 0.5, 0.3));
    fillRect(60, 60, 300, 200, rgbx(0.8, 0.3, 0.1));
  }
  func onExit() { log("onExit"); }
}
)";

// A quiz of five questions in one call, asked while the player holds the
// mouse button down over the picture (the game holds the pointer when the
// first box opens, and it is let go over the box). Each box is answered by
// a click. Behind the second box the game's window shows the
// game's frame as it was before the first, not the first box: the game cannot
// draw while it waits, and shows its last frame again. The fourth and fifth
// boxes offer to stop the boxes (three were closed within seconds): their
// answers keep the places and sizes they had in the same boxes without the
// offer, and the offer stands where no answer of any box before stood.
const std::string kQuizGame = std::string(kStillGame) + R"(
class Hero {
  func said(n, a) {
    if (a) log("quiz " + n + " yes");
    else log("quiz " + n + " no");
  }
  func MouseDown(x, y, button) {
    q = "The first question, the longest of the quiz, with a line of its own.\r\n";
    said(1, msgBox(q + q + q + q + "Yes?", true));
    said(2, msgBox("Again?", true));
    said(3, msgBox("Noted."));
    said(4, msgBox("Noted!"));
    said(5, msgBox("Again?", true));
    return true;
  }
}
class Music { }
)";

TEST_P(QuitOnX, BehindAQuizTheGameShowsItsFrameAndTheAnswersKeepTheirPlaces) {
    MakeProgramFolder(kQuizGame);
    const XWindowId main = LaunchShown();
    ASSERT_NE(main, 0u) << "the main window did not show" << LogTail();
    ASSERT_TRUE(WaitForLog("drawn")) << LogTail();
    user.MovePointer(main, 400, 300);
    const std::vector<uint32_t> before = StillPicture(main);
    ASSERT_FALSE(before.empty()) << "the game's frame does not hold still";
    const XUser::Rect game = user.OnScreen(main);
    // The pixels of the game's window outside the box that differ from
    // the frame before the quiz; the pointer's picture, which a window
    // manager may change meanwhile, left out.
    const XUser::Rect pointer{game.X + 400 - 24, game.Y + 300 - 24, 48, 48};

    // The buttons each box shows (the answers, then the offer), and the
    // places they have on the screen.
    const std::vector<size_t> shown = {3, 3, 1, 2, 4};
    std::vector<std::vector<XUser::Rect>> places;
    user.RealButton(true);
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string which = "box " + std::to_string(i + 1);
        const XWindowId box = user.WaitForWindow(kTitle, WindowMs(), {main});
        ASSERT_NE(box, 0u) << which << " did not show" << LogTail();
        const long pid = user.WindowPid(box);
        const std::vector<std::pair<int32_t, int32_t>> centres = user.WaitForBoxButtons(box, shown[i]);
        places.push_back(user.BoxButtonRects(box, true));
        ASSERT_EQ(places.back().size(), shown[i]) << which << LogTail();
        if (i == 0) user.RealButton(false);
        if (i == 1) {
            std::string first;
            int64_t n = 0;
            EXPECT_TRUE(Eventually([&] {
                return (n = Changed(main, before, {user.OnScreen(box, true), pointer}, &first)) == 0;
            })) << n << " pixels of the game's window beside the second box are not the game's frame, the first at "
                << first;
        }
        user.RealClick(box, centres[0].first, centres[0].second);
        ASSERT_TRUE(user.WaitUntilGone(box, WindowMs(), pid))
            << which << " did not close on a click; the pointer " << (user.PointerHeld() ? "held" : "free")
            << ", the focus on " << user.FocusName() << LogTail();
    }
    ASSERT_TRUE(WaitForLog("quiz 5 yes")) << LogTail();
    EXPECT_NE(Log().find("quiz 2 yes"), std::string::npos) << LogTail();
    // The same boxes without the offer and with it: OK; Yes, No and Cancel.
    for (const auto& [without, with] : {std::pair<size_t, size_t>{2, 3}, {1, 4}}) {
        const std::vector<XUser::Rect>& a = places[without];
        const std::vector<XUser::Rect>& b = places[with];
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_EQ(a[k], b[k]) << "answer " << k << " of box " << with + 1 << " is at " << b[k].X << ", " << b[k].Y
                                  << " (" << b[k].W << " x " << b[k].H << "), in box " << without + 1 << " at "
                                  << a[k].X << ", " << a[k].Y << " (" << a[k].W << " x " << a[k].H << ")";
        // Boxes larger or smaller alike.
        for (size_t j = 0; j < with; ++j)
            for (size_t k = 0; k < shown[j] && (j != 3 || k + 1 < shown[j]); ++k)
                EXPECT_FALSE(b.back().Overlaps(places[j][k]))
                    << "the offer in box " << with + 1 << " stands on answer " << k << " of box " << j + 1;
    }
    CloseAndSeeItEnd(main);
}

// A still picture, and a box that stands while the player does other
// things: `BOX` stands for it, asked at the key 1. (A key, not a click: the
// pointer moved would move the game's cursor in its picture.)
std::string GameWithAStandingBox(const std::string& iBox) {
    std::string game = std::string(kStillGame) + R"(
class Hero {
  func activateItem(key) {
    BOX;
    log("box closed");
  }
}
class Music { }
)";
    game.replace(game.find("BOX"), 3, iBox);
    return game;
}

// The message box (a process of its own) and the input box (a window of the
// game's), each standing over the game's window.
struct StandingBox {
    const char* Name;
    const char* Call;
    const char* Title;
};
constexpr StandingBox kStandingBoxes[] = {{"the message box", "msgBox(\"Still here.\")", kTitle},
                                          {"the input box", "inputBox(\"Still here?\", \"Name\")", "Name"}};

// The box standing over the game's window is moved over the game's corner,
// then as far from the game as the screen (1024 x 768) allows, by the window
// manager where one runs: wherever it stood, the game's window shows the
// game's frame again, while the box still stands.
TEST_P(QuitOnX, ABoxMovedOverTheGameAndAwayLeavesTheGamesFrameWhereItStood) {
    for (const StandingBox& kind : kStandingBoxes) {
        const std::string fault = WithABoxStanding(
            GameWithAStandingBox(kind.Call), kind.Title,
            [&](XWindowId main, XWindowId box, const std::vector<uint32_t>& before) {
                const XUser::Rect game = user.OnScreen(main), start = user.OnScreen(box);
                const std::pair<int32_t, int32_t> places[] = {{game.X + 8, game.Y + 8},
                                                              {1024 - start.W - 8, 768 - start.H - 8}};
                for (const auto& [x, y] : places) {
                    const std::string where = std::to_string(x) + ", " + std::to_string(y);
                    user.MoveTo(box, x, y);
                    // Within the frame a window manager puts round it.
                    if (!Eventually([&] {
                            const XUser::Rect at = user.OnScreen(box);
                            return std::abs(at.X - x) <= 40 && std::abs(at.Y - y) <= 40;
                        }))
                        return "the box was not moved to " + where;
                    int64_t n = 0;
                    std::string first;
                    if (!Eventually([&] {
                            return (n = Changed(main, before, {user.OnScreen(box, true)}, &first)) == 0;
                        }))
                        return std::to_string(n) + " pixels of the game's window beside the box moved to " +
                               where + " are not the game's frame, the first at " + first;
                }
                return std::string();
            });
        EXPECT_EQ(fault, "") << kind.Name;
    }
}

// Another program's window comes over the game's window, and the box, and
// is closed: the game's window shows the game's frame again, while the box
// still stands.
TEST_P(QuitOnX, AWindowClosedOverTheGameWhileABoxStandsLeavesTheGamesFrame) {
    for (const StandingBox& kind : kStandingBoxes) {
        const std::string fault = WithABoxStanding(
            GameWithAStandingBox(kind.Call), kind.Title,
            [&](XWindowId main, XWindowId box, const std::vector<uint32_t>& before) {
                const XUser::Rect game = user.OnScreen(main);
                const XWindowId cover = user.Cover(game);
                const bool over = Eventually(
                    [&] { return Changed(main, before, {}, nullptr, game) > int64_t(game.W) * game.H / 2; });
                user.TakeAway(cover);
                if (!over)
                    return "the other window did not come over the game; shown: " + user.ShownWindows();
                int64_t n = 0;
                std::string first;
                if (!Eventually(
                        [&] { return (n = Changed(main, before, {user.OnScreen(box, true)}, &first)) == 0; }))
                    return std::to_string(n) +
                           " pixels of the game's window are not the game's frame after the other "
                           "window went, the first at " +
                           first;
                return std::string();
            });
        EXPECT_EQ(fault, "") << kind.Name;
    }
}

// A text of one line of 20,000 characters, and one of 5,000 lines: each shows
// a box, wrapped and cut to what the screen holds (1024 x 768 here).
TEST_P(QuitOnX, ALongTextIsWrappedAndCutToTheScreenAndShown) {
    MakeProgramFolder(GameDoingOnce(R"(
      line = "word ";
      for (i = 0; i < 12; i++) line = line + line;
      msgBox(line);
      log("long line closed");
      lines = "a short line\r\n";
      for (i = 0; i < 12; i++) lines = lines + lines;
      msgBox(lines + lines);
      log("many lines closed");
)"));
    const XWindowId main = LaunchShown();
    ASSERT_NE(main, 0u) << "the main window did not show" << LogTail();
    for (const char* logged : {"long line closed", "many lines closed"}) {
        const XWindowId box = user.WaitForWindow(kTitle, WindowMs(), {main});
        ASSERT_NE(box, 0u) << "no box for \"" << logged << "\"" << LogTail();
        const long pid = user.WindowPid(box);
        EXPECT_EQ(user.WaitForBoxButtons(box, 1).size(), 1u) << logged;
        int32_t w = 0, h = 0;
        user.WindowSize(box, w, h);
        EXPECT_LE(w, 1024) << logged;
        EXPECT_LE(h, 768) << logged;
        EXPECT_GE(h, 100) << logged;
        user.PressKey(box, "Return");
        ASSERT_TRUE(user.WaitUntilGone(box, WindowMs(), pid)) << LogTail();
        ASSERT_TRUE(WaitForLog(logged)) << LogTail();
    }
    CloseAndSeeItEnd(main);
}

// The box's text goes to its process on a pipe: no user of the machine reads
// it among the process's words.
TEST_F(ProgramOnX, ABoxsTextIsNotAmongItsProcesssWords) {
    MakeProgramFolder(GameDoingOnce("      msgBox(\"the secret word is swordfish\");\n"));
    const XWindowId main = LaunchShown();
    ASSERT_NE(main, 0u) << "the main window did not show" << LogTail();
    const XWindowId box = user.WaitForWindow(kTitle, WindowMs(), {main});
    ASSERT_NE(box, 0u) << LogTail();
    std::string words;
    std::error_code ec;
    int32_t read = 0;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "cmdline");
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("vorlund") == std::string::npos) continue;
        words += text.str() + "\n";
        ++read;
    }
    EXPECT_GE(read, 2) << "the box's process was not found";
    EXPECT_EQ(words.find("swordfish"), std::string::npos) << words;
    user.PressKey(box, "Return");
    EXPECT_TRUE(user.WaitUntilGone(box, WindowMs())) << LogTail();
    CloseAndSeeItEnd(main);
}

// A display number nobody serves: the program says which display it could
// not open and runs as without a display, for a few seconds.
TEST_F(ProgramOnX, ADisplayWithNoServerRunsWithoutOneForAWhileAndSaysSo) {
    MakeProgramFolder(kQuietGame);
    int number = 400 + int(getpid() % 400);
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    const std::string display = ":" + std::to_string(number);
    Launch(display);
    ASSERT_TRUE(WaitForEnd(Patience(60000))) << "the program still runs unseen" << LogTail();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << LogTail();
    const std::string log = Log();
    EXPECT_NE(log.find("The display " + display + " could not be opened"), std::string::npos) << LogTail();
    EXPECT_NE(log.find("without a display"), std::string::npos) << LogTail();
}

// The server under a running game goes away: the game ends in order with an
// error that names the display.
TEST_F(ProgramOnX, AServerThatGoesAwayEndsTheGameInOrderNamingTheDisplay) {
    MakeProgramFolder(kRunningGame);
    const XWindowId main = LaunchShown();
    user.Alive = nullptr;
    ASSERT_NE(main, 0u) << "the main window did not show" << LogTail();
    ASSERT_TRUE(WaitForLog("frames run")) << LogTail();
    const std::string display = server.Display();
    server.Stop();
    ASSERT_TRUE(WaitForEnd(WindowMs())) << "the program still runs without its display" << LogTail();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << LogTail();
    const std::string log = Log();
    EXPECT_NE(log.find("The display " + display + " went away"), std::string::npos) << LogTail();
    EXPECT_NE(log.find("onExit"), std::string::npos) << LogTail();
}

}  // namespace
}  // namespace tarv::test
