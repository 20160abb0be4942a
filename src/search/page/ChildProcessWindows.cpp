/*
 * Starts a program with CreateProcessW, collects its output through two anonymous pipes and finds
 * browsers in the usual install folders. RunChild builds one command line with AppendArgument,
 * creates the child suspended, puts it in a job and only then lets it run. One loop on the calling
 * thread then checks for the exit, tests the reasons to end early, drains the pipes with ReadSome
 * and sleeps on the process handle. Paths and arguments travel as UTF-8 outside and become UTF-16
 * at the system calls.
 */
#include "search/page/ChildProcess.hpp"

#include "text/CodePage.hpp"
#include "text/Error.hpp"

#include <algorithm>
#include <optional>
#include <windows.h>

namespace tw {

namespace {

// Counted from the moment the loop sees the exit, not from the start of the child.
constexpr std::chrono::milliseconds kDrainLimit{2000};

// Sole owner of one kernel handle. Both null and INVALID_HANDLE_VALUE count as none, because
// CreateFileW reports failure with the latter and the other calls here with null.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return h_; }
    // For calls that write a handle through a pointer: what was held is closed first, since the
    // call overwrites it.
    HANDLE* Out() {
        Close();
        return &h_;
    }
    void Close() {
        if (h_ && h_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// wchar_t is 16 bits wide on Windows, so the UTF-16 units are copied one to one, surrogate pairs
// included.
std::wstring Wide(std::string_view utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

// The system allocates the buffer, so it is given back with LocalFree. When there is no text for
// the code, n is 0 and the result is empty. The line break that system messages end with is cut,
// as the text closes an error message.
std::string SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text(buffer, buffer + n);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
        text.pop_back();
    return Utf16ToUtf8(text);
}

// One argument as the program's command-line parser reads it back (the rules of
// CommandLineToArgvW): quoted when it holds a blank or a quote or is empty; backslashes doubled
// only before a quote.
void AppendArgument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty())
        line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    // Backslashes are counted, not written, until the next character shows whether they stand
    // before a quote.
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 1 * 2 + 1 = 3: a doubled one that reads back as
        // one, and one that makes the quote literal. Before another character the count is written
        // unchanged.
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Reads what the pipe holds without waiting; false at its end.
bool ReadSome(HANDLE pipe, std::string& into, std::size_t limit, bool& tooLong) {
    for (;;) {
        // ReadFile on an empty pipe would block and hold up the time limit and KeepWaiting, so the
        // pipe is asked first and no more than it holds is read.
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false; // broken: every writer has gone
        if (available == 0)
            return true;
        char buffer[65536];
        DWORD n = 0;
        if (!::ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr))
            return false;
        // Once into is full, room is 0: the bytes are still taken out of the pipe, so the writer
        // can go on, but they are dropped.
        const std::size_t room = limit > into.size() ? limit - into.size() : 0;
        into.append(buffer, std::min<std::size_t>(room, n));
        if (n > room)
            tooLong = true;
    }
}

} // namespace

ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                     const ChildOptions& options) {
    const std::string name = Utf16ToUtf8(std::u16string(program.native().begin(), program.native().end()));
    // Makes the handles created with it inheritable. The two read ends lose that again below, so
    // the child holds no copy of them.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite;
    // Opened for reading and writing because it serves as standard input in both modes and,
    // without ReadOutput, as both outputs too.
    Handle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr));
    if (options.ReadOutput) {
        if (!::CreatePipe(outRead.Out(), outWrite.Out(), &inherit, 0) ||
            !::CreatePipe(errRead.Out(), errWrite.Out(), &inherit, 0))
            throw Error("Cannot start " + name + ": " + SystemMessage(::GetLastError()));
        ::SetHandleInformation(outRead.Get(), HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(errRead.Get(), HANDLE_FLAG_INHERIT, 0);
    }
    // A job that ends the browser and every process it starts when it is closed.
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (job.Get()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // The job handle closes on each way out of RunChild, a throw included, so this limit also
        // covers the ways out that do not terminate the job themselves.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    // The program's path comes first, as the child's argument 0. CreateProcessW may write into the
    // command line, hence the writable line.data() below.
    std::wstring line;
    AppendArgument(line, program.native());
    for (const std::string& argument : arguments)
        AppendArgument(line, Wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The three handles count only with this flag, and reach the child only because CreateProcessW
    // is told to inherit handles.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.Get();
    startup.hStdOutput = options.ReadOutput ? outWrite.Get() : nul.Get();
    startup.hStdError = options.ReadOutput ? errWrite.Get() : nul.Get();
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &info))
        throw Error("Cannot start " + name + ": " + SystemMessage(::GetLastError()));
    // The child is still suspended here. It must join the job before ResumeThread, or a process it
    // starts right away could be outside the job.
    Handle process(info.hProcess), thread(info.hThread);
    if (job.Get())
        ::AssignProcessToJobObject(job.Get(), process.Get());
    ::ResumeThread(thread.Get());
    // While this process holds a write end, PeekNamedPipe would not report the pipe as broken and
    // the reading would have no end.
    outWrite.Close();
    errWrite.Close();

    ChildResult result;
    const auto start = std::chrono::steady_clock::now();
    bool exited = false, outOpen = options.ReadOutput, errOpen = options.ReadOutput, tooLong = false;
    std::chrono::steady_clock::time_point exitedAt;
    // Called only after the process has ended; before that the system would answer STILL_ACTIVE.
    // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
    const auto exitCode = [&] {
        DWORD code = 0;
        ::GetExitCodeProcess(process.Get(), &code);
        return static_cast<int>(code);
    };
    for (;;) {
        // A wait of 0 only asks. The process has its own exit code by now, so the 1 passed to
        // TerminateJobObject goes to what remains in the job.
        if (!exited && ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) {
            exited = true;
            exitedAt = std::chrono::steady_clock::now();
            if (job.Get())
                ::TerminateJobObject(job.Get(), 1); // what it left behind holds no pipe open for long
        }
        if (exited && (!(outOpen || errOpen) || std::chrono::steady_clock::now() - exitedAt > kDrainLimit))
            break;
        if (!exited) {
            // At most one reason is taken, in this order, and KeepWaiting is asked only when
            // neither of the others holds.
            std::optional<ChildResult::End> ending;
            if (tooLong)
                ending = ChildResult::End::TooLong;
            else if (options.ReadOutput && std::chrono::steady_clock::now() - start > options.TimeLimit)
                ending = ChildResult::End::TimedOut;
            else if (options.KeepWaiting && !options.KeepWaiting())
                ending = ChildResult::End::Stopped;
            if (ending) {
                // TerminateProcess ends the child itself even when no job could be made. It
                // returns before the process is gone, so the wait must come before exitCode.
                if (job.Get())
                    ::TerminateJobObject(job.Get(), 1);
                ::TerminateProcess(process.Get(), 1);
                ::WaitForSingleObject(process.Get(), INFINITE);
                result.Ending = *ending;
                result.ExitCode = exitCode();
                return result;
            }
        }
        // Also runs in the round that saw the exit, since bytes written just before it are still
        // in the pipe.
        if (outOpen)
            outOpen = ReadSome(outRead.Get(), result.Out, kMaxChildOutBytes, tooLong);
        if (errOpen) {
            bool errTooLong = false;
            errOpen = ReadSome(errRead.Get(), result.Err, kMaxChildErrBytes, errTooLong);
        }
        // Sleeps on the process and not on the pipes: an exit wakes the loop at once, while new
        // output waits for up to one WaitInterval.
        if (!exited)
            ::WaitForSingleObject(process.Get(), static_cast<DWORD>(options.WaitInterval.count()));
    }
    result.Ending = tooLong ? ChildResult::End::TooLong : ChildResult::End::Exited;
    result.ExitCode = exitCode();
    return result;
}

