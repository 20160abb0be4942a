/*
 * Chooses the folder for the profile and settings from the program folder and two environment
 * variables, and makes the user's folder on demand. UserProfileDirectory is the single source of
 * that folder's path, so the choice and the creation agree when given the same environment.
 */
#include "search/profile/ProfileLocation.hpp"

#include "text/Error.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tw {

namespace {

// An empty reader, an unset variable and an empty value all come back as an empty view.
std::string_view Variable(const EnvironmentReader& environment, const char* name) {
    const char* value = environment ? environment(name) : nullptr;
    return value ? std::string_view(value) : std::string_view();
}

} // namespace

EnvironmentReader ProcessEnvironment() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

std::filesystem::path UserProfileDirectory(const EnvironmentReader& environment) {
    // A relative XDG_CONFIG_HOME is not valid and is ignored, as the base directory rules ask.
    const std::filesystem::path configHome(Variable(environment, "XDG_CONFIG_HOME"));
    // An empty path is not absolute, so an unset variable also falls through to HOME.
    if (configHome.is_absolute())
        return configHome / kUserProfileFolderName;
    const std::string_view home = Variable(environment, "HOME");
    if (home.empty())
        return {};
    return std::filesystem::path(home) / ".config" / kUserProfileFolderName;
}

std::filesystem::path ProfileDirectory(const std::filesystem::path& programDir, const EnvironmentReader& environment) {
    std::error_code ec;
    // Without the empty test, the bare file name would be looked up in the current directory. With
    // an error code, a failed lookup counts as not found instead of throwing.
    if (!programDir.empty() && std::filesystem::exists(programDir / kSiteProfileFileName, ec))
        return programDir;
    std::filesystem::path user = UserProfileDirectory(environment);
    return user.empty() ? programDir : user;
}

void CreateUserProfileDirectoryFor(const std::filesystem::path& file, const EnvironmentReader& environment) {
    const std::filesystem::path dir = file.parent_path();
    const std::filesystem::path user = UserProfileDirectory(environment);
    // Compares the paths as text, so "/a/./b" equals "/a/b", but symbolic links are not resolved.
    if (dir.empty() || user.empty() || dir.lexically_normal() != user.lexically_normal())
        return;
    // Each missing folder from the outermost in, so that every one gets the user-only permissions.
    std::filesystem::path partial;
    // For "/home/u/.config", partial becomes "/", "/home", "/home/u" and "/home/u/.config" in
    // turn.
    for (const auto& part : dir) {
        partial /= part;
        std::error_code ec;
        if (std::filesystem::is_directory(partial, ec))
            continue;
        // False without an error means the name already exists, perhaps because another process
        // just made the folder; that is accepted.
        const bool created = std::filesystem::create_directory(partial, ec);
        // Only a folder made here has its permissions set; existing parents keep theirs.
        if (created)
            std::filesystem::permissions(partial, std::filesystem::perms::owner_all, ec);
        else if (!ec && !std::filesystem::is_directory(partial, ec) && !ec)
            ec = std::make_error_code(std::errc::file_exists); // a file has the folder's name
        if (ec)
            throw Error("Cannot create file \"" + file.string() + "\". " + ec.message());
    }
}

} // namespace tw
