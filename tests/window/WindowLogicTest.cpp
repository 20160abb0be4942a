// The window logic headless, through a fake view: each row is a sequence of events (what the user,
// the timer, the tray or the run does) and the view calls it must give, in order.
#include "FakeView.hpp"
#include "TestPlatform.hpp"

#include "search/SearchRun.hpp"
#include "text/Collation.hpp"
#include "text/Error.hpp"
#include "window/WindowLogic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <utility>

namespace fs = std::filesystem;
using namespace tw;
using namespace tw::window;
using tw::window::testing::FakeView;
using tw::window::testing::Utf8;

namespace {

// The least a window needs to start, with a rule list so that tests can see whether the logic
// still holds its rules. The address is not fetched: the tests' runs go through the scripted
// runner in Window.
constexpr const char* kProfile = "[datevalidcol]\r\nvalidtitlecol=0\r\n"
                                 "[blockset]\r\nstartkey=<li>\r\nendkey=</li>\r\n"
                                 "dataurl=http://127.0.0.1/list?from=[FROMCITY]&to=[DESCITY]\r\n"
                                 "[columsrules]\r\nrulsnum=1\r\nruleformat=(\\d+)\\|(.*)\\|(.*)\r\n0=0|$1|(.*)\r\n";
// Held as a std::string so that it can be joined to the text of a logged call with +.
const std::string kSep(kSeparatorLine);

// The settings file in memory; it can refuse to be read or written.
class MemoryStore : public SettingsStore {
public:
    // Empty means that no settings file exists, which is different from a file without bytes.
    std::optional<std::string> bytes;
    // When set, each read throws this text as an Error and the bytes stay hidden.
    std::optional<std::string> readError;
    // When set, each write throws before the bytes are touched, so the old settings survive a
    // failed write.
    std::optional<std::string> writeError;
    // Counted before a possible throw, so a refused attempt is counted too. A test that expects 0
    // thus shows that the store was not even asked.
    int reads = 0;
    int writes = 0;
    std::optional<std::string> Read() override {
        ++reads;
        if (readError)
            throw Error(*readError);
        return bytes;
    }
    void Write(std::string_view newBytes) override {
        ++writes;
        if (writeError)
            throw Error(*writeError);
        bytes = std::string(newBytes);
    }
};

// A temporary program folder with the site profile (or without it).
class ProgramDir {
public:
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before a logic reads it. The extra text goes after the base profile and has to open a
    // section of its own, or its keys would fall into the last section above.
    explicit ProgramDir(bool withProfile, const std::string& extraProfile = "") : dir_("tw-window-") {
        if (withProfile)
            std::ofstream(dir_ / "function.ini", std::ios::binary) << kProfile << extraProfile;
    }
    const fs::path& Path() const { return dir_.Path(); }

private:
    tw::testing::TempDir dir_;
};

// The logic over a fake view, a store in memory, a scripted run and a recording push.
struct Window {
    // The logic is made in the body, when all members exist, because it refers to the view and its
    // callbacks capture this. For the same reason the logic is the last member: it is destroyed
    // first, while the view and the recorders are still alive.
    explicit Window(bool withProfile = true, std::optional<std::string> settings = std::nullopt,
                    const std::string& extraProfile = "")
        : dir(withProfile, extraProfile) {
        MakeLogic(std::move(settings));
    }
    // Called a second time it plays a restart: the logic and the store are new, while the program
    // folder and the files in it, the view, the counters and the planned push outcomes carry over.
    // Settings are not carried over, so the new store is empty unless some are passed.
    void MakeLogic(std::optional<std::string> settings = std::nullopt) {
        auto memory = std::make_unique<MemoryStore>();
        memory->bytes = std::move(settings);
        // The plain pointer is taken before the ownership moves into the setup; it lets a test
        // look into the store that the logic uses, and a restart points it to the new one.
        store = memory.get();
        WindowSetup setup;
        setup.Files = WindowFilesFor(dir.Path());
        setup.Title = u"Ticketwatch";
        // Stands in for the search engine. The run is counted before the script is called, so a
        // run that throws counts as well.
        setup.Run = [this](const SiteProfile& profile, const RunInputs& inputs, SearchHost& host) {
            ++runs;
            if (script)
                return script(profile, inputs, host);
            // Without a script a run succeeds with no hits: it clears the results and leaves one
            // separator line.
            host.ClearResults();
            host.InsertResultAtTop(kSeparatorLine);
            return 0;
        };
        setup.Store = std::move(memory);
        // Pushes are recorded in the view's log as well, so that their place among the view calls
        // is checked. Outcomes are taken by number: with two planned outcomes the third push finds
        // none left and gets the default one.
        setup.Push = [this](const SiteProfile&, const PushRequest& request, const std::function<bool()>&) {
            pushes.push_back(request);
            view.log.push_back("Push " + request.Url);
            return pushes.size() <= pushOutcomes.size() ? pushOutcomes[pushes.size() - 1] : PushOutcome{};
        };
        // Clock and random source read the members at each call, so a test can change them after
        // the logic is made.
        setup.Now = [this] { return now; };
        setup.Random = [this] { return random; };
        logic = std::make_unique<WindowLogic>(std::move(setup), view);
    }
    // The user types into an edit box, or clicks the check box.
    void Type(Control box, std::u16string text) { view.texts[box] = std::move(text); }
    // The state is set before the handler is called, as with a real check box that has already
    // changed when its click arrives. Nothing is logged for it, so a SetChecked in the log comes
    // from the logic itself.
    void Click(bool check) {
        view.checked = check;
        logic->CheckBoxAutoClicked();
    }
    // Starts and forgets what the show sequence logged.
    Window& Started() {
        // Start also runs the settings load; its calls are wiped so that a test's expected log
        // begins with its own first event.
        EXPECT_TRUE(logic->Start());
        view.log.clear();
        return *this;
    }

    ProgramDir dir;
    FakeView view;
    MemoryStore* store = nullptr;
    SearchRunner script;
    int runs = 0;
    std::vector<PushRequest> pushes;
    std::vector<PushOutcome> pushOutcomes; // by push; a push past them is sent
    // A fixed time, so that no result depends on when the tests run.
    std::int64_t now = 1'800'000'000;
    // The middle of the range, where the timer's jitter adds nothing: with jitter=20 a draw of
    // 0.75 gives +10 %, and 0.5 gives 0 %.
    double random = 0.5;
    std::unique_ptr<WindowLogic> logic;
};

using Calls = std::vector<std::string>;

// One scenario: the events are run against a started window, and the calls are the whole log they
// must leave.
struct Row {
    const char* name;
    std::function<void(Window&)> events;
    Calls calls;
};

// Each row gets a new window, so no timer state, script or text leaks from one row to the next.
// The logs are compared as a whole, so an extra call, a missing one or a changed order fails the
// row.
void RunRows(const std::vector<Row>& rows, std::optional<std::string> settings = std::nullopt) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window w(true, settings);
        w.Started();
        row.events(w);
        EXPECT_EQ(w.view.log, row.calls);
    }
}

} // namespace

// ---- search triggers ----------------------------------------------------------------------------

