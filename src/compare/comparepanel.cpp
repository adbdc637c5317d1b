// The comparison panel: the memory images of two open documents, compared again after edits.
#include "compare/comparepanel.h"

#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "compare/comparetexts.h"
#include "docs/documents.h"
#include "docs/tablist.h"
#include "editor/editorfind.h"
#include "files/doctexts.h"
#include "find/gotocommands.h"
#include "hex/hexdiagnostics.h"
#include "prefs/preferences.h"
#include "ui/prompts.h"
#include "ui/qtext.h"

#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintillabase.h>
#include <cstdio>

namespace kalvo {
namespace {

namespace T = comparetext;

std::string hexAddress(std::uint32_t a, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, a);
    return buf;
}

// Line `line` (0-based) of a text whose lines end at LF, CR LF or a lone CR.
std::string_view lineOf(std::string_view text, int line) {
    std::size_t pos = 0;
    for (int k = 0; k < line && pos < text.size(); ++k) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            return {};
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    const std::size_t end = text.find_first_of("\r\n", pos);
    return text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

// A side's cell: its first units and the line of the record holding them.
constexpr std::size_t kShownUnits = 8;

} // namespace

ComparePanel::ComparePanel(TabList& tabs, Documents& documents, Prompts& prompts,
                           const Preferences& prefs, QWidget* parent)
    : QWidget(parent), m_tabs(tabs), m_documents(documents), m_prompts(prompts), m_prefs(prefs) {
    auto* head = new QHBoxLayout;
    m_title = new QLabel(this);
    m_other = new QComboBox(this);
    m_other->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_summary = new QLabel(this);
    head->addWidget(m_title);
    head->addWidget(new QLabel(qs(T::kOtherLabel), this));
    head->addWidget(m_other);
    head->addSpacing(12);
    head->addWidget(m_summary, 1);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({qs(T::kAddresses), "A", "B"});
    // A screen reader names the list by the panel it fills.
    m_list->setAccessibleName(qs(T::kPanelTitle));
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addLayout(head);
    layout->addWidget(m_list, 1);

    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(250);
    connect(m_settle, &QTimer::timeout, this, [this] { recompute(); });
    // Tabs come and go, also while the window is being taken down: the choice of the other
    // document is brought up to date once the event loop runs again.
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(0);
    connect(m_refresh, &QTimer::timeout, this, [this] { fillOtherChoice(); });
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        goTo(m_list->indexOfTopLevelItem(item), column == 2 ? 1 : 0);
    });
    connect(m_other, &QComboBox::activated, this, [this](int index) {
        auto* b = reinterpret_cast<QsciScintillaBase*>(m_other->itemData(index).value<quintptr>());
        if (m_tabs.IsEditor(b))
            compare(m_a, b);
    });
    connect(&m_tabs, &TabList::editorCreated, m_refresh, qOverload<>(&QTimer::start));
    connect(&m_tabs, &TabList::currentTabChanged, m_refresh, qOverload<>(&QTimer::start));
}

int ComparePanel::indexOf(QsciScintillaBase* editor) const {
    for (int k = 0; k < m_tabs.count(); ++k)
        if (m_tabs.EditorOfTab(k) == editor)
            return k;
    return -1;
}

std::string ComparePanel::titleOf(QsciScintillaBase* editor) const {
    const int index = indexOf(editor);
    return index < 0 ? std::string() : m_tabs.tabTitle(index);
}

void ComparePanel::compareWithFile() {
    QsciScintillaBase* a = m_tabs.CurrentEditor();
    if (!m_tabs.IsEditor(a))
        return;
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenFile;
    request.title = std::string(T::kDialogTitle);
    request.filters = {
        {std::string(doctext::kOpenFilterHex), std::string(doctext::kOpenPatternHex)},
        {std::string(doctext::kFilterAll), std::string(doctext::kPatternAll)}};
    request.parent = window();
    const FileDialogResult chosen = m_prompts.fileDialog(request);
    if (!chosen.accepted())
        return;
    // Opened as a tab, the other file can be edited and its records reached like the shown
    // one's; a path already open is that tab, with its unsaved edits. A failure has shown its box.
    if (!m_documents.OpenDocument(chosen.paths.front()))
        return;
    QsciScintillaBase* b = m_tabs.CurrentEditor();
    if (b != a && indexOf(a) >= 0)
        m_tabs.ShowTab(indexOf(a));
    compare(indexOf(a) >= 0 ? a : b, b);
}

void ComparePanel::watch(QsciScintillaBase* editor) {
    m_watches.push_back(
        connect(editor, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type) {
            if (type &
                (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT))
                m_settle->start();
        }));
    // A save or an edit after one changes the tab's title, which the choice of B shows.
    m_watches.push_back(connect(editor, &QsciScintillaBase::SCN_SAVEPOINTREACHED, m_refresh,
                                qOverload<>(&QTimer::start)));
    m_watches.push_back(connect(editor, &QsciScintillaBase::SCN_SAVEPOINTLEFT, m_refresh,
                                qOverload<>(&QTimer::start)));
    m_watches.push_back(connect(editor, &QObject::destroyed, this, [this] {
        m_refresh->start();
        m_settle->start();
    }));
}

void ComparePanel::compare(QsciScintillaBase* a, QsciScintillaBase* b) {
    for (const QMetaObject::Connection& c : m_watches)
        disconnect(c);
    m_watches.clear();
    m_a = a;
    m_b = b;
    if (a)
        watch(a);
    if (b && b != a)
        watch(b);
    fillOtherChoice();
    recompute();
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget()))
        dock->show();
    else
        show();
}

