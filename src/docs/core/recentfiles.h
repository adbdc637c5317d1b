// The ten files used last (slot 1 the most recent) and the labels of their menu items.
#pragma once

#include "prefs/preferences.h"

#include <string>
#include <string_view>

namespace kalvo {

// The menus are first built with two blanks after "N)"; every relabelling uses four.
enum class RecentLabelGap { Startup, Relabelled };

// "N)", the blanks, then the path (nothing after the blanks for a free slot).
std::string RecentFileLabel(int slot, std::string_view path, RecentLabelGap gap);

class RecentFilesList {
public:
    // Slot number 1..10; a free slot or a number outside that range gives the empty text.
    const std::string& slot(int number) const;
    RecentFileSlots& entries() { return m_slots; }
    const RecentFileSlots& entries() const { return m_slots; }

    // Puts path into slot 1. A path already listed (exact text) moves up from its slot and the
    // slots below it stay; otherwise every entry moves down one and slot 10's is dropped.
    void AddRecentFile(const std::string& path);

private:
    RecentFileSlots m_slots;
};

} // namespace kalvo
