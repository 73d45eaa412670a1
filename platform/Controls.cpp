/*
 * Builds the control tree on top of Qt widgets. A process-wide registry lists every live control,
 * for colour refreshes, hover cleanup, popup-menu detaching and form enumeration. The Host*
 * functions turn Qt key, mouse, focus and menu events into the control's On* handlers. Each
 * handler runs through Dispatch, and the code checks a QPointer afterwards because a handler may
 * destroy the control. TControl keeps bounds, colours, font and cursor in fields and mirrors them
 * onto its attached widget whenever one exists. TWinControl owns the child list and docks aligned
 * children. TForm wraps a top-level window that stacks a menu bar over a client widget, and TFrame
 * is a plain painted container.
 */
#include "platform/Controls.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <set>

#include "platform/ControlsPrivate.h"
#include "platform/Exceptions.h"

namespace platform {

// ---------------------------------------------------------------------------
// Every control alive, for skin changes and snapshots.

namespace {

// Kept for the whole run: forms owned by the application object go when it
// does, after the function statics.
std::vector<TControl*>& Registry()
{
    // Heap-allocated and never deleted, so a control destroyed during static teardown still finds
    // a live vector to erase itself from.
    static auto* all = new std::vector<TControl*>;
    return *all;
}

// crDefault and any cursor not listed fall to the arrow; SetCursor handles crDefault separately by
// unsetting the widget's cursor.
Qt::CursorShape CursorShape(TCursor c)
{
    switch (c) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// Walks the Parent chain and returns the first TForm, which may be the control itself; returns
// nullptr for a control not placed under any form.
TForm* FormOf(TControl* c)
{
    while (c) {
        if (auto* f = dynamic_cast<TForm*>(c)) return f;
        c = c->Parent();
    }
    return nullptr;
}

// A window being dragged by a press on a caption-like area.
struct WindowDrag {
    bool active = false;
    QPointer<QWidget> window;  // null while the window system moves it
    // Pointer position at the press, in screen coordinates. The window goes to startPos plus the
    // pointer's travel: a window at (100,50) pressed at (300,60), with the pointer now at
    // (310,80), moves to (110,70).
    QPoint startGlobal;
    QPoint startPos;
};
// A single drag record for the whole process; HostMouseRelease resets it to defaults.
WindowDrag gDrag;

}  // namespace

void RefreshAllControls()
{
    // Iterates a copy, so controls created or destroyed while colours are applied can't invalidate
    // the loop.
    const std::vector<TControl*> all = Registry();
    for (TControl* c : all) {
        c->ApplyColors();
        if (QWidget* w = WidgetOf(c)) w->update();
    }
}

void ForgetStaleHover()
{
    // Clears the under-mouse flag only on widgets that still carry it while the pointer lies
    // outside their rectangle, and repaints them so hover highlighting goes away.
    const QPoint pointer = QCursor::pos();
    for (TControl* c : Registry()) {
        QWidget* w = WidgetOf(c);
        if (!w || !w->testAttribute(Qt::WA_UnderMouse) || w->rect().contains(w->mapFromGlobal(pointer))) continue;
        w->setAttribute(Qt::WA_UnderMouse, false);
        w->update();
    }
}

// Drops the menu from every control that refers to it, so no control keeps a pointer to it after
// it is gone.
void ForgetPopupMenu(TPopupMenu* menu)
{
    for (TControl* c : Registry())
        if (c->PopupMenu() == menu) c->SetPopupMenu(nullptr);
}

// Forms come out in registry order, which is creation order, because constructors append and
// destructors only erase.
std::vector<TForm*> AllForms()
{
    std::vector<TForm*> forms;
    for (TControl* c : Registry())
        if (auto* f = dynamic_cast<TForm*>(c)) forms.push_back(f);
    return forms;
}

// ---------------------------------------------------------------------------
// Colours and fonts on widgets

QColor FillColor(const TControl* c) { return ToQColor(c->Color()); }

QColor TextColor(const TControl* c)
{
    // A disabled control always draws grey text, whatever its font colour is.
    if (!c->Enabled()) return ToQColor(clGrayText);
    return ToQColor(c->Font().Color());
}

void ApplyFontTo(QWidget* w, const TFont& font)
{
    if (!w) return;
    // Set again only when it differs from the widget's own font: the
    // toolkit's setting looks up the class defaults first, each time.
    const QFont f = ToQFont(font);
    // Also set when the widget has no explicitly set font yet, or when only the resolve mask
    // differs, because equal-looking fonts with different masks inherit differently.
    if (!w->testAttribute(Qt::WA_SetFont) || w->font() != f || w->font().resolveMask() != f.resolveMask())
        w->setFont(f);
    QPalette pal = w->palette();
    const QColor color = ToQColor(font.Color());
    // The font colour goes into the Active and Inactive groups of the three text roles; the
    // Disabled group keeps the style's colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Active, role, color);
        pal.setColor(QPalette::Inactive, role, color);
    }
    SetOwnPalette(w, pal);
}

void SetOwnPalette(QWidget* w, const QPalette& palette)
{
    // Skips setPalette only when the widget already has an explicitly set palette that is equal in
    // both colours and resolve mask.
    if (w->testAttribute(Qt::WA_SetPalette) && w->palette() == palette &&
        w->palette().resolveMask() == palette.resolveMask())
        return;
    w->setPalette(palette);
}

// Draws width nested one-pixel rings, each inset one pixel further: width 2 on a 10x10 rectangle
// draws a 10x10 ring, then an 8x8 ring. It stops early once the inset rectangle collapses. The
// bottom and right edges are drawn last, so those two corners take the bottom-right colour.
void DrawBevel(QPainter& p, const QRect& r, bool raised, int width)
{
    const QColor light = ToQColor(clBtnHighlight);
    const QColor dark = ToQColor(clBtnShadow);
    const QColor topLeft = raised ? light : dark;
    const QColor bottomRight = raised ? dark : light;
    for (int i = 0; i < width; ++i) {
        const QRect q = r.adjusted(i, i, -i, -i);
        if (q.width() <= 0 || q.height() <= 0) break;
        p.fillRect(QRect(q.left(), q.top(), q.width(), 1), topLeft);
        p.fillRect(QRect(q.left(), q.top(), 1, q.height()), topLeft);
        p.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), bottomRight);
        p.fillRect(QRect(q.right(), q.top(), 1, q.height()), bottomRight);
    }
}

