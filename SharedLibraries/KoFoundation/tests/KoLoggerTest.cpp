/*
 * Checks KoLogger through what it leaves behind: log files, console output and threads of the
 * process. A test typically writes preferences, logs through the singleton, drops the singletons
 * and then reads the files. Dropping comes first because lines are queued for a writer thread, and
 * destroying the logger is what makes sure they are written and the file closed. Preferences have
 * to be in place before the first Logger() call, since the logger reads its settings when it is
 * constructed.
 */
#include "KoLogger.h"

#include "KoPreferencesSandbox.h"
#include "KoRegexMatch.h"
#include "KoSingleton.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Level = KoConfiguration::LogFacilityLevel;

// Fetched anew on each call and not kept, because dropping the singletons destroys the instance.
KoLogger* Logger() {
    return KoSingleton<KoLogger>::GetInstance();
}

// Linux lists each thread of the process as one entry in this directory.
size_t TaskEntries() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// Threads of the process. A sanitizer may add a helper thread of its own with the first
// thread started, so one is started and joined before counting; a thread just joined can
// stay listed a moment longer, so the count is taken once it holds still.
size_t ThreadCount() {
    std::thread([] {}).join();
    size_t count = TaskEntries();
    // Two equal counts a millisecond apart end the wait; the limit of 1000 looks keeps a count
    // that never settles from hanging the test.
    for (int look = 0; look < 1000; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const size_t now = TaskEntries();
        if (now == count) {
            break;
        }
        count = now;
    }
    return count;
}

// The text part of each line ("... <category> : <text>").
std::vector<std::string> TextsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        const size_t separator = line.find(" : ");
        // Skips the three characters of " : ", so "... Core : hello" gives "hello". A line without
        // the separator is kept whole, which the same-second test relies on for its "earlier"
        // line.
        texts.push_back(separator == std::string::npos ? line : line.substr(separator + 3));
    }
    return texts;
}

// Formats in local time, to compare with the stamps the logger puts in lines and file names.
std::string LocalTime(std::time_t when, const char* format) {
    std::tm fields{};
    localtime_r(&when, &fields);
    char text[64];
    std::strftime(text, sizeof text, format, &fields);
    return text;
}

// Log file names begin with the program's own name; the link leads to the running executable.
std::string ProgramName() {
    return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}

// Gives each test a new sandbox, set up before its body and torn down after it.
class KoLoggerTest : public ::testing::Test {
protected:
    KoPreferencesSandbox sandbox_;
};

// One call to Logging and whether its line must reach the file.
struct FilterCase {
    Level level;
    const char* category;
    const char* text;
    bool written;
};

TEST_F(KoLoggerTest, LevelAndIgnoredCategoriesFilterLines) {
    sandbox_.WritePreferences(
        R"({"LogFacilityLevel": 2, "EnabledLogToFile": true, "LogIgnoredCategories": ["Network", "MTP"]})");
    // With level 2, errors and warnings pass while information and development lines do not.
    // LOG_LEVEL_NONE is 0, so a line logged with it passes the comparison. Ignored categories
    // match only as whole, exact text: "network" and "Network " are not "Network".
    const FilterCase cases[] = {
        {KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_CORE, "error", true},
        {KoConfiguration::LOG_LEVEL_WARNING, LOGCAT_CORE, "warning", true},
        {KoConfiguration::LOG_LEVEL_INFO, LOGCAT_CORE, "information", false},
        {KoConfiguration::LOG_LEVEL_DEVELOP, LOGCAT_CORE, "development", false},
        {KoConfiguration::LOG_LEVEL_NONE, LOGCAT_CORE, "unknown", true},
        {KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_NETWORK, "ignored", false},
        {KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_MTP, "ignored too", false},
        {KoConfiguration::LOG_LEVEL_ERROR, "network", "case counts", true},
        {KoConfiguration::LOG_LEVEL_ERROR, "Network ", "blank counts", true},
    };
    std::vector<std::string> expected;
    for (const FilterCase& c : cases) {
        Logger()->Logging(c.level, c.category, c.text);
        if (c.written) {
            expected.push_back(c.text);
        }
    }
    // The logger's destructor stops the writer and empties the queue, so the file is complete when
    // it is read.
    KoPreferencesSandbox::DropSingletons();
    EXPECT_EQ(expected, TextsOf(sandbox_.TakeLogLines()));
}

