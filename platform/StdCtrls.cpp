/*
 * Implements the standard text, button, list, check and group controls over toolkit widgets. Each
 * constructor sets a default size and flags, creates a Host widget and attaches it. Widget signals
 * reach the control only while IsSettingWidget is false, so changes the control makes inside a
 * SettingWidget guard do not come back as user actions. User actions reach Click or OnChange
 * through Dispatch, while changes from code such as SetText, SetChecked and LinesChanged call them
 * directly. Item lists reach their widgets through SyncItems, with FShown holding what the widget
 * shows.
 */
#include "platform/StdCtrls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "platform/ControlsPrivate.h"
#include "platform/ItemSync.h"

namespace platform {

namespace {

// Text fields and lists fill their entry area with the control's colour.
void ApplyFieldColor(TControl* c)
{
    // Only the Base role, the entry area, changes here; the other roles are left to
    // TControl::ApplyColors.
    if (QWidget* w = WidgetOf(c)) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, FillColor(c));
        SetOwnPalette(w, pal);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TLabel

namespace {

// CRLF, a lone CR and LF all count as breaks; e.g. "a\r\nb\rc" gives three lines, and an empty
// caption gives one empty line.
QStringList CaptionLines(const std::string& caption)
{
    QString text = QStr(caption);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// Any value other than right or centre aligns left.
int AlignFlags(TAlignment a)
{
    switch (a) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// Any layout other than centre or bottom aligns to the top.
int LayoutFlags(TTextLayout l)
{
    switch (l) {
    case tlCenter: return Qt::AlignVCenter;
    case tlBottom: return Qt::AlignBottom;
    default: return Qt::AlignTop;
    }
}

// The pixels a line needs beyond the font's own height where characters of
// another script come from a taller fallback font (Chinese in Tahoma).
int FallbackExtraHeight(const QFont& font, const QString& line)
{
    if (line.isEmpty()) return 0;
    QTextLayout layout(line, font);
    layout.beginLayout();
    const QTextLine l = layout.createLine();
    layout.endLayout();
    // An empty line, or one that yields no laid-out line, adds nothing.
    if (!l.isValid()) return 0;
    const QFontMetricsF fm(font);
    // Counts only how far the laid-out line's ascent and descent exceed the font's; e.g. 1.5 over
    // on ascent and 0.5 on descent give 2. The 1e-6 keeps a rounding excess such as 2.0000001 from
    // rounding up to 3.
    const qreal extra = std::max<qreal>(0, l.ascent() - fm.ascent()) + std::max<qreal>(0, l.descent() - fm.descent());
    return static_cast<int>(std::ceil(extra - 1e-6));
}

}  // namespace

// The label paints itself: its background unless transparent, then the caption over the whole
// widget rectangle with its alignment, layout and optional word wrap. It is sized at once when
// AutoSize is on.
TLabel::TLabel(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(65, 13);
    auto* w = new PaintedWidget(this);
    w->paint = [this](QPainter& p) {
        QWidget* self = WidgetOf(this);
        if (!FTransparent) p.fillRect(self->rect(), FillColor(this));
        p.setFont(ToQFont(FFont));
        p.setPen(TextColor(this));
        // All line breaks become LF for drawText.
        QString text = CaptionLines(FCaption).join(QLatin1Char('\n'));
        int flags = AlignFlags(FAlignment) | LayoutFlags(FLayout);
        if (FWordWrap) flags |= Qt::TextWordWrap;
        p.drawText(self->rect(), flags, text);
    };
    Internal()->synthClick = true;
    AttachWidget(w);
    AdjustSize();
}

// With word wrap, the width stays FWidth and only the height follows the wrapped text, at least
// one line. Without it, the width is the widest line, and the height is the larger of the summed
// line heights (fallback extra included) and the toolkit's measure of all the lines.
void TLabel::AdjustSize()
{
    if (!FAutoSize) return;
    const QFontMetrics fm(ToQFont(FFont));
    const QStringList lines = CaptionLines(FCaption);
    int width = 0;
    int height = 0;
    if (FWordWrap) {
        // The 100000 height is room enough that the bound does not cut the wrapped text; a width
        // below 1 is treated as 1.
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, FWidth), 100000), Qt::TextWordWrap, lines.join(QLatin1Char('\n')));
        width = FWidth;
        height = std::max(r.height(), fm.height());
    } else {
        const QFont font = ToQFont(FFont);
        for (const QString& line : lines) {
            width = std::max(width, fm.horizontalAdvance(line));
            height += fm.height() + FallbackExtraHeight(font, line);
        }
        // As the text is laid out when painted: the font's leading comes
        // between the lines.
        const QRect r = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop,
                                        lines.join(QLatin1Char('\n')));
        height = std::max(height, r.height());
    }
    int left = FLeft;
    // An unwrapped right-justified label keeps its right edge; e.g. left 10, width 100 and text 60
    // wide give a new left of 50.
    if (FAlignment == taRightJustify && !FWordWrap) left = FLeft + FWidth - width;
    SetBounds(left, FTop, width, height);
}

