#include "pg_rtf_reader.h"

#include "pg_rtf_parser.h"
#include "vq_exception.h"
#include "vq_stream.h"

#include <cstring>
#include <new>

// The reader's target: the kit object of the text, or a command sink for the insertions.
class PgRtfReader::KitSink final : public PgRtfSink {
public:
    KitSink(PgRtfKitText& text, PgRtfReaderProgress progress, void* progressUser,
            PgRtfCommandSink* commands)
        : text_(text), progress_(progress), progressUser_(progressUser), commands_(commands) {}

    static void Progress(void* user, const PgRtfRect& before, const PgRtfRect& after) {
        auto* self = static_cast<KitSink*>(user);
        const KitRect b{before.top, before.left, before.bottom, before.right};
        const KitRect a{after.top, after.left, after.bottom, after.right};
        self->progress_(self->progressUser_, self->text_.Object(), b, a);
    }
    bool HasProgress() const { return progress_ != nullptr; }

    void InsertText(const char* bytes, size_t count) override {
        if (commands_) {
            commands_->AddInsertion(text_.Object(), bytes, count);
            return;
        }
        if (pgInsert(text_.Object(), bytes, static_cast<int32_t>(count), -1, 2, 0, 0) == 0)
            Fail();
        inserted_ += static_cast<int32_t>(count);
    }

    // Bytes inserted into the kit since the count was last cleared.
    int32_t Inserted() const { return inserted_; }
    void ClearInserted() { inserted_ = 0; }

    void ApplyStyle(const PgRtfStyle& s, const char* fontName) override {
        if (commands_)
            commands_->AddStyleChange(text_.Object());
        KitStyle style, mask;
        std::memset(&style, 0, sizeof style);
        std::memset(&mask, 0, sizeof mask);
        for (int i = 0; i < 32; ++i) {
            style.styles[i] = s.styles[i];
            mask.styles[i] = 0xFFFF;
        }
        style.shift = s.shift;
        pgOSToPgColor(s.textColor, &style.foreColor);
        pgOSToPgColor(s.backColor, &style.backColor);
        std::memset(&mask.foreColor, 0xFF, sizeof mask.foreColor);
        std::memset(&mask.backColor, 0xFF, sizeof mask.backColor);
        style.pointSize = s.pointSize;
        mask.pointSize = -1;
        // Read text never joins a link of the text it lands in (the caret after a link's last
        // character carries its mark); the links of the stream are attached as they are read.
        mask.linkTag = 1;
        mask.linkValue = 1;
        KitFont font, fontMask;
        std::memset(&font, 0, sizeof font);
        std::memset(&fontMask, 0xFF, sizeof fontMask);
        if (fontName) {
            const size_t n = std::strlen(fontName);
            std::memcpy(font.name, fontName, n < 63 ? n : 63);
            font.flags = KIT_FONT_C_STRING;
        }
        if (pgSetStyleAndFont(text_.Object(), nullptr, &style, &mask, &font, &fontMask, 0) == 0)
            Fail();
    }

    void ApplyParagraph(const PgRtfParagraph& p) override {
        if (commands_)
            commands_->AddStyleChange(text_.Object());
        KitPar par, mask;
        std::memset(&par, 0, sizeof par);
        std::memset(&mask, 0, sizeof mask);
        par.justification = p.justification;
        par.spacing = p.spacing;
        par.lineHeight = p.exactSpacing;
        mask.justification = -1;
        mask.spacing = -1;
        mask.lineHeight = -1;
        if (pgSetParInfo(text_.Object(), nullptr, &par, &mask, 0) == 0)
            Fail();
    }

    int32_t InsertionPoint() override {
        int32_t start = 0, end = 0;
        pgGetSelection(text_.Object(), &start, &end);
        return start;
    }

    PgRtfRect ProgressRect() override {
        const int32_t size = pgTextSize(text_.Object());
        int32_t from = InsertionPoint();
        if (from > size - 1)
            from = size > 0 ? size - 1 : 0;
        const select_pair range{from, size};
        KitRect r{0, 0, 0, 0};
        pgTextRect(text_.Object(), &range, 0, 0, &r);
        return {r.top, r.left, r.bottom, r.right};
    }

    void TranslateMacintosh(char* bytes, size_t count) override {
        KitRTFImportFilter filter(Globals());
        filter.TranslateChars(bytes, static_cast<int32_t>(count), KIT_CHARSET_MACINTOSH,
                              KIT_CHARSET_WINDOWS);
    }

    void MapFontName(char* name) override {
        KitRTFImportFilter filter(Globals());
        filter.MapFontName(name);
    }

    bool AttachLink(const PgRtfHyperlink& link) override { return text_.AttachLink(link); }

    int32_t PointsToUnits(int32_t points) override {
        return pgResolutionConvert(text_.Object(), points, 72, 0);
    }

    void MergeRuns() override { pgCleanupStyleRuns(text_.Object(), 1, 1); }

private:
    KitGlobals* Globals() {
        auto* head = static_cast<KitObjectHead*>(UseMemory(text_.Object()));
        if (!head)
            throw VqNullObject();
        KitGlobals* globals = head->globals;
        UnuseMemory(text_.Object());
        return globals;
    }