TEST(WindowLogicTest, AutoSearchSwitch) {
    // Types the interval and then checks the box; the text has to be there first because the
    // handler reads it at the click.
    auto checkWith = [](std::u16string interval) {
        return [interval](Window& w) {
            w.Type(Control::Edit_Time_Interval, interval);
            w.Click(true);
        };
    };
    const Calls on7 = {"SetTimerInterval 7000", "SetTimerEnabled 1", "SetEnabled Edit_Time_Interval 0"};
    // The steps that switch off appear twice: SetChecked 0 runs the check box's handler again,
    // nested in the first call, and after the message the outer handler switches off once more.
    // Dropping either pair changes what is true while the message is open or after it.
    const Calls refused = {"SetChecked 0",
                           "SetTimerEnabled 0",
                           "SetEnabled Edit_Time_Interval 1",
                           "SetFocus Edit_Time_Interval",
                           "ShowMessage Ticketwatch 不是数字",
                           "SetTimerEnabled 0",
                           "SetEnabled Edit_Time_Interval 1"};
    // The text passes the digit check but does not fit an int, so the conversion throws. The
    // report is the only call: no timer or enable step is reached.
    auto tooBig = [](const char* text) {
        return Calls{std::string("ShowError Ticketwatch '") + text + "' is not a valid integer value."};
    };
    // The digit check comes before the conversion, so a sign, a point or a single blank beside
    // digits is refused, while a box of nothing but blanks counts as empty and gets 60. Seconds
    // become milliseconds in 32 bits: 4294967 gives 4294967000, and larger values are held at
    // 4294967295 instead of wrapping around.
    RunRows({
        {"007", checkWith(u"007"), on7},
        {"leading zeros",
         checkWith(u"0000000000120"),
         {"SetTimerInterval 120000", "SetTimerEnabled 1", "SetEnabled Edit_Time_Interval 0"}},
        {"0 is on without ticks",
         checkWith(u"0"),
         {"SetTimerInterval 0", "SetTimerEnabled 1", "SetEnabled Edit_Time_Interval 0"}},
        {"empty becomes 60",
         checkWith(u""),
         {"SetText Edit_Time_Interval 60", "SetTimerInterval 60000", "SetTimerEnabled 1",
          "SetEnabled Edit_Time_Interval 0"}},
        {"blanks become 60",
         checkWith(u"  "),
         {"SetText Edit_Time_Interval 60", "SetTimerInterval 60000", "SetTimerEnabled 1",
          "SetEnabled Edit_Time_Interval 0"}},
        {"blank before", checkWith(u" 30"), refused},
        {"blank after", checkWith(u"30 "), refused},
        {"minus", checkWith(u"-5"), refused},
        {"decimal point", checkWith(u"1.5"), refused},
        {"full-width digit", checkWith(u"３"), refused},
        {"letters", checkWith(u"abc"), refused},
        {"largest exact",
         checkWith(u"4294967"),
         {"SetTimerInterval 4294967000", "SetTimerEnabled 1", "SetEnabled Edit_Time_Interval 0"}},
        {"held at the largest interval",
         checkWith(u"2147483647"),
         {"SetTimerInterval 4294967295", "SetTimerEnabled 1", "SetEnabled Edit_Time_Interval 0"}},
        // The box stays checked, the timer off and the interval box enabled.
        {"past int", checkWith(u"2147483648"), tooBig("2147483648")},
        {"past uint", checkWith(u"4294967296"), tooBig("4294967296")},
        {"unchecking switches off",
         [&](Window& w) {
             // Switched on first, so that unchecking has a running timer to stop; the log
             // therefore holds both halves.
             checkWith(u"007")(w);
             w.Click(false);
         },
         {"SetTimerInterval 7000", "SetTimerEnabled 1", "SetEnabled Edit_Time_Interval 0", "SetTimerEnabled 0",
          "SetEnabled Edit_Time_Interval 1"}},
        // The nested handler has switched the timer off before the message is open: no tick meets it.
        {"no tick while the message is open",
         [&](Window& w) {
             // The fake runs this hook while a dialog is open, so the check sees the state at that
             // moment and not the one after the handler's last steps.
             w.view.duringDialog = [&w] { EXPECT_FALSE(w.view.timerOn); };
             checkWith(u"x")(w);
         },
         refused},
    });
}

TEST(WindowLogicTest, SearchRuns) {
    auto failing = [](auto error) {
        return [error](Window& w) {
            w.script = [error](const SiteProfile&, const RunInputs&, SearchHost&) -> int { throw error; };
            w.logic->BtnSearchClick();
        };
    };
    const Calls failed = {"SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1",
                          "ShowError Ticketwatch HTTP/1.1 404 Not Found."};
    RunRows({
        {"a run",
         [](Window& w) { w.logic->BtnSearchClick(); },
         {"SetEnabled BtnSearch 0", "ClearResults", "InsertResultAtTop " + kSep, "SetFocus Memo1",
          "SetEnabled BtnSearch 1"}},
        {"a run by the timer",
         [](Window& w) { w.logic->TimerTick(); },
         {"SetEnabled BtnSearch 0", "ClearResults", "InsertResultAtTop " + kSep, "SetFocus Memo1",
          "SetEnabled BtnSearch 1"}},
        // The focus stays; the button is enabled before the report.
        {"a failed run", failing(Error("HTTP/1.1 404 Not Found")), failed},
        {"out of memory",
         failing(std::bad_alloc()),
         {"SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1", "ShowError Ticketwatch Out of memory."}},
        {"an error of no known type",
         failing(42),
         {"SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1", "ShowError Ticketwatch Unknown error."}},
        {"a stopped run is not reported", failing(RunStopped()), {"SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1"}},
        // A second press and a tick during the run meet the disabled button.
        {"one run at a time",
         [](Window& w) {
             w.script = [&w](const SiteProfile&, const RunInputs&, SearchHost& host) {
                 w.view.onEvents = [&w] {
                     w.logic->BtnSearchClick();
                     w.logic->TimerTick();
                 };
                 host.ProcessEvents();
                 w.view.onEvents = nullptr;
                 return 0;
             };
             w.logic->BtnSearchClick();
             EXPECT_EQ(w.runs, 1);
             w.script = nullptr;
             w.logic->TimerTick();
             EXPECT_EQ(w.runs, 2);
         },
         {"SetEnabled BtnSearch 0", "SetFocus Memo1", "SetEnabled BtnSearch 1", "SetEnabled BtnSearch 0",
          "ClearResults", "InsertResultAtTop " + kSep, "SetFocus Memo1", "SetEnabled BtnSearch 1"}},
        // While the report of a failed automatic search is open the timer ticks on and each tick
        // starts a search: one that fails again opens no second report, its failure is a note in
        // the list. Once the report is closed the next failure is reported again.
        {"error reports do not stack",
         [&](Window& w) {
             w.view.duringDialog = [&w, open = false]() mutable {
                 if (std::exchange(open, true))
                     return; // a report inside the open one
                 w.logic->TimerTick();
                 ASSERT_EQ(w.runs, 2) << "a tick started no search while a report was open";
             };
             failing(Error("HTTP/1.1 404 Not Found"))(w);
             w.view.duringDialog = nullptr;
             w.logic->TimerTick();
             EXPECT_EQ(w.runs, 3);
         },
         {"SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1", "ShowError Ticketwatch HTTP/1.1 404 Not Found.",
          "SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1",
          "InsertResultsBelowTop 提示：搜索已连续失败2次：HTTP/1.1 404 Not Found", "SetEnabled BtnSearch 0",
          "SetEnabled BtnSearch 1", "ShowError Ticketwatch HTTP/1.1 404 Not Found."}},
    });
}

// The host reads the departure and keywords afresh and the destination and date boxes once.
TEST(WindowLogicTest, HostReadsControls) {
    Window w;
    w.Started();
    w.Type(Control::Edit_From, u"北京");
    w.Type(Control::Edit_Dest, u"上海|广州");
    w.Type(Control::Edit_Date, u"2-5");
    // Of the two empty lines at the end one is dropped: the host gives kw and one empty line. A
    // single trailing empty line is thus not taken for a keyword.
    w.view.lines[Control::Memo2] = {u"kw", u"", u""};
    RunInputs seen;
    std::vector<std::string> departures;
    std::vector<StringList> keywords;
    w.script = [&](const SiteProfile&, const RunInputs& inputs, SearchHost& host) {
        seen = inputs;
        departures.push_back(host.DepartureText());
        keywords.push_back(host.KeywordLines());
        // The boxes change in the middle of the run. The second reading must show the new
        // departure, with its leading blank kept, and no keywords.
        w.view.onEvents = [&] {
            w.Type(Control::Edit_From, u" 天津");
            w.view.lines[Control::Memo2].clear();
        };
        // True means that the run may go on; it turns false once a close has been asked for.
        EXPECT_TRUE(host.ProcessEvents());
        departures.push_back(host.DepartureText());
        keywords.push_back(host.KeywordLines());
        // The run writes its line break as CR LF, and the view receives a plain LF.
        host.AppendResult("a\r\nb");
        host.AnnounceHits("票", "有1张票");
        return 1;
    };
    w.logic->BtnSearchClick();
    EXPECT_EQ(seen.DestinationText, "上海|广州");
    EXPECT_EQ(seen.DateText, "2-5");
    EXPECT_EQ(departures, (std::vector<std::string>{"北京", " 天津"}));
    EXPECT_EQ(keywords, (std::vector<StringList>{{"kw", ""}, {}}));
    EXPECT_EQ(w.view.log, (Calls{"SetEnabled BtnSearch 0", "AppendResult a\nb", "ShowBalloon 票 有1张票 3000",
                                 "SetFocus Memo1", "SetEnabled BtnSearch 1"}));
}

