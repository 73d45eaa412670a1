#pragma once
// Labels, buttons, edits, lists, check boxes and group boxes.
#include "platform/Controls.h"

namespace platform {

// Text on its parent. AutoSize (on by default) fits the control to its caption
// (lines broken at line breaks). Not transparent by default: the label fills
// itself with Color, its parent's unless set. A disabled label greys its text.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);

    void AdjustSize();

protected:
    void CaptionChanged() override;
    void ApplyFont() override;

private:
    bool FAutoSize = true;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FTransparent = false;
    bool FWordWrap = false;
};

// A push button with a caption and, from an image list, a picture.
class TButton : public TControl {
public:
    explicit TButton(TComponent* AOwner);
    ~TButton() override;
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* list);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    bool Default() const { return FDefault; }
    void SetDefault(bool value);

    void ImageListChanged() override;
    void ImageListDestroyed(TImageList* list) override;

protected:
    void CaptionChanged() override;

private:
    TImageList* FImages = nullptr;
    int FImageIndex = -1;
    bool FDefault = false;
};

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A flat picture button (tool bars, tab sheets). The picture comes from an
// image list or from Glyph.
class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* AOwner);
    ~TSpeedButton() override;
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* list);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    TBitmap& Glyph() { return FGlyph; }
    // Call after drawing on or loading Glyph.
    void GlyphChanged();
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool value);
    bool Down() const { return FDown; }
    void SetDown(bool value);
    // Speed buttons of one group index above 0 work as radio buttons.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value) { FGroupIndex = value; }
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value) { FAllowAllUp = value; }

    void ImageListChanged() override;
    void ImageListDestroyed(TImageList* list) override;
    void UserClicked();

protected:
    void CaptionChanged() override;

private:
    void UpdateLook();
    TImageList* FImages = nullptr;
    int FImageIndex = -1;
    TBitmap FGlyph;
    TButtonLayout FLayout = blGlyphLeft;
    bool FFlat = true;
    bool FShowCaption = true;
    bool FDown = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
};

// A one-line text field. SetText fires OnChange only when the text differs.
// Typed keys: OnKeyDown(Key, Shift), then, for keys that make a character
// (printable characters, Backspace #8, Enter #13, Escape #27, Ctrl+letter
// #1..#26), OnKeyPress(Key) with the text as it was before the key; Key = 0
// drops it. Delete, arrows, Home and End never reach OnKeyPress. Text pasted
// into a field with an OnKeyPress handler goes through it character by
// character. A character outside ASCII reaches OnKeyPress as its first UTF-8
// byte; left unchanged, the whole character is typed.
class TEdit : public TControl {
public:
    explicit TEdit(TComponent* AOwner);
    std::string Text() const override;
    void SetText(const std::string& value) override;
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    char PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(char value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    int SelStart() const;
    void SetSelStart(int value);
    int SelLength() const;
    void SetSelLength(int value);
    void SelectAll();
    // The text the field would hold once Value replaced its selection (or,
    // with none, went in at the caret): what a typed key would give.
    std::string TextReplacingSelection(const std::string& Value) const;
    void Clear() { SetText(""); }

    TNotifyEvent OnChange;

    void ApplyColors() override;
    // Inside the layer: the user changed the text.
    void UserChanged();

private:
    int FMaxLength = 0;
    bool FReadOnly = false;
    char FPasswordChar = 0;
    TAlignment FAlignment = taLeftJustify;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Lines of text. Changing Lines from code fires OnChange, as typing does.
class TMemo : public TControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    TStrings& Lines() { return FLines; }
    std::string Text() const override { return FLines.Text(); }
    void SetText(const std::string& value) override { FLines.SetText(value); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle value);

    TNotifyEvent OnChange;

    void ApplyColors() override;
    void UserChanged();

private:
    void LinesChanged();
    TStringList FLines;
    bool FReadOnly = false;
    bool FWordWrap = true;
    TScrollStyle FScrollBars = ssNone;
    bool FFromUser = false;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

// A drop-down list (csDropDownList) or an editable one (csDropDown, default).
// SetItemIndex fires nothing; an index outside the list leaves no selection
// (-1), and an editable box then shows an empty text. Clearing, assigning or
// loading Items, deleting the selected item or replacing it drops the
// selection; adding keeps it. Choosing an item fires OnClick then OnChange;
// typing fires OnChange and leaves no selection.
class TComboBox : public TControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle value);
    TStrings& Items() { return FItems; }
    const TStrings& Items() const { return FItems; }
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);
    std::string Text() const override;
    // Editable boxes: the text, with no selection unless it is an item's.
    void SetText(const std::string& value) override;
    // Editable boxes: shows the text and leaves no selection even when the
    // text is an item's (a list that starts on a text of its own).
    void SetEditText(const std::string& value);
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int value);
    void Clear();

    TNotifyEvent OnChange;

    void ApplyColors() override;
    void UserChose(int index);
    void UserTyped();
    // Gives an editable box its text field, which a new box gets only when
    // first shown or given a text of its own (most are made lists at once).
    void RealizeStyle();

private:
    void ItemsChanged();
    void ShowSelection();
    TStringList FItems;
    std::vector<std::string> FShown;
    TComboBoxStyle FStyle = csDropDown;
    bool FFieldPending = false;
    int FItemIndex = -1;
    int FDropDownCount = 8;
};

// A list; the user's selection fires OnClick. SetItemIndex fires nothing; an
// index outside the list leaves no selection.
class TListBox : public TControl {
public:
    explicit TListBox(TComponent* AOwner);
    ~TListBox() override;
    TStrings& Items() { return FItems; }
    const TStrings& Items() const { return FItems; }
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);
    void Clear() { FItems.Clear(); }

    void ApplyColors() override;
    void UserSelected(int index);

private:
    void ItemsChanged();
    TStringList FItems;
    std::vector<std::string> FShown;
    int FItemIndex = -1;
};

// A check box. SetChecked fires OnClick when the state changes; so does the
// user's click.
class TCheckBox : public TControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    void UserToggled(bool checked);

protected:
    void CaptionChanged() override;

private:
    bool FChecked = false;
};

// A framed box with a caption holding controls. Children are placed relative
// to its top-left corner; aligned children share the area inside the frame.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* AOwner);

protected:
    TRect AlignRect() const override;
    void CaptionChanged() override;
};

}  // namespace platform
