// Printing with the tool's footer, saving and naming, and the drops that link the selection.
#include "doctool_fixture.h"

#include "document_record.h"
#include "drops.h"
#include "kezcore.h"
#include "printing.h"
#include "tool_state.h"

#include <cstring>

using namespace doctool_test;
using namespace foliotool;

namespace {

// A 32-bit top-down DIB section to draw into, white.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;

    Canvas(int w, int h) : width(w), height(h) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<uint32_t*>(bits);
        SelectObject(dc, bitmap);
        std::memset(pixels, 0xFF, static_cast<size_t>(w) * h * 4);
    }
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    uint32_t At(int x, int y) const { return pixels[y * width + x] & 0xFFFFFF; }
};

LRESULT Drop(HWND view, UINT message, WPARAM phase, LPARAM value) {
    return SendMessageA(view, message, phase, value);
}

} // namespace

TEST(Printing, PagesFitThePaperInBothOrientations) {
    struct Case {
        bool landscape;
        int widthMm, heightMm;
        PageRecord expected;
    };
    // The default page: 0, 0, 2400, 3300.
    const Case cases[] = {
        {false, 200, 300, {0, 0, 2400, 3600, 300, 300, 300, 268, 0, 32}},
        {true, 300, 200, {0, 0, 3300, 2200, 275, 275, 275, 243, 0, 32}},
    };
    for (const Case& c : cases) {
        PageRecord page;
        page.right = 2400;
        page.bottom = 3300;
        ASSERT_TRUE(FitPageToPaper(&page, c.landscape, c.widthMm, c.heightMm));
        EXPECT_EQ(std::memcmp(&page, &c.expected, sizeof page), 0)
            << page.right << " " << page.bottom << " " << page.leftMargin << " " << page.topMargin
            << " " << page.bottomMargin;
    }
    PageRecord page;
    EXPECT_FALSE(FitPageToPaper(&page, false, 0, 300));
    EXPECT_FALSE(FitPageToPaper(&page, false, 200, 0));
}

TEST_F(DocTool, PrintingFailsWithoutAPrinterOrAPage) {
    Start();
    FakeForm* form = CreateForm();
    int32_t status = 0;
    ObjectMessage(form, 21, &status);
    EXPECT_EQ(status, 2) << "no printer";
    EXPECT_EQ(Recorder().Count("print"), 0u);
    Canvas printer(10, 10);
    Frame().printerDc = printer.dc;
    Recorder().answers["getDefaultPage"] = 0x8480;
    status = 0;
    ObjectMessage(form, 21, &status);
    EXPECT_EQ(status, 2) << "no default page";
    EXPECT_EQ(Recorder().Count("print"), 0u);
    // Printed whole, titled Untitled.
    Recorder().answers.clear();
    status = 0;
    ObjectMessage(form, 21, &status);
    EXPECT_EQ(status, 0);
    const auto printed = Recorder().CallsStartingWith("print ");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("print Untitled 1 0 ", 0), 0u) << printed[0];
}

TEST_F(DocTool, TheFooterHasARuleItsTextAndTheMark) {
    Start();
    Canvas canvas(400, 60);
    PrintBandEvent band = {canvas.dc, 10, 10, 390, 50, 3};
    for (const char* name : {"", "Reader"}) {
        SCOPED_TRACE(name);
        Frame().screenName = name;
        std::memset(canvas.pixels, 0xFF, 400 * 60 * 4);
        ASSERT_EQ(Recorder().callback(nullptr, 401, &band), 1);
        // A two-pixel rule at the middle row from the left edge to right - 40.
        const int middle = 30;
        EXPECT_EQ(canvas.At(12, middle), 0u);
        EXPECT_EQ(canvas.At(349, middle - 1) == 0 || canvas.At(349, middle) == 0, true);
        EXPECT_EQ(canvas.At(355, middle), 0xFFFFFFu) << "the rule ends at right - 40";
        // Dark text in (left, bottom - 9, right, bottom), nothing above the band's text row but
        // the rule.
        int dark = 0;
        for (int y = 41; y < 50; ++y)
            for (int x = 100; x < 300; ++x)
                dark += canvas.At(x, y) != 0xFFFFFF;
        EXPECT_GT(dark, 20);
        // The mark's pixels at (right - 32, bottom - 27): its navy frame.
        EXPECT_EQ(canvas.At(358 + 1, 23 + 1), 0x000080u);
    }
    const auto asked = Frame().CallsOf("(1, 13, 15)");
    (void)asked; // answered by the fake service
}

