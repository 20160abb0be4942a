#pragma once
// The subcommands of ticketwatch-cli. Each takes the arguments after its name and returns the
// process exit status: 0 success, 1 failure (message on standard error), 2 usage error.
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/FilePath.hpp"
#include "text/TextFile.hpp"

#include <string>
#include <vector>

namespace tw::cli {

using Args = std::vector<std::string>;

int BlocksCommand(const Args& args);
int MatchCommand(const Args& args);
int SearchCommand(const Args& args);

// The site profile at 'path'; throws tw::Error when there is no such file.
SiteProfile LoadProfileFile(const std::string& path, const CodePage& codePage);
// Reads all of standard input as bytes.
std::string ReadStdinBytes();
// Makes standard input, output and error carry bytes unchanged (ConsolePosix.cpp,
// ConsoleWindows.cpp). Texts on them are in the system's code page, arguments likewise.
void PrepareStandardStreams();

} // namespace tw::cli
