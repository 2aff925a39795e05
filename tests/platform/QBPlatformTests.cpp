#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDefaults.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBFileTimes.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBParallel.hpp"
#include "QBCore/platform/QBPaths.hpp"
#include "QBCore/platform/QBUUID.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "support/QBTestSupport.hpp"

#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(QBUUID, RandomIsVersion4AndRoundTripsInEitherCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        QBUUID u = QBUUID::random();
        std::string s = u.string();
        ASSERT_EQ(s.size(), 36u);
        EXPECT_EQ(s[14], '4');
        EXPECT_TRUE(std::string("89AB").find(s[19]) != std::string::npos) << s;
        EXPECT_EQ(s, [&] { std::string up = s; for (auto& c : up) c = static_cast<char>(toupper(c)); return up; }());
        EXPECT_EQ(QBUUID::parse(s), u);
        std::string lower = s;
        for (auto& c : lower) c = static_cast<char>(tolower(c));
        EXPECT_EQ(QBUUID::parse(lower), u);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(QBUUID, ThreadsAndAForkedChildNeverShareIds) {
    // Ids are cut from blocks of random bytes: each thread has its own block, and a child must
    // not go on cutting from the block it inherited.
    std::vector<std::set<std::string>> perThread(4);
    std::vector<std::thread> threads;
    for (auto& ids : perThread)
        threads.emplace_back([&ids] {
            for (int i = 0; i < 200; ++i) ids.insert(QBUUID::random().string());
        });
    for (auto& t : threads) t.join();
    std::set<std::string> all;
    for (const auto& ids : perThread) all.insert(ids.begin(), ids.end());
    EXPECT_EQ(all.size(), 800u);

    (void)QBUUID::random();  // this thread's block is now started
    int pipeFDs[2];
    ASSERT_EQ(::pipe(pipeFDs), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string id = QBUUID::random().string();
        (void)!::write(pipeFDs[1], id.data(), id.size());
        ::_exit(0);
    }
    const std::string mine = QBUUID::random().string();
    char buffer[36] = {};
    ASSERT_EQ(::read(pipeFDs[0], buffer, sizeof buffer), 36);
    ::waitpid(child, nullptr, 0);
    ::close(pipeFDs[0]);
    ::close(pipeFDs[1]);
    EXPECT_NE(std::string(buffer, 36), mine);
}

TEST(QBUUID, ParseRejectsMalformedText) {
    for (const char* bad : {"", "not-a-uuid", "12345678-1234-1234-1234-12345678901",   // short
                            "12345678-1234-1234-1234-1234567890123",                   // long
                            "12345678_1234-1234-1234-123456789012", "1234567G-1234-1234-1234-123456789012"})
        EXPECT_FALSE(QBUUID::parse(bad).has_value()) << bad;
}

// Every character of a well-formed id is checked: a bad digit or dash anywhere is refused.
TEST(QBUUID, ParseRefusesABadCharacterAtAnyPosition) {
    const std::string good = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    ASSERT_TRUE(QBUUID::parse(good).has_value());
    for (std::size_t i = 0; i < good.size(); ++i)
        for (char c : {'g', '-', ' ', '\0'}) {
            if (c == good[i]) continue;
            std::string bad = good;
            bad[i] = c;
            EXPECT_FALSE(QBUUID::parse(bad).has_value()) << "position " << i << " as '" << c << "'";
        }
}

TEST(QBDigest, KnownVectors) {
    // SHA-256("abc") = ba7816bf8f01cfea..., SHA-1("abc") = a9993e36...
    EXPECT_EQ(QBDigest::content("abc"), "ba7816bf8f01cfea");
    EXPECT_EQ(QBDigest::task("abc"), "a9993e36");
    EXPECT_EQ(QBDigest::content(""), "e3b0c44298fc1c14");
    // Each thread keeps its own hashing state: concurrent digests do not mix.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (QBDigest::content("abc") != "ba7816bf8f01cfea" || QBDigest::task("abc") != "a9993e36") ++wrong;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(QBParallelFor, RunsEveryIndexOnceAndRethrows) {
    for (std::size_t count : {0u, 1u, 3u, 1000u}) {
        std::vector<std::atomic<int>> runs(count);
        QBParallelFor(count, [&](std::size_t i) { ++runs[i]; });
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](auto& r) { return r.load() == 1; })) << count;
    }
    std::atomic<int> ran{0};
    EXPECT_THROW(QBParallelFor(100,
                               [&](std::size_t i) {
                                   ++ran;
                                   if (i == 7) throw std::runtime_error("seven");
                               }),
                 std::runtime_error);
    EXPECT_LE(ran.load(), 100);
}

