#include "IdbpFieldReader.h"

#include <algorithm>

namespace IdbpFieldReader {

std::vector<unsigned char> TakeBytes(IArchiveDeserializer& deserializer, std::size_t count)
{
    std::vector<unsigned char> bytes;
    const std::size_t available = std::min(count, deserializer.GetRemainingSize());
    if (available != 0)
        deserializer.GetBytes(bytes, available);
    return bytes;
}

} // namespace IdbpFieldReader
