// A randomized model of an engine document's history: a foDocument with a main text and text
// frames, edited at random through the engine's command makers (frame places and order, text
// insertions and deletions, typing runs mixing characters, backspaces and forward deletes,
// pastes of plain characters, of RTF and of scraps copied out of the page's texts, character
// and column styles, frame styles, separators, text links made and removed, alignments and same
// sizes, frames deleted and added, the document's background colour, set size, form size and
// margins), with random undos, redos and command groups between the edits. The document is saved
// after every step and the saved bytes of each state are kept on a model's undo and redo stacks:
// undoing everything must give back each state's bytes in turn, down to the bytes saved before
// the first step, and redoing everything must end with the last.
#include "archive_bytes.h"
#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "fo_doc_style_change.h"
#include "fo_document.h"
#include "fo_link_commands.h"
#include "fo_separator_commands.h"
#include "fo_text_commands.h"
#include "hyperlink_info.h"
#include "kit_test_environment.h"
#include "vq_command_stack.h"
#include "vq_container_attributes.h"
#include "vq_container_style.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_geometry_hint.h"
#include "vq_item_commands.h"
#include "vq_item_edit_commands.h"
#include "vq_item_iterators.h"
#include "vq_kit_text.h"
#include "vq_layout_attributes.h"
#include "vq_memory_stream.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_selection.h"
#include "vq_text_commands.h"
#include "vq_text_hyper_link.h"
#include "vq_typing_command.h"

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

constexpr int32_t kPageWidth = 600;
constexpr int32_t kPageHeight = 800;

// The item command makers of the model: the test doubles' geometry commands, the engine's own
// text deletion and text-link commands.
class ModelItemCommands : public FakeItemCommands {
public:
    VqCommand* NewTextDeletionCommand(VqKitText* text, int16_t undoNameId) override {
        return VqItemCommands::NewTextDeletionCommand(text, undoNameId);
    }
    VqCommand* NewHyperlinkStyleCommand(VqHyperLink* link, int32_t kind, uint32_t color,
                                        int16_t undoNameId) override {
        return VqItemCommands::NewHyperlinkStyleCommand(link, kind, color, undoNameId);
    }
    VqCommand* NewRemoveTextHyperlinkCommand(VqTextHyperLink* link) override {
        return VqItemCommands::NewRemoveTextHyperlinkCommand(link);
    }
};

// The engine's text command makers, installed for the model's lifetime.
class EngineTextCommands {
public:
    EngineTextCommands() : previous_(SetTextCommands(&foTextCommands::Instance())) {}
    EngineTextCommands(const EngineTextCommands&) = delete;
    EngineTextCommands& operator=(const EngineTextCommands&) = delete;
    ~EngineTextCommands() { SetTextCommands(previous_); }

private:
    VqTextCommands* previous_;
};

class FoModel {
public:
    explicit FoModel(uint32_t seed) : rng_(seed) {
        window_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, kPageWidth, kPageHeight, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        VqWindow view(window_);
        view.SetBounds(VqRect(0, 0, kPageWidth, kPageHeight));
        document_ = std::make_unique<foDocument>(view, 96, 96);
        document_->SetSizeField({kPageWidth, kPageHeight});
        handle_.document = document_.get();
        document_->SetDocumentDefaults(&handle_);
        services_.windowDocument = document_.get();
        services_.windowHandle = &handle_;

        VqKitText* main = MainText();
        Type(*main, 0, "The main text of the page.\rIt has two paragraphs.");
        for (int i = 0; i < 5; ++i)
            AddFrame();
        // The setup is laid out as a shown document is, and is not part of the history.
        document_->UpdateLayout(nullptr, 0, 1);
        document_->GetCommandStack().Clear(3);
    }

    ~FoModel() {
        document_.reset();
        services_.windowDocument = nullptr;
        services_.windowHandle = nullptr;
        if (window_)
            DestroyWindow(window_);
    }

    // Runs the steps; answers an empty text or where the history first disagreed.
    std::string Run(int steps) {
        undo_.push_back(Save());
        for (int step = 0; step < steps; ++step) {
            step_ = step;
            if (std::string failure = Step(); !failure.empty())
                return failure;
        }
        CloseTypingRun();
        while (document_->GetCommandStack().GetTopCommand(1)) {
            if (std::string failure = UndoStep(); !failure.empty())
                return "undo all: " + failure;
        }
        if (Save() != undo_.front())
            return "undo all did not reach the first bytes";
        while (document_->GetCommandStack().GetTopCommand(2)) {
            if (std::string failure = RedoStep(); !failure.empty())
                return "redo all: " + failure;
        }
        if (Save() != undo_.back())
            return "redo all did not reach the last bytes";
        return {};
    }

    const std::vector<std::string>& Kinds() const { return kinds_; }

