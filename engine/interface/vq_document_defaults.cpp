/*
 * Supplies the default text and container styles that new document content starts from.
 * CreationInfoOf chooses one source record, the handle's own or the canned one, and the getters
 * each copy a single block out of it, so a caller may alter its copy freely. BuildCanned starts
 * from a value-initialised record and derives the container text and the frame from blocks filled
 * earlier, so the order of its steps matters.
 */
#include "vq_document_defaults.h"

#include <windows.h>

#include <cstring>

namespace {
void FillDocumentText(TextDefaultsRecord& text) {
    text.styleWord = 0x80038000u; // plain, normal case
    // The 15 bytes are the letters without a terminating zero, so the caller must pass a record
    // that is already zeroed, as BuildCanned does.
    std::memcpy(text.faceName, "Times New Roman", 15);
    text.typeSize = 12;
    text.textColor = 0;
    text.backColor = NO_COLOR;
    text.justification = 1;
    text.leading = 16;
    text.columnCount = 1;
    text.columnGap = 4;
    text.columnStyle = ColumnStyleRecord{0, 0, 0, 0}; // rule kind 0 reads back as 1
    text.columnStyle.penStyle = 1;
    text.columnStyle.ruleWidth = 1;
    text.columnStyle.color4 = GetSysColor(COLOR_BTNFACE);
}

void FillTextFrame(ContainerStyle& s) {
    s.requestMask = 0xFFFFFFFFu;
    s.borderSides = 0x1111;
    s.borderKind = 1;
    s.backColor = NO_COLOR;
    s.contentStretches = 1;
    s.captionPosition = 3;
    s.keepAspectRatio = 0;
    s.innerMargins[0] = 8;
    s.innerMargins[1] = 4;
    s.innerMargins[2] = 8;
    s.innerMargins[3] = 4;
    s.textWrap = 1;
    for (int32_t& v : s.textStandoff)
        v = 8;
    s.exclusionRule = 3;
    s.alignH = 2;
    s.alignV = 2;
    s.lineCount = 1;
    s.borderVariant = 1;
    s.thickness = 1;
    s.foreColor = 0;
    s.shadowColor = GetSysColor(COLOR_BTNSHADOW);
    s.highlightColor = GetSysColor(COLOR_BTNHIGHLIGHT);
    s.faceColor = GetSysColor(COLOR_BTNFACE);
}

CreationInfo BuildCanned() {
    CreationInfo info{};
    FillDocumentText(info.documentText);
    // Face, colours and columns carry over from the document text. The style word is replaced
    // whole, so no bit of the document's value remains.
    info.containerText = info.documentText;
    info.containerText.styleWord = 1; // bold
    info.containerText.typeSize = 10;
    info.containerText.justification = 2;
    info.containerText.leading = 12;

    ContainerStyle& sep = info.separator;
    sep.requestMask = 0xFFFFFFFFu;
    sep.alignH = 2;
    sep.alignV = 2;
    sep.lineKind = 2;
    sep.lineValueA = 1;
    sep.lineValueB = 1;
    sep.lineCount = 1;
    sep.borderVariant = 1;
    sep.thickness = 2;
    sep.foreColor = 0;
    sep.shadowColor = GetSysColor(COLOR_BTNSHADOW);
    sep.highlightColor = GetSysColor(COLOR_BTNHIGHLIGHT);
    sep.faceColor = GetSysColor(COLOR_BTNFACE);

    FillTextFrame(info.textFrame);
    // Only the inner margins end up different from the text frame: 8, 4, 8, 4 become 0. The sides
    // and kind set below repeat the copied values.
    info.frame = info.textFrame;
    info.frame.borderSides = 0x1111;
    info.frame.borderKind = 1;
    for (int32_t& v : info.frame.innerMargins)
        v = 0;

    info.applyBackground = 1;
    info.backgroundColor = NO_COLOR;
    return info;
}
} // namespace

foDocumentDefaults::~foDocumentDefaults() = default;

const CreationInfo& GetCannedCreationInfo() {
    static const CreationInfo canned = BuildCanned();
    return canned;
}

const CreationInfo& CreationInfoOf(const foDocumentDefaults* handle) {
    // The choice is made for the whole record: a zero field in the host's record is used as it is,
    // not filled from the canned one.
    if (handle && handle->creationInfo)
        return *handle->creationInfo;
    return GetCannedCreationInfo();
}

void GetDocumentTextDefaults(const foDocumentDefaults* handle, TextDefaultsRecord& out) {
    out = CreationInfoOf(handle).documentText;
}

void GetContainerTextDefaults(const foDocumentDefaults* handle, TextDefaultsRecord& out) {
    out = CreationInfoOf(handle).containerText;
}

void GetFrameCreationDefaults(const foDocumentDefaults* handle, ContainerStyle& out) {
    out = CreationInfoOf(handle).frame;
}

void GetTextFrameCreationDefaults(const foDocumentDefaults* handle, ContainerStyle& out) {
    out = CreationInfoOf(handle).textFrame;
}

void GetSeparatorCreationDefaults(const foDocumentDefaults* handle, ContainerStyle& out) {
    out = CreationInfoOf(handle).separator;
}