// ---------------------------------------------------------------------------
// Keys and mouse

TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    // Only Shift, Alt and Ctrl and the three main buttons are carried over; other modifiers and
    // buttons are dropped.
    TShiftState s;
    if (mods & Qt::ShiftModifier) s.Include(ssShift);
    if (mods & Qt::AltModifier) s.Include(ssAlt);
    if (mods & Qt::ControlModifier) s.Include(ssCtrl);
    if (buttons & Qt::LeftButton) s.Include(ssLeft);
    if (buttons & Qt::RightButton) s.Include(ssRight);
    if (buttons & Qt::MiddleButton) s.Include(ssMiddle);
    return s;
}

// Letter key codes are returned as they are. Digits from the keypad become VK_NUMPAD0 plus the
// digit, so keypad 7 gives VK_NUMPAD0+7. F5 gives VK_F1+4. A result of 0 means no virtual key, and
// callers then skip the key-down and key-up events.
uint16_t VirtualKey(const QKeyEvent* e)
{
    const int k = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<uint16_t>(k);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<uint16_t>(keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<uint16_t>(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : 0;
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : 0xBF;
    default: return 0;
    }
}

// Returns -1 when the key gives no character. Ctrl plus a letter without Alt gives its control
// code: Ctrl+C gives 3. Other text under 0x20, and 0x7F, gives -1. Otherwise the result is the
// first UTF-8 byte of the text, so a character outside ASCII yields only its lead byte.
int KeyChar(const QKeyEvent* e)
{
    const int k = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert: return -1;
    default: break;
    }
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && k >= Qt::Key_A && k <= Qt::Key_Z)
        return k - Qt::Key_A + 1;
    const QString text = e->text();
    if (text.isEmpty()) return -1;
    const QChar ch = text.at(0);
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) return -1;
    const QByteArray utf8 = text.toUtf8();
    return static_cast<unsigned char>(utf8.at(0));
}

namespace {

// Builds the key event for a character that an OnKeyPress handler put in place of the typed one. A
// lowercase letter maps to its uppercase key code but keeps its own text: 'b' gives Key_B with
// text "b". A code from 1 to 26 becomes Ctrl plus that letter, so 3 gives Ctrl+C. Any other value
// gives key 0 with no text. Only Shift is kept from the original modifiers.
QKeyEvent ReplacementKey(const QKeyEvent* e, char key)
{
    const unsigned char k = static_cast<unsigned char>(key);
    int qtKey = 0;
    QString text;
    switch (k) {
    case 8: qtKey = Qt::Key_Backspace; text = QStringLiteral("\b"); break;
    case 13: qtKey = Qt::Key_Return; text = QStringLiteral("\r"); break;
    case 27: qtKey = Qt::Key_Escape; text = QString(QChar(27)); break;
    default:
        if (k >= 0x20 && k < 0x7F) {
            qtKey = (k >= 'a' && k <= 'z') ? k - 'a' + 'A' : k;
            text = QString(QChar(k));
        } else if (k > 0 && k <= 26) {
            return QKeyEvent(QEvent::KeyPress, Qt::Key_A + k - 1, Qt::ControlModifier, QString(QChar(k)));
        }
        break;
    }
    return QKeyEvent(QEvent::KeyPress, qtKey, e->modifiers() & Qt::ShiftModifier, text);
}

}  // namespace

// OnKeyDown runs first, for keys with a virtual key; then OnKeyPress runs, for keys with a
// character. A handler edits a copy of the key. Zero drops it, and a different character is typed
// through a replacement event. Paste keys go to the paste callback instead of the widget's base
// handler. After each handler the widget pointer is checked, because the handler may have freed
// the control.
void HostKeyPress(TControl* c, QKeyEvent* e, const std::function<void(QKeyEvent*)>& base,
                  const std::function<void()>& paste)
{
    QPointer<QWidget> w = WidgetOf(c);
    const uint16_t vk = VirtualKey(e);
    const TShiftState shift = ShiftOf(e->modifiers());
    bool keyDownDropped = false;
    if (vk != 0 && c->OnKeyDown) {
        uint16_t key = vk;
        Dispatch([&] { c->OnKeyDown(c, key, shift); });
        if (!w) return;
        // A zeroed key-down only suppresses keys that have no character; a key with a character
        // still goes on to OnKeyPress and the widget.
        keyDownDropped = key == 0;
    }
    const int ch = KeyChar(e);
    // Counts as paste only when a paste callback was given; both the platform paste shortcut and
    // Shift+Insert qualify.
    const bool isPaste = paste && (e->matches(QKeySequence::Paste) || (e->key() == Qt::Key_Insert && (e->modifiers() & Qt::ShiftModifier)));
    if (ch >= 0) {
        if (c->OnKeyPress) {
            char key = static_cast<char>(ch);
            Dispatch([&] { c->OnKeyPress(c, key); });
            if (!w) return;
            if (key == 0) {
                // A key filter drops Ctrl+A's character; selecting changes no
                // text, so the field still selects everything.
                if (e->matches(QKeySequence::SelectAll)) base(e);
                return;
            }
            // A changed character bypasses the paste check, so the substitute character is typed
            // even when the original keystroke was a paste shortcut.
            if (static_cast<unsigned char>(key) != ch) {
                QKeyEvent replacement = ReplacementKey(e, key);
                base(&replacement);
                return;
            }
        }
        if (isPaste) {
            paste();
            return;
        }
        base(e);
        return;
    }
    // A key without a character whose OnKeyDown set the key to zero never reaches the widget.
    if (keyDownDropped) return;
    if (isPaste) {
        paste();
        return;
    }
    base(e);
}

void HostKeyRelease(TControl* c, QKeyEvent* e)
{
    const uint16_t vk = VirtualKey(e);
    // Auto-repeat releases are ignored, so OnKeyUp fires once per physical release; keys with no
    // virtual key never fire it.
    if (vk == 0 || !c->OnKeyUp || e->isAutoRepeat()) return;
    uint16_t key = vk;
    const TShiftState shift = ShiftOf(e->modifiers());
    Dispatch([&] { c->OnKeyUp(c, key, shift); });
}

