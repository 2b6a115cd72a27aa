// The attribute list's archive form: a count, then per persistent attribute its identifier,
// for identifiers of 128 and above the payload's byte length, and the payload.
//
// Everything read is untrusted: the count and every length are checked against the bytes left
// before anything is allocated or skipped, and give VqCorruptArchive when they cannot be right.
#include "vq_archive.h"
#include "vq_attribute.h"
#include "vq_attribute_list.h"
#include "vq_attribute_registry.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"
#include "vq_stream.h"

#include <memory>
#include <vector>

namespace {
constexpr int32_t kLengthPrefixedId = 128;

uint32_t BytesLeft(VqArchive& archive) {
    VqStream* stream = archive.GetStream();
    const uint32_t length = stream->Length();
    const uint32_t position = stream->Tell();
    return position < length ? length - position : 0;
}

int32_t ReadId(VqArchive& archive) {
    const int32_t id = archive.ReadVarInt(0);
    if (id < 0 || id > 0xFFFF)
        throw VqCorruptArchive();
    return id;
}

// A length prefix that is negative or beyond the bytes left is corrupt; checked before any
// seek, which could otherwise move backwards and loop.
uint32_t ReadLength(VqArchive& archive) {
    const int32_t length = archive.ReadVarInt(0);
    if (length < 0 || static_cast<uint32_t>(length) > BytesLeft(archive))
        throw VqCorruptArchive();
    return static_cast<uint32_t>(length);
}
} // namespace

void WriteAttribute(VqArchive& archive, VqAttribute& attribute) {
    const int32_t id = static_cast<uint16_t>(attribute.GetId());
    archive.WriteVarInt(id, 0);
    if (id < kLengthPrefixedId) {
        attribute.Serialize(archive);
        return;
    }
    // The payload goes through an archive of its own over a memory stream, so the caller's
    // archive never stands on the temporary stream, whatever the payload writer raises.
    VqMemoryStream payload;
    {
        VqArchive inner(&payload, 0, archive.GetKind());
        inner.SetVersion(archive.GetVersion());
        inner.SetObjectContainer(archive.GetObjectContainer());
        attribute.Serialize(inner);
    }
    const uint32_t length = payload.Length();
    archive.WriteVarInt(static_cast<int32_t>(length), 0);
    if (length != 0) {
        std::vector<char> bytes(length);
        payload.Seek(0);
        payload.Read(bytes.data(), length);
        archive.Write(bytes.data(), length);
    }
}

void VqAttributeList::Serialize(VqArchive& archive) {
    if (!archive.IsLoading()) {
        int32_t count = 0;
        for (VqPtrList::Node* node = list_.GetHead(); node; node = node->next) {
            if (static_cast<VqAttribute*>(static_cast<VqExceptionAware*>(node->data))
                    ->IsPersistent())
                ++count;
        }
        archive.WriteVarInt(count, 0);
        for (VqPtrList::Node* node = list_.GetHead(); node; node = node->next) {
            auto* attribute = static_cast<VqAttribute*>(static_cast<VqExceptionAware*>(node->data));
            if (attribute->IsPersistent())
                WriteAttribute(archive, *attribute);
        }
        return;
    }
    const int32_t count = archive.ReadVarInt(0);
    // Every record takes at least one byte.
    if (count < 0 || static_cast<uint32_t>(count) > BytesLeft(archive))
        throw VqCorruptArchive();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = ReadId(archive);
        const AttributeRegistration* record = FindAttributeClass(static_cast<int16_t>(id));
        std::unique_ptr<VqAttribute> attribute(record && record->Creator() ? record->Creator()()
                                                                           : nullptr);
        if (!attribute) {
            if (id < kLengthPrefixedId)
                throw VqUnknownAttribute(static_cast<uint16_t>(id));
            const uint32_t length = ReadLength(archive);
            VqStream* stream = archive.GetStream();
            stream->Seek(stream->Tell() + length);
            continue;
        }
        if (id >= kLengthPrefixedId) {
            const uint32_t length = ReadLength(archive);
            VqStream* stream = archive.GetStream();
            const uint32_t end = stream->Tell() + length;
            attribute->Serialize(archive);
            // The length, not the payload reader, decides where the next record starts.
            if (stream->Tell() > end)
                throw VqCorruptArchive();
            stream->Seek(end);
        } else {
            attribute->Serialize(archive);
        }
        if (attribute->IsPersistent())
            Append(attribute.release());
    }
}
