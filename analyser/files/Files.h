#pragma once
// The analyser's measurement (".qvm") and record (".qvr") files, the choice
// of a name to save under, and the pause of the instrument link around
// lengthy work.
#include <string>

namespace platform {
class TSaveDialog;
}

namespace ovindra {

class TForm1;

// Shows the save dialog. A chosen name that does not end in ext (".qvm",
// ".qvr" or ".csv", letters in any case) gets ext appended and becomes the
// dialog's name; an existing file is overwritten only when the user says Yes.
// Returns false (and leaves fileName alone) when nothing is to be written.
bool ChooseSaveName(platform::TSaveDialog& dialog, const std::string& ext, std::string& fileName);

// On the instrument's USB port: PauseLink stops the keep-alive and the
// watchdog and tells the instrument to pause; ResumeLink starts the keep-alive,
// gives the watchdog back the state it had at the pause and tells the
// instrument to go on. On other ports both do nothing.
void PauseLink();
void ResumeLink();

// The link paused for the lifetime of a lengthy operation: the resume runs
// however the operation ends, also when a file or printer error ends it, so
// that the keep-alive and the watchdog are never left off.
class LinkPause {
public:
    LinkPause() { PauseLink(); }
    ~LinkPause() { ResumeLink(); }
    LinkPause(const LinkPause&) = delete;
    LinkPause& operator=(const LinkPause&) = delete;
};

// Read a file into Sampling_Data / RecordData and show it. A file that cannot
// be read raises EInOutError and changes nothing.
void OpenMeasurementFile(const std::string& fileName);
void OpenRecordFile(const std::string& fileName);

// Opens the file named on the program's command line, by its extension.
void OpenCommandLineFile();

// Default names and filters of the main window's file dialogs.
void SetUpFileDialogs(TForm1& form);

}  // namespace ovindra
