/*
 * Pins down which hits of a run are announced and how they are laid out in the balloon hint and
 * the push messages. A RunAnnouncement is given hits one by one, then asked for its hint and
 * messages; over a SeenStore only new hits count, over nullptr all do. The store is shared between
 * runs: it remembers keys and, for runs made with the push flag, the hits owed to a push until
 * Pushed is told they went out. Format followed by Parse plays the part of a restart.
 */
#include "alerts/Announcement.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Falls on a whole hour (500000 times 3600), so an age limit kept to the hour can be tested to the
// second.
constexpr std::int64_t kNow = 1'800'000'000;

TEST(RunAnnouncement, EveryHitWithoutTheSwitch) {
    const CodePage code = CodePage::Utf8();
    RunAnnouncement run(nullptr, code, kNow);
    EXPECT_EQ(run.Hint(), "");
    EXPECT_FALSE(run.AddHit("a\r\nhttp://x/1", "http://x/1", "138"));
    EXPECT_FALSE(run.AddHit("b\r\nhttp://x/1", "http://x/1", "139")); // no store: nothing is new, all announced
    EXPECT_EQ(run.Count(), 2);
    EXPECT_EQ(run.Hint(), "有2张票");
    const PushMessage message = run.Messages().at(0);
    EXPECT_EQ(message.Title, "票");
    EXPECT_EQ(message.Count, 2);
    // One headline, then the hits in the order added, with the CR LF inside a hit turned into a
    // bare LF.
    EXPECT_EQ(message.Text, "有2张票\na\nhttp://x/1\nb\nhttp://x/1");
}

TEST(RunAnnouncement, OnlyNewHitsWithTheSwitchKnownByAddressThenTelephone) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    SeenStore seen(collation);
    seen.Add("http://x/old", kNow - 60);
    RunAnnouncement run(&seen, code, kNow);
    EXPECT_FALSE(run.AddHit("old", "HTTP://X/OLD", "1")); // letter case ignored
    EXPECT_TRUE(run.AddHit("new", "http://x/new", "2"));
    EXPECT_TRUE(run.AddHit("by phone", "", "13800138000"));
    EXPECT_FALSE(RunAnnouncement(&seen, code, kNow).AddHit("again", "", "13800138000"));
    EXPECT_EQ(run.Hits(), (StringList{"new", "by phone"}));
    EXPECT_EQ(run.Hint(), "有2张新票");
    EXPECT_EQ(RunAnnouncement(&seen, code, kNow).Hint(), ""); // nothing new: no balloon
}

TEST(RunAnnouncement, WithAPushNewHitsAreOwedToItUntilItGoesOut) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    SeenStore seen(collation);
    // With true as the last argument a new hit is not only recorded as seen but also owed, until
    // Pushed settles it.
    RunAnnouncement failed(&seen, code, kNow, true);
    EXPECT_TRUE(failed.AddHit("a\r\nhttp://x/1", "http://x/1", ""));
    EXPECT_TRUE(failed.PushDue());
    EXPECT_EQ(failed.Messages().at(0).Text, "有1张新票\na\nhttp://x/1");
    // The push failed: the next run has nothing new, but the push is due again with the owed hit,
    // and a run with a new hit pushes both.
    RunAnnouncement quiet(&seen, code, kNow + 60, true);
    EXPECT_FALSE(quiet.AddHit("a\r\nhttp://x/1", "http://x/1", "")); // shown once, not new again
    EXPECT_EQ(quiet.Hint(), "");
    EXPECT_TRUE(quiet.PushDue());
    RunAnnouncement next(&seen, code, kNow + 120, true);
    EXPECT_TRUE(next.AddHit("b", "http://x/2", ""));
    EXPECT_EQ(next.Hint(), "有1张新票");
    const PushMessage message = next.Messages().at(0);
    EXPECT_EQ(message.Count, 2);
    // The hint above counts the one new hit, the push counts two. The owed hit comes first, and
    // its text comes from the store, since this run was never given it.
    EXPECT_EQ(message.Text, "有2张新票\na\nhttp://x/1\nb");
    next.Pushed(message.Count);
    EXPECT_FALSE(RunAnnouncement(&seen, code, kNow + 180, true).PushDue());
    EXPECT_EQ(seen.OwedCount(), 0u);
}

