#pragma once
// Inside the desktop layer only: the toolkit widgets behind the controls and
// the plumbing that turns their events into the framework's.
#include <QAction>
#include <QEnterEvent>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/GraphicsPrivate.h"

namespace platform {

struct TControl::Impl {
    QPointer<QWidget> widget;
    // Graphic controls click when a left press and its release both happen
    // inside them; buttons click through the toolkit.
    bool synthClick = false;
    bool clickArmed = false;
    // The second press of a double click does not press a button again.
    bool swallowDoubleClick = false;
    // While the layer itself changes a widget (its signals are not the user's).
    int settingWidget = 0;
    TImageList* imageList = nullptr;
};

// The widget's way back to its control (cleared before the widget dies).
class HostBase {
public:
    virtual ~HostBase() = default;
    TControl* ctl = nullptr;
    // A press that started as a double click (its release clicks nothing).
    bool inDoubleClick = false;
};

// Mouse, key, enter/leave and show events of a widget reported to its control.
void HostMousePress(TControl* c, QMouseEvent* e, bool doubleClick);
void HostMouseRelease(TControl* c, QMouseEvent* e);
void HostMouseMove(TControl* c, QMouseEvent* e);
void HostEnter(TControl* c);
void HostLeave(TControl* c);
void HostFocus(TControl* c, bool in);
void HostContextMenu(TControl* c, QContextMenuEvent* e);
// Runs OnKeyDown and OnKeyPress for a key and then, unless they dropped it,
// base with the (possibly changed) key. paste runs instead of base for the
// paste keys when given.
void HostKeyPress(TControl* c, QKeyEvent* e, const std::function<void(QKeyEvent*)>& base,
                  const std::function<void()>& paste = {});
void HostKeyRelease(TControl* c, QKeyEvent* e);
// The character a key makes for OnKeyPress (its first UTF-8 byte), or -1.
int KeyChar(const QKeyEvent* e);
uint16_t VirtualKey(const QKeyEvent* e);
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton);

template <class Base>
class Host : public Base, public HostBase {
public:
    template <class... A>
    explicit Host(TControl* c, A&&... args) : Base(std::forward<A>(args)...)
    {
        ctl = c;
        this->setAttribute(Qt::WA_NoMousePropagation);
        this->setMouseTracking(true);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        QPointer<QWidget> self(this);
        if (!inDoubleClick) Base::mousePressEvent(e);
        if (self && ctl && !inDoubleClick) HostMousePress(ctl, e, false);
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QPointer<QWidget> self(this);
        if (ctl && !ctl->Internal()->swallowDoubleClick) {
            inDoubleClick = true;
            Base::mouseDoubleClickEvent(e);
            if (!self) return;
            inDoubleClick = false;
        }
        if (ctl) HostMousePress(ctl, e, true);
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QPointer<QWidget> self(this);
        Base::mouseReleaseEvent(e);
        if (self && ctl) HostMouseRelease(ctl, e);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        QPointer<QWidget> self(this);
        Base::mouseMoveEvent(e);
        if (self && ctl) HostMouseMove(ctl, e);
        e->accept();
    }
    void enterEvent(QEnterEvent* e) override
    {
        Base::enterEvent(e);
        if (ctl) HostEnter(ctl);
    }
    void leaveEvent(QEvent* e) override
    {
        Base::leaveEvent(e);
        if (ctl) HostLeave(ctl);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        Base::focusInEvent(e);
        if (ctl) HostFocus(ctl, true);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        Base::focusOutEvent(e);
        if (ctl) HostFocus(ctl, false);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!ctl) {
            Base::keyPressEvent(e);
            return;
        }
        HostKeyPress(ctl, e, [this](QKeyEvent* ev) { Base::keyPressEvent(ev); });
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        Base::keyReleaseEvent(e);
        if (ctl) HostKeyRelease(ctl, e);
    }
    void showEvent(QShowEvent* e) override
    {
        Base::showEvent(e);
        if (ctl && !e->spontaneous()) ctl->WidgetShown();
    }
    void hideEvent(QHideEvent* e) override
    {
        Base::hideEvent(e);
        if (ctl && !e->spontaneous()) ctl->WidgetHidden();
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        if (ctl && ctl->PopupMenu())
            HostContextMenu(ctl, e);
        else
            Base::contextMenuEvent(e);
    }
};

// A plain widget whose painting is given as a function.
class PaintedWidget : public Host<QWidget> {
public:
    explicit PaintedWidget(TControl* c) : Host<QWidget>(c) {}
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!paint) return;
        QPainter p(this);
        paint(p);
    }
};

inline QWidget* WidgetOf(const TControl* c) { return c ? c->Internal()->widget.data() : nullptr; }
inline QString QStr(const std::string& s) { return QString::fromStdString(s); }
inline std::string StdStr(const QString& s) { return s.toStdString(); }

// Blocks the layer's own reaction to a widget's signals while it changes it.
class SettingWidget {
public:
    explicit SettingWidget(const TControl* c) : FImpl(c->Internal()) { ++FImpl->settingWidget; }
    ~SettingWidget() { --FImpl->settingWidget; }
    SettingWidget(const SettingWidget&) = delete;
    SettingWidget& operator=(const SettingWidget&) = delete;

private:
    TControl::Impl* FImpl;
};
inline bool IsSettingWidget(const TControl* c) { return c->Internal()->settingWidget > 0; }

// The toolkit action of a menu item.
QAction* MenuItemAction(TMenuItem* item);
// The picture of an image list entry, or a null icon.
QIcon ImageListIcon(const TImageList* list, int index);
// Draws a bevel edge of the framework's panels.
void DrawBevel(QPainter& p, const QRect& r, bool raised, int width);
// The colour a control is filled with and the colour of its text.
QColor FillColor(const TControl* c);
QColor TextColor(const TControl* c);
// Applies the control's font to a widget (face, height, style, colour).
void ApplyFontTo(QWidget* w, const TFont& font);
// The widget's own palette, set only when it differs from what the widget
// already has as its own (the toolkit's own setting looks up the class
// defaults and tells every child each time).
void SetOwnPalette(QWidget* w, const QPalette& palette);
// While a snapshot is taken, paint boxes show what they hold without running
// OnPaint.
extern int gSnapshotting;
// Runs the OnShow and OnHide events of tab sheets whose widgets were shown or
// hidden: directly (a change made by code) or through Dispatch.
void FlushPendingShows(bool dispatch);
// Clears every control's reference to a popup menu that goes away.
void ForgetPopupMenu(TPopupMenu* menu);
// Re-applies system colours of every control (after a skin change).
void RefreshAllControls();
// After a modal dialog: a control the pointer left while the dialog was open
// never had its leave event and would stay drawn as under the pointer.
void ForgetStaleHover();

}  // namespace platform