void TLabel::SetAutoSize(bool value)
{
    FAutoSize = value;
    AdjustSize();
}

void TLabel::SetAlignment(TAlignment value)
{
    FAlignment = value;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout value)
{
    FLayout = value;
    Invalidate();
}

void TLabel::SetTransparent(bool value)
{
    FTransparent = value;
    Invalidate();
}

// Wrapping changes the sizing rule, so the size is recomputed before the repaint.
void TLabel::SetWordWrap(bool value)
{
    FWordWrap = value;
    AdjustSize();
    Invalidate();
}

void TLabel::CaptionChanged()
{
    AdjustSize();
    Invalidate();
}

void TLabel::ApplyFont()
{
    TControl::ApplyFont();
    AdjustSize();
    Invalidate();
}

// ---------------------------------------------------------------------------
// TButton

namespace {

class ButtonWidget : public Host<QPushButton> {
public:
    // Without autoDefault, a focused button does not become the dialog's default button; only
    // SetDefault makes one.
    explicit ButtonWidget(TControl* c) : Host<QPushButton>(c) { setAutoDefault(false); }
};

}  // namespace

TButton::TButton(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(75, 25);
    FTabStop = true;
    auto* w = new ButtonWidget(this);
    Internal()->swallowDoubleClick = true;
    // Click runs through Dispatch, and not at all while the control itself is setting the widget.
    QObject::connect(w, &QPushButton::clicked, w, [this] {
        if (!IsSettingWidget(this)) Dispatch([this] { Click(); });
    });
    AttachWidget(w);
}

TButton::~TButton() { UseImageList(FImages, nullptr); }

void TButton::CaptionChanged()
{
    if (auto* b = static_cast<QPushButton*>(WidgetOf(this))) b->setText(QStr(FCaption));
}

void TButton::SetImages(TImageList* list)
{
    UseImageList(FImages, list);
    FImages = list;
    ImageListChanged();
}

void TButton::SetImageIndex(int value)
{
    FImageIndex = value;
    ImageListChanged();
}

void TButton::SetDefault(bool value)
{
    FDefault = value;
    if (auto* b = static_cast<QPushButton*>(WidgetOf(this))) b->setDefault(value);
}

void TButton::ImageListChanged()
{
    auto* b = static_cast<QPushButton*>(WidgetOf(this));
    if (!b) return;
    b->setIcon(ImageListIcon(FImages, FImageIndex));
    // The icon size follows the list's images; with no list, the previous icon size stays.
    if (FImages) b->setIconSize(QSize(FImages->Width(), FImages->Height()));
}

void TButton::ImageListDestroyed(TImageList* list)
{
    TControl::ImageListDestroyed(list);
    // Only a destroyed list that is this button's own clears the icon.
    if (FImages == list) {
        FImages = nullptr;
        ImageListChanged();
    }
}

// ---------------------------------------------------------------------------
// TSpeedButton

namespace {

class SpeedButtonWidget : public Host<QToolButton> {
public:
    explicit SpeedButtonWidget(TControl* c) : Host<QToolButton>(c) {}
};

}  // namespace

TSpeedButton::TSpeedButton(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(23, 22);
    auto* w = new SpeedButtonWidget(this);
    // A speed button never takes the focus; UpdateLook later sets autoRaise from FFlat.
    w->setFocusPolicy(Qt::NoFocus);
    w->setAutoRaise(true);
    Internal()->swallowDoubleClick = true;
    QObject::connect(w, &QToolButton::clicked, w, [this] {
        if (!IsSettingWidget(this)) UserClicked();
    });
    AttachWidget(w);
}

TSpeedButton::~TSpeedButton() { UseImageList(FImages, nullptr); }

