#pragma once
// Visual controls: the control and container bases, forms and frames, image
// lists and menus. StdCtrls.h, ExtCtrls.h and ComCtrls.h (included at the end)
// hold the individual control kinds.
//
// Event rules, as the framework's:
// - Changes made by code call the program's handler directly (an exception
//   reaches the calling code); every call from the toolkit (a user's click,
//   key, mouse move, paint, resize, tab change) goes through Dispatch, which
//   shows an exception in the error box.
// - Click() runs OnClick at once whether or not the control is enabled; a
//   disabled control ignores the user.
// - A quick double click gives one OnClick (the second press is a double
//   click: OnDblClick and OnMouseDown with ssDouble).
// - After a press inside a control, moves and the release go to that control,
//   with coordinates that may lie outside it or be negative. A panel hears mouse
//   moves only over its own area, not over its child controls.
// - Geometry is the layer's own and synchronous: setting a size re-aligns the
//   aligned siblings at once; a form's OnResize fires at its first showing and
//   at every size change after it. OnResize reports the window system's size
//   message, so what it throws is shown in the error box even when code
//   changed the size, and that code goes on.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"

namespace platform {

// ---------------------------------------------------------------------------
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

enum TShiftFlag : uint16_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};

class TShiftState {
public:
    constexpr TShiftState() = default;
    constexpr TShiftState(std::initializer_list<TShiftFlag> flags)
    {
        for (TShiftFlag f : flags) FBits = static_cast<uint16_t>(FBits | f);
    }
    constexpr bool Contains(TShiftFlag f) const { return (FBits & f) != 0; }
    constexpr void Include(TShiftFlag f) { FBits = static_cast<uint16_t>(FBits | f); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint16_t Bits() const { return FBits; }
    friend constexpr bool operator==(const TShiftState&, const TShiftState&) = default;

private:
    uint16_t FBits = 0;
};

// Cursors, with the framework's values.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// Virtual key codes, as OnKeyDown receives them.
constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
constexpr uint16_t VK_MENU = 0x12;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_PRIOR = 0x21;
constexpr uint16_t VK_NEXT = 0x22;
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_INSERT = 0x2D;
constexpr uint16_t VK_DELETE = 0x2E;
constexpr uint16_t VK_NUMPAD0 = 0x60;
constexpr uint16_t VK_MULTIPLY = 0x6A;
constexpr uint16_t VK_ADD = 0x6B;
constexpr uint16_t VK_SUBTRACT = 0x6D;
constexpr uint16_t VK_DECIMAL = 0x6E;
constexpr uint16_t VK_DIVIDE = 0x6F;
constexpr uint16_t VK_F1 = 0x70;
constexpr uint16_t VK_OEM_PLUS = 0xBB;
constexpr uint16_t VK_OEM_COMMA = 0xBC;
constexpr uint16_t VK_OEM_MINUS = 0xBD;
constexpr uint16_t VK_OEM_PERIOD = 0xBE;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// "Out of range" and other misuse of a control's properties.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

class TWinControl;
class TPopupMenu;
class TImageList;
class TForm;

// ---------------------------------------------------------------------------
// A control: position and size in pixels within its parent's client area.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* parent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
    void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
    void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
    void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    virtual int ClientWidth() const { return FWidth; }
    virtual int ClientHeight() const { return FHeight; }
    void SetClientWidth(int value);
    void SetClientHeight(int value);
    TRect ClientRect() const { return TRect(0, 0, ClientWidth(), ClientHeight()); }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, with every parent visible and the form shown.
    bool Showing() const;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& value);
    // The caption for most controls; an edit's or combo box's text.
    virtual std::string Text() const { return FCaption; }
    virtual void SetText(const std::string& value) { SetCaption(value); }
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value);

    // The colour as set (system colours stay system colours); with ParentColor
    // the parent's.
    TColor Color() const;
    void SetColor(TColor value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool value);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor value);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool value);

    // Runs OnClick now, enabled or not.
    virtual void Click();
    void BringToFront();
    void SendToBack();
    void Invalidate();
    void Repaint();
    void Refresh() { Repaint(); }
    void Update();
    TPoint ClientToScreen(const TPoint& p) const;
    TPoint ScreenToClient(const TPoint& p) const;
    bool Focused() const;
    bool CanFocus() const;
    virtual void SetFocus();

    void* NativeHandle() const override;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

    // Inside the layer: the hooks its widgets call.
    virtual void ParentFontChanged();
    virtual void ApplyColors();
    virtual void ImageListChanged() {}
    virtual void ImageListDestroyed(TImageList* list);
    virtual void WidgetShown() {}
    virtual void WidgetHidden() {}
    // The control's size changed (by code or by the user); containers align.
    virtual void Resized();
    void SetBoundsFromWidget(int left, int top, int width, int height);
    void UseImageList(TImageList* oldList, TImageList* newList);

