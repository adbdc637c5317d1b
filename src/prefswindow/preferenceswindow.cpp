// The preferences window (window 2): every setting on four pages, applied at once to the
// editors, the menus and the file-type registration; export, import and reset of the settings.
#include "prefswindow/preferenceswindow.h"

#include "commands/core/menucommand.h"
#include "commands/core/menustyleplan.h"
#include "desktop/core/fileassociation.h"
#include "editor/editorview.h"
#include "prefswindow/devicefolderfield.h"
#include "prefswindow/iconbutton.h"
#include "ui/pictures.h"
#include "ui/prompts.h"
#include "ui/qtext.h"
#include "ui/windowplace.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTreeWidget>
#include <algorithm>

namespace kalvo {
namespace {

// The window's designed inside size; settling the window's places later may return a larger size
// when the controls' font needs more room, and that larger size becomes the fixed size.
constexpr QSize kWindowSize(410, 300);
// The page stack's place in the window. Each page's frame sits at kPageFrame inside its page, so a
// page is 10 pixels wider and 8 taller than its frame (288 - 278, 252 - 244); buildControls takes
// this margin off the common page size to size every frame.
constexpr QRect kPagePlace(118, 4, 288, 252);
constexpr QRect kPageFrame(4, 2, 278, 244);
constexpr QSize kSwatchSize(30, 24);
// Designed size of the widget that scrolls inside the colour area; at 380 pixels it is taller than
// the 220-pixel area, so the area scrolls.
constexpr QSize kColorAreaInside(234, 380);
constexpr int kColorAreaStep = 20;
// Top of each colour row's swatch inside the scrolled widget, in the order of Preferences::Colors.
// Rows are 30 apart except the 40-pixel step after the fifth (130 to 170), which leaves room for
// the divider bar at 162.
constexpr int kColorRows[ColorCount] = {10, 40, 70, 100, 130, 170, 200, 230, 260, 290, 320, 350};
// The closed style list; the layout's 200 pixels are the height of its open list.
constexpr int kStyleListHeight = 21;
// At most this many styles show in the open list before it scrolls.
constexpr int kStyleListRows = 8;
const QColor kColorDivider(146, 5, 107);
const QColor kEtchDark(110, 110, 110);

// The single open window. A function-local static exists before first use, and a QPointer turns
// null by itself when the window is destroyed, besides the explicit clears in the destructor and
// closeEvent.
QPointer<PreferencesWindow>& openWindow() {
    static QPointer<PreferencesWindow> window;
    return window;
}

// WinColor keeps red in its lowest byte, green in the next and blue in the third; anything above
// is dropped. Example: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
QColor qcolor(WinColor c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The file dialog of export and import: settings files first, any file as the second filter.
FileDialogRequest settingsFileRequest(FileDialogKind kind, std::string_view title,
                                      QWidget* parent) {
    FileDialogRequest request;
    request.kind = kind;
    request.title = std::string(title);
    request.fileName = std::string(PrefsText::DefaultFileName);
    // The export passes the chosen filter's index with the path to ExportFileName, so the order of
    // these two filters decides which index each one reports.
    request.filters = {
        {std::string(PrefsText::PrefFilterLabel), std::string(PrefsText::PrefFilterPattern)},
        {std::string(PrefsText::AllFilesLabel), std::string(PrefsText::AllFilesPattern)}};
    request.parent = parent;
    return request;
}

// The etched line above the buttons: a dark row over a white one, as wide as the window.
class EtchedLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // With the 2-pixel height it is placed at, the first row is dark and the second white; if
    // settling makes it taller, white fills the extra rows.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, width(), 1, kEtchDark);
        p.fillRect(0, 1, width(), height() - 1, Qt::white);
    }
};

// A one-colour bar (the divider between the colour rows).
QWidget* colourBar(QWidget* parent, const QColor& colour) {
    // Without automatic background filling a child widget leaves its background unpainted, and the
    // bar would not show its Window colour.
    auto* bar = new QWidget(parent);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, colour);
    bar->setPalette(palette);
    bar->setAutoFillBackground(true);
    return bar;
}