namespace {

// Every other button, including no button, counts as the left button.
TMouseButton ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

// True for the form itself and for an image, label or bevel placed directly on it. The form
// out-parameter is set to the enclosing form even when the result is false.
bool TakesCaptionHitTest(TControl* c, TForm*& form)
{
    form = FormOf(c);
    if (!form) return false;
    if (c == form) return true;
    const bool graphic = dynamic_cast<TImage*>(c) || dynamic_cast<TLabel*>(c) || dynamic_cast<TBevel*>(c);
    return graphic && c->Parent() == form;
}

}  // namespace

void HostMousePress(TControl* c, QMouseEvent* e, bool doubleClick)
{
    const QPoint pos = e->position().toPoint();
    TForm* form = nullptr;
    if (TakesCaptionHitTest(c, form)) {
        // The press is mapped into the form's client widget so that HitTest gets client
        // coordinates.
        const QPoint inForm = WidgetOf(c)->mapTo(static_cast<QWidget*>(form->ClientWidget()), pos);
        if (form->HitTest(inForm.x(), inForm.y()) == HTCAPTION) {
            // The window's caption: the left button drags it; a double click
            // there does nothing.
            if (e->button() == Qt::LeftButton && !doubleClick) {
                QWidget* window = WidgetOf(form);
                gDrag.active = true;
                gDrag.window = window;
                gDrag.startGlobal = e->globalPosition().toPoint();
                gDrag.startPos = window->pos();
                // When the window system accepts the move it drags the window itself. The window
                // pointer is cleared so HostMouseMove stops moving it, while active stays set so
                // that the release is still swallowed.
                if (window->windowHandle() && window->windowHandle()->startSystemMove()) gDrag.window = nullptr;
            }
            return;
        }
    }
    TShiftState shift = ShiftOf(e->modifiers(), e->buttons());
    if (doubleClick) shift.Include(ssDouble);
    const TMouseButton button = ButtonOf(e->button());
    TControl::Impl* d = c->Internal();
    // Only controls that opt in to synthesized clicks arm one, and only for a single left press;
    // HostMouseRelease turns it into Click.
    d->clickArmed = d->synthClick && button == mbLeft && !doubleClick;
    QPointer<QWidget> w = WidgetOf(c);
    // OnDblClick fires before OnMouseDown; the widget check follows because the double-click
    // handler may destroy the control.
    if (doubleClick && c->OnDblClick) Dispatch([&] { c->OnDblClick(c); });
    if (!w) return;
    if (c->OnMouseDown) Dispatch([&] { c->OnMouseDown(c, button, shift, pos.x(), pos.y()); });
}

void HostMouseRelease(TControl* c, QMouseEvent* e)
{
    // The release that ends a caption drag is consumed and reaches no handler.
    if (gDrag.active) {
        gDrag = WindowDrag{};
        return;
    }
    const QPoint pos = e->position().toPoint();
    const TMouseButton button = ButtonOf(e->button());
    const TShiftState shift = ShiftOf(e->modifiers(), e->buttons());
    TControl::Impl* d = c->Internal();
    // The release must fall within 0..Width-1 and 0..Height-1: on a control 80 wide, a release at
    // x=80 is outside and gives no click.
    const bool inside = pos.x() >= 0 && pos.y() >= 0 && pos.x() < c->Width() && pos.y() < c->Height();
    const bool click = d->clickArmed && button == mbLeft && inside;
    d->clickArmed = false;
    QPointer<QWidget> w = WidgetOf(c);
    // Click fires before OnMouseUp, and the mouse-up is skipped if Click destroyed the control.
    if (click) Dispatch([&] { c->Click(); });
    if (!w) return;
    if (c->OnMouseUp) Dispatch([&] { c->OnMouseUp(c, button, shift, pos.x(), pos.y()); });
}

void HostMouseMove(TControl* c, QMouseEvent* e)
{
    if (gDrag.active) {
        // During a drag, moves are used only to place the window and are never forwarded to
        // OnMouseMove.
        if (gDrag.window) gDrag.window->move(gDrag.startPos + e->globalPosition().toPoint() - gDrag.startGlobal);
        return;
    }
    if (!c->OnMouseMove) return;
    const QPoint pos = e->position().toPoint();
    const TShiftState shift = ShiftOf(e->modifiers(), e->buttons());
    Dispatch([&] { c->OnMouseMove(c, shift, pos.x(), pos.y()); });
}

void HostEnter(TControl* c)
{
    if (c->OnMouseEnter) Dispatch([&] { c->OnMouseEnter(c); });
}

void HostLeave(TControl* c)
{
    if (c->OnMouseLeave) Dispatch([&] { c->OnMouseLeave(c); });
}

void HostFocus(TControl* c, bool in)
{
    // A focus gain runs OnEnter and a loss runs OnExit.
    TNotifyEvent& ev = in ? c->OnEnter : c->OnExit;
    if (ev) Dispatch([&] { ev(c); });
}

// Expects a control whose PopupMenu is set; the menu opens at the event's screen position.
void HostContextMenu(TControl* c, QContextMenuEvent* e)
{
    TPopupMenu* menu = c->PopupMenu();
    const QPoint at = e->globalPos();
    Dispatch([&] { menu->Popup(at.x(), at.y()); });
}

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FImpl(std::make_unique<Impl>())
{
    FFont.OnChange = [this] {
        // A font change made directly on the control ends ParentFont; changes copied from the
        // parent run with FSyncingFont set and keep it.
        if (!FSyncingFont) FParentFont = false;
        ApplyFont();
        // Children that take their parent's font follow.
        if (auto* container = dynamic_cast<TWinControl*>(this))
            for (int i = 0; i < container->ControlCount(); ++i)
                if (container->Controls(i)->ParentFont()) container->Controls(i)->ParentFontChanged();
    };
    // Every control joins the registry at construction and leaves it in its destructor.
    Registry().push_back(this);
}