// A button in a group (index above 0) goes down when it is up. When it is already down, it goes up
// only if AllowAllUp is set; otherwise UpdateLook puts back the checked state the toolkit toggled.
// Click follows in every case, grouped or not.
void TSpeedButton::UserClicked()
{
    if (FGroupIndex > 0) {
        if (!FDown)
            SetDown(true);
        else if (FAllowAllUp)
            SetDown(false);
        else
            UpdateLook();
    }
    Dispatch([this] { Click(); });
}

// A button in group 0 never stays down. Going down releases any other down button of the same
// group under the same parent, through its fields only, so no Click runs for it; going up touches
// no other button.
void TSpeedButton::SetDown(bool value)
{
    if (FGroupIndex == 0) value = false;
    FDown = value;
    if (value && FParent) {
        for (int i = 0; i < FParent->ControlCount(); ++i) {
            auto* other = dynamic_cast<TSpeedButton*>(FParent->Controls(i));
            if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
                other->FDown = false;
                other->UpdateLook();
            }
        }
    }
    UpdateLook();
}

void TSpeedButton::UpdateLook()
{
    auto* b = static_cast<QToolButton*>(WidgetOf(this));
    if (!b) return;
    SettingWidget guard(this);
    QIcon icon = ImageListIcon(FImages, FImageIndex);
    QSize iconSize = FImages ? QSize(FImages->Width(), FImages->Height()) : QSize();
    // The image list's icon wins; the glyph is used only when the list gives none, and then the
    // glyph's size sets the icon size.
    if (icon.isNull() && !FGlyph.Empty()) {
        icon = QIcon(QPixmap::fromImage(ImageOf(FGlyph)));
        iconSize = QSize(FGlyph.Width(), FGlyph.Height());
    }
    b->setIcon(icon);
    if (iconSize.isValid()) b->setIconSize(iconSize);
    // ShowCaption off hides the caption only where there is an icon; without one, the caption is
    // still shown as text.
    const bool text = FShowCaption && !FCaption.empty();
    b->setText(QStr(FCaption));
    if (icon.isNull())
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    else if (!text)
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    else if (FLayout == blGlyphTop || FLayout == blGlyphBottom)
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    else
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(FFlat);
    b->setCheckable(FGroupIndex > 0);
    b->setChecked(FDown);
}

void TSpeedButton::CaptionChanged() { UpdateLook(); }

void TSpeedButton::SetImages(TImageList* list)
{
    UseImageList(FImages, list);
    FImages = list;
    UpdateLook();
}

void TSpeedButton::SetImageIndex(int value)
{
    FImageIndex = value;
    UpdateLook();
}

void TSpeedButton::GlyphChanged() { UpdateLook(); }

void TSpeedButton::SetLayout(TButtonLayout value)
{
    FLayout = value;
    UpdateLook();
}

void TSpeedButton::SetFlat(bool value)
{
    FFlat = value;
    UpdateLook();
}

void TSpeedButton::SetShowCaption(bool value)
{
    FShowCaption = value;
    UpdateLook();
}

void TSpeedButton::ImageListChanged() { UpdateLook(); }

void TSpeedButton::ImageListDestroyed(TImageList* list)
{
    TControl::ImageListDestroyed(list);
    if (FImages == list) {
        FImages = nullptr;
        UpdateLook();
    }
}

// ---------------------------------------------------------------------------
// TEdit

namespace {

class EditWidget : public Host<QLineEdit> {
public:
    // The TEdit the widget belongs to, consulted for its OnKeyPress handler.
    explicit EditWidget(TEdit* e) : Host<QLineEdit>(e), edit(e) {}
    TEdit* edit;

