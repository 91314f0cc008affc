/*
 * Starts an Xvfb virtual X server, which picks its own free display and reports it through a pipe,
 * and can add an openbox window manager once that display is known. VirtualXServer::Stop ends the
 * manager before the server, first with SIGTERM and then, if needed, with SIGKILL. XUser connects
 * to a display and acts like a user of it: it finds windows by title, waits for them to go, sends
 * synthetic key, button and close messages or real XTest input, reads pixels, finds button-like
 * dark boxes and asks about focus and geometry. Its State holds the one display connection and the
 * atoms that Connect interns, so Connect must succeed before any other XUser call. Patience
 * stretches time-outs on a busy machine.
 */
#include "XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tarv::test {

namespace {

void Nap(int32_t iMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(iMs));
}

// Windows come and go under the tests' feet: asking about one that just went
// is no fault of the test.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Searches each PATH directory in order for an executable named iName and returns the first full
// path. An unset or empty PATH falls back to /usr/bin:/bin, and an empty string means nothing was
// found.
std::string OnPath(const std::string& iName) {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    size_t at = 0;
    // Looping while at <= size means an entry after the last colon is still tried. Empty entries,
    // as in "a::b", are skipped by the end > at check below instead of meaning the current
    // directory.
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(at, end - at) + "/" + iName;
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

// Ends a child: asked first, then made to.
void EndChild(int iPid) {
    kill(iPid, SIGTERM);
    int status = 0;
    // Up to 200 polls 10 ms apart, about two seconds, come before SIGKILL. The final blocking
    // waitpid reaps the child, so it never stays a zombie.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(iPid, &status, WNOHANG) == iPid) return;
        Nap(10);
    }
    kill(iPid, SIGKILL);
    waitpid(iPid, &status, 0);
}

}  // namespace

// Scales a time-out by the one-minute load average per online CPU, clamped to 1..16. For example,
// a load of 6 on 4 CPUs gives 1.5, so 20000 ms becomes 30000. An idle machine never shortens the
// time-out, and an unreadable load or CPU count returns iMs unchanged.
int32_t Patience(int32_t iMs) {
    double load = 0;
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    if (getloadavg(&load, 1) != 1 || cpus < 1) return iMs;
    const double perCpu = load / double(cpus);
    return int32_t(double(iMs) * std::clamp(perCpu, 1.0, 16.0));
}

std::string VirtualXServer::Program() { return OnPath("Xvfb"); }

std::string VirtualXServer::WindowManagerProgram() { return OnPath("openbox"); }

