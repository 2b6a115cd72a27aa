// FakeItemCommands' hyperlink commands.
#include "fake_item_commands.h"

#include "vq_exception.h"
#include "vq_kit_text.h"
#include "vq_text_hyper_link.h"

namespace {
// Sets or drops one link's own colour; Undo restores the colour state it found.
class HyperlinkStyleCommand : public VqCommand {
public:
    HyperlinkStyleCommand(VqHyperLink* link, int32_t kind, uint32_t color, int16_t id)
        : VqCommand(id), link_(link), kind_(kind), color_(color) {}
    void Do() override {
        VqHyperLink& link = Link();
        hadColor_ = link.HasOwnColor();
        oldColor_ = hadColor_ ? link.GetColor() : 0;
        hadVisited_ = link.HasOwnVisitedColor();
        oldVisited_ = hadVisited_ ? link.GetVisitedColor() : 0;
        switch (kind_) {
        case 0:
            link.SetOwnColor(color_);
            break;
        case 1:
            link.SetOwnVisitedColor(color_);
            break;
        case 2:
            link.ClearOwnColor();
            break;
        case 3:
            link.ClearOwnVisitedColor();
            break;
        default:
            throw VqCommandException(6);
        }
    }
    void Undo() override {
        VqHyperLink& link = Link();
        if (hadColor_)
            link.SetOwnColor(oldColor_);
        else
            link.ClearOwnColor();
        if (hadVisited_)
            link.SetOwnVisitedColor(oldVisited_);
        else
            link.ClearOwnVisitedColor();
    }

private:
    VqHyperLink& Link() {
        auto* link = dynamic_cast<VqHyperLink*>(link_.Get());
        if (!link)
            throw VqNullObject();
        return *link;
    }
    VqItem::VqItemRef link_;
    int32_t kind_;
    uint32_t color_;
    int hadColor_ = 0;
    uint32_t oldColor_ = 0;
    int hadVisited_ = 0;
    uint32_t oldVisited_ = 0;
};

// Takes a text link out of its text and holds it until Undo puts it back.
class RemoveTextHyperlinkCommand : public VqCommand {
public:
    explicit RemoveTextHyperlinkCommand(VqTextHyperLink* link)
        : VqCommand(-1), link_(link), text_(link->GetText()) {}
    ~RemoveTextHyperlinkCommand() override {
        if (held_)
            delete link_;
    }
    void Do() override {
        Text().RemoveHyperlink(link_);
        held_ = true;
    }
    void Undo() override {
        Text().AddHyperlink(link_);
        held_ = false;
    }

private:
    VqKitText& Text() {
        VqKitText* text = text_.Get();
        if (!text)
            throw VqNullObject();
        return *text;
    }
    VqTextHyperLink* link_;
    VqKitTextRef text_;
    bool held_ = false;
};
} // namespace

VqCommand* FakeItemCommands::NewHyperlinkStyleCommand(VqHyperLink* link, int32_t kind,
                                                      uint32_t color, int16_t undoNameId) {
    made.emplace_back("hyperlinkStyle", undoNameId, link);
    made.back().linkKind = kind;
    made.back().color = color;
    return new HyperlinkStyleCommand(link, kind, color, undoNameId);
}

VqCommand* FakeItemCommands::NewRemoveTextHyperlinkCommand(VqTextHyperLink* link) {
    made.emplace_back("removeTextHyperlink", int16_t(-1), link);
    return new RemoveTextHyperlinkCommand(link);
}
