#include "platform/Printers.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/ControlsPrivate.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/GraphicsPrivate.h"

namespace platform {

// ---------------------------------------------------------------------------
// TPrinter

struct TPrinter::Impl {
    std::unique_ptr<QPrinter> printer;
    QPainter painter;

    QPrinter& Get()
    {
        if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        return *printer;
    }
};

namespace {
// PDF files are printed at the resolution of a good office printer.
constexpr int kPdfResolution = 600;
}  // namespace

TPrinter::TPrinter() : FImpl(std::make_unique<Impl>()) {}

TPrinter::~TPrinter()
{
    UnbindCanvas(FCanvas);
    if (FImpl->painter.isActive()) FImpl->painter.end();
}

void* TPrinter::NativePrinter() const { return &FImpl->Get(); }

int TPrinter::Resolution() const { return FImpl->Get().resolution(); }

int TPrinter::PageWidth() const
{
    QPrinter& p = FImpl->Get();
    return p.pageLayout().paintRectPixels(p.resolution()).width();
}

int TPrinter::PageHeight() const
{
    QPrinter& p = FImpl->Get();
    return p.pageLayout().paintRectPixels(p.resolution()).height();
}

TPrinterOrientation TPrinter::Orientation() const
{
    return FImpl->Get().pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation value)
{
    if (FPrinting) throw EPrinter("Printing in progress");
    FImpl->Get().setPageOrientation(value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

std::string TPrinter::PrinterName() const
{
    QPrinter& p = FImpl->Get();
    if (p.outputFormat() == QPrinter::PdfFormat) return p.outputFileName().toStdString();
    return p.printerName().toStdString();
}

void TPrinter::SetOutputFile(const std::string& pdfFile)
{
    if (FPrinting) throw EPrinter("Printing in progress");
    QPrinter& p = FImpl->Get();
    if (pdfFile.empty()) {
        p.setOutputFileName(QString());
        p.setOutputFormat(QPrinter::NativeFormat);
        return;
    }
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdfFile));
    p.setResolution(kPdfResolution);
}

void TPrinter::BeginDoc()
{
    if (FPrinting) throw EPrinter("Printing in progress");
    QPrinter& p = FImpl->Get();
    if (p.outputFormat() == QPrinter::NativeFormat && QPrinterInfo::availablePrinterNames().isEmpty())
        throw EPrinter("There is no printer to print on");
    p.setDocName(QString::fromStdString(FTitle));
    p.setFullPage(false);
    if (!FImpl->painter.begin(&p)) {
        const std::string where = PrinterName();
        throw EPrinter("The printer could not start the document" + (where.empty() ? std::string() : " on " + where));
    }
    FPrinting = true;
    FPageNumber = 1;
    BindCanvasPainter(FCanvas, &FImpl->painter, p.resolution());
}

void TPrinter::NewPage()
{
    if (!FPrinting) throw EPrinter("Printing not in progress");
    if (!FImpl->Get().newPage()) throw EPrinter("The printer could not start a new page");
    ++FPageNumber;
}

void TPrinter::EndDoc()
{
    if (!FPrinting) throw EPrinter("Printing not in progress");
    UnbindCanvas(FCanvas);
    FPrinting = false;
    FPageNumber = 0;
    if (!FImpl->painter.end()) throw EPrinter("The printer could not finish the document");
}

void TPrinter::Abort()
{
    if (!FPrinting) return;
    UnbindCanvas(FCanvas);
    FImpl->Get().abort();
    FImpl->painter.end();
    FPrinting = false;
    FPageNumber = 0;
}

TPrinter* Printer()
{
    static TPrinter* printer = new TPrinter;
    return printer;
}

// ---------------------------------------------------------------------------
// Dialogs

TPrinterSetupDialog::TPrinterSetupDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TPrinterSetupDialog::Execute()
{
    TPrinter* printer = Printer();
    if (printer->Printing()) throw EPrinter("Printing in progress");
    PrinterSetupRequest request;
    request.Owner = Owner();
    request.NativePrinter = printer->NativePrinter();
    const bool chosen = CurrentResponder().PrinterSetup(request);
    ForgetStaleHover();
    if (!chosen) return false;
    if (!request.OutputFileName.empty()) printer->SetOutputFile(request.OutputFileName);
    return true;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TOpenDialog::Execute()
{
    FileDialogRequest request;
    request.Save = FSave;
    request.Title = FTitle;
    request.Filter = FFilter;
    request.FilterIndex = FFilterIndex;
    request.InitialDir = FInitialDir;
    request.FileName = FFileName;
    request.Owner = Owner();
    const bool chosen = CurrentResponder().FileDialog(request);
    ForgetStaleHover();
    if (!chosen) return false;
    std::string name = request.FileName;
    if (!FDefaultExt.empty() && !name.empty() && QFileInfo(QString::fromStdString(name)).suffix().isEmpty()) {
        std::string ext = FDefaultExt;
        if (ext.front() == '.') ext.erase(0, 1);
        name += "." + ext;
    }
    FFileName = name;
    return true;
}

TSaveDialog::TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) { FSave = true; }

}  // namespace platform
