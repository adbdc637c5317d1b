// The setting values of the configuration word under the caret, for the status bar's place
// field, and the document's device: the one chosen for it, else the one a comment line names
// (some compilers write one at the top or after the end record), shown as a guess.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <string_view>

class QsciScintillaBase;

namespace kalvo {

class DeviceLibrary;
struct DeviceProfile;

// The device data in use: the default folder, or another one named in the preferences; the
// settings that only gpasm knows are learnt from the gpasm on PATH and cached beside chip.ini.
std::shared_ptr<const DeviceLibrary> CurrentDeviceLibrary();
// Empty: the default folder. Every document looks its device up again afterwards.
void UseDeviceDataFolder(const std::string& folder);
// Changes whenever what a document's device says may have changed: other device data, a
// device chosen, settings learnt from gpasm.
unsigned DeviceStateRevision();

// Asks gpasm, off the interface thread, for the settings of the devices the documents use whose
// headers list them only in comments (the PIC18 J parts), once per device; learnt() says when an
// answer came, and the documents look their devices up again. One lives with the main window.
class ConfigLearner : public QObject {
    Q_OBJECT

public:
    explicit ConfigLearner(QObject* parent);
    // Waits for a gpasm still running, which has a time limit.
    ~ConfigLearner() override;
    static ConfigLearner* instance();

    // Learns the device's settings unless they are asked for already.
    void learn(const std::shared_ptr<const DeviceLibrary>& library, const std::string& key);
    // A gpasm is running for some device.
    bool busy() const { return m_running > 0; }

signals:
    void learnt();

private:
    QThreadPool m_pool;
    std::set<std::pair<const DeviceLibrary*, std::string>> m_asked;
    int m_running = 0;
};

namespace ConfigPlaceText {
inline constexpr std::string_view kGuess = "?"; // after the device's name: a guess
} // namespace ConfigPlaceText

struct ConfigPlace {
    std::string brief; // "PIC16F877A?: FOSC=HS WDTE=OFF PWRTE=ON …"
    std::string whole; // one line per setting with the header's comment
    // The byte's place (PicPlaceText) where the device knows better than the family's addresses
    // (a J part's configuration word at the end of program memory); empty otherwise.
    std::string place;
};

// Nothing off a configuration word, or without a device named in the document.
std::optional<ConfigPlace> ConfigPlaceAt(QsciScintillaBase* editor, long position);

// The device chosen for the editor's document, else the one named in a comment in its first or
// last lines (a guess), looked up again only when the text, the choice or the data changed.
class DocumentDevice : public QObject {
    Q_OBJECT

public:
    static DocumentDevice* of(QsciScintillaBase* editor);
    std::shared_ptr<const DeviceProfile> device();
    // True when device() is a guess from a comment, not a choice.
    bool guessed();

    // A device key ("16f877a") chosen by the user; empty goes back to the guess.
    void choose(const std::string& key);
    const std::string& chosen() const { return m_chosen; }
    // Why the chosen device is not there (its data could not be read); empty otherwise.
    const std::string& problem();

    // The file the choice belongs to, kept by the window to notice a new name.
    std::string path;
    bool pathKnown = false;

private:
    explicit DocumentDevice(QsciScintillaBase* editor);
    void lookUp();

    QsciScintillaBase* m_editor;
    unsigned m_generation = 0;
    unsigned m_libraryGeneration = 0;
    bool m_known = false;
    std::string m_chosen;
    std::string m_problem;
    bool m_guessed = false;
    std::shared_ptr<const DeviceProfile> m_device;
};

} // namespace kalvo
