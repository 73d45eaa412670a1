/*
 * Brings a shown list widget to a new list of strings. It recognises four single changes (an
 * append, one insertion, one removal, one replaced item) and makes the matching widget call;
 * anything else is a full rebuild. It then copies cur into shown and returns the selection
 * adjusted for that change.
 */
#include "platform/ItemSync.h"

#include <algorithm>

namespace platform {

int SyncItems(std::vector<std::string>& shown, const std::vector<std::string>& cur, int selected,
              bool replaceKeepsSelection, const ItemSyncOps& ops)
{
    const size_t n = shown.size();
    const size_t m = cur.size();
    int result = -1;
    if (m == n + 1 && std::equal(shown.begin(), shown.end(), cur.begin())) {
        ops.append(cur.back());
        result = selected;
    } else if (m == n + 1) {
        // i is the first differing index: shown [a,b,c] and cur [a,x,b,c] give i 1, the rest
        // matches shifted by one, so x is inserted at 1 and a selection of 2 becomes 3.
        size_t i = 0;
        while (i < n && shown[i] == cur[i]) ++i;
        if (std::equal(shown.begin() + static_cast<long>(i), shown.end(), cur.begin() + static_cast<long>(i) + 1)) {
            ops.insert(static_cast<int>(i), cur[i]);
            result = selected >= static_cast<int>(i) ? selected + 1 : selected;
        } else {
            ops.rebuild(cur);
        }
    } else if (m + 1 == n) {
        size_t i = 0;
        while (i < m && shown[i] == cur[i]) ++i;
        // shown [a,b,c] and cur [a,c] give i 1: a selection of 1 is dropped, 2 becomes 1 and 0
        // stays.
        if (std::equal(cur.begin() + static_cast<long>(i), cur.end(), shown.begin() + static_cast<long>(i) + 1)) {
            ops.remove(static_cast<int>(i));
            const int d = static_cast<int>(i);
            result = selected == d ? -1 : (selected > d ? selected - 1 : selected);
        } else {
            ops.rebuild(cur);
        }
    } else if (m == n && m > 0) {
        std::vector<size_t> diff;
        for (size_t i = 0; i < n; ++i)
            if (shown[i] != cur[i]) diff.push_back(i);
        if (diff.size() == 1) {
            const int d = static_cast<int>(diff[0]);
            ops.replace(d, cur[diff[0]]);
            result = (selected == d && !replaceKeepsSelection) ? -1 : selected;
        } else {
            // The whole list was assigned (or several items changed).
            if (!diff.empty()) ops.rebuild(cur);
            result = -1;
        }
    } else {
        ops.rebuild(cur);
    }
    shown = cur;
    // A selection past the new end, for example one passed through unchanged by an append, becomes
    // -1.
    if (result >= static_cast<int>(m)) result = -1;
    return result;
}

}  // namespace platform
