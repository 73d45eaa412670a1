#pragma once
// Start-up initialisation, page switching, the measurement page's layout and
// the language texts of the main window and its settings pages.
#include <functional>
#include <optional>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Forms.h"

#include "analyser/settings/SettingsRecords.h"

namespace ovindra {

void Initialize_Variable();
// Shows the page that the menu fields of the given display record name.
void Feed(DisplayControlType Display);
void Initialize_Test_Form();
void InitMform();
// Loads the texts of the language stored in SysSet.ini.
void LoadLanguage();
// The start's first step: a missing SysSet.ini is laid down with the settings
// shipped with the program (data/Ovindra/SysSet.ini), so that a first start
// and a start after the file was deleted are the same.
void LayDownFirstStartSettings();
// Runs change (a control change whose event writes the settings); a settings
// write it cannot make is kept in refused (the first one only) instead of
// ending the caller, which says it when its own work is done.
void KeepRefusedWrite(std::optional<platform::EIniFileException>& refused, const std::function<void()>& change);

// The folder of SysSet.ini and the data files, and SysSet.ini itself.
using platform::ProgramFolder;
using platform::SetProgramFolder;
using platform::SettingsFileName;

}  // namespace ovindra