// A None change does nothing here; apply only calls the host's handler for other changes anyway.
void defaultAssociationChange(AssociationChange change) {
    // Neither reports anything to the user; a failure only leaves the registration as it was.
    if (change == AssociationChange::Associate)
        AssociateExtension(kAssociationExtension, kAssociationTypeName);
    else if (change == AssociationChange::Remove)
        RemoveAssociation(kAssociationExtension, kAssociationTypeName);
}

// Centred over the owner, but never starting left of or above the screen.
void placeOverOwner(QWidget* window, QWidget* owner) {
    // Only the left and top edges are clamped: if centring gives x = -5 on a screen starting at 0,
    // the window moves to x = 0, while a window past the right or bottom edge stays there.
    CentreOverOwner(window, owner);
    // Without an owner the primary screen is used; with neither, the centred place stands.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    window->move(std::max(window->x(), area.left()), std::max(window->y(), area.top()));
}

} // namespace

// m_prefs is bound to the Preferences that host.prefs points at, after m_host is moved in, so
// host.prefs must be set and must outlive the window.
PreferencesWindow::PreferencesWindow(QWidget* owner, PreferencesHost host)
    // A dialog stays above its owner; it is not modal, has no minimise or maximise button and
    // cannot be resized.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_host(std::move(host)), m_prefs(*m_host.prefs) {
    if (!m_host.changeAssociation)
        m_host.changeAssociation = defaultAssociationChange;
    // Closing deletes the window, so each open() after a close builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qs(PrefsText::Title));
    setFont(m_host.font);
    // The controls must exist before RefreshPreferencesWindow writes the settings into them and
    // before the window is placed at its settled size.
    buildControls();
    selectTreeItem(2); // "Цвета", which unfolds "Редактор"
    // Selects the page stored in PrefState, replacing the selection made just above when that
    // index is valid.
    RefreshPreferencesWindow();
    placeOverOwner(this, owner);
}

// Clears the slot only when it still points here, so a newer window registered by open() is not
// forgotten.
PreferencesWindow::~PreferencesWindow() {
    if (openWindow() == this)
        openWindow() = nullptr;
}

// The host is used only when a window is built; while one is open the given host is dropped and
// the existing window keeps its own.
PreferencesWindow* PreferencesWindow::open(QWidget* owner, PreferencesHost host) {
    PreferencesWindow* window = openWindow();
    if (!window) {
        window = new PreferencesWindow(owner, std::move(host));
        openWindow() = window;
    }
    BringUp(window);
    return window;
}

PreferencesWindow* PreferencesWindow::instance() {
    return openWindow();
}

// A second control under the same number replaces the first in the map. The object name follows
// the number, e.g. 50 gives "control50".
void PreferencesWindow::addControl(int number, QWidget* control) {
    m_controls[number] = control;
    control->setObjectName(QStringLiteral("control%1").arg(number));
}

// Unknown numbers give null; checkBox and button also give null when the control under that number
// is of another type.
QWidget* PreferencesWindow::control(int number) const {
    const auto it = m_controls.find(number);
    return it == m_controls.end() ? nullptr : it->second;
}

QCheckBox* PreferencesWindow::checkBox(int number) const {
    return qobject_cast<QCheckBox*>(control(number));
}

QPushButton* PreferencesWindow::button(int number) const {
    return qobject_cast<QPushButton*>(control(number));
}