TEST(RunAnnouncement, EachRunForgetsKeysPastTheAgeLimit) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    // A listing is forgotten a week after it was last seen (to the hour), by the run itself.
    SeenStore seen(collation);
    const std::int64_t week = SeenStore::kMaxAgeSeconds;
    const std::int64_t seenAgain = kNow + 3 * 24 * 3600;
    EXPECT_TRUE(RunAnnouncement(&seen, code, kNow).AddHit("a", "http://x/1", ""));
    EXPECT_FALSE(RunAnnouncement(&seen, code, seenAgain).AddHit("a", "http://x/1", ""));
    // Making a run, even one given no hits, ages the store. This is ten days after the first
    // sighting but exactly a week after the second, so the key stays; one second more and it goes.
    RunAnnouncement(&seen, code, seenAgain + week);
    EXPECT_TRUE(seen.Contains("http://x/1"));
    RunAnnouncement(&seen, code, seenAgain + week + 1);
    EXPECT_FALSE(seen.Contains("http://x/1"));
    EXPECT_TRUE(RunAnnouncement(&seen, code, seenAgain + week + 2).AddHit("a", "http://x/1", ""));
}

// Whether 'text' is well-formed UTF-8 (no sequence cut short).
bool WellFormedUtf8(std::string_view text) {
    // Relies on Utf8ToUtf16 putting U+FFFD in place of a broken sequence; a text that really holds
    // U+FFFD would be refused too.
    return Utf8ToUtf16(text).find(u'\uFFFD') == std::u16string::npos;
}

// The hits' lines the pushes carried, in order, without their headlines and the "另有N张" line.
StringList CarriedLines(const std::vector<PushMessage>& messages) {
    StringList lines;
    for (const PushMessage& message : messages) {
        std::size_t at = message.Text.find('\n'); // after the headline
        while (at != std::string::npos) {
            // 'at' stands on the line feed before a line. In "H\na\nb" it is 1 and 'end' is 3,
            // giving "a"; next 'end' is npos, which as a length takes the rest, "b", and ends the
            // loop.
            const std::size_t end = message.Text.find('\n', at + 1);
            const std::string line = message.Text.substr(at + 1, end == std::string::npos ? end : end - at - 1);
            if (line.rfind("另有", 0) != 0)
                lines.push_back(line);
            at = end;
        }
    }
    return lines;
}

TEST(RunAnnouncement, PushesInPartsNeverDropAHit) {
    struct Row {
        const char* name;
        int hits;
        std::string line;              // each hit: "<number> <line>"
        std::vector<long long> counts; // the hits of each push
        long long leftOver;            // "另有N张" on the last push; 0: none
    };
    const std::string wide(130, 'x');               // 12 hits of about 135 bytes: 11 fit into one push
    const std::string chinese = "北京-上海 二等座"; // 3-byte characters
    // The limit is in bytes, headline included. Third row: hits 99 to 109 would bring the tenth
    // push to 1496 bytes and the line for the rest needs 12 more, so it stops at 10 hits. Fourth
    // row: a hit takes 26, 27 or 28 bytes with its line feed as its number grows from one digit to
    // three, so full pushes hold 55, 54, then 53.
    const Row rows[] = {
        {"one push holds them all", 3, "short", {3}, 0},
        {"a second push right after", 12, wide, {11, 1}, 0},
        {"ten pushes, then the rest owed", 150, wide, {11, 11, 11, 11, 11, 11, 11, 11, 11, 10}, 41},
        {"characters never cut", 200, chinese, {55, 54, 53, 38}, 0},
        {"a hit longer than a push goes alone, cut between characters",
         2,
         std::string(600, 'x') + chinese + chinese,
         {1, 1},
         0},
    };
    const CodePage code = CodePage::Utf8();
    for (const Row& row : rows) {
        RunAnnouncement run(nullptr, code, kNow);
        StringList lines;
        for (int i = 0; i < row.hits; ++i) {
            std::string hit = std::to_string(i) + " " + row.line;
            if (row.line.size() > 500)
                hit = hit + "\r\n" + hit + "\r\n" + hit; // three long lines: more than a push holds
            run.AddHit(hit, "http://x/" + std::to_string(i), "13" + std::to_string(i));
            for (const std::string& line : TextToLines(hit))
                lines.push_back(line);
        }
        const std::vector<PushMessage> messages = run.Messages();
        std::vector<long long> counts;
        long long pushed = 0;
        for (const PushMessage& message : messages) {
            counts.push_back(message.Count);
            pushed += message.Count;
            EXPECT_EQ(message.Title, "票") << row.name;
            // rfind from 0 tests for a prefix. The headline gives the whole run's hits, 150 in
            // each push of the third row, not those in this message.
            EXPECT_EQ(message.Text.rfind("有" + std::to_string(row.hits) + "张票\n", 0), 0u) << row.name;
            EXPECT_LE(message.Text.size(), kMaxPushTextBytes) << row.name;
            EXPECT_TRUE(WellFormedUtf8(message.Text)) << row.name;
        }
        EXPECT_EQ(counts, row.counts) << row.name;
        const std::string last = messages.back().Text;
        const std::string leftOver = "\n另有" + std::to_string(row.leftOver) + "张";
        // The size test must come before compare: for a text shorter than the ending, the
        // subtraction would wrap round and compare would throw.
        EXPECT_EQ(row.leftOver > 0 && last.size() >= leftOver.size() &&
                      last.compare(last.size() - leftOver.size(), leftOver.size(), leftOver) == 0,
                  row.leftOver > 0)
            << row.name << ": " << last.substr(last.size() - std::min<std::size_t>(last.size(), 20));
        EXPECT_EQ(pushed + row.leftOver, row.hits) << row.name;
        // In these rows a hit is one line, so cutting the list to 'pushed' leaves just the pushed
        // hits' lines. The last row's hits are cut and could not match whole.
        if (row.line.size() < 500) { // every line of every pushed hit, whole and in order
            lines.resize(static_cast<std::size_t>(pushed));
            EXPECT_EQ(CarriedLines(messages), lines) << row.name;
        }
    }
}

