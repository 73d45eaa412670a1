#pragma once
// The recorder's folder and its files, and the language texts of the three
// windows (Simplified Chinese, Traditional Chinese, English or the system's
// language), chosen in SysSet.ini and applied at start and from the Language
// menu.
#include <array>
#include <string>

#include "platform/Forms.h"

namespace rekvar {

// The folder of SysSet.ini and the data files, and SysSet.ini itself.
using platform::ProgramFolder;
using platform::SetProgramFolder;
using platform::SettingsFileName;

// Messages (0 to 31 loaded; 21 is shown while the port search runs) and
// hints (0 to 9 loaded) of the chosen language.
extern std::array<std::string, 51> dString;
extern std::array<std::string, 51> hString;

// The start's first step: a missing SysSet.ini is laid down with the settings
// shipped with the program (data/Rekvar/SysSet.ini), so that a first start and
// a start after the file was deleted are the same.
void LayDownFirstStartSettings();

// 0 Simplified Chinese, 1 Traditional Chinese, 2 English, 3 the system's.
int LanguageChoice();
// The language file of a choice, relative to the program folder.
std::string LanguageFile(int choice);
// Reads the choice and applies its texts to the three windows.
void LoadLanguageTexts();
class TForm1;
// The program's start: SysSet.ini laid down when missing, the run-time texts
// of the chosen language read, the main window, the serial port dialog and
// the record settings dialog made in that order, then their captions set.
void CreateForms(TForm1*& form);

// The texts the recorder writes at run time besides those of the windows
// (section Message of the language file), in the chosen language; English
// until a language is loaded and where the file lacks one. Blanks around a
// text are the caller's.
enum class Message {
    RowsNotSaved,         // "Rows not saved:", the count follows
    CloseUnsaved,         // the close question while rows are not saved
    CloseUnsavedCaption,  // its caption
    WrittenAnew,          // the record file was written anew: the name follows
    WrittenAnewSecondName,  // the same, as the file was given a second name
    InvalidRecordFile,    // a file that is no record file
    SlaveAddress,         // a slave address out of range; %s is the channel
};
const std::string& MessageText(Message m);

}  // namespace rekvar
