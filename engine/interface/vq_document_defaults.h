// The host's handle of one document window (foDocumentDefaults) and the creation information
// (CreationInfo) that new content of a document takes its defaults from.
//
// CreationInfo is host-visible: 1048 bytes in the documented layout. The canned defaults are
// built once per process on first use (reading the system colours then) and never change. The
// readers copy a block of the handle's creation information, or of the canned defaults when the
// handle is null or has none. Threads: the user-interface thread.
#pragma once

#include "vq_container_style.h"
#include "vq_exception_aware.h"
#include "text_defaults_record.h"

#include <cstddef>
#include <cstdint>

class foDocument;
class VqFoReentrantDemux;

struct CreationInfo {
    TextDefaultsRecord documentText;  // the document's own text
    TextDefaultsRecord containerText; // text inside containers
    uint8_t zero1[80];
    ContainerStyle separator;
    ContainerStyle textFrame; // a frame made around a text
    ContainerStyle frame;     // frame containers and frames made around media items
    uint16_t zero2;
    uint16_t applyBackground; // nonzero: apply backgroundColor
    char backgroundImage[260];
    uint32_t backgroundColor; // NO_COLOR: none
};
static_assert(sizeof(CreationInfo) == 1048, "creation information is 1048 bytes");
static_assert(offsetof(CreationInfo, containerText) == 164);
static_assert(offsetof(CreationInfo, separator) == 408);
static_assert(offsetof(CreationInfo, textFrame) == 532);
static_assert(offsetof(CreationInfo, frame) == 656);
static_assert(offsetof(CreationInfo, applyBackground) == 782);
static_assert(offsetof(CreationInfo, backgroundImage) == 784);
static_assert(offsetof(CreationInfo, backgroundColor) == 1044);

// The handle: fields in their documented order. The handle owns its stream reader; the
// document is deleted by whoever disposes of the handle, not by its destructor.
class foDocumentDefaults : public VqExceptionAware {
public:
    foDocumentDefaults() = default;
    foDocumentDefaults(const foDocumentDefaults&) = delete;
    foDocumentDefaults& operator=(const foDocumentDefaults&) = delete;
    ~foDocumentDefaults() override;

    foDocument* document = nullptr;
    int32_t editingOff = 0;
    int32_t userValue = 0;
    int32_t streamFlags = 1;
    VqFoReentrantDemux* streamReader = nullptr; // owned
    const CreationInfo* creationInfo = nullptr; // the host's; not owned; null: canned
};

// The canned defaults.
const CreationInfo& GetCannedCreationInfo();
// The handle's creation information, or the canned defaults (handle null or without one).
const CreationInfo& CreationInfoOf(const foDocumentDefaults* handle);
void GetDocumentTextDefaults(const foDocumentDefaults* handle, TextDefaultsRecord& out);
void GetContainerTextDefaults(const foDocumentDefaults* handle, TextDefaultsRecord& out);
void GetFrameCreationDefaults(const foDocumentDefaults* handle, ContainerStyle& out);
void GetTextFrameCreationDefaults(const foDocumentDefaults* handle, ContainerStyle& out);
void GetSeparatorCreationDefaults(const foDocumentDefaults* handle, ContainerStyle& out);
