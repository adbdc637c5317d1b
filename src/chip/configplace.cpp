// The setting values of the configuration word under the caret.
#include "chip/configplace.h"

#include "editor/documentaddresses.h"
#include "editor/sci.h"
#include "pic/devicedata.h"
#include "pic/picmemory.h"
#include "prefs/chipsettings.h"

#include <Qsci/qsciscintillabase.h>
#include <cctype>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

// Compilers write the part's name near the top or after the end record.
constexpr int kLinesLooked = 64;
// Settings named in the field itself; the tooltip has them all.
constexpr std::size_t kBriefSettings = 4;

struct LibraryInUse {
    std::shared_ptr<const ConfigLearning> learning = UserConfigLearning();
    std::shared_ptr<const DeviceLibrary> library = std::make_shared<const DeviceLibrary>(
        std::string(DeviceText::kDefaultFolder), learning);
    unsigned generation = 1;
};

ConfigLearner* theLearner = nullptr;

LibraryInUse& inUse() {
    static LibraryInUse state;
    return state;
}

std::string lineOf(const Sci& sci, int line) {
    const long length = sci(B::SCI_LINELENGTH, std::uintptr_t(line));
    if (length <= 0 || length > 4096)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    sci.ptr(B::SCI_GETLINE, std::uintptr_t(line), text.data());
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::optional<int> hexByteAt(const Sci& sci, long position) {
    int v = 0;
    for (long k = 0; k < 2; ++k) {
        const int c = static_cast<int>(sci(B::SCI_GETCHARAT, std::uintptr_t(position + k)));
        if (!std::isxdigit(c))
            return std::nullopt;
        v = v * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return v;
}

} // namespace

std::shared_ptr<const DeviceLibrary> CurrentDeviceLibrary() {
    return inUse().library;
}

void UseDeviceDataFolder(const std::string& folder) {
    LibraryInUse& state = inUse();
    const std::string wanted = folder.empty() ? std::string(DeviceText::kDefaultFolder) : folder;
    if (state.library->folder() == wanted)
        return;
    state.library = std::make_shared<const DeviceLibrary>(wanted, state.learning);
    ++state.generation;
}

unsigned DeviceStateRevision() {
    return inUse().generation;
}

ConfigLearner::ConfigLearner(QObject* parent) : QObject(parent) {
    m_pool.setMaxThreadCount(1);
    if (!theLearner)
        theLearner = this;
}

ConfigLearner::~ConfigLearner() {
    m_pool.waitForDone();
    if (theLearner == this)
        theLearner = nullptr;
}

ConfigLearner* ConfigLearner::instance() {
    return theLearner;
}

void ConfigLearner::learn(const std::shared_ptr<const DeviceLibrary>& library,
                          const std::string& key) {
    if (!m_asked.emplace(library.get(), key).second)
        return;
    ++m_running;
    // The answer comes back to this object on the interface thread; one still on its way when
    // the object goes is dropped with it.
    m_pool.start([this, library, key] {
        std::string error;
        library->learnConfig(key, error);
        QMetaObject::invokeMethod(
            this,
            [this, library] {
                --m_running;
                // Settings learnt for data no longer in use change nothing shown.
                if (library == inUse().library)
                    ++inUse().generation;
                emit learnt();
            },
            Qt::QueuedConnection);
    });
}

DocumentDevice::DocumentDevice(QsciScintillaBase* editor) : QObject(editor), m_editor(editor) {
    setObjectName("kalvo-document-device");
}

DocumentDevice* DocumentDevice::of(QsciScintillaBase* editor) {
    if (auto* found =
            editor->findChild<DocumentDevice*>("kalvo-document-device", Qt::FindDirectChildrenOnly))
        return found;
    return new DocumentDevice(editor);
}

std::shared_ptr<const DeviceProfile> DocumentDevice::device() {
    lookUp();
    return m_device;
}

bool DocumentDevice::guessed() {
    lookUp();
    return m_guessed;
}

const std::string& DocumentDevice::problem() {
    lookUp();
    return m_problem;
}

void DocumentDevice::choose(const std::string& key) {
    if (key == m_chosen)
        return;
    m_chosen = key;
    m_known = false;
    ++inUse().generation; // the caret's field names the new device's settings
}

void DocumentDevice::lookUp() {
    const DocumentAddresses* addresses = DocumentAddresses::of(m_editor);
    const unsigned generation = addresses ? addresses->textGeneration() : 0;
    const LibraryInUse& state = inUse();
    if (m_known && generation == m_generation && state.generation == m_libraryGeneration)
        return;
    m_known = true;
    m_generation = generation;
    m_libraryGeneration = state.generation;
    m_device.reset();
    m_problem.clear();
    m_guessed = false;
    const DeviceLibrary& library = *state.library;
    // Settings only gpasm knows are asked for in the background; the words show their values
    // meanwhile.
    const auto learnIfNeeded = [&] {
        if (m_device && m_device->configToLearn && ConfigLearner::instance())
            ConfigLearner::instance()->learn(state.library, m_device->key);
    };
    if (!m_chosen.empty()) {
        m_device = library.load(m_chosen, m_problem);
        learnIfNeeded();
        return;
    }
    const Sci sci(m_editor);
    const int lines = static_cast<int>(sci(B::SCI_GETLINECOUNT));
    for (int line = 0; line < lines; ++line) {
        if (line == kLinesLooked && lines > 2 * kLinesLooked)
            line = lines - kLinesLooked;
        const std::string name = DeviceNamedInComment(library, lineOf(sci, line));
        if (name.empty())
            continue;
        std::string error;
        m_device = library.load(name, error);
        if (m_device)
            break;
    }
    m_guessed = m_device != nullptr;
    learnIfNeeded();
}

std::optional<ConfigPlace> ConfigPlaceAt(QsciScintillaBase* editor, long position) {
    const DocumentAddresses* addresses = DocumentAddresses::of(editor);
    if (!addresses)
        return std::nullopt;
    const auto address = addresses->byteAddressAt(position);
    if (!address)
        return std::nullopt;
    DocumentDevice* documentDevice = DocumentDevice::of(editor);
    const auto device = documentDevice->device();
    if (!device)
        return std::nullopt;
    const std::string_view guess = documentDevice->guessed() ? ConfigPlaceText::kGuess : "";
    for (const ConfigWord& word : device->config) {
        const std::uint64_t first = device->hexAddress(word.address);
        if (*address < first || *address >= first + device->configBytes())
            continue;
        const Sci sci(editor);
        std::uint32_t value = 0;
        for (unsigned k = 0; k < device->configBytes(); ++k) {
            const std::uint32_t wanted = static_cast<std::uint32_t>(first + k);
            // The word's other byte is nearly always beside the caret's on its line; only
            // otherwise is the document searched.
            const long caretByte =
                position > 0 && addresses->byteAddressAt(position - 1) == *address ? position - 1
                                                                                   : position;
            const long beside =
                caretByte + 2 * (static_cast<long>(wanted) - static_cast<long>(*address));
            std::optional<long> at;
            if (beside >= 0 && addresses->byteAddressAt(beside) == wanted)
                at = beside;
            if (!at)
                at = addresses->positionOfByteAddress(wanted);
            const auto byte = at ? hexByteAt(sci, *at) : std::nullopt;
            if (!byte)
                return std::nullopt;
            value |= static_cast<std::uint32_t>(*byte) << (8 * k);
        }
        ConfigPlace place;
        // A J part keeps its configuration where the family has program memory.
        if (PicRegionOf(device->family, *address) != PicRegion::Configuration) {
            const PicByteReader read = [&](std::uint32_t at) -> std::optional<std::uint8_t> {
                if (at < first || at >= first + device->configBytes())
                    return std::nullopt;
                return static_cast<std::uint8_t>(value >> (8 * (at - first)));
            };
            place.place = PicPlaceText(device->family, *address, read, PicRegion::Configuration);
        }
        place.brief = device->name + std::string(guess) + " " + word.name;
        if (word.settings.empty()) {
            place.whole = place.brief;
            if (!device->configProblem.empty())
                place.whole += "\n" + device->configProblem;
            return place;
        }
        place.brief += ":";
        place.whole = place.brief;
        std::size_t shown = 0;
        for (const DecodedSetting& d : DecodeConfigWord(word, value)) {
            const std::string option =
                d.option ? d.option->name : std::string(DeviceConfigText::kNoSuchValue);
            if (shown++ < kBriefSettings)
                place.brief += " " + d.setting->name + "=" + option;
            else if (shown == kBriefSettings + 1)
                place.brief += " …";
            place.whole += "\n" + d.setting->name + " = " + option;
            if (d.option && !d.option->comment.empty())
                place.whole += " (" + d.option->comment + ")";
        }
        return place;
    }
    return std::nullopt;
}

} // namespace kalvo
