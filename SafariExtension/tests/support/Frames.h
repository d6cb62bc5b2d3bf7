#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A frame as the browser writes it: the length in the machine's byte order, then the body.
std::string Frame(const std::string& body);
std::string Frame(const nlohmann::json& body);
// A length header followed by whatever the test wants.
std::string Header(std::uint32_t length);

// The frames in a byte stream, parsed; fails the test on a stream that does not end on a
// frame's end or on a body that is not JSON.
std::vector<nlohmann::json> ParseFrames(const std::string& bytes);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