TEST(QBPrefetch, GivesResultsInOrderWithinItsWindowAndRethrowsInPlace) {
    std::atomic<std::size_t> made{0};
    std::vector<std::size_t> aheadWhenTaken;
    {
        QBPrefetch<std::string> ahead(
            50,
            [&](std::size_t i) {
                ++made;
                if (i == 30) throw std::runtime_error("thirty");
                return "#" + std::to_string(i);
            },
            4);
        for (std::size_t i = 0; i < 30; ++i) {
            EXPECT_EQ(ahead.take(i), "#" + std::to_string(i));
            aheadWhenTaken.push_back(made.load() - (i + 1));
        }
        EXPECT_THROW(ahead.take(30), std::runtime_error);
        EXPECT_EQ(ahead.take(31), "#31");  // one failure does not stop the rest
    }  // left unfinished: the worker stops
    for (std::size_t ahead : aheadWhenTaken) EXPECT_LE(ahead, 4u);
    EXPECT_LE(made.load(), 36u);
}

TEST(QBUnicode, ValidationFindsTheFirstBadByte) {
    struct Case { std::string bytes; std::optional<std::size_t> bad; };
    const Case cases[] = {
        {"plain", std::nullopt},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", std::nullopt},
        {"ab\xC3", 2},                 // truncated
        {"\xC0\xAF", 0},               // overlong "/"
        {"x\xED\xA0\x80", 1},          // surrogate
        {"\xF4\x90\x80\x80", 0},       // past U+10FFFF
        {"ok\xFF", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(QBUnicode::firstInvalidUTF8(c.bytes), c.bad) << c.bytes;
}

// Long ASCII runs are skipped in words; a bad byte must be found wherever it falls in or after one.
TEST(QBUnicode, ValidationFindsABadByteAtEveryOffsetOfALongText) {
    for (std::size_t at = 0; at < 40; ++at)
        for (const std::string bad : {"\xFF", "\xC3", "\xE2\x80"}) {
            std::string bytes(at, 'a');
            bytes += bad;
            bytes += std::string(at % 11, 'b');
            EXPECT_EQ(QBUnicode::firstInvalidUTF8(bytes), at) << "at " << at;
            EXPECT_EQ(QBUnicode::firstInvalidUTF8(std::string(at, 'a') + "\xC3\xA9" + std::string(at % 9, 'c')), std::nullopt);
        }
}

TEST(QBUnicode, UTF16RoundTripAndLengths) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
    EXPECT_EQ(QBUnicode::utf16Length(s), 1u + 1 + 1 + 2);
    EXPECT_EQ(QBUnicode::toUTF16(s).size(), 5u);
    EXPECT_EQ(QBUnicode::toUTF8(QBUnicode::toUTF16(s)), s);
    // Decoding ill-formed input always advances.
    std::string bad = "\xFF\xFE";
    std::size_t pos = 0;
    EXPECT_EQ(QBUnicode::decode(bad, pos), QBUnicode::kReplacement);
    EXPECT_EQ(pos, 1u);
}

// ASCII goes eight bytes at a time; every kind of character, and every bad byte, must come out
// the same wherever it falls against those eight.
TEST(QBUnicode, ConversionsAgreeWithOneScalarAtATimeAtEveryOffset) {
    struct Piece {
        std::string utf8;
        std::u16string utf16;
        std::string back;  // toUTF8 of utf16
    };
    const std::vector<Piece> pieces{
        {"\xC3\xA9", u"\u00E9", "\xC3\xA9"},
        {"\xE2\x82\xAC", u"\u20AC", "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"\xFF", u"\uFFFD", "\xEF\xBF\xBD"},           // a byte that starts nothing
        {"\xE2\x82", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a cut sequence
    };
    for (std::size_t at = 0; at < 20; ++at)
        for (const auto& piece : pieces) {
            const std::string before(at, 'a'), after(at % 13, 'z');
            const std::u16string before16(at, u'a'), after16(at % 13, u'z');
            EXPECT_EQ(QBUnicode::toUTF16(before + piece.utf8 + after), before16 + piece.utf16 + after16) << "at " << at;
            EXPECT_EQ(QBUnicode::toUTF8(before16 + piece.utf16 + after16), before + piece.back + after) << "at " << at;
        }
    // A lone surrogate cannot be written as UTF-8: it becomes the replacement character.
    EXPECT_EQ(QBUnicode::toUTF8(std::u16string(u"ab") + char16_t(0xD800) + u"cd"), "ab\xEF\xBF\xBD" "cd");
    EXPECT_EQ(QBUnicode::toUTF8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    EXPECT_EQ(QBUnicode::toUTF16(""), u"");
    EXPECT_EQ(QBUnicode::toUTF8(u""), "");
}

TEST(QBUnicode, CaseTrimAndNormalisation) {
    EXPECT_EQ(QBUnicode::toLower("ÄBC Project"), "äbc project");
    EXPECT_EQ(QBUnicode::trimmed(" \t\n x y \u2003\n"), "x y");
    EXPECT_EQ(QBUnicode::trimmed(" \n"), "");
    EXPECT_EQ(QBUnicode::nfd("é"), "e\xCC\x81");
    EXPECT_EQ(QBUnicode::nfc("e\xCC\x81"), "é");
}

TEST(QBAtomicFile, ReplacesWholeAndKeepsAttributesAndMode) {
    QBTempDir dir;
    auto p = dir / "note.md";
    dir.write("note.md", "old text");
    std::filesystem::permissions(p, std::filesystem::perms(0640));
    bool xattrs = ::setxattr(p.c_str(), "user.qbtest", "v", 1, 0) == 0;  // not every file system has them
    QBAtomicFile::write(p, "new text");
    EXPECT_EQ(dir.read("note.md"), "new text");
    EXPECT_EQ(std::filesystem::status(p).permissions() & std::filesystem::perms::all, std::filesystem::perms(0640));
    if (xattrs) {
        char v[8] = {};
        EXPECT_EQ(::getxattr(p.c_str(), "user.qbtest", v, sizeof v), 1);
    }
    // Nothing left behind but the note.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(QBAtomicFile, PreconditionsRefuseAndLeaveTheFileAlone) {
    QBTempDir dir;
    auto p = dir / "note.md";
    dir.write("note.md", "mine");
    const std::string digest = QBDigest::content("mine");
    dir.write("note.md", "changed by another program");
    try {
        QBAtomicFile::write(p, "overwrite", {.expectedDigest = digest});
        FAIL() << "write should have been refused";
    } catch (const QBFileError& e) {
        EXPECT_EQ(e.kind, QBFileError::Kind::changedSinceRead);
    }
    EXPECT_EQ(dir.read("note.md"), "changed by another program");
    EXPECT_THROW(QBAtomicFile::write(p, "x", {.createOnly = true}), QBFileError);
    QBAtomicFile::write(p, "ok", {.expectedDigest = QBDigest::content("changed by another program")});
    EXPECT_EQ(dir.read("note.md"), "ok");

    // The same check against the bytes read: a changed file, or one gone, is left as it is.
    QBAtomicWriteOptions stale;
    stale.expectedBytes = "mine";
    EXPECT_THROW(QBAtomicFile::write(p, "lost", stale), QBFileError);
    EXPECT_EQ(dir.read("note.md"), "ok");
    QBAtomicWriteOptions empty;
    empty.expectedBytes = "";
    EXPECT_THROW(QBAtomicFile::write(dir / "gone.md", "made", empty), QBFileError);
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.md"));
    QBAtomicWriteOptions current;
    current.expectedBytes = "ok";
    QBAtomicFile::write(p, "next", current);
    EXPECT_EQ(dir.read("note.md"), "next");
}

// The temporary file's name is longer than the target's; a name at the file system's limit
// (255 bytes, here in two- and three-byte characters) must still be written and replaced.
TEST(QBAtomicFile, NamesAtTheFileSystemsLimitAreWrittenAndReplaced) {
    QBTempDir dir;
    for (const std::string unit : {"a", "é", "€"}) {
        std::string name;
        while (name.size() + unit.size() <= 252) name += unit;
        name += ".md";
        const auto p = dir / name;
        QBAtomicFile::write(p, "one", {.createOnly = true});
        QBAtomicFile::write(p, "two", {.expectedDigest = QBDigest::content("one")});
        EXPECT_EQ(dir.read(name), "two") << unit;
        EXPECT_THROW(QBAtomicFile::write(p, "three", {.createOnly = true}), QBFileError) << unit;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3) << "no temporary file left";
}

TEST(QBAtomicFile, PreserveMtimeAndFailedWriteKeepsOld) {
    QBTempDir dir;
    auto p = dir / "a.md";
    dir.write("a.md", "one");
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(p, old);
    QBAtomicFile::write(p, "two", {.preserveMtime = true});
    EXPECT_EQ(std::filesystem::last_write_time(p), old);
    // A folder that cannot be written: the write fails and the file keeps its text.
    if (geteuid() != 0) {
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0500));
        EXPECT_THROW(QBAtomicFile::write(p, "three"), QBFileError);
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0700));
        EXPECT_EQ(dir.read("a.md"), "two");
    }
    EXPECT_THROW(QBAtomicFile::read(dir / "missing.md"), QBFileError);
}