    // Text pasted into a field with a key filter goes through it character
    // by character.
    void FilteredPaste(const QString& text)
    {
        // self becomes null if a handler destroys the widget, which ends the loop before it
        // touches a freed object.
        QPointer<QWidget> self(this);
        const QList<uint> points = text.toUcs4();
        for (uint u : points) {
            if (!self || !edit) return;
            // Control characters, those below space and DEL, are dropped.
            if (u < 0x20 || u == 0x7F) continue;
            const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&u), 1);
            // The handler receives the first UTF-8 byte of the character; e.g. "é" arrives as
            // 0xC3.
            const int first = static_cast<unsigned char>(one.toUtf8().at(0));
            char key = static_cast<char>(first);
            // key is captured by reference, so the handler can change it or set it to 0.
            if (edit->OnKeyPress) Dispatch([&] { edit->OnKeyPress(edit, key); });
            if (!self) return;
            const int k = static_cast<unsigned char>(key);
            // The handler's result decides what happens. 0 drops the character; the unchanged byte
            // inserts the original character; 8 deletes one character back; any other printable
            // ASCII key is inserted instead. E.g. a handler turning 'a' into 'A' puts "A" in the
            // field.
            if (k == 0) continue;
            if (k == first)
                insert(one);
            else if (k == 8)
                backspace();
            else if (k >= 0x20 && k < 0x7F)
                insert(QString(QChar(k)));
        }
    }

    // With a key handler, the text goes through FilteredPaste. Without one, the clipboard uses the
    // widget's own paste, and the selection (middle click) is inserted as it is.
    void Paste(QClipboard::Mode mode)
    {
        const QString text = QGuiApplication::clipboard()->text(mode);
        if (edit && edit->OnKeyPress)
            FilteredPaste(text);
        else if (mode == QClipboard::Clipboard)
            paste();
        else
            insert(text);
    }

protected:
    // The second callback runs Paste, which applies the key filter, and does nothing on a
    // read-only field.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!ctl) {
            QLineEdit::keyPressEvent(e);
            return;
        }
        HostKeyPress(
            ctl, e, [this](QKeyEvent* ev) { QLineEdit::keyPressEvent(ev); },
            [this] {
                if (!isReadOnly()) Paste(QClipboard::Clipboard);
            });
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // A control with its own popup menu shows that menu; otherwise the standard menu is shown
        // with its paste entry rerouted to Paste.
        if (ctl && ctl->PopupMenu()) {
            HostContextMenu(ctl, e);
            return;
        }
        QMenu* menu = createStandardContextMenu();
        QPointer<QWidget> self(this);
        for (QAction* a : menu->actions()) {
            if (a->objectName() == QLatin1String("edit-paste")) {
                // Dropping the action's standard connection means only Paste runs when it is
                // triggered.
                a->disconnect();
                QObject::connect(a, &QAction::triggered, this, [this] { Paste(QClipboard::Clipboard); });
            }
        }
        menu->exec(e->globalPos());
        delete menu;
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Middle-click paste is taken over only when a key handler is set and the system offers a
        // selection; otherwise the base class handles the release.
        if (e->button() == Qt::MiddleButton && edit && edit->OnKeyPress &&
            QGuiApplication::clipboard()->supportsSelection()) {
            if (!isReadOnly()) Paste(QClipboard::Selection);
            e->accept();
            return;
        }
        Host<QLineEdit>::mouseReleaseEvent(e);
    }
    void dropEvent(QDropEvent* e) override
    {
        // Dropped text with a key handler is filtered like a paste and inserted at the cursor
        // rather than at the drop point.
        if (edit && edit->OnKeyPress && e->mimeData()->hasText()) {
            e->acceptProposedAction();
            FilteredPaste(e->mimeData()->text());
            return;
        }
        QLineEdit::dropEvent(e);
    }
};

}  // namespace

TEdit::TEdit(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(121, 21);
    // An entry field uses the window colour instead of following its parent.
    FColor = clWindow;
    FParentColor = false;
    FTabStop = true;
    auto* w = new EditWidget(this);
    QObject::connect(w, &QLineEdit::textChanged, w, [this] {
        if (!IsSettingWidget(this)) UserChanged();
    });
    AttachWidget(w);
}

std::string TEdit::Text() const
{
    auto* e = static_cast<QLineEdit*>(WidgetOf(this));
    return e ? StdStr(e->text()) : std::string();
}

// Setting the same text does nothing. A change is made under the guard, so textChanged does not
// dispatch, and OnChange is called here directly instead.
void TEdit::SetText(const std::string& value)
{
    auto* e = static_cast<QLineEdit*>(WidgetOf(this));
    if (!e || value == Text()) return;
    {
        SettingWidget guard(this);
        e->setText(QStr(value));
    }
    if (OnChange) OnChange(this);
}

void TEdit::UserChanged()
{
    if (OnChange) Dispatch([this] { OnChange(this); });
}

