// The fixed commit that the journal crash tests cut short: an overwrite, a growth, a truncation
// and a write past the truncation, on a 1000-byte file. Shared by the helper and the tests.
#pragma once

#include "odb_win32_stream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace scenario {

using Bytes = std::vector<uint8_t>;

inline Bytes OldBytes() {
    Bytes b(1000);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i * 13 + 1);
    return b;
}

inline Bytes Growth() {
    Bytes g(3000);
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = uint8_t(i * 5 + 200);
    return g;
}

struct Op {
    enum Kind { Write, Length } kind;
    uint32_t position;
    Bytes bytes;
};

inline std::vector<Op> Ops() {
    return {
        {Op::Write, 100, Bytes(50, 0xA1)},  {Op::Write, 900, Growth()},
        {Op::Write, 120, Bytes(10, 0xD4)},  {Op::Length, 2500, {}},
        {Op::Write, 2600, Bytes(20, 0xC3)},
    };
}

inline void Apply(Bytes& file, const Op& op) {
    if (op.kind == Op::Length) {
        file.resize(op.position);
        return;
    }
    if (file.size() < op.position + op.bytes.size())
        file.resize(op.position + op.bytes.size(), 0);
    std::memcpy(file.data() + op.position, op.bytes.data(), op.bytes.size());
}

inline Bytes NewBytes() {
    Bytes file = OldBytes();
    for (const Op& op : Ops())
        Apply(file, op);
    return file;
}

// Runs the commit on an open stream; answers false when a read inside the journal disagreed
// with the model.
inline bool Run(COdbWin32Stream& stream) {
    Bytes model = OldBytes();
    stream.beginJournal();
    for (const Op& op : Ops()) {
        if (op.kind == Op::Length) {
            stream.flush(false);
            stream.setLength(op.position, true);
        } else {
            stream.setMark(op.position);
            stream.writeBytes(op.bytes.data(), uint32_t(op.bytes.size()));
            stream.flush(false);
        }
        Apply(model, op);
        Bytes seen(model.size());
        stream.setMark(0);
        stream.readBytes(seen.data(), uint32_t(seen.size()));
        if (seen != model)
            return false;
    }
    stream.endJournal();
    return true;
}

} // namespace scenario
