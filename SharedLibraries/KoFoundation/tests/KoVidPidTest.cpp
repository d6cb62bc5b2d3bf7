/*
 * Checks how KoVidPidInfoList reads a JSON document into vendor and product records, and how it
 * selects pairs by mode. The document cases compare both the returned records and the error lines
 * written to the log. For that they work in a KoPreferencesSandbox: write the preferences,
 * analyze, drop the singletons, then read the log files. The selection cases build a list in
 * memory and need no sandbox.
 */
#include "KoVidPid.h"

#include "KoPreferencesSandbox.h"
#include "KoRegexMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Record = std::tuple<uint16_t, uint16_t, KoUsbMode>;

// Copies the text byte by byte with no terminator added, so bytes that are not valid UTF-8 reach
// the parser unchanged.
XpSharedPtr<std::vector<unsigned char>> Bytes(const std::string& text) {
    return XpSharedPtr<std::vector<unsigned char>>(
        new std::vector<unsigned char>(text.begin(), text.end()));
}

// Flattens the list into tuples, which compare with == and keep the list's order.
std::vector<Record> Records(const KoVidPidInfoList& list) {
    std::vector<Record> records;
    for (const KoVidPidInfo& info : list) {
        records.emplace_back(info.GetVid(), info.GetPid(), info.GetMode());
    }
    return records;
}

// The texts of the error lines of the "Common" category, in order.
std::vector<std::string> CommonErrors(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        std::vector<std::string> groups;
        EXPECT_TRUE(KoRegexMatch(
            line, R"(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]<[0-9a-f]{4,}:[^>]+> @  ERROR@ Common : (.*))",
            &groups))
            << line;
        // KoRegexMatch fills groups just on a match, so an empty vector means that the line had
        // another form. The whole line is then kept and shows up in the comparison of the
        // messages.
        texts.push_back(groups.empty() ? line : groups[0]);
    }
    return texts;
}

struct ListCase {
    const char* name;
    std::string document;
    std::vector<Record> records;
    std::vector<std::string> messages;
};

// GoogleTest finds this through the namespace of ListCase and prints the name of a case instead of
// its contents.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

const char kUnknown[] = "Parse Error PID/VID Info Data : Unknown";

// The expected values fix the reading rules. Ids are read as hexadecimal up to the first character
// that does not fit: "01C2tail" gives 0x01C2 and "zz" gives 0. Longer values keep their low 16
// bits, so "12345" becomes 0x2345. A JSON number is read by its digits, so 1356 becomes 0x1356. An
// unknown host mode keeps its record with KoUsbModeNone, while a missing field empties the whole
// result, including families read before it.
const ListCase kListCases[] = {
    {"OneFamilyTwoProducts",
     R"({"idset": [{"hostmode": "mtpapptransfer", "vid": "2B4D", "pid": ["01C2", "05E7"]}]})",
     {{0x2B4D, 0x01C2, KoUsbModeAppTransfer}, {0x2B4D, 0x05E7, KoUsbModeAppTransfer}},
     {}},
    {"EveryModeInDocumentOrder",
     R"({"idset": [{"hostmode": "auto", "vid": "1", "pid": ["4"]},
                   {"hostmode": "mtp", "vid": "1", "pid": ["1"]},
                   {"hostmode": "massstorage", "vid": "1", "pid": ["2"]},
                   {"hostmode": "mtpapptransfer", "vid": "1", "pid": ["3"]}], "other": "ignored"})",
     {{1, 4, KoUsbModeAuto},
      {1, 1, KoUsbModeMtp},
      {1, 2, KoUsbModeMassStorage},
      {1, 3, KoUsbModeAppTransfer}},
     {}},
    {"IdSetAsObject",
     R"({"idset": {"first": {"hostmode": "mtp", "vid": "a", "pid": ["b"]}}})",
     {{0xA, 0xB, KoUsbModeMtp}},
     {}},
    {"CapitalHostModeIsUnknown",
     R"({"idset": [{"hostmode": "MTP", "vid": "1", "pid": ["2"]}]})",
     {{1, 2, KoUsbModeNone}},
     {}},
    {"HexadecimalSpellings",
     R"({"idset": [{"hostmode": "mtp", "vid": "0x2b4d", "pid": ["2b4d", "12345", "zz", "01C2tail", " 7"]},
                   {"hostmode": "mtp", "vid": 1356, "pid": [1356]}]})",
     {{0x2B4D, 0x2B4D, KoUsbModeMtp},
      {0x2B4D, 0x2345, KoUsbModeMtp},
      {0x2B4D, 0, KoUsbModeMtp},
      {0x2B4D, 0x01C2, KoUsbModeMtp},
      {0x2B4D, 7, KoUsbModeMtp},
      {0x1356, 0x1356, KoUsbModeMtp}},
     {}},
    {"SinglePidValueGivesNoRecord",
     R"({"idset": [{"hostmode": "mtp", "vid": "1", "pid": "2"}]})",
     {},
     {}},
    {"EmptyIdSet", R"({"idset": []})", {}, {}},
    {"MissingPidDropsEarlierFamilies",
     R"({"idset": [{"hostmode": "mtp", "vid": "1", "pid": ["2"]}, {"hostmode": "mtp", "vid": "1"}]})",
     {},
     {kUnknown}},
    {"MissingIdSet", R"({"devices": []})", {}, {kUnknown}},
    {"MissingHostMode", R"({"idset": [{"vid": "1", "pid": ["2"]}]})", {}, {kUnknown}},
    {"MissingVid", R"({"idset": [{"hostmode": "mtp", "pid": ["2"]}]})", {}, {kUnknown}},
    {"EmptyDownload", "", {}, {"Empty PID/VID Info Data"}},
    {"NotJson", "<html>not found</html>", {}, {"Parse Error PID/VID Info Data : Initialize"}},
    {"TruncatedJson",
     R"({"idset": [{"hostmode": "mtp")",
     {},
     {"Parse Error PID/VID Info Data : Initialize"}},
    {"NotUtf8", "{\"idset\": [\xff\xfe]}", {}, {"Parse Error PID/VID Info Data : Initialize"}},
};

class KoVidPidInfoListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(KoVidPidInfoListTest, ReadsTheDocumentAndLogsEachFailureOnce) {
    const ListCase& c = GetParam();
    KoPreferencesSandbox sandbox;
    // Has to come before the analysis: the sandbox has just dropped the singletons, so the next
    // use of the settings reads this text.
    sandbox.WritePreferences(R"({"LogFacilityLevel": 1, "EnabledLogToFile": true})");

    const KoVidPidInfoList list = KoVidPidInfoList::AnalyzeVidPidInfo(Bytes(c.document));
    // Ends the logger before its files are read and removed, so nothing writes to them any more.
    KoPreferencesSandbox::DropSingletons();

    EXPECT_EQ(c.records, Records(list));
    // Compares the full list of error texts, so a failure that is logged twice or an unexpected
    // error also fails the case.
    EXPECT_EQ(c.messages, CommonErrors(sandbox.TakeLogLines()));
}

INSTANTIATE_TEST_SUITE_P(Documents, KoVidPidInfoListTest, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                             // The name becomes part of the test's name, so it must be unique
                             // within the table and consist of letters, digits or underscores.
                             return info.param.name;
                         });

TEST(KoVidPidInfoListEmptyTest, MissingBufferCountsAsEmptyDownload) {
    KoPreferencesSandbox sandbox;
    sandbox.WritePreferences(R"({"LogFacilityLevel": 1, "EnabledLogToFile": true})");
    // A null pointer, unlike the "EmptyDownload" case, which passes a buffer of length zero. Both
    // must give an empty list and the same message.
    EXPECT_TRUE(
        KoVidPidInfoList::AnalyzeVidPidInfo(XpSharedPtr<std::vector<unsigned char>>()).empty());
    KoPreferencesSandbox::DropSingletons();
    EXPECT_EQ(std::vector<std::string>{"Empty PID/VID Info Data"},
              CommonErrors(sandbox.TakeLogLines()));
}

// One mask and the pairs it must select, in list order.
struct SelectCase {
    const char* name;
    KoUsbMode mask;
    std::vector<std::pair<uint16_t, uint16_t>> selected;
};

void PrintTo(const SelectCase& c, std::ostream* os) {
    *os << c.name;
}

class KoVidPidSelectTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(KoVidPidSelectTest, SelectsInListOrderAndReplacesTheOutput) {
    KoVidPidInfoList list;
    list.emplace_back(1, 10, KoUsbModeMtp);
    list.emplace_back(2, 20, KoUsbModeMassStorage);
    list.emplace_back(4, 40, KoUsbModeAppTransfer);
    list.emplace_back(8, 80, KoUsbModeAuto);
    // A record of unknown mode, which no mask may select, not even the one with every bit set.
    list.emplace_back(0, 0, KoUsbModeNone);
    // Starts with a pair that is not in the list. It has to be gone afterwards, even for "NoMask",
    // where nothing is selected in its place.
    std::vector<KoVidPid> selected{KoVidPid(0xFFFF, 0xFFFF)};

    list.SelectVidPidList(GetParam().mask, selected);

    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    for (const KoVidPid& pair : selected) {
        pairs.emplace_back(pair.GetVid(), pair.GetPid());
    }
    EXPECT_EQ(GetParam().selected, pairs);
}

// A record is selected when its mode is among the bits of the mask. Mtp together with MassStorage
// takes {1, 10} and {2, 20} and leaves the rest.
const SelectCase kSelectCases[] = {
    {"MtpOrMassStorage", KoUsbModeMtp | KoUsbModeMassStorage, {{1, 10}, {2, 20}}},
    {"AppTransfer", KoUsbModeAppTransfer, {{4, 40}}},
    {"NoMask", KoUsbModeNone, {}},
    {"EveryBitSkipsUnknownMode",
     static_cast<KoUsbMode>(0xFFFFFFFF),
     {{1, 10}, {2, 20}, {4, 40}, {8, 80}}},
};

INSTANTIATE_TEST_SUITE_P(Masks, KoVidPidSelectTest, ::testing::ValuesIn(kSelectCases),
                         [](const ::testing::TestParamInfo<SelectCase>& info) {
                             return info.param.name;
                         });

} // namespace
