// The About window (window 1): name, version, description, author and the contact links.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <string_view>

class QLabel;
class QPushButton;

namespace kalvo {

namespace AboutText {
inline constexpr std::string_view kTitle = "О программе";
inline constexpr std::string_view kDescription =
    "Kalvo v 1.2  - текстовый редактор, адаптированный для работы с данными HEX формата.";
inline constexpr std::string_view kProductName = "Kalvo v 1.2";
inline constexpr std::string_view kAuthor = "Автор ";
inline constexpr std::string_view kEmail = "E-mail: ";
inline constexpr std::string_view kEmailTip = "Связаться с автором";
inline constexpr std::string_view kOk = "Ок";
} // namespace AboutText

// The contact details the build was configured with.
struct AboutDetails {
    QString author;
    QString email;
    QUrl website;
    // The build's values (the KALVO_ABOUT_* CMake cache variables).
    static AboutDetails configured();
};

// What the banner's tooltip says: the language, toolkit and editing component with versions.
QString AboutBannerTip();

// At most one exists at a time (open() enforces it); it deletes itself when closed. A modeless
// dialog kept above its owner: Enter presses "Ок", Escape closes it.
class AboutWindow : public QDialog {
    Q_OBJECT

public:
    // Hands a link to the desktop's default handler; failures are not reported.
    using LinkOpener = std::function<void(const QUrl&)>;
    static void openWithDesktop(const QUrl& url);

    AboutWindow(QWidget* owner, const AboutDetails& details, LinkOpener opener = openWithDesktop);
    ~AboutWindow() override;

    // Command 14: restores and activates the open window, or creates and shows one.
    static AboutWindow* open(QWidget* owner, const AboutDetails& details,
                             LinkOpener opener = openWithDesktop);
    static AboutWindow* instance();

    QLabel* banner() const { return m_banner; }
    QLabel* description() const { return m_description; }
    QLabel* productName() const { return m_productName; }
    QLabel* authorLabel() const { return m_authorLabel; }
    QLabel* author() const { return m_author; }
    QLabel* emailLabel() const { return m_emailLabel; }
    QLabel* email() const { return m_email; }
    QPushButton* okButton() const { return m_ok; }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void setEmailHover(bool hover);

    AboutDetails m_details;
    LinkOpener m_opener;
    QLabel* m_banner = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_productName = nullptr;
    QLabel* m_authorLabel = nullptr;
    QLabel* m_author = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLabel* m_email = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace kalvo