TControl::~TControl()
{
    // FDestroying is set first, so that realignment requested on this control while it is torn
    // down is skipped.
    FDestroying = true;
    auto& all = Registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (FImpl->imageList) FImpl->imageList->RemoveUser(this);
    if (FParent) {
        TWinControl* parent = FParent;
        // FParent is cleared before RemoveControl, so anything the parent does during removal no
        // longer sees this control as its child.
        FParent = nullptr;
        parent->RemoveControl(this);
        if (parent->RealignsFor(this) && !parent->FDestroying) parent->Realign();
    }
    if (QWidget* w = FImpl->widget.data()) {
        // The host's back-pointer is cleared before the widget is deleted, so events raised during
        // deletion don't reach a half-destroyed control.
        if (auto* host = dynamic_cast<HostBase*>(w)) host->ctl = nullptr;
        delete w;
    }
}

void TControl::AttachWidget(void* widget)
{
    QWidget* w = static_cast<QWidget*>(widget);
    FImpl->widget = w;
    // The widget starts hidden; SetParent shows it according to Visible once it has a parent. All
    // stored state is then pushed onto it.
    w->hide();
    ApplyGeometry();
    w->setEnabled(FEnabled);
    if (!FHint.empty()) w->setToolTip(QStr(FHint));
    if (FCursor != crDefault) w->setCursor(CursorShape(FCursor));
    ApplyFont();
    ApplyColors();
}

void* TControl::NativeHandle() const { return FImpl->widget.data(); }

// Writes the size fields only: no geometry is applied, no resize fires and the parent does not
// realign.
void TControl::SetDefaultSize(int width, int height)
{
    FWidth = width;
    FHeight = height;
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == FParent) return;
    // Setting the same parent is a no-op, and making a control its own parent throws
    // EInvalidOperation.
    if (parent == this) throw EInvalidOperation("A control cannot be its own parent");
    if (FParent) {
        TWinControl* old = FParent;
        FParent = nullptr;
        old->RemoveControl(this);
        if (old->RealignsFor(this)) old->Realign();
    }
    FParent = parent;
    QWidget* w = FImpl->widget.data();
    if (w) {
        // The guard marks widget changes made by this code, so that move events caused by
        // reparenting can be told apart from the user's own moves.
        SettingWidget guard(this);
        w->setParent(parent ? static_cast<QWidget*>(parent->ClientWidget()) : nullptr);
    }
    if (!parent) {
        // A control without a parent keeps a hidden widget.
        if (w) w->hide();
        return;
    }
    parent->InsertControl(this);
    if (FParentFont) ParentFontChanged();
    ApplyColors();
    ApplyGeometry();
    if (w) w->setVisible(FVisible);
    parent->ChildChanged(this);
}

void TControl::ApplyGeometry()
{
    if (QWidget* w = FImpl->widget.data()) {
        SettingWidget guard(this);
        w->setGeometry(FLeft, FTop, FWidth, FHeight);
    }
}

// Negative sizes clamp to 0, so SetBounds(10,10,-5,20) gives width 0. Unchanged bounds return
// early. Resized fires only on a size change, not on a move. The parent skips realigning while it
// is itself aligning, because AlignControls places children through this method.
void TControl::SetBounds(int left, int top, int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    const bool sized = width != FWidth || height != FHeight;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    ApplyGeometry();
    if (sized) Resized();
    if (FParent && FParent->RealignsFor(this) && !FParent->Aligning()) FParent->Realign();
}

void TControl::SetBoundsFromWidget(int left, int top, int width, int height) { SetBounds(left, top, width, height); }

void TControl::Resized()
{
    // The window system reports size changes: whatever OnResize throws is
    // shown, and the code that changed the size goes on.
    if (OnResize) Dispatch([this] { OnResize(this); });
}

// Keeps the frame difference constant: a form 336 wide with a client width of 320 gets width 416
// after SetClientWidth(400).
void TControl::SetClientWidth(int value) { SetWidth(value + (Width() - ClientWidth())); }

void TControl::SetClientHeight(int value) { SetHeight(value + (Height() - ClientHeight())); }

void TControl::SetAlign(TAlign value)
{
    if (value == FAlign) return;
    FAlign = value;
    if (FParent) FParent->Realign();
}

void TControl::SetVisible(bool value)
{
    if (value == FVisible) return;
    FVisible = value;
    // The widget's visibility changes only while the control has a parent; an unparented widget
    // stays hidden.
    if (QWidget* w = FImpl->widget.data(); w && FParent) w->setVisible(value);
    if (FParent && FParent->RealignsFor(this)) FParent->Realign();
    FlushPendingShows(false);
}

bool TControl::Showing() const
{
    const QWidget* w = FImpl->widget.data();
    // The control is showing only if it has a widget, Visible is set and Qt reports the widget
    // visible, which also requires every ancestor to be shown.
    return w && FVisible && w->isVisible();
}

void TControl::SetEnabled(bool value)
{
    if (value == FEnabled) return;
    FEnabled = value;
    if (QWidget* w = FImpl->widget.data()) {
        w->setEnabled(value);
        w->update();
    }
}

void TControl::SetCaption(const std::string& value)
{
    if (value == FCaption) return;
    FCaption = value;
    CaptionChanged();
}

void TControl::SetHint(const std::string& value)
{
    FHint = value;
    if (QWidget* w = FImpl->widget.data()) w->setToolTip(FShowHint ? QStr(value) : QString());
}

void TControl::SetShowHint(bool value)
{
    FShowHint = value;
    SetHint(FHint);
}

TColor TControl::Color() const
{
    // With ParentColor set the colour comes from the parent, recursively up the chain; without a
    // parent the stored colour is used.
    if (FParentColor && FParent) return FParent->Color();
    return FColor;
}

void TControl::SetColor(TColor value)
{
    FColor = value;
    // An explicit colour ends ParentColor.
    FParentColor = false;
    ApplyColors();
}

void TControl::SetParentColor(bool value)
{
    FParentColor = value;
    ApplyColors();
}

void TControl::ApplyColors()
{
    if (QWidget* w = FImpl->widget.data()) {
        QPalette pal = w->palette();
        // The Window role takes the control's effective colour, and the three text roles take the
        // font colour.
        pal.setColor(QPalette::Window, ToQColor(Color()));
        // Font colours may be system colours too.
        const QColor text = ToQColor(FFont.Color());
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            pal.setColor(QPalette::Active, role, text);
            pal.setColor(QPalette::Inactive, role, text);
        }
        SetOwnPalette(w, pal);
        w->update();
    }
}

