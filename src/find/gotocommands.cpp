// Go to line and Go to address: the boxes that ask for them and the caret moves they make.
#include "find/gotocommands.h"

#include "editor/documentaddresses.h"
#include "editor/sci.h"
#include "pic/picmemory.h"
#include "ui/prompts.h"
#include "ui/qtext.h"

#include <QString>
#include <charconv>

namespace kalvo {

namespace {

using B = QsciScintillaBase;

// The caret to position, its line scrolled into the middle when it was out of view.
void moveCaret(const Sci& sci, long position) {
    // SCI_CHOOSECARETX makes later up and down moves keep the new caret's column, not the one from
    // before the jump.
    const long line = sci(B::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(position));
    sci(B::SCI_ENSUREVISIBLEENFORCEPOLICY, static_cast<std::uintptr_t>(line));
    sci(B::SCI_GOTOPOS, static_cast<std::uintptr_t>(position));
    sci(B::SCI_CHOOSECARETX);
}

// Either a 0x prefix or an h suffix is stripped, not both. "0x" alone is too short to strip and
// fails at the x, while "h" alone leaves nothing and is refused. "1Fh" gives 31. A value wider
// than 32 bits makes from_chars fail, and it is refused.
std::optional<std::uint32_t> parseHex(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (!text.empty() && (text.back() == 'h' || text.back() == 'H'))
        text.remove_suffix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

// The whole text must be a decimal number from 1 to the line count, so "0", "12 " or "+3" are
// refused. An empty result means success; otherwise the message says why. The 1-based line becomes
// Scintilla's 0-based one.
std::string GoToLine(QsciScintillaBase* editor, const std::string& text) {
    const Sci sci(editor);
    const long lines = sci(B::SCI_GETLINECOUNT);
    long line = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), line);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || line < 1 ||
        line > lines)
        return std::string(GoToText::kNoSuchLine);
    moveCaret(sci, sci(B::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line - 1)));
    return {};
}

// An empty result means the caret moved; otherwise the message explains why not.
std::string GoToAddress(QsciScintillaBase* editor, const std::string& text, AddressKind kind,
                        HexDataFormat format) {
    const std::optional<std::uint32_t> value = parseHex(text);
    if (!value)
        return std::string(GoToText::kNotHex);
    const DocumentAddresses* addresses = DocumentAddresses::of(editor);
    std::uint32_t byte = *value;
    // A word address on a part other than PIC18 is doubled into a byte address, so word 0x100
    // becomes byte 0x200. Values above 0x7FFFFFFF are refused first, because doubling them would
    // overflow 32 bits. Without addresses the kind makes no difference and the lookup below fails.
    if (kind == AddressKind::ProgramWord && addresses) {
        // 14-bit parts count words, PIC18 program memory counts bytes.
        const PicFamily family = PicFamilyFor(format, addresses->enhancedPart());
        if (family != PicFamily::Pic18) {
            if (byte > 0x7FFFFFFFu)
                return qs(GoToText::kNoRecordHolds).arg(text.c_str()).toStdString();
            byte *= 2;
        }
    }
    const std::optional<long> position =
        addresses ? addresses->positionOfByteAddress(byte) : std::nullopt;
    // The message shows the value as typed in uppercase hex, not the doubled byte address.
    if (!position)
        return qs(GoToText::kNoRecordHolds)
            .arg(QStringLiteral("%1").arg(*value, 0, 16).toUpper())
            .toStdString();
    moveCaret(Sci(editor), *position);
    return {};
}

// The label shows the line count and the field starts at the caret's 1-based line. Whatever
// message GoToLine returns is what apply returns.
void AskGoToLine(Prompts& prompts, QWidget* parent, QsciScintillaBase* editor) {
    const Sci sci(editor);
    ValueRequest box;
    box.title = std::string(GoToText::kLineTitle);
    box.label = qs(GoToText::kLineLabel).arg(sci(B::SCI_GETLINECOUNT)).toStdString();
    const long caret = sci(B::SCI_GETCURRENTPOS);
    box.initial =
        std::to_string(sci(B::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(caret)) + 1);
    box.apply = [editor](const std::string& value, int) {
        return GoToLine(editor, value);
    };
    box.parent = parent;
    prompts.askValue(box);
}

// The choice index is cast back to AddressKind in apply, so the order of choices must match the
// enum's values, byte first. The proposal is uppercase hex without a prefix, which parseHex
// accepts as it stands.
void AskGoToAddress(Prompts& prompts, QWidget* parent, QsciScintillaBase* editor,
                    HexDataFormat format) {
    ValueRequest box;
    box.title = std::string(GoToText::kAddressTitle);
    box.label = std::string(GoToText::kAddressLabel);
    box.choices = {std::string(GoToText::kByteAddress), std::string(GoToText::kWordAddress)};
    // The byte under the caret as the first proposal.
    box.choice = static_cast<int>(AddressKind::Byte);
    if (const DocumentAddresses* addresses = DocumentAddresses::of(editor)) {
        if (const auto here = addresses->byteAddressAt(Sci(editor)(B::SCI_GETCURRENTPOS)))
            box.initial = QStringLiteral("%1").arg(*here, 0, 16).toUpper().toStdString();
    }
    box.apply = [editor, format](const std::string& value, int choice) {
        return GoToAddress(editor, value, static_cast<AddressKind>(choice), format);
    };
    box.parent = parent;
    prompts.askValue(box);
}

} // namespace kalvo