// Execs Xvfb with -displayfd set to the pipe's write end, so the server chooses a free display and
// writes its number and a newline. The parent reads until that newline or a load-scaled 20 s
// deadline. pid_ is set even when this fails, so Stop still ends the child.
bool VirtualXServer::Start(std::string& oWhy) {
    const std::string program = Program();
    if (program.empty()) {
        oWhy = "Xvfb is not installed";
        return false;
    }
    int ready[2];
    if (pipe(ready) != 0) {
        oWhy = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    // The pid is taken before fork so the child can compare getppid. If the parent died before
    // prctl took effect, no death signal would ever come, so the child quits instead of outliving
    // the test.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        oWhy = std::string("no process: ") + std::strerror(errno);
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (pid == 0) {
        // The server goes with the test, also when a time-out kills it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(ready[0]);
        // Xvfb's own output goes to /dev/null. Only the pipe, passed by descriptor number on the
        // command line, carries anything back.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        const std::string fd = std::to_string(ready[1]);
        execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
              "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its write end so that a Xvfb that exits without writing makes read return
    // 0 at once, instead of the loop waiting out the deadline.
    close(ready[1]);
    pid_ = pid;
    // The server writes its display number once it takes clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience(20000));
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{ready[0], POLLIN, 0};
        // poll waits at most 100 ms, so the deadline is checked at least that often. A time-out or
        // an interrupted poll just loops again.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        const ssize_t n = read(ready[0], buf, sizeof buf);
        // End of file or a read error means the server is gone. The missing newline then turns
        // this into failure below.
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        oWhy = "Xvfb did not start";
        return false;
    }
    // Only the text before the first newline counts: "1\n" gives display_ ":1".
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

// Needs a successful Start first: display_ becomes the child's DISPLAY and is also the display the
// parent watches.
bool VirtualXServer::StartWindowManager(std::string& oWhy) {
    const std::string program = WindowManagerProgram();
    if (program.empty()) {
        oWhy = "openbox is not installed";
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        oWhy = std::string("no process: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        setenv("DISPLAY", display_.c_str(), 1);
        execl(program.c_str(), "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Set before connecting so that Stop ends the manager even when this method then fails.
    managerPid_ = pid;
    // A window manager that follows the desktop conventions names its own
    // window on the root window once it manages windows.
    ::Display* d = XOpenDisplay(display_.c_str());
    if (!d) {
        oWhy = "cannot connect to " + display_;
        return false;
    }
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    bool managing = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience(20000));
    // Each pass reads one window id from the root's _NET_SUPPORTING_WM_CHECK and counts only
    // exactly one item. If the manager has already exited, it is reaped and managerPid_ is
    // cleared, so Stop never signals a reused pid, and the wait ends early.
    while (!managing && std::chrono::steady_clock::now() < deadline) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, rest = 0;
        unsigned char* data = nullptr;
        managing = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                      &count, &rest, &data) == Success &&
                   data && count == 1;
        if (data) XFree(data);
        int status = 0;
        if (!managing && waitpid(pid, &status, WNOHANG) == pid) {
            managerPid_ = 0;
            break;
        }
        if (!managing) Nap(20);
    }
    XCloseDisplay(d);
    if (!managing) oWhy = "openbox did not start";
    return managing;
}

VirtualXServer::~VirtualXServer() { Stop(); }

void VirtualXServer::Stop() {
    // The manager goes before the server it is a client of. Both pids are zeroed, so a second
    // Stop, such as the destructor after an explicit call, does nothing.
    if (managerPid_ > 0) EndChild(managerPid_);
    managerPid_ = 0;
    if (pid_ > 0) EndChild(pid_);
    pid_ = 0;
}

// Its helpers assume D is open, as Connect leaves it.
struct XUser::State {
    Display* D = nullptr;
    Atom NetWmName = 0, Utf8 = 0, Protocols = 0, DeleteWindow = 0;

    // Prefers the UTF-8 _NET_WM_NAME, reading at most 256 32-bit units (1024 bytes). Falls back to
    // WM_NAME through XFetchName when that is missing or empty. An unnamed window gives an empty
    // string.
    std::string Title(Window w) const {
        std::string title;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, rest = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(D, w, NetWmName, 0, 256, False, Utf8, &type, &format, &count, &rest, &data) ==
                Success &&
            data && format == 8)
            title.assign(reinterpret_cast<char*>(data), count);
        if (data) XFree(data);
        if (!title.empty()) return title;
        char* name = nullptr;
        if (XFetchName(D, w, &name) && name) title = name;
        if (name) XFree(name);
        return title;
    }

    // The windows of the programs: the root's children, or under a window
    // manager the children of its frames.
    std::vector<Window> TopLevels() const {
        // Walks two levels only: each child of the root in stacking order, followed by its direct
        // children. Frames themselves are listed too, and deeper windows are not.
        std::vector<Window> all;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(D, DefaultRootWindow(D), &root, &parent, &children, &count))
            for (unsigned int i = 0; i < count; ++i) {
                all.push_back(children[i]);
                Window r2 = 0, p2 = 0, *inner = nullptr;
                unsigned int n = 0;
                if (XQueryTree(D, children[i], &r2, &p2, &inner, &n))
                    for (unsigned int j = 0; j < n; ++j) all.push_back(inner[j]);
                if (inner) XFree(inner);
            }
        if (children) XFree(children);
        return all;
    }

    bool Shown(Window w) const {
        XWindowAttributes a;
        // IsViewable needs the window and all its ancestors mapped, so a window inside an unmapped
        // frame counts as hidden. A failed query, as for a destroyed window, also gives false.
        return XGetWindowAttributes(D, w, &a) && a.map_state == IsViewable;
    }
};

