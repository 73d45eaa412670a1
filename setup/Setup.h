#pragma once
// The launcher's start, apart from the message loop so that it can be checked.

namespace launcher {

inline constexpr const char* ApplicationTitle = "QUIRN";

// Initialises the application, sets its title and creates the splash window
// (Form1) as the main form.
void StartLauncher();

}  // namespace launcher
