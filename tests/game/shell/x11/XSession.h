// A virtual X server of the test's own (Xvfb on a display number the server
// picks, so that tests running side by side never share one) and a client
// that plays the user on it: it finds windows by their titles and hands them
// keys and close requests as a keyboard and a window frame would. The X
// headers stay inside XSession.cpp: their macros (None, Bool, Status) clash
// with names of the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarv::test {

class VirtualXServer {
public:
    VirtualXServer() = default;
    VirtualXServer(const VirtualXServer&) = delete;
    VirtualXServer& operator=(const VirtualXServer&) = delete;
    ~VirtualXServer();

    // The server's program, looked up in PATH; "" when it is not installed.
    static std::string Program();
    // The window manager's (openbox), likewise.
    static std::string WindowManagerProgram();
    // Starts it and waits until it takes clients; false with the reason.
    bool Start(std::string& oWhy);
    // Starts a window manager on it and waits until it manages windows;
    // false with the reason.
    bool StartWindowManager(std::string& oWhy);
    // ":N"
    const std::string& Display() const { return display_; }
    // Ends the server under its clients' feet (the window manager first).
    void Stop();

private:
    int pid_ = 0;
    int managerPid_ = 0;
    std::string display_;
};

// The ids of X windows, as plain numbers.
using XWindowId = unsigned long;

// How long a wait may take before it fails: iMs on an idle machine, longer
// as the machine is busier (the load per processor, read afresh), for what
// the program does takes longer there; a wait ends as soon as what it waits
// for comes, so patience costs a passing test nothing.
int32_t Patience(int32_t iMs);

class XUser {
public:
    XUser();
    ~XUser();
    XUser(const XUser&) = delete;
    XUser& operator=(const XUser&) = delete;

    bool Connect(const std::string& iDisplay, std::string& oWhy);
    // False once the program played with has ended: waiting for its
    // windows stops there.
    std::function<bool()> Alive;

    // A shown top-level window with that title (UTF-8), none of `iExcept`;
    // 0 when none comes within iTimeoutMs.
    XWindowId WaitForWindow(const std::string& iTitle, int32_t iTimeoutMs,
                            const std::vector<XWindowId>& iExcept = {});
    // True once the window is gone or hidden, false after iTimeoutMs. With
    // iPid, also once the window is another process's: the server hands a
    // gone client's window numbers to the next one, and the next box may
    // come under the number of the last.
    bool WaitUntilGone(XWindowId iWindow, int32_t iTimeoutMs, long iPid = 0);
    // The process that says it owns the window (_NET_WM_PID); 0 for none.
    long WindowPid(XWindowId iWindow);
    // A key pressed and let go over the window (an X key symbol name such as
    // "Escape", "Return", "F10"), the keys given to it first as a click
    // would. With iGoes the window is destroyed behind the program's back
    // right after the key reached it (a window manager or another client
    // may do that): whatever the program then asks of the window fails on
    // the server.
    void PressKey(XWindowId iWindow, const std::string& iKeyName, bool iGoes = false);
    // One half of that: the key goes down (the keys given to the window
    // first) or up.
    void SendKey(XWindowId iWindow, const std::string& iKeyName, bool iDown, bool iGoes = false);
    // What the frame's close box asks of the window; iGoes as above.
    void AskToClose(XWindowId iWindow, bool iGoes = false);
    // The left button pressed and let go at (iX, iY) of the window, the
    // pointer moved there first.
    void Click(XWindowId iWindow, int32_t iX, int32_t iY);
    // The same done with the server's own pointer and keyboard, as a person
    // does: what a grab or the focus decides goes where it decides, not to
    // the window named. The pointer moves to (iX, iY) of the window.
    void MovePointer(XWindowId iWindow, int32_t iX, int32_t iY);
    void RealClick(XWindowId iWindow, int32_t iX, int32_t iY);
    // The left button alone going down or up where the pointer is.
    void RealButton(bool iDown);
    // The key goes to whichever window has the keyboard focus.
    void RealKey(const std::string& iKeyName);
    // A rectangle on a window or on the screen.
    struct Rect {
        int32_t X = 0, Y = 0, W = 0, H = 0;
        bool operator==(const Rect&) const = default;
        bool Overlaps(const Rect& o) const { return X < o.X + o.W && o.X < X + W && Y < o.Y + o.H && o.Y < Y + H; }
    };
    // The buttons of a box, found in what the window shows: the framed
    // boxes along its bottom (the answers), left to right, then those of any
    // row above them (the offer to stop the boxes). On the window, or on the
    // screen.
    std::vector<Rect> BoxButtonRects(XWindowId iWindow, bool iOnScreen = false);
    // Their centres.
    std::vector<std::pair<int32_t, int32_t>> BoxButtons(XWindowId iWindow);
    // The same once the box shows at least iAtLeast buttons (it draws them
    // a moment after it is mapped), or what it shows after iMs (0: the
    // suite's patience, see Patience).
    std::vector<std::pair<int32_t, int32_t>> WaitForBoxButtons(XWindowId iWindow, size_t iAtLeast, int iMs = 0);
    // The window's place on the screen; iWithFrame: with the frame a window
    // manager gave it.
    Rect OnScreen(XWindowId iWindow, bool iWithFrame = false);
    // What the screen shows over the window, as 0xRRGGBB row by row; empty
    // when it cannot be read.
    std::vector<uint32_t> Pixels(XWindowId iWindow);
    // The window's class (WM_CLASS, its class part), the window it is
    // transient for (0 for none), its size, and the window with the
    // keyboard focus.
    std::string WindowClass(XWindowId iWindow);
    XWindowId TransientFor(XWindowId iWindow);
    void WindowSize(XWindowId iWindow, int32_t& oWidth, int32_t& oHeight);
    XWindowId Focus();
    // The window with the keyboard focus named for a failure's message: its
    // number, and the title and class of it or of the window it is in.
    std::string FocusName();
    // True when another client holds the pointer (a grab).
    bool PointerHeld();
    // True when the focus is on the window or inside it.
    bool HasFocus(XWindowId iWindow);
    // The window destroyed by this client, as a window manager or another
    // program may do while its owner waits on it.
    void TakeAway(XWindowId iWindow);
    // The window moved so that it stands at (iX, iY) of the screen, as a
    // player drags it: a window manager that runs is asked to move it, and
    // moves it with its frame.
    void MoveTo(XWindowId iWindow, int32_t iX, int32_t iY);
    // A window of another program, one plain colour, mapped over that part
    // of the screen (a window manager that runs manages it); TakeAway
    // closes it.
    XWindowId Cover(const Rect& iOnScreen);
    // The shown top-level windows' titles, for a failure's message.
    std::string ShownWindows();

private:
    struct State;
    std::unique_ptr<State> x_;
};

}  // namespace tarv::test