TEST_F(KoLoggerTest, EveryLevelCarriesItsMarker) {
    sandbox_.WritePreferences(R"({"LogFacilityLevel": 4, "EnabledLogToFile": true})");
    // The map iterates in level order, and the lines are logged in one loop over it from one
    // thread, so line n belongs to marker n.
    const std::map<Level, std::string> markers = {
        {KoConfiguration::LOG_LEVEL_NONE, "@UNKNOWN@"},
        {KoConfiguration::LOG_LEVEL_ERROR, "@  ERROR@"},
        {KoConfiguration::LOG_LEVEL_WARNING, "@   WARN@"},
        {KoConfiguration::LOG_LEVEL_INFO, "@   INFO@"},
        {KoConfiguration::LOG_LEVEL_DEVELOP, "@DEVELOP@"},
    };
    for (const auto& marker : markers) {
        Logger()->Logging(marker.first, LOGCAT_GLUE, "marked");
    }
    KoPreferencesSandbox::DropSingletons();
    const std::vector<std::string> lines = sandbox_.TakeLogLines();
    ASSERT_EQ(markers.size(), lines.size());
    size_t index = 0;
    for (const auto& marker : markers) {
        // Matching from the closing bracket of the process and thread part also fixes the marker's
        // padding and the category's place.
        EXPECT_NE(std::string::npos, lines[index++].find("> " + marker.second + " Glue : marked"));
    }
}

TEST_F(KoLoggerTest, LevelZeroStartsNoThreadAndCreatesNoFile) {
    sandbox_.WritePreferences(
        R"({"LogFacilityLevel": 0, "EnabledLogToFile": true, "EnabledLogToConsole": true})");
    // Created before counting, so that the difference between the two counts comes from the logger
    // alone.
    KoSingleton<KoConfiguration>::GetInstance();
    const size_t before = ThreadCount();
    // Both outputs are enabled, yet at level 0 the constructor returns before it opens a file or
    // starts the writer.
    Logger()->Logging(KoConfiguration::LOG_LEVEL_NONE, LOGCAT_CORE, "dropped");
    EXPECT_EQ(before, ThreadCount());
    KoPreferencesSandbox::DropSingletons();
    EXPECT_FALSE(std::filesystem::exists(sandbox_.LogFolder()));
}

TEST_F(KoLoggerTest, NoOutputsRunsTheWriterButDropsEveryLine) {
    sandbox_.WritePreferences(R"({"LogFacilityLevel": 3})");
    KoSingleton<KoConfiguration>::GetInstance();
    const size_t before = ThreadCount();
    Logger()->Logging(KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_CORE, "dropped");
    // The constructor waits until the writer is running, so the thread is already there to be
    // counted. With no outputs the line is dropped before it is queued.
    EXPECT_EQ(before + 1, ThreadCount());
    KoPreferencesSandbox::DropSingletons();
    EXPECT_FALSE(std::filesystem::exists(sandbox_.LogFolder()));
}