// A file's creation is its birth, not its last change; but a copy that kept an older
// modification time (a restore, rsync -a) began when that time says. Where the file system keeps
// no birth time, the modification time is the answer.
TEST(QBFileTimes, CreationIsTheEarlierOfBirthAndModification) {
    QBTempDir dir;
    const auto p = dir / "a.md";
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    dir.write("a.md", "one");
    const auto after = std::chrono::system_clock::now() + std::chrono::seconds(1);
    const auto at = [](std::chrono::sys_days day) { return std::chrono::file_clock::from_sys(std::chrono::sys_seconds{day}); };
    const std::chrono::sys_days longAgo{std::chrono::year{2001} / 2 / 3}, later{std::chrono::year{2099} / 1 / 1};

    std::filesystem::last_write_time(p, at(later));
    const auto birth = QBFileTimes::birthTime(p);
    if (birth) {
        EXPECT_GE(*birth, before);
        EXPECT_LE(*birth, after);
        EXPECT_EQ(QBFileTimes::creationTime(p), birth);
    } else {
        EXPECT_EQ(QBFileTimes::creationTime(p), QBInstant{later});
    }
    std::filesystem::last_write_time(p, at(longAgo));
    EXPECT_EQ(QBFileTimes::creationTime(p), QBInstant{longAgo});

    EXPECT_FALSE(QBFileTimes::birthTime(dir / "missing.md"));
    EXPECT_FALSE(QBFileTimes::creationTime(dir / "missing.md"));
}

