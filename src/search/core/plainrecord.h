// A quick test for the common case of a whole-file check: a record written exactly as it should be.
#pragma once

#include "hex/hexline.h"

#include <string_view>

namespace kalvo {

// True only for a line that CheckHexLine would pass (Flags 0): colon first, no blanks, a byte
// count of 0 to 10 hexadecimal with the length it asks for, hexadecimal digits throughout, a
// record type 00 to 04, high data bytes within the data-word format, and the right checksum.
// False means "not sure": the caller asks CheckHexLine. The `text` holds no CR or LF.
bool IsPlainGoodRecord(std::string_view text, HexDataFormat format);

} // namespace kalvo