    // A separator at the end of the main text, then lines typed before it straight into the kit
    // so that the text's content runs past its bounds before the document grows it: the layout
    // holds the separator inside the text, and it keeps its full height there.
    std::string SeparatorPushedPastTheText() {
        VqKitText* main = document_->GetMainText();
        const int32_t end = main->GetTextSize();
        Activate(*main, end, end);
        document_->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(main, 49));
        VqItem* separator = VqItem::ChildIterator(main).First();
        if (!separator)
            return "no separator";
        Type(*main, 0, std::string(60, '\r'));
        main->PaginateNow(-1);
        VqRect text, bounds;
        main->GetBounds(text);
        separator->GetBounds(bounds);
        if (bounds.bottom > text.Height())
            return "the separator stands below the text";
        if (bounds.Height() != foInsertSeparatorCommand::kHeight)
            return "the separator is " + std::to_string(bounds.Height()) + " high";
        return {};
    }

    // A separator at the end of a main text that already runs past the page, then undone: the
    // document grows with the separator and comes back to the size it had.
    std::string SeparatorUndoneGivesBackTheSize() {
        VqKitText* main = document_->GetMainText();
        Type(*main, main->GetTextSize(), std::string(50, '\r'));
        document_->UpdateLayout(nullptr, 0, 1);
        VqPoint before, with, after;
        document_->GetSize(before);
        const int32_t end = main->GetTextSize();
        Activate(*main, end, end);
        document_->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(main, 49));
        document_->GetSize(with);
        if (with.y <= before.y)
            return "the separator left the document at " + std::to_string(with.y);
        document_->GetCommandStack().Undo();
        document_->GetSize(after);
        return after == before ? std::string()
                               : "undo left the document " + std::to_string(after.y) +
                                     " high, not " + std::to_string(before.y);
    }

    // A separator in the main text, then the paragraph marks before it deleted forward and the
    // deletion undone: the separator stands where it stood before.
    std::string SeparatorAfterAnUndoneForwardDelete() {
        VqKitText* main = document_->GetMainText();
        Type(*main, 0, "one\rtwo\rthree\r");
        document_->UpdateLayout(nullptr, 0, 1);
        Activate(*main, 8, 8);
        document_->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(main, 49));
        VqItem* separator = VqItem::ChildIterator(main).First();
        if (!separator)
            return "no separator";
        main->PaginateNow(-1);
        VqRect before;
        separator->GetBounds(before);
        for (int32_t at : {3, 2}) {
            Activate(*main, at, at);
            VqTypingCommand* run = GetTextCommands().NewForwardDeleteTypingCommand(main);
            document_->ExecuteCommand(run);
            run->EndTypingRun();
            run->DetachFromText();
        }
        main->PaginateNow(-1);
        VqCommandStack& stack = document_->GetCommandStack();
        stack.Undo();
        stack.Undo();
        main->PaginateNow(-1);
        VqRect after;
        separator->GetBounds(after);
        return after == before ? std::string()
                               : "the separator moved from " + std::to_string(before.top) + " to " +
                                     std::to_string(after.top);
    }

    // A separator in the main text, then paragraphs inserted before it, undone and redone: the
    // separator goes down with its paragraph at the redo as it did at the insertion.
    std::string SeparatorFollowsARedoneInsertion() {
        VqKitText* main = document_->GetMainText();
        Type(*main, 0, "one\rtwo\rthree\r");
        document_->UpdateLayout(nullptr, 0, 1);
        Activate(*main, 8, 8);
        document_->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(main, 49));
        VqItem* separator = VqItem::ChildIterator(main).First();
        if (!separator)
            return "no separator";
        TextInsertion insertion{};
        insertion.characters = "a\rb\r";
        insertion.length = 4;
        insertion.insertMode = 2;
        insertion.position = 0;
        document_->ExecuteCommand(GetTextCommands().NewTextInsertionCommand(main, insertion, 1));
        const std::string inserted = PlaceOf(*main, *separator);
        VqCommandStack& stack = document_->GetCommandStack();
        stack.Undo();
        stack.Redo();
        const std::string redone = PlaceOf(*main, *separator);
        return redone == inserted ? std::string() : "inserted: " + inserted + ", redone: " + redone;
    }

    // A separator in the main text, then the text set in three columns, undone and redone: the
    // separator spans the text again, then its column again.
    std::string SeparatorFollowsTheColumns() {
        VqKitText* main = document_->GetMainText();
        const int32_t end = main->GetTextSize();
        Activate(*main, end, end);
        document_->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(main, 49));
        VqItem* separator = VqItem::ChildIterator(main).First();
        if (!separator)
            return "no separator";
        const std::string single = PlaceOf(*main, *separator);
        document_->ExecuteCommand(
            GetTextCommands().NewColumnStyleChange(main, 3, 10, VqTextCommands::kUndoColumns));
        const std::string columns = PlaceOf(*main, *separator);
        if (columns == single)
            return "the columns left the separator at " + single;
        VqCommandStack& stack = document_->GetCommandStack();
        stack.Undo();
        if (const std::string undone = PlaceOf(*main, *separator); undone != single)
            return "one column: " + single + ", undone: " + undone;
        stack.Redo();
        const std::string redone = PlaceOf(*main, *separator);
        return redone == columns ? std::string()
                                 : "three columns: " + columns + ", redone: " + redone;
    }

    // Words typed into a frame's text, the frame deleted, then both steps undone and redone:
    // the text comes back with the kit object it left with, so the typing step still undoes.
    std::string TypeThenDeleteTheFrame() {
        VqFrameContainer* frame = AnyFrame();
        VqKitText* text = TextOf(frame);
        if (!text || !text->GetKitObject())
            return "no frame text";
        const KitRef object = text->GetKitObject();
        const std::string before = text->GetAllText();
        TextInsertion insertion{};
        insertion.characters = "typed ";
        insertion.length = 6;
        insertion.insertMode = 2;
        document_->ExecuteCommand(GetTextCommands().NewTextInsertionCommand(text, insertion, 1));
        const std::string typed = text->GetAllText();
        document_->GetSelection().Select(frame, 0);
        document_->ClearSelection();
        if (frame->GetParent(0))
            return "the frame stayed";
        if (text->GetKitObject() != object)
            return "the text left without its kit object";
        VqCommandStack& stack = document_->GetCommandStack();
        try {
            stack.Undo();
            stack.Undo();
            if (frame->GetParent(0) != document_.get() || text->GetAllText() != before)
                return "undo gave [" + text->GetAllText() + "]";
            stack.Redo();
            stack.Redo();
        } catch (const VqException& e) {
            return std::string("raised ") + typeid(e).name();
        }
        if (stack.UndoStack().GetCount() != 2 || frame->GetParent(0))
            return "the history lost a step";
        stack.Undo();
        return text->GetAllText() == typed ? std::string()
                                           : "redo gave [" + text->GetAllText() + "]";
    }

    // A separator in a frame's text set in columns, then the frame deleted and the deletion
    // undone: the separator comes back with its insets and its column's width.
    std::string SeparatorInAColumnThroughTheFramesDeletion() {
        VqFrameContainer* frame = AnyFrame();
        VqKitText* text = SeparatorAtTheEndOf(frame, "");
        if (!text)
            return "no separator";
        VqItem* separator = VqItem::ChildIterator(text).First();
        document_->ExecuteCommand(
            GetTextCommands().NewColumnStyleChange(text, 3, 10, VqTextCommands::kUndoColumns));
        const std::string before = InsetsOf(*text, *separator);
        document_->GetSelection().Select(frame, 0);
        document_->ClearSelection();
        if (frame->GetParent(0))
            return "the frame stayed";
        document_->GetCommandStack().Undo();
        const std::string after = InsetsOf(*text, *separator);
        return after == before ? std::string() : "before: " + before + ", after: " + after;
    }

    // Two separators with words between them in a frame's text, then the frame moved across
    // and down, undone and redone: the text flows and the separators stand as before the move,
    // then as after it.
    std::string SeparatorsInAMovedFrame() {
        VqFrameContainer* frame = AnyFrame();
        VqKitText* text = SeparatorAtTheEndOf(frame, "");
        if (!text || !SeparatorAtTheEndOf(frame, "some words between the lines"))
            return "no separators";
        const std::vector<std::string> before = Save().dump;
        VqPoint at;
        frame->GetLocation(at);
        at = at + VqPoint(at.x >= 40 ? -36 : 36, at.y >= 200 ? -150 : 150);
        document_->ExecuteCommand(new VqSetItemLocationCommand(frame, at, 2014));
        const std::vector<std::string> moved = Save().dump;
        VqCommandStack& stack = document_->GetCommandStack();
        stack.Undo();
        if (const std::vector<std::string> undone = Save().dump; undone != before)
            return "undone:" + Differ(before, undone);
        stack.Redo();
        const std::vector<std::string> redone = Save().dump;
        return redone == moved ? std::string() : "redone:" + Differ(moved, redone);
    }

    // A separator below the bottom of its frame's text, then the frame deleted and the
    // deletion undone: the separator keeps its anchor and its place.
    std::string SeparatorBelowAFrameTextThroughTheFramesDeletion() {
        VqFrameContainer* frame = AnyFrame();
        VqKitText* text = SeparatorAtTheEndOf(frame, std::string(12, '\r'));
        if (!text)
            return "no separator";
        VqItem* separator = VqItem::ChildIterator(text).First();
        const std::string before = PlaceOf(*text, *separator);
        VqRect textBounds, bounds;
        text->GetBounds(textBounds);
        separator->GetBounds(bounds);
        if (bounds.bottom <= textBounds.Height())
            return "the separator stands inside the text: " + before;
        document_->GetSelection().Select(frame, 0);
        document_->ClearSelection();
        document_->GetCommandStack().Undo();
        const std::string after = PlaceOf(*text, *separator);
        return after == before ? std::string() : "before: " + before + ", after: " + after;
    }

    // Two overlapping frames, then the one behind deleted and the deletion undone: each text
    // wraps around what it did before, the one behind around the one in front.
    std::string OverlappingFramesThroughTheDeletionOfTheOneBehind() {
        const std::vector<VqFrameContainer*> frames = Frames(); // the front-most first
        VqFrameContainer* front = frames[0];
        VqFrameContainer* back = frames[1];
        document_->ExecuteCommand(new VqSetItemBoundsCommand(front, {100, 100, 300, 250}, 16, 0));
        document_->ExecuteCommand(new VqSetItemBoundsCommand(back, {150, 150, 350, 300}, 16, 0));
        auto wraps = [&] {
            return std::to_string(pgNumExclusions(TextOf(front)->GetKitObject())) + " in front, " +
                   std::to_string(pgNumExclusions(TextOf(back)->GetKitObject())) + " behind";
        };
        const std::string before = wraps();
        document_->GetSelection().Select(back, 0);
        document_->ClearSelection();
        document_->GetCommandStack().Undo();
        if (Frames()[1] != back)
            return "the frame came back elsewhere";
        const std::string after = wraps();
        return after == before ? std::string() : "before: " + before + ", after: " + after;
    }

    // A frame reaching past the page's right edge widens the document, and moved back inside
    // the page narrows it again; the main text follows the document while it places its
    // separator, and the kit lays it out across its new width each time.
    std::string MainTextResizedWhileItsSeparatorIsPlaced() {
        VqKitText* main = document_->GetMainText();
        Type(*main, main->GetTextSize(), std::string(8, '\r'));
        Activate(*main, 4, 4);
        document_->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(main, 49));
        VqRect page;
        main->GetBounds(page);
        VqFrameContainer* frame = AnyFrame();
        std::string widths;
        for (const VqRect& bounds :
             {VqRect(480, 40, kPageWidth + 14, 200), VqRect(150, 40, 260, 200)}) {
            document_->ExecuteCommand(new VqSetItemBoundsCommand(frame, bounds, 16, 0));
            main->PaginateNow(-1);
            VqRect text;
            main->GetBounds(text);
            KitRect area{}, visible{};
            pgAreaBounds(main->GetKitObject(), &area, &visible);
            widths += " text " + std::to_string(text.Width()) + " kit " +
                      std::to_string(area.right - area.left);
        }
        const std::string wide = std::to_string(page.Width() + 14);
        const std::string narrow = std::to_string(page.Width());
        const std::string expected =
            " text " + wide + " kit " + wide + " text " + narrow + " kit " + narrow;
        return widths == expected ? std::string() : widths;
    }

    // A main text in two columns with more lines than the page holds, and a separator among
    // them: laid out again and again, as drawing and the document's layout update do in turn,
    // the document keeps one size.
    std::string ColumnsPastThePageSettle() {
        VqKitText* main = document_->GetMainText();
        document_->ExecuteCommand(
            GetTextCommands().NewColumnStyleChange(main, 2, 10, VqTextCommands::kUndoColumns));
        std::string lines;
        for (int i = 0; i < 90; ++i)
            lines += "line " + std::to_string(i) + "\r";
        Type(*main, 0, lines);
        Activate(*main, 300, 300);
        document_->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(main, 49));
        std::string sizes;
        for (int pass = 0; pass < 4; ++pass) {
            if (pass % 2 == 0)
                main->PaginateNow(-1);
            else
                document_->UpdateLayout(nullptr, 0, 0);
            VqPoint size;
            document_->GetSize(size);
            sizes += " " + std::to_string(size.y);
        }
        if (sizes.substr(0, sizes.find(' ', 1)) == " " + std::to_string(kPageHeight))
            return "the text stayed inside the page:" + sizes;
        const std::string first = sizes.substr(0, sizes.find(' ', 1));
        std::string same;
        for (int pass = 0; pass < 4; ++pass)
            same += first;
        return sizes == same ? std::string() : "sizes:" + sizes;
    }

    // A main text in columns with a separator among its lines, then a paragraph mark typed at
    // its start: paginating lays the text out and places the separator, which asks the
    // document for its size while the lines after it still stand where they stood; the
    // document ends at the size its layout update gives.
    std::string ColumnsPaginatedTakeTheSizeOfTheirLayout(int lines, int separatorLine) {
        VqKitText* main = document_->GetMainText();
        document_->ExecuteCommand(
            GetTextCommands().NewColumnStyleChange(main, 2, 10, VqTextCommands::kUndoColumns));
        std::string text;
        int32_t separatorAt = 0;
        for (int i = 0; i < lines; ++i) {
            if (i == separatorLine)
                separatorAt = static_cast<int32_t>(text.size());
            text += "line " + std::to_string(i) + "\r";
        }
        Type(*main, 0, text);
        document_->UpdateLayout(nullptr, 0, 0);
        Activate(*main, separatorAt, separatorAt);
        document_->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(main, 49));
        document_->UpdateLayout(nullptr, 0, 0);
        Type(*main, 0, "\r");
        main->PaginateNow(-1);
        VqPoint paginated, updated;
        document_->GetSize(paginated);
        document_->UpdateLayout(nullptr, 0, 0);
        document_->GetSize(updated);
        return paginated == updated ? std::string()
                                    : "paginated " + std::to_string(paginated.y) + ", updated " +
                                          std::to_string(updated.y);
    }

    // Separators in two columns of a frame's text, then the frame resized: each separator is
    // laid out in its own column and keeps its insets, whatever column the one before it
    // stands in.
    std::string SeparatorsInTwoColumnsThroughAFrameResize() {
        VqFrameContainer* frame = AnyFrame();
        VqKitText* text = SeparatorAtTheEndOf(frame, "");
        if (!text)
            return "no separator";
        document_->ExecuteCommand(
            GetTextCommands().NewColumnStyleChange(text, 2, 10, VqTextCommands::kUndoColumns));
        if (!SeparatorAtTheEndOf(frame, std::string(40, '\r')))
            return "no second separator";
        std::vector<VqItem*> separators;
        VqItem::ChildIterator it(text);
        for (VqItem* each = it.First(); each; each = it.Next())
            separators.push_back(each);
        VqRect before, after;
        separators.front()->GetBounds(before);
        separators.back()->GetBounds(after);
        if (separators.size() != 2 || before.left == after.left)
            return "the separators share a column";
        VqRect bounds;
        frame->GetBounds(bounds);
        bounds.right += 40;
        document_->ExecuteCommand(new VqSetItemBoundsCommand(frame, bounds, 16, 0));
        std::string insets;
        for (VqItem* separator : separators)
            insets += " [" + InsetsOf(*text, *separator) + "]";
        for (VqItem* separator : separators) {
            VqGeometryHint left, top, right, bottom;
            separator->GetGeometryHints(left, top, right, bottom);
            if (left.value != 8 || right.value != 8)
                return "insets:" + insets;
        }
        return {};
    }

