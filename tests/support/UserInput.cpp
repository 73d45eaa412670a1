/*
 * Turns test calls into synthetic mouse and keyboard events for platform controls, reaching each
 * control's widget through its native handle. Mouse events go to the top-level window's native
 * window when there is one, so the toolkit routes them as it does real input. Keys go to the
 * control's widget, or to an editable combo box's line edit. ShowForm should come first so that
 * the window exists and is exposed. The other helpers send their events synchronously and return
 * without pumping, except UserResizeWindow, and a global test environment deletes toolkit
 * leftovers after all tests.
 */
#include "tests/support/UserInput.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTabBar>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/TestSupport.h"

namespace testsupport {

using namespace platform;

namespace {

// The native handle is cast to a widget, and a control without one throws rather than passing a
// null widget on.
QWidget* W(const TControl& c)
{
    auto* w = static_cast<QWidget*>(c.NativeHandle());
    if (!w) throw std::runtime_error("control without a widget");
    return w;
}

// Any button other than right or middle, mbLeft included, becomes the left button.
Qt::MouseButton QtButton(TMouseButton b)
{
    switch (b) {
    case mbRight: return Qt::RightButton;
    case mbMiddle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
    }
}

// Delivers a mouse event to the window, which picks the receiver as it does
// for the window system's events (the widget under the point, or the one
// that holds the mouse while a button is down).
// The second press of a double click: the window system marks it, and the
// window takes it as the start of a press without passing it on.
class DoubleClickPress : public QMouseEvent {
public:
    using QMouseEvent::QMouseEvent;
    // m_doubleClick is a protected member of the toolkit's event class; this subclass exists only
    // to set it.
    void MarkDoubleClick() { m_doubleClick = true; }
};

// The local and scene points are in the top-level window's coordinates and the global point is in
// screen coordinates. Without a native window, the event goes straight to the widget.
void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
               bool doubleClickPress = false)
{
    QWidget* top = w->window();
    QWindow* window = top->windowHandle();
    const QPoint inWindow = w->mapTo(top, local);
    const QPoint global = w->mapToGlobal(local);
    DoubleClickPress e(type, QPointF(inWindow), QPointF(inWindow), QPointF(global), button, buttons, Qt::NoModifier);
    if (doubleClickPress) e.MarkDoubleClick();
    if (window)
        QCoreApplication::sendEvent(window, &e);
    else
        QCoreApplication::sendEvent(w, &e);
}

QPoint PointIn(const TControl& c, int x, int y)
{
    // The centre is used only when both coordinates are negative; a 100 x 40 control gives (50,
    // 20).
    if (x < 0 && y < 0) return QPoint(c.Width() / 2, c.Height() / 2);
    return QPoint(x, y);
}

// Letters and digits have the same codes as toolkit keys and pass unchanged. Keypad digits map
// onto the main-row digits, so VK_NUMPAD0 + 3 gives Qt::Key_3, and F1 to F24 map in order.
// Unlisted keys give 0.
int QtKey(uint16_t vk)
{
    if (vk >= 'A' && vk <= 'Z') return vk;
    if (vk >= '0' && vk <= '9') return vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return Qt::Key_0 + (vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_OEM_MINUS: return Qt::Key_Minus;
    case VK_OEM_PERIOD: return Qt::Key_Period;
    case VK_OEM_PLUS: return Qt::Key_Plus;
    case VK_OEM_COMMA: return Qt::Key_Comma;
    default: return 0;
    }
}

// Both the press and the release carry the same key, modifiers and text, and each is delivered
// before sendEvent returns.
void SendKey(QWidget* target, int qtKey, Qt::KeyboardModifiers mods, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
    QCoreApplication::sendEvent(target, &release);
}

// An editable combo box's line edit gets the keys directly without a focus change; any other
// widget is focused first.
QWidget* KeyTarget(const TControl& c)
{
    QWidget* w = W(c);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        if (combo->lineEdit()) return combo->lineEdit();
    w->setFocus(Qt::OtherFocusReason);
    return w;
}

}  // namespace