// A keyword edited during a run counts from the next block on; the settings load, which sets the
// keyword list itself, moves the keyword revision too.
TEST(WindowLogicTest, KeywordEditsDuringARunCountFromTheNextBlock) {
    Window w(true, "北京\r\n上海\r\n2-5\r\n0\r\n60\r\nx1\r\n");
    // Taken before Start, since the settings load inside it must move the revision. The loaded
    // keyword x1 is what rejects the third block if the edit below has no effect.
    const std::uint64_t unloaded = w.logic->KeywordRevision();
    w.Started();
    EXPECT_NE(w.logic->KeywordRevision(), unloaded);
    EXPECT_EQ(w.view.lines[Control::Memo2], (std::vector<std::u16string>{u"x1"}));

    // Answers every address with the same page of three blocks. Each block has a title line, an
    // address line and the address with a 1 before it, so a keyword such as u2 matches exactly one
    // block.
    class OnePage : public PageFetcher {
    public:
        std::string Fetch(const std::string&) override {
            std::string page;
            for (const char* url : {"u1", "u2", "x1"})
                page += std::string("<li>\n北京-上海 2-5\n") + url + "\n1" + url + "\n</li>\n";
            return page;
        }
    };
    // Runs the real search over the fake page, with a profile built here in place of the window's.
    // That way the engine's own use of the keyword list is tested and not a scripted copy of it.
    w.script = [&](const SiteProfile&, const RunInputs& inputs, SearchHost& host) {
        SiteProfile profile;
        profile.TitleColumn = 0;
        profile.UrlColumn = 1;
        profile.PhoneColumn = 2;
        profile.StartKey = u"<li>";
        profile.EndKey = u"</li>";
        profile.DataUrl = u"/[DESCITY]";
        // Splits a rule such as 1|$1|(.*) into three parts: the number 1, the text $1 and the
        // pattern (.*). The middle part may not contain a bar, or the split would move.
        profile.RuleFormat = u"^(\\d+)\\|([^|]*)\\|(.*)$";
        profile.ColumnRules = RuleList(3, {{0, "1|$1|(.*)"}, {1, "2|$1|(.*)"}, {2, "3|$1|(.*)"}});
        const CodePage cp = CodePage::Utf8();
        OnePage fetcher;
        return RunSearch(profile, inputs, host, fetcher, cp, Collation("zh_CN", cp));
    };
    // Once the first block is a hit, the user replaces the list: "u2" rejects the second block, and
    // "x1" no longer rejects the third.
    bool edited = false;
    // Called whenever the run lets events through, so it has to wait for the right moment: it acts
    // once, after the first block has been written as a hit and before the run is over.
    w.view.onEvents = [&] {
        const auto& results = w.view.lines[Control::Memo1];
        if (edited || std::find(results.begin(), results.end(), u"北京-上海 2-5\nu1\n1u1") == results.end())
            return;
        edited = true;
        w.view.lines[Control::Memo2] = {u"u2", u""};
        // Assigning to the fake's lines informs no one, so the edit is reported by hand as a real
        // view would do. Without the report the revision would not tell the run of a new list.
        w.logic->KeywordsEdited();
    };
    w.logic->BtnSearchClick();
    // Guards the test itself: if the first hit never appeared, the edit would not have happened
    // and the result below would prove nothing.
    EXPECT_TRUE(edited);
    // Widened character by character, which is right only because the separator is plain ASCII.
    const std::u16string sep(kSeparatorLine.begin(), kSeparatorLine.end());
    // Block u1 was judged by the loaded list, u2 by the new one, which rejects it, and x1 is a hit
    // although the loaded list would have rejected it. One separator opens the list and one
    // follows each hit.
    EXPECT_EQ(w.view.lines[Control::Memo1],
              (std::vector<std::u16string>{sep, u"北京-上海 2-5\nu1\n1u1", sep, u"北京-上海 2-5\nx1\n1x1", sep}));
}

// ---- hit announcement, hiding and restoring -----------------------------------------------------

TEST(WindowLogicTest, Announcement) {
    // Runs the same search twice and then checks that the logic keeps the hint at full length,
    // also where the balloon itself was given a shortened text.
    auto hits = [](bool tray, std::string hint) {
        return [tray, hint](Window& w) {
            w.view.trayAvailable = tray;
            w.script = [hint](const SiteProfile&, const RunInputs&, SearchHost& host) {
                host.AnnounceHits("票", hint);
                return 2;
            };
            w.logic->BtnSearchClick();
            w.logic->BtnSearchClick();
            EXPECT_EQ(Utf8(w.logic->BalloonHint()), hint);
        };
    };
    // 309 bytes in UTF-8: 3 for the first character, 300 digits and 6 for the last two. The cut at
    // 255 leaves the first character and 252 digits, so it falls between digits and substr gives
    // the exact text.
    const std::string longHint = "有" + std::string(300, '9') + "张票";
    RunRows({
        // Two runs with the same count announce twice.
        {"tray",
         hits(true, "有2张票"),
         {"SetEnabled BtnSearch 0", "ShowBalloon 票 有2张票 3000", "SetFocus Memo1", "SetEnabled BtnSearch 1",
          "SetEnabled BtnSearch 0", "ShowBalloon 票 有2张票 3000", "SetFocus Memo1", "SetEnabled BtnSearch 1"}},
        {"no tray: the notification service",
         hits(false, "有2张票"),
         {"SetEnabled BtnSearch 0", "Notify 票 有2张票 3000", "SetFocus Memo1", "SetEnabled BtnSearch 1",
          "SetEnabled BtnSearch 0", "Notify 票 有2张票 3000", "SetFocus Memo1", "SetEnabled BtnSearch 1"}},
        // The shell takes at most 255 bytes of balloon text: 有 is three of them in UTF-8.
        {"balloon text cut to 255 bytes",
         hits(true, longHint),
         {"SetEnabled BtnSearch 0", "ShowBalloon 票 " + longHint.substr(0, 255) + " 3000", "SetFocus Memo1",
          "SetEnabled BtnSearch 1", "SetEnabled BtnSearch 0", "ShowBalloon 票 " + longHint.substr(0, 255) + " 3000",
          "SetFocus Memo1", "SetEnabled BtnSearch 1"}},
    });
}

TEST(WindowLogicTest, HidingAndRestoring) {
    // Sets the view's state before the event, because the logic asks the view whether it is still
    // minimized and does not rely on the event alone.
    auto minimize = [](bool tray) {
        return [tray](Window& w) {
            w.view.trayAvailable = tray;
            w.view.minimized = true;
            w.logic->WindowMinimized();
        };
    };
    // The window may be hidden only when a tray icon can bring it back; without one, hiding would
    // leave the user no way to reach it. While a dialog is open, hide and restore apply to both,
    // and the dialog is raised after the window so that it ends up on top.
    RunRows({
        {"minimized with a tray: hidden", minimize(true), {"HideWindow"}},
        {"minimized without a tray: stays on the taskbar", minimize(false), {}},
        {"a state change that is no longer a minimize",
         [](Window& w) {
             // The event can arrive late, when the window is already up again; acting on it would
             // hide a window the user has just restored.
             w.view.minimized = false;
             w.logic->WindowMinimized();
         },
         {}},
        {"tray click restores",
         [&](Window& w) {
             minimize(true)(w);
             w.logic->TrayIcon1Click();
         },
         {"HideWindow", "RestoreWindow"}},
        // The tray's click arrives through a message box's event loop too.
        {"tray click during an error report",
         [](Window& w) {
             // The hook clicks the tray while the report is still open, so the restore calls stand
             // after ShowError in the log.
             w.view.duringDialog = [&w] { w.logic->TrayIcon1Click(); };
             w.script = [](const SiteProfile&, const RunInputs&, SearchHost&) -> int { throw Error("x"); };
             w.logic->BtnSearchClick();
         },
         {"SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1", "ShowError Ticketwatch x.", "RestoreWindow",
          "RaiseDialog"}},
        // A report open while the window is minimized goes with it and comes back on top of it; a
        // second start for the folder brings both back too.
        {"minimized during an error report, then the tray click",
         [&](Window& w) {
             w.view.duringDialog = [&] {
                 minimize(true)(w);
                 w.logic->TrayIcon1Click();
             };
             w.script = [](const SiteProfile&, const RunInputs&, SearchHost&) -> int { throw Error("x"); };
             w.logic->BtnSearchClick();
             w.logic->TrayIcon1Click(); // the report is closed: nothing to raise
         },
         {"SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1", "ShowError Ticketwatch x.", "HideWindow", "HideDialog",
          "RestoreWindow", "RaiseDialog", "RestoreWindow"}},
        {"another start during the message of the check box",
         [&](Window& w) {
             w.view.texts[Control::Edit_Time_Interval] = u"x";
             w.view.checked = true;
             w.view.duringDialog = [&] {
                 // Drops the calls made before the message opened; those are covered by the rows
                 // of the check box.
                 w.view.log.clear();
                 w.logic->AnotherStart();
             };
             w.logic->CheckBoxAutoClicked();
             // After the message closes the handler logs its last switch-off steps, which are cut
             // here. If fewer than two calls had been logged, resize would add empty entries and
             // the comparison would still fail.
             w.view.log.resize(2);
         },
         {"RestoreWindow", "RaiseDialog"}},
    });
    // A show sequence stopped by the settings file installs no hiding: minimizing leaves the window.
    Window w(true, "a\r\n");
    // One line is too short for a settings file, so the load reports an error. Start still gives
    // true: the window stays open and usable, only without hiding.
    EXPECT_TRUE(w.logic->Start());
    EXPECT_FALSE(w.logic->HidesOnMinimize());
    w.view.log.clear();
    // A tray is present here, so the empty log can only come from the hiding that was not
    // installed.
    minimize(true)(w);
    EXPECT_EQ(w.view.log, Calls{});
}

