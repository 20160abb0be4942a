/*
 * Settles what a start does through steps the platform supplies, then words the outcome where the
 * user has to be told.
 */
#include "window/OneWatcher.hpp"

namespace tw::window {

StartVerdict DecideStart(const StartSteps& steps, int attempts) {
    if (steps.Claimed())
        return StartVerdict::Run;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Checked before signalling, so a holder known to be a command-line watcher is not asked
        // for a window.
        if (steps.HeldByWatch())
            return StartVerdict::HeldByWatch;
        if (steps.SignalFirst())
            return StartVerdict::FrontAsked;
        // No pause follows the last attempt: 50 attempts pause at most 49 times.
        if (attempt + 1 < attempts)
            steps.Pause();
    }
    // The folder has its watcher even when it did not answer in time.
    return StartVerdict::NoAnswer;
}

std::optional<std::u16string> StartMessage(StartVerdict verdict, const std::u16string& folder) {
    switch (verdict) {
    case StartVerdict::HeldByWatch:
        return u"该文件夹已由 ticketwatch-cli watch 监视，请先结束它再打开窗口：\n" + folder;
    case StartVerdict::NoAnswer:
        return u"该文件夹已由另一个 ticketwatch 监视，但它没有响应：\n" + folder;
    case StartVerdict::Run:
    case StartVerdict::FrontAsked:
        break;
    }
    return std::nullopt;
}

} // namespace tw::window
