#include "cli/Commands.hpp"
#include "text/Error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace tw::cli {

SiteProfile LoadProfileFile(const std::string& path, const CodePage& codePage) {
    SiteProfile profile;
    if (!LoadSiteProfile(PathFromText(path), codePage, profile))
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
