// Importing a file or stream of plain text or RTF into a text at its selection, and the command
// sink that turns an RTF reading into commands of a list.
#include "vq_kit_text.h"

#include "fo_document.h"
#include "fo_text_import_geometry_preservor.h"
#include "pg_rtf_command_list_sink.h"
#include "pg_rtf_kit_text.h"
#include "pg_rtf_reader.h"
#include "vq_command_list.h"
#include "vq_command_stack.h"
#include "vq_engine_services.h"
#include "vq_file_stream.h"
#include "vq_memory_stream.h"
#include "vq_property_blocks.h"
#include "vq_selection.h"
#include "vq_temp_stream_attacher.h"
#include "vq_text_commands.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr uint16_t kPlainTextFormat = 8;
constexpr uint16_t kRtfFormat = 28;
constexpr int16_t kImportUndoName = 7;
constexpr int16_t kRtfImportEvent = 202;
constexpr uint32_t kMaxChunk = 65535; // bytes read, and inserted by one command
constexpr int16_t kInsertAsGiven = 2;

// Appends a new command to a list, which then owns it; the command goes when that fails.
void Append(VqCommandList& list, VqCommand* command) {
    std::unique_ptr<VqCommand> owned(command);
    list.AddCommand(owned.release());
}

uint16_t SniffRequest(const VqImportExportProp& request) {
    VqEngineServices& services = GetEngineServices();
    if (request.file)
        return services.SniffFileFormat(*request.file);
    if (request.stream)
        return services.SniffStreamFormat(request.stream);
    return 0;
}

// A stream of the import's own: the file opened for reading, or a copy of the request's
// stream; null with neither. The caller attaches it at once.
VqStream* OpenSource(const VqImportExportProp& request) {
    if (request.file)
        return new VqFileStream(*request.file, 1, VqStream::kRead);
    if (request.stream)
        return new VqMemoryStream(*request.stream);
    return nullptr;
}

// What a text keeps of plain bytes: NUL bytes go; a line feed after a carriage return goes (CR
// LF is one break), any other line feed becomes a carriage return, the kit's paragraph break.
// A carriage return that ends one chunk still joins the line feed that starts the next.
class PlainTextFilter {
public:
    // Writes the kept bytes of in[0, count) to out (room for count) and answers their number.
    size_t Filter(const char* in, size_t count, char* out) {
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = in[i];
            if (c == '\0')
                continue;
            if (c == '\n') {
                if (!afterReturn_)
                    out[kept++] = '\r';
                afterReturn_ = false;
                continue;
            }
            out[kept++] = c;
            afterReturn_ = c == '\r';
        }
        return kept;
    }

private:
    bool afterReturn_ = false;
};

// The list of a plain import. The document destroys a list whose Do fails and keeps quiet
// about it; this one hands the failure of its first Do to the importer, which passes it on.
class ImportList : public VqCommandList {
public:
    ImportList(int16_t undoNameId, std::exception_ptr* failure)
        : VqCommandList(undoNameId), failure_(failure) {}
    void Do() override {
        std::exception_ptr* failure = failure_;
        failure_ = nullptr; // later runs are redos, long after the importer returned
        try {
            VqCommandList::Do();
        } catch (...) {
            if (failure)
                *failure = std::current_exception();
            throw;
        }
    }

private:
    std::exception_ptr* failure_;
};

