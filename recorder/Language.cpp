// The program folder and the language texts of the three windows.
#include "recorder/Language.h"

#include "FirstStartSettings.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/ReasonTexts.h"
#include "platform/SysUtils.h"
#include "recorder/Unit1.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"

namespace rekvar {

using namespace platform;

// Only D0..D31 and Hint0..Hint9 are read, so the remaining slots stay empty strings.
std::array<std::string, 51> dString;
std::array<std::string, 51> hString;

namespace {

// key is looked up in section Message of the language file; english is both the start value and
// the fallback when the key is absent.
struct KeyedText {
    const char* key;
    const char* english;
};

// In the order of Message.
constexpr KeyedText kMessages[] = {
    {"Rows_not_saved", "Rows not saved:"},
    {"Close_unsaved", "Rows not saved will be lost. Close anyway?"},
    {"Close_unsaved_caption", "Rows not saved"},
    {"Written_anew", "The record file was moved, deleted or replaced; the whole recording was written anew:"},
    {"Written_anew_second_name",
     "The record file was given a second name; the whole recording was written anew into a file of its own:"},
    {"Invalid_record_file", "Invalid record file!"},
    {"Slave_address", "Channel %s: the slave address must be a whole number from 1 to 247."},
};

// Starts in English so MessageText gives text before any language file is read; the array size
// follows kMessages, so each enumerator has a slot.
std::array<std::string, std::size(kMessages)> Messages = [] {
    std::array<std::string, std::size(kMessages)> texts;
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = kMessages[i].english;
    return texts;
}();

}  // namespace

// The enumerator's value is the index, so the order of Message must match kMessages.
const std::string& MessageText(Message m) { return Messages[static_cast<size_t>(m)]; }

void LayDownFirstStartSettings() { LayDownSettings(SettingsFileName(), embedded::kText); }

// Example: stored 3 on a 1028 system gives 1; stored 7 or -1 gives 2 (English); a missing key
// reads as 2.
int LanguageChoice()
{
    const int id = GetSystemDefaultLangID();
    // 2052 maps to 0, 1028 and 3076 to 1, every other ID to 2, matching the stored choices.
    const int system = id == 2052 ? 0 : (id == 1028 || id == 3076) ? 1 : 2;
    const int stored = TIniFile(SettingsFileName()).ReadInteger("Language", "Language", 2);
    if (stored == 3) return system;
    return stored >= 0 && stored <= 2 ? stored : 2;
}

std::string LanguageFile(int choice)
{
    static const char* const files[] = {"Language\\Language_CN.ini", "Language\\Language_TW.ini",
                                        "Language\\Language_EN.ini"};
    // Out-of-range choices fall back to the English file; choice 3 would too, so callers pass
    // LanguageChoice's result, which is 0..2.
    return files[choice >= 0 && choice <= 2 ? choice : 2];
}

namespace {

// Reads the choice anew on each call, so a choice written by ChooseLanguage takes effect at the
// next load.
TIniFile LanguageTexts() { return TIniFile(ProgramFolder() + NativePath(LanguageFile(LanguageChoice()))); }

// A missing key gives def, which is "2" unless the caller passes an English fallback.
std::string Text(const TIniFile& lang, const char* section, const std::string& key, const char* def = "2")
{
    return lang.ReadString(section, key, def);
}

// The texts the program says at run time: messages, hints and the reasons of
// the desktop layer's errors.
void ReadRunTimeTexts(const TIniFile& lang)
{
    // Two blanks are appended to every dialog and hint text.
    for (int n = 0; n <= 31; ++n) dString[static_cast<size_t>(n)] = Text(lang, "Dialog", "D" + std::to_string(n)) + "  ";
    for (int n = 0; n <= 9; ++n) hString[static_cast<size_t>(n)] = Text(lang, "Hint", "Hint" + std::to_string(n)) + "  ";
    // A key absent from the file keeps its English text.
    for (size_t i = 0; i < Messages.size(); ++i)
        Messages[i] = Text(lang, "Message", kMessages[i].key, kMessages[i].english);
    // Reason texts come from the same file, so they follow the same choice.
    ReadReasonTexts(lang);
}

// The captions of the three windows (those made so far).
void ApplyCaptions(const TIniFile& lang)
{
    // Same fallback of "2" as Text unless a default is given.
    auto read = [&](const char* section, const std::string& key, const char* def = "2") {
        return Text(lang, section, key, def);
    };
    // Three blanks on each side, like the tab captions CreatePages sets.
    auto framed = [&](const char* section, const char* key) { return "   " + read(section, key) + "   "; };
    // Each window is checked because ApplyCaptions also runs from the Language menu, and a window
    // not yet made is skipped.
    if (TForm1* f = Form1) {
        f->File1->SetCaption(read("Menu", "File", "File"));
        f->Options1->SetCaption(read("Menu", "Options", "File"));
        f->Run1->SetCaption(read("Menu", "Run", "File"));
        f->About1->SetCaption(read("Menu", "About", "File"));
        f->NEW1->SetCaption(read("file", "new"));
        f->Open1->SetCaption(read("File", "open"));
        f->ExportExcel1->SetCaption(read("File", "Export"));
        f->exit1->SetCaption(read("File", "Exit"));
        f->CommPort1->SetCaption(read("Options", "Com_Port"));
        f->RecordSet1->SetCaption(read("Options", "record"));
        f->Singlesampling1->SetCaption(read("Measure", "Single_Test"));
        f->Continuoussampling1->SetCaption(read("Measure", "Continuous_Test"));
        f->N3->SetCaption(read("Measure", "Stop_Test"));
        f->Startrecording1->SetCaption(read("Measure", "Start_Recording"));
        f->Stoprecording1->SetCaption(read("Measure", "Stop_Recording"));
        f->SeCustomTabSheet1->SetCaption(framed("Form", "Panel"));
        f->SeCustomTabSheet2->SetCaption(framed("Form", "Record"));
        f->SeCustomTabSheet3->SetCaption(framed("Form", "Open_Record"));
        f->GroupBox2->SetCaption(framed("Form", "Record_Wave"));
        f->GroupBox4->SetCaption(framed("Form", "Record_Wave"));
        f->GroupBox1->SetCaption(framed("Form", "Parameters"));
        f->GroupBox3->SetCaption(framed("Form", "Parameters"));
        // Labels 85 to 88 take date, time, date, time: one pair for each record view.
        const char* dateTime[] = {"Data", "Time", "Data", "Time"};
        for (int k = 0; k < 4; ++k)
            if (TLabel* l = f->Label[static_cast<size_t>(85 + k)]) l->SetCaption(read("Form", dateTime[k]));
    }
    if (TRecSetForm* r = RecSetForm) {
        r->SetCaption(read("Form", "Record_Setting"));
        r->GroupBox1->SetCaption(read("Form", "Sampling_Settings"));
        r->Label13->SetCaption(read("Form", "Slave_address"));
        r->Label14->SetCaption(read("Form", "Register_address"));
        r->Label2->SetCaption(read("Form", "Place_name"));
        r->Label3->SetCaption(read("Form", "Unit"));
        r->GroupBox2->SetCaption(read("Form", "Sample_step"));
        r->GroupBox3->SetCaption(read("Form", "Save_step"));
        r->RadioGroup1->SetCaption(read("Form", "Mode"));
        // Items 0 and 1 of the mode radio group.
        r->RadioGroup1->Items().SetStrings(0, read("Form", "Single_Slave_Mode"));
        r->RadioGroup1->Items().SetStrings(1, read("Form", "Bus_Mode"));
    }
    if (TCommForm* c = CommForm) {
        c->GroupBox1->SetCaption(read("Form", "BaudRate"));
        c->RadioGroup1->SetCaption(read("Form", "PortNumber"));
        c->Button1->SetCaption(read("Form", "Search_again"));
    }
}


}  // namespace

void LoadLanguageTexts()
{
    // Run-time texts first, then captions, from one opened file.
    const TIniFile lang = LanguageTexts();
    ReadRunTimeTexts(lang);
    ApplyCaptions(lang);
}

void CreateForms(TForm1*& form)
{
    // SysSet.ini must exist before LanguageTexts reads the choice from it.
    LayDownFirstStartSettings();
    // The windows' creation may already speak: a record file named on the
    // command line that is none, a port that cannot be opened.
    const TIniFile lang = LanguageTexts();
    // Read before the windows exist, since their creation may already show messages.
    ReadRunTimeTexts(lang);
    Application->CreateForm(form);
    Application->CreateForm(CommForm);
    Application->CreateForm(RecSetForm);
    // Captions only after all three windows exist, so none is skipped.
    ApplyCaptions(lang);
}

namespace {
void ChooseLanguage(int choice)
{
    // Written first because LoadLanguageTexts reads the choice back from SysSet.ini.
    TIniFile(SettingsFileName()).WriteString("Language", "Language", IntToStr(choice));
    LoadLanguageTexts();
}
}  // namespace

void TForm1::Chinese1Click(TObject* Sender) { ChooseLanguage(0); }
void TForm1::ChineseTraditional1Click(TObject* Sender) { ChooseLanguage(1); }
void TForm1::English1Click(TObject* Sender) { ChooseLanguage(2); }
// Auto stores 3, which LanguageChoice turns into the system language at every load.
void TForm1::Auto1Click(TObject* Sender) { ChooseLanguage(3); }

}  // namespace rekvar
