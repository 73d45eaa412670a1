/*
 * Sets up the main window at start, switches which frame is visible from a display record, lays
 * out the measurement page and loads a language file's texts into the dialog and hint tables and
 * the captions. Initialize_Variable sets the menu to 2 and calls Feed, which hides every frame and
 * shows the measurement frame, whose display runs Initialize_Test_Form. LoadLanguage snapshots the
 * texts currently on screen before it overwrites dString and hString. Afterwards it maps each
 * status text, entry by entry, into the new language.
 */
#include "analyser/settings/Include.h"

#include "analyser/Main.h"
#include "analyser/display/Record_Unit.h"
#include "analyser/display/Unit_Test.h"
#include "analyser/files/DataRecords.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "analyser/Unit_About.h"
#include "analyser/settings/Unit_Options.h"
#include "FirstStartSettings.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/ReasonTexts.h"
#include "platform/Skins.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

void Initialize_Variable()
{
    Sampling_Data.TestTime = Now();
    CreateMeasurementCanvases();
    CreateRecordCanvas();

    // Every skin the skin manager offers, in its order.
    TComboBox* skins = Form1->Frame_Options->sComboBox2;
    skins->Items().Assign(Form1->sSkinManager1->SkinNames());

    DisplayControl.Font1 = 8;
    DisplayControl.Font2 = 10;
    DisplayControl.Font3 = 11;
    DisplayControl.Font4 = 12;
    DisplayControl.Font5 = 14;
    DisplayControl.Font6 = 16;
    // With First_level_menu set to 2, Feed shows Frame_Test1 and lays out its panels. The two
    // second-level fields take effect only once the menu moves to 0 or 1.
    DisplayControl.Page_0_Second_level = 1;
    DisplayControl.Page_1_Second_level = 0;
    DisplayControl.First_level_menu = 2;
    DisplayControl.Display_THD_Index = 0;
    Form1->sPageControl2->SetActivePageIndex(2);
    Feed(DisplayControl);

    Communication_data.Error_Count = 0;
    DisplayMode = 0;
    Communication_data.Communication_Pointer = 0;
    // Clearing every Task_flag leaves the scheduler with no pending measurement, integration or
    // keep-alive request at start.
    for (bool& flag : Communication_data.Task_flag) flag = false;
    RecordData.Display_Number = 256;
    Record_WAVE_I1_Index = 1;
    Record_WAVE_U1_Index = 1;
}

// All five frames are hidden first, so at most one is visible afterwards. Case 0 with
// Page_0_Second_level other than 1, and any menu value outside 0 to 3, leave none shown.
void Feed(DisplayControlType Display)
{
    TFrame* frames[] = {Form1->Frame_Test1, Form1->Frame_About1, Form1->Frame_Options, Form1->Frame_Instrument_Options,
                        Form1->Frame_Record1};
    for (TFrame* f : frames) f->SetVisible(false);
    switch (Display.First_level_menu) {
    case 0:
        if (Display.Page_0_Second_level == 1) Form1->Frame_About1->SetVisible(true);
        break;
    case 1:
        if (Display.Page_1_Second_level == 0) Form1->Frame_Instrument_Options->SetVisible(true);
        else if (Display.Page_1_Second_level == 1) Form1->Frame_Options->SetVisible(true);
        break;
    case 2:
        // A hidden page does not follow the window: the measurement panels
        // are laid out for the size the page takes as it is shown.
        Form1->Frame_Test1->SetVisible(true);
        Initialize_Test_Form();
        break;
    case 3: Form1->Frame_Record1->SetVisible(true); break;
    default: break;
    }
}

void Initialize_Test_Form()
{
    // DisplayMode 1 does not hide the page control here; it only skips showing it.
    if (DisplayMode != 1) Form1->sPageControl2->SetVisible(true);
    ArrangeMeasurementPanels(*Form1->Frame_Test1, DisplayMode == 1);
    Form1->sCheckBox1->SetTop(5);
    // The check box stays 90 pixels left of the window's right edge, so this must run again after
    // the window is resized.
    Form1->sCheckBox1->SetLeft(Form1->Width() - 90);
}

void InitMform() { Initialize_Test_Form(); }