private:
    // Where an anchored item stands once its text is laid out: bounds, hints and anchor.
    static std::string PlaceOf(VqKitText& text, VqItem& item) {
        text.PaginateNow(-1);
        std::vector<std::string> line;
        DumpItem(&item, 0, line);
        return line.front();
    }

    // The frame's text with the lines typed into it and a separator inserted at its end, or
    // null.
    VqKitText* SeparatorAtTheEndOf(VqFrameContainer* frame, const std::string& lines) {
        VqKitText* text = frame ? TextOf(frame) : nullptr;
        if (!text || !text->GetKitObject())
            return nullptr;
        Type(*text, text->GetTextSize(), lines);
        const int32_t end = text->GetTextSize();
        Activate(*text, end, end);
        document_->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(text, 49));
        return VqItem::ChildIterator(text).First() ? text : nullptr;
    }

    // An item's horizontal hints and width once its text is laid out.
    static std::string InsetsOf(VqKitText& text, VqItem& item) {
        text.PaginateNow(-1);
        VqGeometryHint left, top, right, bottom;
        item.GetGeometryHints(left, top, right, bottom);
        VqPoint size;
        item.GetSize(size);
        return "hints " + std::to_string(left.value) + "," + std::to_string(right.value) +
               " width " + std::to_string(size.x);
    }

    int32_t RandomIn(int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(rng_);
    }
    bool Chance(int oneIn) { return RandomIn(0, oneIn - 1) == 0; }

    // The document's main text; one is made when the document came without.
    VqKitText* MainText() {
        if (VqKitText* main = document_->GetMainText()) {
            // The document's own main text gets its kit object on the window, as the engine
            // does when it shows a document.
            if (!main->GetKitObject()) {
                main->SetBounds(VqRect(0, 0, kPageWidth, kPageHeight), 0, 0);
                main->CreateTextObject(reinterpret_cast<intptr_t>(window_), 0, 1, 0, 0, 0);
            }
            return main;
        }
        auto* main = new VqKitText();
        main->SetTranslation({0, 0});
        main->SetSizeField({kPageWidth, kPageHeight});
        main->AdoptGeometry(new VqGeometry(VqRect(0, 0, kPageWidth, kPageHeight)));
        document_->AddChild(main);
        document_->SetMainText(main);
        return main;
    }

    // Types bytes at offset straight through the kit, outside the history.
    static void Type(VqKitText& text, int32_t offset, const std::string& bytes) {
        if (const KitRef object = text.GetKitObject())
            pgInsert(object, bytes.data(), static_cast<int32_t>(bytes.size()), offset, 2, 0, 0);
    }

    // A text frame as the item factory makes one: the text fills the frame, which takes the
    // text-frame creation style without a caption.
    VqFrameContainer* NewFrame() {
        const int32_t w = RandomIn(80, 200), h = RandomIn(60, 160);
        const int32_t x = RandomIn(0, kPageWidth - w - 1), y = RandomIn(0, kPageHeight - h - 1);
        auto* frame = new VqFrameContainer();
        frame->SetTranslation({x, y});
        frame->SetSizeField({w, h});
        frame->AdoptGeometry(new VqGeometry(VqRect(x, y, x + w, y + h)));
        auto* text = new VqKitText();
        text->SetTranslation({0, 0});
        text->SetSizeField({w, h});
        text->AdoptGeometry(new VqGeometry(VqRect(0, 0, w, h)));
        frame->AddChild(text);
        text->SetGeometryHintValues(VqGeometryHint::kAbsolute, 0, 0, 0, 0, 1, 0);
        ContainerStyle style;
        GetEngineServices().GetTextFrameCreationDefaults(nullptr, style);
        style.requestMask = 0xFFFFFFFFu;
        style.captionPosition = 3;
        style.keepAspectRatio = 0;
        frame->ApplyStyle(style);
        return frame;
    }
    // A frame with a text in it, straight into the document (outside the history).
    void AddFrame() {
        VqFrameContainer* frame = NewFrame();
        document_->AddChild(frame);
        WriteFrameText(*frame);
    }
    // The frame's text gets its first characters once it has a kit object.
    void WriteFrameText(VqFrameContainer& frame) {
        VqItem::ChildIterator it(&frame);
        for (VqItem* child = it.First(); child; child = it.Next())
            if (auto* text = dynamic_cast<VqKitText*>(child))
                Type(*text, 0, "frame " + std::to_string(frameCount_++));
    }

    // The saved bytes of the state, with a readable form to name what differs.
    struct State {
        ::Bytes bytes;
        std::vector<std::string> dump;
        bool operator!=(const State& other) const { return bytes != other.bytes; }
    };
    State Save() {
        // Items anchored in a text take their places as the whole text is laid out, as the
        // document's layout update after each change does for the main text and drawing does
        // for the frames' texts.
        for (VqKitText* text : Texts())
            text->PaginateNow(-1);
        VqMemoryStream stream;
        instance_.WriteDocument(*document_, stream, 0);
        return State{Contents(stream), Dump()};
    }

    // A readable form of the state, to name what differs when the bytes do.
    std::vector<std::string> Dump() {
        std::vector<std::string> out;
        DumpItem(document_.get(), 0, out);
        // The main text is the document's own, outside its child list.
        bool listed = false;
        VqItem::ChildIterator it(document_.get());
        for (VqItem* child = it.First(); child; child = it.Next())
            listed = listed || child == document_->GetMainText();
        if (VqKitText* main = document_->GetMainText(); main && !listed)
            DumpItem(main, 1, out);
        return out;
    }
    static void DumpItem(VqItem* item, int depth, std::vector<std::string>& out) {
        VqRect b;
        item->GetBounds(b);
        std::string line = std::string(depth * 2, ' ') + typeid(*item).name() + " " +
                           std::to_string(b.left) + "," + std::to_string(b.top) + "," +
                           std::to_string(b.right) + "," + std::to_string(b.bottom) + " s" +
                           std::to_string(item->GetStratum()) + " attrs";
        std::vector<int> ids;
        VqAttributeListIterator it(item->GetAttributes());
        for (VqAttribute* a = it.First(); a; a = it.Next())
            ids.push_back(a->GetId());
        std::sort(ids.begin(), ids.end());
        for (int id : ids)
            line += " " + std::to_string(id);
        if (auto* position = dynamic_cast<VqVerticalPositionAttribute*>(
                item->FindAttribute(VqVerticalPositionAttribute::kId)))
            line += " anchor " + std::to_string(position->anchor) + " saved " +
                    std::to_string(position->savedLocation.x) + "," +
                    std::to_string(position->savedLocation.y);
        {
            VqGeometryHint left, top, right, bottom;
            item->GetGeometryHints(left, top, right, bottom);
            line += " hints " + std::to_string(left.value) + "," + std::to_string(top.value) + "," +
                    std::to_string(right.value) + "," + std::to_string(bottom.value);
        }
        if (auto* text = dynamic_cast<VqKitText*>(item)) {
            line += " text[" + text->GetAllText() + "] links";
            VqTList<VqTextHyperLink> links;
            text->FindHyperlinksInRange(links, 0, text->GetTextSize());
            VqTListIterator<VqTextHyperLink> it(links);
            for (VqTextHyperLink* link = it.First(); link; link = it.Next()) {
                int32_t start = 0, end = 0;
                link->GetRange(start, end);
                line += " " + std::to_string(start) + "-" + std::to_string(end);
            }
        }
        out.push_back(line);
        VqItem::ChildIterator children(item);
        for (VqItem* child = children.First(); child; child = children.Next())
            DumpItem(child, depth + 1, out);
    }
    static std::string Differ(const State& a, const State& b) {
        std::string out = Differ(a.dump, b.dump);
        size_t at = 0;
        while (at < a.bytes.size() && at < b.bytes.size() && a.bytes[at] == b.bytes[at])
            ++at;
        if (at == 8) { // the header's length: look past it
            at = 9;
            while (at < a.bytes.size() && at < b.bytes.size() && a.bytes[at] == b.bytes[at])
                ++at;
        }
        char line[64];
        snprintf(line, sizeof line, " bytes differ at %zu of %zu/%zu:", at, a.bytes.size(),
                 b.bytes.size());
        out += line;
        for (const State* state : {&a, &b}) {
            out += " [";
            for (size_t i = at > 24 ? at - 24 : 0; i < std::min(state->bytes.size(), at + 24);
                 ++i) {
                snprintf(line, sizeof line, "%s%02X", i == at ? "|" : " ", state->bytes[i]);
                out += line;
            }
            out += "]";
        }
        return out;
    }
    static std::string Differ(const std::vector<std::string>& a,
                              const std::vector<std::string>& b) {
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return " [" + a[i] + "] became [" + b[i] + "]";
        return a.size() != b.size() ? " (item count)" : " (same items)";
    }

    // The frames on the page.
    std::vector<VqFrameContainer*> Frames() {
        std::vector<VqFrameContainer*> out;
        VqItem::ChildIterator it(document_.get());
        for (VqItem* child = it.First(); child; child = it.Next())
            if (auto* frame = dynamic_cast<VqFrameContainer*>(child))
                out.push_back(frame);
        return out;
    }
    // A frame's text, or null.
    static VqKitText* TextOf(VqFrameContainer* frame) {
        VqItem::ChildIterator it(frame);
        for (VqItem* child = it.First(); child; child = it.Next())
            if (auto* text = dynamic_cast<VqKitText*>(child))
                return text;
        return nullptr;
    }
    VqFrameContainer* AnyFrame() {
        const std::vector<VqFrameContainer*> frames = Frames();
        return frames.empty() ? nullptr
                              : frames[RandomIn(0, static_cast<int32_t>(frames.size()) - 1)];
    }
    // The texts with a kit object: the main text and the frames' texts.
    std::vector<VqKitText*> Texts() {
        std::vector<VqKitText*> out;
        if (VqKitText* main = document_->GetMainText(); main && main->GetKitObject())
            out.push_back(main);
        for (VqFrameContainer* frame : Frames()) {
            VqItem::ChildIterator it(frame);
            for (VqItem* child = it.First(); child; child = it.Next())
                if (auto* text = dynamic_cast<VqKitText*>(child); text && text->GetKitObject())
                    out.push_back(text);
        }
        return out;
    }
    VqKitText* AnyText() {
        const std::vector<VqKitText*> texts = Texts();
        return texts.empty() ? nullptr : texts[RandomIn(0, static_cast<int32_t>(texts.size()) - 1)];
    }
    // A random range of the text (a caret when empty is allowed).
    void PickRange(VqKitText& text, int32_t& start, int32_t& end, bool allowCaret) {
        const int32_t size = text.GetTextSize();
        start = RandomIn(0, size);
        end = allowCaret && Chance(2) ? start : RandomIn(start, std::min(size, start + 12));
    }
    // The text becomes the only selected item, with the range selected in it.
    void Activate(VqKitText& text, int32_t start, int32_t end) {
        document_->GetSelection().Select(&text, 0);
        text.SetSelection(start, end, 0);
    }
    // New bounds for a frame inside the page.
    VqRect Inside() {
        const int32_t w = RandomIn(60, 240), h = RandomIn(40, 200);
        const int32_t x = RandomIn(0, kPageWidth - w - 1), y = RandomIn(0, kPageHeight - h - 1);
        return VqRect(x, y, x + w, y + h);
    }
    // Some frames, in child order.
    VqItemList SomeFrames() {
        VqItemList list;
        for (VqFrameContainer* frame : Frames())
            if (Chance(2))
                list.AddTail(frame);
        if (list.IsEmpty())
            if (VqFrameContainer* frame = AnyFrame())
                list.AddTail(frame);
        return list;
    }

    // ---- The edits ----

    void FrameEdit(int kind) {
        VqFrameContainer* frame = AnyFrame();
        if (!frame)
            return;
        switch (kind) {
        case 0:
            document_->ExecuteCommand(new VqSetItemBoundsCommand(frame, Inside(), 16, 0));
            break;
        case 1: {
            VqRect b;
            frame->GetBounds(b);
            const VqPoint at(RandomIn(0, std::max(0, kPageWidth - 1 - b.Width())),
                             RandomIn(0, std::max(0, kPageHeight - 1 - b.Height())));
            document_->ExecuteCommand(new VqSetItemLocationCommand(frame, at, 2014));
            break;
        }
        case 2:
            document_->ExecuteCommand(
                new VqItemStrataCommand(frame, static_cast<uint8_t>(RandomIn(0, 9)), 42));
            break;
        case 3: {
            VqItemList list = SomeFrames();
            const VqPoint offset(RandomIn(-3, 3), RandomIn(-3, 3));
            VqItemListIterator it(&list);
            for (VqItem* each = it.First(); each; each = it.Next()) {
                VqRect b;
                each->GetBounds(b);
                if (b.left + offset.x < 0 || b.top + offset.y < 0 ||
                    b.right + offset.x > kPageWidth || b.bottom + offset.y > kPageHeight)
                    return;
            }
            document_->ExecuteCommand(new VqItemMoveCommand(&list, offset, 2004));
            break;
        }
        default: {
            VqItemList list = SomeFrames();
            document_->ExecuteCommand(
                new VqZOrderCommand(document_.get(), &list, RandomIn(1, 4), 17));
            break;
        }
        }
    }

    void FrameStyle() {
        VqFrameContainer* frame = AnyFrame();
        if (!frame)
            return;
        ContainerStyle style;
        switch (RandomIn(0, 3)) {
        case 0:
            style.requestMask = ContainerStyle::kBackColor;
            style.backColor = static_cast<uint32_t>(RandomIn(0, 0xFFFFFF));
            break;
        case 1:
            style.requestMask = ContainerStyle::kBorderKind | ContainerStyle::kBorderSides |
                                ContainerStyle::kThickness;
            style.borderKind = static_cast<int16_t>(RandomIn(0, 3));
            style.borderSides = 0x1111;
            style.thickness = RandomIn(1, 4);
            break;
        case 2:
            style.requestMask = ContainerStyle::kInnerMargins;
            for (int32_t& margin : style.innerMargins)
                margin = RandomIn(0, 8);
            break;
        default:
            style.requestMask = ContainerStyle::kTextWrap;
            style.textWrap = RandomIn(0, 1);
            break;
        }
        document_->ExecuteCommand(GetItemCommands().NewFrameStyleChange(frame, style, 25));
    }

    // Some frames selected, first selected first, then aligned against the first or given its
    // size.
    void Arrange() {
        VqItemList list = SomeFrames();
        if (list.GetCount() < 2)
            return;
        VqSelection& selection = document_->GetSelection();
        VqItemListIterator it(&list);
        selection.Select(it.First(), 0);
        for (VqItem* each = it.Next(); each; each = it.Next())
            selection.Select(each, 1);
        if (Chance(2))
            document_->AlignSelection(RandomIn(1, 10));
        else
            document_->MakeSelectionSameSize(RandomIn(1, 3));
    }

    void Insertion() {
        VqKitText* text = AnyText();
        if (!text)
            return;
        static const char* const kWords[] = {"word ", "x", "\r", "two words ", "end."};
        const std::string bytes = kWords[RandomIn(0, 4)];
        TextInsertion insertion{};
        insertion.length = static_cast<int32_t>(bytes.size());
        insertion.position = Chance(3) ? -1 : RandomIn(0, text->GetTextSize());
        insertion.insertMode = 2;
        insertion.characters = bytes.c_str();
        if (insertion.position < 0) {
            int32_t start = 0, end = 0;
            PickRange(*text, start, end, true);
            text->SetSelection(start, end, 0);
        }
        document_->ExecuteCommand(GetTextCommands().NewTextInsertionCommand(text, insertion, 1));
    }

    void Deletion() {
        VqKitText* text = AnyText();
        if (!text)
            return;
        int32_t start = 0, end = 0;
        PickRange(*text, start, end, false);
        if (start == end)
            return;
        text->SetSelection(start, end, 0);
        document_->ExecuteCommand(GetItemCommands().NewTextDeletionCommand(text, 2002));
    }

    // One run of keys at a caret: ordinary characters, backspaces and forward deletes, each kind
    // change starting a new typing command as the text's key handling does.
    std::string TypingRun() {
        VqKitText* text = AnyText();
        if (!text)
            return {};
        // Placing the caret elsewhere ends the run before.
        CloseTypingRun();
        const int32_t at = RandomIn(0, text->GetTextSize());
        Activate(*text, at, at);
        const KitGlobals& codes = kit_.globals;
        const int keys = RandomIn(1, 12);
        VqCommandStack& stack = document_->GetCommandStack();
        VqKitTextRef ref(text);
        for (int k = 0; k < keys && ref.Get(); ++k) {
            char key = static_cast<char>('a' + RandomIn(0, 25));
            const int kind = RandomIn(0, 5);
            if (kind == 4)
                key = static_cast<char>(codes.backspaceChar);
            else if (kind == 5)
                key = static_cast<char>(codes.fwdDeleteChar);
            const bool forwardDelete = kind == 5;
            const size_t depth = stack.UndoStack().GetCount();
            if (typing_ && IsTop(typing_) && typing_->CanAppendKey(key)) {
                typing_->AppendKey(key);
                if (stack.UndoStack().GetCount() != depth)
                    return Where("a key appended to a run made a history entry");
                // The run's command takes the key: its state is the new top state.
                undo_.back() = Save();
                continue;
            }
            CloseTypingRun();
            VqTextCommands& makers = GetTextCommands();
            VqTypingCommand* command = forwardDelete ? makers.NewForwardDeleteTypingCommand(text)
                                                     : makers.NewTypingCommand(text, key);
            typing_ = command;
            const uint32_t state = stack.GetStateNumber();
            document_->ExecuteCommand(command);
            if (std::string failure = Record(state, depth); !failure.empty())
                return failure;
            if (!IsTop(command))
                typing_ = nullptr;
        }
        return {};
    }
    bool IsTop(VqCommand* command) {
        return document_->GetCommandStack().GetTopCommand(1) == command;
    }
    void CloseTypingRun() {
        if (typing_ && IsTop(typing_)) {
            typing_->EndTypingRun();
            typing_->DetachFromText();
        }
        typing_ = nullptr;
    }

    void CharacterStyle() {
        VqKitText* text = AnyText();
        if (!text)
            return;
        int32_t start = 0, end = 0;
        PickRange(*text, start, end, false);
        Activate(*text, start, end);
        VqWindowsLogFont block;
        block.asked = 0;
        switch (RandomIn(0, 2)) {
        case 0:
            block.asked = 1 << 4; // weight
            block.font.lfWeight = Chance(2) ? 700 : 400;
            break;
        case 1:
            block.asked = 1 << 5; // italic
            block.font.lfItalic = static_cast<uint8_t>(RandomIn(0, 1));
            break;
        default:
            block.asked = 1; // height
            block.font.lfHeight = -RandomIn(8, 30);
            break;
        }
        PropertyRequest request;
        request.requestClass = kRequestFont;
        request.data = &block;
        request.get = 0;
        request.undoName = VqTextCommands::kUndoStyle;
        document_->DispatchPropertyRequest(request);
    }

    void ColumnStyle() {
        VqKitText* text = AnyText();
        if (!text)
            return;
        document_->ExecuteCommand(GetTextCommands().NewColumnStyleChange(
            text, static_cast<int16_t>(RandomIn(1, 3)), static_cast<int16_t>(RandomIn(0, 20)),
            VqTextCommands::kUndoColumns));
    }

    void LinkCreation() {
        VqKitText* text = AnyText();
        if (!text)
            return;
        int32_t start = 0, end = 0;
        PickRange(*text, start, end, false);
        Activate(*text, start, end);
        if (!GetTextCommands().GetTextHyperlinkRange(text, start, end))
            return;
        std::string address = "http://example.com/" + std::to_string(step_);
        HyperlinkInfo info{};
        info.kind = 1;
        info.length1 = static_cast<uint32_t>(address.size());
        info.data1 = reinterpret_cast<uint8_t*>(address.data());
        document_->ExecuteCommand(GetTextCommands().NewCreateAndInsertTextHyperlink(text, info));
    }

    void LinkRemoval() {
        for (VqKitText* text : Texts()) {
            VqTList<VqTextHyperLink> links;
            text->FindHyperlinksInRange(links, 0, text->GetTextSize());
            if (VqTextHyperLink* link = VqTListIterator<VqTextHyperLink>(links).First()) {
                document_->ExecuteCommand(GetItemCommands().NewRemoveTextHyperlinkCommand(link));
                return;
            }
        }
    }

    // Some frames selected and deleted, as one step: they leave the page with their texts, and
    // undoing the step puts the same frames back.
    void FrameRemoval() {
        VqItemList list = SomeFrames();
        VqSelection& selection = document_->GetSelection();
        VqItemListIterator it(&list);
        VqItem* first = it.First();
        if (!first)
            return;
        selection.Select(first, 0);
        for (VqItem* each = it.Next(); each; each = it.Next())
            selection.Select(each, 1);
        document_->ClearSelection();
    }

    // A new frame with an empty text joins the page as one step, so deleted frames are made up.
    void FrameAddition() {
        if (Frames().size() >= 8)
            return;
        document_->ExecuteCommand(new VqAdoptItemCommand(document_.get(), NewFrame(), 5));
    }

    // A document setting: background colour, set size, form size or margins.
    void DocumentStyle() {
        std::unique_ptr<PgCmdDocStyleChange> command;
        switch (RandomIn(0, 3)) {
        case 0: {
            const uint32_t color =
                Chance(4) ? NO_COLOR : static_cast<uint32_t>(RandomIn(0, 0xFFFFFF));
            command = std::make_unique<PgCmdDocStyleChange>(document_.get(), &color, 1,
                                                            PgCmdDocStyleChange::kBackgroundColor);
            break;
        }
        case 1: {
            const VqPoint size = Chance(3) ? VqPoint(0, 0)
                                           : VqPoint(RandomIn(kPageWidth, kPageWidth + 200),
                                                     RandomIn(kPageHeight, kPageHeight + 300));
            command = std::make_unique<PgCmdDocStyleChange>(document_.get(), &size, 0,
                                                            PgCmdDocStyleChange::kDocumentSize);
            break;
        }
        case 2: {
            const VqPoint size(RandomIn(0, 900), RandomIn(0, 1200));
            command = std::make_unique<PgCmdDocStyleChange>(document_.get(), &size, 0,
                                                            PgCmdDocStyleChange::kFormSize);
            break;
        }
        default: {
            int32_t margins[4];
            for (int32_t& margin : margins)
                margin = RandomIn(0, 24);
            command = std::make_unique<PgCmdDocStyleChange>(document_.get(), margins, 0,
                                                            PgCmdDocStyleChange::kMargins);
            break;
        }
        }
        document_->ExecuteCommand(command.release());
    }

    // A paste into a random text at a random selection: plain characters, RTF, or a scrap
    // copied out of some text of the page (perhaps the same one).
    void PastePlain() {
        static const char* const kPlain[] = {"pasted", "two\rlines", "x", "a longer run of words "};
        PasteStream(kPlain[RandomIn(0, 3)], 1);
    }
    void PasteRtf() {
        static const char* const kRtf[] = {
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 plain}",
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0 some \\b bold\\b0  and "
            "\\i italic\\i0  words}",
            "{\\rtf1\\ansi one\\par two\\par}",
            "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\ul red\\ulnone  text}",
            "{\\rtf1 ab{\\vqlink5{\\*\\vqlinkinfotxt abc}here}}",
        };
        PasteStream(kRtf[RandomIn(0, 4)], 0);
    }
    void PasteStream(const std::string& bytes, int32_t plain) {
        VqKitText* text = AnyText();
        if (!text)
            return;
        int32_t start = 0, end = 0;
        PickRange(*text, start, end, true);
        Activate(*text, start, end);
        VqMemoryStream source;
        source.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        document_->ExecuteCommand(GetTextCommands().NewTextPasteCommand(text, source, plain, 5));
    }
    void PasteScrap() {
        VqKitText* from = AnyText();
        VqKitText* text = AnyText();
        if (!from || !text)
            return;
        int32_t start = 0, end = 0;
        PickRange(*from, start, end, false);
        const select_pair range{start, end};
        const KitRef scrap = pgCopy(from->GetKitObject(), &range);
        if (!scrap)
            return;
        PickRange(*text, start, end, true);
        Activate(*text, start, end);
        // The maker takes the scrap over, also when it fails.
        document_->ExecuteCommand(GetTextCommands().NewTextPasteCommand(text, scrap, 13));
    }

    // A separator at a caret in the main text, perhaps beside another one.
    void SeparatorInsertion() {
        VqKitText* text = document_->GetMainText();
        if (!text || !text->GetKitObject())
            return;
        const int32_t at = RandomIn(0, text->GetTextSize());
        Activate(*text, at, at);
        document_->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(text, 49));
    }

    // The edits the model draws from, one entry per kind.
    void Edit(int kind) {
        switch (kind) {
        case 0:
            FrameEdit(1); // location
            break;
        case 1:
            FrameEdit(2); // stratum
            break;
        case 2:
            FrameEdit(3); // a move of some frames
            break;
        case 3:
            FrameEdit(4); // z-order
            break;
        case 4:
            Insertion();
            break;
        case 5:
            Deletion();
            break;
        case 6:
            CharacterStyle();
            break;
        case 7:
            ColumnStyle();
            break;
        case 8:
            LinkCreation();
            break;
        case 9:
            LinkRemoval();
            break;
        case 10:
            FrameEdit(0); // bounds
            break;
        case 11:
            FrameStyle();
            break;
        case 12:
            Arrange();
            break;
        case 13:
            FrameRemoval();
            break;
        case 14:
            FrameAddition();
            break;
        case 15:
            DocumentStyle();
            break;
        case 16:
            PastePlain();
            break;
        case 17:
            PasteRtf();
            break;
        case 18:
            SeparatorInsertion();
            break;
        default:
            PasteScrap();
            break;
        }
    }
    static constexpr int kEditKinds = 20;

    std::string Where(const std::string& what) const {
        return what + " at step " + std::to_string(step_);
    }

    std::string UndoStep() {
        VqCommandStack& stack = document_->GetCommandStack();
        VqCommand* top = stack.GetTopCommand(1);
        const std::string what = "undo of " + std::string(typeid(*top).name()) + " " +
                                 std::to_string(top->GetUndoNameId()) + " at depth " +
                                 std::to_string(stack.UndoStack().GetCount());
        try {
            stack.Undo();
        } catch (const VqException& e) {
            return Where(what + " raised " + typeid(e).name());
        }
        redo_.push_back(undo_.back());
        undo_.pop_back();
        if (const State now = Save(); now != undo_.back())
            return Where(what) + Differ(undo_.back(), now);
        return {};
    }
    std::string RedoStep() {
        VqCommandStack& stack = document_->GetCommandStack();
        VqCommand* top = stack.GetTopCommand(2);
        const std::string what = "redo of " + std::string(typeid(*top).name()) + " " +
                                 std::to_string(top->GetUndoNameId());
        try {
            stack.Redo();
        } catch (const VqException& e) {
            return Where(what + " raised " + typeid(e).name());
        }
        undo_.push_back(redo_.back());
        redo_.pop_back();
        if (const State now = Save(); now != undo_.back())
            return Where(what) + Differ(undo_.back(), now);
        return {};
    }

    // Records what one edit did to the history.
    std::string Record(uint32_t state, size_t depth) {
        VqCommandStack& stack = document_->GetCommandStack();
        const State now = Save();
        if (stack.GetStateNumber() == state) {
            if (now != undo_.back())
                return Where("an edit outside the history");
            return {};
        }
        // A command that raised empties the history; no edit of the model may.
        if (stack.UndoStack().GetCount() == 0 && stack.RedoStack().GetCount() == 0)
            return Where("a failed command emptied the history");
        if (stack.UndoStack().GetCount() != depth + 1)
            return Where("a step that was not one history entry");
        undo_.push_back(now);
        redo_.clear();
        return {};
    }

    std::string Step() {
        VqCommandStack& stack = document_->GetCommandStack();
        const int kind = RandomIn(0, kEditKinds + 3);
        if (kind == kEditKinds) {
            CloseTypingRun();
            VqCommand* top = stack.GetTopCommand(1);
            return top && top->CanUndo() ? UndoStep() : std::string();
        }
        if (kind == kEditKinds + 1) {
            CloseTypingRun();
            VqCommand* top = stack.GetTopCommand(2);
            return top && top->CanRedo() ? RedoStep() : std::string();
        }
        if (kind == kEditKinds + 2)
            return TypingRun();
        CloseTypingRun();
        const uint32_t state = stack.GetStateNumber();
        const size_t depth = stack.UndoStack().GetCount();
        if (kind == kEditKinds + 3) {
            const bool abandon = Chance(5);
            document_->BeginCommandGroup(-1);
            const int count = RandomIn(2, 4);
            for (int i = 0; i < count; ++i)
                Edit(RandomIn(0, kEditKinds - 1));
            document_->EndCommandGroup(abandon);
            kinds_.push_back("group");
        } else {
            Edit(kind);
            kinds_.push_back(std::to_string(kind));
        }
        return Record(state, depth);
    }

    std::mt19937 rng_;
    FakeEngineServices services_;
    KitTestEnvironment kit_;
    ModelItemCommands itemCommands_;
    EngineTextCommands textCommands_;
    VqDocInstance instance_;
    HWND window_ = nullptr;
    foDocumentDefaults handle_;
    std::unique_ptr<foDocument> document_;
    VqTypingCommand* typing_ = nullptr; // the open run's command while it tops the history
    std::vector<State> undo_;           // each state on the history, oldest first
    std::vector<State> redo_;
    std::vector<std::string> kinds_;
    int frameCount_ = 0;
    int step_ = 0;
};

