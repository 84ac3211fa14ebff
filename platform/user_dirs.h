// Where a user's own files live, by the desktop's base-directory rules:
// working data under $XDG_DATA_HOME, settings under $XDG_CONFIG_HOME,
// pictures in the user's pictures folder.  Nothing here is ever inside the
// source tree or an installed kit.
//
// A variable that is unset, empty or not an absolute path counts as not
// given (the rules say a relative one is to be ignored); the fallback is
// then the folder under $HOME.  Without a usable $HOME the answer is empty
// and the caller says so.
#pragma once

#include <string>

namespace kestra {

// $XDG_DATA_HOME/kestra, else $HOME/.local/share/kestra.
std::string user_data_dir();
// $XDG_CONFIG_HOME/kestra, else $HOME/.config/kestra.
std::string user_config_dir();
// $XDG_PICTURES_DIR, else the XDG_PICTURES_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs), when it names
// an existing folder; else empty (the caller then uses the working folder).
std::string user_pictures_dir();
// The folder holding the running program (from the system's record of the
// executable), or empty when it cannot be told.
std::string program_dir();

// The folder holding the program's own data: the map kits (kits/NAME/) and
// the demo kit (demo/).  Read-only to the programs: a kit is copied before
// it is used.  It is, in this order:
//   - <prefix>/share/kestra when the program runs from <prefix>/bin, the
//     prefix found from the program's own folder, so that an install moved
//     elsewhere (or unpacked under another root) still finds its data;
//   - the source tree, for a program run from its build tree;
//   - the data folder of the prefix the build was configured with;
// each only when that folder exists.  Empty when none does.
std::string program_data_dir();
// The same for a program in `folder` (program_dir() above), for the tests.
std::string program_data_dir_for(const std::string& folder);

// Makes `path` and any missing parents; new folders are readable by their
// user only.  True when the folder exists afterwards; errno tells why not.
bool make_user_dirs(const std::string& path);

}  // namespace kestra
