#pragma once
// One watcher per settings folder, as the window starts. The window claims its folder
// (FolderClaim, alerts/FolderClaim.hpp, shared with the command-line watcher) for as long as it
// runs. A later window for the same folder asks the first to bring its window to the front and
// ends; a window started while a command-line watcher holds the folder, or while the holder does
// not answer, says so and ends with status 1. A start for another folder runs on its own.
//
// Reaching the first window is the view's (a local socket at ClaimPath(key, "socket"), a window
// message). Tested by OneWatcherTest.cpp.
#include "alerts/FolderClaim.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tw::window {

// The steps of a start, as the platform carries them out.
struct StartSteps {
    std::function<bool()> Claimed;     // true: this start is the folder's first
    std::function<bool()> HeldByWatch; // the folder's holder said it is a command-line watcher
    std::function<bool()> SignalFirst; // asks the first window to come to the front; true when it answered
    std::function<void()> Pause;       // a short wait while the holder is still starting
};

enum class StartVerdict {
    Run,         // this start is the folder's watcher
    FrontAsked,  // the first window came to the front: this start ends (status 0)
    HeldByWatch, // a command-line watcher holds the folder: this start says so and ends (status 1)
    NoAnswer,    // the holder never answered: this start says so and ends (status 1)
};

// What this start does. A folder held by another is asked up to 'attempts' times while its holder
// neither answers nor says who it is yet (it may still be starting).
StartVerdict DecideStart(const StartSteps& steps, int attempts = 50);

// The message a start that ends with 'verdict' shows, naming the folder 'folder'; nothing for a
// start that runs or brought the first window to the front.
std::optional<std::u16string> StartMessage(StartVerdict verdict, const std::u16string& folder);

} // namespace tw::window
