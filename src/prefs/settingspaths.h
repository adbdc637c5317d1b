// Where the settings file and the hand-off file live: a private per-user temporary directory.
#pragma once

#include <string>

namespace kalvo {

// "<temp dir>/kalvo-<uid>/", created with mode 0700; the temp dir is TMPDIR, else /tmp.
// Empty when the directory cannot be made safe: not a real directory (a link, a file) or not
// owned by the user, since another user could then read or plant the files kept there.
std::string UserTempDirectory();

// The settings file in UserTempDirectory(); empty when that directory is unusable.
std::string SettingsFilePath();

// The file through which a second start hands its file to the running instance; empty when the
// directory is unusable.
std::string HandoffFilePath();

} // namespace kalvo