std::string PathArgument(const std::filesystem::path& path) {
    // The inverse of Wide, through which RunChild passes each argument, so a path comes back as it
    // was.
    return Utf16ToUtf8(std::u16string(path.native().begin(), path.native().end()));
}

bool RunsAsAdministrator() {
    return false; // a Windows browser's sandbox starts for an administrator too
}

std::vector<std::filesystem::path> InstalledBrowsers() {
    const auto folder = [](const wchar_t* variable) -> std::filesystem::path {
        wchar_t value[MAX_PATH];
        const DWORD n = ::GetEnvironmentVariableW(variable, value, MAX_PATH);
        // The call returns 0 for a variable that is not set and the size needed when the buffer is
        // too small; both give an empty path, which the search below skips.
        return n > 0 && n < MAX_PATH ? std::filesystem::path(std::wstring(value, n)) : std::filesystem::path();
    };
    const std::filesystem::path roots[] = {folder(L"ProgramFiles(x86)"), folder(L"ProgramFiles"),
                                           folder(L"LOCALAPPDATA")};
    const wchar_t* programs[] = {L"Microsoft\\Edge\\Application\\msedge.exe",
                                 L"Google\\Chrome\\Application\\chrome.exe"};
    std::vector<std::filesystem::path> found;
    for (const wchar_t* program : programs) {
        for (const std::filesystem::path& root : roots) {
            if (root.empty())
                continue;
            // With an error code a folder that cannot be examined counts as not found instead of
            // throwing.
            std::error_code error;
            const std::filesystem::path candidate = root / program;
            if (std::filesystem::is_regular_file(candidate, error)) {
                found.push_back(candidate);
                // One hit per program is enough: an Edge found under the first root is not looked
                // for under the others.
                break;
            }
        }
    }
    return found;
}

} // namespace tw