namespace {

// Synthetic mouse events make the toolkit create a pointing device owned by
// the application object, and the toolkit leaves windows of its own behind
// (its desktop window, tool tips). They go when the tests end, while the
// toolkit's globals still exist: the application object is a static of the
// test main and would otherwise delete them after those globals are gone.
class ReleaseToolkitLeftovers : public ::testing::Environment {
public:
    // Runs once after all tests and returns at once if no application object exists. Only input
    // devices whose parent is the application object are deleted.
    void TearDown() override
    {
        if (!QCoreApplication::instance()) return;
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        const QList<const QInputDevice*> devices = QInputDevice::devices();
        for (const QInputDevice* d : devices)
            if (d->parent() == QCoreApplication::instance()) delete const_cast<QInputDevice*>(d);
    }
};

[[maybe_unused]] ::testing::Environment* const gLeftovers = ::testing::AddGlobalTestEnvironment(new ReleaseToolkitLeftovers);

}  // namespace

// If the window is not exposed within 5 s, the function carries on without failing. The extra 10
// ms lets activation events be handled before the test sends input.
void ShowForm(TForm& form)
{
    form.Show();
    QWidget* w = W(form);
    PumpUntil([w] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 5000);
    QApplication::setActiveWindow(w);
    PumpFor(10);
}

// The pressed button is both the changing button and the only held one; the coordinates are taken
// as given, with no centre default.
void UserPress(TControl& c, int x, int y, TMouseButton button)
{
    const Qt::MouseButton b = QtButton(button);
    SendMouse(W(c), QEvent::MouseButtonPress, QPoint(x, y), b, b);
}

void UserMove(TControl& c, int x, int y, bool leftHeld)
{
    SendMouse(W(c), QEvent::MouseMove, QPoint(x, y), Qt::NoButton, leftHeld ? Qt::LeftButton : Qt::NoButton);
}

void UserRelease(TControl& c, int x, int y, TMouseButton button)
{
    SendMouse(W(c), QEvent::MouseButtonRelease, QPoint(x, y), QtButton(button), Qt::NoButton);
}

void UserClick(TControl& c, int x, int y)
{
    const QPoint p = PointIn(c, x, y);
    UserPress(c, p.x(), p.y());
    UserRelease(c, p.x(), p.y());
}

