// The About window: its fixed layout, the coloured product name, the banner and e-mail links.
#include "app/aboutwindow.h"

#include "app/commandline.h"
#include "kalvo_about.h"
#include "ui/fonts.h"
#include "ui/pictures.h"
#include "ui/qtext.h"
#include "ui/windowplace.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <Qsci/qsciglobal.h>
#include <algorithm>

namespace kalvo {

namespace {

constexpr QColor kProductNameColor(77, 2, 178);
constexpr QColor kEmailColor(4, 5, 151);
constexpr QColor kEmailHoverColor(85, 86, 251);
constexpr QSize kClientSize(200, 210);

QPointer<AboutWindow>& openWindow() {
    static QPointer<AboutWindow> window;
    return window;
}

void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

bool isClick(QEvent* event, QWidget* widget) {
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton &&
           widget->rect().contains(mouse->position().toPoint());
}

QString compilerName() {
#if defined(__clang__)
    return QStringLiteral("Clang %1.%2.%3")
        .arg(__clang_major__)
        .arg(__clang_minor__)
        .arg(__clang_patchlevel__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC %1.%2.%3")
        .arg(__GNUC__)
        .arg(__GNUC_MINOR__)
        .arg(__GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
    return QStringLiteral("MSVC %1").arg(_MSC_VER);
#else
    return QString();
#endif
}

} // namespace

AboutDetails AboutDetails::configured() {
    const QString website = QString::fromUtf8(KALVO_ABOUT_WEBSITE);
    return {QString::fromUtf8(KALVO_ABOUT_AUTHOR), QString::fromUtf8(KALVO_ABOUT_EMAIL),
            website.isEmpty() ? QUrl::fromLocalFile(QFile::decodeName(ProgramReadme().c_str()))
                              : QUrl(website)};
}

QString AboutBannerTip() {
    const QString compiler = compilerName();
    return QStringLiteral("C++%1%2, Qt %3, QScintilla %4")
        .arg(__cplusplus / 100 % 100)
        .arg(compiler.isEmpty() ? QString() : QStringLiteral(" (") + compiler + QLatin1Char(')'))
        .arg(QString::fromLatin1(qVersion()), QStringLiteral(QSCINTILLA_VERSION_STR));
}

void AboutWindow::openWithDesktop(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

AboutWindow::AboutWindow(QWidget* owner, const AboutDetails& details, LinkOpener opener)
    // A dialog is kept above its owner by the window manager (a plain window falls behind the
    // main window when that is clicked); it is not modal and has no minimise or maximise button.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_details(details), m_opener(std::move(opener)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qs(AboutText::kTitle));
    setFont(InterfaceFont());
    buildControls();
    CentreOverOwner(this, owner);
}

AboutWindow::~AboutWindow() {
    if (openWindow() == this)
        openWindow() = nullptr;
}

void AboutWindow::buildControls() {
    // The fixed pixel places are kept; a text that needs more room than its place gets it,
    // and what lies below moves down by as much.
    int shift = 0;
    int right = kClientSize.width();
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap())
            width = std::max(width, label->sizeHint().width());
        w->setGeometry(x, y + shift, width, height);
        right = std::max(right, x + width + 6);
    };

    m_banner = new QLabel(this);
    m_banner->setPixmap(AboutBannerPicture());
    m_banner->setToolTip(AboutBannerTip());
    m_banner->setCursor(Qt::PointingHandCursor);
    m_banner->installEventFilter(this);
    place(m_banner, 16, 4, 168, 35);

    m_description = new QLabel(qs(AboutText::kDescription), this);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(m_description, 16, 50, 178, 60);
    shift = std::max(0, m_description->heightForWidth(178) - 60);
    m_description->resize(178, 60 + shift);

    // Drawn over the start of the description in the same font, on the window's own background,
    // so the name shows in colour and nothing after it is covered.
    m_productName = new QLabel(qs(AboutText::kProductName), this);
    m_productName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_productName->setAutoFillBackground(true);
    setTextColor(m_productName, kProductNameColor);
    const QFontMetrics metrics(m_productName->font());
    m_productName->setGeometry(16, 50, metrics.horizontalAdvance(m_productName->text()),
                               std::max(15, metrics.height()));

    m_authorLabel = new QLabel(qs(AboutText::kAuthor), this);
    place(m_authorLabel, 16, 120, 50, 16);
    m_author = new QLabel(m_details.author, this);
    place(m_author, std::max(70, m_authorLabel->geometry().right() + 4), 120, 120, 16);

    m_emailLabel = new QLabel(qs(AboutText::kEmail), this);
    place(m_emailLabel, 16, 142, 50, 16);
    m_email = new QLabel(m_details.email, this);
    m_email->setTextFormat(Qt::PlainText);
    m_email->setToolTip(qs(AboutText::kEmailTip));
    m_email->setCursor(Qt::PointingHandCursor);
    setEmailHover(false);
    m_email->installEventFilter(this);
    place(m_email, std::max(70, m_emailLabel->geometry().right() + 4), 142, 108, 16);

    m_ok = new QPushButton(qs(AboutText::kOk), this);
    m_ok->setDefault(true);
    place(m_ok, 60, 170, 70, 24);
    connect(m_ok, &QPushButton::clicked, this, &QWidget::close);

    setFixedSize(right > kClientSize.width() ? right : kClientSize.width(),
                 kClientSize.height() + shift);
}

void AboutWindow::reject() {
    // Escape closes it as "Ок" does, so that it is deleted.
    close();
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    // Closed however it is asked to, without QDialog's detour through reject().
    event->accept();
}

void AboutWindow::setEmailHover(bool hover) {
    setTextColor(m_email, hover ? kEmailHoverColor : kEmailColor);
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_banner && isClick(event, m_banner)) {
        m_opener(m_details.website);
    } else if (watched == m_email) {
        if (event->type() == QEvent::Enter)
            setEmailHover(true);
        else if (event->type() == QEvent::Leave)
            setEmailHover(false);
        else if (isClick(event, m_email))
            m_opener(QUrl(QStringLiteral("mailto:") + m_details.email));
    }
    return QDialog::eventFilter(watched, event);
}

AboutWindow* AboutWindow::open(QWidget* owner, const AboutDetails& details, LinkOpener opener) {
    AboutWindow* window = openWindow();
    if (!window) {
        window = new AboutWindow(owner, details, std::move(opener));
        openWindow() = window;
    }
    BringUp(window);
    return window;
}

AboutWindow* AboutWindow::instance() {
    return openWindow();
}

} // namespace kalvo
