// A message box drawn by this program itself on X, in the process started
// for it (platform/Dialogs.cpp): unlike a box of the desktop library it can
// stand over the game's window (transient for it, a window of another
// process), carry a window class of its own, take the keyboard focus where
// no window manager hands it out, and wrap a long text to what the screen
// holds. Kept apart from Dialogs.cpp: the X headers' names clash with ours.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;

namespace zun {

struct BoxSpec {
    std::string Title;  // Windows-1252
    std::string Text;   // Windows-1252, lines ended by "\n"
    int32_t Icon = 0;   // the style's icon bits
    int32_t DefaultId = 0;
    int32_t EscapeId = 0;
    // Each button's answer and label, in the order shown.
    std::vector<std::pair<int32_t, std::string>> Buttons;
    // The X window the box stands over; 0 for none.
    unsigned long Owner = 0;
    // The box window's class (its name and class both).
    std::string ClassName;
};

// The X window of an SDL window; 0 when it is none (another video driver).
unsigned long XWindowOf(SDL_Window* iWindow);

// Shows the box on the display named by DISPLAY and waits for a button:
// its answer, or the escape answer when the box was closed. False, with the
// reason, when no box could be shown (no X display).
bool ShowXBox(const BoxSpec& iSpec, int32_t& oPressed, std::string& oError);

// The lines of `iText` as the box shows them: each wrapped at spaces (or
// cut where a word is longer) to `iColumns` characters, and no more than
// `iRows` lines in all, the last one then ending in "...".
std::vector<std::string> WrapBoxText(const std::string& iText, size_t iColumns, size_t iRows);

}  // namespace zun