// ---- result links -------------------------------------------------------------------------------

TEST(WindowLogicTest, ResultLinks) {
    struct LinkRow {
        std::u16string line;
        std::string opened; // empty: nothing
    };
    const LinkRow rows[] = {
        {u"详情 http://site.test/item/1", "http://site.test/item/1"},
        {u"http://site.test/1 电话 123", "http://site.test/1 电话 123"},
        {u"a http://one.test/ b http://two.test/", "http://one.test/ b http://two.test/"},
        {u"HTTP://site.test/", ""},
        {u"https://site.test/", ""},
        {u"see http://", "http://"},
        {u"--------------------------------", ""},
        {u"", ""},
        // Exactly as it stands: no check that it is a URL, no encoding.
        {u"http://[bad", "http://[bad"},
        {u"x http://例子.测试/a b?c=%41&d=\"e\"", "http://例子.测试/a b?c=%41&d=\"e\""},
    };
    for (const LinkRow& row : rows) {
        SCOPED_TRACE(Utf8(row.line));
        Window w;
        w.Started();
        w.logic->Memo1DblClick(row.line);
        // A line without an address must give no call at all, not a call with an empty address.
        EXPECT_EQ(w.view.log, row.opened.empty() ? Calls{} : Calls{"OpenAddress " + row.opened});
    }
}

// ---- show and close -----------------------------------------------------------------------------

TEST(WindowLogicTest, ShowSequence) {
    // The settings are the raw bytes of the file, in the order departure, destinations, dates,
    // flag, interval and then keywords. No value means no file, which is not an error.
    struct ShowRow {
        const char* name;
        std::optional<std::string> settings;
        Calls calls;
        bool hidesOnMinimize;
    };
    // The interval line is read before the flag line: a file of three lines fails at index 4 and
    // not 3, and a bad flag is reported after the interval was set. Checking the box runs its
    // handler, and the load then sets the timer by itself, so SetTimerEnabled appears twice. That
    // last step follows the box and not the flag: where the handler has unchecked it, the timer
    // ends off.
    const ShowRow rows[] = {
        {"no settings file", std::nullopt, {}, true},
        {"settings restored",
         "北京\r\n上海|广州\r\n2-5|2-6\r\n1\r\n120\r\n1380000\r\n",
         {"SetText Edit_From 北京", "SetText Edit_Dest 上海|广州", "SetText Edit_Date 2-5|2-6",
          "SetText Edit_Time_Interval 120", "SetChecked 1", "SetTimerInterval 120000", "SetTimerEnabled 1",
          "SetEnabled Edit_Time_Interval 0", "SetTimerEnabled 1", "SetLines Memo2 1380000"},
         true},
        {"flag off",
         "a\r\nb\r\nc\r\n0\r\nabc\r\nkw\r\n",
         {"SetText Edit_From a", "SetText Edit_Dest b", "SetText Edit_Date c", "SetText Edit_Time_Interval abc",
          "SetTimerEnabled 0", "SetLines Memo2 kw"},
         true},
        // Not an error of the load: the message comes before the window is on screen.
        {"flag on, interval no number",
         "a\r\nb\r\nc\r\n1\r\nabc\r\nkw\r\n",
         {"SetText Edit_From a", "SetText Edit_Dest b", "SetText Edit_Date c", "SetText Edit_Time_Interval abc",
          "SetChecked 1", "SetChecked 0", "SetTimerEnabled 0", "SetEnabled Edit_Time_Interval 1",
          "SetFocus Edit_Time_Interval", "ShowMessage Ticketwatch 不是数字", "SetTimerEnabled 0",
          "SetEnabled Edit_Time_Interval 1", "SetTimerEnabled 0", "SetLines Memo2 kw"},
         true},
        {"flag on, empty interval",
         "a\r\nb\r\nc\r\n1\r\n\r\n",
         {"SetText Edit_From a", "SetText Edit_Dest b", "SetText Edit_Date c", "SetText Edit_Time_Interval ",
          "SetChecked 1", "SetText Edit_Time_Interval 60", "SetTimerInterval 60000", "SetTimerEnabled 1",
          "SetEnabled Edit_Time_Interval 0", "SetTimerEnabled 1", "SetLines Memo2 "},
         true},
        {"three lines",
         "a\r\nb\r\nc\r\n",
         {"SetText Edit_From a", "SetText Edit_Dest b", "SetText Edit_Date c",
          "ShowError Ticketwatch List index out of bounds (4)"},
         false},
        {"flag not a number",
         "a\r\nb\r\nc\r\nyes\r\n30\r\nkw\r\n",
         {"SetText Edit_From a", "SetText Edit_Dest b", "SetText Edit_Date c", "SetText Edit_Time_Interval 30",
          "ShowError Ticketwatch 'yes' is not a valid integer value."},
         false},
        // The error arises inside the check box's handler: the box stays checked, no keywords.
        {"interval past int with flag on",
         "a\r\nb\r\nc\r\n1\r\n2147483648\r\nkw\r\n",
         {"SetText Edit_From a", "SetText Edit_Dest b", "SetText Edit_Date c", "SetText Edit_Time_Interval 2147483648",
          "SetChecked 1", "ShowError Ticketwatch '2147483648' is not a valid integer value."},
         false},
        {"byte-order mark skipped",
         "\xEF\xBB\xBF"
         "a\r\nb\r\nc\r\n0\r\n9\r\n",
         {"SetText Edit_From a", "SetText Edit_Dest b", "SetText Edit_Date c", "SetText Edit_Time_Interval 9",
          "SetTimerEnabled 0", "SetLines Memo2 "},
         true},
    };
    for (const ShowRow& row : rows) {
        SCOPED_TRACE(row.name);
        Window w(true, row.settings);
        // True in every row, also after a failed load: broken settings cost the user the remaining
        // fields, not the program.
        EXPECT_TRUE(w.logic->Start());
        EXPECT_EQ(w.view.log, row.calls);
        EXPECT_EQ(w.logic->HidesOnMinimize(), row.hidesOnMinimize);
        EXPECT_EQ(w.logic->Life(), WindowLife::Idle);
        EXPECT_EQ(w.runs, 0); // the first automatic search comes one interval later
    }
}

// The profile is checked before the settings are read, and a start that fails here never writes
// them either. Otherwise the empty boxes of a window that was never filled would replace the
// user's saved values.
TEST(WindowLogicTest, MissingProfileLeavesSettingsAlone) {
    Window w(false, "a\r\nb\r\nc\r\n1\r\n5\r\n");
    EXPECT_FALSE(w.logic->Start());
    EXPECT_EQ(w.view.log, Calls{"ShowError Ticketwatch 核心文件(function.ini)没有找到！程序退出！"});
    EXPECT_EQ(w.logic->Life(), WindowLife::Ended);
    // The logic has already ended, so the close is granted at once and without a write; the later
    // click and tick must start nothing.
    EXPECT_TRUE(w.logic->RequestClose());
    w.logic->BtnSearchClick();
    w.logic->TimerTick();
    EXPECT_EQ(w.store->reads, 0);
    EXPECT_EQ(w.store->writes, 0);
    EXPECT_EQ(w.runs, 0);
}

TEST(WindowLogicTest, SettingsReadError) {
    Window w;
    // Set after the logic was made and still in time, because the store is first read in Start.
    w.store->readError = "Cannot open file \"/p/config.dat\". Permission denied";
    EXPECT_TRUE(w.logic->Start());
    EXPECT_EQ(w.view.log, Calls{"ShowError Ticketwatch Cannot open file \"/p/config.dat\". Permission denied."});
    // Treated like a file that breaks off in the middle: the window stays, but minimizing will not
    // hide it.
    EXPECT_FALSE(w.logic->HidesOnMinimize());
}