TEST_F(KoLoggerTest, DeletingTheLoggerWritesEveryQueuedLineInOrderPerThread) {
    sandbox_.WritePreferences(R"({"LogFacilityLevel": 4, "EnabledLogToFile": true})");
    const int threads = 8;
    const int perThread = 125;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            // Nothing in this test fetches the logger beforehand, so the first calls of the eight
            // threads may also compete to create it.
            for (int i = 0; i < perThread; ++i) {
                Logger()->Logging(KoConfiguration::LOG_LEVEL_INFO, LOGCAT_CORE,
                                  (std::to_string(t) + " " + std::to_string(i)).c_str());
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    KoPreferencesSandbox::DropSingletons();

    // The number each thread's next line must carry. Lines of different threads may mix freely,
    // but "3 7" must come after "3 6".
    std::vector<int> next(threads, 0);
    const std::vector<std::string> texts = TextsOf(sandbox_.TakeLogLines());
    for (const std::string& text : texts) {
        // Text that does not parse cannot pass as thread 0: a negative or zeroed result fails here
        // or at the order check.
        int t = -1;
        int i = -1;
        std::istringstream(text) >> t >> i;
        ASSERT_TRUE(t >= 0 && t < threads) << text;
        EXPECT_EQ(next[t], i) << "thread " << t;
        next[t] = i + 1;
    }
    // Eight threads with 125 lines each make 1000; this catches lines lost at the end of a
    // thread's sequence, which the order check cannot see.
    EXPECT_EQ(static_cast<size_t>(threads * perThread), texts.size());
}

TEST_F(KoLoggerTest, TextIsWrittenLiterally) {
    sandbox_.WritePreferences(R"({"LogFacilityLevel": 4, "EnabledLogToFile": true})");
    // If the text were ever used as a format, these conversions would read arguments that do not
    // exist, and %n would write through one.
    const std::string formatLike = "%s%n%d %% %p";
    std::string longText;
    // 300 letters are enough to show a cut by a short fixed buffer.
    for (int i = 0; i < 300; ++i) {
        longText += static_cast<char>('a' + i % 26);
    }
    // The category is a conversion too, since it is also inserted into the line.
    Logger()->Logging(KoConfiguration::LOG_LEVEL_INFO, "%s", formatLike.c_str());
    Logger()->Logging(KoConfiguration::LOG_LEVEL_INFO, LOGCAT_CORE, longText.c_str());
    KoPreferencesSandbox::DropSingletons();
    const std::vector<std::string> lines = sandbox_.TakeLogLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("@   INFO@ %s : " + formatLike));
    EXPECT_EQ(std::vector<std::string>({formatLike, longText}), TextsOf(lines));
}

TEST_F(KoLoggerTest, LineAndFileNameFormat) {
    sandbox_.WritePreferences(R"({"LogFacilityLevel": 3, "EnabledLogToFile": true})");
    // Taken before the logger exists and again after it is gone, so the file's stamp and the
    // line's time must lie between the two.
    const std::time_t before = std::time(nullptr);
    Logger()->Logging(KoConfiguration::LOG_LEVEL_INFO, LOGCAT_CORE, "hello");
    KoPreferencesSandbox::DropSingletons();
    const std::time_t after = std::time(nullptr);

    const auto files = sandbox_.LogFiles();
    ASSERT_EQ(1u, files.size());
    std::vector<std::string> groups;
    const std::string name = files[0].filename().string();
    ASSERT_TRUE(KoRegexMatch(
        name,
        ProgramName() + R"(-([0-9]{4}\.[0-9]{2}\.[0-9]{2}-[0-9]{2}\.[0-9]{2}\.[0-9]{2})\.log)",
        &groups))
        << name;
    const std::string stamp = groups[0];
    // The stamp runs from year to second in fixed-width fields, so comparing the strings compares
    // the times.
    EXPECT_LE(LocalTime(before, "%Y.%m.%d-%H.%M.%S"), stamp);
    EXPECT_GE(LocalTime(after, "%Y.%m.%d-%H.%M.%S"), stamp);

    std::ifstream stream(files[0]);
    const std::string content((std::istreambuf_iterator<char>(stream)),
                              std::istreambuf_iterator<char>());
    ASSERT_TRUE(KoRegexMatch(
        content,
        R"(\[([0-9]{2}:[0-9]{2}:[0-9]{2})\]<([0-9a-f]{4,}):(0x[0-9a-f]+)> @   INFO@ Core : hello)"
        "\n",
        &groups))
        << content;
    // Built like the logger's %04x: process 255 would appear as "00ff", and larger numbers may
    // take more than four digits.
    std::ostringstream pid;
    pid << std::hex << std::setw(4) << std::setfill('0') << getpid();
    EXPECT_EQ(pid.str(), groups[1]);
    const std::string time = groups[0];
    // The line carries no date. Across midnight 23:59:59 would compare greater than 00:00:00, so
    // the check is made only when both moments fall on the same day of the year.
    if (LocalTime(before, "%j") == LocalTime(after, "%j")) {
        EXPECT_LE(LocalTime(before, "%H:%M:%S"), time);
        EXPECT_GE(LocalTime(after, "%H:%M:%S"), time);
    }
}

