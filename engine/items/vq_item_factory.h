// VqItemFactory: makes items from files and streams for a document (imports, drops). A document
// makes its factory on first use and gives it its resolution before each use. The base makes
// nothing; the engine's factory recognises the formats it knows.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

class VqFileSpec;
class VqItem;
class VqStream;

class VqItemFactory : public VqExceptionAware {
public:
    VqItemFactory() = default;
    VqItemFactory(const VqItemFactory&) = delete;
    VqItemFactory& operator=(const VqItemFactory&) = delete;
    ~VqItemFactory() override = default;

    // A new item (caller owns it) from the file, or null.
    virtual VqItem* CreateFromFile(const VqFileSpec& file) {
        (void)file;
        return nullptr;
    }
    // A new item (caller owns it) from the stream of the given format code, or null.
    virtual VqItem* CreateFromStream(VqStream* stream, uint16_t format) {
        (void)stream;
        (void)format;
        return nullptr;
    }
    // Takes an item made elsewhere into the factory's care and answers it; here: as it is.
    virtual VqItem* AdoptItem(VqItem* item) { return item; }
    // The error of the last failed make; 0 here.
    virtual int32_t GetError() const { return 0; }

    int32_t resolutionX = 0;
    int32_t resolutionY = 0;
};