TEST(EngineHistoryModel, AFrameTextKeepsItsHistoryThroughTheFramesDeletionAndUndo) {
    FoModel model(1);
    EXPECT_EQ(model.TypeThenDeleteTheFrame(), "");
}

TEST(EngineHistoryModel, ASeparatorInAColumnKeepsItsInsetsThroughTheFramesDeletionAndUndo) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        FoModel model(seed);
        EXPECT_EQ(model.SeparatorInAColumnThroughTheFramesDeletion(), "") << "seed " << seed;
    }
}

TEST(EngineHistoryModel, SeparatorsInAFrameStandAsTheFrameMovesThroughUndoAndRedo) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        FoModel model(seed);
        EXPECT_EQ(model.SeparatorsInAMovedFrame(), "") << "seed " << seed;
    }
}

TEST(EngineHistoryModel, SeparatorsInTwoColumnsKeepTheirInsetsThroughAFrameResize) {
    for (uint32_t seed : {1u, 2u, 3u, 5u}) {
        FoModel model(seed);
        EXPECT_EQ(model.SeparatorsInTwoColumnsThroughAFrameResize(), "") << "seed " << seed;
    }
}

TEST(EngineHistoryModel, ASeparatorBelowItsFrameTextKeepsItsAnchorThroughTheFramesDeletion) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        FoModel model(seed);
        EXPECT_EQ(model.SeparatorBelowAFrameTextThroughTheFramesDeletion(), "") << "seed " << seed;
    }
}

