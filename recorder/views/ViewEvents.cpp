// The live and opened record views: their controls and events on the main window.
#include "recorder/Unit1.h"

namespace rekvar {

void TForm1::CreateViewControls() {}
void TForm1::RedrawViews() {}

}  // namespace rekvar
