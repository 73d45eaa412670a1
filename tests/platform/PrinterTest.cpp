// Printing through a scripted printer-setup answer into a PDF file, printer
// failures, and the file dialogs through the modal seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include <sys/stat.h>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Printers.h"
#include "tests/platform/SpecialFiles.h"
#include "tests/support/TestSupport.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
    return out;
}

fs::path TempDir()
{
    const fs::path dir = fs::temp_directory_path() / ("printer-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

}  // namespace

TEST(Printer, PrintsAOnePagePdfChosenInThePrinterSetup)
{
    const fs::path dir = TempDir();
    const std::string pdf = (dir / "report.pdf").string();
    testsupport::ScriptedResponder responder;
    responder.PrinterAnswers.push_back(pdf);

    TPrinterSetupDialog setup(nullptr);
    ASSERT_TRUE(setup.Execute());
    ASSERT_EQ(responder.PrinterDialogs.size(), 1u);
    EXPECT_EQ(responder.PrinterDialogs[0].NativePrinter, Printer()->NativePrinter());

    TPrinter* printer = Printer();
    printer->SetTitle("Power Analysis Report");
    printer->BeginDoc();
    EXPECT_TRUE(printer->Printing());
    const int pw = printer->PageWidth();
    const int ph = printer->PageHeight();
    EXPECT_GT(pw, 4000);  // A4 or Letter at 600 dpi
    EXPECT_GT(ph, pw);
    TCanvas& c = printer->Canvas();
    EXPECT_EQ(c.PixelsPerInch(), 600);
    c.Font().SetName("Verdana");
    c.Font().SetSize(16);
    EXPECT_EQ(c.Font().Height(), -133);
    c.TextOut(pw / 18, ph / 26, "Power Analysis Report");
    c.Font().SetSize(8);
    c.Pen().SetWidth(ph / 1000);
    c.MoveTo(pw / 18, ph / 10);
    c.LineTo(pw - pw / 18, ph / 10);
    c.Brush().SetColor(clBlue);
    c.FillRect(Rect(pw / 18, ph / 8, pw / 9, ph / 7));
    c.Font().SetOrientation(2700);
    c.TextOut(pw / 2, ph / 3, "Voltage");
    c.Font().SetOrientation(0);
    printer->EndDoc();
    EXPECT_FALSE(printer->Printing());

    ASSERT_TRUE(fs::exists(pdf));
    const std::string info = Output("pdfinfo '" + pdf + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 1) << info;
    const std::string text = Output("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("Power Analysis Report"), std::string::npos) << text;
    EXPECT_NE(text.find("Voltage"), std::string::npos) << text;
    EXPECT_NE(info.find("Power Analysis Report"), std::string::npos);  // the title
    fs::remove_all(dir);
}

TEST(Printer, CancelAndFailuresRaiseThePrinterError)
{
    testsupport::ScriptedResponder responder;
    TPrinterSetupDialog setup(nullptr);
    EXPECT_FALSE(setup.Execute());  // cancelled: nothing changes

    TPrinter* printer = Printer();
    EXPECT_THROW(printer->EndDoc(), EPrinter);

    // A folder as the PDF file fails before anything is drawn.
    const fs::path dir = TempDir();
    responder.PrinterAnswers.push_back(dir.string());
    ASSERT_TRUE(setup.Execute());
    EXPECT_THROW(printer->BeginDoc(), EPrinter);
    EXPECT_FALSE(printer->Printing());

    responder.PrinterAnswers.push_back((dir / "twice.pdf").string());
    ASSERT_TRUE(setup.Execute());
    printer->BeginDoc();
    EXPECT_THROW(printer->BeginDoc(), EPrinter);
    EXPECT_THROW(setup.Execute(), EPrinter);
    printer->EndDoc();
    fs::remove_all(dir);
}

namespace {

// A one-page document with a line of text into the PDF file chosen last.
void PrintLine(TPrinter& printer, const std::string& text)
{
    printer.SetTitle(text);
    printer.BeginDoc();
    printer.Canvas().Font().SetName("Verdana");
    printer.Canvas().Font().SetSize(12);
    printer.Canvas().TextOut(printer.PageWidth() / 18, printer.PageHeight() / 26, text);
    printer.EndDoc();
}

// What a failed save of the file says.
std::string SaveError(const std::string& file)
{
    try {
        TBinaryFile f(file, TBinaryFile::Mode::Create);
    } catch (const EInOutError& e) {
        return e.Message;
    }
    return "no error";
}

}  // namespace

// A PDF file that cannot be written fails with the file's error, as a save of
// it would, keeps what it held, and the next document prints whole: the
// printer keeps nothing of the failed one.
TEST(Printer, AFileThatCannotBeWrittenFailsWithItsCauseAndTheNextDocumentPrints)
{
    const fs::path dir = TempDir();
    fs::create_directories(dir / "a-folder");
    ASSERT_EQ(::mkfifo((dir / "a-pipe").c_str(), 0666), 0);
    testsupport::ScriptedResponder responder;
    TPrinterSetupDialog setup(nullptr);
    TPrinter& printer = *Printer();

    struct Case {
        const char* what;
        std::string file;
        std::string message;  // "": as a save of the file says
        bool diskFull = false;
    } cases[] = {
        {"missing folder", (dir / "missing" / "report.pdf").string(), ""},
        {"a folder", (dir / "a-folder").string(), ""},
        {"a pipe", (dir / "a-pipe").string(), ""},
        {"full disk", (dir / "full.pdf").string(), "Disk full: " + (dir / "full.pdf").string(), true},
    };
    int n = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.message.empty()) c.message = SaveError(c.file);
        EXPECT_NE(c.message.find(c.file), std::string::npos) << c.message;

        responder.PrinterAnswers.push_back(c.file);
        ASSERT_TRUE(setup.Execute());
        if (c.diskFull) {
            std::ofstream(c.file) << "the last report";
            FailWritesAfter(2000, ENOSPC);
        }
        try {
            PrintLine(printer, "Failed document");
            ADD_FAILURE() << "no error";
        } catch (const EPrinter& e) {
            EXPECT_EQ(e.Message, c.message);
        }
        StopFailingWrites();
        EXPECT_FALSE(printer.Printing());
        if (c.diskFull) {  // the file keeps what it held
            std::ifstream in(c.file);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the last report");
        }

        const std::string good = (dir / ("good" + std::to_string(++n) + ".pdf")).string();
        responder.PrinterAnswers.push_back(good);
        ASSERT_TRUE(setup.Execute());
        PrintLine(printer, "Second document " + std::to_string(n));
        EXPECT_NE(Output("pdftotext '" + good + "' -").find("Second document " + std::to_string(n)), std::string::npos);
        EXPECT_NE(Output("pdfinfo '" + good + "'").find("Pages:"), std::string::npos);
    }
    fs::remove_all(dir);
}

