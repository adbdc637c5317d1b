// The preferences' field for the folder of the PIC device data (device headers and linker
// scripts) when it is not the default one, with what that folder holds.
#pragma once

#include <QWidget>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kalvo {

class Prompts;

namespace DeviceFolderText {
inline constexpr std::string_view kLabel = "Папка данных устройств PIC:";
inline constexpr std::string_view kBrowse = "…";
inline constexpr std::string_view kBrowseTip = "Выбрать папку";
inline constexpr std::string_view kBrowseTitle = "Папка данных устройств PIC";
inline constexpr std::string_view kDefaultTip = "Пусто: ";
inline constexpr std::string_view kFound = "Устройств в папке: %1";
} // namespace DeviceFolderText

class DeviceFolderField : public QWidget {
    Q_OBJECT

public:
    DeviceFolderField(Prompts* prompts, QWidget* parent);

    // Empty: the default folder.
    void setFolder(const std::string& folder);
    std::string folder() const;

    QLineEdit* edit() const { return m_edit; }
    QToolButton* browseButton() const { return m_browse; }
    QLabel* status() const { return m_status; }

private:
    void browse();
    // Says how many devices the folder in the field holds, or where to get them.
    void check();

    Prompts* m_prompts;
    QLineEdit* m_edit;
    QToolButton* m_browse;
    QLabel* m_status;
};

} // namespace kalvo
