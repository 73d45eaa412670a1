/*
 * Builds panels, bevels, radio groups, paint boxes, images and colour-select buttons on Host
 * widgets. Each constructor sets a default size, creates its widget, sets click and double-click
 * behaviour in Internal(), and calls AttachWidget. Painted controls draw from their fields inside
 * PaintedWidget lambdas, so setters store a value and call Invalidate, plus Realign when the
 * insets change. A radio group mirrors its item list into radio buttons through SyncItems and
 * keeps the toolkit's checks equal to FItemIndex. A paint box's canvas draws into a backing image,
 * which paint events copy to the screen; gPaintDepth decides whether a copy repaints now or is
 * scheduled.
 */
#include "platform/ExtCtrls.h"

#include <QColorDialog>
#include <QGroupBox>
#include <QPixmap>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>

#include "platform/ControlsPrivate.h"
#include "platform/ItemSync.h"

namespace platform {

namespace {
// Paint events being handled now (a copy into a paint box made inside one
// schedules the box's painting instead of painting at once).
int gPaintDepth = 0;
}  // namespace

// ---------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner)
{
    SetDefaultSize(185, 41);
    FColor = clBtnFace;
    FParentColor = false;
    auto* w = new PaintedWidget(this);
    // Layers go from outside in: fill, outer bevel, border gap, inner bevel, and then the caption
    // in what is left. Example: bevel width 2, border 3 and both bevels on leave the caption rect
    // 7 pixels in from each side.
    w->paint = [this](QPainter& p) {
        QRect r = WidgetOf(this)->rect();
        p.fillRect(r, FillColor(this));
        // A cut that is neither lowered nor raised draws no edge here, yet it still takes its
        // width at the next line.
        if (FBevelOuter == bvLowered || FBevelOuter == bvRaised) DrawBevel(p, r, FBevelOuter == bvRaised, FBevelWidth);
        if (FBevelOuter != bvNone) r.adjust(FBevelWidth, FBevelWidth, -FBevelWidth, -FBevelWidth);
        r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
        if (FBevelInner == bvLowered || FBevelInner == bvRaised) DrawBevel(p, r, FBevelInner == bvRaised, FBevelWidth);
        if (FBevelInner != bvNone) r.adjust(FBevelWidth, FBevelWidth, -FBevelWidth, -FBevelWidth);
        if (!FCaption.empty()) {
            p.setFont(ToQFont(FFont));
            p.setPen(TextColor(this));
            int flags = Qt::AlignVCenter | Qt::TextSingleLine;
            flags |= FAlignment == taCenter ? Qt::AlignHCenter : FAlignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
            p.drawText(r, flags, QStr(FCaption));
        }
    };
    // Panels click when a left press and its release both land inside them.
    Internal()->synthClick = true;
    AttachWidget(w);
}

TRect TPanel::AlignRect() const
{
    // These are the same insets the painter uses, so aligned children sit inside the bevels.
    // Example: 185x41, border 0, outer raised width 1, inner none gives (1,1,184,40). The max
    // keeps right and bottom from falling below left and top when the panel is too small.
    int inset = FBorderWidth;
    if (FBevelOuter != bvNone) inset += FBevelWidth;
    if (FBevelInner != bvNone) inset += FBevelWidth;
    return TRect(inset, inset, std::max(inset, FWidth - inset), std::max(inset, FHeight - inset));
}

void TPanel::CaptionChanged() { Invalidate(); }

void TPanel::SetBevelOuter(TBevelCut value)
{
    FBevelOuter = value;
    Invalidate();
    // Realign is needed because the bevels change the insets AlignRect returns.
    Realign();
}

void TPanel::SetBevelInner(TBevelCut value)
{
    FBevelInner = value;
    Invalidate();
    Realign();
}

void TPanel::SetBevelWidth(int value)
{
    // The bevel width is kept at 1 or more; the border width below is kept at 0 or more.
    FBevelWidth = std::max(1, value);
    Invalidate();
    Realign();
}

void TPanel::SetBorderWidth(int value)
{
    FBorderWidth = std::max(0, value);
    Invalidate();
    Realign();
}

void TPanel::SetAlignment(TAlignment value)
{
    FAlignment = value;
    Invalidate();
}

// ---------------------------------------------------------------------------
// TBevel

TBevel::TBevel(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(50, 50);
    auto* w = new PaintedWidget(this);
    w->paint = [this](QPainter& p) {
        const QRect r = WidgetOf(this)->rect();
        const QColor dark = ToQColor(clBtnShadow);
        const QColor light = ToQColor(clBtnHighlight);
        // Lowered draws dark then light; raised swaps them. This gives the two one-pixel lines of
        // each line shape.
        const QColor first = FStyle == bsLowered ? dark : light;
        const QColor second = FStyle == bsLowered ? light : dark;
        switch (FShape) {
        case bsBox:
        case bsFrame: DrawBevel(p, r, FStyle == bsRaised, 1); break;
        case bsTopLine:
            p.fillRect(QRect(0, 0, r.width(), 1), first);
            p.fillRect(QRect(0, 1, r.width(), 1), second);
            break;
        case bsBottomLine:
            // The bottom and right lines use the last two rows or columns.
            p.fillRect(QRect(0, r.height() - 2, r.width(), 1), first);
            p.fillRect(QRect(0, r.height() - 1, r.width(), 1), second);
            break;
        case bsLeftLine:
            p.fillRect(QRect(0, 0, 1, r.height()), first);
            p.fillRect(QRect(1, 0, 1, r.height()), second);
            break;
        case bsRightLine:
            p.fillRect(QRect(r.width() - 2, 0, 1, r.height()), first);
            p.fillRect(QRect(r.width() - 1, 0, 1, r.height()), second);
            break;
        case bsSpacer: break;
        }
    };
    Internal()->synthClick = true;
    AttachWidget(w);
}

void TBevel::SetShape(TBevelShape value)
{
    FShape = value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle value)
{
    FStyle = value;
    Invalidate();
}

// ---------------------------------------------------------------------------
// TRadioGroup

namespace {

class RadioGroupWidget : public Host<QGroupBox> {
public:
    explicit RadioGroupWidget(TControl* c) : Host<QGroupBox>(c) {}
    // Buttons are held in item order. QPointer makes a deleted button read as null, which every
    // loop checks.
    std::vector<QPointer<QRadioButton>> buttons;
};

RadioGroupWidget* RadioWidget(const TRadioGroup* g) { return static_cast<RadioGroupWidget*>(WidgetOf(g)); }

}  // namespace

TRadioGroup::TRadioGroup(TComponent* AOwner) : TWinControl(AOwner)
{
    SetDefaultSize(185, 105);
    auto* w = new RadioGroupWidget(this);
    Internal()->synthClick = true;
    FItems.OnChange = [this] { ItemsChanged(); };
    AttachWidget(w);
}

// Once destruction starts, the item list can no longer call back into this group.
TRadioGroup::~TRadioGroup() { FItems.OnChange = nullptr; }

void TRadioGroup::CaptionChanged()
{
    if (auto* g = RadioWidget(this)) g->setTitle(QStr(FCaption));
}

void TRadioGroup::ApplyFont()
{
    TWinControl::ApplyFont();
    if (auto* g = RadioWidget(this))
        for (auto& b : g->buttons)
            if (b) ApplyFontTo(b, FFont);
    // Row height depends on the font, so the buttons are laid out again.
    ArrangeButtons();
}

// The items are widgets of their own: a skin change reaches them here, so
// that text in a system colour follows the skin.
void TRadioGroup::ApplyColors()
{
    TWinControl::ApplyColors();
    if (auto* g = RadioWidget(this))
        for (auto& b : g->buttons)
            if (b) ApplyFontTo(b, FFont);
}

void TRadioGroup::ItemsChanged()
{
    RadioGroupWidget* g = RadioWidget(this);
    if (!g) return;
    // Creating and checking buttons here must not count as user clicks; the clicked handler tests
    // this guard.
    SettingWidget guard(this);
    auto make = [this, g](const std::string& s) {
        auto* b = new QRadioButton(QStr(s), g);
        b->setAttribute(Qt::WA_NoMousePropagation);
        ApplyFontTo(b, FFont);
        QPointer<QRadioButton> self(b);
        QObject::connect(b, &QRadioButton::clicked, b, [this, g, self](bool checked) {
            if (IsSettingWidget(this) || !self) return;
            if (!checked) {
                // A click on the chosen item keeps it chosen (the toolkit
                // unticks a radio button that has no sibling to hand over to).
                CheckButtons();
                return;
            }
            // The chosen index is found by position at click time, so inserted or removed items
            // shift it correctly.
            auto it = std::find(g->buttons.begin(), g->buttons.end(), self);
            if (it != g->buttons.end()) UserChose(static_cast<int>(it - g->buttons.begin()));
        });
        b->show();
        return QPointer<QRadioButton>(b);
    };
    ItemSyncOps ops;
    // The ops capture g and make by reference, so they are valid only during this SyncItems call.
    ops.append = [&](const std::string& s) { g->buttons.push_back(make(s)); };
    ops.insert = [&](int i, const std::string& s) { g->buttons.insert(g->buttons.begin() + i, make(s)); };
    ops.remove = [&](int i) {
        delete g->buttons[static_cast<size_t>(i)].data();
        g->buttons.erase(g->buttons.begin() + i);
    };
    ops.replace = [&](int i, const std::string& s) {
        if (auto* b = g->buttons[static_cast<size_t>(i)].data()) b->setText(QStr(s));
    };
    ops.rebuild = [&](const std::vector<std::string>& all) {
        for (auto& b : g->buttons) delete b.data();
        g->buttons.clear();
        for (const std::string& s : all) g->buttons.push_back(make(s));
    };
    SyncItems(FShown, FItems.Lines(), FItemIndex, true, ops);
    // The selection stays unless the list no longer reaches it.
    if (FItemIndex >= FItems.Count()) FItemIndex = FItems.Count() - 1;
    ArrangeButtons();
    CheckButtons();
}

void TRadioGroup::ArrangeButtons()
{
    RadioGroupWidget* g = RadioWidget(this);
    if (!g || g->buttons.empty()) return;
    const QFontMetrics fm(ToQFont(FFont));
    const int count = static_cast<int>(g->buttons.size());
    const int columns = std::max(1, FColumns);
    // Buttons fill column by column. Example: 7 buttons in 2 columns give 4 per column, and button
    // 5 sits in column 1, row 1. With a 185x105 group and font height 16: width (175)/2=87, space
    // 84, height 21, top 17.
    const int perColumn = (count + columns - 1) / columns;
    const int buttonWidth = std::max(1, (FWidth - 10) / columns);
    const int space = std::max(0, FHeight - fm.height() - 5);
    const int buttonHeight = std::max(1, space / perColumn);
    const int top = fm.height() + 1 + (space % perColumn) / 2;
    for (int i = 0; i < count; ++i) {
        QRadioButton* b = g->buttons[static_cast<size_t>(i)];
        if (!b) continue;
        const int col = i / perColumn;
        const int row = i % perColumn;
        b->setGeometry(8 + col * buttonWidth, top + row * buttonHeight, buttonWidth - 8, buttonHeight);
    }
}

void TRadioGroup::CheckButtons()
{
    RadioGroupWidget* g = RadioWidget(this);
    if (!g) return;
    SettingWidget guard(this);
    // Auto-exclusive buttons refuse to uncheck the checked one, so it is switched off while
    // setting. This lets index -1 leave every button unchecked.
    for (auto& b : g->buttons)
        if (b) b->setAutoExclusive(false);
    for (size_t i = 0; i < g->buttons.size(); ++i)
        if (g->buttons[i]) g->buttons[i]->setChecked(static_cast<int>(i) == FItemIndex);
    for (auto& b : g->buttons)
        if (b) b->setAutoExclusive(true);
}

void TRadioGroup::SetItemIndex(int value)
{
    // Example: with 3 items, 7 becomes 2 and -5 becomes -1.
    value = std::clamp(value, -1, FItems.Count() - 1);
    if (value == FItemIndex) return;
    FItemIndex = value;
    CheckButtons();
    // A change made by code clicks at once; a user's choice in UserChose goes through Dispatch.
    Click();
}

void TRadioGroup::UserChose(int index)
{
    if (index == FItemIndex) return;
    FItemIndex = index;
    CheckButtons();
    Dispatch([this] { Click(); });
}

void TRadioGroup::SetColumns(int value)
{
    // Columns are clamped to 1..16 and set the layout only.
    FColumns = std::clamp(value, 1, 16);
    ArrangeButtons();
}

void TRadioGroup::Resized()
{
    // Buttons are laid out for the new size before the base class handles the resize.
    ArrangeButtons();
    TWinControl::Resized();
}

// ---------------------------------------------------------------------------
// TPaintBox

namespace {

class PaintBoxWidget : public Host<QWidget> {
public:
    PaintBoxWidget(TPaintBox* b) : Host<QWidget>(b), box(b) {}
    TPaintBox* box;
    TCanvas* canvas = nullptr;
    QImage backing;
    bool blitOnly = false;
    bool inPaint = false;

