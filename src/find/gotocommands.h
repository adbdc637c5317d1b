// Go to line and Go to address: the boxes that ask for them and the caret moves they make.
#pragma once

#include "hex/hexline.h"

#include <string>
#include <string_view>

class QWidget;
class QsciScintillaBase;

namespace kalvo {

class Prompts;

namespace GoToText {
inline constexpr std::string_view kLineTitle = "Переход к строке";
inline constexpr std::string_view kLineLabel = "Номер строки (1 – %1):";
inline constexpr std::string_view kNoSuchLine = "В документе нет строки с таким номером.";
inline constexpr std::string_view kAddressTitle = "Переход к адресу";
inline constexpr std::string_view kAddressLabel = "Адрес (шестнадцатеричный):";
inline constexpr std::string_view kByteAddress = "Адрес байта";
inline constexpr std::string_view kWordAddress = "Адрес слова программы";
inline constexpr std::string_view kNotHex =
    "Адрес пишется шестнадцатеричными цифрами, например 1F80.";
inline constexpr std::string_view kNoRecordHolds = "Ни одна запись файла не содержит адрес %1.";
} // namespace GoToText

// The readings of an address in the box's switch.
enum class AddressKind { Byte = 0, ProgramWord = 1 };

// Moves the caret to the start of 1-based line `text`; the reason when there is no such line.
std::string GoToLine(QsciScintillaBase* editor, const std::string& text);
// Moves the caret to the first character of the data byte that holds the hex address `text`
// (a program-word address names the word's first byte); the reason when no record holds it.
std::string GoToAddress(QsciScintillaBase* editor, const std::string& text, AddressKind kind,
                        HexDataFormat format);

// The boxes; each value is tried on the editor until one is taken or the box is cancelled.
void AskGoToLine(Prompts& prompts, QWidget* parent, QsciScintillaBase* editor);
void AskGoToAddress(Prompts& prompts, QWidget* parent, QsciScintillaBase* editor,
                    HexDataFormat format);

} // namespace kalvo
