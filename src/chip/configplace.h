// The setting values of the configuration word under the caret, for the status bar's place
// field: the document's device is the one a comment line names (some compilers write one at the
// top or after the end record), shown as a guess.
#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QsciScintillaBase;

namespace kalvo {

struct DeviceProfile;

namespace ConfigPlaceText {
inline constexpr std::string_view kGuess = "?"; // after the device's name: a guess
} // namespace ConfigPlaceText

struct ConfigPlace {
    std::string brief; // "PIC16F877A?: FOSC=HS WDTE=OFF PWRTE=ON …"
    std::string whole; // one line per setting with the header's comment
};

// Nothing off a configuration word, or without a device named in the document.
std::optional<ConfigPlace> ConfigPlaceAt(QsciScintillaBase* editor, long position);

// The device named in a comment in the first or last lines of the editor's document, looked up
// again only when the text changed.
class DocumentDevice : public QObject {
    Q_OBJECT

public:
    static DocumentDevice* of(QsciScintillaBase* editor);
    std::shared_ptr<const DeviceProfile> device();

private:
    explicit DocumentDevice(QsciScintillaBase* editor);
    QsciScintillaBase* m_editor;
    unsigned m_generation = 0;
    bool m_known = false;
    std::shared_ptr<const DeviceProfile> m_device;
};

} // namespace kalvo