void ComparePanel::fillOtherChoice() {
    m_title->setText(m_a ? QString("A: %1").arg(qs(titleOf(m_a))) : QString());
    m_other->clear();
    for (int k = 0; k < m_tabs.count(); ++k) {
        QsciScintillaBase* editor = m_tabs.EditorOfTab(k);
        if (!editor || editor == m_a)
            continue;
        m_other->addItem(QString("B: %1").arg(qs(m_tabs.tabTitle(k))),
                         QVariant::fromValue(reinterpret_cast<quintptr>(editor)));
        if (editor == m_b)
            m_other->setCurrentIndex(m_other->count() - 1);
    }
    if (!m_b || m_b == m_a)
        m_other->setCurrentIndex(-1);
}

std::string ComparePanel::badRecordText(QsciScintillaBase* editor, std::string_view text,
                                        int line) const {
    const HexDataFormat format = hexDataFormatFromSetting(m_prefs.HEX_DataFormat);
    std::string why = DescribeHexLine(CheckHexLine(lineOf(text, line), format));
    why = why.substr(0, why.find('\n'));
    if (why.empty())
        why = std::string(T::kUnreadable);
    return titleOf(editor) + std::string(T::kBadLine) + std::to_string(line + 1) + ": " + why;
}

void ComparePanel::recompute() {
    m_settle->stop();
    m_list->clear();
    m_ranges.clear();
    if (!m_a || !m_b) {
        m_summary->setText(m_a || m_b ? qs(T::kClosed) : QString());
        return;
    }
    HexReadError error;
    const std::string_view textA = EditorText(m_a);
    const std::optional<MemoryImage> a = MemoryImage::read(textA, error);
    if (!a) {
        m_summary->setText(qs(badRecordText(m_a, textA, error.line)));
        return;
    }
    const std::string_view textB = EditorText(m_b);
    const std::optional<MemoryImage> b = MemoryImage::read(textB, error);
    if (!b) {
        m_summary->setText(qs(badRecordText(m_b, textB, error.line)));
        return;
    }
    m_options.unit = CompareUnit::Words;
    m_options.format = hexDataFormatFromSetting(m_prefs.HEX_DataFormat);
    m_options.enhancedPart = a->reachesEnhancedWords() || b->reachesEnhancedWords();
    const CompareSummary s = CompareImages(*a, *b, m_options, [&](const DiffRange& r) {
        if (m_ranges.size() < kMaxRows)
            m_ranges.push_back(r);
    });

    const bool wordAddresses = m_options.format == HexDataFormat::Words3FFF;
    const auto address = [&](std::uint32_t at) {
        return wordAddresses ? std::string(T::kWordPrefix) + hexAddress(at, 4) : hexAddress(at, 6);
    };
    const auto cell = [&](const std::vector<UnitValue>& units, int line) {
        if (units.empty())
            return qs(T::kNothing);
        std::string text;
        for (std::size_t k = 0; k < units.size() && k < kShownUnits; ++k)
            text.append(k ? " " : "").append(UnitText(units[k], m_options.unit));
        if (units.size() > kShownUnits)
            text += " …";
        if (line >= 0)
            text.append(T::kLineHead).append(std::to_string(line + 1)).append(")");
        return qs(text);
    };
    QList<QTreeWidgetItem*> items;
    for (const DiffRange& r : m_ranges) {
        std::string where = address(r.first);
        if (r.last != r.first)
            where += "-" + hexAddress(r.last, wordAddresses ? 4 : 6);
        items.append(
            new QTreeWidgetItem(QStringList{qs(where), cell(r.a, r.lineA), cell(r.b, r.lineB)}));
    }
    m_list->addTopLevelItems(items);
    std::string summary;
    if (s.same()) {
        summary = T::kSame;
    } else {
        summary = std::string(T::kDifferences) + std::to_string(s.ranges);
        if (s.ranges > m_ranges.size())
            summary += std::string(T::kShownFirst) + std::to_string(m_ranges.size()) + ")";
    }
    m_summary->setText(qs(summary));
}

void ComparePanel::goTo(int row, int side) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_ranges.size())
        return;
    const DiffRange& r = m_ranges[static_cast<std::size_t>(row)];
    if ((side == 0 ? r.lineA : r.lineB) < 0)
        side = 1 - side;
    QsciScintillaBase* editor = side == 0 ? m_a : m_b;
    const int index = indexOf(editor);
    if (index < 0)
        return;
    m_list->setCurrentItem(m_list->topLevelItem(row));
    m_tabs.ShowTab(index);
    GoToLine(editor, std::to_string((side == 0 ? r.lineA : r.lineB) + 1));
}

void ComparePanel::step(int direction) {
    const int rows = static_cast<int>(m_ranges.size());
    if (rows == 0)
        return;
    const int current = m_list->indexOfTopLevelItem(m_list->currentItem());
    const int next =
        current < 0 ? (direction > 0 ? 0 : rows - 1) : ((current + direction) % rows + rows) % rows;
    // The caret stays in the document being read.
    goTo(next, m_b && m_tabs.CurrentEditor() == m_b ? 1 : 0);
}

ComparePanel* AttachComparePanel(QMainWindow* window, TabList& tabs, Documents& documents,
                                 Prompts& prompts, const Preferences& prefs,
                                 CommandDispatcher& dispatcher) {
    auto* dock = new QDockWidget(qs(T::kPanelTitle), window);
    dock->setObjectName("comparePanel");
    auto* panel = new ComparePanel(tabs, documents, prompts, prefs, dock);
    dock->setWidget(panel);
    window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    dispatcher.wire(MenuCommand::CompareWithFile, [panel] { panel->compareWithFile(); });
    dispatcher.wire(MenuCommand::NextDifference, [panel] { panel->step(1); });
    dispatcher.wire(MenuCommand::PreviousDifference, [panel] { panel->step(-1); });
    return panel;
}

} // namespace kalvo
