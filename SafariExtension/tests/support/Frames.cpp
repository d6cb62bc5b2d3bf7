/*
 * Builds and splits length-prefixed frames for the tests, and reads and writes the files that
 * carry them.
 */
#include "Frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

std::string Header(std::uint32_t length) {
    std::string header(sizeof(length), '\0');
    // Copies the number's own bytes, so on a little-endian machine a length of 2 becomes 02 00 00
    // 00.
    std::memcpy(header.data(), &length, sizeof(length));
    return header;
}

std::string Frame(const std::string& body) {
    return Header(static_cast<std::uint32_t>(body.size())) + body;
}

std::string Frame(const nlohmann::json& body) {
    return Frame(body.dump());
}

std::vector<nlohmann::json> ParseFrames(const std::string& bytes) {
    std::vector<nlohmann::json> frames;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::uint32_t length = 0;
        if (bytes.size() - at < sizeof(length)) {
            ADD_FAILURE() << "a partial length at the end";
            break;
        }
        std::memcpy(&length, bytes.data() + at, sizeof(length));
        at += sizeof(length);
        // Compares with what is left instead of adding length to at, so a huge length cannot
        // overflow.
        if (bytes.size() - at < length) {
            ADD_FAILURE() << "a partial frame at the end";
            break;
        }
        frames.push_back(nlohmann::json::parse(bytes.substr(at, length)));
        at += length;
    }
    return frames;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // A missing or empty file both give an empty string here, without an error.
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