TEST(WindowLogicTest, CloseWritesSettingsAndLetsGo) {
    Window w;
    w.Started();
    w.Type(Control::Edit_From, u"北京");
    w.Type(Control::Edit_Dest, u"上海|广州");
    w.Type(Control::Edit_Date, u"2-5|2-6");
    w.Type(Control::Edit_Time_Interval, u"120");
    // One trailing empty line is dropped and the empty line between a and b is kept, so the file
    // ends with a, an empty line and b. The flag is written as 0 because the box was never
    // checked.
    w.view.lines[Control::Memo2] = {u"a", u"", u"b", u""};
    EXPECT_TRUE(w.logic->RequestClose());
    EXPECT_EQ(w.store->bytes, "北京\r\n上海|广州\r\n2-5|2-6\r\n0\r\n120\r\na\r\n\r\nb\r\n");
    // The timer is stopped before the window is released, so no tick can reach a window that is
    // gone.
    EXPECT_EQ(w.view.log, (Calls{"SetTimerEnabled 0", "WindowReleased"}));
    EXPECT_EQ(w.logic->Life(), WindowLife::Ended);
    // The rule lists are given up once the window ends; none of the three may still hold a value.
    EXPECT_FALSE(w.logic->Profile().ColumnRules || w.logic->Profile().ValueReplaceRules ||
                 w.logic->Profile().ExcludeRules);
    w.logic->TimerTick();
    EXPECT_EQ(w.runs, 0);
}

// Each attempt shows the error and the window stays; a later close tries again.
TEST(WindowLogicTest, UnwritableSettingsAbandonTheClose) {
    Window w;
    w.Started();
    w.store->writeError = "Cannot create file \"/p/config.dat\". Permission denied";
    // Two attempts show that the first failure leaves no half-closed state: the rules are still
    // loaded and the logic is idle, so searching goes on and the next close is a full one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(w.logic->RequestClose());
        EXPECT_TRUE(w.logic->Profile().ColumnRules.has_value());
        EXPECT_EQ(w.logic->Life(), WindowLife::Idle);
    }
    // Only the two reports are logged. The timer is not switched off, since a close that is
    // abandoned must leave the automatic search as it was.
    EXPECT_EQ(w.view.log, (Calls{"ShowError Ticketwatch Cannot create file \"/p/config.dat\". Permission denied.",
                                 "ShowError Ticketwatch Cannot create file \"/p/config.dat\". Permission denied."}));
    w.store->writeError.reset();
    EXPECT_TRUE(w.logic->RequestClose());
}

// A close during a run writes the settings at once; the run is told to stop at its next line and
// reads whole rule lists until it returns; then the window is let go, and nothing starts any more.
TEST(WindowLogicTest, CloseDuringRun) {
    // A run may obey the stop by throwing RunStopped or ignore it and return normally; the window
    // has to be released in both cases, and only after the run is over.
    for (const bool runHeedsStop : {true, false}) {
        SCOPED_TRACE(runHeedsStop ? "stops at the next line" : "goes on to its end");
        Window w;
        w.Started();
        w.Type(Control::Edit_From, u"北京");
        int linesAfterClose = 0;
        w.script = [&](const SiteProfile& profile, const RunInputs&, SearchHost& host) {
            w.view.onEvents = [&] {
                w.view.onEvents = nullptr;
                // False because the window cannot go while the run still uses the logic. The
                // second request changes nothing: the store is written once in all, as checked
                // below.
                EXPECT_FALSE(w.logic->RequestClose());
                EXPECT_FALSE(w.logic->RequestClose()); // already closing
            };
            for (int line = 0; line < 5; ++line) {
                // The close happens inside the first call, so that call already gives false. A run
                // that ignores it sees false five times, which is the 5 expected in
                // linesAfterClose.
                if (!host.ProcessEvents()) {
                    EXPECT_EQ(w.store->bytes, "北京\r\n\r\n\r\n0\r\n\r\n");
                    // The run holds a reference to the profile, so its rules may not be dropped
                    // before it returns, although the close has been accepted.
                    EXPECT_TRUE(profile.ColumnRules.has_value());
                    EXPECT_EQ(w.logic->Life(), WindowLife::ClosingAfterRun);
                    if (runHeedsStop)
                        throw RunStopped();
                    ++linesAfterClose;
                }
            }
            return 1;
        };
        w.logic->BtnSearchClick();
        EXPECT_EQ(linesAfterClose, runHeedsStop ? 0 : 5);
        // The close itself stops the timer and hides the window. After the run the button is
        // enabled as usual, and the release follows as the last step. Only a run that returns
        // normally also sets the focus.
        Calls calls{"SetEnabled BtnSearch 0", "SetTimerEnabled 0", "HideWindow"};
        if (!runHeedsStop)
            calls.push_back("SetFocus Memo1");
        calls.insert(calls.end(), {"SetEnabled BtnSearch 1", "HideWindow", "WindowReleased"});
        EXPECT_EQ(w.view.log, calls);
        EXPECT_EQ(w.store->writes, 1);
        EXPECT_FALSE(w.logic->Profile().ColumnRules);
        w.logic->TimerTick();
        w.logic->TrayIcon1Click();
        EXPECT_EQ(w.runs, 1);
        // With the run over nothing is pending, so the request is now granted, and it is not
        // written a second time.
        EXPECT_TRUE(w.logic->RequestClose());
    }
}

// ---- alerts ---------------------------------------------------------------------------------------

namespace {

// A run that writes the hits 'ids' (address http://x/<id>, telephone 13<id>) as the engine does and
// announces them.
SearchRunner HitsRun(std::vector<int> ids) {
    return [ids](const SiteProfile&, const RunInputs&, SearchHost& host) {
        for (int id : ids) {
            const std::string n = std::to_string(id);
            host.AppendHit("hit " + n + "\r\nhttp://x/" + n, "http://x/" + n, "13" + n, "title " + n);
            host.AppendResult(kSeparatorLine);
        }
        if (!ids.empty())
            host.AnnounceHits("票", "有" + std::to_string(ids.size()) + "张票");
        return static_cast<int>(ids.size());
    };
}

// Puts the calls of a run between disabling and enabling the button, the frame that every run
// shares.
Calls RunCalls(const std::vector<std::string>& inside) {
    Calls calls = {"SetEnabled BtnSearch 0"};
    calls.insert(calls.end(), inside.begin(), inside.end());
    calls.push_back("SetEnabled BtnSearch 1");
    return calls;
}

} // namespace

// With newonly=1 the logic compares each hit with those it has seen: the runs {1, 2}, {3, 1, 2}
// and {1} hold 2, 1 and 0 new hits. Only new ones get the mark, the balloon counts only them, and
// the third run shows its hit without a balloon. The scripts announce all hits each time, so the
// smaller counts come from the logic.
TEST(WindowLogicAlerts, NewHitsAreMarkedAndOnlyTheyAnnouncedAcrossRunsAndARestart) {
    Window w(true, std::nullopt, "[alerts]\r\nnewonly=1\r\n");
    w.Started();
    w.script = HitsRun({1, 2});
    w.logic->BtnSearchClick();
    w.script = HitsRun({3, 1, 2});
    w.logic->BtnSearchClick();
    w.script = HitsRun({1});
    w.logic->BtnSearchClick();
    const std::string sep = "AppendResult " + kSep;
    Calls expected = RunCalls({"AppendResult 【新】hit 1\nhttp://x/1", sep, "AppendResult 【新】hit 2\nhttp://x/2", sep,
                               "ShowBalloon 票 有2张新票 3000", "SetFocus Memo1"});
    for (const auto& call :
         RunCalls({"AppendResult 【新】hit 3\nhttp://x/3", sep, "AppendResult hit 1\nhttp://x/1", sep,
                   "AppendResult hit 2\nhttp://x/2", sep, "ShowBalloon 票 有1张新票 3000", "SetFocus Memo1"}))
        expected.push_back(call);
    for (const auto& call : RunCalls({"AppendResult hit 1\nhttp://x/1", sep, "SetFocus Memo1"})) // no balloon
        expected.push_back(call);
    EXPECT_EQ(w.view.log, expected);
    EXPECT_TRUE(fs::exists(w.dir.Path() / "seen.dat")); // beside config.dat

    // A restart knows what was announced.
    w.MakeLogic();
    w.Started();
    w.script = HitsRun({2, 4});
    w.logic->BtnSearchClick();
    EXPECT_EQ(w.view.log, RunCalls({"AppendResult hit 2\nhttp://x/2", sep, "AppendResult 【新】hit 4\nhttp://x/4", sep,
                                    "ShowBalloon 票 有1张新票 3000", "SetFocus Memo1"}));
}

// With newonly a run can ask whether a listing was announced before (to fetch only the own pages of
// new listings); without it every listing is new to the run.
TEST(WindowLogicAlerts, TheRunAsksWhichListingsWereAnnouncedBefore) {
    for (const bool newOnly : {true, false}) {
        Window w(true, std::nullopt, newOnly ? "[alerts]\r\nnewonly=1\r\n" : "");
        w.Started();
        std::vector<bool> asked;
        const auto askingRun = [&asked](std::vector<int> ids) -> SearchRunner {
            return [&asked, ids](const SiteProfile& profile, const RunInputs& inputs, SearchHost& host) {
                for (int id : ids)
                    asked.push_back(host.AnnouncedBefore("http://x/" + std::to_string(id), "13"));
                return HitsRun(ids)(profile, inputs, host);
            };
        };
        w.script = askingRun({1, 2});
        w.logic->BtnSearchClick();
        w.script = askingRun({2, 3});
        w.logic->BtnSearchClick();
        EXPECT_EQ(asked, (std::vector<bool>{false, false, newOnly, false})) << newOnly;
    }
}