TEST(RunAnnouncement, OnlyHitsWhosePushWentOutAreAnnouncedAndTheOwedKeepTheirLines) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    SeenStore seen(collation);
    const std::string wide(130, 'x');
    RunAnnouncement run(&seen, code, kNow, true);
    for (int i = 0; i < 120; ++i)
        EXPECT_TRUE(
            run.AddHit(std::to_string(i) + " " + wide, "http://x/" + std::to_string(i), "13" + std::to_string(i)));
    std::vector<PushMessage> messages = run.Messages();
    ASSERT_EQ(messages.size(), kMaxPushesPerRun);
    long long inPushes = 0;
    for (const PushMessage& message : messages)
        inPushes += message.Count;
    // Nine pushes of 11 hits and a last one of 10 carry 109 of the 120, so this line tells of 11
    // more.
    EXPECT_EQ(messages.back().Text.substr(messages.back().Text.rfind('\n')),
              "\n另有" + std::to_string(120 - inPushes) + "张");
    // The first three pushes went out, the fourth failed: the other hits stay owed, lines kept.
    const long long firstThree = messages[0].Count + messages[1].Count + messages[2].Count;
    // Each call settles the oldest owed hits, so the calls must follow the order of the messages:
    // hits 0 to 32 go, 87 stay owed.
    for (int i = 0; i < 3; ++i)
        run.Pushed(messages[i].Count);
    const long long owed = 120 - firstThree;
    EXPECT_EQ(seen.OwedCount(), static_cast<std::size_t>(owed));
    // A restart reads them back; the next run's pushes carry them, the oldest first.
    SeenStore read = SeenStore::Parse(seen.Format(), collation, kNow + 60);
    RunAnnouncement next(&read, code, kNow + 60, true);
    EXPECT_FALSE(next.AddHit("0 " + wide, "http://x/0", "130"));       // pushed: known
    EXPECT_FALSE(next.AddHit("100 " + wide, "http://x/100", "13100")); // owed: known, not new again
    EXPECT_TRUE(next.PushDue());
    messages = next.Messages();
    // Hits are numbered from 0, so the oldest owed one bears the number firstThree. Its line comes
    // from the parsed store, since this run was given only hits 0 and 100.
    EXPECT_EQ(
        messages.front().Text.rfind("有" + std::to_string(owed) + "张新票\n" + std::to_string(firstThree) + " x", 0),
        0u);
    long long carried = 0;
    for (const PushMessage& message : messages)
        carried += message.Count;
    EXPECT_EQ(carried, owed);
    for (const PushMessage& message : messages)
        next.Pushed(message.Count);
    EXPECT_EQ(read.OwedCount(), 0u);
    EXPECT_FALSE(RunAnnouncement(&read, code, kNow + 120, true).PushDue());
}

