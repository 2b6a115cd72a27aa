// The adaptor between the RTF reader and writer and a text: the kit object that holds the
// text and the bridge that turns link records into the text's hyperlinks and back.
#pragma once

#include "pg_rtf_records.h"
#include "pgkit.h"

#include <cstdint>
#include <memory>

class VqKitText;

// How a text makes and describes its hyperlinks; the text item supplies one.
class PgRtfLinkBridge {
public:
    virtual ~PgRtfLinkBridge() = default;
    // Makes a text link from link (over [start, end) of the text) and attaches it; false when
    // that fails, and the link is dropped.
    virtual bool AttachLink(KitRef object, const PgRtfHyperlink& link) = 0;
    // Describes the link that a style run's link value names (kind, data blocks, own colours;
    // start and end are left alone); false when it names none.
    virtual bool DescribeLink(intptr_t linkValue, PgRtfHyperlink& out) = 0;
    // A read into object begins at its insertion point: the links attached from now on that
    // start there or later belong to it (a link pending from an earlier read does not).
    virtual void BeginRead(KitRef object) { (void)object; }
    // The read was taken back: the links that belong to it go again.
    virtual void TakeBackRead() noexcept {}
};

// Raises the failure that the kit noted for object's last call: VqAllocationException when it
// ran out of memory, VqErrorException with the kit's code otherwise (VqNullObject when the
// object is gone).
[[noreturn]] void PgRtfRaiseKitFailure(KitRef object);

class PgRtfKitText {
public:
    // object: a live kit object (not owned); bridge: may be null (links are then dropped on
    // reading and written as plain text).
    PgRtfKitText(KitRef object, PgRtfLinkBridge* bridge) : object_(object), bridge_(bridge) {}
    // The kit object of a text item, looked up through its locked record; a text without a
    // record or kit object raises VqNullObject. The text's own bridge: the links of its list
    // are written with their targets and own colours, and the links read become its
    // VqTextHyperLinks (the text must outlive the adaptor).
    explicit PgRtfKitText(VqKitText& text);
    // The same for a text that is only written: links read through it are dropped.
    explicit PgRtfKitText(const VqKitText& text);
    PgRtfKitText(const PgRtfKitText&) = delete;
    PgRtfKitText& operator=(const PgRtfKitText&) = delete;
    virtual ~PgRtfKitText();

    KitRef Object() const { return object_; }
    bool AttachLink(const PgRtfHyperlink& link) {
        return bridge_ && bridge_->AttachLink(object_, link);
    }
    bool DescribeLink(intptr_t linkValue, PgRtfHyperlink& out) {
        return bridge_ && bridge_->DescribeLink(linkValue, out);
    }
    void BeginRead() {
        if (bridge_)
            bridge_->BeginRead(object_);
    }
    void TakeBackRead() noexcept {
        if (bridge_)
            bridge_->TakeBackRead();
    }

private:
    KitRef object_;
    PgRtfLinkBridge* bridge_;
    std::unique_ptr<PgRtfLinkBridge> ownBridge_; // the text's bridge, when made from a text
};
