#pragma once
// The printer and the file and printer-setup dialogs. The dialogs go through
// the modal seam (Dialogs.h), so tests answer them with a script; a scripted
// printer-setup answer may name a PDF file, which the printer then prints into.
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Graphics.h"

namespace platform {

enum TPrinterOrientation { poPortrait, poLandscape };

// The printer: a CUPS printer or a PDF file chosen in the printer-setup
// dialog (the system's default printer until then). PageWidth and PageHeight
// are the printable area in device pixels, whose top-left is the canvas's
// origin; the canvas works at the printer's resolution (Font.Size converts at
// its dpi). Each document starts from a clean state: a new canvas pen, brush
// and font, and a device of its own. A PDF file is written whole at EndDoc
// through the file layer (one that cannot be written keeps what it held); a
// failure raises EPrinter, for a file with the file's error text ("Disk full:
// <file>"), and the next document prints as if it never happened.
class TPrinter : public TObject {
public:
    TPrinter();
    ~TPrinter() override;
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& value) { FTitle = value; }
    void BeginDoc();
    void EndDoc();
    void NewPage();
    void Abort();
    bool Printing() const { return FPrinting; }
    int PageNumber() const { return FPageNumber; }
    TCanvas& Canvas() { return FCanvas; }
    int PageWidth() const;
    int PageHeight() const;
    int Resolution() const;
    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation value);
    // The printer's name, or the PDF file printed into.
    std::string PrinterName() const;
    // Prints into a PDF file from now on ("" returns to the system's printer).
    void SetOutputFile(const std::string& pdfFile);
    // The toolkit printer (a QPrinter*).
    void* NativePrinter() const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    TCanvas FCanvas;
    std::string FTitle;
    bool FPrinting = false;
    int FPageNumber = 0;
};

// The program's printer, made when first used.
TPrinter* Printer();

// The toolkit's printer dialog: printer (or PDF file), paper and orientation
// of the program's printer. Execute returns false when cancelled.
class TPrinterSetupDialog : public TComponent {
public:
    explicit TPrinterSetupDialog(TComponent* AOwner);
    bool Execute();
};

// File dialogs. FileName is kept between uses; Filter is "text|pattern|text|
// pattern" (patterns separated by ";"); FilterIndex counts from 1. A save
// dialog asks nothing about existing files: the programs ask themselves.
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner);
    bool Execute();

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& value) { FFileName = value; }
    const std::string& Filter() const { return FFilter; }
    void SetFilter(const std::string& value) { FFilter = value; }
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int value) { FFilterIndex = value; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& value) { FTitle = value; }
    const std::string& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& value) { FInitialDir = value; }
    // Added to a chosen name without an extension.
    const std::string& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const std::string& value) { FDefaultExt = value; }

protected:
    bool FSave = false;

private:
    std::string FFileName;
    std::string FFilter;
    int FFilterIndex = 1;
    std::string FTitle;
    std::string FInitialDir;
    std::string FDefaultExt;
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* AOwner);
};

}  // namespace platform