// Builds every control once, in window coordinates given to m_places, then settles the pages and
// the window to the sizes the font needs.
void PreferencesWindow::buildControls() {
    m_tree = new QTreeWidget(this);
    addControl(PrefsControl::Tree, m_tree);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setColumnCount(1);
    for (int i = 0; i < 4; ++i) {
        // Item 2 ("Цвета") is the child of item 1, which is already pushed when i is 2; the others
        // are top-level. The index in m_treeItems equals the page index.
        auto* item = i == 2 ? new QTreeWidgetItem(m_treeItems[1]) : new QTreeWidgetItem(m_tree);
        item->setText(0, qs(PrefsText::TreeItems[static_cast<size_t>(i)]));
        // The page index travels with the item; the currentItemChanged handler below switches the
        // stack by it.
        item->setData(0, Qt::UserRole, i);
        m_treeItems.push_back(item);
    }
    m_tree->header()->setStretchLastSection(false);
    // The single column is as wide as its longest text rather than stretched to the tree's width.
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_treeItems[1]->setExpanded(true); // measured unfolded
    // m_places keeps this designed rectangle; layoutPlace returns it later for comparison with the
    // settled place.
    m_places.place(m_tree, {10, 12, 100, 238});

    // With right-aligned text the IconButton draws its picture at the left of the caption.
    auto* ok =
        new IconButton(qs(PrefsText::Ok), CommandPicture(Picture::Tick), Qt::AlignRight, this);
    addControl(PrefsControl::Ok, ok);
    m_places.place(ok, {150, 268, 74, 24});
    auto* cancel = new IconButton(qs(PrefsText::Cancel), CommandPicture(Picture::CloseTab),
                                  Qt::AlignRight, this);
    addControl(PrefsControl::Cancel, cancel);
    m_places.place(cancel, {230, 268, 74, 24});
    auto* apply = new QPushButton(qs(PrefsText::Apply), this);
    // The pages are built inside it so that their texts are measured in the window's font.
    m_pages = new QStackedWidget(this);
    addControl(PrefsControl::Apply, apply);
    m_places.place(apply, {310, 268, 74, 24});
    // Enter presses "Ок" wherever the focus is, never the button that has the focus.
    for (QPushButton* b : {static_cast<QPushButton*>(ok), static_cast<QPushButton*>(cancel), apply})
        b->setAutoDefault(false);
    ok->setDefault(true);

    // Built in the order of the tree items, so stack index, tree item data and control numbers 44
    // to 47 all agree.
    const std::array<QWidget*, 4> pages = {
        buildPage(PrefsText::MiscFrame, &PreferencesWindow::fillMiscPage),
        buildPage(PrefsText::EditorFrame, &PreferencesWindow::fillEditorPage),
        buildPage(PrefsText::ColorFrame, &PreferencesWindow::fillColorPage),
        buildPage(PrefsText::HexFrame, &PreferencesWindow::fillHexPage)};
    // One size for all four pages: the largest any of them needs.
    QSize pageSize = kPagePlace.size();
    // expandedTo takes the larger width and the larger height separately: pages needing 300 x 252
    // and 288 x 270 give 300 x 270.
    for (QWidget* page : pages)
        pageSize = pageSize.expandedTo(m_places.settle(page, kPagePlace.size()));
    for (int i = 0; i < 4; ++i) {
        QWidget* page = pages[static_cast<size_t>(i)];
        // Each page's only direct child is the frame made by buildPage; the fill methods parent
        // their controls to the frame.
        page->findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)
            ->resize(pageSize - QSize(kPagePlace.width() - kPageFrame.width(),
                                      kPagePlace.height() - kPageFrame.height()));
        addControl(PrefsControl::MiscPage + i, page);
        m_pages->addWidget(page);
    }
    m_places.place(m_pages, kPagePlace);
    // The stack gets the common page size, which may be larger than kPagePlace.
    m_pages->resize(pageSize);

    auto* etched = new EtchedLine(this);
    m_places.place(etched, {0, 258, 410, 2});

    // The window's final size, possibly larger than kWindowSize; setFixedSize then stops the user
    // from resizing it.
    const QSize size = m_places.settle(this, kWindowSize);
    // The etched line spans the whole window even when settling widened it beyond 410 pixels.
    etched->resize(size.width(), etched->height());
    setFixedSize(size);

    // A null current item, as when the tree loses its selection, leaves the shown page alone.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            m_pages->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
    });
    // Applies first, then closes; closing deletes the window.
    connect(ok, &QPushButton::clicked, this, [this] {
        ApplyPreferences();
        close();
    });
    // Closing without applying drops whatever the controls show that was not applied.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // Applies and keeps the window open.
    connect(apply, &QPushButton::clicked, this, &PreferencesWindow::ApplyPreferences);
}

// Every page is a titled frame with the page's controls inside; places are the page's.
QWidget* PreferencesWindow::buildPage(std::string_view caption,
                                      void (PreferencesWindow::*fill)(QGroupBox*)) {
    // The page is parented to the stack, so m_pages must exist before any page is built.
    auto* page = new QWidget(m_pages);
    auto* frame = new QGroupBox(qs(caption), page);
    m_places.place(frame, kPageFrame);
    (this->*fill)(frame);
    // The frame is settled here; its final size is set in buildControls once all pages are
    // measured.
    m_places.settle(frame, kPageFrame.size());
    return page;
}

