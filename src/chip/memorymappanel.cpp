// The memory-map panel: the document's data over its device, built in idle slices.
#include "chip/memorymappanel.h"

#include "chip/configplace.h"
#include "chip/programpicture.h"
#include "editor/documentaddresses.h"
#include "editor/sci.h"
#include "ui/qtext.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cctype>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

// Lines read per idle slice: a few milliseconds of work.
constexpr int kSliceLines = 20000;
// Items listed per branch; more would only slow the tree down.
constexpr int kListed = 2000;
constexpr int kLineRole = Qt::UserRole + 1;

QTreeWidgetItem* branch(QTreeWidget* tree, std::string_view title) {
    auto* item = new QTreeWidgetItem(tree, QStringList{qs(title)});
    item->setExpanded(true);
    return item;
}

// Lines as high as their text needs when wrapped at the panel's width. (A tree view asks its
// delegate for row heights without the column's width, so it would never wrap on its own.)
class WrappingDelegate : public QStyledItemDelegate {
public:
    explicit WrappingDelegate(QTreeWidget* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        int depth = m_tree->rootIsDecorated() ? 1 : 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++depth;
        // The style wraps only within a valid rectangle, so it gets a height too.
        item.rect = QRect(0, 0,
                          std::max(m_tree->viewport()->width() - depth * m_tree->indentation(),
                                   4 * item.fontMetrics.averageCharWidth()),
                          item.fontMetrics.height());
        item.features |= QStyleOptionViewItem::WrapText;
        const QWidget* widget = item.widget ? item.widget : m_tree;
        return widget->style()->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), widget);
    }

private:
    QTreeWidget* m_tree;
};

// An item whose whole text is also its tooltip.
QTreeWidgetItem* line(QTreeWidgetItem* parent, const QString& text) {
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    item->setToolTip(0, text);
    return item;
}

// The first data byte of a record line (its address is the record's), else the line's start.
long firstDataPosition(const Sci& sci, int line) {
    const long start = sci(B::SCI_POSITIONFROMLINE, std::uintptr_t(line));
    const long end = sci(B::SCI_GETLINEENDPOSITION, std::uintptr_t(line));
    for (long at = start; at < end; ++at) {
        const int c = static_cast<int>(sci(B::SCI_GETCHARAT, std::uintptr_t(at)));
        if (c == ':')
            return at + 9 < end ? at + 9 : start;
        if (c != ' ')
            break;
    }
    return start;
}

} // namespace

MemoryMapPanel::MemoryMapPanel(QWidget* parent)
    : QDockWidget(qs(MapText::kTitle), parent), m_device(new QLabel), m_unit(new QLabel),
      m_choose(new QPushButton(qs(MapText::kChoose))), m_picture(new ProgramPicture),
      m_tree(new QTreeWidget), m_idle(new QTimer(this)) {
    setObjectName("kalvo-memory-map");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    m_device->setWordWrap(true);
    m_choose->setToolTip(qs(MapText::kChooseTip));
    m_choose->setAccessibleDescription(qs(MapText::kChooseTip));
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (onChoose && m_editor)
            onChoose(m_editor);
    });
    m_unit->setWordWrap(true);
    m_unit->hide();
    m_tree->setHeaderHidden(true);
    // Lines longer than the panel is wide wrap, so nothing is cut at any width; a new width
    // lays the lines out again.
    m_tree->setWordWrap(true);
    m_tree->setTextElideMode(Qt::ElideNone);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setItemDelegate(new WrappingDelegate(m_tree));
    m_tree->viewport()->installEventFilter(this);
    // A screen reader names the list by the panel it fills.
    m_tree->setAccessibleName(qs(MapText::kTitle));
    auto* head = new QHBoxLayout;
    head->addWidget(m_device, 1);
    head->addWidget(m_choose, 0, Qt::AlignTop);
    layout->addLayout(head);
    layout->addWidget(m_unit);
    layout->addWidget(m_picture);
    layout->addWidget(m_tree, 1);
    setWidget(body);
    m_idle->setInterval(0);
    connect(m_idle, &QTimer::timeout, this, [this] { step(); });
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QVariant line = item->data(0, kLineRole);
        if (line.isValid())
            goToLine(line.toInt());
    });
    connect(m_tree, &QTreeWidget::itemClicked, m_tree, &QTreeWidget::itemActivated);
    connect(m_picture, &ProgramPicture::blockChosen, this, [this](int line) { goToLine(line); });
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown)
            restart();
        else
            m_idle->stop();
    });
}

void MemoryMapPanel::update(QsciScintillaBase* editor) {
    const DocumentAddresses* addresses = editor ? DocumentAddresses::of(editor) : nullptr;
    const unsigned generation = addresses ? addresses->textGeneration() : 0;
    const auto device = editor ? DocumentDevice::of(editor)->device() : nullptr;
    // Refreshes come with every caret move: only a new editor, text, device or device data
    // (what the panel says without a device) starts again.
    if (editor == m_editor && generation == m_generation && device == m_shownDevice &&
        CurrentDeviceLibrary() == m_shownLibrary && m_started)
        return;
    m_editor = editor;
    m_generation = generation;
    if (isVisible())
        restart();
}

