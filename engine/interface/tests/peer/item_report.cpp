/*
 * Turns a document into text that two processes can compare. DescribeItems walks the document's
 * children, puts each one's size in front and lets Describe recurse through what the item holds,
 * so one line covers a whole subtree. Only the top-level lines are sorted; items inside another
 * keep the order their container gives them. UndoDepth is separate and just reads the count of the
 * undo stack.
 */
#include "item_report.h"

#include "fo_document.h"
#include "vq_class_info.h"
#include "vq_command_stack.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"
#include "vq_stream.h"

// windows.h: its GetClassInfo macro would rename the engine's method.
#include "peer_messages.h"
#undef GetClassInfo

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The item and what it holds, depth first.
std::string Describe(VqItem& item) {
    std::string line = "[" + Hex(static_cast<uint32_t>(item.GetClassInfo().Id()));
    if (auto* text = dynamic_cast<VqKitText*>(&item))
        line += " text \"" + text->GetAllText() + "\"";
    if (VqStream* stream = item.GetStream(0, 0)) {
        std::string bytes(stream->Length(), '\0');
        // Earlier use may have left the stream at another position, so it is rewound before
        // reading; the old position is not put back.
        stream->Seek(0);
        if (!bytes.empty())
            stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        line += " stream " + std::to_string(bytes.size()) + " " +
                Hex(dndpeer::Crc32(bytes.data(), bytes.size()));
    }
    VqItemList children = item.GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* child = it.First(); child; child = it.Next())
        line += " " + Describe(*child);
    return line + "]";
}

} // namespace

std::string DescribeItems(foDocument& document) {
    std::vector<std::string> lines;
    VqItemList children = document.GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        VqRect bounds;
        item->GetBounds(bounds);
        lines.push_back(std::to_string(bounds.Width()) + "x" + std::to_string(bounds.Height()) +
                        " " + Describe(*item));
    }
    // This is a text sort, so "100x20" comes before "50x20"; it only has to be the same on both
    // sides.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

uint32_t UndoDepth(foDocument& document) {
    return document.GetCommandStack().UndoStack().GetCount();
}
