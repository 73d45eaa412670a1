/*
 * Implements the page control with its tab sheets, the status bar, the progress, scroll and track
 * bars, and the tool and control bars, each backed by a Qt widget. A sheet's show or hide goes
 * into a queue and is reported later. Changes made by code flush it at once; the toolkit's own
 * shows flush it from the event loop. Code that writes to a widget holds a SettingWidget guard, so
 * the widget's change signal is ignored and only the user's moves reach UserMoved. Events caused
 * by the user go through Dispatch, while most property setters call OnChange directly.
 */
#include "platform/ComCtrls.h"

#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "platform/ControlsPrivate.h"
#include "platform/Exceptions.h"

namespace platform {

// ---------------------------------------------------------------------------
// Sheets becoming visible or hidden, reported after the change that caused it.

namespace {

// A show (shown true) or hide waiting to be reported to its sheet's OnShow or OnHide.
struct PendingShow {
    TTabSheet* sheet;
    bool shown;
};
// A first-in, first-out queue of pending events. gSheets lists the sheets still alive, so that
// entries for freed sheets are skipped.
std::vector<PendingShow> gPending;
std::vector<TTabSheet*> gSheets;

bool SheetAlive(TTabSheet* s) { return std::find(gSheets.begin(), gSheets.end(), s) != gSheets.end(); }

// Only the entry that finds the queue empty schedules a zero-delay flush. Three shows queued in
// one pass therefore share one timer.
void QueueShow(TTabSheet* sheet, bool shown)
{
    const bool wasEmpty = gPending.empty();
    gPending.push_back({sheet, shown});
    // Shows the toolkit makes on its own are reported from the loop.
    if (wasEmpty) QTimer::singleShot(0, [] { FlushPendingShows(true); });
}

}  // namespace

// Takes the front entry each time round, so entries queued by a handler are handled in the same
// loop. With dispatch true, handlers run through Dispatch; with false, they are called directly.
void FlushPendingShows(bool dispatch)
{
    while (!gPending.empty()) {
        const PendingShow p = gPending.front();
        gPending.erase(gPending.begin());
        // A handler may free a sheet whose entry is still queued; that entry is skipped.
        if (!SheetAlive(p.sheet)) continue;
        TTabSheet* sheet = p.sheet;
        TNotifyEvent& ev = p.shown ? sheet->OnShow : sheet->OnHide;
        if (!ev) continue;
        if (dispatch)
            Dispatch([&] { ev(sheet); });
        else
            ev(sheet);
    }
}

// ---------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner)
{
    FColor = clBtnFace;
    FParentColor = false;
    auto* w = new PaintedWidget(this);
    w->paint = [this](QPainter& p) { p.fillRect(WidgetOf(this)->rect(), FillColor(this)); };
    Internal()->synthClick = true;
    AttachWidget(w);
    // Registering here is what lets FlushPendingShows deliver events to this sheet.
    gSheets.push_back(this);
}

TTabSheet::~TTabSheet()
{
    FDestroying = true;
    // Leaving the registry first means that queued events for this sheet are skipped from now on.
    gSheets.erase(std::remove(gSheets.begin(), gSheets.end(), this), gSheets.end());
    DestroyComponents();
    // The sheet leaves its page control only after its own components are freed.
    if (FPageControl) FPageControl->RemovePage(this);
    gPending.erase(std::remove_if(gPending.begin(), gPending.end(), [this](const PendingShow& p) { return p.sheet == this; }),
                   gPending.end());
}

// Passing the current control does nothing. Otherwise the sheet leaves the old control, is
// parented to the new one, is added as its last page, and the new control realigns.
void TTabSheet::SetPageControl(TPageControl* pc)
{
    if (pc == FPageControl) return;
    if (FPageControl) FPageControl->RemovePage(this);
    FPageControl = pc;
    SetParent(pc);
    if (pc) {
        pc->InsertPage(this);
        pc->Realign();
    }
}

// Returns the sheet's position in its control's page list, or -1 when it has no control.
int TTabSheet::PageIndex() const
{
    if (!FPageControl) return -1;
    for (int i = 0; i < FPageControl->PageCount(); ++i)
        if (FPageControl->Pages(i) == this) return i;
    return -1;
}

void TTabSheet::SetImageIndex(int value)
{
    FImageIndex = value;
    if (FPageControl) FPageControl->UpdateTab(this);
}

void TTabSheet::CaptionChanged()
{
    if (FPageControl) FPageControl->UpdateTab(this);
}

// While the sheet is on a control, a show is reported only for the active page. A hide is always
// reported.
void TTabSheet::WidgetShown()
{
    if (FPageControl && FPageControl->ActivePage() != this) return;
    QueueShow(this, true);
}

void TTabSheet::WidgetHidden() { QueueShow(this, false); }

// ---------------------------------------------------------------------------
// TPageControl

namespace {

// Tab selection goes through TPageControl::UserSelect. Presses, releases, moves and wheel turns
// are all accepted here and not passed to QTabBar, so the bar never changes its tab by itself.
class PageTabBar : public QTabBar {
public:
    PageTabBar(TPageControl* p, QWidget* parent) : QTabBar(parent), pc(p)
    {
        setFocusPolicy(Qt::NoFocus);
        setDrawBase(true);
        setExpanding(false);
        setAttribute(Qt::WA_NoMousePropagation);
    }
    TPageControl* pc;
    int fixedWidth = 0;
    int fixedHeight = 0;

protected:
    // With a fixed width of 80, a tab that needs 95 stays 95 and one that needs 60 becomes 80. A
    // fixed height is applied exactly.
    QSize tabSizeHint(int index) const override
    {
        QSize s = QTabBar::tabSizeHint(index);
        // The fixed width, unless the caption and picture need more: this
        // style pads tabs more than the framework's, and a cut caption is
        // no use to anyone.
        if (fixedWidth > 0) s.setWidth(std::max(fixedWidth, s.width()));
        if (fixedHeight > 0) s.setHeight(fixedHeight);
        return s;
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const int index = tabAt(e->position().toPoint());
        // A press with another button, or on a disabled tab or no tab, is swallowed without a
        // change.
        if (pc && e->button() == Qt::LeftButton && index >= 0 && isTabEnabled(index)) {
            pc->UserSelect(index);
            e->accept();
            return;
        }
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
};

// The tab bar and the page area are two children; ClientWidget returns the area.
class PageControlWidget : public Host<QWidget> {
public:
    explicit PageControlWidget(TPageControl* pc) : Host<QWidget>(pc)
    {
        bar = new PageTabBar(pc, this);
        area = new QWidget(this);
        bar->show();
        area->show();
    }
    PageTabBar* bar;
    QWidget* area;
};

PageControlWidget* PcWidget(const TPageControl* pc) { return static_cast<PageControlWidget*>(WidgetOf(pc)); }

}  // namespace

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner)
{
    SetDefaultSize(289, 193);
    auto* w = new PageControlWidget(this);
    AttachWidget(w);
}

// Pages are unlinked before DestroyComponents, so freed sheets do not call RemovePage. Clearing
// bar->pc stops any later press from reaching this freed control.
TPageControl::~TPageControl()
{
    FDestroying = true;
    UseImageList(FImages, nullptr);
    for (TTabSheet* p : FPages) p->FPageControl = nullptr;
    FPages.clear();
    DestroyComponents();
    if (auto* w = PcWidget(this)) w->bar->pc = nullptr;
}

void* TPageControl::ClientWidget() const
{
    auto* w = PcWidget(this);
    return w ? w->area : nullptr;
}

TTabSheet* TPageControl::Pages(int index) const
{
    if (index < 0 || index >= PageCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FPages[static_cast<size_t>(index)];
}

// Returns null when FActive is -1 or no longer inside the page list.
TTabSheet* TPageControl::ActivePage() const { return FActive >= 0 && FActive < PageCount() ? FPages[static_cast<size_t>(FActive)] : nullptr; }

void TPageControl::SetActivePage(TTabSheet* page)
{
    auto it = std::find(FPages.begin(), FPages.end(), page);
    SetActivePageIndex(it == FPages.end() ? -1 : static_cast<int>(it - FPages.begin()));
}

// Any index outside the pages becomes -1: index 5 with 3 pages shows no page. OnChanging and
// OnChange are not called; OnShow and OnHide run before this returns.
void TPageControl::SetActivePageIndex(int index)
{
    if (index < -1 || index >= PageCount()) index = -1;
    if (index == FActive) return;
    FActive = index;
    ShowActive();
    FlushPendingShows(false);
}

void TPageControl::ShowActive()
{
    auto* w = PcWidget(this);
    if (!w) return;
    {
        // The guard marks the bar's index change as made by code.
        SettingWidget guard(this);
        w->bar->setCurrentIndex(FActive);
    }
    // The new sheet shows before the old one hides. Only sheets already placed
    // on this control are touched (a widget without a parent is a window).
    auto placed = [this](TTabSheet* sheet) -> QWidget* {
        QWidget* sw = WidgetOf(sheet);
        return sw && sheet->Parent() == this ? sw : nullptr;
    };
    if (TTabSheet* active = ActivePage())
        if (QWidget* sw = placed(active)) {
            sw->raise();
            sw->setVisible(true);
        }
    for (int i = 0; i < PageCount(); ++i)
        if (i != FActive)
            if (QWidget* sw = placed(FPages[static_cast<size_t>(i)])) sw->setVisible(false);
}

// OnChanging may veto by clearing allow. completed stays false if Dispatch returns without the
// handler finishing. self becomes null if a handler frees this control, so every later step checks
// it. The order is: OnShow and OnHide, then OnChange, then Click.
void TPageControl::UserSelect(int index)
{
    if (index < 0 || index >= PageCount()) return;
    if (index == FActive) {
        // A click on the tab already shown changes nothing but is a click.
        Dispatch([this] { Click(); });
        return;
    }
    QPointer<QWidget> self(WidgetOf(this));
    bool allow = true;
    bool completed = !OnChanging;
    if (OnChanging)
        Dispatch([&] {
            OnChanging(this, allow);
            completed = true;
        });
    if (!self || !completed || !allow) return;
    FActive = index;
    ShowActive();
    FlushPendingShows(true);
    if (!self) return;
    if (OnChange) Dispatch([this] { OnChange(this); });
    if (!self) return;
    Dispatch([this] { Click(); });
}

void TPageControl::InsertPage(TTabSheet* page)
{
    // A page already in the list is ignored. The first page added becomes the active page.
    if (std::find(FPages.begin(), FPages.end(), page) != FPages.end()) return;
    FPages.push_back(page);
    if (auto* w = PcWidget(this)) {
        SettingWidget guard(this);
        w->bar->addTab(ImageListIcon(FImages, page->ImageIndex()), QStr(page->Caption()));
    }
    if (FActive < 0) FActive = 0;
    ShowActive();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it == FPages.end()) return;
    const int index = static_cast<int>(it - FPages.begin());
    FPages.erase(it);
    if (auto* w = PcWidget(this)) {
        SettingWidget guard(this);
        w->bar->removeTab(index);
    }
    // When the active page is removed, the page now at its index is shown, or the last one: with
    // pages 0..3 and page 3 active, removing it activates 2. With page 1 active, removing page 0
    // makes the index 0.
    if (FActive == index)
        FActive = PageCount() > 0 ? std::min(index, PageCount() - 1) : -1;
    else if (FActive > index)
        --FActive;
    // While the control is being freed, no sheet is shown or hidden.
    if (!FDestroying) ShowActive();
}

// Realign follows because a new caption or icon can change the tab bar's height.
void TPageControl::UpdateTab(TTabSheet* page)
{
    auto* w = PcWidget(this);
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (!w || it == FPages.end()) return;
    const int index = static_cast<int>(it - FPages.begin());
    w->bar->setTabText(index, QStr(page->Caption()));
    w->bar->setTabIcon(index, ImageListIcon(FImages, page->ImageIndex()));
    Realign();
}

void TPageControl::SetTabPosition(TTabPosition value)
{
    FTabPosition = value;
    if (auto* w = PcWidget(this)) w->bar->setShape(value == tpBottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
    Realign();
}

void TPageControl::SetTabWidth(int value)
{
    // Negative widths become 0, which turns the fixed width off.
    FTabWidth = std::max(0, value);
    if (auto* w = PcWidget(this)) {
        w->bar->fixedWidth = FTabWidth;
        w->bar->setIconSize(w->bar->iconSize());
    }
    Realign();
}

void TPageControl::SetTabHeight(int value)
{
    FTabHeight = std::max(0, value);
    if (auto* w = PcWidget(this)) {
        w->bar->fixedHeight = FTabHeight;
        w->bar->setIconSize(w->bar->iconSize());
    }
    Realign();
}

void TPageControl::SetImages(TImageList* list)
{
    UseImageList(FImages, list);
    FImages = list;
    ImageListChanged();
}

void TPageControl::ImageListChanged()
{
    auto* w = PcWidget(this);
    if (!w) return;
    // The icon size follows the list; without a list the bar keeps its current size.
    if (FImages) w->bar->setIconSize(QSize(FImages->Width(), FImages->Height()));
    for (int i = 0; i < PageCount(); ++i) w->bar->setTabIcon(i, ImageListIcon(FImages, FPages[static_cast<size_t>(i)]->ImageIndex()));
    Realign();
}

// The pointer is cleared before ImageListChanged, so no icon is read from the freed list.
void TPageControl::ImageListDestroyed(TImageList* list)
{
    TControl::ImageListDestroyed(list);
    if (FImages == list) {
        FImages = nullptr;
        ImageListChanged();
    }
}

// With tabs, the bar's own size hint sets the height; with none, the font height plus 8.
// FTabHeight acts only as a minimum.
int TPageControl::TabBarHeight() const
{
    auto* w = PcWidget(this);
    if (!w) return 0;
    int h = w->bar->count() > 0 ? w->bar->sizeHint().height() : QFontMetrics(ToQFont(FFont)).height() + 8;
    if (FTabHeight > 0) h = std::max(h, FTabHeight);
    return h;
}

// The space left for child controls below the tabs: FHeight 193 with 21-pixel tabs leaves 0..172.
TRect TPageControl::AlignRect() const
{
    const int th = TabBarHeight();
    return TRect(0, 0, FWidth, std::max(0, FHeight - th));
}

void TPageControl::AlignControls()
{
    auto* w = PcWidget(this);
    if (!w) return;
    // Limiting th to FHeight keeps both geometries from going negative.
    const int th = std::min(TabBarHeight(), FHeight);
    const int ah = std::max(0, FHeight - th);
    if (FTabPosition == tpBottom) {
        w->area->setGeometry(0, 0, FWidth, ah);
        w->bar->setGeometry(0, ah, FWidth, th);
    } else {
        w->bar->setGeometry(0, 0, FWidth, th);
        w->area->setGeometry(0, th, FWidth, ah);
    }
    // Every sheet fills the whole page area at 0,0; ShowActive decides which of them is visible.
    for (TTabSheet* p : FPages) p->SetBounds(0, 0, FWidth, ah);
}

// ---------------------------------------------------------------------------
// TStatusBar

void TStatusPanel::SetText(const std::string& value)
{
    // Setting the same text does not repaint.
    if (value == FText) return;
    FText = value;
    if (FOwner) FOwner->PanelsChanged();
}

void TStatusPanel::SetWidth(int value)
{
    FWidth = std::max(0, value);
    if (FOwner) FOwner->PanelsChanged();
}

void TStatusPanel::SetAlignment(TAlignment value)
{
    FAlignment = value;
    if (FOwner) FOwner->PanelsChanged();
}

TStatusPanel& TStatusPanels::Items(int index)
{
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *FItems[static_cast<size_t>(index)];
}

// The new panel gets the bar as its owner, so its setters repaint the bar.
TStatusPanel& TStatusPanels::Add()
{
    FItems.push_back(std::make_unique<TStatusPanel>());
    FItems.back()->FOwner = FOwner;
    if (FOwner) FOwner->PanelsChanged();
    return *FItems.back();
}

void TStatusPanels::Clear()
{
    FItems.clear();
    if (FOwner) FOwner->PanelsChanged();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetDefaultSize(200, 19);
    FAlign = alBottom;
    FColor = clBtnFace;
    FParentColor = false;
    FPanels.FOwner = this;
    auto* w = new PaintedWidget(this);
    w->paint = [this](QPainter& p) {
        const QRect all = WidgetOf(this)->rect();
        p.fillRect(all, FillColor(this));
        p.setFont(ToQFont(FFont));
        p.setPen(TextColor(this));
        if (FSimplePanel) {
            p.drawText(all.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QStr(FSimpleText));
            return;
        }
        for (int i = 0; i < FPanels.Count(); ++i) {
            const TRect r = PanelRect(i);
            const QRect q(r.Left, r.Top, r.Width(), r.Height());
            if (q.width() <= 0) continue;
            DrawBevel(p, q, false, 1);
            const TStatusPanel& panel = FPanels.Items(i);
            int flags = Qt::AlignVCenter | Qt::TextSingleLine;
            flags |= panel.Alignment() == taCenter ? Qt::AlignHCenter : panel.Alignment() == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
            p.save();
            p.setClipRect(q.adjusted(1, 1, -1, -1));
            p.drawText(q.adjusted(3, 0, -3, 0), flags, QStr(panel.Text()));
            p.restore();
        }
    };
    AttachWidget(w);
}

// x is the sum of the earlier widths, and the last panel is stretched to the bar's width. With
// widths 50 and 80 on a 200-pixel bar, panel 0 is (0, 2, 48, H) and panel 1 is (50, 2, 198, H). An
// index outside the panels gives an empty TRect.
TRect TStatusBar::PanelRect(int index) const
{
    if (index < 0 || index >= static_cast<int>(FPanels.FItems.size())) return TRect();
    int x = 0;
    for (int i = 0; i < index; ++i) x += FPanels.FItems[static_cast<size_t>(i)]->Width();
    int right = x + FPanels.FItems[static_cast<size_t>(index)]->Width();
    // The last panel reaches the end of the bar.
    if (index == static_cast<int>(FPanels.FItems.size()) - 1) right = std::max(right, FWidth);
    return TRect(x, 2, std::min(right, std::max(x, FWidth)) - 2, FHeight);
}

void TStatusBar::PanelsChanged() { Invalidate(); }

void TStatusBar::SetSimplePanel(bool value)
{
    FSimplePanel = value;
    Invalidate();
}

void TStatusBar::SetSimpleText(const std::string& value)
{
    FSimpleText = value;
    Invalidate();
}

// ---------------------------------------------------------------------------
// TProgressBar

namespace {
class ProgressWidget : public Host<QProgressBar> {
public:
    explicit ProgressWidget(TControl* c) : Host<QProgressBar>(c) {}
};
}  // namespace

TProgressBar::TProgressBar(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(150, 16);
    auto* w = new ProgressWidget(this);
    w->setTextVisible(false);
    AttachWidget(w);
    Apply();
}

// Min and max given in reverse order still form a range: Min 10 and Max 0 become 0..10.
void TProgressBar::Apply()
{
    auto* b = static_cast<QProgressBar*>(WidgetOf(this));
    if (!b) return;
    // The toolkit shows an empty range as an endless busy indicator; this bar
    // shows it empty.
    if (FMin == FMax) {
        b->setRange(0, 1);
        b->setValue(0);
        return;
    }
    b->setRange(std::min(FMin, FMax), std::max(FMin, FMax));
    b->setValue(FPosition);
}

// Each setter moves the position back inside the range, whichever end is lower.
void TProgressBar::SetMin(int value)
{
    FMin = value;
    FPosition = std::clamp(FPosition, std::min(FMin, FMax), std::max(FMin, FMax));
    Apply();
}

void TProgressBar::SetMax(int value)
{
    FMax = value;
    FPosition = std::clamp(FPosition, std::min(FMin, FMax), std::max(FMin, FMax));
    Apply();
}

void TProgressBar::SetPosition(int value)
{
    FPosition = std::clamp(value, std::min(FMin, FMax), std::max(FMin, FMax));
    Apply();
}

void TProgressBar::SetOrientation(TProgressBarOrientation value)
{
    FOrientation = value;
    if (auto* b = static_cast<QProgressBar*>(WidgetOf(this))) b->setOrientation(value == pbVertical ? Qt::Vertical : Qt::Horizontal);
}

// ---------------------------------------------------------------------------
// TScrollBar

namespace {
class ScrollWidget : public Host<QScrollBar> {
public:
    explicit ScrollWidget(TControl* c) : Host<QScrollBar>(c) {}
};
}  // namespace

TScrollBar::TScrollBar(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(121, 17);
    auto* w = new ScrollWidget(this);
    w->setOrientation(Qt::Horizontal);
    QObject::connect(w, &QScrollBar::valueChanged, w, [this](int value) {
        if (!IsSettingWidget(this)) UserMoved(value);
    });
    AttachWidget(w);
    Apply();
}

// The top value is cut by the page size less one: Min 0, Max 100 and page 10 give 0..91. The page
// step uses the page size, or the large change when the page size is 0.
void TScrollBar::Apply()
{
    auto* b = static_cast<QScrollBar*>(WidgetOf(this));
    if (!b) return;
    SettingWidget guard(this);
    b->setRange(FMin, std::max(FMin, FMax - std::max(0, FPageSize - 1)));
    b->setSingleStep(FSmallChange);
    b->setPageStep(FPageSize > 0 ? FPageSize : FLargeChange);
    b->setValue(FPosition);
}

// Raises EInvalidOperation when max is below min or below the page size. OnChange is called
// directly, and only if the clamped position differs from the old one.
void TScrollBar::SetParams(int position, int min, int max)
{
    if (max < min || max < FPageSize) throw EInvalidOperation("Scroll bar property out of range");
    position = std::clamp(position, min, max);
    const bool changed = position != FPosition;
    FMin = min;
    FMax = max;
    FPosition = position;
    Apply();
    if (changed && OnChange) OnChange(this);
}

void TScrollBar::SetKind(TScrollBarKind value)
{
    FKind = value;
    if (auto* b = static_cast<QScrollBar*>(WidgetOf(this))) b->setOrientation(value == sbVertical ? Qt::Vertical : Qt::Horizontal);
}

void TScrollBar::SetPageSize(int value)
{
    // The page size is limited to the span: Min 0 and Max 9 allow up to 10.
    FPageSize = std::clamp(value, 0, std::max(0, FMax - FMin + 1));
    Apply();
}

void TScrollBar::SetSmallChange(int value)
{
    FSmallChange = std::max(1, value);
    Apply();
}

void TScrollBar::SetLargeChange(int value)
{
    FLargeChange = std::max(1, value);
    Apply();
}

// The user's move is clamped and reported through Dispatch only when it changes the position.
void TScrollBar::UserMoved(int position)
{
    position = std::clamp(position, FMin, FMax);
    if (position == FPosition) return;
    FPosition = position;
    if (OnChange) Dispatch([this] { OnChange(this); });
}

// ---------------------------------------------------------------------------
// TTrackBar

namespace {
class TrackWidget : public Host<QSlider> {
public:
    explicit TrackWidget(TControl* c) : Host<QSlider>(c) {}
};
}  // namespace

TTrackBar::TTrackBar(TComponent* AOwner) : TControl(AOwner)
{
    SetDefaultSize(150, 45);
    auto* w = new TrackWidget(this);
    w->setOrientation(Qt::Horizontal);
    w->setTickPosition(QSlider::TicksBelow);
    QObject::connect(w, &QSlider::valueChanged, w, [this](int value) {
        if (!IsSettingWidget(this)) UserMoved(value);
    });
    AttachWidget(w);
    Apply();
}

void TTrackBar::Apply()
{
    auto* s = static_cast<QSlider*>(WidgetOf(this));
    if (!s) return;
    SettingWidget guard(this);
    s->setRange(FMin, std::max(FMin, FMax));
    s->setTickInterval(FFrequency);
    s->setValue(FPosition);
}

// Pulls the position into Min..max(Min, Max) and reports it only if fire is set and the position
// moved.
void TTrackBar::Clamp(bool fire)
{
    const int p = std::clamp(FPosition, FMin, std::max(FMin, FMax));
    const bool changed = p != FPosition;
    FPosition = p;
    Apply();
    if (fire && changed && OnChange) OnChange(this);
}

void TTrackBar::SetMin(int value)
{
    FMin = value;
    Clamp(true);
}

void TTrackBar::SetMax(int value)
{
    FMax = value;
    Clamp(true);
}

// Called by code, so OnChange runs directly; user moves go through Dispatch in UserMoved.
void TTrackBar::SetPosition(int value)
{
    const int p = std::clamp(value, FMin, std::max(FMin, FMax));
    if (p == FPosition) return;
    FPosition = p;
    Apply();
    if (OnChange) OnChange(this);
}

void TTrackBar::SetFrequency(int value)
{
    FFrequency = std::max(1, value);
    Apply();
}

void TTrackBar::SetOrientation(TTrackBarOrientation value)
{
    FOrientation = value;
    if (auto* s = static_cast<QSlider*>(WidgetOf(this))) s->setOrientation(value == trVertical ? Qt::Vertical : Qt::Horizontal);
}

void TTrackBar::UserMoved(int position)
{
    // No clamp here; the slider's range, set in Apply, bounds the value.
    if (position == FPosition) return;
    FPosition = position;
    if (OnChange) Dispatch([this] { OnChange(this); });
}

// ---------------------------------------------------------------------------
// Tool bars

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetDefaultSize(150, 29);
    auto* w = new PaintedWidget(this);
    Internal()->synthClick = true;
    AttachWidget(w);
}

void TToolBar::SetAutoSize(bool value)
{
    FAutoSize = value;
    Realign();
}

// Visible controls are laid out left to right in list order at top 0. AutoSize then fits the bar
// to their total width and the tallest height: widths 23 and 30, both 22 high, give 53 x 22.
void TToolBar::AlignControls()
{
    int x = 0;
    int height = 0;
    for (TControl* c : FControls) {
        if (!c->Visible()) continue;
        c->SetBounds(x, 0, c->Width(), c->Height());
        x += c->Width();
        height = std::max(height, c->Height());
    }
    if (FAutoSize && (x > 0 || height > 0)) SetBounds(FLeft, FTop, x, std::max(height, 1));
}

TControlBar::TControlBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetDefaultSize(100, 50);
    FColor = clBtnFace;
    FParentColor = false;
    auto* w = new PaintedWidget(this);
    w->paint = [this](QPainter& p) { p.fillRect(WidgetOf(this)->rect(), FillColor(this)); };
    Internal()->synthClick = true;
    AttachWidget(w);
}

void TControlBar::SetAutoSize(bool value)
{
    FAutoSize = value;
    Realign();
}

// With AutoSize, the height becomes the lowest visible bottom plus 2; the width is kept.
void TControlBar::AlignControls()
{
    if (!FAutoSize) return;
    int bottom = 0;
    for (TControl* c : FControls)
        if (c->Visible()) bottom = std::max(bottom, c->Top() + c->Height());
    SetBounds(FLeft, FTop, FWidth, bottom + 2);
}

}  // namespace platform
