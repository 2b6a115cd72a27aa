/*
 * Converts between a flat menu stream and a tree of RdbMenu levels. An entry is a 4-byte header
 * followed by id, flags and NUL-terminated text; a popup's children come right after it, up to an
 * end marker. decodeMenuStream reads the outermost entries and buildLevel recurses for the levels
 * below, all sharing one reader, so each level resumes where the nested one stopped. The writer
 * emits the same layout, and its caller must close the levels with end().
 */
#include "rdb_menu_stream.h"

#include "rdb_data_stream.h"

#include <stdexcept>

namespace {

// A text without NUL: the whole menu is missing, not just one level.
struct MenuTextError {};

struct Header {
    uint16_t kind = 0;
    uint16_t size = 0;
};

struct Body {
    uint32_t id = 0;
    uint32_t flags = 0;
    std::string text;
};

Body readBody(CDataStream& reader, const Header& header) {
    Body body;
    if (header.size < kMenuMinBody || !reader.readU32(body.id) || !reader.readU32(body.flags)) {
        throw CMenuStreamError();
    }
    uint32_t length = 0;
    std::unique_ptr<char[]> text;
    if (!reader.readText(length, text)) {
        // A separate type, so that it passes the handler in buildLevel and reaches
        // decodeMenuStream; a short body costs only the level it is in.
        throw MenuTextError();
    }
    if (text) {
        body.text.assign(text.get(), length);
    }
    return body;
}

// One level below the top: depth 1 is the bar.
std::unique_ptr<RdbMenu> buildLevel(CDataStream& reader, int depth) {
    // Bounds the recursion. The popup entry above stays in its menu with a null submenu.
    if (depth > kMaxMenuDepth) {
        return nullptr;
    }
    auto menu = std::make_unique<RdbMenu>();
    try {
        for (;;) {
            Header header;
            // Running out of data closes the level like an end marker, and the entries read so far
            // are kept.
            if (reader.atEnd() || !reader.readU16(header.kind) || !reader.readU16(header.size)) {
                return menu;
            }
            if (header.kind == kMenuKindEnd) {
                return menu;
            }
            if (header.kind != kMenuKindPopup && header.kind != kMenuKindItem) {
                continue;
            }
            Body body = readBody(reader, header);
            RdbMenuEntry entry;
            entry.popup = header.kind == kMenuKindPopup;
            entry.id = body.id;
            // The header's kind decides what is a popup, so the stored popup bit is dropped here
            // and set again below only for popups.
            entry.flags = body.flags & ~(kMenuFlagPopup | kMenuFlagBitmap | kMenuFlagOwnerDraw);
            entry.text = std::move(body.text);
            if (entry.popup) {
                entry.flags |= kMenuFlagPopup;
                entry.submenu = buildLevel(reader, depth + 1);
            }
            menu->entries.push_back(std::move(entry));
        }
    } catch (const CMenuStreamError&) {
        return nullptr;
    }
}

} // namespace

std::optional<RdbMenu> decodeMenuStream(std::span<const uint8_t> data) {
    if (data.size() > UINT32_MAX) {
        return std::nullopt;
    }
    CDataStream reader(data.data(), static_cast<uint32_t>(data.size()));
    std::unique_ptr<RdbMenu> bar;
    try {
        for (;;) {
            Header header;
            if (reader.atEnd() || !reader.readU16(header.kind) || !reader.readU16(header.size)) {
                break;
            }
            if (header.kind == kMenuKindEnd) {
                break;
            }
            if (header.kind != kMenuKindPopup && header.kind != kMenuKindItem) {
                continue;
            }
            // The outermost entry is just a container: its body is checked and thrown away, and
            // its children become the bar. With several such entries the last one decides the
            // result.
            readBody(reader, header);
            bar = buildLevel(reader, 1);
        }
    } catch (const CMenuStreamError&) {
        return std::nullopt;
    } catch (const MenuTextError&) {
        return std::nullopt;
    }
    if (!bar) {
        return std::nullopt;
    }
    return std::move(*bar);
}

void RdbMenuStreamWriter::end() {
    bytes_.insert(bytes_.end(), {uint8_t(kMenuKindEnd), 0, 0, 0});
}

void RdbMenuStreamWriter::entry(uint16_t kind, uint32_t id, uint32_t flags,
                                const std::string& text) {
    // Id and flags take 8 bytes and the NUL one, so "Open" gives 13. The longest text that fits is
    // 65526 characters; a longer one throws before anything is appended.
    size_t body = 8 + text.size() + 1;
    if (body > UINT16_MAX) {
        throw std::length_error("menu text too long");
    }
    bytes_.insert(bytes_.end(),
                  {uint8_t(kind), uint8_t(kind >> 8), uint8_t(body), uint8_t(body >> 8)});
    for (uint32_t v : {id, flags}) {
        bytes_.insert(bytes_.end(),
                      {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
}

// A menu without submenus, even an empty one, has depth 1; a bar with one plain popup has depth 2.
int menuDepth(const RdbMenu& menu) {
    int deepest = 1;
    for (const auto& entry : menu.entries) {
        if (entry.submenu) {
            int d = 1 + menuDepth(*entry.submenu);
            if (d > deepest) {
                deepest = d;
            }
        }
    }
    return deepest;
}
