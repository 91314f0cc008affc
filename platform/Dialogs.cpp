#include "platform/Dialogs.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "core/zCore.h"
#include "platform/BoxWindow.h"
#include "platform/StopSignals.h"
#include "platform/Window.h"

namespace zun {

std::string gProgramTitle;
std::function<std::string(const std::string&, const std::string&, const std::string&, bool, bool&)> gInputBoxHandler;
std::function<void()> gForgetHeldInput;
std::function<void()> gShowLastFrame;

namespace {

const std::string& Shown(const std::string& title) { return title.empty() ? gProgramTitle : title; }

std::deque<int32_t> gMessageAnswers;
// A queued answer, or (nullopt) the player's stop.
std::deque<std::optional<std::string>> gInputAnswers;

// The buttons of a set, in the order shown.
std::vector<int32_t> Buttons(int32_t style) {
    switch (style & 7) {
    case MsgBoxStyle::OkCancel: return {MsgBoxResult::Ok, MsgBoxResult::Cancel};
    case MsgBoxStyle::AbortRetryIgnore: return {MsgBoxResult::Abort, MsgBoxResult::Retry, MsgBoxResult::Ignore};
    case MsgBoxStyle::YesNoCancel: return {MsgBoxResult::Yes, MsgBoxResult::No, MsgBoxResult::Cancel};
    case MsgBoxStyle::YesNo: return {MsgBoxResult::Yes, MsgBoxResult::No};
    case MsgBoxStyle::RetryCancel: return {MsgBoxResult::Retry, MsgBoxResult::Cancel};
    default: return {MsgBoxResult::Ok};
    }
}

const char* Label(int32_t id) {
    switch (id) {
    case kStopBoxesAnswer: return kStopBoxesLabel;
    case MsgBoxResult::Ok: return "OK";
    case MsgBoxResult::Cancel: return "Cancel";
    case MsgBoxResult::Abort: return "Abort";
    case MsgBoxResult::Retry: return "Retry";
    case MsgBoxResult::Ignore: return "Ignore";
    case MsgBoxResult::Yes: return "Yes";
    case MsgBoxResult::No: return "No";
    default: return "?";
    }
}

// A box that gave way to a stop signal: the main thread has seen the request
// and goes on to the program's end in order, after the rest of what waited on
// the box (a script's frame) has run, however long that takes on a busy
// machine; the watchdog must not take that for a stuck frame and cut the end
// short of the game's "onExit".
void GoOnToTheEndAfterAStop() {
    if (StopRequested()) BeginOrderlyStop();
}

std::vector<SDL_MessageBoxButtonData> ButtonData(const std::vector<int32_t>& ids, int32_t defaultId,
                                                 int32_t escapeId) {
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (int32_t id : ids) {
        SDL_MessageBoxButtonData b{};
        b.buttonid = id;
        b.text = Label(id);
        if (id == defaultId) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (id == escapeId) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back(b);
    }
    return buttons;
}

Uint32 IconFlags(int32_t iIcon) {
    return iIcon == MsgBoxStyle::Critical      ? SDL_MESSAGEBOX_ERROR
           : iIcon == MsgBoxStyle::Exclamation ? SDL_MESSAGEBOX_WARNING
                                               : SDL_MESSAGEBOX_INFORMATION;
}

// The box window's class: the program's name and "-box", so that a tool
// that picks windows tells the box from the game's window.
std::string gBoxClass = "zun-box";

SDL_MessageBoxData BoxData(Uint32 flags, const std::string& title, const std::string& text,
                           const std::vector<SDL_MessageBoxButtonData>& buttons) {
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = int(buttons.size());
    data.buttons = buttons.data();
    return data;
}

// On X, SDL shows a box from a copy of the process that asks, and waits for
// the copy to end. A copy of the game shares every page the game has written;
// each one the game writes while the box shows, and after it up to the
// program's end, is copied or taken back page by page: a game that ends with
// a box open (a stop signal) takes seconds over it on a busy machine. The box
// is shown instead by the program's executable started afresh
// (ServeBoxProcess), which draws it itself (BoxWindow.cpp); the game waits
// for its answer, looking for a stop request meanwhile, and a stop ends the
// box's process at once.
constexpr const char* kBoxParentVariable = "ZUN_BOX_PARENT";
// The name this executable was started under, when it serves boxes; empty in
// one that does not (tests), which shows its boxes itself.
std::string gBoxProgram;
// The box's process must not outlive its parent.
pid_t gBoxProcessParent = 0;
// What the box's process reads of its request at the most.
constexpr size_t kMaxRequest = 1 << 20;

void GoWithParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != gBoxProcessParent) _exit(1);
}

