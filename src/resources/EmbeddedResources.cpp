#include "EmbeddedResources.h"

#include <BinaryData.h>

const char* getNamedResource (const char* name, int& size)
{
    size = 0;

    if (name == nullptr || *name == 0)
        return nullptr;

    // The generated lookup hashes the name (h = 31 h + c) and switches on the hash.
    auto* data = BinaryData::getNamedResource (name, size);

    if (data == nullptr)
        size = 0;

    return data;
}