void MemoryMapPanel::restart() {
    m_idle->stop();
    m_builder.reset();
    m_map.reset();
    m_tree->clear();
    m_picture->clear();
    const DocumentAddresses* addresses = m_editor ? DocumentAddresses::of(m_editor) : nullptr;
    m_shownDevice.reset();
    m_shownLibrary = CurrentDeviceLibrary();
    m_started = true;
    m_unit->hide();
    if (!addresses) {
        m_device->clear();
        return;
    }
    m_generation = addresses->textGeneration();
    DocumentDevice* documentDevice = DocumentDevice::of(m_editor);
    const auto device = documentDevice->device();
    m_shownDevice = device;
    if (!device) {
        std::string missing;
        if (!documentDevice->problem().empty())
            m_device->setText(QString::fromStdString(documentDevice->problem()));
        else if (!CurrentDeviceLibrary()->available(&missing))
            m_device->setText(QString::fromStdString(missing));
        else
            m_device->setText(qs(MapText::kNoDevice));
        return;
    }
    m_device->setText(qs(MapText::kDeviceHead) + QString::fromStdString(device->name) +
                      (documentDevice->guessed() ? qs(MapText::kGuessTail) : QString()));
    m_unit->setText(qs(MapUnitBytes(device->family) == 2 ? MapText::kInWords : MapText::kInBytes));
    m_unit->show();
    m_builder = std::make_unique<MemoryMapBuilder>(device);
    m_idle->start();
    m_picture->holdPlace(); // the last picture, inert, until the new map
}

void MemoryMapPanel::step() {
    const DocumentAddresses* addresses = m_editor ? DocumentAddresses::of(m_editor) : nullptr;
    if (!addresses || !m_builder) {
        m_idle->stop();
        return;
    }
    if (addresses->textGeneration() != m_generation) { // edited between two slices
        restart();
        return;
    }
    const Sci sci(m_editor);
    const char* text = reinterpret_cast<const char*>(sci(B::SCI_GETCHARACTERPOINTER));
    const int lines = static_cast<int>(sci(B::SCI_GETLINECOUNT));
    const auto lineAt = [&](int k) {
        const long start = sci(B::SCI_POSITIONFROMLINE, std::uintptr_t(k));
        const long end = sci(B::SCI_GETLINEENDPOSITION, std::uintptr_t(k));
        return std::string_view(text + start, static_cast<std::size_t>(end - start));
    };
    if (!m_builder->advance(lines, lineAt, kSliceLines)) {
        m_tree->clear();
        m_tree->addTopLevelItem(new QTreeWidgetItem(
            QStringList{qs(MapText::kBuilding).arg(m_builder->linesRead()).arg(lines)}));
        return;
    }
    m_idle->stop();
    m_map = m_builder->result();
    m_builder.reset();
    fill();
}

