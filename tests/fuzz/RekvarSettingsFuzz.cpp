// Rekvar's settings, language texts and data files: the input, cut at its
// first three zero bytes, is SysSet.ini, each language file, "Parameter.txt"
// and "Unit.txt" beside the program; then the settings dialog loads as at
// start (FormCreate) and the language texts are applied.
// Checks: no value in these files stops either step (a bad number counts as
// its key's default); channel A stays on, the channel count and last channel
// agree with the switches, and every quantity index lies in its list.
#include <string>
#include <string_view>

#include "platform/Controls.h"
#include "recorder/Language.h"
#include "recorder/Unit1.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/RekvarWindow.h"

using namespace rekvar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::RekvarWindow& w = fuzzsupport::Rekvar();
    std::string_view parts[4];
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int i = 0; i < 4; ++i) {
        const size_t zero = i < 3 ? rest.find('\0') : std::string_view::npos;
        parts[i] = rest.substr(0, zero);
        rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    }
    const std::string folder = ProgramFolder();
    fuzzsupport::WriteFile(SettingsFileName(), parts[0]);
    for (int choice = 0; choice <= 2; ++choice) fuzzsupport::WriteFile(folder + LanguageFile(choice), parts[1]);
    fuzzsupport::WriteFile(folder + "Parameter.txt", parts[2]);
    fuzzsupport::WriteFile(folder + "Unit.txt", parts[3]);

    RecSetForm->FormCreate(RecSetForm);
    LoadLanguageTexts();

    FUZZ_CHECK(comData.ChannelSwitch[0]);
    int on = 0;
    for (int c = 0; c < ChannelCountMax; ++c) {
        const size_t i = static_cast<size_t>(c);
        if (comData.ChannelSwitch[i]) ++on;
        FUZZ_CHECK(comData.RegisterAddress[i] % 2 == 0);
        // Whatever the file holds, only Modbus slave addresses are asked.
        FUZZ_CHECK(comData.SlaveAddress[i] >= 1 && comData.SlaveAddress[i] <= 247);
    }
    FUZZ_CHECK(comData.ChannelCount == on);
    FUZZ_CHECK(comData.LastChannel >= 0 && comData.LastChannel < ChannelCountMax);
    FUZZ_CHECK(comData.ChannelSwitch[static_cast<size_t>(comData.LastChannel)]);
    for (int c = 0; c < ChannelCountMax; ++c) BlockValue(c);
    fuzzsupport::Settle(w);
    return 0;
}
