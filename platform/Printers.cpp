#include "platform/Printers.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/ControlsPrivate.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/GraphicsPrivate.h"

namespace platform {

// ---------------------------------------------------------------------------
// TPrinter

// The toolkit printer holds what the printer-setup dialog chose; it never
// prints itself. Each document is drawn on a device of its own, made at
// BeginDoc from those settings and dropped at EndDoc or Abort, so that a
// document that failed leaves nothing behind for the next one (the toolkit's
// PDF engine keeps a failed write in its stream for good and goes on writing
// nothing).
struct TPrinter::Impl {
    std::unique_ptr<QPrinter> printer;
    QPainter painter;

    // The document in progress: a PDF drawn into memory and written into its
    // file at the end through the file layer (a file that cannot be written
    // keeps what it held), or a job on a printer.
    std::string pdfFile;
    std::unique_ptr<QBuffer> pdfBytes;
    std::unique_ptr<QPdfWriter> pdf;
    std::unique_ptr<QPrinter> job;

    QPrinter& Get()
    {
        if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        return *printer;
    }
    void DropDocument()
    {
        pdf.reset();
        pdfBytes.reset();
        pdfFile.clear();
        job.reset();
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
    FImpl->DropDocument();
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

namespace {

// A printer job with the settings the printer-setup dialog left on settings.
std::unique_ptr<QPrinter> NewJob(QPrinter& settings)
{
    auto job = std::make_unique<QPrinter>(QPrinter::HighResolution);
    job->setOutputFormat(QPrinter::NativeFormat);
    job->setPrinterName(settings.printerName());
    job->setResolution(settings.resolution());
    job->setPageLayout(settings.pageLayout());
    job->setCopyCount(settings.copyCount());
    job->setCollateCopies(settings.collateCopies());
    job->setDuplex(settings.duplex());
    job->setColorMode(settings.colorMode());
    job->setPageOrder(settings.pageOrder());
    job->setPrintRange(settings.printRange());
    job->setFromTo(settings.fromPage(), settings.toPage());
    job->setDocName(settings.docName());
    job->setCreator(settings.creator());
    job->setFullPage(false);
    // The printer's own options (the CUPS dialog's page), kept by the CUPS
    // engine under this key.
    constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    const QVariant options = settings.printEngine()->property(kCupsOptions);
    if (options.isValid()) job->printEngine()->setProperty(kCupsOptions, options);
    return job;
}

}  // namespace

void TPrinter::BeginDoc()
{
    if (FPrinting) throw EPrinter("Printing in progress");
    QPrinter& p = FImpl->Get();
    p.setDocName(QString::fromStdString(FTitle));
    p.setFullPage(false);

    // Every document starts with the canvas as new: no pen, brush or font
    // of the last one reaches it.
    FCanvas.Pen() = TPen();
    FCanvas.Brush() = TBrush();
    FCanvas.Font() = TFont();
    FCanvas.SetPenPos(TPoint{0, 0});
    FCanvas.SetBackgroundMode(bkOpaque);

    QPaintDevice* device = nullptr;
    if (p.outputFormat() == QPrinter::PdfFormat) {
        // A name that is no file (a folder, a device, a pipe) fails before
        // anything is drawn; the file itself is written whole at the end.
        const std::string file = p.outputFileName().toStdString();
        if (const int err = WriteTargetError(file); err != 0) throw EPrinter(InOutErrorMessage(err, file));
        FImpl->pdfFile = file;
        FImpl->pdfBytes = std::make_unique<QBuffer>();
        FImpl->pdfBytes->open(QIODevice::WriteOnly);
        FImpl->pdf = std::make_unique<QPdfWriter>(FImpl->pdfBytes.get());
        FImpl->pdf->setResolution(p.resolution());
        FImpl->pdf->setPageLayout(p.pageLayout());
        FImpl->pdf->setTitle(p.docName());
        FImpl->pdf->setCreator(p.creator());
        device = FImpl->pdf.get();
    } else {
        if (QPrinterInfo::availablePrinterNames().isEmpty()) throw EPrinter("There is no printer to print on");
        FImpl->job = NewJob(p);
        device = FImpl->job.get();
    }
    if (!FImpl->painter.begin(device)) {
        FImpl->DropDocument();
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
    const bool started = FImpl->pdf ? FImpl->pdf->newPage() : FImpl->job->newPage();
    if (!started) throw EPrinter("The printer could not start a new page");
    ++FPageNumber;
}

void TPrinter::EndDoc()
{
    if (!FPrinting) throw EPrinter("Printing not in progress");
    UnbindCanvas(FCanvas);
    FPrinting = false;
    FPageNumber = 0;
    const bool ended = FImpl->painter.end();
    // The document is dropped whatever happens below.
    struct Drop {
        Impl& d;
        ~Drop() { d.DropDocument(); }
    } drop{*FImpl};
    if (!ended) throw EPrinter("The printer could not finish the document");
    if (FImpl->pdf) {
        FImpl->pdf.reset();  // writes the document's end
        const QByteArray& bytes = FImpl->pdfBytes->data();
        const int err = ReplaceFile(FImpl->pdfFile, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        if (err != 0) throw EPrinter(InOutErrorMessage(err, FImpl->pdfFile));
    }
}

void TPrinter::Abort()
{
    if (!FPrinting) return;
    UnbindCanvas(FCanvas);
    if (FImpl->job) FImpl->job->abort();
    FImpl->painter.end();
    FImpl->DropDocument();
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
