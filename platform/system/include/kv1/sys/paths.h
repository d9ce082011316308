// The user's folders as the desktop defines them.
#pragma once

#include <string>

namespace kv1::sys {

// The user's home folder: $HOME when set and not empty, else the account's home from the
// password database; trailing separators removed ("/" stays "/"). Empty when there is none.
std::string home_directory();

// The folder for per-user settings: $XDG_CONFIG_HOME when it is an absolute path, else
// home_directory() + "/.config". Empty when there is no home folder.
std::string config_directory();

}  // namespace kv1::sys