// A pipe's reader for a faulty dialog that opened the pipe for writing and
// waits for one: after a while it reads once, so that the fault fails the
// test instead of holding it.
class PipeRescue {
public:
    explicit PipeRescue(const std::string& pipe)
        : FThread([this, pipe] {
              std::unique_lock<std::mutex> lock(FMutex);
              if (FWake.wait_for(lock, std::chrono::seconds(10), [this] { return FDone; })) return;
              const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) ::close(fd);
          })
    {
    }
    ~PipeRescue()
    {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }

private:
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread;
};

// The toolkit's own print dialog, as a user answers it: OK with the file the
// printer prints into, then whatever box comes is read and closed, then
// Cancel. A pipe or a device is refused in words and never opened, and the
// dialog stays for another choice.
TEST(Printer, TheToolkitsPrintDialogRefusesANameThatIsNoFileWithoutOpeningIt)
{
    QTemporaryDir dir;
    TPrinterSetupDialog setup(nullptr);
    for (const auto& [label, path] : platformtest::SpecialNames(dir)) {
        if (label == "folder") continue;  // the dialog refuses a folder itself
        SCOPED_TRACE(label);
        const std::string before = platformtest::Identity(path);
        platformtest::OpenWatch watch;
        ASSERT_TRUE(watch.Watch(path));
        Printer()->SetOutputFile(path);
        const PipeRescue rescue(path);
        std::vector<std::string> boxes;
        int printPresses = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            } else if (auto* dialog = qobject_cast<QPrintDialog*>(modal)) {
                // Pressed from the loop, not inside this tick: a box the
                // press opens runs a loop in which this timer goes on.
                if (printPresses++ == 0)
                    QMetaObject::invokeMethod(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                                              &QPushButton::click, Qt::QueuedConnection);
                else
                    dialog->reject();
            }
        });
        user.start(20);
        EXPECT_FALSE(setup.Execute());
        EXPECT_EQ(boxes, std::vector<std::string>{"File access denied: " + path});
        EXPECT_EQ(watch.Opens(), 0);
        EXPECT_EQ(platformtest::Identity(path), before);
    }
}

