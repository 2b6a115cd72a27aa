// Button actions: small persistent records that an older form of the media item record carries.
// Each names a target item and what pressing does to it: play or stop it (kind 1), show or hide
// it (kind 2), or nothing but a note for the client (kind 3).
//
// Record (inside a media item record of class version 1): kind, target (archive reference),
// value, extra (numbers of bias -16; the extra is kept in 16 bits). The action factory reads the
// kind; Serialize reads the rest.
// Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_item.h"

#include <cstdint>
#include <string>

class VqArchive;

class VqButtonAction : public VqExceptionAware {
public:
    enum Kind : int32_t { kPlayStop = 1, kShowHide = 2, kNotifyClient = 3 };

    VqButtonAction() = default;
    // The target is shared (the copy names the same item).
    VqButtonAction(const VqButtonAction& other);
    VqButtonAction& operator=(const VqButtonAction&) = delete;
    ~VqButtonAction() override = default;

    // Reading: target reference, value, extra. Writing: kind, target, value, extra.
    virtual void Serialize(VqArchive& archive, uint32_t classVersion);
    // Stores nothing.
    virtual void SerializeMembers(VqArchive& archive);
    virtual VqButtonAction* Clone() const = 0;
    // Answers on, or 0 when a play action could not start its target.
    virtual int32_t Apply(int32_t on) = 0;
    virtual void Toggle() = 0;
    virtual int32_t GetKind() const = 0;

    // The target item, resolved when needed; null when it is gone or never named.
    VqItem* GetTarget();
    void SetTarget(VqItem* item) { target_.Set(item); }
    VqItem::VqItemRef& GetTargetRef() { return target_; }
    int32_t GetValue() const { return value_; }
    void SetValue(int32_t value) { value_ = value; }
    uint16_t GetExtra() const { return extra_; }
    void SetExtra(uint16_t extra) { extra_ = extra; }

private:
    VqItem::VqItemRef target_;
    int32_t value_ = 0;
    uint16_t extra_ = 0;
};

class VqPlayStopButtonAction : public VqButtonAction {
public:
    VqButtonAction* Clone() const override { return new VqPlayStopButtonAction(*this); }
    // On: starts the target when it can start playing, else answers 0. Off: stops it.
    int32_t Apply(int32_t on) override;
    // Stops a playing target, else starts it when it can.
    void Toggle() override;
    int32_t GetKind() const override { return kPlayStop; }
};

class VqShowHideButtonAction : public VqButtonAction {
public:
    VqButtonAction* Clone() const override { return new VqShowHideButtonAction(*this); }
    // Shows the target when on, hides it when off (only when it is not so already).
    int32_t Apply(int32_t on) override;
    void Toggle() override;
    int32_t GetKind() const override { return kShowHide; }
};

class VqNotifyClientButtonAction : public VqButtonAction {
public:
    VqButtonAction* Clone() const override { return new VqNotifyClientButtonAction(*this); }
    int32_t Apply(int32_t on) override { return on; }
    void Toggle() override {}
    int32_t GetKind() const override { return kNotifyClient; }
    const std::string& GetText() const { return text_; }
    void SetText(const char* text) { text_ = text ? text : ""; }

private:
    std::string text_; // nothing in the engine sets it
};

// The action factory, only while reading: reads the kind and answers a new empty action of it
// (the caller owns it and calls its Serialize), or null for a kind it does not know (then
// nothing more is read). Not reading: null.
VqButtonAction* NewButtonAction(VqArchive& archive, uint32_t classVersion);
