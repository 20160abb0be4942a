#include "cli/Commands.hpp"
#include "search/ProfileLocation.hpp"
#include "text/Error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace tw::cli {

std::string DefaultProfilePath() {
    // The program file's own folder, not the working folder; unknown where the system does not say.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path programDir = ec ? std::filesystem::path() : program.parent_path();
    return (ProfileDirectory(programDir, ProcessEnvironment()) / kSiteProfileFileName).string();
}

SiteProfile LoadProfileFile(const std::string& path, const CodePage& codePage) {
    SiteProfile profile;
    if (!LoadSiteProfile(path, codePage, profile))
        throw Error("Cannot open file \"" + path + "\". No such file or directory");
    return profile;
}

std::string ReadStdinBytes() {
    std::string data;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        data.append(chunk, n);
    return data;
}

} // namespace tw::cli