namespace {

// The language file of a stored language value: 3 follows the system.
std::string LanguageFile(int value)
{
    if (value == 3) {
        // The system language id picks the file: 2052 gives 0 (CN), 1028 or 3076 give 1 (TW), and
        // any other id gives 2 (EN).
        const int id = GetSystemDefaultLangID();
        value = id == 2052 ? 0 : (id == 1028 || id == 3076) ? 1 : 2;
    }
    switch (value) {
    case 0: return "Language\\Language_CN.ini";
    case 1: return "Language\\Language_TW.ini";
    default: return "Language\\Language_EN.ini";  // also a value outside 0 to 3
    }
}

// The texts of a language that status texts are made of.
struct StatusTexts {
    // Each table holds 51 entries, but LoadLanguage fills only d[0..31] and h[0..15]. Entries
    // above those keep whatever they held before.
    std::array<std::string, 51> d, h;
    std::string notSynchronised;
};

StatusTexts CurrentStatusTexts()
{
    return {dString, hString, Form1->Frame_Instrument_Options->NotSynchronisedText};
}

// A status text shown in the language of before, as the same entry says it
// in the language of after; a text that is no entry (a count, a time) stays.
std::string InOtherLanguage(const std::string& text, const StatusTexts& before, const StatusTexts& after)
{
    // An empty text is returned before any comparison. Otherwise it could match an entry that is
    // itself empty and be replaced by that entry's new text.
    if (text.empty()) return text;
    // The first match wins, checked in this order: the not-synchronised text, then d, then h. A
    // text equal to two entries therefore maps through the earlier one.
    if (text == before.notSynchronised) return after.notSynchronised;
    for (size_t i = 0; i < before.d.size(); ++i)
        if (text == before.d[i]) return after.d[i];
    for (size_t i = 0; i < before.h.size(); ++i)
        if (text == before.h[i]) return after.h[i];
    return text;
}

}  // namespace

void LayDownFirstStartSettings() { LayDownSettings(SettingsFileName(), embedded::kText); }

// Only the first refused write is kept; later ones are dropped. Exceptions of any other type still
// reach the caller.
void KeepRefusedWrite(std::optional<EIniFileException>& refused, const std::function<void()>& change)
{
    try {
        change();
    } catch (const EIniFileException& e) {
        if (!refused) refused = e;
    }
}

