#pragma once
// Where the program keeps its files: per-user settings, per-user data (logs) and the
// read-only files that come with it. Paths are UTF-8, "/" separated, without a trailing "/".
#include <sys/types.h>

#include <string>

namespace zuvek {

// $XDG_CONFIG_HOME/zuvek, or ~/.config/zuvek; empty when no home folder can be found.
std::string ConfigFolder();
// $XDG_DATA_HOME/zuvek, or ~/.local/share/zuvek; empty when no home folder can be found.
std::string DataFolder();

// The running program's file (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();
// <prefix>/share/zuvek beside an installed program (the help page, the default sound); for a
// program run from its build tree, the build tree's share/zuvek. Empty when the program's
// own file cannot be found and there is no build tree.
std::string InstalledDataFolder();

// Creates the folder and any missing parents with `mode`; true when it exists as a folder.
bool MakeFolders(const std::string& path, mode_t mode = 0700);

// Whether only this user can use the folder: a folder (not a symbolic link) owned by this user
// with mode 0700. Empty when so, otherwise why not.
std::string UserOnlyFolderProblem(const std::string& path);
// A folder for the program's sockets that no other user can reach: $XDG_RUNTIME_DIR when it
// is user-only, else <temporary folder>/zuvek-<uid>, made 0700 when missing. A folder that
// another user made first, or that is open to others, is never used: empty then.
std::string PrivateRuntimeFolder();

}  // namespace zuvek
