// Ovindra's settings and language texts: SysSet.ini and the language file it
// names hold the input (the part before its first zero byte is SysSet.ini,
// the rest is each language file), then the program loads its texts
// (LoadLanguage), applies the settings page (Updata_Options) and draws the
// measurement page with the colours and pen those gave.
// Checks: a value the program cannot use gives the error box its start-up
// shows (a platform exception), nothing else; every message and hint text
// loaded ends in the two blanks the program appends.
#include "analyser/Main.h"
#include "analyser/settings/Include.h"
#include "analyser/settings/Unit_Options.h"
#include "platform/Exceptions.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ovindra;

namespace {

bool EndsInTwoBlanks(const std::string& s) { return s.size() >= 2 && s.compare(s.size() - 2, 2, "  ") == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::OvindraWindow& w = fuzzsupport::Ovindra();
    const auto [settings, language] = fuzzsupport::SplitAtZero(data, size);
    const std::string folder = ProgramFolder();
    fuzzsupport::WriteFile(SettingsFileName(), settings);
    for (const char* name : {"Language_CN.ini", "Language_TW.ini", "Language_EN.ini"})
        fuzzsupport::WriteFile(folder + "Language/" + name, language);

    for (auto& s : dString) s.clear();
    for (auto& s : hString) s.clear();
    bool loaded = true;
    try {
        LoadLanguage();
    } catch (const platform::Exception&) {
        loaded = false;
    }
    if (loaded) {
        for (int i = 0; i <= 31; ++i) FUZZ_CHECK(EndsInTwoBlanks(dString[static_cast<size_t>(i)]));
        for (int i = 0; i <= 15; ++i) FUZZ_CHECK(EndsInTwoBlanks(hString[static_cast<size_t>(i)]));
    }
    try {
        w.form->Frame_Options->Updata_Options();
    } catch (const platform::Exception&) {
    }
    w.form->Timer_UpdataDisplayTimer(w.form->Timer_UpdataDisplay);
    fuzzsupport::Settle(w);
    return 0;
}
