// Path pieces and naming decisions for documents, free of any toolkit.
#pragma once

#include <string>
#include <string_view>

namespace kalvo {

// The part after the last '\' or '/'.
std::string FileNameOf(std::string_view path);
// The part up to and including the last '\' or '/'; empty without separator.
std::string DirectoryOf(std::string_view path);
// The part after the last '.' that follows the last separator; empty when there is none.
std::string ExtensionOf(std::string_view path);
// The name a save dialog's answer is written to: ".hex" is appended when the name has no
// extension and the first filter entry (index 0) was left selected.
std::string SaveTargetPath(std::string_view chosen, int filterIndex);

// A path kept on one line of a text file: a line break would end it, so "\\", "\n" and "\r"
// stand for a backslash, LF and CR. An ordinary path is written as it is.
std::string EscapeLinePath(std::string_view path);
// Reverses EscapeLinePath; a backslash before anything else stands for itself.
std::string UnescapeLinePath(std::string_view text);

// Makes a folder of the user's own and its missing parents, all with mode 0700; 0 when it is
// there as a folder afterwards, else the errno value (ENOTDIR when something else stands there).
int MakeOwnFolder(const std::string& folder);

} // namespace kalvo