    void Show(const QRect& r)
    {
        // Nothing is shown while OnPaint itself runs, since that paint copies the backing
        // afterwards, nor while the box is hidden. Inside another paint event, update schedules
        // the copy and blitPending makes that paint copy without running OnPaint. Otherwise
        // repaint copies at once in copy-only mode.
        if (inPaint || !isVisible()) return;
        if (gPaintDepth > 0) {
            blitPending = true;
            update(r);
            return;
        }
        blitOnly = true;
        repaint(r);
        blitOnly = false;
    }
    bool blitPending = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++gPaintDepth;
        // OnPaint runs only for a real expose: not a copy, not pending, no snapshot, with the box
        // and its canvas still linked.
        if (!blitOnly && !blitPending && gSnapshotting == 0 && box && ctl && box->OnPaint && canvas) {
            inPaint = true;
            canvas->Font().Assign(box->Font());
            canvas->Brush().SetColor(box->Color());
            Dispatch([this] { box->OnPaint(box); });
            inPaint = false;
        }
        blitPending = false;
        if (canvas) {
            FlushCanvas(*canvas);
            // Only rows down to the bottom of the painted area are readied; rows below stay unset
            // until a paint reaches them.
            ReadyRows(*canvas, e->rect().bottom() + 1);
        }
        QPainter p(this);
        p.drawImage(e->rect().topLeft(), backing, e->rect());
        --gPaintDepth;
    }
};

}  // namespace

