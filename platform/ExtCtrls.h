#pragma once
// Panels, bevels, radio groups, paint boxes, images and colour selectors.
#include "platform/Controls.h"

namespace platform {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A container with bevels and a centred caption, filled with its colour.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);

protected:
    TRect AlignRect() const override;
    void CaptionChanged() override;

private:
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TAlignment FAlignment = taCenter;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// A line or frame, as dividers between buttons.
class TBevel : public TControl {
public:
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape value);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle value);

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

// Radio buttons in a framed box, one per item. SetItemIndex clamps to
// -1..Count-1 and fires OnClick when the value changes; the user's choice of
// another item fires OnClick. Items.Clear and Add fire nothing; replacing an
// item's text keeps the selection.
class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;
    TStrings& Items() { return FItems; }
    const TStrings& Items() const { return FItems; }
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);
    int Columns() const { return FColumns; }
    void SetColumns(int value);

    void Resized() override;
    void UserChose(int index);

protected:
    void CaptionChanged() override;
    void ApplyFont() override;
    void ApplyColors() override;

private:
    void ItemsChanged();
    void ArrangeButtons();
    void CheckButtons();
    TStringList FItems;
    std::vector<std::string> FShown;
    int FItemIndex = -1;
    int FColumns = 1;
};

// A surface the program paints. Its canvas draws into a backing picture that
// the control shows: a drawing made outside OnPaint is shown at once. OnPaint
// runs when the toolkit needs the control painted.
class TPaintBox : public TControl {
public:
    explicit TPaintBox(TComponent* AOwner);
    ~TPaintBox() override;
    TCanvas& Canvas();

    TNotifyEvent OnPaint;

    void Resized() override;
    struct Data;

private:
    std::unique_ptr<Data> FData;
};

// A picture: drawn at the top-left (or centred, or stretched to the control).
class TImage : public TControl {
public:
    explicit TImage(TComponent* AOwner);
    TPicture& Picture() { return FPicture; }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    bool Center() const { return FCenter; }
    void SetCenter(bool value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool value);
    // Transparent pictures let the parent show through their clear parts
    // (PNG transparency always does).
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);

private:
    void PictureChanged();
    TPicture FPicture;
    bool FStretch = false;
    bool FCenter = false;
    bool FProportional = false;
    bool FTransparent = false;
    bool FAutoSize = false;
};

// A colour swatch with a caption; clicking it opens the toolkit's colour
// chooser, and a colour chosen there fires OnChange.
class TColorSelect : public TControl {
public:
    explicit TColorSelect(TComponent* AOwner);
    TColor ColorValue() const { return FColorValue; }
    void SetColorValue(TColor value);

    TNotifyEvent OnChange;

    // Tests replace the chooser: it gets the current colour and returns true
    // with the chosen one. Null restores the toolkit's dialog.
    using Chooser = std::function<bool(TColor& color)>;
    static void SetChooser(Chooser chooser);
    void UserChoose();

protected:
    void CaptionChanged() override;

private:
    void UpdateSwatch();
    TColor FColorValue = clBlack;
};

}  // namespace platform
