// The text adaptor of the RTF reader and writer, and the bridge between the link records they
// read and write and a text item's VqTextHyperLinks.
#include "pg_rtf_kit_text.h"

#include "vq_exception.h"
#include "vq_kit_text.h"
#include "vq_live_items.h"
#include "vq_text_hyper_link.h"

#include <memory>
#include <new>

namespace {

std::string Block(const uint8_t* data, uint32_t length) {
    return data && length ? std::string(reinterpret_cast<const char*>(data), length)
                          : std::string();
}

bool SameTarget(const VqTextHyperLink& link, const PgRtfHyperlink& read) {
    const HyperlinkInfo& info = link.Info().Peek();
    return info.kind == read.kind && Block(info.data1, info.length1) == read.data1 &&
           Block(info.data2, info.length2) == read.data2 &&
           (link.HasOwnColor() != 0) == read.hasColor &&
           (!read.hasColor || link.GetColor() == read.color) &&
           (link.HasOwnVisitedColor() != 0) == read.hasVisitedColor &&
           (!read.hasVisitedColor || link.GetVisitedColor() == read.visitedColor);
}

// A text's links as the reader and writer see them. The runs of a link carry its address: the
// writer describes only addresses found in the text's own list, so a stale or foreign value in
// a run is written as plain text and never followed.
class TextLinkBridge final : public PgRtfLinkBridge {
public:
    // reads: whether links read are added to the text (else they are dropped).
    TextLinkBridge(VqKitText* text, bool reads) : text_(text), reads_(reads) {}

    bool AttachLink(KitRef object, const PgRtfHyperlink& link) override {
        VqKitText* text = text_.Get();
        if (!reads_ || !text || text->GetKitObject() != object)
            return false;
        // Offsets come from the document read: a link must cover characters of the text.
        const int32_t size = pgTextSize(object);
        if (link.start < 0 || link.end <= link.start || link.end > size)
            return false;
        try {
            if (ExtendLast(*text, object, link))
                return true;
            std::unique_ptr<VqTextHyperLink> made(link.MakeTextHyperLink(*text));
            // Held before the text takes it, so that nothing after the adding can fail; a
            // link the text refused is deleted here, and the references then name nothing.
            last_.Set(made.get());
            lastEnd_ = -1;
            if (link.start >= readStart_)
                readLinks_.Add(made.get());
            text->AddHyperlink(made.get());
            made.release();
            lastEnd_ = link.end;
            return true;
        } catch (const VqMemoryException&) {
            throw; // the reader takes its read back
        } catch (const std::bad_alloc&) {
            throw VqAllocationException();
        } catch (...) {
            return false; // the text refused the link: it is dropped, the reading goes on
        }
    }

    bool DescribeLink(intptr_t linkValue, PgRtfHyperlink& out) override {
        VqKitText* text = text_.Get();
        if (!text || !text->hyperlinks || linkValue == 0)
            return false;
        for (const VqPtrList::Node* node = text->hyperlinks->GetHead(); node; node = node->next) {
            const VqTextHyperLink* link = VqTList<VqTextHyperLink>::DataOf(node);
            if (reinterpret_cast<intptr_t>(link) != linkValue)
                continue;
            const HyperlinkInfo& info = link->Info().Peek();
            out.kind = info.kind;
            out.data1 = Block(info.data1, info.length1);
            out.data2 = Block(info.data2, info.length2);
            out.hasColor = link->HasOwnColor() != 0;
            out.color = out.hasColor ? link->GetColor() : 0;
            out.hasVisitedColor = link->HasOwnVisitedColor() != 0;
            out.visitedColor = out.hasVisitedColor ? link->GetVisitedColor() : 0;
            return true;
        }
        return false;
    }

    void BeginRead(KitRef object) override {
        readLinks_.Clear();
        int32_t end = 0;
        readStart_ = 0;
        pgGetSelection(object, &readStart_, &end);
    }