struct TPaintBox::Data {
    TCanvas canvas;
};

TPaintBox::TPaintBox(TComponent* AOwner) : TControl(AOwner), FData(std::make_unique<Data>())
{
    SetDefaultSize(105, 105);
    auto* w = new PaintBoxWidget(this);
    w->canvas = &FData->canvas;
    // The backing starts at the default size and follows later sizes in Resized.
    w->backing = NewImage(FWidth, FHeight, QImage::Format_RGB32);
    QPointer<PaintBoxWidget> target(w);
    // The QPointer makes canvas drawing do nothing once the widget is gone.
    BindCanvas(FData->canvas, &w->backing, [target](const QRect& r) {
        if (target) target->Show(r);
    });
    // No rows start ready; ReadyRows fills them in the button-face colour as paints reach them.
    SetPendingRows(FData->canvas, 0, ToQColor(clBtnFace));
    FData->canvas.Font().Assign(FFont);
    Internal()->synthClick = true;
    Internal()->swallowDoubleClick = true;
    AttachWidget(w);
}

TPaintBox::~TPaintBox()
{
    // The canvas is unbound first so it stops drawing into the backing. Clearing w->canvas makes
    // any later paint event skip the canvas.
    UnbindCanvas(FData->canvas);
    if (auto* w = static_cast<PaintBoxWidget*>(WidgetOf(this))) w->canvas = nullptr;
}

