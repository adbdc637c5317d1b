// Path pieces and naming decisions for documents.
#include "files/docpaths.h"

#include <cerrno>
#include <sys/stat.h>

namespace kalvo {

namespace {
std::string_view::size_type lastSeparator(std::string_view path) {
    return path.find_last_of("\\/");
}
} // namespace

std::string FileNameOf(std::string_view path) {
    const auto sep = lastSeparator(path);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string DirectoryOf(std::string_view path) {
    const auto sep = lastSeparator(path);
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

std::string ExtensionOf(std::string_view path) {
    const auto dot = path.find_last_of('.');
    if (dot == std::string_view::npos)
        return {};
    const auto sep = lastSeparator(path);
    if (sep != std::string_view::npos && sep > dot)
        return {};
    return std::string(path.substr(dot + 1));
}

std::string SaveTargetPath(std::string_view chosen, int filterIndex) {
    std::string path(chosen);
    if (filterIndex == 0 && ExtensionOf(path).empty())
        path += ".hex";
    return path;
}

std::string EscapeLinePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string UnescapeLinePath(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char next = k + 1 < text.size() ? text[k + 1] : '\0';
        if (text[k] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++k;
        } else {
            out += text[k];
        }
    }
    return out;
}

int MakeOwnFolder(const std::string& folder) {
    if (folder.empty())
        return ENOENT;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

} // namespace kalvo
