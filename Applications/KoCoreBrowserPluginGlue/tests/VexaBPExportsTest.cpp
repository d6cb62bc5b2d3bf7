#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The defined function symbols of the library's dynamic symbol table, as nm lists them.
std::set<std::string> exportedFunctions(const std::string& library) {
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string listing;
    char chunk[4096];
    std::size_t read;
    while ((read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        listing.append(chunk, read);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;

    std::set<std::string> functions;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // "<address> <type> <name>"; global functions are T, weak ones W, indirect ones i.
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name && (type == "T" || type == "W" || type == "i")) {
            functions.insert(name);
        }
    }
    return functions;
}

TEST(VexaBPExports, ExactlyTheThreeFunctionsUnderPlainNames) {
    EXPECT_EQ(exportedFunctions(VEXA_BP_PATH),
              (std::set<std::string>{"CreateGlueObject", "DeleteGlueObject", "Finalize"}));
}

} // namespace
