#pragma once

#include "IArchiveDeserializer.h"

#include <cstddef>
#include <vector>

namespace IdbpFieldReader {

// Up to count bytes, never more than the message still holds, and no failure when it
// holds none: an IDBP field that comes up short is judged by its own length rule.
std::vector<unsigned char> TakeBytes(IArchiveDeserializer& deserializer, std::size_t count);

} // namespace IdbpFieldReader
