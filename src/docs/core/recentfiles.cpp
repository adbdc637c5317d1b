// The ten files used last and the labels of their menu items.
#include "docs/core/recentfiles.h"

#include <algorithm>

namespace kalvo {

std::string RecentFileLabel(int slot, std::string_view path, RecentLabelGap gap) {
    std::string label = std::to_string(slot);
    label += gap == RecentLabelGap::Startup ? ")  " : ")    ";
    label += path;
    return label;
}

const std::string& RecentFilesList::slot(int number) const {
    static const std::string none;
    if (number < 1 || number > kRecentFileSlots)
        return none;
    return m_slots[static_cast<size_t>(number - 1)];
}

void RecentFilesList::AddRecentFile(const std::string& path) {
    auto found = std::find(m_slots.begin(), m_slots.end(), path);
    if (found == m_slots.end())
        found = m_slots.end() - 1; // the oldest entry drops out
    // The entries above the vacated slot move down one; the new path takes slot 1.
    std::move_backward(m_slots.begin(), found, found + 1);
    m_slots.front() = path;
}

} // namespace kalvo