// Places are written in page coordinates and shifted into the frame's: (15, 20) minus the frame
// corner (4, 2) gives (11, 18). Inside the nested frames the same holds with their own corners,
// e.g. the style label (30, 90) minus (15, 70) gives (15, 20).
void PreferencesWindow::fillMiscPage(QGroupBox* frame) {
    const QPoint f = kPageFrame.topLeft();

    auto* runOnly = new QCheckBox(qs(PrefsText::RunOnly), frame);
    addControl(PrefsControl::RunOnly, runOnly);
    m_places.place(runOnly, QRect(15, 20, 220, 16).translated(-f));
    auto* association = new QCheckBox(qs(PrefsText::Association), frame);
    addControl(PrefsControl::Association, association);
    m_places.place(association, QRect(15, 40, 180, 16).translated(-f));

    const QRect menuPlace(15, 70, 254, 70);
    auto* menuFrame = new QGroupBox(qs(PrefsText::MenuFrame), frame);
    m_places.place(menuFrame, menuPlace.translated(-f));
    const QPoint m = menuPlace.topLeft();
    auto* styleLabel = new QLabel(qs(PrefsText::MenuStyle), menuFrame);
    m_places.place(styleLabel, QRect(30, 90, 74, 16).translated(-m));
    m_styleList = new QComboBox(menuFrame);
    addControl(PrefsControl::MenuStyle, m_styleList);
    // A style's index in the list is the StyleMenu value it stands for; style 0 disables the icon
    // box.
    for (std::string_view label : kMenuStyleLabels)
        m_styleList->addItem(qs(label));
    m_styleList->setMaxVisibleItems(kStyleListRows);
    m_places.place(m_styleList, QRect(104, 84, 100, kStyleListHeight).translated(-m));
    auto* icons = new QCheckBox(qs(PrefsText::MenuIcons), menuFrame);
    addControl(PrefsControl::MenuIcons, icons);
    m_places.place(icons, QRect(30, 110, 110, 16).translated(-m));
    m_places.settle(menuFrame, menuPlace.size());

    const QRect transferPlace(15, 158, 254, 58);
    auto* transferFrame = new QGroupBox(qs(PrefsText::TransferFrame), frame);
    m_places.place(transferFrame, transferPlace.translated(-f));
    const QPoint t = transferPlace.topLeft();
    const struct {
        int number;
        std::string_view text;
        QRect place;
    } buttons[] = {{PrefsControl::Export, PrefsText::Export, {20, 178, 70, 24}},
                   {PrefsControl::Import, PrefsText::Import, {94, 178, 70, 24}},
                   {PrefsControl::Reset, PrefsText::Reset, {174, 178, 90, 24}}};
    // Auto-default is off so that Enter still presses "Ок" while one of these has the focus.
    for (const auto& b : buttons) {
        auto* button = new QPushButton(qs(b.text), transferFrame);
        button->setAutoDefault(false);
        addControl(b.number, button);
        m_places.place(button, b.place.translated(-t));
    }
    m_places.settle(transferFrame, transferPlace.size());

    // Connected after the items are added, so filling the list, which moves its index from -1 to
    // 0, calls no slot.
    connect(m_styleList, &QComboBox::currentIndexChanged, this, &PreferencesWindow::onStyleChanged);
    // The buttons are found by the numbers registered in the loop above.
    connect(button(PrefsControl::Export), &QPushButton::clicked, this,
            &PreferencesWindow::exportSettings);
    connect(button(PrefsControl::Import), &QPushButton::clicked, this,
            &PreferencesWindow::importSettings);
    connect(button(PrefsControl::Reset), &QPushButton::clicked, this,
            &PreferencesWindow::resetSettings);
}

