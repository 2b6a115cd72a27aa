// VqSeparator (class 0xC01): a horizontal rule in the flow of a text. A container anchored to a
// character of its host text (its top edge follows the anchor) that spans the width it is
// given and draws one line of a chosen kind, thickness and count, centred vertically in its
// bounds. Text does not flow beside it (text wrap 2). The line lives in a line style attribute
// (46); the separator uses the separator fields of a ContainerStyle.
// Threads: the user-interface thread.
#pragma once

#include "fo_container.h"

class VqSeparator : public foContainer {
public:
    static constexpr int32_t kClassId = 0xC01;

    // Anchored hints (left 1/0, top 4/0 flagged, right 1/0, bottom 3/0) and text wrap 2.
    VqSeparator();
    VqSeparator(const VqSeparator& other);
    ~VqSeparator() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    // The line's rectangle inside the bounds (item coordinates); empty for line kind 1.
    void GetLineRect(VqRect& out);

    void SerializeFields(VqArchive& archive, uint32_t version) override;
    // Always 8.
    int32_t GetCumulativeScale() const override;
    void GetContentRect(const VqRect& rect, VqRect& out) const override;
    void GetOuterRect(const VqRect& rect, VqRect& out) const override;
    void SetColor(int16_t index, uint32_t color) override;
    uint32_t GetColor(int16_t index) override;
    int IsLineItem() override;
    void ApplyStyle(const ContainerStyle& style) override;
    void GetStyle(ContainerStyle& out) override;
    void GetDefaultStyle(ContainerStyle& out) override;
    foContainerDrawTool* NewDrawTool() override;
    void HandleNotification(VqItemEvent& event, int32_t kind) override;
    int RenderClipboardFormat(uint32_t format) override;
    // The base formats with the codes 2 and 8 appended.
    void GetClipboardFormats(VqDWordArray& formats) override;
    void DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) override;
    int32_t GetRequestMask(int32_t flag) override;
    bool HandleRequest(PropertyRequest& request) override;

private:
    // The line height for the style.
    int32_t LineHeight(const ContainerStyle& style) const;
};