    [[noreturn]] void Fail() { PgRtfRaiseKitFailure(text_.Object()); }

    PgRtfKitText& text_;
    PgRtfReaderProgress progress_;
    void* progressUser_;
    PgRtfCommandSink* commands_;
    int32_t inserted_ = 0;
};

// What one Read may change in the text, kept so that a Read that runs out of memory can put it
// back: the insertion point, the selection it replaces (as a scrap with its runs) and the
// records of the paragraphs at the selection's ends.
class PgRtfReader::Rollback {
public:
    // Fails (VqAllocationException) before the Read has changed anything.
    explicit Rollback(KitRef object) : object_(object) {
        pgGetSelection(object, &start_, &end_);
        if (end_ > start_) {
            const select_pair range{start_, end_};
            scrap_ = pgCopy(object, &range);
            if (!scrap_)
                throw VqAllocationException();
        }
        // Formatting applied to a selection reaches the paragraphs at both of its ends; those
        // between them come back with the scrap.
        for (int i = 0; i < 2; ++i) {
            const int32_t at = i == 0 ? start_ : end_;
            const select_pair caret{at, at};
            KitPar mask;
            hasPar_[i] = pgGetParInfo(object, &caret, &par_[i], &mask, 0) != 0;
        }
    }
    Rollback(const Rollback&) = delete;
    Rollback& operator=(const Rollback&) = delete;
    ~Rollback() {
        if (scrap_)
            pgDispose(scrap_);
    }

    // Takes back a Read that inserted inserted bytes. Best effort: the kit reports its own
    // failures, and nothing here throws.
    void Restore(int32_t inserted) noexcept {
        int32_t a = 0, b = 0;
        pgGetSelection(object_, &a, &b);
        // The reader's insertions end at the insertion point; anything else means the text was
        // edited behind the reader's back, and its own bytes cannot be found.
        const int32_t end = inserted > 0 ? start_ + inserted : end_;
        if (b != end || (inserted > 0 && a != b))
            return;
        const select_pair range{start_, end};
        if (end > start_)
            pgDelete(object_, &range, 0);
        if (scrap_)
            pgPaste(object_, scrap_, start_, 0, 0);
        KitPar mask;
        std::memset(&mask, 0xFF, sizeof mask);
        for (int i = 1; i >= 0; --i) {
            const select_pair caret{i == 0 ? start_ : end_, i == 0 ? start_ : end_};
            if (hasPar_[i])
                pgSetParInfo(object_, &caret, &par_[i], &mask, 0);
        }
        pgSetSelection(object_, start_, end_, 0, 0);
    }

private:
    KitRef object_;
    int32_t start_ = 0;
    int32_t end_ = 0;
    KitRef scrap_ = 0; // the selection's text and runs, when there is one
    KitPar par_[2]{};  // the records of the paragraphs at the selection's start and end
    bool hasPar_[2] = {false, false};
};

PgRtfReader::PgRtfReader(PgRtfKitText* adaptor, uint32_t, PgRtfReaderProgress progress,
                         void* progressUser, PgRtfCommandSink* commands)
    : adaptor_(adaptor) {
    if (!adaptor_)
        throw VqNullObject();
    try {
        sink_ = std::make_unique<KitSink>(*adaptor_, progress, progressUser, commands);
        parser_ = std::make_unique<PgRtfParser>(
            *sink_, sink_->HasProgress() ? &KitSink::Progress : nullptr, sink_.get());
    } catch (const std::bad_alloc&) {
        throw VqAllocationException();
    }
}

PgRtfReader::~PgRtfReader() = default;

void PgRtfReader::ReadBytes(const void* data, size_t length) {
    if (reading_)
        throw VqBufferInUse(); // from a callback of this very read: the parser is mid-token
    if (spent_)
        throw VqAllocationException();
    struct Reading {
        bool& flag;
        explicit Reading(bool& f) : flag(f) { flag = true; }
        ~Reading() { flag = false; }
    } reading(reading_);
    Rollback rollback(adaptor_->Object());
    adaptor_->BeginRead();
    sink_->ClearInserted();
    try {
        parser_->Parse(static_cast<const uint8_t*>(data), length);
    } catch (const PgRtfFailure& failure) {
        throw PgRtfException(failure.code);
    } catch (const VqMemoryException&) {
        Abandon(rollback);
        throw;
    } catch (const std::bad_alloc&) {
        Abandon(rollback);
        throw VqAllocationException();
    }
}

void PgRtfReader::Abandon(Rollback& rollback) noexcept {
    spent_ = true;
    parser_->DiscardPendingHyperlinks();
    adaptor_->TakeBackRead();
    rollback.Restore(sink_->Inserted());
}

void PgRtfReader::Read(VqStream& stream) {
    VqStream::Buffer mapping(&stream, 0xFFFFFFFFu, 0);
    if (mapping.GetLength() == 0)
        return; // an empty stream inserts nothing
    ReadBytes(mapping.GetData(1), mapping.GetLength());
}