int32_t ImportPlain(VqKitText& text, VqStream& source) {
    int32_t selectionStart = 0;
    int16_t drawMode = 0;
    {
        VqKitText::RtfUser user(text, 1);
        const KitRef object = user.KitObject();
        if (!object)
            throw VqNullObject();
        int32_t selectionEnd = 0;
        pgGetSelection(object, &selectionStart, &selectionEnd);
        drawMode = text.IsMainText() ? user->editDrawMode : 0;
    }
    VqDocument* document = text.GetDocument(1);

    std::exception_ptr failure;
    auto list = std::make_unique<ImportList>(kImportUndoName, &failure);
    Append(*list, new foTextImportGeometryPreservor(&text));

    const uint32_t length = source.Length();
    const uint32_t chunk = std::min(length, kMaxChunk);
    std::vector<char> read;
    std::vector<char> kept;
    try {
        read.resize(chunk);
        kept.resize(chunk);
    } catch (const std::bad_alloc&) {
        throw VqAllocationException(0, static_cast<size_t>(chunk) * 2);
    }
    source.Seek(0);
    PlainTextFilter filter;
    int64_t insertedTotal = 0;
    for (uint32_t done = 0; done < length;) {
        const uint32_t count = std::min(chunk, length - done);
        source.Read(read.data(), count);
        done += count;
        const size_t keep = filter.Filter(read.data(), count, kept.data());
        if (keep == 0)
            continue; // an insertion of nothing is no command
        // Offsets of a text are 32-bit: what goes past them cannot be held.
        if (selectionStart + insertedTotal + static_cast<int64_t>(keep) >
            std::numeric_limits<int32_t>::max())
            throw VqAllocationException(0, static_cast<size_t>(length));
        const TextInsertion insertion{
            static_cast<int32_t>(keep),
            insertedTotal == 0 ? -1 : static_cast<int32_t>(selectionStart + insertedTotal),
            kInsertAsGiven,
            0,
            drawMode,
            kept.data()};
        Append(*list, GetTextCommands().NewTextInsertionCommand(&text, insertion, kImportUndoName));
        insertedTotal += static_cast<int64_t>(keep);
    }

    // One undo step; the document owns the list from here on, failing or not.
    VqKitTextRef alive(&text);
    document->ExecuteCommand(list.release());
    if (failure)
        std::rethrow_exception(failure);
    if (insertedTotal == 0 || !alive.Get())
        return 1;
    if (VqDocument* owner = text.GetDocument(0))
        owner->GetSelection().Select(&text, 0);
    if (!alive.Get())
        return 1; // the selection's notices reached someone who deleted the text
    const int32_t caret = static_cast<int32_t>(selectionStart + insertedTotal);
    const int main = text.IsMainText();
    text.SetSelection(caret, caret, main);
    if (!main && alive.Get())
        text.Invalidate(1, nullptr);
    return 1;
}

int32_t ImportRtf(VqKitText& text, const VqImportExportProp& request) {
    foDocument* document = text.GetFoDocument();
    if (!document)
        return 0;
    VqKitTextRef alive(&text);
    // The host decides; it may change anything meanwhile, the text included.
    if (document->NotifyHost(kRtfImportEvent, nullptr) == 0 || !alive.Get())
        return 0;
    VqStream* source = OpenSource(request);
    if (!source)
        return 0;
    VqTempStreamAttacher hold(source);
    // What the reader changes cannot be undone, so the history before it no longer fits the
    // text: it goes, also when the reading fails after it inserted something.
    auto forgetHistory = [&]() noexcept {
        try {
            if (VqDocument* owner = alive.Get() ? text.GetDocument(0) : nullptr)
                owner->GetCommandStack().Reset();
        } catch (...) {
        }
    };
    try {
        PgRtfReader reader(new PgRtfKitText(text), 0);
        reader.Read(*source);
    } catch (...) {
        forgetHistory();
        throw;
    }
    if (!alive.Get())
        return 1; // a link's report reached someone who deleted the text
    text.Invalidate(1, nullptr);
    text.AutoGrow(0, 1, 1);
    forgetHistory();
    return 1;
}

} // namespace

int32_t VqKitText::ImportTextStream(VqImportExportProp& request) {
    if (request.done)
        return 0;
    int32_t result = 0;
    try {
        switch (SniffRequest(request)) {
        case kRtfFormat:
            result = ImportRtf(*this, request);
            break;
        case kPlainTextFormat: {
            VqStream* source = OpenSource(request);
            if (source) {
                VqTempStreamAttacher hold(source);
                result = ImportPlain(*this, *source);
            }
            break;
        }
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        throw VqAllocationException();
    }
    request.done = result;
    return result;
}

// ---- The RTF reader's command sink ----

void PgRtfCommandListSink::AddStyleChange(KitRef) {
    Append(list_, GetTextCommands().NewStyleChange(&text_, 0));
}

void PgRtfCommandListSink::AddInsertion(KitRef, const char* bytes, size_t count) {
    if (count == 0)
        return;
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw VqException();
    const TextInsertion insertion{static_cast<int32_t>(count), -1, kInsertAsGiven, 0, 0, bytes};
    Append(list_, GetTextCommands().NewTextInsertionCommand(&text_, insertion, undoNameId_));
}
