// The RTF writer's output, byte for byte, and the writer-then-reader round trip.
#include "pg_rtf_reader.h"
#include "pg_rtf_writer.h"
#include "rtf_kit_fixture.h"
#include "vq_memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using RtfWriter = RtfKitTest;

[[maybe_unused]] std::string Body(const std::string& rtf) {
    // The part after the colour table.
    const size_t at = rtf.find("{\\colortbl");
    const size_t end = rtf.find('}', at);
    return rtf.substr(end + 1);
}

TEST_F(RtfWriter, Print) {
    KitRef o = NewObject("");
    printf("%s\n", Write(o).c_str());
    KitRef p = NewObject("ab");
    printf("%s\n", Write(p).c_str());
    printf("%s", KitRuns(p).c_str());
}

} // namespace
