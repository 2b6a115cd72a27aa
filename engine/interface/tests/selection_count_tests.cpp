// Counting the selection: the counting exports and the selection-type query over documents
// built with real items.
#include "property_exports_fixture.h"

#include <functional>

namespace {

// Builds documents from real frames, texts, separators and pictures, selects some of them and
// checks what the counting exports answer. The fixture wraps the selection-type query into a pair
// of count and kinds, taken either from the selected items alone or together with the components
// inside them. Kinds are single bits, and the same values serve as the type argument of the other
// exports, so the answers can be held against each other.
class CountTest : public PropertyExportsTest {
protected:
    struct Query {
        int32_t count;
        int32_t kinds;
    };
    Query QueryOf(int16_t fromList) {
        // Kinds starts at -1, so a 0 in the result shows that the query wrote it.
        Query q{0, -1};
        q.count = foQuerySelectionType(handle, &q.kinds, fromList);
        return q;
    }
};

TEST_F(CountTest, ThreeFramesByType) {
    // The frames span x from 10 to 60, 70 to 120 and 130 to 180, so none overlap.
    for (int i = 0; i < 3; ++i)
        AddTextFrame(VqRect(10 + 60 * i, 10, 60 + 60 * i, 60));
    ASSERT_EQ(foSelectByType(handle, 32), 3);
    EXPECT_EQ(foCountSelectionsByType(handle, 32), 3);
    EXPECT_EQ(foSelectionHasType(handle, 32), 1);
    EXPECT_EQ(foCountSelectionsByType(handle, 128), 0);
    EXPECT_EQ(foSelectionHasType(handle, 128), 0);
    EXPECT_EQ(foCountComponentsByType(handle, 0), 0);
    EXPECT_EQ(foHasSelection(handle), 1);
}

// Without the list flag the request reaches the components inside the selected items, but not
// the items above the selection; with it only the selected items answer.
TEST_F(CountTest, QueryWithAndWithoutTheListFlag) {
    VqFrameContainer* a = AddTextFrame(VqRect(10, 10, 60, 60));
    VqFrameContainer* b = AddTextFrame(VqRect(70, 10, 120, 60));
    VqFrameContainer* c = AddTextFrame(VqRect(130, 10, 180, 60));
    VqSeparator* separator = AddSeparator(VqRect(10, 100, 200, 104));
    VqFrameContainer* holder = AddFrame(VqRect(200, 10, 260, 60));
    holder->SetText(new VqKitText());
    FoXrtItem* picture = AddPicture(VqRect(10, 150, 50, 190));
    // Each row holds a selection, the query's answers with and without the list flag, and the
    // counts for types 32, 64 and 128. Kinds are combined by OR: a frame 0x20, its text 0x04 and a
    // separator 0x40 give 0x64 with a count of 3.
    const struct {
        const char* what;
        std::vector<VqItem*> items;
        Query list, walk;
        int32_t frames, separators, media;
    } cases[] = {
        {"three frames with texts", {a, b, c}, {3, 0x20}, {6, 0x24}, 3, 0, 0},
        {"a separator in the main text", {separator}, {1, 0x40}, {1, 0x40}, 0, 1, 0},
        {"the main text", {Document().GetMainText()}, {1, 0x01}, {1, 0x01}, 0, 0, 0},
        {"a text inside a frame", {TextOf(a)}, {1, 0x04}, {1, 0x04}, 0, 0, 0},
        // The container's text asks its container along; the container is not selected.
        {"a frame's own text", {holder->GetText()}, {1, 0x02}, {1, 0x02}, 0, 0, 0},
        {"a frame holding a picture", {picture->GetParent(0)}, {1, 0x20}, {2, 0xA0}, 1, 0, 1},
        {"the picture", {picture}, {1, 0x80}, {1, 0x80}, 0, 0, 1},
        {"a frame and a separator", {a, separator}, {2, 0x60}, {3, 0x64}, 1, 1, 0},
        {"nothing", {}, {0, 0}, {0, 0}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Select({});
        // AddFirst puts each item in front, so adding them in reverse leaves the selection in the
        // order of the row.
        for (auto item = c.items.rbegin(); item != c.items.rend(); ++item)
            Selection().AddFirst(*item);
        const Query list = QueryOf(1);
        const Query walk = QueryOf(0);
        EXPECT_EQ(list.count, c.list.count) << c.what;
        EXPECT_EQ(list.kinds, c.list.kinds) << c.what;
        EXPECT_EQ(walk.count, c.walk.count) << c.what;
        EXPECT_EQ(walk.kinds, c.walk.kinds) << c.what;
        // The plain count follows the query without the list flag: three frames with texts count
        // as 6, not 3.
        EXPECT_EQ(foCountSelections(handle), c.walk.count) << c.what;
        EXPECT_EQ(foCountSelectionsByType(handle, 32), c.frames) << c.what;
        EXPECT_EQ(foCountSelectionsByType(handle, 64), c.separators) << c.what;
        EXPECT_EQ(foCountSelectionsByType(handle, 128), c.media) << c.what;
        EXPECT_EQ(foSelectionHasType(handle, 128), c.media ? 1 : 0) << c.what;
        EXPECT_EQ(foHasSelection(handle), c.items.empty() ? 0 : 1) << c.what;
    }
    // The last row left nothing selected, so the answer is 0, and the null kinds pointer is
    // accepted.
    EXPECT_EQ(foQuerySelectionType(handle, nullptr, 1), 0);
}

TEST_F(CountTest, ACaretAloneIsASelection) {
    VqKitText* text = TextOf(AddTextFrame(VqRect(10, 10, 110, 60), "characters"));
    Select({text});
    // Start and end are equal, so no characters are covered, yet the text is still a selected item
    // and counts.
    text->SetSelection(3, 3, 0);
    EXPECT_EQ(foHasSelection(handle), 1);
    text->SetSelection(2, 5, 0);
    EXPECT_EQ(foHasSelection(handle), 1);
    Select({});
    EXPECT_EQ(foHasSelection(handle), 0);
}

TEST_F(CountTest, AnswersZeroOnFailure) {
    // A value no call here would produce: a null handle must leave the caller's variable
    // untouched.
    int32_t kinds = 7;
    EXPECT_EQ(foCountSelections(nullptr), 0);
    EXPECT_EQ(foCountSelectionsByType(nullptr, 32), 0);
    EXPECT_EQ(foHasSelection(nullptr), 0);
    EXPECT_EQ(foSelectionHasType(nullptr, 32), 0);
    EXPECT_EQ(foQuerySelectionType(nullptr, &kinds, 0), 0);
    EXPECT_EQ(kinds, 7);
}

} // namespace
