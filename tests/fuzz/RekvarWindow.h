#pragma once
// Rekvar's three windows for the fuzz targets, created once as the program
// creates them, in a folder with its staged data files; its port COM2 is a
// pseudo-terminal whose far end is port(), the serial component raises no
// receive event by itself and every timer of the main window is off.
namespace rekvar {
class TForm1;
}
namespace testsupport {
class PtyPort;
class ScriptedResponder;
}  // namespace testsupport

namespace fuzzsupport {

struct RekvarWindow {
    rekvar::TForm1* form = nullptr;
    testsupport::PtyPort* port = nullptr;
    testsupport::ScriptedResponder* responder = nullptr;
};
RekvarWindow& Rekvar();
// After each input: timers off, boxes forgotten, the port open on COM2.
void Settle(RekvarWindow& w);

}  // namespace fuzzsupport
