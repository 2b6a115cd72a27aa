// The main-text exports: the document's body as plain characters, its selection and its lines.
// They call the main text directly, not through property requests. Line numbers of the exports
// count from 0; the text's own line operations count from 1.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "vq_exception.h"

#include <cstring>

namespace {
constexpr int32_t kToTheEnd = 0x7FFFFFFF;

VqKitText& RequireMainText(foDocumentDefaults* handle) {
    VqKitText* text = RequireDocument(handle).GetMainText();
    if (!text)
        throw VqNullObject();
    return *text;
}

// The number of lines of the main text; at least 1.
int32_t LineCount(foDocumentDefaults* handle) {
    const int32_t count = RequireMainText(handle).GetLineCount();
    return count > 0 ? count : 1;
}

// The 0-based line of the offset (-1: the current position).
int32_t LineFromChar(foDocumentDefaults* handle, int32_t offset) {
    return RequireMainText(handle).GetLineFromChar(offset, 0) - 1;
}
} // namespace

extern "C" {

uint16_t foSetMainText(foDocumentDefaults* handle, const char* text) {
    return CodeExport([&]() -> uint16_t {
        foDocument& document = RequireDocument(handle);
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        document.SetMainText(text ? text : "", -1);
        return ENGINE_OK;
    });
}

uint16_t foGetMainText(foDocumentDefaults* handle, char* buffer, int32_t size) {
    return CodeExport([&] {
        RequireDocument(handle).GetMainText(size, buffer);
        return ENGINE_OK;
    });
}

uint16_t foInsertMainText(foDocumentDefaults* handle, const char* text, int32_t length) {
    return CodeExport([&]() -> uint16_t {
        VqKitText& main = RequireMainText(handle);
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        if (!text || length < 0)
            return ENGINE_ERR_BAD_ARGUMENT;
        main.InsertText(text, length);
        return ENGINE_OK;
    });
}

uint16_t foSetMainTextSelectionRange(foDocumentDefaults* handle, int32_t start, int32_t end) {
    return CodeExport([&] {
        RequireMainText(handle).SetSelection(start, end == -1 ? kToTheEnd : end, 1);
        return ENGINE_OK;
    });
}

uint16_t foGetMainTextSelectionRange(foDocumentDefaults* handle, int32_t* start, int32_t* end) {
    return CodeExport([&] {
        int32_t s = 0;
        int32_t e = 0;
        RequireMainText(handle).GetSelection(s, e);
        if (start)
            *start = s;
        if (end)
            *end = e;
        return ENGINE_OK;
    });
}

int32_t foGetMainTextLength(foDocumentDefaults* handle) {
    return ValueExport<int32_t>([&] { return RequireDocument(handle).GetMainTextLength(); });
}

int32_t foCanAnchorToMainText(foDocumentDefaults* handle) {
    return BooleanExport([&] { return RequireDocument(handle).GetMainTextLength() != 0; });
}

int32_t foGetMainTextLineCount(foDocumentDefaults* handle) {
    try {
        return LineCount(handle);
    } catch (...) {
        return 1;
    }
}

int32_t foGetLineFromChar(foDocumentDefaults* handle, int32_t offset) {
    return ValueExport<int32_t>([&] { return LineFromChar(handle, offset); });
}

int32_t foGetLineIndex(foDocumentDefaults* handle, int32_t line) {
    return ValueExport<int32_t>([&] {
        if (line == -1)
            line = LineFromChar(handle, -1);
        // Unsigned, so that -1 coming back from the line lookup is refused as well.
        if (line < -1 || static_cast<uint32_t>(line) >= static_cast<uint32_t>(LineCount(handle)))
            return -1;
        int32_t start = 0;
        int32_t end = 0;
        RequireMainText(handle).GetLineOffsets(line + 1, start, end);
        return start;
    });
}

int32_t foGetLineLength(foDocumentDefaults* handle, int32_t offset) {
    return ValueExport<int32_t>([&] { return RequireMainText(handle).GetLineLength(offset); });
}

uint16_t foGetLine(foDocumentDefaults* handle, uint32_t line, char* buffer) {
    return CodeExport([&] {
        if (!buffer)
            return ENGINE_ERR_BAD_ARGUMENT;
        // The first word holds the buffer's size in bytes, the terminator included: the text
        // is given one byte less, as it adds the terminator after the characters it copies.
        uint16_t capacity = 0;
        std::memcpy(&capacity, buffer, sizeof capacity);
        VqKitText& main = RequireMainText(handle);
        int32_t copied = 0;
        try {
            if (capacity > 1 && line < static_cast<uint32_t>(LineCount(handle))) {
                const uint16_t characters = static_cast<uint16_t>(capacity - 1);
                std::memcpy(buffer, &characters, sizeof characters);
                copied = main.GetLine(static_cast<int32_t>(line) + 1, buffer);
            }
        } catch (...) {
            // A line the text cannot copy reads as an empty one.
            copied = 0;
        }
        if (copied <= 0)
            buffer[0] = '\0';
        return ENGINE_OK;
    });
}

} // extern "C"
