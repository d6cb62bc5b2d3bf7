/*
 * Checks the reading of os-release text into a map of names and values. One test parses a made-up
 * text that covers quoting and malformed lines, the other reads the system's own file and so asks
 * only for a name or an ID.
 */
#include "XpOsRelease_Linux.h"

#include <gtest/gtest.h>

namespace {

// Inside double quotes a backslash is dropped before a quote, dollar or backslash but kept before
// n; single quotes keep it as it is. Names with a leading digit or a dash are skipped.
TEST(XpOsReleaseTest, VariablesAreReadWithTheShellsQuoting) {
    const auto variables = XpParseOsRelease("# comment\n"
                                            "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                            "NAME='Debian GNU/Linux'\n"
                                            "VERSION_ID=12\n"
                                            "  ID=debian  \r\n"
                                            "QUOTED=\"say \\\"hi\\\" \\$HOME \\\\ \\n\"\n"
                                            "SINGLE='no \\escape'\n"
                                            "BARE=a\\ b\n"
                                            "EMPTY=\n"
                                            "not an assignment\n"
                                            "1ABC=digit first\n"
                                            "BAD-NAME=dash\n"
                                            "\n");
    const std::map<std::string, std::string> expected = {
        {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME", "Debian GNU/Linux"},
        {"VERSION_ID", "12"},
        {"ID", "debian"},
        {"QUOTED", "say \"hi\" $HOME \\ \\n"},
        {"SINGLE", "no \\escape"},
        {"BARE", "a b"},
        {"EMPTY", ""},
    };
    EXPECT_EQ(variables, expected);
}

TEST(XpOsReleaseTest, SystemFileNamesTheSystem) {
    const auto variables = XpReadOsRelease();
    ASSERT_TRUE(variables.has_value());
    EXPECT_TRUE(variables->count("ID") || variables->count("NAME"));
}

} // namespace
