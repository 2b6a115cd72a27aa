// The document setting commands: background colour, set size, form size and margins, and the
// document's link defaults. Each takes the old value at construction, and undo puts it back.
#include "fo_doc_style_change.h"
#include "fo_document.h"
#include "fo_link_commands.h"
#include "fake_engine_services.h"
#include "vq_container_style.h"
#include "vq_exception.h"
#include "vq_point.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class DocStyleCommands : public ::testing::Test {
protected:
    FakeEngineServices services;
    // Declared after the services, so it is destroyed before them.
    std::unique_ptr<foDocument> document = std::make_unique<foDocument>(96, 96);
};

TEST_F(DocStyleCommands, TheBackgroundColourComesBackOnUndoAndNoColourRemovesIt) {
    const uint32_t red = 0x0000FF;
    PgCmdDocStyleChange command(document.get(), &red, 1, PgCmdDocStyleChange::kBackgroundColor);
    EXPECT_EQ(command.GetUndoNameId(), 28);
    EXPECT_EQ(command.GetSize(), 24u);
    command.Do();
    EXPECT_EQ(document->GetBackgroundColor(1), red);
    command.Undo();
    // The new document had no colour, so the old value taken at construction is NO_COLOR, and
    // undoing removes the colour. The second Do then shows that the command still holds the new
    // value after an undo.
    EXPECT_EQ(document->GetBackgroundColor(1), NO_COLOR);
    command.Do();
    EXPECT_EQ(document->GetBackgroundColor(1), red);
}

TEST_F(DocStyleCommands, SizesAndMarginsTakeTheirOldValuesAtConstruction) {
    const VqPoint size{500, 300};
    // All three commands are built before any of them runs, so each old value comes from the
    // untouched document.
    PgCmdDocStyleChange setSize(document.get(), &size, 0, PgCmdDocStyleChange::kDocumentSize);
    const VqPoint form{640, 480};
    PgCmdDocStyleChange setForm(document.get(), &form, 0, PgCmdDocStyleChange::kFormSize);
    const int32_t margins[4] = {5, 6, 7, 8};
    PgCmdDocStyleChange setMargins(document.get(), margins, 0, PgCmdDocStyleChange::kMargins);
    // The expected sizes fit 16 bytes plus the old and the new value: 16 + 2 * 8 = 32 for a point,
    // 16 + 2 * 16 = 48 for four margins, and 16 + 2 * 4 = 24 for the colour above.
    EXPECT_EQ(setSize.GetSize(), 32u);
    EXPECT_EQ(setForm.GetSize(), 32u);
    EXPECT_EQ(setMargins.GetSize(), 48u);

    setSize.Do();
    setForm.Do();
    setMargins.Do();
    VqPoint got;
    EXPECT_EQ(document->GetDocumentSize(got.x, got.y), 1);
    EXPECT_EQ(got, size);
    EXPECT_EQ(document->GetFormSize(got.x, got.y), 1);
    EXPECT_EQ(got, form);
    int32_t m[4] = {};
    document->GetMargins(m[0], m[1], m[2], m[3]);
    EXPECT_EQ(m[0], 5);
    EXPECT_EQ(m[3], 8);

    setMargins.Undo();
    setForm.Undo();
    setSize.Undo();
    // The getters return 1 for a size that was set and 0 here, so undo must bring back the unset
    // state, not merely earlier numbers.
    EXPECT_EQ(document->GetDocumentSize(got.x, got.y), 0);
    EXPECT_EQ(document->GetFormSize(got.x, got.y), 0);
    document->GetMargins(m[0], m[1], m[2], m[3]);
    // A new document's margins are 2, not 0, so undo has to restore the stored values and can't
    // just clear them.
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[3], 2);
}

TEST_F(DocStyleCommands, MissingDataAndUnknownKindsLeaveNoCommand) {
    struct Case {
        int16_t kind;
        int32_t code; // PgCmdException, or VqCommandException when below 100
    };
    // With null data each of these kinds throws from the constructor with a code of its own.
    const Case cases[] = {{30, 104}, {40, 107}, {47, 108}};
    for (const Case& c : cases) {
        try {
            PgCmdDocStyleChange command(document.get(), nullptr, 0, c.kind);
            FAIL() << c.kind;
        } catch (const PgCmdException& e) {
            EXPECT_EQ(e.code, c.code) << c.kind;
        }
    }
    // The data is valid here, so only the kind can cause the refusal.
    const uint32_t colour = 0;
    for (int16_t kind : {int16_t(0), int16_t(31), int16_t(-1), int16_t(0x7FFF)}) {
        try {
            PgCmdDocStyleChange command(document.get(), &colour, 0, kind);
            FAIL() << kind;
        } catch (const PgCmdException&) {
            // This handler stands first so that a PgCmdException fails the test even if the next
            // handler could catch it too.
            FAIL() << kind;
        } catch (const VqCommandException& e) {
            EXPECT_EQ(e.code, 4) << kind;
        }
    }
    // Kind 28 reports null data as VqNullObject, unlike the kinds in the table. The next line
    // passes valid data, which leaves the null document as the cause.
    EXPECT_THROW(PgCmdDocStyleChange(document.get(), nullptr, 0, 28), VqNullObject);
    EXPECT_THROW(PgCmdDocStyleChange(nullptr, &colour, 0, 28), VqNullObject);
}

TEST_F(DocStyleCommands, ACommandWhoseDocumentIsGoneIsRefused) {
    const VqPoint size{500, 300};
    PgCmdDocStyleChange command(document.get(), &size, 0, PgCmdDocStyleChange::kDocumentSize);
    // The fixture's pointer is the sole owner, so this destroys the document while the command
    // lives on; the command has to notice that and throw instead of using it.
    document.reset();
    EXPECT_FALSE(command.CanUndo());
    EXPECT_FALSE(command.CanRedo());
    EXPECT_THROW(command.Do(), VqNullObject);
}

} // namespace
