#pragma once
// Where the site profile (function.ini) and the settings file (config.dat) live. A program folder
// that holds function.ini keeps both files beside the program (a portable folder); otherwise they
// live in the user's configuration folder, $XDG_CONFIG_HOME/ticketwatch (~/.config/ticketwatch
// when XDG_CONFIG_HOME is not set), which is created when the settings are first saved.
// Tested by ProfileLocationTest.cpp.
#include <filesystem>
#include <functional>

namespace tw {

inline constexpr const char* kSiteProfileFileName = "function.ini";
inline constexpr const char* kUserProfileFolderName = "ticketwatch";

// Reads one environment variable: its value, or nullptr when it is not set.
using EnvironmentReader = std::function<const char*(const char* name)>;

// The process environment (std::getenv).
EnvironmentReader ProcessEnvironment();

// The user's folder for the files: $XDG_CONFIG_HOME/ticketwatch when XDG_CONFIG_HOME is an absolute
// path, else $HOME/.config/ticketwatch when HOME is set and not empty, else the empty path.
std::filesystem::path UserProfileDirectory(const EnvironmentReader& environment);

// The folder that holds function.ini and config.dat: 'programDir' when it holds function.ini or
// when the user has no configuration folder (UserProfileDirectory is empty), the user's folder
// otherwise. Nothing is created.
std::filesystem::path ProfileDirectory(const std::filesystem::path& programDir, const EnvironmentReader& environment);

// Before 'file' is written: when 'file' lies in the user's folder (UserProfileDirectory) and that
// folder is missing, creates it with its missing parents, each open to the user alone. Any other
// folder is left alone: a program folder that has gone stays gone, and writing the file reports it.
// Throws Error "Cannot create file "<file>". <reason>" when a folder cannot be created.
void CreateUserProfileDirectoryFor(const std::filesystem::path& file, const EnvironmentReader& environment);

} // namespace tw