TEST(EngineHistoryModel, AFrameBehindAnotherWrapsItsTextAroundItAgainWhenItsDeletionIsUndone) {
    FoModel model(1);
    EXPECT_EQ(model.OverlappingFramesThroughTheDeletionOfTheOneBehind(), "");
}

TEST(EngineHistoryModel, TheMainTextResizedWhilePlacingItsSeparatorIsLaidOutAtItsNewWidth) {
    FoModel model(1);
    EXPECT_EQ(model.MainTextResizedWhileItsSeparatorIsPlaced(), "");
}

TEST(EngineHistoryModel, AMainTextInColumnsPastItsPageLeavesTheDocumentOneSize) {
    FoModel model(1);
    EXPECT_EQ(model.ColumnsPastThePageSettle(), "");
}

TEST(EngineHistoryModel, AMainTextInColumnsPaginatedLeavesTheDocumentTheSizeOfItsLayout) {
    const struct {
        int lines;
        int separatorLine;
    } cases[] = {{39, 15}, {75, 29}, {78, 22}, {78, 71}};
    for (const auto& c : cases) {
        FoModel model(1);
        EXPECT_EQ(model.ColumnsPaginatedTakeTheSizeOfTheirLayout(c.lines, c.separatorLine), "")
            << c.lines << " lines, the separator at line " << c.separatorLine;
    }
}

