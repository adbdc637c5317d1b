// Whether an editor control can take more text without running out of memory half-way.
#include "editor/editorroom.h"

#include "editor/sci.h"

#include <cstdlib>
#include <cstring>

namespace kalvo {
namespace {

// Called through a volatile pointer so the compiler cannot drop an allocation nobody uses.
void* (*volatile g_allocate)(std::size_t) = std::malloc;

bool canAllocate(std::size_t bytes) {
    void* block = g_allocate(bytes);
    if (!block)
        return false;
    std::free(block);
    return true;
}

} // namespace

bool EditorHasRoomFor(QsciScintillaBase* editor, std::size_t bytes, std::size_t lineEnds) {
    if (!editor)
        return false;
    const Sci sci(editor);
    const auto length = static_cast<std::size_t>(sci(QsciScintillaBase::SCI_GETLENGTH));
    const auto lines = static_cast<std::size_t>(sci(QsciScintillaBase::SCI_GETLINECOUNT));
    // A buffer grows into a new block up to a third larger than its contents while the old
    // block is still held; text and styles grow one after the other, the line starts
    // (one position each) after them. Half again, plus some slack, covers each growth.
    constexpr std::size_t kSlack = std::size_t{1} << 20;
    const std::size_t text = length + bytes;
    const std::size_t starts = (lines + lineEnds + 1) * sizeof(std::ptrdiff_t);
    return canAllocate(text + text / 2 + kSlack) && canAllocate(starts + starts / 2 + kSlack);
}

std::size_t CountLineEnds(const char* text, std::size_t length) {
    std::size_t ends = 0;
    for (std::size_t k = 0; k < length; ++k) {
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 == length || text[k + 1] != '\n')))
            ++ends;
    }
    return ends;
}

} // namespace kalvo
