#pragma once
// Pictures of forms, frames and controls exactly as they are shown, for tests
// and for looking at the programs under a virtual display.
#include <string>
#include <vector>

#include "platform/Controls.h"

namespace platform {

// The control as it is shown now (a form with its menu bar) into bitmap.
void Snapshot(const TControl& control, TBitmap& bitmap);
// The same as a PNG file; a failure raises EInOutError.
void SaveSnapshot(const TControl& control, const std::string& pngFile);
// Every visible form into folder (created when missing), one PNG file each,
// named after the form's Name, else its caption, else "form<n>"; returns the
// files written.
std::vector<std::string> SaveFormSnapshots(const std::string& folder);

}  // namespace platform