TEST(EngineHistoryModel, ASeparatorHeldInsideTheMainTextKeepsItsHeight) {
    FoModel model(1);
    EXPECT_EQ(model.SeparatorPushedPastTheText(), "");
}

TEST(EngineHistoryModel, ASeparatorUndoneGivesTheDocumentBackItsSize) {
    FoModel model(1);
    EXPECT_EQ(model.SeparatorUndoneGivesBackTheSize(), "");
}

TEST(EngineHistoryModel, ASeparatorComesBackToItsPlaceWhenADeletionBeforeItIsUndone) {
    FoModel model(1);
    EXPECT_EQ(model.SeparatorAfterAnUndoneForwardDelete(), "");
}

TEST(EngineHistoryModel, ASeparatorGoesDownWithItsParagraphWhenAnInsertionIsRedone) {
    FoModel model(1);
    EXPECT_EQ(model.SeparatorFollowsARedoneInsertion(), "");
}

TEST(EngineHistoryModel, ASeparatorSpansTheColumnsItsTextHasThroughUndoAndRedo) {
    FoModel model(1);
    EXPECT_EQ(model.SeparatorFollowsTheColumns(), "");
}

TEST(EngineHistoryModel, UndoAndRedoGiveBackEverySavedState) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::string failure;
        try {
            FoModel model(seed);
            failure = model.Run(150);
            if (!failure.empty()) {
                const auto& k = model.Kinds();
                for (size_t i = k.size() > 30 ? k.size() - 30 : 0; i < k.size(); ++i)
                    failure += " " + k[i];
            }
        } catch (const VqException& e) {
            failure = std::string("raised ") + typeid(e).name();
        }
        EXPECT_TRUE(failure.empty()) << "seed " << seed << ": " << failure;
    }
}

} // namespace