protected:
    // The derived constructor gives the control its widget (a raw QWidget*).
    void AttachWidget(void* widget);
    // Pushes the geometry to the widget.
    virtual void ApplyGeometry();
    virtual void ApplyFont();
    virtual void CaptionChanged() {}
    void SetDefaultSize(int width, int height);

    TWinControl* FParent = nullptr;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
    TAlign FAlign = alNone;
    bool FVisible = true;
    bool FEnabled = true;
    std::string FCaption;
    std::string FHint;
    bool FShowHint = true;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    TFont FFont;
    bool FParentFont = true;
    bool FSyncingFont = false;
    TCursor FCursor = crDefault;
    TPopupMenu* FPopupMenu = nullptr;
    int FTag = 0;
    int FTabOrder = -1;
    bool FTabStop = false;
    bool FDestroying = false;

private:
    std::unique_ptr<Impl> FImpl;
    friend class TWinControl;
};

// A control that holds controls: it aligns its children (top, bottom, left,
// right, then client, each in the order of their positions) whenever its
// client area or an aligned child changes.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const;
    // Aligns the children now.
    void Realign();
    void DisableAlign() { ++FAlignLock; }
    void EnableAlign();

    void Resized() override;
    void ParentFontChanged() override;
    void ApplyColors() override;
    // The toolkit widget children are placed in (a raw QWidget*).
    virtual void* ClientWidget() const;
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    bool Aligning() const { return FAligning; }
    void ChildChanged(TControl* child);
    // Tool bars place every child themselves, aligned or not.
    virtual bool ArrangesChildren() const { return false; }
    bool RealignsFor(const TControl* child) const { return child->Align() != alNone || ArrangesChildren(); }

protected:
    // The area aligned children share.
    virtual TRect AlignRect() const { return ClientRect(); }
    virtual void AlignControls();
    std::vector<TControl*> FControls;
    int FAlignLock = 0;
    bool FAligning = false;
};

// ---------------------------------------------------------------------------
// Pictures for buttons, speed buttons and tabs, all of one size.
class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner);
    ~TImageList() override;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Changing the size empties the list.
    void SetSize(int width, int height);
    void SetWidth(int value) { SetSize(value, FHeight); }
    void SetHeight(int value) { SetSize(FWidth, value); }
    int Count() const;
    // Adds a picture (scaled to the list's size when it differs) and returns
    // its index. A bitmap's pixels of transparentColor (clNone: none) become
    // transparent.
    int Add(const TPngImage& picture);
    int Add(const TBitmap& bitmap, TColor transparentColor = clNone);
    // Loads a PNG picture from a file; a missing or bad file raises.
    int AddFromFile(const std::string& fileName);
    void Delete(int index);
    void Clear();
    void GetBitmap(int index, TBitmap& bitmap) const;
    void Draw(TCanvas& canvas, int x, int y, int index) const;

    void AddUser(TControl* c);
    void RemoveUser(TControl* c);
    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

private:
    void Changed();
    int FWidth = 16;
    int FHeight = 16;
    std::vector<TControl*> FUsers;
    std::unique_ptr<Impl> FImpl;
};

// ---------------------------------------------------------------------------
// Menus. A menu item's caption "-" makes it a separator; "&" marks the
// access key. Click() runs OnClick (whether or not the item is enabled).
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& value) { FHint = value; }
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    bool IsLine() const { return FCaption == "-"; }

    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* operator[](int index) const { return Items(index); }
    TMenuItem* Parent() const { return FParent; }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    int IndexOf(const TMenuItem* item) const;
    virtual void Click();
    // The toolkit action behind the item (a QAction*).
    void* NativeAction() const;

    TNotifyEvent OnClick;

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }
    // Inside the layer: the menu that shows this item's children changed.
    void ItemsChanged();
    std::function<void()> OnItemsChanged;

