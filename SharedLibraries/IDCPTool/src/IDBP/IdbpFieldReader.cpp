#include "IdbpFieldReader.h"

#include <algorithm>

namespace IdbpFieldReader {

std::vector<unsigned char> TakeBytes(IArchiveDeserializer& deserializer, std::size_t count) {
    // Asking for no byte never fails, even at the end of the message.
    std::vector<unsigned char> bytes;
    deserializer.GetBytes(bytes, std::min(count, deserializer.GetRemainingSize()));
    return bytes;
}

} // namespace IdbpFieldReader
