#include "platform/BoxWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/zRuntime.h"
#include "platform/Dialogs.h"

namespace zun {

unsigned long XWindowOf(SDL_Window* iWindow) {
    if (!iWindow) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(iWindow, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

std::vector<std::string> WrapBoxText(const std::string& iText, size_t iColumns, size_t iRows) {
    iColumns = std::max<size_t>(iColumns, 8);
    iRows = std::max<size_t>(iRows, 1);
    std::vector<std::string> rows;
    // One more than fits tells that the text goes on past the last row.
    auto full = [&] { return rows.size() > iRows; };
    size_t at = 0;
    while (at <= iText.size() && !full()) {
        size_t end = iText.find('\n', at);
        if (end == std::string::npos) end = iText.size();
        std::string_view line(iText.data() + at, end - at);
        do {
            if (line.size() <= iColumns) {
                rows.emplace_back(line);
                break;
            }
            // Break after the last space that fits; a word longer than a row
            // is cut where the row ends.
            size_t cut = line.rfind(' ', iColumns);
            size_t next = cut + 1;
            if (cut == std::string_view::npos || cut == 0) cut = next = iColumns;
            rows.emplace_back(line.substr(0, cut));
            line.remove_prefix(next);
        } while (!full());
        at = end + 1;
    }
    if (full()) {
        rows.resize(iRows);
        std::string& last = rows.back();
        if (last.size() + 3 > iColumns) last.resize(iColumns - 3);
        last += "...";
    }
    return rows;
}

namespace {

// Windows-1252 to the font's 16-bit characters (Unicode).
std::vector<XChar2b> Glyphs(const std::string& iText) {
    std::vector<XChar2b> g;
    g.reserve(iText.size());
    for (char c : iText) {
        char16_t u = Cp1252ToUnicode(static_cast<uint8_t>(c));
        if (u >= 0x80 && u < 0xA0) u = u'?';  // the five bytes the code page leaves out: no glyph
        g.push_back({static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u & 0xFF)});
    }
    return g;
}

// A window the box names that went meanwhile (its owner) is no fault.
int QuietXError(Display*, XErrorEvent*) { return 0; }

struct Button {
    int32_t Id = 0;
    std::string Label;
    int X = 0, Y = 0, W = 0, H = 0;
    bool Hit(int iX, int iY) const { return iX >= X && iX < X + W && iY >= Y && iY < Y + H; }
};

}  // namespace

bool ShowXBox(const BoxSpec& iSpec, int32_t& oPressed, std::string& oError) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        oError = "no X display for the box";
        return false;
    }
    XSetErrorHandler(QuietXError);
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    XFontStruct* font = XLoadQueryFont(d, "-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1");
    if (!font) font = XLoadQueryFont(d, "fixed");
    if (!font) {
        XCloseDisplay(d);
        oError = "no font for the box";
        return false;
    }
    const int cw = std::max<int>(font->max_bounds.width, 1);
    const int lh = font->ascent + font->descent + 2;
    const int screenW = DisplayWidth(d, screen), screenH = DisplayHeight(d, screen);
    constexpr int kMargin = 12;

    // The offer to stop the boxes stands on a row of its own over the text,
    // the rest of the box where it is in a box without the offer: the
    // answers keep their places and sizes. A box stands over the middle of
    // the game's window and its answers below that, the offer above it, so
    // a click where an answer of an earlier box stood is never the stop.
    std::vector<Button> buttons;
    int buttonsW = 0, apartW = 0;
    for (const auto& [id, label] : iSpec.Buttons) {
        Button b;
        b.Id = id;
        b.Label = label;
        b.W = std::max(int(label.size()) * cw + 24, 72);
        b.H = lh + 10;
        buttons.push_back(b);
        if (id == kStopBoxesAnswer) apartW = b.W;
        else buttonsW += b.W + (buttonsW ? 8 : 0);
    }
    const int buttonH = lh + 10;
    const int apartH = apartW ? buttonH + kMargin : 0;

    // The text takes what the screen holds beside the box's frame and buttons.
    const size_t columns = size_t(std::clamp((std::min(screenW, 1400) - 8 * kMargin) / cw, 8, 160));
    const size_t rowsMax = size_t(std::max((screenH - 8 * kMargin - buttonH) / lh, 1));
    const std::vector<std::string> rows = WrapBoxText(iSpec.Text, columns, rowsMax);
    size_t widest = 0;
    for (const std::string& r : rows) widest = std::max(widest, r.size());
    // The offer's width counts whether it comes or not.
    const int offerW = std::max(int(std::strlen(kStopBoxesLabel)) * cw + 24, 72);
    const int width = std::max({int(widest) * cw, buttonsW, offerW, 160}) + 2 * kMargin;
    // The part with the text and the answers, and the box.
    const int answersH = kMargin + int(rows.size()) * lh + kMargin + buttonH + kMargin;
    const int height = apartH + answersH;
    int x = 0;
    for (Button& b : buttons) {
        if (b.Id == kStopBoxesAnswer) {
            b.X = (width - b.W) / 2;
            b.Y = kMargin;
            continue;
        }
        b.X = (width - buttonsW) / 2 + x;
        b.Y = height - kMargin - b.H;
        x += b.W + 8;
    }