TCanvas& TPaintBox::Canvas() { return FData->canvas; }

void TPaintBox::Resized()
{
    auto* w = static_cast<PaintBoxWidget*>(WidgetOf(this));
    // Sizes are compared after max(1, …), so a zero size keeps a 1x1 image and is not resized
    // again and again.
    if (w && (w->backing.width() != std::max(1, FWidth) || w->backing.height() != std::max(1, FHeight))) {
        // What was drawn stays; new pixels take the box's colour. Rows not
        // yet used stay unset until they are (a hidden page's boxes cost
        // nothing until shown).
        ResizeCanvasImage(FData->canvas, w->backing, std::max(1, FWidth), std::max(1, FHeight), FillColor(this));
    }
    TControl::Resized();
}

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(105, 105);
    auto* w = new PaintedWidget(this);
    w->paint = [this](QPainter& p) {
        const QImage& img = ImageOf(FPicture);
        if (img.isNull()) return;
        const QRect area = WidgetOf(this)->rect();
        // Unstretched, the picture is drawn at its own size at the top left. Stretch fills the
        // area, and Proportional keeps the aspect ratio: 200x100 into 105x105 gives 105x52.
        QRect target(QPoint(0, 0), img.size());
        if (FStretch) {
            target = area;
            if (FProportional) {
                QSize s = img.size().scaled(area.size(), Qt::KeepAspectRatio);
                target = QRect(QPoint(0, 0), s);
            }
        }
        if (FCenter) target.moveCenter(area.center());
        // Smoothing is used only when stretching.
        p.setRenderHint(QPainter::SmoothPixmapTransform, FStretch);
        p.drawImage(target, img);
    };
    FPicture.OnChange = [this] { PictureChanged(); };
    Internal()->synthClick = true;
    AttachWidget(w);
}

