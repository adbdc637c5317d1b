// The program's embedded pictures, asked for by their fixed numbers.
#include "ui/pictures.h"

#include "ui/core/picturenumbers.h"

#include <QImageReader>
#include <array>
#include <utility>

// The resource initialiser lives in a static library: name it, or the linker drops it.
static void initPictureResources() {
    Q_INIT_RESOURCE(kalvo);
}

namespace kalvo {

namespace {

// Each picture number paired with its resource path; lookups walk the array in order.
constexpr std::array<std::pair<int, const char*>, 13> kFiles = {{
    {Picture::Open, ":/kalvo/pictures/open.svg"},
    {Picture::Save, ":/kalvo/pictures/save.svg"},
    {Picture::Cut, ":/kalvo/pictures/cut.svg"},
    {Picture::Copy, ":/kalvo/pictures/copy.svg"},
    {Picture::Paste, ":/kalvo/pictures/paste.svg"},
    {Picture::Undo, ":/kalvo/pictures/undo.svg"},
    {Picture::Redo, ":/kalvo/pictures/redo.svg"},
    {Picture::CloseTab, ":/kalvo/pictures/closetab.svg"},
    {Picture::New, ":/kalvo/pictures/new.svg"},
    {Picture::Tick, ":/kalvo/pictures/tick.svg"},
    {Picture::AboutBanner, ":/kalvo/pictures/aboutbanner.svg"},
    {Picture::ErrorSearch, ":/kalvo/pictures/errorsearch.svg"},
    {Picture::About, ":/kalvo/pictures/about.svg"},
}};

// Null for any number not in the table.
const char* fileOf(int number) {
    for (const auto& [n, file] : kFiles) {
        if (n == number) {
            return file;
        }
    }
    return nullptr;
}

} // namespace

bool LoadPictures() {
    // The resources are registered here first, so the paths below and those used by CommandPicture
    // resolve only after this has run.
    initPictureResources();
    for (const auto& [n, file] : kFiles) {
        // Every picture is decoded in full; the first one that fails ends the check with false.
        if (QImageReader(QString::fromLatin1(file)).read().isNull()) {
            return false;
        }
    }
    return true;
}

QIcon CommandPicture(int number) {
    // The banner is kept out of the icons: asking for its number gives a null icon, like an
    // unknown number.
    const char* file = number == Picture::AboutBanner ? nullptr : fileOf(number);
    return file ? QIcon(QString::fromLatin1(file)) : QIcon();
}

QPixmap AboutBannerPicture() {
    // The banner's number is in the table, so fileOf never returns null here.
    return QPixmap(QString::fromLatin1(fileOf(Picture::AboutBanner)));
}

} // namespace kalvo
