#pragma once
// The subcommands of ticketwatch-cli. Each takes the arguments after its name and returns the
// process exit status: 0 success, 1 failure (message on standard error), 2 usage error.
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/TextFile.hpp"

#include <string>
#include <vector>

namespace tw::cli {

using Args = std::vector<std::string>;

int BlocksCommand(const Args& args);
int MatchCommand(const Args& args);
int SearchCommand(const Args& args);

// Where a command looks for the site profile when --profile is not given: function.ini beside the
// ticketwatch-cli program file when it is there, else in $XDG_CONFIG_HOME/ticketwatch/
// (~/.config/ticketwatch/), as the window does.
std::string DefaultProfilePath();

// The site profile at 'path'; throws tw::Error when there is no such file.
SiteProfile LoadProfileFile(const std::string& path, const CodePage& codePage);
// Reads all of standard input as bytes.
std::string ReadStdinBytes();

} // namespace tw::cli