TEST(WindowLogicAlerts, PushAfterARunWithTheButtonStillDisabledAndFailuresReportedOncePerStreak) {
    Window w(true, std::nullopt, "[alerts]\r\nnotifyurl=http://push/KEY/[TITLE]/[COUNT]\r\n");
    w.Started();
    const PushOutcome failed{PushOutcome::Result::Failed, "HTTP/1.1 500 Internal Server Error"};
    // Outcomes for runs 0 to 3: failed, failed, sent, failed. Run 0 opens a streak and is
    // reported, run 1 continues it in silence, run 2 ends it, and run 3 opens a new one and is
    // reported again.
    w.pushOutcomes = {failed, failed, {}, failed};
    w.script = HitsRun({1});
    for (int run = 0; run < 4; ++run)
        w.logic->BtnSearchClick();
    w.script = HitsRun({});
    w.logic->BtnSearchClick(); // nothing to announce: no push
    const std::string sep = "AppendResult " + kSep;
    // The push comes after the results are complete and before the button is enabled, so no second
    // run can start while it is under way. Its title is percent-encoded to fit into the address.
    const Calls pushRun = {"SetEnabled BtnSearch 0",
                           "AppendResult hit 1\nhttp://x/1",
                           sep,
                           "ShowBalloon 票 有1张票 3000",
                           "SetFocus Memo1",
                           "Push http://push/KEY/%E7%A5%A8/1",
                           "SetEnabled BtnSearch 1"};
    // Added after the frame of the run, since the report is shown only when the button is enabled
    // again; an open message thus does not hold the lock.
    const std::string report = "ShowError Ticketwatch 推送失败：HTTP/1.1 500 Internal Server Error.";
    Calls expected;
    for (int run = 0; run < 4; ++run) {
        expected.insert(expected.end(), pushRun.begin(), pushRun.end());
        if (run == 0 || run == 3)
            expected.push_back(report);
    }
    expected.insert(expected.end(), {"SetEnabled BtnSearch 0", "SetFocus Memo1", "SetEnabled BtnSearch 1"});
    EXPECT_EQ(w.view.log, expected);
    ASSERT_EQ(w.pushes.size(), 4u);
    EXPECT_EQ(w.pushes[0].Url, "http://push/KEY/%E7%A5%A8/1");
}

// The balloon announces a new hit at once; the push is the announcement that can fail, so the hits
// of a run whose push failed go out with the next push, after the next run, and a restart keeps
// them owed.
TEST(WindowLogicAlerts, HitsOfAFailedPushGoWithTheNextPush) {
    Window w(true, std::nullopt, "[alerts]\r\nnewonly=1\r\nnotifyurl=http://push/[COUNT]?t=[TEXT]\r\n");
    w.Started();
    const PushOutcome failed{PushOutcome::Result::Failed, "HTTP/1.1 500 Internal Server Error"};
    // Only two outcomes are planned, so the third push, after the restart, takes the default and
    // succeeds.
    w.pushOutcomes = {failed, failed};
    w.script = HitsRun({1});
    w.logic->BtnSearchClick();
    w.script = HitsRun({1, 2});
    w.logic->BtnSearchClick();
    // Each run's balloon names its own new hit: hit 1 was shown, though its push failed.
    EXPECT_EQ(std::count(w.view.log.begin(), w.view.log.end(), "ShowBalloon 票 有1张新票 3000"), 2);
    ASSERT_EQ(w.pushes.size(), 2u);
    // The second push carries both hits, the owed one first, and its count is 2 although the
    // balloon of that run spoke of one new hit.
    EXPECT_EQ(w.pushes[1].Url, "http://push/2?t=" + PercentEncode("有2张新票\nhit 1\nhttp://x/1\nhit 2\nhttp://x/2"));

    // The restart creates a new logic over the same folder, so the owed hits have to come from
    // disk.
    w.MakeLogic();
    w.Started();
    w.script = HitsRun({});
    w.logic->BtnSearchClick(); // nothing new: the owed push is retried, and goes out
    w.logic->BtnSearchClick(); // nothing owed any more: no push
    ASSERT_EQ(w.pushes.size(), 3u);
    // The retry sends the same address, text and count included, although the run before it found
    // nothing.
    EXPECT_EQ(w.pushes[2].Url, w.pushes[1].Url);
}

// A manual search that succeeds ends the backoff of a failing automatic search.
TEST(WindowLogicAlerts, AManualSearchThatSucceedsEndsTheBackoff) {
    Window w(true, std::nullopt, "[options]\r\nbackoff=1\r\n");
    w.Started();
    w.Type(Control::Edit_Time_Interval, u"10");
    w.Click(true);
    // Two failing ticks stretch the interval; the success that follows is started by the button
    // and not by the timer.
    w.script = [](const SiteProfile&, const RunInputs&, SearchHost&) -> int { throw Error("HTTP/1.1 404 Not Found"); };
    w.logic->TimerTick();
    w.logic->TimerTick();
    w.script = nullptr;
    // Keeps the failures and their longer intervals out of the comparison, which is about the
    // manual run alone.
    w.view.log.clear();
    w.logic->BtnSearchClick();
    // The last call sets the timer back to the plain 10 seconds. Without it the automatic search
    // would stay slow although the site answers again.
    EXPECT_EQ(w.view.log, (Calls{"SetEnabled BtnSearch 0", "ClearResults", "InsertResultAtTop " + kSep,
                                 "SetFocus Memo1", "SetEnabled BtnSearch 1", "SetTimerInterval 10000"}));
}

TEST(WindowLogicAlerts, JitterAndBackoffOnTheTimerAndAManualSearchIsNeverDelayed) {
    Window w(true, std::nullopt, "[options]\r\njitter=20\r\nbackoff=1\r\n");
    w.Started();
    w.random = 0.75; // +10 %
    w.Type(Control::Edit_Time_Interval, u"60");
    w.Click(true);
    const auto failing = [](const SiteProfile&, const RunInputs&, SearchHost&) -> int {
        throw Error("Socket Error # 10061\r\nConnection refused.");
    };
    w.script = failing;
    w.logic->TimerTick();
    w.logic->TimerTick();
    w.logic->BtnSearchClick(); // a manual search runs at once, and its failure is reported
    w.logic->TimerTick();
    w.script = nullptr;
    w.logic->TimerTick();
    const std::string refused = "ShowError Ticketwatch Socket Error # 10061\r\nConnection refused.";
    EXPECT_EQ(
        w.view.log,
        (Calls{"SetTimerInterval 66000", "SetTimerEnabled 1", "SetEnabled Edit_Time_Interval 0",
               // first failure of the streak: reported, then twice the interval
               "SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1", "SetTimerInterval 132000", refused,
               // the streak goes on: not reported, a note in the list with the wait's new multiple
               "SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1", "SetTimerInterval 264000",
               "InsertResultsBelowTop 提示：搜索已连续失败2次，此后自动搜索的等待为间隔的4倍：Socket Error # 10061 "
               "Connection refused.",
               "SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1", refused, "SetEnabled BtnSearch 0",
               "SetEnabled BtnSearch 1", "SetTimerInterval 528000",
               "InsertResultsBelowTop 提示：搜索已连续失败4次，此后自动搜索的等待为间隔的8倍：Socket Error # 10061 "
               "Connection refused.",
               // success: back to the interval
               "SetEnabled BtnSearch 0", "ClearResults", "InsertResultAtTop " + kSep, "SetFocus Memo1",
               "SetEnabled BtnSearch 1", "SetTimerInterval 66000"}));
}

// The timer's interval before and after a run that succeeds: backoff alone keeps the interval;
// a draw of the jitter that gives no wait at all still gives the timer 1 ms (a timer of 0 ms never
// ticks, and the automatic search would end without a word).
TEST(WindowLogicAlerts, TheIntervalAroundARunThatSucceeds) {
    // The second row draws the lowest value at jitter=100: 1 second less 100 % is 0 ms, which is
    // raised to 1.
    const struct {
        const char* options;
        double random;
        std::u16string seconds;
        std::string interval;
    } rows[] = {
        {"backoff=1", 0.5, u"10", "SetTimerInterval 10000"},
        {"jitter=100", 0.0, u"1", "SetTimerInterval 1"},
    };
    for (const auto& row : rows) {
        Window w(true, std::nullopt, std::string("[options]\r\n") + row.options + "\r\n");
        w.Started();
        w.random = row.random;
        w.Type(Control::Edit_Time_Interval, row.seconds);
        w.Click(true);
        w.logic->TimerTick();
        // The interval is set again after the run even where the value is the same, so it stands
        // in the log twice.
        EXPECT_EQ(w.view.log, (Calls{row.interval, "SetTimerEnabled 1", "SetEnabled Edit_Time_Interval 0",
                                     "SetEnabled BtnSearch 0", "ClearResults", "InsertResultAtTop " + kSep,
                                     "SetFocus Memo1", "SetEnabled BtnSearch 1", row.interval}))
            << row.options;
    }
}

