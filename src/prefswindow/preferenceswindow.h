// The preferences window (window 2): every setting on four pages, applied at once to the
// editors, the menus and the file-type registration; export, import and reset of the settings.
#pragma once

#include "prefs/preferences.h"
#include "prefs/preferencesform.h"
#include "prefswindow/fixedplaces.h"
#include "ui/fonts.h"

#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintillaBase;

namespace kalvo {

class DeviceFolderField;
class IconButton;
class Prompts;

namespace PrefsText {
inline constexpr std::string_view Title = "Настройки";
inline constexpr std::array<std::string_view, 4> TreeItems = {"Разное", "Редактор", "Цвета", "HEX"};
inline constexpr std::string_view Ok = "Ок      ";
inline constexpr std::string_view Cancel = "Отмена ";
inline constexpr std::string_view Apply = "Применить";
inline constexpr std::string_view MiscFrame = "Разные настройки";
inline constexpr std::string_view RunOnly = "Только один экземпляр программы";
inline constexpr std::string_view Association = "Ассоциация HEX файлов";
inline constexpr std::string_view MenuFrame = "Меню";
inline constexpr std::string_view MenuStyle = "Стиль меню";
inline constexpr std::string_view MenuIcons = "Значки в меню";
inline constexpr std::string_view TransferFrame = "Импорт/экспорт настроек";
inline constexpr std::string_view Export = "Сохранить";
inline constexpr std::string_view Import = "Загрузить";
inline constexpr std::string_view Reset = "По умолчанию";
inline constexpr std::string_view EditorFrame = "Настройки текстового редактора";
inline constexpr std::string_view Font = "Шрифт";
inline constexpr std::string_view AutoNum = "Автонумерация строк";
inline constexpr std::string_view HexColor = "Выделять цветом различные области HEX";
inline constexpr std::string_view CurrentLine = "Отмечать цветом текущую строку";
inline constexpr std::string_view UndoRedo = "Посимвольные повтор/отмена";
inline constexpr std::string_view ColorFrame = "Выбор цвета";
// Labels of the colour rows, in the order of Preferences::Colors.
inline constexpr std::array<std::string_view, ColorCount> ColorLabels = {
    "Фон редактора",
    "Фон поля автонумерации",
    "Фон текущей строки",
    "Фон строки с ошибкой",
    "Цвет маркера ошибки",
    "Двоеточие в начале строки",
    "Область количества байт",
    "Область адреса",
    "Область типа данных",
    "Область данных",
    "Область контрольной суммы",
    "Найденные ошибки"};
inline constexpr std::string_view HexFrame = "HEX формат";
inline constexpr std::string_view DataFormat = "Формат данных";
inline constexpr std::string_view Words14 = "3FFF";
inline constexpr std::string_view Words16 = "FFFF";
inline constexpr std::string_view HideError = "Скрывать ошибки при редактировании строки";

inline constexpr std::string_view ExportTitle = "Сохраняем настройки программы";
inline constexpr std::string_view ImportTitle = "Загрузка файла настроек";
inline constexpr std::string_view DefaultFileName = "Orvane";
inline constexpr std::string_view PrefFilterLabel = "pref";
inline constexpr std::string_view PrefFilterPattern = "*.pref";
inline constexpr std::string_view AllFilesLabel = "Все файлы";
inline constexpr std::string_view AllFilesPattern = "*.*";
inline constexpr std::string_view CopyFailedTitle = "Сохранение настроек";
inline constexpr std::string_view CopyFailed = "Не удалось скопировать файл!";
inline constexpr std::string_view ResetTitle = "Настройки программы";
inline constexpr std::string_view ResetQuestion =
    "Вы уверены что хотите установить все настройки по умолчанию?";
inline constexpr std::string_view DeleteFailedTitle = "Ошибка";
inline constexpr std::string_view DeleteFailed = "Не удалось удалить файл с настройками!";
} // namespace PrefsText

// Numbers of the window's controls (pages 44 to 47, colour buttons 91 to 102).
namespace PrefsControl {
enum : int {
    Tree = 40,
    Ok = 41,
    Cancel = 42,
    Apply = 43,
    MiscPage = 44,
    EditorPage = 45,
    ColorPage = 46,
    HexPage = 47,
    RunOnly = 50,
    Association = 51,
    MenuStyle = 52,
    MenuIcons = 53,
    Export = 54,
    Import = 55,
    Reset = 56,
    AutoNum = 70,
    HexColor = 71,
    CurrentLine = 72,
    UndoRedo = 73,
    Font = 74,
    ColorArea = 90,
    FirstColor = 91,
    LastColor = 102,
    Words14 = 120,
    Words16 = 121,
    HideError = 122,
};
} // namespace PrefsControl

// What the window works on. Everything must outlive the window.
struct PreferencesHost {
    Preferences* prefs = nullptr;
    RecentFileSlots* recent = nullptr;
    std::string settingsFile; // empty: export and import fail, reset finds nothing to delete
    Prompts* prompts = nullptr;
    // The live editors, first tab to last.
    std::function<std::vector<QsciScintillaBase*>()> editors;
    // Styles the menus from StyleMenu and IconMemu.
    std::function<void()> applyMenuStyle;
    // Shows the recent-file slots in the menus after a reload.
    std::function<void()> relabelRecentFiles;
    // Judges every open document anew after a change of the data format.
    std::function<void()> remarkDocuments;
    // The check mark of item 17 of the editor context menu.
    std::function<void(bool on)> setHideErrorsMark;
    // Registers or removes the extension "HEX"; unset: AssociateExtension / RemoveAssociation.
    std::function<void(AssociationChange)> changeAssociation;
    // The folder of the PIC device data, kept apart from the settings file (empty: the default);
    // unset, the window has no field for it.
    std::function<std::string()> deviceDataFolder;
    std::function<void(const std::string&)> setDeviceDataFolder;
    // The controls' font; the fixed places grow where it needs more room.
    QFont font = InterfaceFont();
};

// At most one exists at a time (open() enforces it); it deletes itself when closed. Modeless,
// kept above its owner, fixed in size. A dialog: Enter is "Ок", Escape is "Отмена".
class PreferencesWindow : public QDialog {
    Q_OBJECT

public:
    PreferencesWindow(QWidget* owner, PreferencesHost host);
    ~PreferencesWindow() override;

