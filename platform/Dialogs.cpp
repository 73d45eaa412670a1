/*
 * Message boxes, file dialogs and printer setup all go through a Responder. CurrentResponder gives
 * the installed one, or else RealResponder, which builds toolkit dialogs from the request structs
 * and turns the toolkit's answers back into the ID codes. MessageBox and ShowMessage fill a
 * request, ask the current responder and then call ForgetStaleHover, because a dialog may have
 * swallowed a leave event. OpenDocumentOrSayWhy checks a path before handing it to the desktop and
 * reports each failure through ShowMessage, so its boxes also go through the responder.
 */
#include "platform/Dialogs.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/ControlsPrivate.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"

namespace platform {

namespace {

// The owner's native handle is taken as its toolkit widget; a null owner gives a dialog with no
// parent.
QWidget* OwnerWidget(const TComponent* owner) { return owner ? static_cast<QWidget*>(owner->NativeHandle()) : nullptr; }

// "text|pattern;pattern|text|pattern" as the toolkit's "text (pattern pattern);;...".
QString ToolkitFilter(const std::string& filter, int index, QString* selected)
{
    // The list is read in pairs, so a last text with no patterns is dropped. Example:
    // "Text|*.txt;*.log|All|*" gives "Text (*.txt *.log);;All (*)", and index 2 selects "All (*)".
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
        // The index counts from 1, as i / 2 + 1. An index of 0 or past the last pair leaves
        // selected empty.
        if (i / 2 + 1 == index) *selected = out.back();
    }
    return out.join(QStringLiteral(";;"));
}

// The print dialog opens a file it is to print into when OK is pressed (to
// see that it can be written): a pipe there would hold the program until
// someone reads it, a device would be opened. Its OK goes first through a
// check that refuses, in words, any name that is there but no regular file;
// the dialog then stays open for another choice.
void RefuseFilesThatAreNoFiles(QPrintDialog& dialog)
{
    // If the dialog lacks either child, it is left as it is, with no extra check.
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!buttons || !file) return;
    // The dialog's own check of its fields, which then accepts.
    if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields()))) return;
    // The lambda captures the dialog by reference. This holds because &dialog is the context
    // object, so the connection goes away with the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, file] {
        const std::string name = file->text().toStdString();
        // The name is checked only while its field is enabled. A refused name returns without
        // going on to the dialog's own check, so nothing is accepted.
        if (file->isEnabled() && WriteTargetError(name) != 0) {
            QMessageBox::warning(&dialog, dialog.windowTitle(),
                                 QString::fromStdString(InOutErrorMessage(kNotARegularFile, name)));
            return;
        }
        QMetaObject::invokeMethod(&dialog, "_q_checkFields");
    });
}