void TImage::PictureChanged()
{
    // AutoSize resizes the control to the picture; an empty picture keeps the current size.
    if (FAutoSize && !FPicture.Empty()) SetBounds(FLeft, FTop, FPicture.Width(), FPicture.Height());
    Invalidate();
}

void TImage::SetStretch(bool value)
{
    FStretch = value;
    Invalidate();
}

void TImage::SetCenter(bool value)
{
    FCenter = value;
    Invalidate();
}

void TImage::SetProportional(bool value)
{
    FProportional = value;
    Invalidate();
}

void TImage::SetTransparent(bool value)
{
    FTransparent = value;
    Invalidate();
}

void TImage::SetAutoSize(bool value)
{
    FAutoSize = value;
    // Turning AutoSize on resizes at once.
    PictureChanged();
}

// ---------------------------------------------------------------------------
// TColorSelect

namespace {

// One chooser is shared by every colour select. While it is empty, the toolkit colour dialog is
// used.
TColorSelect::Chooser gChooser;

class ColorSelectWidget : public Host<QToolButton> {
public:
    explicit ColorSelectWidget(TControl* c) : Host<QToolButton>(c) {}
};

}  // namespace

void TColorSelect::SetChooser(Chooser chooser) { gChooser = std::move(chooser); }

TColorSelect::TColorSelect(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(100, 25);
    auto* w = new ColorSelectWidget(this);
    w->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    w->setAutoRaise(false);
    Internal()->swallowDoubleClick = true;
    QObject::connect(w, &QToolButton::clicked, w, [this] {
        // Dispatch runs UserChoose, with its modal dialog, outside the click signal.
        if (!IsSettingWidget(this)) Dispatch([this] { UserChoose(); });
    });
    AttachWidget(w);
    UpdateSwatch();
}

void TColorSelect::UpdateSwatch()
{
    auto* b = static_cast<QToolButton*>(WidgetOf(this));
    if (!b) return;
    // Example: height 25 gives a 15-pixel swatch. The side never goes below 8.
    const int side = std::max(8, FHeight - 10);
    QPixmap swatch(side, side);
    swatch.fill(ToQColor(FColorValue));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    p.drawRect(0, 0, side - 1, side - 1);
    p.end();
    b->setIcon(QIcon(swatch));
    b->setIconSize(QSize(side, side));
}

void TColorSelect::SetColorValue(TColor value)
{
    FColorValue = value;
    UpdateSwatch();
}

void TColorSelect::CaptionChanged()
{
    if (auto* b = static_cast<QToolButton*>(WidgetOf(this))) b->setText(QStr(FCaption));
}

void TColorSelect::UserChoose()
{
    // Click fires before the chooser opens, even if the choice is then cancelled.
    Click();
    TColor chosen = FColorValue;
    bool ok = false;
    if (gChooser) {
        ok = gChooser(chosen);
    } else {
        const QColor c = QColorDialog::getColor(ToQColor(FColorValue), WidgetOf(this));
        ok = c.isValid();
        if (ok) chosen = FromQColor(c);
    }
    // A cancelled choice leaves the colour unchanged and fires no OnChange.
    if (!ok) return;
    SetColorValue(chosen);
    if (OnChange) OnChange(this);
}

}  // namespace platform
