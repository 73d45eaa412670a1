#pragma once
// A user's mouse and keyboard, for tests: real toolkit events delivered to the
// window of a shown form, so they take the same way as the user's (mouse
// capture, the controls' key handling, double clicks). Coordinates are in the
// control's client area.
#include <cstdint>
#include <string>

#include "platform/Controls.h"

namespace testsupport {

// Shows the form and waits until its window is on the (virtual) screen.
void ShowForm(platform::TForm& form);

void UserPress(platform::TControl& c, int x, int y, platform::TMouseButton button = platform::mbLeft);
// A move with the given buttons still held (none: a plain move).
void UserMove(platform::TControl& c, int x, int y, bool leftHeld = false);
void UserRelease(platform::TControl& c, int x, int y, platform::TMouseButton button = platform::mbLeft);
// Press and release at a point (centre of the control by default).
void UserClick(platform::TControl& c, int x = -1, int y = -1);
// The toolkit's double click: press, release, double-click press, release.
void UserDoubleClick(platform::TControl& c, int x = -1, int y = -1);

// A key with an optional text, as a keyboard gives it, to the control (which
// gets the focus first). Ctrl with a letter key sends the control character.
void UserKey(platform::TControl& c, uint16_t virtualKey, platform::TShiftState shift = {}, const std::string& text = "");
// Types text character by character.
void UserType(platform::TControl& c, const std::string& text);
// Puts text on the clipboard and presses Ctrl+V in the control.
void UserPaste(platform::TControl& c, const std::string& text);

// Picks an item of a combo box's list with the arrow keys.
void UserChooseItem(platform::TComboBox& box, int index);
// Types into an editable combo box.
void UserTypeInto(platform::TComboBox& box, const std::string& text);
// Clicks a page control's tab.
void UserSelectTab(platform::TPageControl& pc, int index);
// Drags a scroll bar's slider to a position.
void UserScrollTo(platform::TScrollBar& bar, int position);
// Chooses a menu item.
void UserChooseMenu(platform::TMenuItem& item);
// The window's close box.
void UserCloseWindow(platform::TForm& form);
// The user resizes the window's client area.
void UserResizeWindow(platform::TForm& form, int clientWidth, int clientHeight);

}  // namespace testsupport