private:
    std::string FCaption;
    bool FEnabled = true;
    bool FVisible = true;
    bool FChecked = false;
    std::string FHint;
    int FTag = 0;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
    std::unique_ptr<Impl> FImpl;
};

// A form's menu bar: Items() are the bar's entries.
class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* AOwner);
    ~TMainMenu() override;
    TMenuItem* Items() const { return FItems; }
    // Inside the layer: the form whose bar shows the menu.
    TForm* FForm = nullptr;

private:
    TMenuItem* FItems;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;
    TMenuItem* Items() const { return FItems; }
    // Shows the menu at a screen position; it runs a nested loop until closed.
    void Popup(int X, int Y);
    TNotifyEvent OnPopup;

private:
    TMenuItem* FItems;
};

// ---------------------------------------------------------------------------
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;

class TForm;

// The smallest outer size of a form (0: no limit): the user cannot make the
// window smaller, and a smaller size set by code is raised to it.
class TSizeConstraints {
public:
    int MinWidth() const { return FMinWidth; }
    int MinHeight() const { return FMinHeight; }
    void SetMinWidth(int value);
    void SetMinHeight(int value);

private:
    friend class TForm;
    explicit TSizeConstraints(TForm* owner) : FOwner(owner) {}
    TForm* FOwner;
    int FMinWidth = 0;
    int FMinHeight = 0;
};

// A top-level window. Width and Height are its outer size (a frame of 8 pixels
// at the sides and bottom and a 31-pixel title bar when it has a border);
// ClientWidth and ClientHeight the area below the menu bar.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    int ClientWidth() const override;
    int ClientHeight() const override;
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition value) { FPosition = value; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState value);
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* menu);
    TSizeConstraints& Constraints() { return FConstraints; }
    void SetBounds(int left, int top, int width, int height) override;
    // The form's own brush; clear leaves the background unpainted.
    TBrush& Brush() { return FBrush; }
    // A canvas on the form's background (behind its controls).
    TCanvas& Canvas();
    bool Active() const;

    // Shows the form (modeless) and brings it to the front; the first showing
    // places it (centred when Position says so) and fires OnResize.
    void SetVisible(bool value) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // OnCloseQuery, then OnClose; the main form then ends the program, any
    // other form hides. The close box does the same.
    void Close();
    void BringToFront();
    void ShowAsMainForm() override { Show(); }

    // The hit test of the window: a point on the form itself or on a picture,
    // label or bevel asks it (other controls take their own clicks). Answering
    // HTCAPTION lets the left button drag the window from there.
    virtual int HitTest(int X, int Y);

    void* ClientWidget() const override;
    void Resized() override;
    void ApplyColors() override;
    // Inside the layer: the user closed or resized the window.
    void UserClose();
    void UserResize(int clientWidth, int clientHeight);
    void UserMoved(int left, int top);
    int MenuHeight() const;
    void MenuDestroyed(TMainMenu* menu);
    void RebuildMenuBar();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnActivate;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

protected:
    void ApplyGeometry() override;
    void CaptionChanged() override;
    int FrameWidth() const;
    int FrameHeight() const;

private:
    void PlaceOnFirstShow();
    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDesigned;
    TWindowState FWindowState = wsNormal;
    TMainMenu* FMenu = nullptr;
    TBrush FBrush;
    std::unique_ptr<TCanvas> FCanvas;
    bool FShownOnce = false;
    TSizeConstraints FConstraints{this};
    friend class TSizeConstraints;
};

// A frame: a container placed on a form or panel, usually filling it.
class TFrame : public TWinControl {
public:
    explicit TFrame(TComponent* AOwner);
    ~TFrame() override;
};

// Creates a control owned by owner on parent with the given bounds.
template <class T>
T* CreateControl(TComponent* owner, TWinControl* parent, int left, int top, int width, int height)
{
    T* c = new T(owner);
    c->SetBounds(left, top, width, height);
    c->SetParent(parent);
    return c;
}

// Every form that exists, in creation order.
std::vector<TForm*> AllForms();

}  // namespace platform

#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/StdCtrls.h"