TEST(QBLog, RendersAnnotatedPlaceholders) {
    EXPECT_EQ(QBLog::render("unfold(to:) out-of-bounds — to=%{public}ld paragraphs.count=%{public}ld", 7L, 3L),
              "unfold(to:) out-of-bounds — to=7 paragraphs.count=3");
    EXPECT_EQ(QBLog::render("has childrenAreFolded=%{bool,public}d id %{public}s", 1, "X"),
              "has childrenAreFolded=true id X");
    EXPECT_EQ(QBLog::render("%d%% of %s, %.1f", 50, "all", 2.25), "50% of all, 2.2");
    // An object placeholder takes its argument, so the ones after it read theirs.
    EXPECT_EQ(QBLog::render("Duplicate UUID %{public}@ — keeping %{public}@, reassigning %d conflict(s)", "A", "b.md", 2),
              "Duplicate UUID A — keeping b.md, reassigning 2 conflict(s)");
}

TEST(QBPaths, HonoursHomeAndXDG) {
    QBTempHome home;
    EXPECT_EQ(QBPaths::configDirectory(), home.path() / ".config" / "quillbook");
    EXPECT_EQ(QBPaths::applicationSupport(), home.path() / ".local" / "share" / "Quillbook");
    EXPECT_EQ(QBPaths::documentsDirectory(), home.path() / "Documents");
    setenv("XDG_CONFIG_HOME", (home.path() / "cfg").c_str(), 1);
    setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(QBPaths::configDirectory(), home.path() / "cfg" / "quillbook");
    EXPECT_EQ(QBPaths::applicationSupport(), home.path() / ".local" / "share" / "Quillbook");
}

TEST(QBDefaults, StoresKeysAcrossReadsAndSurvivesGarbage) {
    QBTempHome home;
    EXPECT_FALSE(QBDefaults::boolValue("qbColdBuildComplete"));
    QBDefaults::set("qbColdBuildComplete", true);
    QBDefaults::set("ignoredForeignFiles", nlohmann::json::array({"a.txt"}));
    EXPECT_TRUE(QBDefaults::boolValue("qbColdBuildComplete"));
    EXPECT_EQ(QBDefaults::value("ignoredForeignFiles")->at(0), "a.txt");
    QBDefaults::remove("qbColdBuildComplete");
    EXPECT_FALSE(QBDefaults::value("qbColdBuildComplete").has_value());
    QBAtomicFile::write(QBDefaults::file(), "{not json");
    EXPECT_FALSE(QBDefaults::value("ignoredForeignFiles").has_value());
}

TEST(QBNotificationCenter, MainThreadDeliversNowOtherThreadsQueue) {
    std::vector<std::string> got;
    QBObservation all("", [&](const QBNotification& n) { got.push_back(n.name); });
    QBObservation one("com.quillbook.test", [&](const QBNotification& n) { got.push_back("one:" + n.userInfo.value("k", "")); });
    QBNotificationCenter::shared().post("com.quillbook.test", {{"k", "v"}});
    EXPECT_EQ(got, (std::vector<std::string>{"com.quillbook.test", "one:v"}));
    got.clear();
    std::thread([] { QBNotificationCenter::shared().post("com.quillbook.other"); }).join();
    EXPECT_TRUE(got.empty());  // not delivered off the main thread
    QBMainExecutor::shared().drain();
    EXPECT_EQ(got, std::vector<std::string>{"com.quillbook.other"});
}