void TEdit::SetMaxLength(int value)
{
    // Values of 0 or less are kept as 0, and the widget is then given a limit of 32767.
    FMaxLength = std::max(0, value);
    if (auto* e = static_cast<QLineEdit*>(WidgetOf(this))) e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TEdit::SetReadOnly(bool value)
{
    FReadOnly = value;
    if (auto* e = static_cast<QLineEdit*>(WidgetOf(this))) e->setReadOnly(value);
}

void TEdit::SetPasswordChar(char value)
{
    FPasswordChar = value;
    // Any nonzero character switches to password echo, and the widget shows its own mask
    // character.
    if (auto* e = static_cast<QLineEdit*>(WidgetOf(this))) e->setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
}

void TEdit::SetAlignment(TAlignment value)
{
    FAlignment = value;
    // Vertical centring is always added to the horizontal alignment.
    if (auto* e = static_cast<QLineEdit*>(WidgetOf(this))) e->setAlignment(Qt::Alignment(AlignFlags(value)) | Qt::AlignVCenter);
}

int TEdit::SelStart() const
{
    auto* e = static_cast<QLineEdit*>(WidgetOf(this));
    if (!e) return 0;
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TEdit::SetSelStart(int value)
{
    if (auto* e = static_cast<QLineEdit*>(WidgetOf(this))) e->setCursorPosition(value);
}

int TEdit::SelLength() const
{
    auto* e = static_cast<QLineEdit*>(WidgetOf(this));
    // The length is in UTF-16 units of the selected text, and 0 without a widget.
    return e ? static_cast<int>(e->selectedText().size()) : 0;
}

void TEdit::SetSelLength(int value)
{
    // Selects value characters from SelStart; a negative value selects backwards.
    if (auto* e = static_cast<QLineEdit*>(WidgetOf(this))) e->setSelection(SelStart(), value);
}

void TEdit::SelectAll()
{
    if (auto* e = static_cast<QLineEdit*>(WidgetOf(this))) e->selectAll();
}

// Gives the text as it would be after typing Value, leaving the field unchanged: the selection is
// replaced, or Value is inserted at the cursor. E.g. "abcd" with "bc" selected and Value "X" gives
// "aXd"; without a widget, Value alone is returned.
std::string TEdit::TextReplacingSelection(const std::string& Value) const
{
    auto* e = static_cast<QLineEdit*>(WidgetOf(this));
    if (!e) return Value;
    QString text = e->text();
    if (e->hasSelectedText())
        text.replace(e->selectionStart(), e->selectedText().size(), QStr(Value));
    else
        text.insert(e->cursorPosition(), QStr(Value));
    return StdStr(text);
}

void TEdit::ApplyColors()
{
    TControl::ApplyColors();
    ApplyFieldColor(this);
}

// ---------------------------------------------------------------------------
// TMemo

namespace {

class MemoWidget : public Host<QPlainTextEdit> {
public:
    explicit MemoWidget(TControl* c) : Host<QPlainTextEdit>(c) {}
};

}  // namespace

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(185, 89);
    FColor = clWindow;
    FParentColor = false;
    FTabStop = true;
    auto* w = new MemoWidget(this);
    QObject::connect(w, &QPlainTextEdit::textChanged, w, [this] {
        if (!IsSettingWidget(this)) UserChanged();
    });
    // Changes to Lines made by code reach the widget through LinesChanged.
    FLines.OnChange = [this] { LinesChanged(); };
    AttachWidget(w);
    // Scroll bars start off; this runs after the widget is attached because SetScrollBars needs
    // it.
    SetScrollBars(ssNone);
}

// Clearing the callback means nothing in FLines can call back into the memo once it is being
// destroyed.
TMemo::~TMemo() { FLines.OnChange = nullptr; }

// Skipped while UserChanged copies the widget's text into FLines, so the widget is not rewritten
// with its own text. Otherwise, the lines joined with LF replace the widget's text, and OnChange
// runs directly.
void TMemo::LinesChanged()
{
    if (FFromUser) return;
    if (auto* m = static_cast<QPlainTextEdit*>(WidgetOf(this))) {
        SettingWidget guard(this);
        QStringList lines;
        for (const std::string& l : FLines.Lines()) lines << QStr(l);
        m->setPlainText(lines.join(QLatin1Char('\n')));
    }
    if (OnChange) OnChange(this);
}

// FFromUser brackets the copy, so LinesChanged, fired by SetText, neither writes back nor calls
// OnChange; OnChange is then dispatched once.
void TMemo::UserChanged()
{
    auto* m = static_cast<QPlainTextEdit*>(WidgetOf(this));
    if (!m) return;
    FFromUser = true;
    FLines.SetText(StdStr(m->toPlainText()));
    FFromUser = false;
    if (OnChange) Dispatch([this] { OnChange(this); });
}

void TMemo::SetReadOnly(bool value)
{
    FReadOnly = value;
    if (auto* m = static_cast<QPlainTextEdit*>(WidgetOf(this))) m->setReadOnly(value);
}

void TMemo::SetWordWrap(bool value)
{
    FWordWrap = value;
    if (auto* m = static_cast<QPlainTextEdit*>(WidgetOf(this)))
        m->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle value)
{
    FScrollBars = value;
    auto* m = static_cast<QPlainTextEdit*>(WidgetOf(this));
    if (!m) return;
    // ssBoth turns both bars on and ssNone neither. Each bar is always on or always off, never
    // shown only as needed.
    const bool h = value == ssHorizontal || value == ssBoth;
    const bool v = value == ssVertical || value == ssBoth;
    m->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::ApplyColors()
{
    TControl::ApplyColors();
    ApplyFieldColor(this);
}

// ---------------------------------------------------------------------------
// TComboBox

namespace {

class ComboWidget : public Host<QComboBox> {
public:
    explicit ComboWidget(TComboBox* c) : Host<QComboBox>(c) {}

protected:
    void showEvent(QShowEvent* e) override
    {
        // A box whose field is still pending becomes editable the first time it is shown.
        if (ctl) static_cast<TComboBox*>(ctl)->RealizeStyle();
        Host<QComboBox>::showEvent(e);
    }
    void changeEvent(QEvent* e) override
    {
        // The toolkit builds a box's drop-down list to hand a new font on to
        // it; a list not built yet takes the box's font when it is.
        if (e->type() == QEvent::FontChange && !findChild<QAbstractItemView*>()) {
            QWidget::changeEvent(e);
            return;
        }
        Host<QComboBox>::changeEvent(e);
    }
};

}  // namespace

TComboBox::TComboBox(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(145, 21);
    FColor = clWindow;
    FParentColor = false;
    FTabStop = true;
    auto* w = new ComboWidget(this);
    // With NoInsert, the widget never adds typed text to the items.
    w->setInsertPolicy(QComboBox::NoInsert);
    QObject::connect(w, &QComboBox::activated, w, [this](int index) {
        if (!IsSettingWidget(this)) UserChose(index);
    });
    FItems.OnChange = [this] { ItemsChanged(); };
    AttachWidget(w);
    // The style starts as csDropDown with the field pending and the widget not editable yet, so a
    // box set to csDropDownList before it is shown or given text never builds a line edit.
    FStyle = csDropDown;
    FFieldPending = true;
}

TComboBox::~TComboBox() { FItems.OnChange = nullptr; }

// A pending box switched away from csDropDown only ends the pending state, since the widget was
// never made editable. Otherwise the widget becomes editable only for csDropDown, and its line
// edit loses the completer and reports typing.
void TComboBox::SetStyle(TComboBoxStyle value)
{
    if (value == FStyle) return;
    FStyle = value;
    if (FFieldPending) {
        // Made a list before its text field was ever needed.
        FFieldPending = false;
        if (value == csDropDownList) return;
    }
    auto* c = static_cast<QComboBox*>(WidgetOf(this));
    if (!c) return;
    SettingWidget guard(this);
    c->setEditable(value == csDropDown);
    if (QLineEdit* le = c->lineEdit()) {
        c->setCompleter(nullptr);
        // textEdited, unlike textChanged, fires only for typing, not for setEditText.
        QObject::connect(le, &QLineEdit::textEdited, c, [this] {
            if (!IsSettingWidget(this)) UserTyped();
        });
    }
    ShowSelection();
}

// Builds the pending field. FStyle is set to csDropDownList only so that SetStyle(csDropDown) sees
// a change and takes its full path, with the pending flag already cleared.
void TComboBox::RealizeStyle()
{
    if (!FFieldPending) return;
    FFieldPending = false;
    FStyle = csDropDownList;
    SetStyle(csDropDown);
}

// SyncItems receives the items as last shown (FShown), the current items and the callbacks, and
// returns the index to keep. Every callback checks c, so a missing widget is skipped.
void TComboBox::ItemsChanged()
{
    auto* c = static_cast<QComboBox*>(WidgetOf(this));
    SettingWidget guard(this);
    ItemSyncOps ops;
    ops.append = [c](const std::string& s) {
        if (c) c->addItem(QStr(s));
    };
    ops.insert = [c](int i, const std::string& s) {
        if (c) c->insertItem(i, QStr(s));
    };
    ops.remove = [c](int i) {
        if (c) c->removeItem(i);
    };
    ops.replace = [c](int i, const std::string& s) {
        if (c) c->setItemText(i, QStr(s));
    };
    ops.rebuild = [c](const std::vector<std::string>& all) {
        if (!c) return;
        c->clear();
        for (const std::string& s : all) c->addItem(QStr(s));
    };
    FItemIndex = SyncItems(FShown, FItems.Lines(), FItemIndex, false, ops);
    ShowSelection();
}

void TComboBox::ShowSelection()
{
    auto* c = static_cast<QComboBox*>(WidgetOf(this));
    if (!c) return;
    SettingWidget guard(this);
    c->setCurrentIndex(FItemIndex);
    // An editable box also shows the chosen item's text in its field, or clears the field for -1.
    if (c->isEditable()) c->setEditText(FItemIndex >= 0 ? QStr(FShown[static_cast<size_t>(FItemIndex)]) : QString());
}

void TComboBox::SetItemIndex(int value)
{
    // An out-of-range value, negative or past the end, becomes -1, meaning no selection.
    if (value < 0 || value >= FItems.Count()) value = -1;
    FItemIndex = value;
    ShowSelection();
}

std::string TComboBox::Text() const
{
    auto* c = static_cast<QComboBox*>(WidgetOf(this));
    // An editable box returns what is in its field, which may match no item; otherwise, the chosen
    // item or an empty string.
    if (FStyle == csDropDown && c) return StdStr(c->currentText());
    return FItemIndex >= 0 ? FItems[FItemIndex] : std::string();
}

// Realizes the field first. Selects the item IndexOf finds for value, then writes value into an
// editable field, so text not among the items still shows; no OnChange is called.
void TComboBox::SetText(const std::string& value)
{
    RealizeStyle();
    FItemIndex = FItems.IndexOf(value);
    ShowSelection();
    auto* c = static_cast<QComboBox*>(WidgetOf(this));
    if (c && c->isEditable()) {
        SettingWidget guard(this);
        c->setEditText(QStr(value));
    }
}

// Like SetText, but always clears the selection, so the field shows value without choosing an item
// even when one matches.
void TComboBox::SetEditText(const std::string& value)
{
    RealizeStyle();
    FItemIndex = -1;
    ShowSelection();
    auto* c = static_cast<QComboBox*>(WidgetOf(this));
    if (c && c->isEditable()) {
        SettingWidget guard(this);
        c->setEditText(QStr(value));
    }
}

void TComboBox::SetDropDownCount(int value)
{
    FDropDownCount = value;
    // The widget shows at least one item; FDropDownCount keeps the value as given.
    if (auto* c = static_cast<QComboBox*>(WidgetOf(this))) c->setMaxVisibleItems(std::max(1, value));
}

void TComboBox::Clear() { FItems.Clear(); }

void TComboBox::UserChose(int index)
{
    // Ignores an index the items do not have; otherwise Click and then OnChange run in one
    // dispatch.
    if (index < 0 || index >= FItems.Count()) return;
    FItemIndex = index;
    ShowSelection();
    Dispatch([this] {
        Click();
        if (OnChange) OnChange(this);
    });
}

// Typing breaks any match with an item: the index becomes -1 even if the text equals one.
void TComboBox::UserTyped()
{
    FItemIndex = -1;
    if (OnChange) Dispatch([this] { OnChange(this); });
}

void TComboBox::ApplyColors()
{
    TControl::ApplyColors();
    ApplyFieldColor(this);
}

// ---------------------------------------------------------------------------
// TListBox

namespace {

class ListWidget : public Host<QListWidget> {
public:
    explicit ListWidget(TControl* c) : Host<QListWidget>(c) {}
};

}  // namespace

TListBox::TListBox(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(121, 97);
    FColor = clWindow;
    FParentColor = false;
    FTabStop = true;
    auto* w = new ListWidget(this);
    QObject::connect(w, &QListWidget::currentRowChanged, w, [this](int row) {
        if (!IsSettingWidget(this)) UserSelected(row);
    });
    FItems.OnChange = [this] { ItemsChanged(); };
    AttachWidget(w);
}

TListBox::~TListBox() { FItems.OnChange = nullptr; }

void TListBox::ItemsChanged()
{
    auto* l = static_cast<QListWidget*>(WidgetOf(this));
    SettingWidget guard(this);
    ItemSyncOps ops;
    ops.append = [l](const std::string& s) {
        if (l) l->addItem(QStr(s));
    };
    ops.insert = [l](int i, const std::string& s) {
        if (l) l->insertItem(i, QStr(s));
    };
    ops.remove = [l](int i) {
        // takeItem only removes the item from the list, so it is deleted here.
        if (l) delete l->takeItem(i);
    };
    ops.replace = [l](int i, const std::string& s) {
        // A row the widget does not have is skipped.
        if (l && l->item(i)) l->item(i)->setText(QStr(s));
    };
    ops.rebuild = [l](const std::vector<std::string>& all) {
        if (!l) return;
        l->clear();
        for (const std::string& s : all) l->addItem(QStr(s));
    };
    FItemIndex = SyncItems(FShown, FItems.Lines(), FItemIndex, false, ops);
    // Runs under the guard, so setting the row is not reported back as a user selection.
    if (l) l->setCurrentRow(FItemIndex);
}

void TListBox::SetItemIndex(int value)
{
    if (value < 0 || value >= FItems.Count()) value = -1;
    FItemIndex = value;
    if (auto* l = static_cast<QListWidget*>(WidgetOf(this))) {
        SettingWidget guard(this);
        l->setCurrentRow(value);
    }
}

// Choosing the row already selected dispatches no Click; a row of -1 from the widget is taken as
// it is.
void TListBox::UserSelected(int index)
{
    if (index == FItemIndex) return;
    FItemIndex = index;
    Dispatch([this] { Click(); });
}

void TListBox::ApplyColors()
{
    TControl::ApplyColors();
    ApplyFieldColor(this);
}

// ---------------------------------------------------------------------------
// TCheckBox

namespace {

class CheckBoxWidget : public Host<QCheckBox> {
public:
    explicit CheckBoxWidget(TControl* c) : Host<QCheckBox>(c) {}
};

}  // namespace

TCheckBox::TCheckBox(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(97, 17);
    FTabStop = true;
    auto* w = new CheckBoxWidget(this);
    Internal()->swallowDoubleClick = true;
    QObject::connect(w, &QCheckBox::clicked, w, [this](bool checked) {
        if (!IsSettingWidget(this)) UserToggled(checked);
    });
    AttachWidget(w);
}

void TCheckBox::CaptionChanged()
{
    if (auto* b = static_cast<QCheckBox*>(WidgetOf(this))) b->setText(QStr(FCaption));
}

void TCheckBox::SetChecked(bool value)
{
    // An unchanged value triggers no Click; a change made by code calls Click directly, while a
    // user toggle dispatches it.
    if (value == FChecked) return;
    FChecked = value;
    if (auto* b = static_cast<QCheckBox*>(WidgetOf(this))) {
        SettingWidget guard(this);
        b->setChecked(value);
    }
    Click();
}

void TCheckBox::UserToggled(bool checked)
{
    // Takes the widget's state as it is; clicked fires only for user clicks, not for setChecked.
    FChecked = checked;
    Dispatch([this] { Click(); });
}

// ---------------------------------------------------------------------------
// TGroupBox

namespace {

class GroupBoxWidget : public Host<QGroupBox> {
public:
    explicit GroupBoxWidget(TControl* c) : Host<QGroupBox>(c) {}
};

}  // namespace

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner)
{
    SetDefaultSize(185, 105);
    auto* w = new GroupBoxWidget(this);
    Internal()->synthClick = true;
    AttachWidget(w);
}

// The area children align in: 2 pixels in from each side, and from the top one font height plus 2,
// below the title. The right and bottom edges never come before the left and top. E.g. font height
// 13 and a 185 by 105 box give (2, 15, 183, 103).
TRect TGroupBox::AlignRect() const
{
    const QFontMetrics fm(ToQFont(FFont));
    return TRect(2, fm.height() + 2, std::max(2, FWidth - 2), std::max(fm.height() + 2, FHeight - 2));
}

void TGroupBox::CaptionChanged()
{
    if (auto* g = static_cast<QGroupBox*>(WidgetOf(this))) g->setTitle(QStr(FCaption));
}

}  // namespace platform
