#pragma once
// The subcommands of ticketwatch-cli. Each takes the arguments after its name and returns the
// process exit status: 0 success, 1 failure (message on standard error), 2 usage error.
#include "search/RunErrors.hpp" // CurrentErrorMessage, which every command reports with
#include "search/SearchHost.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/FilePath.hpp"
#include "text/Text.hpp"
#include "text/TextFile.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw::cli {

using Args = std::vector<std::string>;

int BlocksCommand(const Args& args);
int BrowserCommand(const Args& args);
int CheckCommand(const Args& args);
int MatchCommand(const Args& args);
int SearchCommand(const Args& args);
int WatchCommand(const Args& args);

// Where a command looks for the site profile when --profile is not given: function.ini beside the
// ticketwatch-cli program file when it is there, else in $XDG_CONFIG_HOME/ticketwatch/
// (~/.config/ticketwatch/), as the window does.
std::string DefaultProfilePath();

// The site profile at 'path'; throws tw::Error when there is no such file.
SiteProfile LoadProfileFile(const std::string& path, const CodePage& codePage);
// Makes standard input, output and error carry bytes unchanged (ConsolePosix.cpp,
// ConsoleWindows.cpp). Texts on them are in the system's code page, arguments likewise.
void PrepareStandardStreams();
// Standard input, whole, as bytes.
struct StdinBytes {
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};
StdinBytes ReadStdinBytes();
// The keyword file at 'path' as lines in 'codePage'; throws tw::Error when it cannot be read.
StringList ReadKeywordFile(const std::string& path, const CodePage& codePage);
// Live pages over one HTTP client for the whole command, with the profile's switches; its waits let
// 'host' stop the run. With [options] browser the pages come from the browser, whose profile
// folder lies in 'profileFolder' (the site profile's folder).
std::unique_ptr<PageFetcher> MakeLiveFetcher(SearchHost& host, const SiteOptions& options, const CodePage& codePage,
                                             const std::filesystem::path& profileFolder = {});

} // namespace tw::cli