void PreferencesWindow::fillEditorPage(QGroupBox* frame) {
    const QPoint f = kPageFrame.topLeft();

    auto* font = new QPushButton(qs(PrefsText::Font), frame);
    font->setAutoDefault(false);
    addControl(PrefsControl::Font, font);
    m_places.place(font, QRect(15, 24, 70, 24).translated(-f));
    const struct {
        int number;
        std::string_view text;
        QRect place;
    } boxes[] = {{PrefsControl::AutoNum, PrefsText::AutoNum, {15, 60, 150, 16}},
                 {PrefsControl::HexColor, PrefsText::HexColor, {15, 80, 258, 16}},
                 {PrefsControl::CurrentLine, PrefsText::CurrentLine, {15, 100, 220, 16}},
                 {PrefsControl::UndoRedo, PrefsText::UndoRedo, {15, 120, 220, 16}}};
    for (const auto& b : boxes) {
        auto* box = new QCheckBox(qs(b.text), frame);
        addControl(b.number, box);
        m_places.place(box, b.place.translated(-f));
    }
    // The chosen font stays pending in m_prefs until the next apply.
    connect(font, &QPushButton::clicked, this, &PreferencesWindow::chooseFont);
}

void PreferencesWindow::fillColorPage(QGroupBox* frame) {
    const QPoint f = kPageFrame.topLeft();

    m_colorArea = new QScrollArea(frame);
    addControl(PrefsControl::ColorArea, m_colorArea);
    m_colorArea->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_colorArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_colorArea->verticalScrollBar()->setSingleStep(kColorAreaStep);
    // The scrolled widget is created inside the viewport and handed to the area by setWidget once
    // its rows are placed and it is settled.
    auto* inside = new QWidget(m_colorArea->viewport());
    for (int i = 0; i < ColorCount; ++i) {
        const int number = PrefsControl::FirstColor + i;
        const int y = kColorRows[i];
        auto* swatchButton = new QPushButton(inside);
        swatchButton->setAutoDefault(false);
        // The swatch picture is 30 x 24 but shown at this 22 x 16 icon size, leaving a border of
        // button face around it.
        swatchButton->setIconSize(kSwatchSize - QSize(8, 8));
        addControl(number, swatchButton);
        // Places here are in the scrolled widget's own coordinates, not shifted by the frame
        // corner.
        m_places.place(swatchButton, {10, y, kSwatchSize.width(), kSwatchSize.height()});
        auto* label = new QLabel(qs(PrefsText::ColorLabels[static_cast<size_t>(i)]), inside);
        // The label sits 7 pixels below the swatch's top; the last row's label gets a narrower
        // place than the others.
        m_places.place(label, {48, y + 7, i == ColorCount - 1 ? 108 : 200, 15});
        // Each lambda keeps its own control number, which chooseColor turns back into an index of
        // Preferences::Colors.
        connect(swatchButton, &QPushButton::clicked, this, [this, number] { chooseColor(number); });
        // After the fifth row (i is 4) the divider goes at y 162, between that row's bottom at 154
        // and the next row at 170.
        if (i == 4)
            m_places.place(colourBar(inside, kColorDivider), {10, 162, 210, 1});
    }
    const QSize insideSize = m_places.settle(inside, kColorAreaInside);
    // widgetResizable is left at false, so the widget keeps its settled size and the area scrolls
    // over it.
    m_colorArea->setWidget(inside);
    // Wide enough for the rows and a vertical scroll bar, so no row is cut at the right.
    const int areaWidth = std::max(258, insideSize.width() + 2 * m_colorArea->frameWidth() +
                                            m_colorArea->verticalScrollBar()->sizeHint().width());
    // Placed at its designed 258 pixels, then resized to the computed width: with a 234-pixel
    // inside, a 2-pixel frame and a 17-pixel bar, 234 + 4 + 17 = 255 keeps 258.
    m_places.place(m_colorArea, QRect(15, 20, 258, 220).translated(-f));
    m_colorArea->resize(areaWidth, 220);
}

