#pragma once
// Inside the desktop layer only: keeping a list widget's items in step with a
// control's string list, and what a change does to the selection.
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ItemSyncOps {
    std::function<void(const std::string&)> append;
    std::function<void(int, const std::string&)> insert;
    std::function<void(int)> remove;
    std::function<void(int, const std::string&)> replace;
    std::function<void(const std::vector<std::string>&)> rebuild;
};

// Brings the shown items (shown) to cur with the fewest widget changes and
// returns the selection afterwards: an added item keeps it, an inserted or
// deleted item before it moves it, deleting the selected item drops it,
// replacing the selected item's text keeps it when replaceKeepsSelection (a
// radio group) and drops it otherwise (a list box deletes and inserts), and
// anything else (clear, assign, load) drops it.
int SyncItems(std::vector<std::string>& shown, const std::vector<std::string>& cur, int selected,
              bool replaceKeepsSelection, const ItemSyncOps& ops);

}  // namespace platform