void TControl::SetParentFont(bool value)
{
    FParentFont = value;
    if (value) ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!FParentFont || !FParent) return;
    // FSyncingFont stays set while the parent's font is copied, so that the font's OnChange keeps
    // ParentFont true.
    FSyncingFont = true;
    FFont.Assign(FParent->Font());
    FSyncingFont = false;
    ApplyFont();
}

void TControl::ApplyFont() { ApplyFontTo(FImpl->widget.data(), FFont); }

void TControl::SetCursor(TCursor value)
{
    FCursor = value;
    if (QWidget* w = FImpl->widget.data()) {
        if (value == crDefault)
            w->unsetCursor();
        else
            w->setCursor(CursorShape(value));
    }
}

void TControl::SetPopupMenu(TPopupMenu* menu)
{
    FPopupMenu = menu;
    if (QWidget* w = FImpl->widget.data()) w->setContextMenuPolicy(Qt::DefaultContextMenu);
}

// Siblings with a negative tab order are left out. The stable sort keeps siblings with equal
// orders in child-list order: orders 2, 0 and 1 are chained 0 to 1 to 2.
void TControl::SetTabOrder(int value)
{
    FTabOrder = value;
    if (!FParent) return;
    // Chain the siblings that have a tab order, in that order.
    std::vector<TControl*> ordered;
    for (int i = 0; i < FParent->ControlCount(); ++i)
        if (FParent->Controls(i)->TabOrder() >= 0) ordered.push_back(FParent->Controls(i));
    std::stable_sort(ordered.begin(), ordered.end(), [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (size_t i = 1; i < ordered.size(); ++i) {
        QWidget* a = WidgetOf(ordered[i - 1]);
        QWidget* b = WidgetOf(ordered[i]);
        if (a && b) QWidget::setTabOrder(a, b);
    }
}

void TControl::SetTabStop(bool value)
{
    FTabStop = value;
    if (QWidget* w = FImpl->widget.data()) {
        // Turning the tab stop off only downgrades StrongFocus to ClickFocus; any other focus
        // policy is left untouched.
        if (value)
            w->setFocusPolicy(Qt::StrongFocus);
        else if (w->focusPolicy() == Qt::StrongFocus)
            w->setFocusPolicy(Qt::ClickFocus);
    }
}

void TControl::Click()
{
    if (OnClick) OnClick(this);
}

void TControl::BringToFront()
{
    if (QWidget* w = FImpl->widget.data()) w->raise();
}

void TControl::SendToBack()
{
    if (QWidget* w = FImpl->widget.data()) w->lower();
}

void TControl::Invalidate()
{
    if (QWidget* w = FImpl->widget.data()) w->update();
}

void TControl::Repaint()
{
    if (QWidget* w = FImpl->widget.data()) w->repaint();
}

void TControl::Update()
{
    // Same as Repaint: the widget repaints at once rather than being queued.
    if (QWidget* w = FImpl->widget.data()) w->repaint();
}

TPoint TControl::ClientToScreen(const TPoint& p) const
{
    const QWidget* w = FImpl->widget.data();
    // Without a widget the point comes back unchanged.
    if (!w) return p;
    const QPoint g = w->mapToGlobal(QPoint(p.X, p.Y));
    return TPoint(g.x(), g.y());
}

TPoint TControl::ScreenToClient(const TPoint& p) const
{
    const QWidget* w = FImpl->widget.data();
    if (!w) return p;
    const QPoint l = w->mapFromGlobal(QPoint(p.X, p.Y));
    return TPoint(l.x(), l.y());
}

bool TControl::Focused() const
{
    const QWidget* w = FImpl->widget.data();
    return w && w->hasFocus();
}

bool TControl::CanFocus() const
{
    const QWidget* w = FImpl->widget.data();
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

void TControl::SetFocus()
{
    if (QWidget* w = FImpl->widget.data()) {
        // The window is activated first, since focus set in an inactive window doesn't take effect
        // in it.
        w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
    }
}

void TControl::ImageListDestroyed(TImageList* list)
{
    if (FImpl->imageList == list) FImpl->imageList = nullptr;
}

// The control unregisters from the old list and registers with the new one, so the list can call
// back into the control when it changes or is destroyed.
void TControl::UseImageList(TImageList* oldList, TImageList* newList)
{
    if (oldList) oldList->RemoveUser(this);
    FImpl->imageList = newList;
    if (newList) newList->AddUser(this);
}

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    FDestroying = true;
    // Owned components go first, while this control still exists; children
    // owned elsewhere are detached so that their widgets live on with them.
    DestroyComponents();
    // Children are detached by clearing FParent directly, without RemoveControl or Realign. Their
    // widgets are hidden and unparented because Qt deletes child widgets together with their
    // parent widget, which ~TControl deletes.
    const std::vector<TControl*> rest = FControls;
    for (TControl* c : rest) {
        c->FParent = nullptr;
        if (QWidget* w = WidgetOf(c)) {
            w->hide();
            w->setParent(nullptr);
        }
    }
    FControls.clear();
}

TControl* TWinControl::Controls(int index) const
{
    // Any index outside 0..ControlCount()-1 throws EListError.
    if (index < 0 || index >= ControlCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FControls[static_cast<size_t>(index)];
}

void* TWinControl::ClientWidget() const { return WidgetOf(this); }

void TWinControl::InsertControl(TControl* c)
{
    // Inserting a child twice is ignored.
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) FControls.push_back(c);
}

void TWinControl::RemoveControl(TControl* c) { FControls.erase(std::remove(FControls.begin(), FControls.end(), c), FControls.end()); }

void TWinControl::ChildChanged(TControl* child)
{
    if (RealignsFor(child)) Realign();
}

void TWinControl::EnableAlign()
{
    // Each call releases one lock and realigns when the count reaches zero; extra calls at zero do
    // nothing.
    if (FAlignLock > 0 && --FAlignLock == 0) Realign();
}

void TWinControl::Realign()
{
    // Skipped while locked, while already aligning (children's SetBounds would otherwise recurse)
    // or while destroying.
    if (FAlignLock > 0 || FAligning || FDestroying) return;
    FAligning = true;
    try {
        AlignControls();
    } catch (...) {
        // An exception from AlignControls resets the flag before rethrowing, so later realigns
        // aren't blocked forever.
        FAligning = false;
        throw;
    }
    FAligning = false;
}

// Docks visible children in the order top, bottom, left, right, client. Top and bottom take the
// full width, and left and right take the height between them. In a 200x100 area, a top child 20
// high gets (0,0,200,20) and a bottom child 10 high gets (0,90,200,10). A left child 30 wide then
// gets (0,20,30,70), and a client child gets (30,20,170,70). Children with other Align values are
// not moved.
void TWinControl::AlignControls()
{
    TRect r = AlignRect();
    auto take = [&](TAlign align) {
        std::vector<TControl*> list;
        for (TControl* c : FControls)
            if (c->Align() == align && c->Visible()) list.push_back(c);
        // In the order of their positions, so that the first placed stays
        // first.
        std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
            switch (align) {
            case alTop: return a->Top() < b->Top();
            // Bottom children sort by bottom edge, lowest first, so the one placed lowest ends up
            // nearest the bottom.
            case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
            case alLeft: return a->Left() < b->Left();
            case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
            default: return false;
            }
        });
        return list;
    };
    for (TControl* c : take(alTop)) {
        const int h = c->Height();
        c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), h);
        r.Top += h;
    }
    for (TControl* c : take(alBottom)) {
        const int h = c->Height();
        c->SetBounds(r.Left, r.Bottom - h, std::max(0, r.Width()), h);
        r.Bottom -= h;
    }
    for (TControl* c : take(alLeft)) {
        const int w = c->Width();
        c->SetBounds(r.Left, r.Top, w, std::max(0, r.Height()));
        r.Left += w;
    }
    for (TControl* c : take(alRight)) {
        const int w = c->Width();
        c->SetBounds(r.Right - w, r.Top, w, std::max(0, r.Height()));
        r.Right -= w;
    }
    for (TControl* c : take(alClient)) c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
}