    void TakeBackRead() noexcept override {
        VqKitText* text = text_.Get();
        for (size_t i = 0; text && text->hyperlinks && i < readLinks_.Count(); ++i) {
            auto* link = static_cast<VqTextHyperLink*>(readLinks_.At(i));
            if (link && text->hyperlinks->FindNode(link)) {
                text->hyperlinks->Remove(link);
                delete link;
            }
        }
        readLinks_.Clear();
    }

private:
    // The writer cuts a link into one group per style run (a word of another size inside a
    // link, or a paragraph break, starts a run of its own); the groups follow each other with
    // the same target. Such a group joins the link read just before it instead of becoming a
    // link of its own.
    bool ExtendLast(VqKitText& text, KitRef object, const PgRtfHyperlink& link) {
        auto* last = static_cast<VqTextHyperLink*>(last_.Get());
        if (!last || lastEnd_ != link.start || !text.hyperlinks ||
            !text.hyperlinks->FindNode(last) || !SameTarget(*last, link))
            return false;
        int32_t start = 0;
        int32_t end = 0;
        last->GetRange(start, end);
        if (start < 0 || end != link.start)
            return false;
        KitStyle style{};
        KitStyle mask{};
        style.linkTag = VqTextHyperLink::kLinkTag;
        style.linkValue = reinterpret_cast<intptr_t>(last);
        mask.linkTag = 1;
        mask.linkValue = 1;
        const select_pair range{link.start, link.end};
        if (!pgSetStyleInfo(object, &range, &style, &mask, 0))
            PgRtfRaiseKitFailure(object);
        lastEnd_ = link.end;
        last->UpdateAppearance();
        return true;
    }

    VqKitTextRef text_;
    bool reads_;
    VqItem::VqItemRef last_; // the link the last group read became
    int32_t lastEnd_ = -1;
    VqLiveItems readLinks_; // the links the current read attached
    int32_t readStart_ = 0; // where the current read began inserting
};

} // namespace

void PgRtfRaiseKitFailure(KitRef object) {
    auto* head = static_cast<KitObjectHead*>(UseMemory(object));
    if (!head || !head->globals)
        throw VqNullObject();
    const int32_t code = head->globals->lastError;
    UnuseMemory(object);
    if (code == KIT_ERR_MEMORY)
        throw VqAllocationException();
    throw VqErrorException(code);
}

VqTextHyperLink* PgRtfHyperlink::MakeTextHyperLink(VqKitText& text) const {
    auto link = std::make_unique<VqTextHyperLink>(&text);
    HyperlinkInfoHolder& target = link->Info();
    target.Get().kind = kind;
    target.SetData1(data1.data(), static_cast<uint32_t>(data1.size()));
    target.SetData2(data2.data(), static_cast<uint32_t>(data2.size()));
    link->SetRange(start, end);
    if (hasColor)
        link->SetOwnColor(color);
    if (hasVisitedColor)
        link->SetOwnVisitedColor(visitedColor);
    return link.release();
}

PgRtfKitText::PgRtfKitText(VqKitText& text) : object_(0), bridge_(nullptr) {
    {
        VqKitText::RtfUser user(text);
        object_ = user->kitObject;
    }
    if (!object_)
        throw VqNullObject();
    ownBridge_ = std::make_unique<TextLinkBridge>(&text, true);
    bridge_ = ownBridge_.get();
}

PgRtfKitText::PgRtfKitText(const VqKitText& text) : object_(0), bridge_(nullptr) {
    {
        VqKitText::RtfUser user(text);
        object_ = user->kitObject;
    }
    if (!object_)
        throw VqNullObject();
    // The bridge only reads the text's list here: links read are dropped.
    ownBridge_ = std::make_unique<TextLinkBridge>(const_cast<VqKitText*>(&text), false);
    bridge_ = ownBridge_.get();
}

PgRtfKitText::~PgRtfKitText() = default;
