#pragma once
// Page controls with tab sheets, status bars, progress bars, scroll bars,
// track bars, tool bars and the control bar that holds them.
#include "platform/Controls.h"

namespace platform {

class TPageControl;

// One page of a page control. OnShow fires when the sheet becomes visible: at
// once when it is selected on a shown form, else when its form is shown.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* pc);
    int PageIndex() const;
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

    void WidgetShown() override;
    void WidgetHidden() override;

protected:
    void CaptionChanged() override;

private:
    TPageControl* FPageControl = nullptr;
    int FImageIndex = -1;
    friend class TPageControl;
};

enum TTabPosition { tpTop, tpBottom };

// Tabs with pages. Selecting a page from code fires none of the control's
// events (only the new sheet's OnShow). A user's tab change fires OnChanging
// (the old page still current; AllowChange = false keeps it), then the new
// sheet's OnShow, then OnChange and OnClick with the new page current.
class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const { return FActive; }
    void SetActivePageIndex(int index);
    int TabIndex() const { return FActive; }
    void SetTabIndex(int index) { SetActivePageIndex(index); }
    TTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition value);
    // Fixed tab size (0: fitted to the caption and picture).
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int value);
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int value);
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* list);

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;

    void* ClientWidget() const override;
    void ImageListChanged() override;
    void ImageListDestroyed(TImageList* list) override;
    void UserSelect(int index);
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void UpdateTab(TTabSheet* page);

protected:
    TRect AlignRect() const override;
    void AlignControls() override;

private:
    void ShowActive();
    int TabBarHeight() const;
    std::vector<TTabSheet*> FPages;
    int FActive = -1;
    TTabPosition FTabPosition = tpTop;
    int FTabWidth = 0;
    int FTabHeight = 0;
    TImageList* FImages = nullptr;
};

class TStatusBar;

class TStatusPanel {
public:
    const std::string& Text() const { return FText; }
    void SetText(const std::string& value);
    int Width() const { return FWidth; }
    void SetWidth(int value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);

private:
    friend class TStatusPanels;
    TStatusBar* FOwner = nullptr;
    std::string FText;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // An index outside the list raises EListError.
    TStatusPanel& Items(int index);
    TStatusPanel& operator[](int index) { return Items(index); }
    TStatusPanel& Add();
    void Clear();

private:
    friend class TStatusBar;
    TStatusBar* FOwner = nullptr;
    std::vector<std::unique_ptr<TStatusPanel>> FItems;
};

// A bar of text panels of fixed widths (the last one takes the rest), at the
// bottom by default. Controls may be placed over a panel (PanelRect).
class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    TStatusPanels& Panels() { return FPanels; }
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool value);
    const std::string& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const std::string& value);
    TRect PanelRect(int index) const;
    void PanelsChanged();

private:
    TStatusPanels FPanels;
    bool FSimplePanel = false;
    std::string FSimpleText;
};

enum TProgressBarOrientation { pbHorizontal, pbVertical };

// Position is kept within Min..Max silently.
class TProgressBar : public TControl {
public:
    explicit TProgressBar(TComponent* AOwner);
    int Min() const { return FMin; }
    void SetMin(int value);
    int Max() const { return FMax; }
    void SetMax(int value);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    int Step() const { return FStep; }
    void SetStep(int value) { FStep = value; }
    void StepIt() { SetPosition(FPosition + FStep); }
    void StepBy(int delta) { SetPosition(FPosition + delta); }
    bool Smooth() const { return FSmooth; }
    void SetSmooth(bool value) { FSmooth = value; }
    TProgressBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TProgressBarOrientation value);

private:
    void Apply();
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FStep = 10;
    bool FSmooth = false;
    TProgressBarOrientation FOrientation = pbHorizontal;
};

enum TScrollBarKind { sbHorizontal, sbVertical };

// Position is kept within Min..Max; OnChange fires only when the kept position
// really changes (by code, by a lowered Max, or by the user). Max below Min
// (or below PageSize) raises EInvalidOperation.
class TScrollBar : public TControl {
public:
    explicit TScrollBar(TComponent* AOwner);
    TScrollBarKind Kind() const { return FKind; }
    void SetKind(TScrollBarKind value);
    int Min() const { return FMin; }
    void SetMin(int value) { SetParams(FPosition, value, FMax); }
    int Max() const { return FMax; }
    void SetMax(int value) { SetParams(FPosition, FMin, value); }
    int Position() const { return FPosition; }
    void SetPosition(int value) { SetParams(value, FMin, FMax); }
    void SetParams(int position, int min, int max);
    int PageSize() const { return FPageSize; }
    void SetPageSize(int value);
    int SmallChange() const { return FSmallChange; }
    void SetSmallChange(int value);
    int LargeChange() const { return FLargeChange; }
    void SetLargeChange(int value);

    TNotifyEvent OnChange;

    void UserMoved(int position);

private:
    void Apply();
    TScrollBarKind FKind = sbHorizontal;
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FPageSize = 0;
    int FSmallChange = 1;
    int FLargeChange = 1;
};

enum TTrackBarOrientation { trHorizontal, trVertical };

// Position is kept within Min..Max; OnChange fires when it really changes.
class TTrackBar : public TControl {
public:
    explicit TTrackBar(TComponent* AOwner);
    int Min() const { return FMin; }
    void SetMin(int value);
    int Max() const { return FMax; }
    void SetMax(int value);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    int Frequency() const { return FFrequency; }
    void SetFrequency(int value);
    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation value);

    TNotifyEvent OnChange;

    void UserMoved(int position);

private:
    void Apply();
    void Clamp(bool fire);
    int FMin = 0;
    int FMax = 10;
    int FPosition = 0;
    int FFrequency = 1;
    TTrackBarOrientation FOrientation = trHorizontal;
};

// A row of buttons and dividers: the visible children stand left to right in
// the order they were placed on it, and the bar is as wide as they are.
class TToolBar : public TWinControl {
public:
    explicit TToolBar(TComponent* AOwner);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool ArrangesChildren() const override { return true; }

protected:
    void AlignControls() override;

private:
    bool FAutoSize = true;
};

// Holds tool bars at the positions they are given; as high as they need.
class TControlBar : public TWinControl {
public:
    explicit TControlBar(TComponent* AOwner);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool ArrangesChildren() const override { return true; }

protected:
    void AlignControls() override;

private:
    bool FAutoSize = true;
};

}  // namespace platform