void TWinControl::Resized()
{
    // Children are realigned before OnResize, so the handler sees them in their new places.
    Realign();
    TControl::Resized();
}

void TWinControl::ParentFontChanged()
{
    TControl::ParentFontChanged();
}

void TWinControl::ApplyColors()
{
    TControl::ApplyColors();
    // Only children that follow the parent's colour are refreshed; a container child then passes
    // the refresh on to its own children.
    for (TControl* c : FControls)
        if (c->ParentColor()) c->ApplyColors();
}

// ---------------------------------------------------------------------------
// Forms

namespace {

// The top-level window of a form: the menu bar at the top and the client widget below it, with
// resize, move and close events reported back to the form.
class FormWindow : public QWidget {
public:
    // Closing must not delete the window, whose lifetime stays tied to the TForm.
    explicit FormWindow(TForm* f) : form(f) { setAttribute(Qt::WA_DeleteOnClose, false); }
    TForm* form;
    QPointer<QMenuBar> bar;
    QPointer<QWidget> client;
    QSize expected;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The window system's close is refused here; the form decides, through UserClose and
        // Close, whether to hide or delete.
        e->ignore();
        if (form) form->UserClose();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (!form) return;
        const QSize s = e->size();
        // expected holds the size ApplyGeometry last set, so the form's own resizes aren't
        // reported back. A user's drag to 400x300 differs and is reported, minus the menu height.
        if (s != expected) {
            expected = s;
            Layout();
            form->UserResize(s.width(), s.height() - form->MenuHeight());
        }
    }
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        // Moves made under the geometry guard come from the form's own code and are not fed back.
        if (form && !IsSettingWidget(form)) form->UserMoved(pos().x(), pos().y());
    }

public:
    void Layout()
    {
        // The bar gets its hint height only while the form has a menu; the client takes the rest,
        // never less than 0.
        const int mh = bar && form && form->Menu() ? bar->sizeHint().height() : 0;
        if (bar) bar->setGeometry(0, 0, width(), mh);
        if (client) client->setGeometry(0, mh, width(), std::max(0, height() - mh));
    }
};

class FormClient : public Host<QWidget> {
public:
    explicit FormClient(TForm* f) : Host<QWidget>(f), form(f) {}
    TForm* form;
    QImage backing;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        // Fills with the form's colour unless the brush is clear, then draws the canvas backing
        // image over it at the top-left.
        if (form && form->Brush().Style() != bsClear) p.fillRect(e->rect(), FillColor(form));
        if (!backing.isNull()) p.drawImage(0, 0, backing);
    }
};

// The static_cast relies on the constructor having attached a FormWindow as this form's widget.
FormWindow* WindowOf(const TForm* f) { return static_cast<FormWindow*>(WidgetOf(f)); }

}  // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    FColor = clBtnFace;
    FParentColor = false;
    FParentFont = false;
    FVisible = false;
    // The default outer size is a 320x240 client plus the 16x39 frame that FrameWidth and
    // FrameHeight report for bordered styles.
    FWidth = 320 + 16;
    FHeight = 240 + 39;
    auto* window = new FormWindow(this);
    auto* client = new FormClient(this);
    client->setParent(window);
    client->setAutoFillBackground(false);
    window->client = client;
    // Forms take synthesized clicks, so a press and release on the form fire Click.
    Internal()->synthClick = true;
    AttachWidget(window);
    FBrush.OnChange = [this] { Invalidate(); };
}

TForm::~TForm()
{
    FDestroying = true;
    // OnDestroy runs before owned components are destroyed, so the handler can still use them.
    if (OnDestroy) Dispatch([this] { OnDestroy(this); });
    DestroyComponents();
    if (FMenu) FMenu->FForm = nullptr;
    if (FormWindow* w = WindowOf(this)) {
        // Back-pointers on the window and its client are cleared, so Qt events arriving after this
        // point reach no form.
        w->form = nullptr;
        if (auto* client = dynamic_cast<HostBase*>(w->client.data())) client->ctl = nullptr;
    }
    if (FCanvas) UnbindCanvas(*FCanvas);
}

void* TForm::ClientWidget() const
{
    FormWindow* w = WindowOf(this);
    return w ? w->client.data() : nullptr;
}

void TSizeConstraints::SetMinWidth(int value)
{
    FMinWidth = std::max(0, value);
    // Reapplies the owner's current bounds so that the new minimum takes effect. ApplyGeometry
    // still runs when SetBounds returns early on unchanged bounds, so the window's minimum size is
    // updated anyway.
    FOwner->SetBounds(FOwner->Left(), FOwner->Top(), FOwner->Width(), FOwner->Height());
    FOwner->ApplyGeometry();
}

