// Colouring and marking decisions for one editor line: field styles, expected length, markers.
#pragma once

#include "hex/hexline.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace kalvo {

// Style numbers of the record fields; the editor set-up colours them and the whole-file check
// relies on the same numbering.
namespace HexStyle {
inline constexpr std::uint8_t Plain = 0; // also characters before the colon
inline constexpr std::uint8_t Colon = 1;
inline constexpr std::uint8_t ByteCount = 2;
inline constexpr std::uint8_t Address = 3;
inline constexpr std::uint8_t RecordType = 4;
inline constexpr std::uint8_t Data = 5;
inline constexpr std::uint8_t Checksum = 6;
inline constexpr std::uint8_t Error = 7;
} // namespace HexStyle

// The two error markers are always added and removed together.
constexpr int kMarkerErrorCircle = 9;
constexpr int kMarkerErrorBackground = 10;
constexpr unsigned kErrorMarkerMask = (1u << kMarkerErrorCircle) | (1u << kMarkerErrorBackground);
constexpr int kMarginLineNumbers = 0;
constexpr int kMarginMarkers = 1;

// Passes of this many lines or more show the progress bar.
constexpr int kProgressMinLines = 80;

// Characters whose offset plus the colon offset reaches this are always errors.
constexpr int kHexStyleLimit = 90;

// Value of the characters at the byte-count offsets, read as they stand in the document: 16a + b,
// a alone when the document ends after a, 0 when it ends before a.
int HexCountPairValue(std::string_view chars);

// The record length E used for colouring: 2v + 11 for lines of 10 characters or more, where v
// is the byte-count pair value (valid or not), else the line length itself.
int HexExpectedLength(int lineLength, int countPairValue);

// Style of the character `c` at offset `k` of a line of `lineLength` characters (end-of-line
// characters have offsets at or past `lineLength`).
std::uint8_t HexStyleAt(int k, char c, int lineLength, const HexLineCheck& check, int expected);

// Fills `styles` for the positions of one line from its first character on; positions past
// `text` are its end-of-line characters. Returns true when the character at the colon offset is
// no colon: such a line takes the error markers whatever the hide rule says.
bool StyleHexLine(std::string_view text, const HexLineCheck& check, int expected,
                  std::span<std::uint8_t> styles);

enum class HexMarkerAction : std::uint8_t { Add, Remove };

// Marker decision of a styling pass for one line. `caretAtLineEnd`: the caret stands at the end
// position of this line; with `hideError` that holds back the markers of a bad line.
HexMarkerAction DecideStyledLineMarkers(int lineLength, const HexLineCheck& check,
                                        bool colonMissing, bool caretAtLineEnd, bool hideError);

// Marker decision when a line is re-checked on its own (the caret left it): no hide rule.
HexMarkerAction DecideRecheckedLineMarkers(int lineLength, const HexLineCheck& check);

} // namespace kalvo
