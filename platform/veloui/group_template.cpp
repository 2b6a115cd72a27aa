#include "group_template.h"

namespace veloui {

namespace {

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Has(size_t n) const { return bytes_.size() - pos_ >= n; }
    uint16_t U16() {
        uint16_t v = static_cast<uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        uint32_t lo = U16();
        return lo | uint32_t{U16()} << 16;
    }
    std::span<const uint8_t> Take(size_t n) {
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    void Skip(size_t n) { pos_ += n; }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

constexpr size_t kItemHeader = 22;

} // namespace

std::optional<std::vector<TemplateItem>> ParseGroupTemplate(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    if (!r.Has(2))
        return std::nullopt;
    uint16_t count = r.U16();
    // Each item takes at least its header, so a count the bytes cannot hold fails before any
    // allocation follows it.
    if (size_t{count} * kItemHeader > bytes.size())
        return std::nullopt;
    std::vector<TemplateItem> items;
    items.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        if (!r.Has(kItemHeader))
            return std::nullopt;
        TemplateItem item;
        item.classId = r.U16();
        item.id = r.U16();
        item.style = r.U32();
        item.exStyle = r.U32();
        item.x = static_cast<int16_t>(r.U16());
        item.y = static_cast<int16_t>(r.U16());
        item.cx = static_cast<int16_t>(r.U16());
        item.cy = static_cast<int16_t>(r.U16());
        uint16_t length = r.U16();
        if (!r.Has(length))
            return std::nullopt;
        item.data = r.Take(length);
        // The pad byte of an odd length may be missing only after the last item.
        if (length % 2 != 0) {
            if (r.Has(1))
                r.Skip(1);
            else if (i + 1 != count)
                return std::nullopt;
        }
        items.push_back(item);
    }
    return items;
}

} // namespace veloui