// The request travels on the box process's standard input, where no other
// user of the machine reads it (a process's words are there for all to see):
// each field as its length, a line end and its bytes.
void PutField(std::string& ioRequest, const std::string& iField) {
    ioRequest += std::to_string(iField.size());
    ioRequest += '\n';
    ioRequest += iField;
}

bool TakeField(const std::string& iRequest, size_t& ioAt, std::string& oField) {
    const size_t end = iRequest.find('\n', ioAt);
    if (end == std::string::npos || end == ioAt || end - ioAt > 9) return false;
    size_t n = 0;
    for (size_t i = ioAt; i < end; ++i) {
        if (iRequest[i] < '0' || iRequest[i] > '9') return false;
        n = n * 10 + size_t(iRequest[i] - '0');
    }
    if (n > iRequest.size() - end - 1) return false;
    oField = iRequest.substr(end + 1, n);
    ioAt = end + 1 + n;
    return true;
}

std::string Request(const BoxSpec& iSpec) {
    std::string r;
    PutField(r, iSpec.Title);
    PutField(r, iSpec.Text);
    PutField(r, std::to_string(iSpec.Icon));
    PutField(r, std::to_string(iSpec.DefaultId));
    PutField(r, std::to_string(iSpec.EscapeId));
    PutField(r, std::to_string(iSpec.Owner));
    PutField(r, iSpec.ClassName);
    for (const auto& [id, label] : iSpec.Buttons) {
        PutField(r, std::to_string(id));
        PutField(r, label);
    }
    return r;
}

bool ParseRequest(const std::string& iRequest, BoxSpec& oSpec) {
    size_t at = 0;
    std::string icon, def, esc, owner;
    if (!TakeField(iRequest, at, oSpec.Title) || !TakeField(iRequest, at, oSpec.Text) ||
        !TakeField(iRequest, at, icon) || !TakeField(iRequest, at, def) || !TakeField(iRequest, at, esc) ||
        !TakeField(iRequest, at, owner) || !TakeField(iRequest, at, oSpec.ClassName))
        return false;
    oSpec.Icon = int32_t(std::atol(icon.c_str()));
    oSpec.DefaultId = int32_t(std::atol(def.c_str()));
    oSpec.EscapeId = int32_t(std::atol(esc.c_str()));
    oSpec.Owner = std::strtoul(owner.c_str(), nullptr, 10);
    std::string id, label;
    while (at < iRequest.size() && oSpec.Buttons.size() < 8) {
        if (!TakeField(iRequest, at, id) || !TakeField(iRequest, at, label)) return false;
        oSpec.Buttons.emplace_back(int32_t(std::atol(id.c_str())), label);
    }
    return !oSpec.Buttons.empty();
}

// The input events a box's time left in the queue: what the player did went
// to the box, and must not reach the world as clicks or keys afterwards.
void DropInputEvents() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    SDL_FlushEvents(SDL_FINGERDOWN, SDL_MULTIGESTURE);
}

// Takes the game window's exposures from the queue and shows its last frame
// again when there were any.
void ShowAgainWhereUncovered(SDL_Window* iOwner) {
    if (!iOwner) return;
    struct Seen {
        Uint32 Id;
        bool Exposed;
    } seen{SDL_GetWindowID(iOwner), false};
    SDL_FilterEvents(
        [](void* data, SDL_Event* e) {
            auto* s = static_cast<Seen*>(data);
            if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_EXPOSED || e->window.windowID != s->Id)
                return 1;
            s->Exposed = true;
            return 0;
        },
        &seen);
    if (seen.Exposed)
        if (const auto show = gShowLastFrame) show();
}

