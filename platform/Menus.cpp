/*
 * Builds menus on toolkit actions. Each TMenuItem owns one QAction and, from its first child on, a
 * QMenu listing its children's actions; FParent and FItems link the items into a tree. Any Insert
 * or Remove rebuilds the parent's native menu in full and calls its OnItemsChanged. A main or
 * popup menu holds a root item with no action of interest of its own, whose children are the
 * entries. Triggering a leaf item's action leads to Click and OnClick.
 */
#include <QAction>
#include <QMenu>
#include <algorithm>

#include "platform/Controls.h"
#include "platform/ControlsPrivate.h"
#include "platform/Exceptions.h"

namespace platform {

struct TMenuItem::Impl {
    // Guarded pointers become null if the toolkit object is deleted elsewhere, which is why every
    // use goes through data() with a check.
    QPointer<QAction> action;
    QPointer<QMenu> menu;
};

QAction* MenuItemAction(TMenuItem* item) { return item->Internal()->action.data(); }

void* TMenuItem::NativeAction() const { return FImpl->action.data(); }

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FImpl(std::make_unique<Impl>())
{
    auto* action = new QAction();
    FImpl->action = action;
    // The action is the connection's context, so the connection ends when the action is destroyed.
    QObject::connect(action, &QAction::triggered, action, [this] {
        // Items with a submenu only open it.
        if (!FItems.empty()) return;
        Dispatch([this] { Click(); });
    });
}

TMenuItem::~TMenuItem()
{
    // Leaving the parent first rebuilds the parent's menu without this item's action. Children are
    // only unlinked, not deleted.
    if (FParent) FParent->Remove(this);
    for (TMenuItem* child : FItems) child->FParent = nullptr;
    FItems.clear();
    delete FImpl->menu.data();
    delete FImpl->action.data();
}

void TMenuItem::SetCaption(const std::string& value)
{
    FCaption = value;
    if (QAction* a = FImpl->action.data()) {
        // A separator shows no text: styles draw a separator's text as a
        // section heading.
        a->setSeparator(value == "-");
        a->setText(value == "-" ? QString() : QStr(value));
    }
    // An entry of a menu bar: the bar lays its entries out again (a caption
    // of another width or height, a language change).
    if (FParent && FParent->OnItemsChanged) FParent->OnItemsChanged();
}

void TMenuItem::SetEnabled(bool value)
{
    FEnabled = value;
    if (QAction* a = FImpl->action.data()) a->setEnabled(value);
}

void TMenuItem::SetVisible(bool value)
{
    FVisible = value;
    if (QAction* a = FImpl->action.data()) a->setVisible(value);
}

void TMenuItem::SetChecked(bool value)
{
    FChecked = value;
    if (QAction* a = FImpl->action.data()) {
        // Once checkable an action stays checkable, so unchecking keeps an empty check mark rather
        // than removing it.
        a->setCheckable(value || a->isCheckable());
        a->setChecked(value);
    }
}

TMenuItem* TMenuItem::Items(int index) const
{
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item || item == this) return;
    // Moving an item from another parent removes it there first, which rebuilds that parent's menu
    // too.
    if (item->FParent) item->FParent->Remove(item);
    // Out-of-range indexes are clamped: -5 inserts first and 99 appends.
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    ItemsChanged();
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
    ItemsChanged();
}

void TMenuItem::ItemsChanged()
{
    QAction* a = FImpl->action.data();
    // The submenu is made when the first child arrives and is kept, only emptied, when all
    // children are removed.
    if (!FImpl->menu && !FItems.empty()) {
        FImpl->menu = new QMenu();
        if (a) a->setMenu(FImpl->menu);
    }
    if (QMenu* m = FImpl->menu.data()) {
        m->clear();
        for (TMenuItem* child : FItems)
            if (QAction* ca = child->FImpl->action.data()) m->addAction(ca);
    }
    if (OnItemsChanged) OnItemsChanged();
}

void TMenuItem::Click()
{
    if (OnClick) OnClick(this);
}

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {}

TMainMenu::~TMainMenu()
{
    if (FForm) FForm->MenuDestroyed(this);
    FItems->OnItemsChanged = nullptr;
    delete FItems;
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {}

TPopupMenu::~TPopupMenu()
{
    ForgetPopupMenu(this);
    delete FItems;
}

void TPopupMenu::Popup(int X, int Y)
{
    // OnPopup runs before the count check, so its handler can fill an empty menu; a menu still
    // empty is not shown.
    if (OnPopup) OnPopup(this);
    if (FItems->Count() == 0) return;
    // The position is in global screen coordinates; exec returns only when the menu closes.
    if (QMenu* m = FItems->Internal()->menu.data()) m->exec(QPoint(X, Y));
}

}  // namespace platform