void LoadLanguage()
{
    int value;
    {
        // The settings file is read in its own scope, so it is finished with before the language
        // file is opened. A missing key gives 2, the EN file.
        const TIniFile settings(SettingsFileName());
        value = settings.ReadInteger("Language", "Language", 2);
    }
    const TIniFile lang(ProgramFolder() + NativePath(LanguageFile(value)));
    // A key missing from the language file reads as the text "2".
    auto read = [&](const char* section, const std::string& key) { return lang.ReadString(section, key, "2"); };
    // This must be taken before the tables are overwritten. Taken afterwards, before and after
    // would hold the same texts and nothing on screen would change language.
    const StatusTexts before = CurrentStatusTexts();

    // The two trailing spaces go on every entry. Status texts built from these entries therefore
    // match InOtherLanguage's comparisons in both languages.
    for (int i = 0; i <= 31; ++i) dString[static_cast<size_t>(i)] = read("Dialog", "D" + std::to_string(i)) + "  ";
    for (int j = 0; j <= 15; ++j) hString[static_cast<size_t>(j)] = read("Hint", "Hint" + std::to_string(j)) + "  ";
    // The reasons that file, settings and port errors give.
    ReadReasonTexts(lang);

    TForm1& f = *Form1;
    f.sTabSheet6->SetCaption(read("Menu", "HELP"));
    f.sTabSheet1->SetCaption(read("Menu", "Options"));
    f.sTabSheet2->SetCaption(read("Menu", "Measure"));
    f.sTabSheet3->SetCaption(read("Menu", "Record"));
    f.sSpeedButton15->SetCaption(read("HELP", "About"));
    f.sSpeedButton1->SetCaption(read("Options", "Instrument"));
    f.sSpeedButton2->SetCaption(read("Options", "Applications"));
    f.sSpeedButton7->SetCaption(read("Measure", "Clear_Integral"));
    f.sSpeedButton9->SetCaption(read("Measure", "Run_Integral"));
    f.sSpeedButton23->SetCaption(read("Measure", "Stop_Integral"));
    f.sSpeedButton6->SetCaption(read("Measure", "Single_Test"));
    f.sSpeedButton4->SetCaption(read("Measure", "Continuous_Test"));
    f.sSpeedButton8->SetCaption(read("Measure", "Stop_Test"));
    f.sSpeedButton24->SetCaption(read("Record", "Run_Record"));
    f.sSpeedButton25->SetCaption(read("Record", "Stop_Record"));
    f.sLabel4->SetCaption(read("Record", "Voltege_Range"));
    f.sLabel5->SetCaption(read("Record", "Current_Range"));
    f.sLabel1->SetCaption(read("Record", "Sampling_Rate"));
    f.sLabel3->SetCaption(read("Record", "Record_Rength"));

    TFrame_Options& o = *f.Frame_Options;
    const std::string two = "  ";
    o.sLabel2->SetCaption(read("Options", "Communication_Settings") + two);
    o.sLabel3->SetCaption(read("Options", "Baudrate") + " ");
    o.sLabel8->SetCaption(read("Options", "Port"));
    o.sLabel1->SetCaption(read("Options", "Slave_Address"));
    o.sButton1->SetCaption(read("Options", "Rescan_Communication_Port"));
    o.sLabel5->SetCaption(read("Options", "Display_Settings") + two);
    o.sLabel6->SetCaption(read("Options", "Drawing_Color") + two);
    o.sColorSelect3->SetCaption(read("Options", "Voltage_Waveform ") + two);
    o.sColorSelect4->SetCaption(read("Options", "Current_Waveform") + two);
    o.sColorSelect5->SetCaption(read("Options", "Power_Waveform") + two);
    o.sColorSelect1->SetCaption(read("Options", "Background_Color") + two);
    o.sColorSelect2->SetCaption(read("Options", "Scale_Color") + two);
    o.sLabel10->SetCaption(read("Options", "Waveform_Nib_Widths") + two);
    o.sLabel7->SetCaption(read("Options", "Skin_Theme ") + two);
    o.sLabel9->SetCaption(read("Options", "Power_waveform_display ") + two);
    o.sCheckBox2->SetCaption(read("Options", "ON") + two);
    o.sLabel11->SetCaption(read("Options", "Print_Settings") + two);
    o.sLabel12->SetCaption(read("Options", "Project_Name") + two);
    o.sLabel13->SetCaption(read("Options", "Measurement_Organization") + two);
    o.sLabel14->SetCaption(read("Options", "Operator") + two);
    o.sLabel15->SetCaption(read("Options", "Date") + two);
    o.sButton3->SetCaption(read("Options", "Default"));
    o.sButton2->SetCaption(read("Options", "Save_and_update"));

    TFrame_Instrument_Options& p = *f.Frame_Instrument_Options;
    const std::pair<TControl*, const char*> instrument[] = {
        {p.sLabel2, "External_transformer_settings"},
        {p.sLabel25, "CT_phase_shift "},
        {p.sLabel8, "Reference_frequency"},
        {p.sLabel26, "CT_Ratio"},
        {p.sLabel30, "PT_Ratio"},
        {p.sLabel6, "Sampling_Settings"},
        {p.sLabel22, "Trigger"},
        {p.sLabel5, "Crossover_filter_time"},
        {p.sLabel20, "Range_mode"},
        {p.sLabel21, "Voltage_range"},
        {p.sLabel23, "Current_range"},
        {p.sLabel10, "Calculation_settings"},
        {p.sLabel7, "THD_Calculation"},
        {p.sLabel9, "Shift_filter"},
        {p.sLabel4, "Integral_stop_time"},
        {p.sLabel16, "Zero_Continuous_integration"},
        {p.sLabel11, "Instrument_communication_settings"},
        {p.sLabel14, "Baudrate"},
        {p.sLabel12, "Slave_Address"},
        {p.sLabel13, "This_setting_can_only_mount_a_single_instrument_on_BUS"},
        {p.sButton9, "Write"},
        {p.sButton10, "Scan_Slave_Settings"},
        {p.sLabel1, "Current_Slave_BaudRate"},
        {p.sLabel3, "Current_slave_address"},
        {p.sButton3, "Default"},
        {p.sButton1, "Read_from_instrument"},
        {p.sButton2, "Saved_to_instrument  "},
    };
    // Keys are looked up exactly as written, trailing spaces included, so they must match the
    // language file's keys character for character.
    for (const auto& [control, key] : instrument) control->SetCaption(read("Options", key) + two);
    p.NotSynchronisedText = read("Options", "Status_Not_synchronized_with_the_instrument") + two;
    // The page's status and the status bar's texts say what they said, in
    // the new language; panel 0 is made wide enough for its longest text.
    const StatusTexts after = CurrentStatusTexts();
    // Only sLabel42 and the status bar panels are translated back this way. Other captions are
    // simply set anew above.
    p.sLabel42->SetCaption(InOtherLanguage(p.sLabel42->Caption(), before, after));
    for (int i = 0; i < f.sStatusBar1->Panels().Count(); ++i)
        f.SetPanelText(i, InOtherLanguage(f.PanelText(i), before, after));
    // The panel width is fitted to the longest of nine texts: the not-synchronised text plus these
    // eight dialog entries. A new link-state text must be added here or it may be clipped.
    std::vector<std::string> linkTexts = {p.NotSynchronisedText};
    for (int entry : {1, 4, 5, 21, 27, 28, 29, 30}) linkTexts.push_back(dString[static_cast<size_t>(entry)]);
    f.FitLinkStatePanel(linkTexts);

    // Hints of the measure and record tabs' buttons.
    const std::pair<int, int> hints[] = {{22, 0}, {21, 1}, {20, 2}, {19, 3}, {7, 4},   {9, 5},   {23, 6},  {6, 7},  {4, 8},
                                         {8, 9},  {10, 0}, {11, 1}, {16, 2}, {18, 3}, {24, 11}, {25, 12}, {26, 13}, {17, 14}};
    for (const auto& [button, entry] : hints)
        f.sSpeedButton[static_cast<size_t>(button)]->SetHint(hString[static_cast<size_t>(entry)]);
}

}  // namespace ovindra