void PreferencesWindow::fillHexPage(QGroupBox* frame) {
    const QPoint f = kPageFrame.topLeft();

    const QRect formatPlace(20, 20, 100, 58);
    auto* formatFrame = new QGroupBox(qs(PrefsText::DataFormat), frame);
    m_places.place(formatFrame, formatPlace.translated(-f));
    const QPoint g = formatPlace.topLeft();
    // Both radio buttons share the format frame as parent, so checking one unchecks the other.
    m_words14 = new QRadioButton(qs(PrefsText::Words14), formatFrame);
    addControl(PrefsControl::Words14, m_words14);
    m_places.place(m_words14, QRect(30, 34, 50, 16).translated(-g));
    m_words16 = new QRadioButton(qs(PrefsText::Words16), formatFrame);
    addControl(PrefsControl::Words16, m_words16);
    m_places.place(m_words16, QRect(30, 54, 50, 16).translated(-g));
    m_places.settle(formatFrame, formatPlace.size());

    auto* hide = new QCheckBox(qs(PrefsText::HideError), frame);
    addControl(PrefsControl::HideError, hide);
    m_places.place(hide, QRect(15, 90, 258, 16).translated(-f));

    // Without a getter there is no field and m_deviceFolder stays null; every later use checks for
    // that.
    if (m_host.deviceDataFolder) {
        m_deviceFolder = new DeviceFolderField(m_host.prompts, frame);
        m_places.place(m_deviceFolder, QRect(15, 118, 258, 120).translated(-f));
    }
}

// An index outside 0..3, such as a stored PrefState of 7, leaves the selection as it is.
void PreferencesWindow::selectTreeItem(int index) {
    if (index < 0 || index >= static_cast<int>(m_treeItems.size()))
        return;
    QTreeWidgetItem* item = m_treeItems[static_cast<size_t>(index)];
    // Unfolding the parent makes a child item visible; making the item current fires
    // currentItemChanged, which switches the page.
    if (item->parent())
        item->parent()->setExpanded(true);
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
}

int PreferencesWindow::selectedTreeItem() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    // With no current item the first page, 0, is reported.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

int PreferencesWindow::shownPage() const {
    return m_pages->currentIndex();
}

void PreferencesWindow::onStyleChanged(int index) {
    // The tick stays either way; only whether it can be changed follows the style.
    checkBox(PrefsControl::MenuIcons)->setEnabled(index != 0);
}

void PreferencesWindow::RefreshPreferencesWindow() {
    const PreferencesChoice c = ChoiceFromPreferences(m_prefs);
    if (m_deviceFolder)
        m_deviceFolder->setFolder(m_host.deviceDataFolder());
    checkBox(PrefsControl::RunOnly)->setChecked(c.runOnly);
    checkBox(PrefsControl::Association)->setChecked(c.association);
    // Setting the index fires onStyleChanged only when the index changes, so the enabled state is
    // also set directly below for the case where it stays the same.
    m_styleList->setCurrentIndex(c.styleMenu);
    checkBox(PrefsControl::MenuIcons)->setChecked(c.iconMenu);
    checkBox(PrefsControl::MenuIcons)->setEnabled(m_prefs.StyleMenu != 0);

    checkBox(PrefsControl::AutoNum)->setChecked(c.autoNum);
    checkBox(PrefsControl::HexColor)->setChecked(c.hexColor);
    checkBox(PrefsControl::CurrentLine)->setChecked(c.currentLine);
    checkBox(PrefsControl::UndoRedo)->setChecked(c.undoRedo);

    // Swatches show the applied colours, so the look of unapplied picks is dropped along with the
    // picks.
    for (int i = 0; i < ColorCount; ++i)
        PaintColorSwatch(PrefsControl::FirstColor + i,
                         m_prefs.Colors[static_cast<size_t>(i)].Color);

    (c.wideWords ? m_words16 : m_words14)->setChecked(true);
    checkBox(PrefsControl::HideError)->setChecked(c.hideError);

    // Pending picks are dropped only after the controls are refilled, so the next apply takes
    // colours and font from the stored settings.
    for (ColorSetting& color : m_prefs.Colors)
        color.Pending = 0;
    m_prefs.PendingFont.Pending = 0;
    selectTreeItem(m_prefs.PrefState);
}

void PreferencesWindow::PaintColorSwatch(int number, WinColor color) {
    QPixmap picture(kSwatchSize);
    picture.fill(qcolor(color));
    // The pixmap is kept even when no button carries this number; swatch() returns it.
    m_swatches[number] = picture;
    if (auto* b = button(number))
        b->setIcon(QIcon(picture));
}