class RealResponder : public Responder {
public:
    int MessageBox(const MessageBoxRequest& r) override
    {
        QMessageBox box(OwnerWidget(r.Owner));
        box.setWindowTitle(QString::fromStdString(r.Caption));
        QString text = QString::fromStdString(r.Text);
        // CRLF pairs and bare CRs both become LF. CRLF goes first so that it yields one break, not
        // two.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        box.setText(text);
        switch (r.Icon()) {
        case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        // The buttons in the order the flags name them.
        std::vector<QMessageBox::StandardButton> buttons;
        // Only the low four flag bits choose the buttons; any value not listed gets OK alone.
        switch (r.Buttons()) {
        case MB_OKCANCEL: buttons = {QMessageBox::Ok, QMessageBox::Cancel}; break;
        case MB_YESNO: buttons = {QMessageBox::Yes, QMessageBox::No}; break;
        case MB_YESNOCANCEL: buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
        default: buttons = {QMessageBox::Ok}; break;
        }
        QMessageBox::StandardButtons all;
        for (QMessageBox::StandardButton b : buttons) all |= b;
        box.setStandardButtons(all);
        // The default index is clamped to the last button. Example: MB_YESNO | MB_DEFBUTTON3 gives
        // index 2, clamped to 1, which is No.
        box.setDefaultButton(buttons[std::min<size_t>(r.DefaultButton(), buttons.size() - 1)]);
        // Without an owner the other windows stay usable: the box is shown
        // modeless and waited for in a loop of its own (exec would make it
        // modal for the whole application).
        int answer = 0;
        if (r.Owner) {
            answer = box.exec();
        } else {
            box.setWindowModality(Qt::NonModal);
            QEventLoop loop;
            QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
            box.show();
            loop.exec();
            answer = box.result();
        }
        switch (answer) {
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Cancel: return IDCANCEL;
        case QMessageBox::Ok: return IDOK;
        // Any other answer means the box closed without one of these buttons. A plain OK box
        // counts as OK; every other box counts as Cancel.
        default: return r.Buttons() == MB_OK ? IDOK : IDCANCEL;
        }
    }

    bool FileDialog(FileDialogRequest& r) override
    {
        QFileDialog dialog(OwnerWidget(r.Owner), QString::fromStdString(r.Title));
        dialog.setAcceptMode(r.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(r.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The toolkit dialog does not ask about overwriting an existing file.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        QString selected;
        const QString filter = ToolkitFilter(r.Filter, r.FilterIndex, &selected);
        if (!filter.isEmpty()) dialog.setNameFilter(filter);
        if (!selected.isEmpty()) dialog.selectNameFilter(selected);
        if (!r.InitialDir.empty()) dialog.setDirectory(QString::fromStdString(r.InitialDir));
        if (!r.FileName.empty()) dialog.selectFile(QString::fromStdString(r.FileName));
        // A cancelled dialog or an empty selection leaves r.FileName as it was. Otherwise only the
        // first selected file is returned.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        r.FileName = dialog.selectedFiles().front().toStdString();
        return true;
    }

    bool PrinterSetup(PrinterSetupRequest& r) override
    {
        // NativePrinter must be a QPrinter; when it is null, no dialog is shown and false is
        // returned.
        auto* printer = static_cast<QPrinter*>(r.NativePrinter);
        if (!printer) return false;
        QPrintDialog dialog(printer, OwnerWidget(r.Owner));
        RefuseFilesThatAreNoFiles(dialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        // OutputFileName is filled only for PDF output; any other output leaves it as the caller
        // set it.
        if (printer->outputFormat() == QPrinter::PdfFormat) r.OutputFileName = printer->outputFileName().toStdString();
        return true;
    }
};

RealResponder gReal;
// Set by SetResponder and not owned here; null means gReal.
Responder* gCurrent = nullptr;

}  // namespace

Responder& CurrentResponder() { return gCurrent ? *gCurrent : gReal; }

void SetResponder(Responder* responder) { gCurrent = responder; }

int MessageBox(const TComponent* owner, const std::string& text, const std::string& caption, unsigned flags)
{
    MessageBoxRequest r;
    r.Text = text;
    r.Caption = caption;
    r.Flags = flags;
    r.Owner = owner;
    const int answer = CurrentResponder().MessageBox(r);
    // This runs after every box, the scripted ones included.
    ForgetStaleHover();
    return answer;
}

void ShowMessage(const std::string& text)
{
    // Without an Application there is no owner, so the box takes the modeless path, and the
    // caption is empty.
    MessageBox(Application ? Application->MainForm() : nullptr, text, Application ? Application->Title() : std::string(), MB_OK);
}

bool OpenDocumentOrSayWhy(const std::string& urlOrPath)
{
    const bool address = urlOrPath.find("://") != std::string::npos && urlOrPath.rfind('/', 0) != 0;
    if (!address && !FileExists(urlOrPath)) {
        ShowMessage("Cannot open \"" + urlOrPath + "\": the file does not exist.");
        return false;
    }
    if (OpenDocument(urlOrPath)) return true;
    ShowMessage("Cannot open \"" + urlOrPath + "\": no application on this desktop opens it.");
    return false;
}

}  // namespace platform