    // Over the middle of the window it stands over, else of the screen.
    // Placed by the text and answers alone, the offer over them.
    int left = (screenW - width) / 2;
    int top = std::clamp((screenH - answersH) / 2 - apartH, 0, std::max(screenH - height, 0));
    XWindowAttributes owner;
    Window child = 0;
    int ox = 0, oy = 0;
    if (iSpec.Owner && XGetWindowAttributes(d, iSpec.Owner, &owner) &&
        XTranslateCoordinates(d, iSpec.Owner, root, 0, 0, &ox, &oy, &child)) {
        left = std::clamp(ox + (owner.width - width) / 2, 0, std::max(screenW - width, 0));
        top = std::clamp(oy + (owner.height - answersH) / 2 - apartH, 0, std::max(screenH - height, 0));
    }

    const unsigned long white = WhitePixel(d, screen), black = BlackPixel(d, screen);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = white;
    attrs.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                       StructureNotifyMask | FocusChangeMask;
    const Window w = XCreateWindow(d, root, left, top, unsigned(width), unsigned(height), 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);

    XSizeHints size{};
    // Where the box's own corner is to be, whatever frame a window manager
    // puts round it: the answers must stand where they stood in the last box.
    size.flags = PPosition | PMinSize | PMaxSize | PWinGravity;
    size.win_gravity = StaticGravity;
    size.x = left;
    size.y = top;
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
    XSetWMNormalHints(d, w, &size);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(d, w, &hints);
    std::string className = iSpec.ClassName;
    XClassHint cls;
    cls.res_name = className.data();
    cls.res_class = className.data();
    XSetClassHint(d, w, &cls);
    if (iSpec.Owner) XSetTransientForHint(d, w, iSpec.Owner);

    const std::string latin = iSpec.Title;
    XStoreName(d, w, latin.c_str());
    const std::string title = Cp1252ToUtf8(iSpec.Title);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    const Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    const Atom modal = XInternAtom(d, "_NET_WM_STATE_MODAL", False);
    const Atom netState = XInternAtom(d, "_NET_WM_STATE", False);
    XChangeProperty(d, w, netState, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&modal),
                    1);
    const long pid = long(getpid());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &deleteWindow, 1);

    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetFont(d, gc, font->fid);
    XMapRaised(d, w);

    size_t focus = 0;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].Id == iSpec.DefaultId) focus = i;
    int held = -1;        // the button the mouse went down on
    KeySym pressed = 0;   // a key that went down in the box: only its release acts
    auto draw = [&] {
        XSetForeground(d, gc, white);
        XFillRectangle(d, w, gc, 0, 0, unsigned(width), unsigned(height));
        XSetForeground(d, gc, black);
        for (size_t i = 0; i < rows.size(); ++i) {
            std::vector<XChar2b> g = Glyphs(rows[i]);
            XDrawString16(d, w, gc, kMargin, apartH + kMargin + int(i) * lh + font->ascent, g.data(), int(g.size()));
        }
        for (size_t i = 0; i < buttons.size(); ++i) {
            const Button& b = buttons[i];
            XDrawRectangle(d, w, gc, b.X, b.Y, unsigned(b.W - 1), unsigned(b.H - 1));
            if (i == focus) XDrawRectangle(d, w, gc, b.X + 2, b.Y + 2, unsigned(b.W - 5), unsigned(b.H - 5));
            std::vector<XChar2b> g = Glyphs(b.Label);
            XDrawString16(d, w, gc, b.X + (b.W - int(g.size()) * cw) / 2, b.Y + 5 + font->ascent, g.data(),
                          int(g.size()));
        }
        XFlush(d);
    };
    auto takeFocus = [&] {
        // Where a window manager runs it is asked as a program asks for its
        // window; where none runs nobody else gives the box the keys.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XFlush(d);
    };

    bool answered = false;
    int32_t answer = iSpec.EscapeId;
    while (!answered) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case MapNotify:
            takeFocus();
            break;
        case Expose:
            if (e.xexpose.count == 0) draw();
            break;
        case KeyPress:
            pressed = XLookupKeysym(&e.xkey, 0);
            break;
        case KeyRelease: {
            const KeySym key = XLookupKeysym(&e.xkey, 0);
            if (key != pressed) break;
            pressed = 0;
            if (key == XK_Return || key == XK_KP_Enter || key == XK_space) {
                if (!buttons.empty()) answer = buttons[focus].Id;
                answered = true;
            } else if (key == XK_Escape) {
                answered = true;
            } else if (!buttons.empty() && (key == XK_Tab || key == XK_Right)) {
                focus = (focus + 1) % buttons.size();
                draw();
            } else if (!buttons.empty() && (key == XK_ISO_Left_Tab || key == XK_Left)) {
                focus = (focus + buttons.size() - 1) % buttons.size();
                draw();
            }
            break;
        }
        case ButtonPress:
            held = -1;
            if (e.xbutton.button == Button1)
                for (size_t i = 0; i < buttons.size(); ++i)
                    if (buttons[i].Hit(e.xbutton.x, e.xbutton.y)) held = int(i);
            break;
        case ButtonRelease:
            if (e.xbutton.button == Button1 && held >= 0 && buttons[size_t(held)].Hit(e.xbutton.x, e.xbutton.y)) {
                answer = buttons[size_t(held)].Id;
                answered = true;
            }
            held = -1;
            break;
        case ClientMessage:
            if (Atom(e.xclient.data.l[0]) == deleteWindow) answered = true;
            break;
        default:
            break;
        }
    }
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    XFreeFont(d, font);
    XCloseDisplay(d);
    oPressed = answer;
    return true;
}

}  // namespace zun
