#pragma once
// Start-up initialisation, page switching, the measurement page's layout and
// the language texts of the main window and its settings pages.
#include <string>

#include "analyser/settings/SettingsRecords.h"

namespace ovindra {

void Initialize_Variable();
// Shows the page that the menu fields of the given display record name.
void Feed(DisplayControlType Display);
void Initialize_Test_Form();
void InitMform();
// Loads the texts of the language stored in SysSet.ini.
void LoadLanguage();

// The folder of SysSet.ini and Language: the executable's, unless a test
// names another.
std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);
// The program's settings file.
std::string SettingsFileName();

}  // namespace ovindra