TEST_F(DocTool, SavingNamesTheDocumentAndFailuresSetTheStatus) {
    Start();
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    char title[260] = {};
    form->record.data = title;
    int32_t status = 0;
    ObjectMessage(form, 23, &status);
    EXPECT_STREQ(title, "Untitled");
    // Save of an untitled document is a save-as: without a name nothing happens.
    form->record.data = nullptr;
    ObjectMessage(form, 19, &status);
    EXPECT_EQ(Recorder().Count("saveDocument"), 0u);
    char name[] = "C:\\docs\\saved.flx";
    form->record.data = name;
    form->record.resultCode = 0;
    ObjectMessage(form, 20, &status);
    EXPECT_EQ(Recorder().CallsStartingWith("saveDocument"),
              std::vector<std::string>{"saveDocument C:\\docs\\saved.flx"});
    EXPECT_EQ(form->record.resultCode, 1);
    EXPECT_STREQ(record->name, name);
    Recorder().answers["saveDocument"] = 0x747E;
    status = 0;
    ObjectMessage(form, 19, &status);
    EXPECT_EQ(status, 2);
    // The save dialog offers the name, or *.FLX for an untitled document.
    ObjectMessage(form, 22, &status);
    EXPECT_EQ(Frame().CallsOf("(1, 8, 3)").back(), "(1, 8, 3) 8 C:\\docs\\saved.flx");
    // Giving the document: its bytes as the object's data, result 521.
    Recorder().bytes = {'V', 'Q', 'F', 'O', 1, 2, 3};
    ObjectMessage(form, 11, &status);
    ASSERT_NE(form->record.data, nullptr);
    EXPECT_EQ(form->record.dataLength, 7u);
    EXPECT_EQ(std::memcmp(form->record.data, "VQFO\x01\x02\x03", 7), 0);
    EXPECT_EQ(form->record.resultCode, 521);
    TagFree("exData", form->record.data);
}

TEST_F(DocTool, ASaveAsNameEndsAtTheObjectsDataLength) {
    Start();
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    // Only the first 15 bytes are the name: what follows is not the sender's to give.
    char data[] = "C:\\docs\\cut.flx and whatever lies beyond";
    form->record.data = data;
    form->record.dataLength = 15;
    int32_t status = 0;
    ObjectMessage(form, 20, &status);
    EXPECT_EQ(Recorder().CallsStartingWith("saveDocument"),
              std::vector<std::string>{"saveDocument C:\\docs\\cut.flx"});
    EXPECT_STREQ(record->name, "C:\\docs\\cut.flx");
    // The title goes into a buffer of the length given, cut and terminated there.
    char title[12];
    std::memset(title, '#', sizeof title);
    form->record.data = title;
    form->record.dataLength = 8;
    ObjectMessage(form, 23, &status);
    EXPECT_EQ(std::string(title, sizeof title), std::string("C:\\docs\0####", 12));
    form->record.data = nullptr;
    form->record.dataLength = 0;
}