// A plain press and release come first, then a press marked as a double click, which the window
// consumes, then the double-click event and a final release.
void UserDoubleClick(TControl& c, int x, int y)
{
    const QPoint p = PointIn(c, x, y);
    UserPress(c, p.x(), p.y());
    UserRelease(c, p.x(), p.y());
    SendMouse(W(c), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, true);
    SendMouse(W(c), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    UserRelease(c, p.x(), p.y());
}

// Explicit text wins. Without it, a keyboard-like character is supplied: Ctrl+C gives 3 ('C' - 'A'
// + 1), Backspace gives \b, Return \r, Escape 27 and Delete 127; any other key carries no text.
void UserKey(TControl& c, uint16_t virtualKey, TShiftState shift, const std::string& text)
{
    Qt::KeyboardModifiers mods;
    if (shift.Contains(ssShift)) mods |= Qt::ShiftModifier;
    if (shift.Contains(ssCtrl)) mods |= Qt::ControlModifier;
    if (shift.Contains(ssAlt)) mods |= Qt::AltModifier;
    QString t = QString::fromStdString(text);
    const int key = QtKey(virtualKey);
    if (t.isEmpty()) {
        if (shift.Contains(ssCtrl) && virtualKey >= 'A' && virtualKey <= 'Z')
            t = QString(QChar(virtualKey - 'A' + 1));
        else if (virtualKey == VK_BACK)
            t = QStringLiteral("\b");
        else if (virtualKey == VK_RETURN)
            t = QStringLiteral("\r");
        else if (virtualKey == VK_ESCAPE)
            t = QString(QChar(27));
        else if (virtualKey == VK_DELETE)
            t = QString(QChar(0x7F));
    }
    SendKey(KeyTarget(c), key, mods, t);
}

void UserType(TControl& c, const std::string& text)
{
    QWidget* target = KeyTarget(c);
    const QString s = QString::fromStdString(text);
    for (QChar ch : s) {
        // Each character's upper-case code is the key, so 'a' and 'A' both use Qt::Key_A. Shift is
        // added only for upper-case characters, and characters above 0x7E get Key_unknown and rely
        // on their text.
        int key = ch.toUpper().unicode();
        if (ch.unicode() > 0x7E) key = Qt::Key_unknown;
        SendKey(target, key, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
    }
}

void UserPaste(TControl& c, const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    // Code 22 is Ctrl+V as a control character; the text goes onto the application's clipboard
    // before the key is sent.
    SendKey(KeyTarget(c), Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
}

void UserChooseItem(TComboBox& box, int index)
{
    // The arrow keys walk the closed list item by item, as a user does.
    auto* combo = qobject_cast<QComboBox*>(W(box));
    combo->setFocus(Qt::OtherFocusReason);
    // Each step moves one item toward the target. If the index is never reached, for example when
    // it is out of range, the loop stops after 1000 keys and returns without failing.
    for (int guard = 0; combo->currentIndex() != index && guard < 1000; ++guard) {
        const int key = combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up;
        SendKey(combo, key, Qt::NoModifier, QString());
    }
}

void UserTypeInto(TComboBox& box, const std::string& text) { UserType(box, text); }

void UserSelectTab(TPageControl& pc, int index)
{
    QTabBar* bar = W(pc)->findChild<QTabBar*>();
    if (!bar) throw std::runtime_error("page control without tabs");
    // The click lands on the centre of the tab's rectangle, converted to window coordinates for
    // the local and scene points.
    const QPoint at = bar->tabRect(index).center();
    QWidget* top = bar->window();
    const QPoint inWindow = bar->mapTo(top, at);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inWindow), QPointF(inWindow), QPointF(bar->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inWindow), QPointF(inWindow), QPointF(bar->mapToGlobal(at)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    if (QWindow* window = top->windowHandle()) {
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    } else {
        // Without a native window, only a press is sent, straight to the tab bar in its own
        // coordinates.
        QMouseEvent p(QEvent::MouseButtonPress, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &p);
    }
}

void UserScrollTo(TScrollBar& bar, int position)
{
    auto* sb = qobject_cast<QScrollBar*>(W(bar));
    // The slider is held down during the change, as in a drag, so the toolkit emits sliderMoved as
    // well as the value change.
    sb->setSliderDown(true);
    sb->setSliderPosition(position);
    sb->setSliderDown(false);
}

void UserChooseMenu(TMenuItem& item)
{
    // The item's toolkit action is what its menu shows and triggers.
    static_cast<QAction*>(item.NativeAction())->trigger();
}

// close() sends the widget a close event, as the close box does, so the form's close handling
// still runs.
void UserCloseWindow(TForm& form) { W(form)->close(); }

void UserResizeWindow(TForm& form, int clientWidth, int clientHeight)
{
    QWidget* w = W(form);
    // The requested size is for the client area, so the current difference between widget height
    // and client height is added: with a 24 px difference, a 400 x 300 client gives a 400 x 324
    // widget. No difference is added while ClientHeight is 0.
    w->resize(clientWidth, clientHeight + (form.ClientHeight() == 0 ? 0 : (w->height() - form.ClientHeight())));
    // A size that still differs after 2 s is not reported here.
    PumpUntil([&] { return form.ClientWidth() == clientWidth && form.ClientHeight() == clientHeight; }, 2000);
}

}  // namespace testsupport