void MemoryMapPanel::fill() {
    m_tree->clear();
    if (!m_map || !m_map->device)
        return;
    const DeviceProfile& device = *m_map->device;
    m_picture->setPicture(LayOutMemoryPicture(device, m_map->blocks));
    const int digits = device.family == PicFamily::Pic18 ? 6 : 4;
    // Every address and count in the device's unit: words for the 14-bit families, bytes for
    // PIC18, as the linker scripts and data sheets count.
    const unsigned unit = MapUnitBytes(device.family);
    const auto address = [unit](std::uint64_t hexByte) {
        return MapAddressText(hexByte / unit, unit);
    };

    QTreeWidgetItem* regions = branch(m_tree, MapText::kRegions);
    for (const RegionUse& r : m_map->regions) {
        const QString used =
            qs(MapText::kUsedOf).arg(r.used).arg(r.total) + " " + MapUnitName(r.unitBytes);
        line(regions, QString::fromStdString(r.region->name) + "  " +
                          HexText(r.region->first, digits) + "–" +
                          HexText(r.region->last, digits) + "  " + used);
    }
    QTreeWidgetItem* blocks = branch(m_tree, MapText::kBlocks);
    int listed = 0;
    for (const UsedBlock& b : m_map->blocks) {
        if (listed++ == kListed) {
            new QTreeWidgetItem(blocks, QStringList{QStringLiteral("…")});
            break;
        }
        auto* item = line(blocks, address(b.first) + "–" + address(b.end - 1) + "  " +
                                      qs(MapText::kLine).arg(b.firstLine + 1));
        item->setData(0, kLineRole, b.firstLine);
    }
    QTreeWidgetItem* config = branch(m_tree, MapText::kConfig);
    for (const ConfigWord& w : device.config) {
        const auto value = m_map->valueAt(device.hexAddress(w.address), device.configBytes());
        if (!value)
            continue;
        auto* word = line(config, QString::fromStdString(w.name) + " " +
                                      HexText(w.address, digits) + " = " +
                                      HexText(*value, device.configBytes() * 2));
        word->setExpanded(true);
        // Assemblers write a 14-bit part's word with the unused top bits set; the chip keeps
        // 14 bits, so those bits are said, not decoded.
        if (device.family != PicFamily::Pic18 && *value > 0x3FFF)
            line(word, qs(MapText::kHighBits).arg(HexText(*value & ~std::uint32_t{0x3FFF}, 4)));
        // Settings only gpasm knows: being asked for, or why there are none.
        if (w.settings.empty() && device.configToLearn)
            line(word, qs(MapText::kLearning));
        else if (w.settings.empty() && !device.configProblem.empty())
            line(word, QString::fromStdString(device.configProblem));
        for (const DecodedSetting& d : DecodeConfigWord(w, *value)) {
            QString text = QString::fromStdString(d.setting->name) + " = ";
            text += d.option ? QString::fromStdString(d.option->name) + " (" +
                                   QString::fromStdString(d.option->comment) + ")"
                             : qs(DeviceConfigText::kNoSuchValue);
            line(word, text);
        }
    }
    // ID words (bytes on PIC18) and EEPROM bytes (the low byte of each word on 14-bit parts).
    const bool pic18 = device.family == PicFamily::Pic18;
    QTreeWidgetItem* ids = nullptr;
    QTreeWidgetItem* eeprom = nullptr;
    for (const DeviceRegion& r : device.regions) {
        if (r.kind == DeviceRegionKind::IdLocations) {
            for (std::uint32_t at = r.first; at <= r.last; ++at) {
                const auto value = m_map->valueAt(device.hexAddress(at), pic18 ? 1 : 2);
                if (!value)
                    continue;
                if (!ids)
                    ids = branch(m_tree, MapText::kIds);
                line(ids, HexText(at, digits) + " = " + HexText(*value, pic18 ? 2 : 4));
            }
        } else if (r.kind == DeviceRegionKind::Eeprom) {
            // Rows of 16 EEPROM bytes, "--" where the file has none.
            const std::uint32_t count = r.last - r.first + 1;
            for (std::uint32_t row = 0; row < count; row += 16) {
                QString text;
                bool any = false;
                for (std::uint32_t k = row; k < std::min(count, row + 16); ++k) {
                    const auto value = m_map->valueAt(device.hexAddress(r.first + k), 1);
                    any |= value.has_value();
                    text +=
                        value ? QStringLiteral(" %1").arg(*value, 2, 16, QLatin1Char('0')).toUpper()
                              : QStringLiteral(" --");
                }
                if (!any)
                    continue;
                if (!eeprom)
                    eeprom = branch(m_tree, MapText::kEeprom);
                line(eeprom, HexText(row, 4) + ":" + text);
            }
        }
    }
    if (!m_map->outside.empty()) {
        QTreeWidgetItem* outside = branch(m_tree, MapText::kOutside);
        outside->setForeground(0, Qt::red);
        listed = 0;
        for (const OutsideRecord& o : m_map->outside) {
            if (listed++ == kListed) {
                new QTreeWidgetItem(outside, QStringList{QStringLiteral("…")});
                break;
            }
            auto* item = line(outside, qs(MapText::kLine).arg(o.line + 1) + ": " + address(o.address));
            item->setForeground(0, Qt::red);
            item->setData(0, kLineRole, o.line);
        }
    }
}

bool MemoryMapPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tree->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width())
            QTimer::singleShot(0, m_tree, [tree = m_tree] { tree->doItemsLayout(); });
    }
    return QDockWidget::eventFilter(watched, event);
}

bool MemoryMapPanel::goToBlock(bool forward) {
    if (!m_map || !m_editor || !isVisible())
        return false;
    const DocumentAddresses* addresses = DocumentAddresses::of(m_editor);
    const Sci sci(m_editor);
    auto here = addresses ? addresses->byteAddressAt(sci(B::SCI_GETCURRENTPOS)) : std::nullopt;
    if (!here && addresses) { // off the data bytes: the record of the caret's line
        const long caret = sci(B::SCI_GETCURRENTPOS);
        here = addresses->byteAddressAt(
            firstDataPosition(sci, static_cast<int>(sci(B::SCI_LINEFROMPOSITION, caret))));
    }
    const UsedBlock* block = nullptr;
    if (forward)
        block = here ? m_map->nextBlock(*here)
                     : (m_map->blocks.empty() ? nullptr : &m_map->blocks.front());
    else
        block = here ? m_map->previousBlock(*here) : nullptr;
    if (block)
        goToLine(block->firstLine);
    return block != nullptr;
}

void MemoryMapPanel::goToLine(int line) {
    if (!m_editor)
        return;
    const Sci sci(m_editor);
    // On the record's first data byte: the place field names the address.
    sci(B::SCI_GOTOPOS, std::uintptr_t(firstDataPosition(sci, line)));
    m_editor->setFocus();
}

} // namespace kalvo