// Around a box of another process the game does what SDL does around a box
// of its own: the mouse is let go (a captured pointer would keep every click
// from the box), shown and out of relative mode; keys and buttons held when
// the box opened are forgotten, as their release goes to the box; the
// game's window shows the game's last frame wherever the box uncovers it;
// and the game's window has the focus back afterwards.
class AroundBox {
public:
    AroundBox() {
        owner_ = SDL_GetKeyboardFocus();
        if (!owner_) owner_ = SDL_GetMouseFocus();
        // The next box of the same call comes before the game has seen its
        // window get the focus back from the last one: it has the same owner,
        // as long as that window is there.
        static uint32_t lastOwner = 0;
        if (!owner_ && lastOwner) owner_ = SDL_GetWindowFromID(lastOwner);
        if (owner_) lastOwner = SDL_GetWindowID(owner_);
        relative_ = SDL_GetRelativeMouseMode();
        cursor_ = SDL_ShowCursor(SDL_QUERY);
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_CaptureMouse(SDL_FALSE);
        if (owner_) SDL_SetWindowGrab(owner_, SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
        SDL_ResetKeyboard();
        if (const auto forget = gForgetHeldInput) forget();
        DropInputEvents();
    }
    ~AroundBox() {
        DropInputEvents();
        // The box is gone from the screen (its process ended): where it stood,
        // the next box of the same call must not find its picture.
        if (owner_ && LostDisplay().empty())
            if (const auto show = gShowLastFrame) show();
        SDL_ResetKeyboard();
        if (const auto forget = gForgetHeldInput) forget();
        SDL_ShowCursor(cursor_);
        SDL_SetRelativeMouseMode(relative_);
        if (owner_ && !StopRequested() && LostDisplay().empty() && (SDL_GetWindowFlags(owner_) & SDL_WINDOW_SHOWN)) {
            SDL_RaiseWindow(owner_);
            SDL_SetWindowInputFocus(owner_);
        }
    }
    AroundBox(const AroundBox&) = delete;
    AroundBox& operator=(const AroundBox&) = delete;
    SDL_Window* Owner() const { return owner_; }

private:
    SDL_Window* owner_ = nullptr;
    SDL_bool relative_ = SDL_FALSE;
    int cursor_ = SDL_ENABLE;
};

// Runs the box in a process of its own. False, with the reason, when no
// answer came (no process could be started, or it could not show the box);
// a stop request ends the box with `oPressed` left as it was.
bool BoxInOwnProcess(BoxSpec iSpec, int& oPressed, std::string& oError) {
    AroundBox around;
    iSpec.Owner = XWindowOf(around.Owner());
    const std::string request = Request(iSpec);
    int answer[2], asked[2];
    if (pipe2(answer, O_CLOEXEC) != 0) {
        oError = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(asked, O_CLOEXEC) != 0) {
        oError = std::string("no pipe: ") + std::strerror(errno);
        close(answer[0]);
        close(answer[1]);
        return false;
    }
    std::vector<std::string> args{gBoxProgram};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kBoxParentVariable, std::strlen(kBoxParentVariable)) != 0) env.emplace_back(*e);
    env.push_back(std::string(kBoxParentVariable) + "=" + std::to_string(getpid()));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    pid_t pid = 0;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc == 0) {
        // Its request on its standard input, its answer on its standard
        // output; none of the game's files.
        rc = posix_spawn_file_actions_adddup2(&actions, asked[0], STDIN_FILENO);
        if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, answer[1], STDOUT_FILENO);
        if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        if (rc == 0) rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
    }
    close(answer[1]);
    close(asked[0]);
    if (rc != 0) {
        close(answer[0]);
        close(asked[1]);
        oError = std::string("no process for the box: ") + std::strerror(rc);
        return false;
    }
    // The request is small beside a pipe's buffer; a process that ends
    // before it has read it all gives no answer, which is told below.
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = write(asked[1], request.data() + sent, request.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += size_t(n);
    }
    close(asked[1]);
    std::string text;
    for (;;) {
        // A stop request, or a display gone: nobody is there to answer.
        if (StopRequested() || !LostDisplay().empty()) {
            kill(pid, SIGKILL);
            break;
        }
        // The game's window goes on taking its events meanwhile, as a window
        // that waits on a box of its own does; what the player does there
        // is dropped.
        DropInputEvents();
        ShowAgainWhereUncovered(around.Owner());
        pollfd p{answer[0], POLLIN, 0};
        const int ready = poll(&p, 1, 20);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buf[512];
        const ssize_t n = read(answer[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (text.size() < 4096) text.append(buf, size_t(n));
    }
    close(answer[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (StopRequested()) return true;
    if (text.empty() || text[0] == '!') {
        oError = text.empty() ? "the box's process gave no answer" : text.substr(1);
        return false;
    }
    oPressed = std::atoi(text.c_str());
    return true;
}

// The text a box's process answers with: "<button id>", or "!<error>" when
// the box could not be shown.
std::string BoxAnswer(const BoxSpec& iSpec) {
    int32_t pressed = -1;
    std::string error = "the desktop library's box";
    // On the display the game's own windows are on: SDL's other drivers
    // (offscreen, wayland) are no reason to open one on X.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool onX = !driver || !*driver || std::strcmp(driver, "x11") == 0;
    if (onX && ShowXBox(iSpec, pressed, error)) return std::to_string(pressed);
    // Another display than X: the desktop library's box.
    std::vector<std::pair<int32_t, std::string>> labels = iSpec.Buttons;
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (const auto& [id, label] : labels) {
        SDL_MessageBoxButtonData b{};
        b.buttonid = id;
        b.text = label.c_str();
        if (id == iSpec.DefaultId) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (id == iSpec.EscapeId) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back(b);
    }
    const std::string t = Cp1252ToUtf8(iSpec.Title), m = Cp1252ToUtf8(iSpec.Text);
    const SDL_MessageBoxData data = BoxData(IconFlags(iSpec.Icon), t, m, buttons);
    int sdlPressed = -1;
    if (SDL_ShowMessageBox(&data, &sdlPressed) != 0) return std::string("!") + error + "; " + SDL_GetError();
    return std::to_string(sdlPressed < 0 ? iSpec.EscapeId : sdlPressed);
}

// The box's lines with plain line ends, and no more of it than a box can
// show: what a script or an error hands it may be far longer.
std::string BoxText(const std::string& iText) {
    constexpr size_t kMaxShown = 16384;
    std::string s;
    s.reserve(std::min(iText.size(), kMaxShown));
    for (char c : iText) {
        if (s.size() == kMaxShown) {
            s += "...";
            break;
        }
        if (c != '\r') s += c;
    }
    return s;
}

// Shows a message box; the pressed button's id, or `escapeId` when the box
// could not be shown or was closed.
int32_t SdlBox(const std::string& title, const std::string& text, int32_t style, const std::vector<int32_t>& ids,
               int32_t defaultId, int32_t escapeId, bool offerStop = false) {
    // Nobody is there to answer a program that is ending.
    if (StopRequested()) return escapeId;
    int pressed = -1;
    std::string error;
    bool shown = false;
    std::vector<int32_t> all = ids;
    if (offerStop) all.push_back(kStopBoxesAnswer);
    if (!gBoxProgram.empty()) {
        BoxSpec spec;
        spec.Title = title;
        spec.Text = BoxText(text);
        spec.Icon = style & 0x70;
        spec.DefaultId = defaultId;
        spec.EscapeId = escapeId;
        for (int32_t id : all) spec.Buttons.emplace_back(id, Label(id));
        spec.ClassName = gBoxClass;
        int32_t answer = -1;
        shown = BoxInOwnProcess(spec, answer, error);
        pressed = answer;
    } else {
        const std::string t = Cp1252ToUtf8(title), m = Cp1252ToUtf8(BoxText(text));
        const std::vector<SDL_MessageBoxButtonData> buttons = ButtonData(all, defaultId, escapeId);
        const SDL_MessageBoxData data = BoxData(IconFlags(style & 0x70), t, m, buttons);
        shown = SDL_ShowMessageBox(&data, &pressed) == 0;
        if (!shown) error = SDL_GetError();
    }
    if (StopRequested()) return escapeId;
    if (!shown) {
        // A display without a way to show boxes (SDL's offscreen driver, a
        // desktop without the needed libraries): the message goes to the log
        // rather than nowhere.
        Log("WARN", "MsgBox", title, text, error);
        return escapeId;
    }
    return pressed < 0 ? escapeId : pressed;
}

}  // namespace

int32_t CancelAnswer(int32_t style) {
    const std::vector<int32_t> ids = Buttons(style);
    if (ids.size() == 3 && ids[0] == MsgBoxResult::Abort) return MsgBoxResult::Abort;
    return ids.back();
}

int32_t ShowMessageBox(const std::string& text, int32_t style, const std::string& iTitle, bool offerStop) {
    const std::string& title = Shown(iTitle);
    std::vector<int32_t> ids = Buttons(style);
    size_t def = size_t((style >> 8) & 3);
    int32_t defaultId = ids[def < ids.size() ? def : 0];
    if (IsHeadless()) {
        Log("INF", "MsgBox", title, text);
        if (gMessageAnswers.empty()) return defaultId;
        int32_t a = gMessageAnswers.front();
        gMessageAnswers.pop_front();
        // The stop is taken only where it is offered, as a player can.
        if (a == kStopBoxesAnswer && !offerStop) return CancelAnswer(style);
        return a;
    }
    const int32_t answer = SdlBox(title, text, style, ids, defaultId, CancelAnswer(style), offerStop);
    GoOnToTheEndAfterAStop();
    return answer;
}

std::string ShowInputBox(const std::string& prompt, const std::string& iTitle, const std::string& defaultText,
                         bool offerStop, bool* oStopped) {
    const std::string& title = Shown(iTitle);
    bool stopped = false;
    if (IsHeadless()) {
        Log("INF", "InputBox", title, prompt);
        if (gInputAnswers.empty()) return defaultText;
        std::optional<std::string> a = std::move(gInputAnswers.front());
        gInputAnswers.pop_front();
        if (a) return *a;
        if (offerStop && oStopped) *oStopped = true;
        return "";
    }
    std::string answer;
    if (const auto handler = gInputBoxHandler) {
        answer = handler(prompt, title, defaultText, offerStop, stopped);
        if (oStopped) *oStopped = stopped;
    } else {
        std::string text = prompt;
        if (!defaultText.empty()) text += "\n\n" + defaultText;
        const int32_t r = SdlBox(title, text, MsgBoxStyle::Question, {MsgBoxResult::Ok, MsgBoxResult::Cancel},
                                 MsgBoxResult::Ok, MsgBoxResult::Cancel);
        if (r == MsgBoxResult::Ok) answer = defaultText;
    }
    GoOnToTheEndAfterAStop();
    return answer;
}

void ServeBoxProcess(int argc, char** argv) {
    const char* parent = std::getenv(kBoxParentVariable);
    if (!parent) {
        if (argc > 0 && argv[0]) {
            gBoxProgram = argv[0];
            const size_t slash = gBoxProgram.rfind('/');
            gBoxClass = gBoxProgram.substr(slash == std::string::npos ? 0 : slash + 1) + "-box";
        }
        return;
    }
    gBoxProcessParent = pid_t(std::atol(parent));
    GoWithParent();
    pthread_atfork(nullptr, nullptr, GoWithParent);
    std::string request;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        request.append(buf, size_t(n));
        if (request.size() > kMaxRequest) break;
    }
    std::string answer = "!a box asked for in a form not understood";
    BoxSpec spec;
    if (request.size() <= kMaxRequest && ParseRequest(request, spec)) {
        gBoxProcessParent = getpid();
        answer = BoxAnswer(spec);
    }
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, answer.data(), answer.size());
    // Nothing of the program that started it: it only showed a box.
    _exit(0);
}

void PushMessageBoxAnswer(int32_t answer) { gMessageAnswers.push_back(answer); }
void PushInputBoxAnswer(const std::string& text) { gInputAnswers.push_back(text); }
void PushInputBoxStop() { gInputAnswers.push_back(std::nullopt); }
void ClearDialogAnswers() {
    gMessageAnswers.clear();
    gInputAnswers.clear();
}

}  // namespace zun