// A refusal with the site's wish to wait: the report says how long, the next automatic run comes
// no sooner, the one after at the interval again; with backoff the longer of the two.
TEST(WindowLogicAlerts, ARefusalsWishToWaitHoldsTheTimerBackAndTheReportSaysIt) {
    const struct {
        const char* options;
        net::RetryAfter wish;
        std::string held;
    } rows[] = {
        {"", {false, 300}, "SetTimerInterval 300000"},
        {"", {true, 1'800'000'000 + 90}, "SetTimerInterval 90000"}, // a date, on the window's clock
        {"backoff=1", {false, 30}, "SetTimerInterval 120000"},
    };
    for (const auto& row : rows) {
        Window w(true, std::nullopt, std::string("[options]\r\n") + row.options + "\r\n");
        w.Started();
        w.Type(Control::Edit_Time_Interval, u"60");
        w.Click(true);
        const net::RetryAfter wish = row.wish;
        w.script = [wish](const SiteProfile&, const RunInputs&, SearchHost&) -> int {
            throw SearchError("HTTP/1.1 429 Too Many Requests", "in the page request for 上海 (http://x/)", wish);
        };
        w.logic->TimerTick();
        w.script = nullptr;
        w.logic->TimerTick();
        const std::string asked = std::to_string(row.wish.SecondsFrom(w.now));
        EXPECT_EQ(w.view.log,
                  (Calls{"SetTimerInterval 60000", "SetTimerEnabled 1", "SetEnabled Edit_Time_Interval 0",
                         "SetEnabled BtnSearch 0", "SetEnabled BtnSearch 1", row.held,
                         "ShowError Ticketwatch HTTP/1.1 429 Too Many Requests.\nin the page request for 上海 "
                         "(http://x/)\n网站要求等待" +
                             asked + "秒",
                         "SetEnabled BtnSearch 0", "ClearResults", "InsertResultAtTop " + kSep, "SetFocus Memo1",
                         "SetEnabled BtnSearch 1", "SetTimerInterval 60000"}))
            << row.options << " " << asked;
    }
}

// Hits that do not fit into one push go in a second push right after it, each with the headline
// and the count of its own hits.
TEST(WindowLogicAlerts, HitsBeyondOnePushGoInTheNextPushOfTheRun) {
    Window w(true, std::nullopt, "[alerts]\r\nnotifyurl=http://push/[COUNT]?t=[TEXT]\r\n");
    w.Started();
    std::vector<int> ids;
    for (int id = 1; id <= 150; ++id)
        ids.push_back(id);
    w.script = HitsRun(ids);
    w.logic->BtnSearchClick();
    ASSERT_EQ(w.pushes.size(), 2u);
    const std::string& first = w.pushes[0].Url;
    const int inFirst = std::stoi(first.substr(12, first.find('?') - 12));
    EXPECT_EQ(first.rfind("http://push/" + std::to_string(inFirst) + "?t=" + PercentEncode("有150张票\nhit 1\n"), 0),
              0u);
    EXPECT_EQ(w.pushes[1].Url.rfind("http://push/" + std::to_string(150 - inFirst) +
                                        "?t=" + PercentEncode("有150张票\nhit " + std::to_string(inFirst + 1) + "\n"),
                                    0),
              0u);
    EXPECT_NE(w.pushes[1].Url.find(PercentEncode("hit 150\nhttp://x/150")), std::string::npos);
}

// The heartbeat on the window's clock: counted from the window's start, then from the last one.
TEST(WindowLogicAlerts, AHeartbeatCountedFromTheWindowsStart) {
    Window w(true, std::nullopt, "[alerts]\r\nheartbeat=10\r\nnotifyurl=http://push/[TEXT]\r\n");
    w.Started();
    w.script = [](const SiteProfile&, const RunInputs&, SearchHost&) -> int { throw Error("HTTP/1.1 404 Not Found"); };
    for (int minute = 5; minute <= 25; minute += 5) {
        w.now += 300;
        w.logic->BtnSearchClick();
        w.script = nullptr;
    }
    EXPECT_EQ(w.pushes.size(), 2u);
    ASSERT_FALSE(w.pushes.empty());
    EXPECT_EQ(w.pushes[0].Url, "http://push/" + PercentEncode("监视中的1次搜索全部失败：HTTP/1.1 404 Not Found"));
    EXPECT_EQ(w.pushes.back().Url, "http://push/" + PercentEncode("仍在监视：2次搜索，0次失败，票0张"));
}

// The watch goes on while a report is open, whichever report it is: the timer's runs meanwhile
// show and announce their hits, and one that fails opens no second report (its failure is a note
// in the list). Once the report is closed, a failure may open one again (under backoff: the site
// answered meanwhile, so it is the first failure of a new streak).
TEST(WindowLogicAlerts, AutomaticSearchesGoOnWhileAReportIsOpen) {
    const auto failing = [](const SiteProfile&, const RunInputs&, SearchHost& host) -> int {
        host.ClearResults();
        host.InsertResultAtTop(kSeparatorLine);
        throw SearchError("HTTP/1.1 429 Too Many Requests", "in the page request for 上海 (http://127.0.0.1/list)");
    };
    const std::string tooMany = "ShowError Ticketwatch HTTP/1.1 429 Too Many Requests.\nin the page request for "
                                "上海 (http://127.0.0.1/list)";
    const struct {
        const char* name;
        const char* profile;
        SearchRunner first; // the run that opens the report
        std::string report;
        const char* streak; // the note of the last failure while the report was open
    } rows[] = {
        {"a failed run's report", "", failing, tooMany, "提示：搜索已连续失败4次："},
        {"the first failure under backoff", "[options]\r\nbackoff=1\r\n", failing, tooMany,
         "提示：搜索已连续失败4次，此后自动搜索的等待为间隔的16倍："},
        {"a failed push's report", "[alerts]\r\nnotifyurl=http://push/[COUNT]\r\n", HitsRun({1}),
         "ShowError Ticketwatch 推送失败：HTTP/1.1 500 Internal Server Error.", "提示：搜索已连续失败3次："},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Window w(true, std::nullopt, row.profile);
        w.Started();
        w.pushOutcomes = {{PushOutcome::Result::Failed, "HTTP/1.1 500 Internal Server Error"}};
        w.Type(Control::Edit_Time_Interval, u"2");
        w.Click(true);
        std::vector<std::u16string> listDuringReport;
        Calls callsDuringReport;
        bool reportOpen = false;
        w.view.duringDialog = [&] {
            if (std::exchange(reportOpen, true))
                return; // a report inside the open one: counted below
            const std::size_t before = w.view.log.size();
            for (int tick = 0; tick < 3; ++tick) {
                w.script = failing;
                w.logic->TimerTick();
            }
            listDuringReport = w.view.lines[Control::Memo1];
            w.script = HitsRun({2, 3});
            w.logic->TimerTick(); // the site is back
            callsDuringReport.assign(w.view.log.begin() + static_cast<std::ptrdiff_t>(before), w.view.log.end());
        };
        w.script = row.first;
        w.logic->TimerTick();
        EXPECT_EQ(w.runs, 5);
        EXPECT_EQ(std::count(w.view.log.begin(), w.view.log.end(), row.report), 1);
        EXPECT_EQ(std::count_if(w.view.log.begin(), w.view.log.end(),
                                [](const std::string& call) { return call.starts_with("ShowError"); }),
                  1);
        // The failures while the report was open: the last run's note below the top separator.
        ASSERT_EQ(listDuringReport.size(), 2u);
        EXPECT_EQ(Utf8(listDuringReport[0]), kSep);
        EXPECT_EQ(Utf8(listDuringReport[1]),
                  row.streak + std::string("HTTP/1.1 429 Too Many Requests in the page request for 上海 "
                                           "(http://127.0.0.1/list)"));
        // The run after them: its hits shown and announced as always, the focus left in the report.
        EXPECT_NE(std::find(callsDuringReport.begin(), callsDuringReport.end(), "AppendResult hit 2\nhttp://x/2"),
                  callsDuringReport.end());
        EXPECT_NE(std::find(callsDuringReport.begin(), callsDuringReport.end(), "ShowBalloon 票 有2张票 3000"),
                  callsDuringReport.end());
        EXPECT_EQ(std::find(callsDuringReport.begin(), callsDuringReport.end(), "SetFocus Memo1"),
                  callsDuringReport.end());

        w.view.duringDialog = nullptr;
        w.view.log.clear();
        w.script = failing;
        w.logic->TimerTick();
        EXPECT_EQ(std::count(w.view.log.begin(), w.view.log.end(), tooMany), 1);
    }
}

// The run's notes are lines right below the top separator, in the order the pages and listings'
// own pages told them, every note the command-line tool writes; the hits below. A run with hits
// and nothing to note inserts nothing.
TEST(WindowLogicTest, NotesBelowTheTopSeparator) {
    const auto run = [](std::vector<PageReport> reports, int hits, std::vector<DetailReport> details = {}) {
        return [reports, hits, details](const SiteProfile&, const RunInputs&, SearchHost& host) {
            host.ClearResults();
            for (const DetailReport& detail : details) // told while the first page's blocks are judged
                host.DetailPageSkipped(detail);
            for (const PageReport& report : reports)
                host.PageRead(report);
            for (int hit = 0; hit < hits; ++hit) {
                host.AppendHit("hit\r\nhttp://x/1", "http://x/1", "131", "hit");
                host.AppendResult(kSeparatorLine);
            }
            host.InsertResultAtTop(kSeparatorLine);
            return hits;
        };
    };
    PageReport noLine;
    noLine.Destination = "上海";
    noLine.Address = "http://127.0.0.1/list?to=上海";
    noLine.StartKey = "<li>";
    PageReport plain = noLine;
    plain.Blocks = plain.StartLines = 1;
    PageReport otherSet;
    otherSet.Destination = "北京, page 2";
    otherSet.Address = "http://127.0.0.1/list?to=北京&p=2";
    otherSet.Blocks = 3;
    otherSet.CharsetDiffers = true;
    otherSet.DeclaredCharset = "gbk";
    otherSet.ReadAs = "utf-8";
    PageReport noHit = noLine;
    noHit.Blocks = noHit.StartLines = noHit.Judged = 2;
    noHit.Rejected[static_cast<std::size_t>(BlockVerdict::AnotherJourney)] = 2;
    noHit.FirstRejected = BlockVerdict::AnotherJourney;
    noHit.FirstRejectedTitle = "北京-广州 12-25";
    noHit.EndsPages = PageReport::PagesEnd::PagesLimit;
    noHit.Pages = 1;
    noHit.CompressedUnasked = true;
    PageReport errorStatus;
    errorStatus.Destination = "北京, page 2";
    errorStatus.Address = "http://127.0.0.1/list?to=北京&p=2";
    errorStatus.EndsPages = PageReport::PagesEnd::ErrorStatus;
    errorStatus.ErrorStatus = "HTTP/1.1 500 Internal Server Error";
    DetailReport unread;
    unread.Page = "上海";
    unread.Address = "http://x/item/2";
    unread.Failure = "HTTP/1.1 404 Not Found";
    DetailReport limit;
    limit.Page = "上海";
    limit.Limit = 1;
    const struct {
        const char* name;
        SearchRunner script;
        std::vector<std::string> list;
    } rows[] = {
        {"hits and nothing to note", run({plain}, 1), {kSep, "hit\nhttp://x/1", kSep}},
        {"a page without a line with the start key, a page in another set",
         run({noLine, otherSet}, 1),
         {kSep, "提示：上海的页面没有含起始关键字“<li>”的行（http://127.0.0.1/list?to=上海）",
          "提示：北京, page 2的页面声明字符集为gbk，配置文件按utf-8读取：请设 [options] pagecharset=auto 或 gbk",
          "hit\nhttp://x/1", kSep}},
        {"listings' own pages not read, pages that end early, blocks without a hit, a page compressed unasked",
         run({noHit, errorStatus}, 0, {unread, limit}),
         {kSep,
          "提示：上海的页面中一条信息的详情页无法读取，该信息保留列表页的列：HTTP/1.1 404 Not Found（http://x/item/2）",
          "提示：上海的页面：本次搜索已读满1个详情页（[options] detailmax），之后的信息保留其列表页的列",
          "提示：上海的页面指向下一页，但 [options] pages=1 使此目的地的页面到此为止（http://127.0.0.1/list?to=上海）",
          "提示：上海的页面有2个信息块，但没有符合的票：2个是别的行程（第一个：“北京-广州 "
          "12-25”）（http://127.0.0.1/list?to=上海）",
          "提示：上海的页面是压缩后发来的，而请求并未要求压缩：该网站不请求也压缩页面，请设 [options] "
          "compress=1（http://127.0.0.1/list?to=上海）",
          "提示：北京, page 2的页面回应HTTP/1.1 500 Internal Server Error：此目的地不再读取后面的页面（http://"
          "127.0.0.1/list?to=北京&p=2）"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        w.Started();
        w.script = row.script;
        w.logic->BtnSearchClick();
        std::vector<std::string> list;
        for (const std::u16string& line : w.view.lines[Control::Memo1])
            list.push_back(Utf8(line));
        EXPECT_EQ(list, row.list);
    }
}

// ---- pure pieces ----------------------------------------------------------------------------------

TEST(WindowLogicTest, IsDigitsOnly) {
    // An empty text passes, so the check box's handler has to deal with an empty box itself before
    // it converts. The characters / and : stand just before 0 and just after 9 in ASCII and catch
    // a range that is off by one.
    const std::pair<std::string, bool> rows[] = {
        {"", true}, {"0123456789", true}, {"/", false}, {":", false}, {"\xA3\xB3", false}, {"1 ", false},
    };
    for (const auto& [text, digits] : rows)
        EXPECT_EQ(IsDigitsOnly(text), digits) << text;
}

TEST(WindowLogicTest, IntervalForSeconds) {
    // 4294967 seconds is the last value that fits 32 bits in milliseconds; 4294968 would need
    // 4294968000, more than 4294967295, and is held there.
    const std::pair<int, std::uint32_t> rows[] = {
        {0, 0u}, {7, 7000u}, {60, 60000u}, {4294967, 4294967000u}, {4294968, 4294967295u}, {2147483647, 4294967295u},
    };
    for (const auto& [seconds, ms] : rows)
        EXPECT_EQ(IntervalForSeconds(seconds), ms) << seconds;
}

// The tray takes at most 127 bytes of tip, 63 of balloon title and 255 of balloon text, counted in
// the code page; a character is never cut, a surrogate pair neither.
TEST(WindowLogicTest, LimitBytes) {
    // The limit counts bytes and the kept length counts UTF-16 units. At 127 bytes a character of
    // 3 bytes fits 42 times (126) and one of 2 bytes 63 times (126). 60 letters and a pair of 4
    // bytes make 64, over the limit of 63, so the whole pair goes and 60 units remain, not 61.
    const struct {
        const char* name;
        std::u16string text;
        bool gbk;
        std::size_t maxBytes;
        std::size_t kept;
    } rows[] = {
        {"short", u"Ticketwatch", false, 127, 11},
        {"long ascii", std::u16string(200, u'a'), false, 127, 127},
        {"chinese utf-8", std::u16string(50, u'票'), false, 127, 42},
        {"chinese gbk", std::u16string(50, u'票'), true, 127, 50},
        {"chinese gbk cut", std::u16string(70, u'票'), true, 127, 63},
        {"surrogate pair kept whole", std::u16string(62, u'a') + u"\U0001F600", false, 63, 62},
        {"surrogate pair never cut", std::u16string(60, u'a') + u"\U0001F600", false, 63, 60},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LimitBytes(row.text, row.gbk ? CodePage::Gbk() : CodePage::Utf8(), row.maxBytes),
                  row.text.substr(0, row.kept))
            << row.name;
}

TEST(WindowLogicTest, ErrorReportText) {
    // The last character decides: after a period or a closing parenthesis nothing is added, after
    // a letter, a Chinese character or a slash a period is. An empty message stays empty, as it
    // has no last character to look at.
    const std::pair<std::u16string, std::u16string> rows[] = {
        {u"HTTP/1.1 404 Not Found", u"HTTP/1.1 404 Not Found."},
        {u"Connection Closed Gracefully.", u"Connection Closed Gracefully."},
        {u"TRegExpr(comp): Unmatched [] (pos 3)", u"TRegExpr(comp): Unmatched [] (pos 3)"},
        {u"没有", u"没有."},
        {u"a/", u"a/."},
        {u"", u""},
    };
    for (const auto& [message, shown] : rows)
        EXPECT_EQ(ErrorReportText(message), shown) << Utf8(message);
}
