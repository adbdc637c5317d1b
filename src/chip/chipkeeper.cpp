// What the program remembers about PIC devices, written at each change.
#include "chip/chipkeeper.h"

#include "chip/configplace.h"
#include "ui/prompts.h"

namespace kalvo {

ChipKeeper::ChipKeeper(Prompts& prompts, QWidget* window) : m_prompts(prompts), m_window(window) {}

bool ChipKeeper::load(std::string file) {
    m_file = std::move(file);
    m_loadProblem.clear();
    m_readOnly = false;
    if (!m_file.empty() && !LoadChipSettings(m_file, m_settings, m_loadProblem))
        m_readOnly = true;
    UseDeviceDataFolder(m_settings.dataFolder);
    return !m_readOnly;
}

void ChipKeeper::explainLoad() {
    if (m_loadProblem.empty())
        return;
    tell(ChipSettingsText::kLoadFailed, m_loadProblem);
    m_loadProblem.clear();
}

void ChipKeeper::setDevice(const std::string& path, const std::string& key) {
    if (path.empty() || m_settings.deviceOf(path) == key)
        return;
    m_settings.setDevice(path, key);
    save();
}

void ChipKeeper::setMapShown(bool shown) {
    if (m_settings.mapShown == shown)
        return;
    m_settings.mapShown = shown;
    save();
}

void ChipKeeper::setDataFolder(const std::string& folder) {
    UseDeviceDataFolder(folder);
    if (m_settings.dataFolder == folder)
        return;
    m_settings.dataFolder = folder;
    save();
}

void ChipKeeper::save() {
    if (m_file.empty() || m_readOnly)
        return;
    std::string reason;
    if (!SaveChipSettings(m_file, m_settings, reason)) {
        m_readOnly = true; // one box, not one per click
        tell(ChipSettingsText::kSaveFailed, reason);
    }
}

void ChipKeeper::tell(std::string_view head, const std::string& reason) {
    MessageRequest box;
    box.title = std::string(ChipSettingsText::kTitle);
    box.text =
        std::string(head) + m_file + ": " + reason + ".\n" + std::string(ChipSettingsText::kKept);
    box.icon = PromptIcon::Warning;
    box.parent = m_window;
    m_prompts.message(box);
}

} // namespace kalvo