void TSizeConstraints::SetMinHeight(int value)
{
    FMinHeight = std::max(0, value);
    FOwner->SetBounds(FOwner->Left(), FOwner->Top(), FOwner->Width(), FOwner->Height());
    FOwner->ApplyGeometry();
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    // Width and height never go below the constraints: with MinWidth 400, a width of 300 becomes
    // 400.
    TWinControl::SetBounds(left, top, std::max(width, FConstraints.MinWidth()),
                           std::max(height, FConstraints.MinHeight()));
}

// Width and Height are outer sizes; the frame is a fixed 16x39 for every bordered style and
// nothing for bsNone.
int TForm::FrameWidth() const { return FBorderStyle == bsNone ? 0 : 16; }
int TForm::FrameHeight() const { return FBorderStyle == bsNone ? 0 : 39; }

int TForm::MenuHeight() const
{
    FormWindow* w = WindowOf(this);
    if (!FMenu || !w || !w->bar) return 0;
    // The menu bar's hint height, or 0 without a menu or a bar.
    return w->bar->sizeHint().height();
}

int TForm::ClientWidth() const { return std::max(0, FWidth - FrameWidth()); }
int TForm::ClientHeight() const { return std::max(0, FHeight - FrameHeight() - MenuHeight()); }

void TForm::ApplyGeometry()
{
    FormWindow* w = WindowOf(this);
    if (!w) return;
    SettingWidget guard(this);
    // The Qt window is sized to the client area plus the menu; the frame is left to the window
    // system.
    const QSize size(ClientWidth(), ClientHeight() + MenuHeight());
    w->expected = size;
    w->move(FLeft, FTop);
    // Fixed-border styles lock the size. Resizable ones set a minimum from the constraints, less
    // the frame and plus the menu.
    if (FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow) {
        w->setFixedSize(size);
    } else {
        w->setMinimumSize(std::max(0, FConstraints.MinWidth() - FrameWidth()),
                          std::max(0, FConstraints.MinHeight() - FrameHeight()) + MenuHeight());
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->resize(size);
    }
    w->Layout();
    if (FCanvas) {
        auto* client = static_cast<FormClient*>(w->client.data());
        // The backing image grows but never shrinks. Pending drawing is flushed first, and the old
        // contents are kept at the top-left with new area in the form colour. A 320x240 backing
        // with a 400x200 client becomes 400x240.
        if (client && !client->backing.isNull() &&
            (client->backing.width() < ClientWidth() || client->backing.height() < ClientHeight())) {
            FlushCanvas(*FCanvas);
            QImage next(std::max(ClientWidth(), client->backing.width()), std::max(ClientHeight(), client->backing.height()),
                        QImage::Format_RGB32);
            next.fill(FillColor(this));
            QPainter p(&next);
            p.drawImage(0, 0, client->backing);
            p.end();
            client->backing = next;
        }
    }
}

void TForm::Resized()
{
    Realign();
    // OnResize fires here only after the first show; SetVisible fires the first one itself.
    if (FShownOnce && OnResize) Dispatch([this] { OnResize(this); });
}

void TForm::UserResize(int clientWidth, int clientHeight)
{
    // Turns the client size back into an outer size. It runs through Dispatch so that handler
    // exceptions are shown, and SetBounds may still raise it to the minimums.
    Dispatch([&] { SetBounds(FLeft, FTop, clientWidth + FrameWidth(), clientHeight + FrameHeight() + MenuHeight()); });
}

void TForm::UserMoved(int left, int top)
{
    // Only the fields are stored; the window is already at this position, so nothing is reapplied.
    FLeft = left;
    FTop = top;
}

void TForm::CaptionChanged()
{
    if (QWidget* w = WidgetOf(this)) w->setWindowTitle(QStr(FCaption));
}

void TForm::ApplyColors()
{
    TWinControl::ApplyColors();
    if (FormWindow* w = WindowOf(this)) {
        if (w->client) w->client->update();
    }
}

void TForm::SetBorderStyle(TFormBorderStyle value)
{
    if (value == FBorderStyle) return;
    // The client size is kept across the change: a bordered form 336x279 switched to bsNone
    // becomes 320x240.
    const int oldClientW = ClientWidth();
    const int oldClientH = ClientHeight();
    FBorderStyle = value;
    FormWindow* w = WindowOf(this);
    const bool shown = w && w->isVisible();
    Qt::WindowFlags flags = Qt::Window;
    if (value == bsNone) flags |= Qt::FramelessWindowHint;
    if (value == bsDialog || value == bsSingle || value == bsToolWindow)
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
    if (value == bsDialog) flags &= ~Qt::WindowMinimizeButtonHint;
    // Changing window flags hides a shown window in Qt, hence the show again at the end.
    if (w) w->setWindowFlags(flags);
    // The client area keeps its size; the outer size follows the border.
    FWidth = oldClientW + FrameWidth();
    FHeight = oldClientH + FrameHeight() + MenuHeight();
    ApplyGeometry();
    if (w && shown) w->show();
}

void TForm::SetWindowState(TWindowState value)
{
    // The state is stored always but applied only to a visible window; SetVisible applies it when
    // the form is shown.
    FWindowState = value;
    QWidget* w = WidgetOf(this);
    if (!w || !w->isVisible()) return;
    switch (value) {
    case wsMinimized: w->showMinimized(); break;
    case wsMaximized: w->showMaximized(); break;
    case wsNormal: w->showNormal(); break;
    }
}

void TForm::SetMenu(TMainMenu* menu)
{
    if (menu == FMenu) return;
    const int oldClientH = ClientHeight();
    if (FMenu) {
        FMenu->FForm = nullptr;
        FMenu->Items()->OnItemsChanged = nullptr;
    }
    FMenu = menu;
    FormWindow* w = WindowOf(this);
    if (menu) {
        menu->FForm = this;
        // The menu's item changes rebuild the bar; the previous menu's hook was cleared above so
        // it no longer touches this form.
        menu->Items()->OnItemsChanged = [this] { RebuildMenuBar(); };
        if (w && !w->bar) {
            w->bar = new QMenuBar(w);
            // A non-native bar stays inside the window, so its height counts toward MenuHeight and
            // the layout.
            w->bar->setNativeMenuBar(false);
            w->bar->show();
        }
    } else if (w && w->bar) {
        // Deleting the bar nulls the QPointer, so MenuHeight drops to 0.
        delete w->bar.data();
    }
    RebuildMenuBar();
    (void)oldClientH;
    ApplyGeometry();
    Realign();
}

