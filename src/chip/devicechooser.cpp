// Choosing a document's device and keeping the choice with its file.
#include "chip/devicechooser.h"

#include "chip/chipkeeper.h"
#include "chip/configplace.h"
#include "pic/devicedata.h"
#include "ui/prompts.h"

#include <algorithm>

namespace kalvo {
namespace {

void tell(Prompts& prompts, QWidget* parent, const std::string& text) {
    MessageRequest box;
    box.title = std::string(ChooserText::kTitle);
    box.text = text;
    box.icon = PromptIcon::Warning;
    box.parent = parent;
    prompts.message(box);
}

} // namespace

bool ChooseDocumentDevice(Prompts& prompts, QWidget* parent, QsciScintillaBase* editor,
                          const std::string& path, ChipKeeper& keeper) {
    const auto library = CurrentDeviceLibrary();
    std::string missing;
    if (!library->available(&missing)) {
        tell(prompts, parent, missing);
        return false;
    }
    DocumentDevice* device = DocumentDevice::of(editor);
    const std::vector<std::string>& keys = library->keys();
    ListRequest request;
    request.title = std::string(ChooserText::kTitle);
    request.label = std::string(ChooserText::kLabel);
    request.items.reserve(keys.size() + 1);
    request.items.emplace_back(ChooserText::kByComment);
    for (const std::string& key : keys)
        request.items.push_back(DeviceDisplayName(key));
    const auto current = std::find(keys.begin(), keys.end(), device->chosen());
    request.current = current == keys.end() ? 0 : static_cast<int>(current - keys.begin()) + 1;
    request.parent = parent;
    const auto picked = prompts.chooseFromList(request);
    if (!picked || *picked < 0 || *picked > static_cast<int>(keys.size()))
        return false;
    const std::string key = *picked == 0 ? std::string() : keys[static_cast<size_t>(*picked - 1)];
    if (!key.empty()) {
        // A device whose files cannot be read is refused here, not later in the panel.
        std::string error;
        if (!library->load(key, error)) {
            tell(prompts, parent, error);
            return false;
        }
    }
    if (key == device->chosen())
        return false;
    device->choose(key);
    device->path = path;
    device->pathKnown = true;
    keeper.setDevice(path, key);
    return true;
}

void MatchDeviceToFile(QsciScintillaBase* editor, const std::string& path, ChipKeeper& keeper) {
    DocumentDevice* device = DocumentDevice::of(editor);
    if (device->pathKnown && device->path == path)
        return;
    const std::string remembered = keeper.deviceOf(path);
    // A document saved under a new name takes its choice along. A new document's choice goes to
    // its first file unless that file has one of its own (it may be a file opened into the
    // empty tab).
    const bool takeAlong = device->pathKnown && !device->chosen().empty() &&
                           (!device->path.empty() || remembered.empty());
    if (takeAlong)
        keeper.setDevice(path, device->chosen());
    else
        device->choose(remembered);
    device->path = path;
    device->pathKnown = true;
}

} // namespace kalvo
