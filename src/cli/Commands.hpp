#pragma once
// The subcommands of ticketwatch-cli. Each takes the arguments after its name and returns the
// process exit status: 0 success, 1 failure (message on standard error), 2 usage error.
#include "search/SearchHost.hpp"
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/TextFile.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tw::cli {

using Args = std::vector<std::string>;

int BlocksCommand(const Args& args);
int MatchCommand(const Args& args);
int SearchCommand(const Args& args);

// The site profile at 'path'; throws tw::Error when there is no such file.
SiteProfile LoadProfileFile(const std::string& path, const CodePage& codePage);
// Live pages over one HTTP client for the whole command, whose waits let 'host' stop the run.
std::unique_ptr<PageFetcher> MakeLiveFetcher(SearchHost& host);
// Reads all of standard input as bytes.
std::string ReadStdinBytes();

} // namespace tw::cli
