#pragma once

#include "KoJsonParser.h"
#include "XpString.h"

// Reading and writing the JSON bodies of the REST-like commands. Every value is written
// as a JSON string; on receipt a number may be written either way, and a key that is
// absent leaves its field as it was.
namespace RestLikeJsonBody {

// Refuses a body that is not JSON, or nests deeper than a flat object ever needs, with
// IDCP::CorruptedDataException naming field.
void Parse(KoJsonParser& json, const XpStringT<char>& body, const char* field);
// Refuses a document the writer cannot write with IDCP::CorruptedDataException naming
// field.
XpStringT<char> Write(const KoJsonParser& json, const char* field);

void ReadText(const KoJsonParser& json, const XpStringT<char>& key, XpStringT<char>& value);

} // namespace RestLikeJsonBody