TEST(RunAnnouncement, ARepostOfTheSameTelephoneAndTitleIsNotNew) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    struct Row {
        const char* name;
        const char* url;
        const char* phone;
        const char* title;
        bool isNew;
    };
    // None of these addresses is in the store, so telephone and title together decide; a match of
    // only one of them leaves the hit new.
    const Row rows[] = {
        {"the same listing at a new address", "http://x/2", "13800138000", "北京-上海 G1 硬卧", false},
        {"letter case ignored", "http://x/3", "13800138000", "北京-上海 g1 硬卧", false},
        {"the same telephone, another title", "http://x/4", "13800138000", "北京-上海 G7 硬卧", true},
        {"the same title, another telephone", "http://x/5", "13900139000", "北京-上海 G1 硬卧", true},
    };
    for (const Row& row : rows) {
        SeenStore seen(collation);
        EXPECT_TRUE(
            RunAnnouncement(&seen, code, kNow).AddHit("first", "http://x/1", "13800138000", "北京-上海 G1 硬卧"));
        // Across a restart, as in the same run.
        SeenStore read = SeenStore::Parse(seen.Format(), collation, kNow + 60);
        // This run records its keys in the parsed copy only, so the check below still starts from
        // the first listing alone.
        EXPECT_EQ(RunAnnouncement(&read, code, kNow + 60).AddHit("again", row.url, row.phone, row.title), row.isNew)
            << row.name;
        EXPECT_EQ(RunAnnouncement(&seen, code, kNow + 60, true).AddHit("again", row.url, row.phone, row.title),
                  row.isNew)
            << row.name << " (with a push)";
    }
    // Without the switch every hit is announced.
    RunAnnouncement every(nullptr, code, kNow);
    every.AddHit("a", "http://x/1", "138", "t");
    every.AddHit("b", "http://x/2", "138", "t");
    EXPECT_EQ(every.Count(), 2);
}

// The Windows build's code page: owed hits keep their GBK lines whole, and every push is
// well-formed UTF-8, across a restart too.
TEST(RunAnnouncement, GbkOwedHitsGoOutWholeInWellFormedPushes) {
    const CodePage gbk = CodePage::Gbk();
    const Collation collation("zh_CN", gbk);
    SeenStore seen(collation);
    RunAnnouncement run(&seen, gbk, kNow, true);
    const std::string beijing = "\xB1\xB1\xBE\xA9"; // 北京
    for (int i = 0; i < 150; ++i) {
        // A hit takes up to 24 bytes in GBK but 34 in UTF-8, and the push limit holds for the
        // UTF-8 text, so room has to be reckoned after conversion.
        std::string hit = "G" + std::to_string(i);
        for (int k = 0; k < 5; ++k)
            hit += beijing;
        run.AddHit(hit, "http://x/" + std::to_string(i), "13" + std::to_string(i));
    }
    const SeenStore read = SeenStore::Parse(seen.Format(), collation, kNow + 60);
    EXPECT_EQ(read.OwedHits(), seen.OwedHits());
    long long carried = 0;
    for (const PushMessage& message : run.Messages()) {
        EXPECT_TRUE(WellFormedUtf8(message.Text));
        EXPECT_LE(message.Text.size(), kMaxPushTextBytes);
        carried += message.Count;
    }
    EXPECT_EQ(carried, 150);
    // The last line is hit 149 itself, so no line for a rest follows it; the hit came in as GBK
    // and is compared here as UTF-8.
    EXPECT_EQ(run.Messages().back().Text.substr(run.Messages().back().Text.rfind('\n')), "\nG149北京北京北京北京北京");
}

TEST(RunAnnouncement, GbkHitsBecomeUtf8InThePush) {
    const CodePage gbk = CodePage::Gbk();
    RunAnnouncement run(nullptr, gbk, kNow);
    run.AddHit("\xB1\xB1\xBE\xA9", "u", "p"); // 北京
    // The hint stays in the run's code page, GBK, while the message text below is UTF-8. The
    // literal is split because a hex escape takes in every hex digit after it: "\xD01" would be
    // read as one escape.
    EXPECT_EQ(run.Hint(), "\xD3\xD0"
                          "1"
                          "\xD5\xC5\xC6\xB1"); // 有1张票
    EXPECT_EQ(run.Messages().at(0).Text, "有1张票\n北京");
}

} // namespace
} // namespace tw