    // Command 5: restores and activates the open window, or builds, fills and shows one.
    static PreferencesWindow* open(QWidget* owner, PreferencesHost host);
    static PreferencesWindow* instance();

    // Controls show the settings; the pending colours and font are dropped; the page of
    // PrefState is shown.
    void RefreshPreferencesWindow();
    // The controls and the pending colours and font become the settings and reach the editors,
    // the menus and the registration (each outside effect only when its settings changed).
    void ApplyPreferences();
    // Replaces picture `number` (a colour button's number) by a 30 x 24 fill of color and shows
    // it on that button.
    void PaintColorSwatch(int number, WinColor color);
    QPixmap swatch(int number) const;

    // Command 17 changed HEX_HideError: the box shows it.
    void showHideErrors(bool hide);

    // The control of that number, or null.
    QWidget* control(int number) const;
    QCheckBox* checkBox(int number) const;
    QPushButton* button(int number) const;
    QComboBox* styleList() const { return m_styleList; }
    QTreeWidget* tree() const { return m_tree; }
    QStackedWidget* pages() const { return m_pages; }
    QScrollArea* colorArea() const { return m_colorArea; }
    // Index of the page shown (0 "Разное" .. 3 "HEX").
    int shownPage() const;
    // The place the fixed layout gave a control, for comparing with where it ended up.
    QRect layoutPlace(const QWidget* control) const { return m_places.layoutPlace(control); }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    QWidget* buildPage(std::string_view caption, void (PreferencesWindow::*fill)(QGroupBox*));
    void fillMiscPage(QGroupBox* frame);
    void fillEditorPage(QGroupBox* frame);
    void fillColorPage(QGroupBox* frame);
    void fillHexPage(QGroupBox* frame);
    void selectTreeItem(int index);
    int selectedTreeItem() const;
    void onStyleChanged(int index);
    void chooseFont();
    void chooseColor(int number);
    void exportSettings();
    void importSettings();
    void resetSettings();
    // Reloads the settings file after an import or reset, and applies it in full: the menus
    // and the registration follow the reloaded values at once.
    void reload();
    PreferencesChoice readControls() const;
    void apply(const OutsideState& outside);
    void showCopyFailed();
    void addControl(int number, QWidget* control);

    PreferencesHost m_host;
    Preferences& m_prefs;
    FixedPlaces m_places;
    std::map<int, QWidget*> m_controls;
    std::map<int, QPixmap> m_swatches;
    QTreeWidget* m_tree = nullptr;
    std::vector<QTreeWidgetItem*> m_treeItems;
    QStackedWidget* m_pages = nullptr;
    QComboBox* m_styleList = nullptr;
    QScrollArea* m_colorArea = nullptr;
    QRadioButton* m_words14 = nullptr;
    QRadioButton* m_words16 = nullptr;
    DeviceFolderField* m_deviceFolder = nullptr;
};

} // namespace kalvo
