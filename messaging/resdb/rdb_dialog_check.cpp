#include "rdb_dialog_check.h"

#include "rdb_payloads.h"

namespace {

constexpr uint32_t kSetFont = 0x40; // DS_SETFONT; DS_SHELLFONT includes it

class Walker {
public:
    explicit Walker(std::span<const uint8_t> data) : data_(data) {}

    bool skip(size_t n) {
        if (data_.size() - at_ < n) {
            return false;
        }
        at_ += n;
        return true;
    }
    bool u16(uint16_t& v) {
        if (data_.size() - at_ < 2) {
            return false;
        }
        v = rdbGetU16(data_, at_);
        at_ += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (data_.size() - at_ < 4) {
            return false;
        }
        v = rdbGetU32(data_, at_);
        at_ += 4;
        return true;
    }
    // A wide string up to and including its NUL.
    bool wideText() {
        for (;;) {
            uint16_t c = 0;
            if (!u16(c)) {
                return false;
            }
            if (c == 0) {
                return true;
            }
        }
    }
    // 0x0000: nothing; 0xFFFF: an ordinal word follows; else a wide string.
    bool szOrOrd() {
        if (data_.size() - at_ < 2) {
            return false;
        }
        uint16_t first = rdbGetU16(data_, at_);
        if (first == 0) {
            return skip(2);
        }
        if (first == 0xFFFF) {
            return skip(4);
        }
        return wideText();
    }
    bool alignDword() { return skip((4 - at_ % 4) % 4); }
    size_t at() const { return at_; }

private:
    std::span<const uint8_t> data_;
    size_t at_ = 0;
};

} // namespace

bool checkDialogTemplate(std::span<const uint8_t> data, RdbDialogShape* shape) {
    if (data.size() < 18 || data.size() > UINT32_MAX) {
        return false;
    }
    Walker w(data);
    RdbDialogShape s;
    s.extended = rdbGetU16(data, 0) == 1 && rdbGetU16(data, 2) == 0xFFFF;
    if (s.extended) {
        uint32_t helpId = 0, exStyle = 0;
        if (!w.skip(4) || !w.u32(helpId) || !w.u32(exStyle) || !w.u32(s.style) ||
            !w.u16(s.itemCount) || !w.skip(8)) {
            return false;
        }
    } else {
        uint32_t exStyle = 0;
        if (!w.u32(s.style) || !w.u32(exStyle) || !w.u16(s.itemCount) || !w.skip(8)) {
            return false;
        }
    }
    if (!w.szOrOrd() || !w.szOrOrd() || !w.wideText()) {
        return false;
    }
    if (s.style & kSetFont) {
        // Point size, then (extended) weight, italic and charset, then the typeface.
        if (!w.skip(s.extended ? 6 : 2) || !w.wideText()) {
            return false;
        }
    }
    for (uint16_t i = 0; i < s.itemCount; ++i) {
        if (!w.alignDword() || !w.skip(s.extended ? 24 : 18) || !w.szOrOrd() || !w.szOrOrd()) {
            return false;
        }
        uint16_t extra = 0;
        if (!w.u16(extra)) {
            return false;
        }
        // Readers differ on whether the plain form's count includes the count word; the
        // larger reading must fit, so either reading stays inside the data.
        if (!w.skip(extra)) {
            return false;
        }
    }
    s.end = static_cast<uint32_t>(w.at());
    if (shape) {
        *shape = s;
    }
    return true;
}
