// Draws the measurement page as the analyser shows it in a 1021 x 729 main
// window, with the simulated analyser's default measurement (230 V, 5 A
// lagging 30 degrees, with harmonics) and the default colours, and saves it
// as a PNG: display_snapshot <file.png> [harmonic view 0-3]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <unistd.h>

#include "analyser/display/Display.h"
#include "analyser/display/Unit_Test.h"
#include "analyser/files/DataRecords.h"
#include "analyser/settings/SettingsRecords.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Snapshot.h"
#include "platform/SysUtils.h"
#include "platform/Timer.h"
#include "sim/Measurement.h"
#include "tests/support/TestSupport.h"

using namespace ovindra;

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: display_snapshot <file.png> [harmonic view 0-3]\n");
        return 2;
    }
    const int view = argc == 3 ? std::atoi(argv[2]) : 0;
    // A 1920 x 1080 screen at 96 dpi, as on the test machines: the canvases
    // are as wide as the screen.
    const auto app = testsupport::StartOffscreenApplication(argc, argv);
    try {
        // The simulator's measurement, as the reply handler stores it.
        sim::SettingsRegisters settings{};
        settings.CT = 1;
        settings.PT = 1;
        settings.Trigger = 2;
        settings.Model = 10;
        sim::Integration integration;
        integration.seconds = 600;
        integration.ah = 5.0 * 600 / 3600;
        integration.wh = 230.0 * 5.0 * 0.866 * 600 / 3600;
        const sim::SamplingRegisters block = sim::Measure(sim::Waveform{}, settings, integration);
        static_assert(sizeof(block) == kSamplingRegisterBytes);
        std::memcpy(&Sampling_Data, &block, kSamplingRegisterBytes);
        Sampling_Data.TestTime = platform::EncodeDateTime(2024, 5, 17, 10, 42, 7);

        // The software settings page's default colours, pen 2, power shown.
        DisplayControl.BackgroundColor = 0x010200;
        DisplayControl.ScaleColor = 0xC0C0C0;
        DisplayControl.VoltageColor = 0x008000;
        DisplayControl.CurrentColor = 0x0000FF;
        DisplayControl.PowerColor = 0x808000;
        DisplayControl.PenWidth = 2;
        DisplayControl.PowerDisplay_Display = true;
        DisplayControl.Font1 = 8;
        DisplayControl.Font2 = 10;
        DisplayControl.Font3 = 11;
        DisplayControl.Font4 = 12;
        DisplayControl.Font5 = 14;
        DisplayControl.Font6 = 16;
        const platform::TStrings voltageRanges{"12.5 V", "25 V", "50 V", "100 V", "300 V", "600 V"};
        const platform::TStrings currentRanges{"10 mA", "30 mA", "0.1 A", "0.3 A", "1.0 A", "3.0 A", "10.0 A"};
        VoltageRangeItems = &voltageRanges;
        CurrentRangeItems = &currentRanges;

        CreateMeasurementCanvases();
        platform::TForm form(nullptr);
        form.SetClientWidth(1021);
        form.SetClientHeight(729);
        auto* frame = new TFrame_Test(&form);
        frame->SetParent(&form);
        frame->SetBounds(0, 0, 1021, 621);
        ArrangeMeasurementPanels(*frame, false);
        platform::TTimer timer(nullptr);
        timer.SetEnabled(false);

        // The page as shown in the window.
        DisplayControl.Display_THD_Index = view;
        form.Show();
        std::string status;
        UpdateMeasurementPage(*frame, timer, [&](const std::string& text) { status = text; });
        platform::Application->ProcessMessages();
        platform::SaveSnapshot(*frame, argv[1]);
        std::printf("%s\n", status.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "display_snapshot: %s\n", e.what());
        return 1;
    }
    return 0;
}