// A number never painted gives a null pixmap.
QPixmap PreferencesWindow::swatch(int number) const {
    const auto it = m_swatches.find(number);
    return it == m_swatches.end() ? QPixmap() : it->second;
}

// Only the box changes; the setting follows it at the next apply.
void PreferencesWindow::showHideErrors(bool hide) {
    checkBox(PrefsControl::HideError)->setChecked(hide);
}

void PreferencesWindow::chooseFont() {
    FontRequest request;
    request.initial = FontChoice{m_prefs.FontName, m_prefs.FontSize};
    request.parent = this;
    const std::optional<FontChoice> chosen = m_host.prompts->chooseFont(request);
    if (!chosen)
        return;
    // The dialog offers the face the editors really show, which for a name that is not
    // installed is its substitute: that face chosen again keeps the stored name.
    const QString shown = QFontInfo(QFont(qs(m_prefs.FontName), m_prefs.FontSize)).family();
    // The pending flag marks the font to be taken at the next apply; RefreshPreferencesWindow
    // clears it.
    m_prefs.PendingFont.Pending = 1;
    m_prefs.PendingFont.Name = qs(chosen->name) == shown ? m_prefs.FontName : chosen->name;
    m_prefs.PendingFont.Size = static_cast<std::uint8_t>(chosen->pointSize);
}

void PreferencesWindow::chooseColor(int number) {
    // Control numbers 91 to 102 map to colours 0 to 11, e.g. 93 picks Colors[2].
    ColorSetting& setting = m_prefs.Colors[static_cast<size_t>(number - PrefsControl::FirstColor)];
    ColorRequest request;
    request.initial = setting.Color; // the applied colour, never an earlier pick
    request.parent = this;
    const std::optional<WinColor> chosen = m_host.prompts->chooseColor(request);
    if (!chosen)
        return;
    // The applied Color stays as it was until the next apply; only the swatch shows the pick at
    // once.
    setting.PendingColor = *chosen;
    setting.Pending = 1;
    PaintColorSwatch(number, *chosen);
}

PreferencesChoice PreferencesWindow::readControls() const {
    PreferencesChoice c;
    // The page comes from the tree item's stored index, so PrefState records the page shown when
    // settings were applied.
    c.page = static_cast<std::uint8_t>(selectedTreeItem());
    c.runOnly = checkBox(PrefsControl::RunOnly)->isChecked();
    c.association = checkBox(PrefsControl::Association)->isChecked();
    c.styleMenu = m_styleList->currentIndex();
    c.iconMenu = checkBox(PrefsControl::MenuIcons)->isChecked(); // also while disabled
    c.autoNum = checkBox(PrefsControl::AutoNum)->isChecked();
    c.hexColor = checkBox(PrefsControl::HexColor)->isChecked();
    c.currentLine = checkBox(PrefsControl::CurrentLine)->isChecked();
    c.undoRedo = checkBox(PrefsControl::UndoRedo)->isChecked();
    c.wideWords = m_words16->isChecked();
    c.hideError = checkBox(PrefsControl::HideError)->isChecked();
    return c;
}

void PreferencesWindow::ApplyPreferences() {
    // The outside state is taken before ApplyChoice changes m_prefs, so the returned effects
    // compare the new values with those in force until now.
    apply(OutsideStateOf(m_prefs));
    // Kept apart from the settings file, whose import and reset leave it alone.
    if (m_deviceFolder && m_host.setDeviceDataFolder &&
        m_deviceFolder->folder() != m_host.deviceDataFolder())
        m_host.setDeviceDataFolder(m_deviceFolder->folder());
}

void PreferencesWindow::apply(const OutsideState& outside) {
    const ApplyEffects effects = ApplyChoice(readControls(), m_prefs, outside);
    // Effects run in this order: registration, menus, the hide-errors mark, the editors, then
    // re-marking documents; any host callback left unset is skipped, except changeAssociation,
    // which the constructor always fills.
    if (effects.association != AssociationChange::None)
        m_host.changeAssociation(effects.association);
    if (effects.menuStyle && m_host.applyMenuStyle)
        m_host.applyMenuStyle();
    if (m_host.setHideErrorsMark)
        m_host.setHideErrorsMark(m_prefs.HEX_HideError == 1);
    // Sends the look only: text already styled keeps its styles.
    if (m_host.editors) {
        // Every live editor gets the settings again, changed or not.
        for (QsciScintillaBase* editor : m_host.editors())
            SetupEditorView(editor, m_prefs);
    }
    // Red marks on lines the new format accepts (or none on lines it refuses) would stay until
    // the user happened to edit or scroll over them.
    if (effects.remark && m_host.remarkDocuments)
        m_host.remarkDocuments();
}