TEST_F(KoLoggerTest, FolderAndFileAreTheOwnersAlone) {
    sandbox_.WritePreferences(R"({"LogFacilityLevel": 1, "EnabledLogToFile": true})");
    Logger()->Logging(KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_CORE, "private");
    KoPreferencesSandbox::DropSingletons();
    struct stat folder {};
    ASSERT_EQ(0, stat(sandbox_.LogFolder().c_str(), &folder));
    // The mask removes the file type bits from st_mode and keeps the permissions together with the
    // set-id and sticky bits.
    EXPECT_EQ(0700u, folder.st_mode & 07777);
    const auto files = sandbox_.LogFiles();
    ASSERT_EQ(1u, files.size());
    struct stat file {};
    ASSERT_EQ(0, stat(files[0].c_str(), &file));
    EXPECT_EQ(0600u, file.st_mode & 07777);
}

TEST_F(KoLoggerTest, ALoggerStartedInTheSameSecondKeepsTheEarlierLines) {
    sandbox_.WritePreferences(R"({"LogFacilityLevel": 1, "EnabledLogToFile": true})");
    // Whatever second the logger starts in, a file of that name already holds a line.
    std::filesystem::create_directories(sandbox_.LogFolder());
    const std::time_t now = std::time(nullptr);
    // Ten files cover the current second and the nine after it, which leaves time for a slow
    // start.
    for (std::time_t second = now; second < now + 10; ++second) {
        std::ofstream(sandbox_.LogFolder() + "/" + ProgramName() + "-" +
                      LocalTime(second, "%Y.%m.%d-%H.%M.%S") + ".log")
            << "earlier\n";
    }
    Logger()->Logging(KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_CORE, "later");
    KoPreferencesSandbox::DropSingletons();

    bool found = false;
    for (const auto& file : sandbox_.LogFiles()) {
        std::ifstream stream(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        // A prepared file holds one line; only the one the logger appended to has more.
        if (lines.size() > 1) {
            found = true;
            EXPECT_EQ("earlier", lines[0]);
            EXPECT_EQ(std::vector<std::string>({"earlier", "later"}), TextsOf(lines));
        }
    }
    EXPECT_TRUE(found) << "the logger wrote into none of the prepared files";
}

TEST_F(KoLoggerTest, ConsoleGetsTheLineWhenTheFileCannotBeOpened) {
    sandbox_.WritePreferences(
        R"({"LogFacilityLevel": 1, "EnabledLogToFile": true, "EnabledLogToConsole": true})");
    std::filesystem::create_directories(std::filesystem::path(sandbox_.LogFolder()).parent_path());
    // A plain file in the folder's place means the folder cannot be made and no log file can be
    // opened inside it. The failed stream stays among the outputs and must not keep the line from
    // the console.
    std::ofstream(sandbox_.LogFolder()) << "a file where the folder should be\n";
    std::ostringstream console;
    // The logger writes to std::clog, so exchanging its buffer captures the line.
    std::streambuf* const standardError = std::clog.rdbuf(console.rdbuf());
    Logger()->Logging(KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_USB, "to the console");
    KoPreferencesSandbox::DropSingletons();
    // Restored only after the logger is gone, so the writer no longer uses the buffer, and before
    // console is destroyed, which would leave std::clog with a dangling one.
    std::clog.rdbuf(standardError);
    EXPECT_TRUE(KoRegexMatch(console.str(), R"(\[[^>]*> @  ERROR@ USB : to the console)"
                                            "\n"))
        << console.str();
}

TEST_F(KoLoggerTest, LinesAfterDeletionGoToANewLogger) {
    sandbox_.WritePreferences(R"({"LogFacilityLevel": 1, "EnabledLogToFile": true})");
    Logger()->Logging(KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_CORE, "first");
    // Only the logger is deleted here; the next Logger() call builds a new one from the same
    // preferences.
    KoSingleton<KoLogger>::DeleteInstance();
    Logger()->Logging(KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_CORE, "second");
    KoPreferencesSandbox::DropSingletons();
    std::vector<std::string> texts = TextsOf(sandbox_.TakeLogLines());
    // The two loggers share a file if they start in the same second and use two otherwise, so the
    // order in which the lines are read back is not relied on.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::vector<std::string>({"first", "second"}), texts);
}

} // namespace