void TForm::MenuDestroyed(TMainMenu* menu)
{
    if (menu != FMenu) return;
    FMenu = nullptr;
    if (FormWindow* w = WindowOf(this); w && w->bar) delete w->bar.data();
    ApplyGeometry();
}

void TForm::RebuildMenuBar()
{
    FormWindow* w = WindowOf(this);
    if (!w || !w->bar || !FMenu) return;
    const int before = w->bar->height();
    w->bar->clear();
    TMenuItem* root = FMenu->Items();
    // Only top-level items become bar entries; their submenus come from MenuItemAction.
    for (int i = 0; i < root->Count(); ++i) w->bar->addAction(MenuItemAction(root->Items(i)));
    // The bar takes the height its entries need now, and the client area
    // what is left; a bar whose height changed changes the client size.
    w->Layout();
    // Resized fires only when the bar's height changed, and never while the form is being
    // destroyed.
    if (w->bar->height() != before && !FDestroying) Resized();
}

TCanvas& TForm::Canvas()
{
    if (!FCanvas) {
        FCanvas = std::make_unique<TCanvas>();
        FormWindow* w = WindowOf(this);
        auto* client = static_cast<FormClient*>(w->client.data());
        // The canvas is created on first use, drawing into a backing image at least 1x1 and filled
        // with the form colour.
        client->backing = NewImage(std::max(1, ClientWidth()), std::max(1, ClientHeight()), QImage::Format_RGB32);
        client->backing.fill(FillColor(this));
        QPointer<QWidget> target = client;
        // Each flushed rectangle is repainted through a guarded pointer, so drawing after the
        // client widget is gone is ignored.
        BindCanvas(*FCanvas, &client->backing, [target](const QRect& r) {
            if (target) target->update(r);
        });
        // The canvas font is copied from the form only once, when the canvas is created.
        FCanvas->Font().Assign(FFont);
    }
    return *FCanvas;
}

bool TForm::Active() const
{
    const QWidget* w = WidgetOf(this);
    return w && w->isActiveWindow();
}

void TForm::PlaceOnFirstShow()
{
    // Falls back to 1024x768 when there is no primary screen.
    int sw = 1024, sh = 768;
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        sw = s->geometry().width();
        sh = s->geometry().height();
    }
    int left = FLeft, top = FTop;
    TForm* main = Application ? dynamic_cast<TForm*>(Application->MainForm()) : nullptr;
    switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
        // Centres the outer size: a 336x279 form on a 1920x1080 screen goes to (792,400), since
        // integer division rounds 400.5 down.
        left = (sw - FWidth) / 2;
        top = (sh - FHeight) / 2;
        break;
    case poMainFormCenter:
    case poOwnerFormCenter:
        // Both form-centred positions use the application's main form, and fall back to the screen
        // centre when there is none or this is it.
        if (main && main != this) {
            left = main->Left() + (main->Width() - FWidth) / 2;
            top = main->Top() + (main->Height() - FHeight) / 2;
        } else {
            left = (sw - FWidth) / 2;
            top = (sh - FHeight) / 2;
        }
        break;
    default: break;
    }
    FLeft = left;
    FTop = top;
    ApplyGeometry();
}

void TForm::SetVisible(bool value)
{
    QWidget* w = WidgetOf(this);
    if (!w) return;
    if (value) {
        const bool wasShowing = FVisible && w->isVisible();
        FVisible = true;
        // The first show places the form and fires OnResize once, before the window appears.
        if (!FShownOnce) {
            PlaceOnFirstShow();
            FShownOnce = true;
            // The first sizing of the window.
            if (OnResize) Dispatch([this] { OnResize(this); });
        }
        if (FWindowState == wsMaximized)
            w->showMaximized();
        else if (FWindowState == wsMinimized)
            w->showMinimized();
        else
            w->show();
        w->raise();
        w->activateWindow();
        FlushPendingShows(false);
        // OnShow fires only when the form goes from hidden to showing, not when an already visible
        // form is shown again.
        if (!wasShowing && OnShow) OnShow(this);
    } else {
        const bool wasShowing = FVisible && w->isVisible();
        FVisible = false;
        w->hide();
        // OnHide fires only if the form was actually showing.
        if (wasShowing && OnHide) OnHide(this);
    }
}

void TForm::BringToFront()
{
    if (QWidget* w = WidgetOf(this)) {
        w->raise();
        w->activateWindow();
    }
}

void TForm::Close()
{
    bool canClose = true;
    // OnCloseQuery can veto, and OnClose chooses the action, hide by default; caNone cancels.
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    // Closing the main form ends the application and hides the form, whatever action was chosen.
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        Hide();
        return;
    }
    switch (action) {
    case caMinimize:
        if (QWidget* w = WidgetOf(this)) w->showMinimized();
        break;
    case caFree: {
        Hide();
        // Deletion is posted to the event loop, so the code that called Close finishes while the
        // form still exists.
        QTimer::singleShot(0, [this] { delete this; });
        break;
    }
    default: Hide(); break;
    }
}

void TForm::UserClose()
{
    // Goes through Dispatch, so exceptions from the close handlers are shown rather than thrown
    // into Qt.
    Dispatch([this] { Close(); });
}

// The base form reports client everywhere, so the caption drag in HostMousePress depends on what
// HitTest the form's class answers.
int TForm::HitTest(int, int) { return HTCLIENT; }

// ---------------------------------------------------------------------------
// Frames

TFrame::TFrame(TComponent* AOwner) : TWinControl(AOwner)
{
    FWidth = 320;
    FHeight = 240;
    // Frames start at 320x240, follow the parent's colour and take synthesized clicks.
    FParentColor = true;
    auto* w = new PaintedWidget(this);
    Internal()->synthClick = true;
    AttachWidget(w);
}

TFrame::~TFrame()
{
    FDestroying = true;
    // Owned components are destroyed while this object is still a TFrame.
    DestroyComponents();
}

}  // namespace platform