void PreferencesWindow::showCopyFailed() {
    MessageRequest box;
    box.title = std::string(PrefsText::CopyFailedTitle);
    box.text = std::string(PrefsText::CopyFailed);
    box.icon = PromptIcon::Error;
    box.parent = this;
    m_host.prompts->message(box);
}

void PreferencesWindow::exportSettings() {
    // A plain save dialog: it asks nothing about an existing file.
    const FileDialogResult result = m_host.prompts->fileDialog(
        settingsFileRequest(FileDialogKind::SaveFile, PrefsText::ExportTitle, this));
    // A cancelled dialog ends the export without a message.
    if (!result.accepted())
        return;
    // The file as it lies on disk: the settings of the last exit, import or reset.
    if (!CopySettingsFile(m_host.settingsFile,
                          ExportFileName(result.paths.front(), result.filterIndex)))
        showCopyFailed();
}

void PreferencesWindow::importSettings() {
    const FileDialogResult result = m_host.prompts->fileDialog(
        settingsFileRequest(FileDialogKind::OpenAnyFile, PrefsText::ImportTitle, this));
    if (!result.accepted())
        return;
    // After a failed copy nothing is reloaded, so the window and the settings in memory stay as
    // they were.
    if (!CopySettingsFile(result.paths.front(), m_host.settingsFile)) {
        showCopyFailed();
        return;
    }
    // The imported file is read into m_prefs, shown in the controls and applied.
    reload();
}

void PreferencesWindow::resetSettings() {
    MessageRequest question;
    question.title = std::string(PrefsText::ResetTitle);
    question.text = std::string(PrefsText::ResetQuestion);
    question.icon = PromptIcon::Question;
    question.buttons = PromptButtons::YesNo;
    // No is the default, so Enter declines the reset.
    question.defaultButton = PromptAnswer::No;
    question.parent = this;
    if (m_host.prompts->message(question) != PromptAnswer::Yes)
        return;
    // When the file cannot be deleted the reset stops before reloading; the settings in memory
    // stay as they were.
    if (!DeleteSettingsFile(m_host.settingsFile)) {
        MessageRequest box;
        box.title = std::string(PrefsText::DeleteFailedTitle);
        box.text = std::string(PrefsText::DeleteFailed);
        box.icon = PromptIcon::Error;
        box.parent = this;
        m_host.prompts->message(box);
        return;
    }
    // With the file gone every setting takes its default and an empty file is made again.
    reload();
}

void PreferencesWindow::reload() {
    // Captured before LoadPreferences overwrites m_prefs, so apply compares the reloaded values
    // with the previous ones: an imported file with another association setting changes the
    // registration.
    const OutsideState before = OutsideStateOf(m_prefs);
    // The stored geometry is read again but not used: the exit measures the live window.
    WindowGeometry geometry;
    LoadPreferences(m_host.settingsFile, m_prefs, geometry, *m_host.recent);
    if (m_host.relabelRecentFiles)
        m_host.relabelRecentFiles();
    // Must come before apply, which reads the controls: otherwise the old control states would be
    // written over the reloaded settings.
    RefreshPreferencesWindow();
    apply(before);
}

// QDialog::reject would only hide the window, and a hidden window is not deleted.
void PreferencesWindow::reject() {
    // Escape ends the window as "Отмена" does: closed, so that it is deleted.
    close();
}

void PreferencesWindow::closeEvent(QCloseEvent* event) {
    // Unapplied choices go with the controls; pending picks are cleared at the next opening.
    if (openWindow() == this)
        openWindow() = nullptr;
    // Accepting lets the close go ahead, and WA_DeleteOnClose then deletes the window.
    event->accept();
}

} // namespace kalvo