XUser::XUser() : x_(std::make_unique<State>()) {}

XUser::~XUser() {
    if (x_->D) XCloseDisplay(x_->D);
}

bool XUser::Connect(const std::string& iDisplay, std::string& oWhy) {
    // Installed before opening, so failed requests against vanished windows never end the test
    // process.
    XSetErrorHandler(IgnoreXError);
    x_->D = XOpenDisplay(iDisplay.c_str());
    if (!x_->D) {
        oWhy = "cannot connect to " + iDisplay;
        return false;
    }
    // A test may end the server: the user goes on, with nothing to see.
    XSetIOErrorHandler([](Display*) { return 0; });
    // Both handlers do nothing, in place of Xlib's default of ending the process when the
    // connection is lost.
    XSetIOErrorExitHandler(x_->D, [](Display*, void*) {}, nullptr);
    x_->NetWmName = XInternAtom(x_->D, "_NET_WM_NAME", False);
    x_->Utf8 = XInternAtom(x_->D, "UTF8_STRING", False);
    x_->Protocols = XInternAtom(x_->D, "WM_PROTOCOLS", False);
    x_->DeleteWindow = XInternAtom(x_->D, "WM_DELETE_WINDOW", False);
    return true;
}

// Polls every 20 ms for a shown window from TopLevels whose title equals iTitle exactly, skipping
// ids in iExcept. The first match in TopLevels order wins. The do-while scans once even with a
// zero time-out. Returns 0 on time-out, or as soon as an Alive callback, if one is set, reports
// false.
XWindowId XUser::WaitForWindow(const std::string& iTitle, int32_t iTimeoutMs,
                               const std::vector<XWindowId>& iExcept) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    do {
        XWindowId found = 0;
        for (Window w : x_->TopLevels()) {
            bool excepted = false;
            for (XWindowId e : iExcept) excepted = excepted || e == w;
            if (!excepted && x_->Shown(w) && x_->Title(w) == iTitle) {
                found = w;
                break;
            }
        }
        if (found) return found;
        if (Alive && !Alive()) return 0;
        Nap(20);
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

// Reads _NET_WM_PID as one format-32 CARDINAL. Xlib hands format-32 data back as an array of long,
// hence the long read. 0 means the property is missing or malformed.
long XUser::WindowPid(XWindowId iWindow) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(x_->D, iWindow, XInternAtom(x_->D, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &rest, &data) == Success &&
        data && format == 32 && count == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

// A window counts as gone when it is no longer viewable or, with a nonzero iPid, when its
// _NET_WM_PID no longer matches. A destroyed window reads as pid 0 and so also counts. Returns
// false on time-out or when Alive reports false.
bool XUser::WaitUntilGone(XWindowId iWindow, int32_t iTimeoutMs, long iPid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    do {
        if (!x_->Shown(iWindow)) return true;
        if (iPid && WindowPid(iWindow) != iPid) return true;
        if (Alive && !Alive()) return false;
        Nap(20);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void XUser::SendKey(XWindowId iWindow, const std::string& iKeyName, bool iDown, bool iGoes) {
    Display* d = x_->D;
    // Focus moves only on a press, so the release reaches the same window without refocusing.
    if (iDown) XSetInputFocus(d, iWindow, RevertToParent, CurrentTime);
    XKeyEvent k{};
    k.type = iDown ? KeyPress : KeyRelease;
    k.display = d;
    k.window = iWindow;
    k.root = DefaultRootWindow(d);
    k.subwindow = 0;
    k.time = CurrentTime;
    // The event carries no modifiers. An unknown key name gives NoSymbol and so keycode 0.
    k.x = k.y = k.x_root = k.y_root = 1;
    k.state = 0;
    k.keycode = XKeysymToKeycode(d, XStringToKeysym(iKeyName.c_str()));
    k.same_screen = True;
    // Delivered only to clients that select the mask on iWindow. The receiving program sees
    // send_event set.
    XSendEvent(d, iWindow, False, iDown ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&k));
    // In the same batch: the server handles both before the program can
    // read the key.
    if (iGoes) XDestroyWindow(d, iWindow);
    // XSync flushes and waits for the server, so the event and any destroy are processed before
    // returning.
    XSync(d, False);
}

void XUser::PressKey(XWindowId iWindow, const std::string& iKeyName, bool iGoes) {
    SendKey(iWindow, iKeyName, true, iGoes);
    // Held for a while, as fingers do.
    Nap(150);
    // iGoes applies only to the press. A release sent to a window that is already destroyed fails,
    // and IgnoreXError absorbs the error.
    SendKey(iWindow, iKeyName, false);
}

// Sends the WM_PROTOCOLS / WM_DELETE_WINDOW message a window manager sends for a close button.
// With iGoes the window is destroyed in the same batch, as in SendKey.
void XUser::AskToClose(XWindowId iWindow, bool iGoes) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = iWindow;
    e.xclient.message_type = x_->Protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(x_->DeleteWindow);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_->D, iWindow, False, NoEventMask, &e);
    if (iGoes) XDestroyWindow(x_->D, iWindow);
    XSync(x_->D, False);
}

// Sends a synthetic motion and then a button 1 press and release at window coordinates, straight
// to iWindow, without moving the real pointer. The release carries Button1Mask as state because
// the button was down, and 100 ms separates press and release.
void XUser::Click(XWindowId iWindow, int32_t iX, int32_t iY) {
    Display* d = x_->D;
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.display = d;
    e.xmotion.window = iWindow;
    e.xmotion.root = DefaultRootWindow(d);
    e.xmotion.x = iX;
    e.xmotion.y = iY;
    e.xmotion.same_screen = True;
    XSendEvent(d, iWindow, False, PointerMotionMask, &e);
    for (bool down : {true, false}) {
        e = XEvent{};
        e.xbutton.type = down ? ButtonPress : ButtonRelease;
        e.xbutton.display = d;
        e.xbutton.window = iWindow;
        e.xbutton.root = DefaultRootWindow(d);
        e.xbutton.x = iX;
        e.xbutton.y = iY;
        e.xbutton.state = down ? 0 : Button1Mask;
        e.xbutton.button = Button1;
        e.xbutton.same_screen = True;
        XSendEvent(d, iWindow, False, down ? ButtonPressMask : ButtonReleaseMask, &e);
        XSync(d, False);
        if (down) Nap(100);
    }
}

void XUser::MovePointer(XWindowId iWindow, int32_t iX, int32_t iY) {
    Display* d = x_->D;
    int rx = 0, ry = 0;
    Window child = 0;
    // Window coordinates become root coordinates, because XTest moves the real pointer on the
    // screen. Screen -1 below means the current screen.
    XTranslateCoordinates(d, iWindow, DefaultRootWindow(d), iX, iY, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
    XSync(d, False);
}

// Unlike Click, this goes through the server's input path, so grabs, focus and stacking decide who
// receives it. A window covering the point gets the click.
void XUser::RealClick(XWindowId iWindow, int32_t iX, int32_t iY) {
    Display* d = x_->D;
    MovePointer(iWindow, iX, iY);
    Nap(50);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    Nap(100);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

// Presses or releases button 1 alone, so drags can be built with MovePointer calls in between.
void XUser::RealButton(bool iDown) {
    XTestFakeButtonEvent(x_->D, 1, iDown ? True : False, CurrentTime);
    XSync(x_->D, False);
}

// Same name lookup as SendKey, but the key goes to whichever window holds the focus.
void XUser::RealKey(const std::string& iKeyName) {
    Display* d = x_->D;
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(iKeyName.c_str()));
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XSync(d, False);
    Nap(100);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
}

// Rescans every 20 ms until at least iAtLeast buttons appear or the deadline passes, and returns
// the last scan either way. An iMs of 0 means a load-scaled 5 s.
std::vector<std::pair<int32_t, int32_t>> XUser::WaitForBoxButtons(XWindowId iWindow, size_t iAtLeast, int iMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMs ? iMs : Patience(5000));
    std::vector<std::pair<int32_t, int32_t>> buttons = BoxButtons(iWindow);
    while (buttons.size() < iAtLeast && std::chrono::steady_clock::now() < deadline) {
        Nap(20);
        buttons = BoxButtons(iWindow);
    }
    return buttons;
}

std::vector<std::pair<int32_t, int32_t>> XUser::BoxButtons(XWindowId iWindow) {
    std::vector<std::pair<int32_t, int32_t>> centres;
    // Integer centres: a 41-wide box at X 100 gives 100 + 20 = 120.
    for (const Rect& r : BoxButtonRects(iWindow)) centres.emplace_back(r.X + r.W / 2, r.Y + r.H / 2);
    return centres;
}

// With iWithFrame, climbs at most 8 parents until the next one is the root, so the rectangle
// covers the frame. Returns a default Rect if the attributes cannot be read.
XUser::Rect XUser::OnScreen(XWindowId iWindow, bool iWithFrame) {
    Display* d = x_->D;
    // Up to the root's child: the window manager's frame, or the window.
    Window w = iWindow;
    for (int i = 0; i < 8 && iWithFrame; ++i) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        w = parent;
    }
    XWindowAttributes a;
    Rect r;
    if (!XGetWindowAttributes(d, w, &a)) return r;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    // In root coordinates, widened by the border on every side: border 1 at root (10,20) with size
    // 100x50 gives {9,19,102,52}.
    return {x - a.border_width, y - a.border_width, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

std::vector<uint32_t> XUser::Pixels(XWindowId iWindow) {
    std::vector<uint32_t> pixels;
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_->D, iWindow, &a) || a.width < 1 || a.height < 1) return pixels;
    // Reads the whole window into a row-major vector, indexed y*width+x. The top byte of each
    // pixel is masked off, so only the low 24 bits remain.
    XImage* image = XGetImage(x_->D, iWindow, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(size_t(a.width) * size_t(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
}

// Rectangles are relative to the window, unless iOnScreen adds the window's root origin.
std::vector<XUser::Rect> XUser::BoxButtonRects(XWindowId iWindow, bool iOnScreen) {
    std::vector<Rect> found;
    Display* d = x_->D;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, iWindow, &a) || a.width < 4 || a.height < 4) return found;
    XImage* image = XGetImage(d, iWindow, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return found;
    auto dark = [&](int x, int y) { return (XGetPixel(image, x, y) & 0xFFFFFF) < 0x404040; };
    // From the bottom up, rows with dark runs as long as a button is wide:
    // the lower edges of a row of buttons. Each button's upper edge is the
    // first dark pixel above, just inside its left edge; the search goes on
    // above the row. The text's strokes are shorter.
    std::vector<std::vector<Rect>> rows;
    // y > 0 means row 0 is never taken as a lower edge.
    for (int y = a.height - 1; y > 0; --y) {
        std::vector<Rect> row;
        for (int x = 0; x < a.width;) {
            if (!dark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < a.width && dark(x, y)) ++x;
            // Runs shorter than 40 pixels are dropped. x already points past the run, so the scan
            // resumes after it.
            if (x - start < 40) continue;
            int top = y - 1;
            while (top > 0 && !dark(start + 1, top)) --top;
            row.push_back({start, top, x - start, y - top + 1});
        }
        if (row.empty()) continue;
        int top = y;
        for (const Rect& r : row) top = std::min(top, r.Y);
        rows.push_back(row);
        // Jumps to the highest top found in this row. The loop's --y then continues just above it,
        // so the same boxes are not found again. Rows with no long run move up by one.
        y = top;
    }
    XDestroyImage(image);
    int ox = 0, oy = 0;
    Window child = 0;
    if (iOnScreen) XTranslateCoordinates(d, iWindow, DefaultRootWindow(d), 0, 0, &ox, &oy, &child);
    for (const std::vector<Rect>& row : rows)
        for (Rect r : row) {
            r.X += ox;
            r.Y += oy;
            found.push_back(r);
        }
    return found;
}

// Returns res_class, the second WM_CLASS string, and frees both strings. The result is empty when
// the hint is missing.
std::string XUser::WindowClass(XWindowId iWindow) {
    XClassHint hint{};
    std::string cls;
    if (XGetClassHint(x_->D, iWindow, &hint)) {
        if (hint.res_class) cls = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return cls;
}

XWindowId XUser::TransientFor(XWindowId iWindow) {
    Window owner = 0;
    // 0 means the window has no WM_TRANSIENT_FOR hint.
    if (!XGetTransientForHint(x_->D, iWindow, &owner)) return 0;
    return owner;
}

void XUser::WindowSize(XWindowId iWindow, int32_t& oWidth, int32_t& oHeight) {
    XWindowAttributes a;
    oWidth = oHeight = 0;
    if (!XGetWindowAttributes(x_->D, iWindow, &a)) return;
    oWidth = a.width;
    oHeight = a.height;
}

// Tries to grab the pointer itself: AlreadyGrabbed means another client holds a grab. A successful
// grab is released at once. Every other result gives false.
bool XUser::PointerHeld() {
    const int r = XGrabPointer(x_->D, DefaultRootWindow(x_->D), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                               0, 0, CurrentTime);
    if (r == GrabSuccess) XUngrabPointer(x_->D, CurrentTime);
    XSync(x_->D, False);
    return r == AlreadyGrabbed;
}

XWindowId XUser::Focus() {
    Window focus = 0;
    int revert = 0;
    // focus may be None (0) or PointerRoot (1), which FocusName names separately.
    XGetInputFocus(x_->D, &focus, &revert);
    return focus;
}

std::string XUser::FocusName() {
    const Window focus = Focus();
    std::string name = "window " + std::to_string(focus);
    if (focus <= 1) return focus == 0 ? "no window" : "the pointer's window";
    // The focus may be on a window inside the one with a title.
    Window w = focus;
    // Climbs up to 8 levels toward the root and stops at the first window with a title or a class.
    // w reaching 0 or 1 also ends the climb.
    for (int i = 0; i < 8 && w > 1; ++i) {
        const std::string title = x_->Title(w), cls = WindowClass(w);
        if (!title.empty() || !cls.empty()) {
            name += " (\"" + title + "\", class \"" + cls + "\"";
            if (w != focus) name += ", window " + std::to_string(w);
            return name + ")";
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(x_->D, w, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        w = parent;
    }
    return name;
}

bool XUser::HasFocus(XWindowId iWindow) {
    Window w = Focus();
    // The focus may be on a window inside it.
    for (int i = 0; i < 8 && w > 1; ++i) {
        if (w == iWindow) return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        // A failed query, as for a focus window already gone, means false.
        if (!XQueryTree(x_->D, w, &root, &parent, &children, &n)) return false;
        if (children) XFree(children);
        w = parent;
    }
    return false;
}

void XUser::TakeAway(XWindowId iWindow) {
    XDestroyWindow(x_->D, iWindow);
    XSync(x_->D, False);
}

void XUser::MoveTo(XWindowId iWindow, int32_t iX, int32_t iY) {
    XMoveWindow(x_->D, iWindow, iX, iY);
    XSync(x_->D, False);
}

// Makes an unbordered window with a magenta background over the given root rectangle. The
// user-specified position and size hints ask a window manager to keep it there, and it is raised
// above the others.
XWindowId XUser::Cover(const Rect& iOnScreen) {
    Display* d = x_->D;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), iOnScreen.X, iOnScreen.Y,
                                         unsigned(iOnScreen.W), unsigned(iOnScreen.H), 0, 0, 0xFF00FF);
    XSizeHints place{};
    place.flags = USPosition | USSize;
    place.x = iOnScreen.X;
    place.y = iOnScreen.Y;
    place.width = iOnScreen.W;
    place.height = iOnScreen.H;
    XSetWMNormalHints(d, w, &place);
    XStoreName(d, w, "Cover");
    XMapRaised(d, w);
    XSync(d, False);
    return w;
}

// Titles of all shown windows from TopLevels, each quoted and separated by commas. Untitled
// windows are left out, and an empty list gives "none".
std::string XUser::ShownWindows() {
    std::string list;
    for (Window w : x_->TopLevels()) {
        if (!x_->Shown(w)) continue;
        const std::string title = x_->Title(w);
        if (!title.empty()) list += (list.empty() ? "\"" : ", \"") + title + "\"";
    }
    return list.empty() ? "none" : list;
}

}  // namespace tarv::test
