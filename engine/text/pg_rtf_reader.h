// Reads RTF into a text at the kit's insertion point.
//
// Contract:
// - Read maps the whole stream and parses on from where the previous Read stopped, so a
//   reader kept while a stream arrives reads one document; a second document fails (code 2).
// - Failures raise PgRtfException (code 1 to 4); what was inserted before stays. Stream and
//   kit failures pass through as their own exceptions.
// - A Read that runs out of memory raises VqAllocationException (the kit's memory errors and
//   std::bad_alloc included) after taking back what it did to the text: its insertions are
//   removed, a selection it replaced comes back with its runs, and the paragraphs at the
//   selection's ends get their records back; the links it had not attached yet are dropped. The
//   document is then as it was before that Read (unless a callback edited the text meanwhile:
//   the reader's own insertions can then not be told apart, and the text is left as it
//   stands). The links that Read added to the text are taken out again and deleted. The
//   reader is then spent: every later Read raises VqAllocationException and
//   inserts nothing.
// - A Read made from inside a callback of a Read of the same reader (progress, link bridge)
//   raises VqBufferInUse and changes nothing.
// - With a command sink, the sink hears of each formatting change before the kit makes it (so
//   the change can be undone), and insertions go to the sink instead of the kit.
// - The destructor attaches the links still pending and never throws.
// Threads: the text's thread.
#pragma once

#include "pg_rtf_kit_text.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class PgRtfParser;
class VqStream;

// Called after each insertion with the text's progress rectangles before and after it.
using PgRtfReaderProgress = void (*)(void* user, KitRef object, const KitRect& before,
                                     const KitRect& after);

// Receives the edits of a command-list reading.
class PgRtfCommandSink {
public:
    virtual ~PgRtfCommandSink() = default;
    // Formatting is about to change at the insertion point.
    virtual void AddStyleChange(KitRef object) = 0;
    // Bytes to insert at the insertion point with the current formatting.
    virtual void AddInsertion(KitRef object, const char* bytes, size_t count) = 0;
};

class PgRtfReader {
public:
    // adaptor: owned. unused: kept for callers that pass a position. progress, commands: may be
    // null; neither is owned.
    PgRtfReader(PgRtfKitText* adaptor, uint32_t unused, PgRtfReaderProgress progress = nullptr,
                void* progressUser = nullptr, PgRtfCommandSink* commands = nullptr);
    PgRtfReader(const PgRtfReader&) = delete;
    PgRtfReader& operator=(const PgRtfReader&) = delete;
    ~PgRtfReader();

    void Read(VqStream& stream);
    // Parses bytes that are already in memory (the same rules as Read).
    void ReadBytes(const void* data, size_t length);

private:
    class KitSink;
    class Rollback;
    // Takes back the failed Read and spends the reader.
    void Abandon(Rollback& rollback) noexcept;
    std::unique_ptr<PgRtfKitText> adaptor_;
    std::unique_ptr<KitSink> sink_;
    std::unique_ptr<PgRtfParser> parser_;
    bool spent_ = false;   // a Read ran out of memory; the parser no longer matches the text
    bool reading_ = false; // a Read is in progress (a callback may try another)
};
