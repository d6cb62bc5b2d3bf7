#pragma once

#include "IArchiveDeserializer.h"
#include "IArchiveSerializer.h"

#include <boost/noncopyable.hpp>

// Everything that is written to or read from the IDCP wire. Message parts and commands
// derive from it virtually, so a command made of several parts stays one object.
class IIDCPObject : private boost::noncopyable {
public:
    virtual ~IIDCPObject() = default;

    virtual void Save(IArchiveSerializer& serializer) = 0;
    virtual void Load(IArchiveDeserializer& deserializer) = 0;
};
