#pragma once
// Paths and the places the program looks for its files.
//
// Paths use "/", are UTF-8 and are kept as the user or the settings file gave them (never upper- or
// lower-cased). Windows file names are case-blind and the system's files were named in any case
// (KARTO.INI, Karto.ini; Btitel.dbf, BTITEL.dbf), so a file is opened through ResolveCaseBlind.
#include <string>

namespace platform {

// The path to open for `path`: `path` itself when it exists; otherwise each component that does
// not exist as written is looked up case-blind (platform::EqualsCaseBlind) in its directory. When
// several entries match, the exact spelling wins, then the one first in byte order. From the first
// component that matches nothing on, the rest is kept as written, so the result is also the path
// at which a missing file is to be created (in the existing directory, under the name given).
// Never throws; unreadable directories count as having no matching entries.
std::string ResolveCaseBlind(const std::string& path);

// dir + "/" + name, without doubling a slash that dir already ends in ("" + name gives "/name",
// as a path relative to the root).
std::string JoinPath(const std::string& dir, const std::string& name);

// `path` with one trailing "/" removed, if it has one.
std::string RemoveTrailingSlash(const std::string& path);

// The stand-in of WIN.INI: $KARTO_WININI when set and not empty; else
// $XDG_CONFIG_HOME/karto/win.ini when XDG_CONFIG_HOME is set to an absolute path; else
// $HOME/.config/karto/win.ini. The file need not exist.
std::string WinIniPath();

// The directory of the running program file (/proc/self/exe), ending in "/"; "" when it cannot
// be read.
std::string ProgramFileDirectory();

// The default program directory that the start script lays out: $XDG_DATA_HOME/karto (when set
// to an absolute path) or $HOME/.local/share/karto. Used for texts that show an example.
std::string DefaultProgramDirectory();

} // namespace platform
