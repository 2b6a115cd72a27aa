// Item attributes without layout behaviour: source file (13), name (14), read-only (15),
// coordinate unit (16), time stamps (19, 20, 21) and browse mode (32). Fields and payloads as
// listed per class; 13 to 15 are not persistent (their item stores them in its own fields).
#pragma once

#include "vq_attribute.h"
#include "vq_date.h"
#include "vq_file_spec.h"
#include "vq_string.h"

class VqSourceFileAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 13;
    VqSourceFileAttribute() = default;
    explicit VqSourceFileAttribute(const VqFileSpec& file) : file_(file) {}
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqSourceFileAttribute(*this); }
    int IsPersistent() const override { return 0; }
    // The archive's file-specification form.
    void Serialize(VqArchive& archive) override;
    const VqFileSpec& GetFile() const { return file_; }

private:
    VqFileSpec file_;
};

class VqNameAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 14;
    VqNameAttribute() = default;
    explicit VqNameAttribute(const char* name) : name_(name) {}
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqNameAttribute(*this); }
    int IsPersistent() const override { return 0; }
    // The archive's string form.
    void Serialize(VqArchive& archive) override;
    const VqString& GetName() const { return name_; }

private:
    VqString name_;
};

// Its presence is the read-only state; no payload.
class VqReadOnlyAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 15;
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqReadOnlyAttribute(*this); }
    int IsPersistent() const override { return 0; }
    void Serialize(VqArchive&) override {}
};

class VqCoordinateUnitAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 16;
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqCoordinateUnitAttribute(*this); }
    // One number.
    void Serialize(VqArchive& archive) override;
    // Slot 7.
    virtual void SetUnit(int32_t unit) { unit_ = unit; }
    int32_t GetUnit() const { return unit_; }

private:
    int32_t unit_ = 0;
};

class VqTimeStampAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 19;
    VqTimeStampAttribute() : date_(VqDate::kZero) {}
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqTimeStampAttribute(*this); }
    // The archive's date form.
    void Serialize(VqArchive& archive) override;
    // Slot 7: copies the seconds and the offset.
    virtual void SetDate(const VqDate& date);
    const VqDate& GetDate() const { return date_; }

private:
    VqDate date_;
};

class VqCreateTimeAttribute : public VqTimeStampAttribute {
public:
    static constexpr int16_t kId = 20;
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqCreateTimeAttribute(*this); }
};

class VqModifyTimeAttribute : public VqTimeStampAttribute {
public:
    static constexpr int16_t kId = 21;
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqModifyTimeAttribute(*this); }
};

// Its presence is the mode; no payload.
class VqBrowseModeAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 32;
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqBrowseModeAttribute(*this); }
    void Serialize(VqArchive&) override {}
};
