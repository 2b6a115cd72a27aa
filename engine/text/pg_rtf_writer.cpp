/*
 * Checks and keeps the adaptor, range, font lookup and progress callback, then runs a generator
 * that does the RTF writing.
 */
#include "pg_rtf_writer.h"

#include "vq_exception.h"

#include <new>

PgRtfWriter::PgRtfWriter(PgRtfKitText* adaptor, std::optional<select_pair> range,
                         PgRtfFontLookup lookup)
    : adaptor_(adaptor), range_(range), lookup_(lookup) {
    if (!adaptor_)
        throw VqNullObject();
}

PgRtfWriter::~PgRtfWriter() = default;

void PgRtfWriter::SetProgressCallback(PgRtfWriteProgress callback, void* user) {
    progress_ = callback;
    progressUser_ = user;
}

// Set the callback before this call, which hands it to the generator once.
void PgRtfWriter::Write(VqStream& stream) {
    try {
        PgRtfGenerator generator(*adaptor_, range_, stream, lookup_);
        generator.SetProgressCallback(progress_, progressUser_);
        generator.WriteDocument();
    } catch (const std::bad_alloc&) {
        // Other exceptions pass through unchanged.
        throw VqAllocationException();
    }
}