TEST_F(DocTool, DropsLinkTheSelectionOfAnEditableDocument) {
    Start();
    FakeForm* form = CreateForm(9);
    DocumentRecord* record = RecordOfForm(form->object);
    HWND view = ViewOf(record);
    const UINT drop = Tool().dropMessage;
    FakeDocument* document = DocumentOf(record->handle);
    Frame().dropTargets[0x61] = "http://a/";
    Frame().dropDescriptions[0x61] = "A page";
    Frame().dropKinds[0x62] = 12;
    // Phase 0 asks whether a drop is taken.
    EXPECT_EQ(Drop(view, drop, 0, 0x61), 1);
    // An empty selection: the description is inserted, a blank follows, it is selected, linked.
    document->selection[0] = document->selection[1] = 4;
    Recorder().calls.clear();
    EXPECT_EQ(Drop(view, drop, 1, 0x61), 1);
    EXPECT_EQ(Recorder().calls, (std::vector<std::string>{"getSelectionRange", "insertText A page",
                                                          "char 32", "setSelectionRange 4 10",
                                                          "createHyperlink http://a/|A page"}));
    EXPECT_EQ(Frame().sentSecondBroadcasts.back(), (std::pair<int, intptr_t>{21, form->object}));
    // A selection: linked only.
    document->selection[0] = 2;
    document->selection[1] = 8;
    Recorder().calls.clear();
    Drop(view, drop, 1, 0x61);
    EXPECT_EQ(Recorder().calls,
              (std::vector<std::string>{"getSelectionRange", "createHyperlink http://a/|A page"}));
    // Kind 12 and missing texts are refused with the box.
    EXPECT_EQ(Drop(view, drop, 1, 0x62), 0);
    EXPECT_EQ(Drop(view, drop, 1, 0x63), 0);
    const auto boxes = prompts_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "You cannot drop that here");
    EXPECT_EQ(boxes[0].caption, "Kezworks");
    // Browse mode: nothing, no box.
    document->editState = 0;
    Recorder().calls.clear();
    EXPECT_EQ(Drop(view, drop, 1, 0x61), 0);
    EXPECT_EQ(Drop(view, drop, 0, 0x61), 0);
    EXPECT_TRUE(Recorder().calls.empty());
    EXPECT_EQ(prompts_.Boxes().size(), 2u);
    // Each drop text was freed once: none is left and none was freed twice.
    TagReportLeaks();
    for (const std::string& line : LogSince("KEZCORE")) {
        EXPECT_EQ(line.find("tag=url"), std::string::npos) << line;
        EXPECT_EQ(line.find("TagFree refused"), std::string::npos) << line;
    }
}

TEST_F(DocTool, ManualDropsReadTheirBlockWithinItsBounds) {
    Start();
    FakeForm* form = CreateForm(9);
    DocumentRecord* record = RecordOfForm(form->object);
    HWND view = ViewOf(record);
    const UINT drop = Tool().windowDropMessage;
    DocumentOf(record->handle)->selection[1] = 3; // a selection: link only
    std::vector<uint8_t> block(132 + 600, 0);
    const uint32_t object = 0x71;
    std::memcpy(block.data(), &object, 4);
    std::memset(block.data() + 4, 'd', 200); // unterminated within its 128 bytes
    std::memcpy(block.data() + 132, "http://m/", 10);
    EXPECT_EQ(Drop(view, drop, 0, reinterpret_cast<LPARAM>(block.data())), 1);
    EXPECT_EQ(Drop(view, drop, 1, reinterpret_cast<LPARAM>(block.data())), 1);
    EXPECT_EQ(Drop(view, drop, 2, reinterpret_cast<LPARAM>(block.data())), 0);
    ASSERT_EQ(Recorder().links.size(), 1u);
    EXPECT_EQ(Recorder().links[0], "http://m/|" + std::string(128, 'd'));
    // A target of more than 512 characters is cut there.
    std::memset(block.data() + 132, 't', 599);
    Drop(view, drop, 2, reinterpret_cast<LPARAM>(block.data()));
    ASSERT_EQ(Recorder().links.size(), 2u);
    EXPECT_EQ(Recorder().links[1].find('|'), 512u);
    // Numbers that name no memory of the process are no block.
    EXPECT_EQ(Drop(view, drop, 2, 0x10), 0);
    EXPECT_EQ(Drop(view, drop, 0, 0x10), 0);
    EXPECT_EQ(Recorder().links.size(), 2u);
    // Kind 12: phase 0 refuses, phase 2 shows the box.
    Frame().dropKinds[0x71] = 12;
    EXPECT_EQ(Drop(view, drop, 0, reinterpret_cast<LPARAM>(block.data())), 0);
    EXPECT_EQ(Drop(view, drop, 2, reinterpret_cast<LPARAM>(block.data())), 0);
    EXPECT_EQ(prompts_.Boxes().size(), 1u);
}