// Each document starts with the canvas's pen, brush and font as new.
TEST(Printer, EachDocumentStartsWithAFreshCanvas)
{
    const fs::path dir = TempDir();
    testsupport::ScriptedResponder responder;
    TPrinterSetupDialog setup(nullptr);
    TPrinter& printer = *Printer();
    responder.PrinterAnswers.push_back((dir / "first.pdf").string());
    ASSERT_TRUE(setup.Execute());
    printer.BeginDoc();
    TCanvas& c = printer.Canvas();
    const TFont fresh(c.Font());
    const TPen pen(c.Pen());
    const TBrush brush(c.Brush());
    c.Font().SetStyle({fsBold, fsItalic});
    c.Font().SetOrientation(2700);
    c.Font().SetSize(30);
    c.Pen().SetWidth(9);
    c.Pen().SetStyle(psDot);
    c.Brush().SetColor(clBlue);
    c.SetBackgroundMode(bkTransparent);
    c.TextOut(100, 100, "First");
    printer.EndDoc();

    printer.BeginDoc();
    EXPECT_TRUE(c.Font() == fresh);
    EXPECT_TRUE(c.Font().Style().Empty());
    EXPECT_EQ(c.Pen().Width(), pen.Width());
    EXPECT_EQ(c.Pen().Style(), pen.Style());
    EXPECT_EQ(c.Brush().Color(), brush.Color());
    EXPECT_EQ(c.BackgroundMode(), bkOpaque);
    printer.EndDoc();
    fs::remove_all(dir);
}

TEST(FileDialogs, GoThroughTheSeamAndKeepTheFileName)
{
    testsupport::ScriptedResponder responder;
    TComponent owner(nullptr);
    TSaveDialog save(&owner);
    save.SetTitle("New Record");
    save.SetFilter("CSV File(*.csv)|*.csv|所有文件(*.*)|*.*");
    save.SetFileName("Record");
    responder.FileAnswers.push_back("/tmp/Record.csv");
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName(), "/tmp/Record.csv");
    ASSERT_EQ(responder.FileDialogs.size(), 1u);
    const auto& asked = responder.FileDialogs[0];
    EXPECT_TRUE(asked.Save);
    EXPECT_EQ(asked.Title, "New Record");
    EXPECT_EQ(asked.Filter, "CSV File(*.csv)|*.csv|所有文件(*.*)|*.*");
    EXPECT_EQ(asked.FileName, "Record");
    EXPECT_EQ(asked.Owner, &owner);

    // Cancelled: false, and the name stays; the next use starts from it.
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName(), "/tmp/Record.csv");
    EXPECT_EQ(responder.FileDialogs[1].FileName, "/tmp/Record.csv");

    TOpenDialog open(nullptr);
    open.SetDefaultExt("qvr");
    responder.FileAnswers.push_back("/data/RecordFile");
    ASSERT_TRUE(open.Execute());
    EXPECT_FALSE(responder.FileDialogs[2].Save);
    EXPECT_EQ(open.FileName(), "/data/RecordFile.qvr");
}
