// The memory-map panel: the document's data over its device (chosen, or named in a comment of
// the file as a guess): region use, used blocks (a click goes to the block's first record), the
// decoded configuration words and the records outside the device in red. Built in idle slices, so a
// large document never stalls the window; follows edits.
#pragma once

#include "pic/memorymap.h"

#include <QDockWidget>
#include <QPointer>
#include <Qsci/qsciscintillabase.h>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kalvo {

class ProgramPicture;

namespace MapText {
inline constexpr std::string_view kTitle = "Карта памяти";
inline constexpr std::string_view kDeviceHead = "Устройство: ";
inline constexpr std::string_view kGuessTail = " (предположение: названо в комментарии файла)";
inline constexpr std::string_view kNoDevice =
    "Устройство не определено: выберите его или назовите в комментарии файла (например, "
    "«; PIC16F877A»)";
inline constexpr std::string_view kChoose = "Выбрать…";
inline constexpr std::string_view kChooseTip = "Выбрать устройство документа";
inline constexpr std::string_view kBuilding = "Строится карта: строка %1 из %2…";
inline constexpr std::string_view kRegions = "Области";
inline constexpr std::string_view kBlocks = "Занятые блоки";
inline constexpr std::string_view kConfig = "Конфигурация";
inline constexpr std::string_view kOutside = "Вне памяти устройства";
inline constexpr std::string_view kIds = "ID";
inline constexpr std::string_view kEeprom = "EEPROM";
inline constexpr std::string_view kUsedOf = "занято %1 из %2";
// Which unit the panel's addresses and counts are in, as the device's own addresses are.
inline constexpr std::string_view kInWords = "Адреса и объёмы — в словах программы (сл.)";
inline constexpr std::string_view kInBytes = "Адреса и объёмы — в байтах";
inline constexpr std::string_view kLine = "строка %1";
inline constexpr std::string_view kLearning = "значения настроек спрашиваются у gpasm…";
inline constexpr std::string_view kHighBits =
    "биты %1 выше 14-битного слова: в микроконтроллер не записываются";
} // namespace MapText

class MemoryMapPanel : public QDockWidget {
    Q_OBJECT

public:
    explicit MemoryMapPanel(QWidget* parent);

    // The editor in front: the map is built again when it, or its text, changed (only while the
    // panel is shown).
    void update(QsciScintillaBase* editor);
    // The caret to the next or previous used block after or before the caret's address; false
    // when there is none (or no map shown).
    bool goToBlock(bool forward);
    // "Выбрать…" was pressed for the editor in front.
    std::function<void(QsciScintillaBase* editor)> onChoose;

    // For tests and the keys: the map last built, and whether one is being built.
    const std::optional<MemoryMap>& map() const { return m_map; }
    bool building() const { return m_builder != nullptr; }
    QTreeWidget* tree() const { return m_tree; }
    ProgramPicture* picture() const { return m_picture; }
    QLabel* deviceLabel() const { return m_device; }
    QLabel* unitLabel() const { return m_unit; }
    QPushButton* chooseButton() const { return m_choose; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();
    void step();
    void fill();
    void goToLine(int line);

    QLabel* m_device;
    QLabel* m_unit;
    QPushButton* m_choose;
    ProgramPicture* m_picture;
    QTreeWidget* m_tree;
    QTimer* m_idle;
    QPointer<QsciScintillaBase> m_editor;
    unsigned m_generation = 0;
    // The device the map was begun for: a new choice or new device data builds it again.
    std::shared_ptr<const DeviceProfile> m_shownDevice;
    std::shared_ptr<const DeviceLibrary> m_shownLibrary;
    bool m_started = false; // restart() has run for m_editor's state
    std::unique_ptr<MemoryMapBuilder> m_builder;
    std::optional<MemoryMap> m_map;
};

} // namespace kalvo
