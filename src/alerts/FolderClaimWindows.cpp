// The claim on Windows: a named mutex of the session, "Local\Ticketwatch-<key>"; the system lets it
// go when the process ends, however it ends. The holder says who it is with a second named mutex,
// "Local\Ticketwatch-<key>.window" or "….watch", made once it holds the claim.
#include "alerts/FolderClaim.hpp"

#include <windows.h>

namespace tw {

namespace {

std::wstring ClaimName(const std::string& key) {
    return L"Local\\Ticketwatch-" + std::wstring(key.begin(), key.end());
}

std::wstring HolderName(const std::string& key, Claimant claimant) {
    return ClaimName(key) + (claimant == Claimant::Window ? L".window" : L".watch");
}

bool Exists(const std::wstring& name) {
    const HANDLE handle = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (!handle)
        return false;
    ::CloseHandle(handle);
    return true;
}

} // namespace

struct FolderClaim::State {
    std::string key;
    HANDLE claim = nullptr;
    HANDLE holder = nullptr;
};

std::filesystem::path::string_type ComparablePath(std::filesystem::path::string_type path) {
    if (!path.empty())
        ::CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    for (auto& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

std::optional<std::filesystem::path> ClaimFolder(const EnvironmentLookup&, const std::filesystem::path&) {
    return std::nullopt;
}

std::filesystem::path LoginRuntimeFolder() {
    return {};
}

std::filesystem::path ClaimPath(const std::string&, const std::string&) {
    return {};
}

FolderClaim::FolderClaim(const std::string& key, Claimant self) : state_(std::make_unique<State>()) {
    state_->key = key;
    state_->claim = ::CreateMutexW(nullptr, FALSE, ClaimName(key).c_str());
    held_ = !state_->claim || ::GetLastError() != ERROR_ALREADY_EXISTS;
    if (held_ && state_->claim)
        state_->holder = ::CreateMutexW(nullptr, FALSE, HolderName(key, self).c_str());
}

FolderClaim::~FolderClaim() {
    if (state_->holder)
        ::CloseHandle(state_->holder);
    if (state_->claim)
        ::CloseHandle(state_->claim);
}

std::optional<Claimant> FolderClaim::Holder() const {
    if (held_ || !state_->claim)
        return std::nullopt;
    for (const Claimant claimant : {Claimant::Window, Claimant::Watch})
        if (Exists(HolderName(state_->key, claimant)))
            return claimant;
    return std::nullopt;
}

} // namespace tw
