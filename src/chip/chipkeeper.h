// Keeps what the program remembers about PIC devices beside its settings file: the folder of
// the device data, whether the memory-map panel is shown, and the device chosen for each file.
// Each change is written at once; a file that could not be read is never written over.
#pragma once

#include "prefs/chipsettings.h"

#include <string>

class QWidget;

namespace kalvo {

class Prompts;

class ChipKeeper {
public:
    ChipKeeper(Prompts& prompts, QWidget* window);

    // Reads the file (empty: nothing is read or written) and puts its data folder in use.
    // False when it is there but cannot be read; explainLoad() then says so.
    bool load(std::string file);
    // The box about a file that could not be read, once the window is on the screen.
    void explainLoad();

    const ChipSettings& settings() const { return m_settings; }
    std::string deviceOf(const std::string& path) const { return m_settings.deviceOf(path); }
    void setDevice(const std::string& path, const std::string& key);
    void setMapShown(bool shown);
    // Also puts the folder in use; empty: the default folder.
    void setDataFolder(const std::string& folder);

private:
    void save();
    void tell(std::string_view head, const std::string& reason);

    Prompts& m_prompts;
    QWidget* m_window;
    std::string m_file;
    ChipSettings m_settings;
    std::string m_loadProblem;
    // A file that could not be read, or a write that failed once: choices stay in memory and
    // the user was told.
    bool m_readOnly = false;
};

} // namespace kalvo
