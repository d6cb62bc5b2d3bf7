#pragma once

#include "IIdcpCommand.h"

#include <cstddef>
#include <string>

// The values of a decoded command as one text, for comparing two decodes. Aborts with a
// message when a value lies outside its set without the marker that stands for that, or
// when a field holds more bytes than the message it came from (inputSize).
std::string DescribeCheckedValues(const IIdcpCommand& command, std::size_t inputSize);

// Aborts with the message when the condition does not hold.
void Require(bool condition, const std::string& message);
