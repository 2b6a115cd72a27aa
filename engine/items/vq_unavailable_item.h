// VqUnavailableItem (class 0x581): a placeholder that keeps the class key and the record bytes of
// an item whose class is not available, and draws itself as a grey forward-diagonal hatch inside
// a black frame, whatever its attributes. Its stored form holds the key but not the bytes.
//
// The hatch brush is made on the first drawing and kept until the process ends (freeing it at
// unload would be GDI work in DllMain).
#pragma once

#include "vq_item.h"
#include "vq_memory_stream.h"

class VqUnavailableItem : public VqItem {
public:
    static constexpr int32_t kClassId = 0x581;
    static constexpr uint32_t kHatchColor = 0x7F7F7F;

    // Key id 0, no record bytes.
    VqUnavailableItem() = default;
    // count bytes of source from start become the record bytes.
    VqUnavailableItem(const ClassKey& key, VqStream& source, uint32_t start, uint32_t count);
    // The item copy, the key and a copy of the record bytes.
    VqUnavailableItem(const VqUnavailableItem& other);

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    // The item's body, then the key.
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    // Replaces the three passes: the bounds hatched and framed.
    void Draw(VqWindow& window) override;
    // The handles and children as usual, then the hatch in place of the first pass, reported
    // to the record (may be null), so a front-to-back paint does not paint over it.
    void DrawReversed(VqWindow& window, VqItemUpdateInfo* record) override;

    // One object read from the record bytes (a loading archive of kind 0; failures raise); the
    // caller owns it.
    virtual VqObject* ReadStoredObject();
    // The record bytes become a copy of the stream's contents.
    virtual void SetRecordBytes(VqStream& stream);

    const ClassKey& GetKey() const { return key_; }
    VqMemoryStream& GetRecordBytes() { return recordBytes_; }

    // The process's hatch brush (made on first use).
    static void* GetHatchBrush();

private:
    // The bounds in the window, hatched and framed.
    VqRect PaintHatch(VqWindow& window);

    ClassKey key_;
    VqMemoryStream recordBytes_;
};