TEST(QBSerialExecutor, RunsJobsOneAtATimeInOrder) {
    QBSerialExecutor actor("test");
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 200; ++i)
        actor.async([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    EXPECT_EQ(actor.sync([&] { return static_cast<int>(order.size()); }), 200);
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_THROW(actor.sync([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(actor.sync([&] { return actor.sync([] { return 7; }); }), 7);  // re-entrant
}

#include "QBCore/platform/QBISO8601.hpp"

TEST(QBISO8601, FormatsWholeSecondsUTCAndParsesOffsetsAndFractions) {
    using namespace std::chrono;
    const QBInstant t = QBInstant{sys_days{2024y / May / 1}} + hours{9} + minutes{30} + milliseconds{750};
    EXPECT_EQ(QBISO8601::format(t), "2024-05-01T09:30:00Z");
    EXPECT_EQ(QBISO8601::parse("2024-05-01T09:30:00Z"), floor<seconds>(t));
    EXPECT_EQ(QBISO8601::parse("2024-05-01T09:30:00.75Z"), t);
    EXPECT_EQ(QBISO8601::parse("2024-05-01T11:30:00+02:00"), floor<seconds>(t));
    for (const char* bad : {"", "2024-05-01", "2024-05-01T09:30:00", "2024-13-01T09:30:00Z", "2024-02-30T09:30:00Z",
                            "2024-05-01T09:30:00Zjunk", "1714555800"})
        EXPECT_FALSE(QBISO8601::parse(bad).has_value()) << bad;
}

TEST(QBISO8601, CalendarDaysAreExactDigitsOfARealDay) {
    using namespace std::chrono;
    struct Case {
        const char* text;
        std::optional<year_month_day> dashed, compact;
    } const cases[] = {
        {"2024-02-29", 2024y / February / 29, std::nullopt},
        {"0001-01-01", 1y / January / 1, std::nullopt},
        {"9999-12-31", 9999y / December / 31, std::nullopt},
        {"20240229", std::nullopt, 2024y / February / 29},
        // Days the calendar does not have, and year 0.
        {"2023-02-29", std::nullopt, std::nullopt}, {"2024-13-01", std::nullopt, std::nullopt},
        {"2024-04-31", std::nullopt, std::nullopt}, {"2024-00-10", std::nullopt, std::nullopt},
        {"0000-01-01", std::nullopt, std::nullopt}, {"00000101", std::nullopt, std::nullopt},
        {"20230229", std::nullopt, std::nullopt},
        // Other widths, separators and characters.
        {"2024-5-01", std::nullopt, std::nullopt}, {"2024-05-1", std::nullopt, std::nullopt},
        {"2024/05/01", std::nullopt, std::nullopt}, {"2024-05-01 ", std::nullopt, std::nullopt},
        {"-024-05-01", std::nullopt, std::nullopt}, {"2024-0a-01", std::nullopt, std::nullopt},
        {"２０２４-05-01", std::nullopt, std::nullopt}, {"2024050", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QBISO8601::parseDay(c.text), c.dashed);
        EXPECT_EQ(QBISO8601::parseCompactDay(c.text), c.compact);
        if (c.dashed) {
            EXPECT_EQ(QBISO8601::formatDay(*c.dashed), c.text);
        }
    }
    // An instant's date part follows the same rule.
    EXPECT_FALSE(QBISO8601::parse("2024-5-01T00:00:00Z").has_value());
    EXPECT_FALSE(QBISO8601::parse("0000-01-01T00:00:00Z").has_value());
}

TEST(QBUnicode, AsciiLowerTouchesOnlyAToZ) {
    // Unlike toLower, letters outside ASCII stay as they are, byte for byte.
    struct Case {
        const char* text;
        const char* lowered;
    } const cases[] = {
        {"Due:MONDAY", "due:monday"}, {"ÄÖÜ Ab", "ÄÖÜ ab"}, {"İSTANBUL", "İstanbul"}, {"@[\\]^_`{", "@[\\]^_`{"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QBUnicode::asciiLower(c.text), c.lowered) << c.text;
    EXPECT_EQ(QBUnicode::asciiLower(u'Q'), u'q');
    EXPECT_EQ(QBUnicode::asciiLower(U'Ä'), U'Ä');
}
