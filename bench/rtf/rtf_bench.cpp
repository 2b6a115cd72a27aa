// The RTF reader and writer against the rich edit control on the same bytes, and how reading,
// writing and format detection grow from 100 KB to 1 MB (detection: 1 MB to 10 MB).
//
// The document: text of 500-byte paragraphs, a style change every 30 characters over three
// faces, four colours and two sizes, 1 % of its bytes above 127, written by our writer.
#include "bench_main.h"
#include "bench_report.h"
#include "pg_rtf_parser.h"
#include "pg_rtf_reader.h"
#include "pg_rtf_writer.h"
#include "pgkit.h"
#include "vq_format_sniff.h"
#include "vq_memory_stream.h"

#include <richedit.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Timed code adds its results here; because the variable is volatile, the compiler must carry out
// each of these updates and so cannot drop the work behind them.
volatile int64_t gSink = 0;

// Keeps the kit started for as long as it lives. pgInit takes the address of mem, so the memory
// globals start first and shut down last, and every object from NewObject must be disposed of
// before the Kit goes.
struct Kit {
    Kit() {
        pgMemStartup(&mem, 0);
        pgInit(&globals, &mem);
    }
    ~Kit() {
        pgShutdown(&globals);
        pgMemShutdown(&mem);
    }
    // A new object laying text out 600 pixels wide.
    KitRef NewObject() {
        const KitRect page{0, 0, 1000000, 600};
        // One shape serves as both shape arguments of pgNew and is disposed of here; the returned
        // object belongs to the caller, who ends it with pgDispose.
        KitRef shape = pgRectToShape(&mem, &page);
        KitRef object = pgNew(&globals, 0, shape, shape, 0, 0);
        pgDisposeShape(shape);
        return object;
    }
    KitMemGlobals mem{};
    KitGlobals globals{};
};

// RTF of the document's text, runs and tables, from which the kit object is read. With
// oneParagraph the text is a single centred paragraph: every insertion of its reading then
// sets the paragraph's record again.
std::string SourceRtf(size_t textBytes, bool oneParagraph = false) {
    static const char* const kFaces[] = {"Arial", "Courier New", "Times New Roman"};
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl";
    for (int i = 0; i < 3; ++i)
        rtf += "{\\f" + std::to_string(i) + " " + kFaces[i] + ";}";
    rtf += "}{\\colortbl\\red0\\green0\\blue0;\\red200\\green0\\blue0;\\red0\\green120\\blue0;"
           "\\red0\\green0\\blue220;}";
    if (oneParagraph)
        rtf += "\\qc ";
    // The fixed seed gives the same text on every run, so figures from different runs are for the
    // same work.
    uint32_t random = 27;
    size_t written = 0;
    int run = 0;
    while (written < textBytes) {
        // A paragraph is 499 characters plus the \par counted below, 500 in all. With oneParagraph
        // only textBytes ends this loop, so no \par is ever written.
        for (int k = 0; (oneParagraph || k < 499) && written < textBytes; ++k, ++written) {
            // k restarts at 0, so each paragraph opens with a style of its own and a full one has
            // 17 of them (k = 0, 30, ... 480). Face, colour and size cycle by 3, 4 and 2, so the
            // combinations repeat after 12 runs. \fs counts half points: 20 is 10 point, 24 is 12
            // point. The closing space is the delimiter that RTF swallows; without it a generated
            // space that came next would be lost from the text.
            if (k % 30 == 0) {
                rtf += "\\f" + std::to_string(run % 3) + "\\cf" + std::to_string(run % 4) + "\\fs" +
                       (run % 2 ? "20" : "24") + " ";
                ++run;
            }
            random = random * 1103515245u + 12345u;
            // Takes the upper 16 bits because the low bits of such a generator repeat after short
            // periods. r runs from 0 to 999: below 10 gives a high byte (1 %), 10 to 169 a space
            // (16 %), the rest a lowercase letter, so no character needs escaping.
            const uint32_t r = (random >> 16) % 1000;
            if (r < 10) {
                char hex[8];
                // r is at most 9 here, so the bytes run from 0x80 (r = 0) to 0xEC (r = 9, 9 * 12 =
                // 108). The escape takes four characters of RTF but counts as one byte of text.
                std::snprintf(hex, sizeof hex, "\\'%02x", 0x80 + (r * 12) % 0x7F);
                rtf += hex;
            } else {
                rtf += r < 170 ? ' ' : static_cast<char>('a' + r % 26);
            }
        }
        // The paragraph end counts as one byte of text and is left out once textBytes is reached,
        // so the text never exceeds the size asked for.
        if (written < textBytes) {
            rtf += "\\par ";
            ++written;
        }
    }
    return rtf + "}";
}

std::string WriteRtf(KitRef object) {
    PgRtfWriter writer(new PgRtfKitText(object, nullptr));
    VqMemoryStream stream;
    writer.Write(stream);
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Length());
}

void ReadRtf(KitRef object, const std::string& rtf) {
    PgRtfReader reader(new PgRtfKitText(object, nullptr), 0);
    reader.ReadBytes(rtf.data(), rtf.size());
}

struct Document {
    std::string rtf;  // our writer's output
    size_t textBytes; // the text it holds
};

// Generated RTF goes through our reader and back out of our writer, so the document is in the
// writer's own form. That is what lets RunBenchmark demand identical bytes when it reads and
// writes it once more. textBytes is what the object really holds, not the size asked for.
Document MakeDocument(Kit& kit, size_t textBytes, bool oneParagraph = false) {
    KitRef source = kit.NewObject();
    ReadRtf(source, SourceRtf(textBytes, oneParagraph));
    Document d{WriteRtf(source), static_cast<size_t>(pgTextSize(source))};
    pgDispose(source);
    return d;
}

// The cookie of both stream callbacks: StreamIn uses in and at, StreamOut only appends to out. It
// can live on the caller's stack because SendMessage returns only when the streaming is over.
struct Buffer {
    const std::string* in = nullptr;
    size_t at = 0;
    std::string out;
};

// Hands out the next piece, at most count bytes. With 5,000 bytes and a count of 4,096 the calls
// give 4,096, then 904, then 0, and the 0 tells the control that the input has ended. The return
// value 0 means no error; any other value would stop the streaming.
DWORD CALLBACK StreamIn(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done) {
    auto* b = reinterpret_cast<Buffer*>(cookie);
    const size_t n = std::min<size_t>(static_cast<size_t>(count), b->in->size() - b->at);
    std::memcpy(buffer, b->in->data() + b->at, n);
    b->at += n;
    *done = static_cast<LONG>(n);
    return 0;
}

DWORD CALLBACK StreamOut(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done) {
    reinterpret_cast<Buffer*>(cookie)->out.append(reinterpret_cast<char*>(buffer),
                                                  static_cast<size_t>(count));
    *done = count;
    return 0;
}

// The window class is registered by riched20.dll, so that library must be loaded before this is
// called.
HWND NewControl() {
    HWND edit = CreateWindowExA(0, "RichEdit20A", "", WS_POPUP | ES_MULTILINE, 0, 0, 600, 400,
                                nullptr, nullptr, nullptr, nullptr);
    // Without this the control keeps its default limit of 32,767 characters, far below the text of
    // the large document.
    SendMessageA(edit, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    return edit;
}

// SF_RTF without SFF_SELECTION replaces the whole contents, so streaming into the same control
// again does not pile up text.
void ControlStreamIn(HWND edit, const std::string& rtf) {
    Buffer b;
    b.in = &rtf;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&b), 0, StreamIn};
    SendMessageA(edit, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
}

std::string ControlStreamOut(HWND edit) {
    Buffer b;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&b), 0, StreamOut};
    SendMessageA(edit, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
    return b.out;
}

// Our reader into a new object, layout finished.
bench::Sample MeasureRead(Kit& kit, const Document& d) {
    return bench::Measure([&] {
        // Creating and disposing of the object fall inside the timed work, so every run starts
        // from an empty object.
        KitRef object = kit.NewObject();
        ReadRtf(object, d.rtf);
        // Asking for the total height makes the layout finish inside the timed run; otherwise the
        // figure could leave part of it out.
        gSink = gSink + pgTotalTextHeight(object, 1);
        pgDispose(object);
    });
}

// The object is read once, outside the timing; each run then writes it through a new writer into a
// new stream.
bench::Sample MeasureWrite(Kit& kit, const Document& d) {
    KitRef object = kit.NewObject();
    ReadRtf(object, d.rtf);
    const bench::Sample s = bench::Measure([&] { gSink = gSink + WriteRtf(object).size(); });
    pgDispose(object);
    return s;
}

// The anchor for the growth checks. Each run copies the bytes four times at every size, so the
// factor cancels out when two sizes are compared. bytes must not be empty, since one byte of the
// target is read to keep the copies alive.
bench::Sample MeasureCopy(const std::string& bytes) {
    std::vector<char> target(bytes.size());
    return bench::Measure([&] {
        for (int i = 0; i < 4; ++i)
            std::memcpy(target.data(), bytes.data(), bytes.size());
        gSink = gSink + target[bytes.size() / 2];
    });
}

// The stream is filled before the timing starts, so only the detection is measured. The length is
// passed as 32 bits, which limits bytes to less than 4 GB.
bench::Sample MeasureSniff(const std::string& bytes) {
    VqMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0);
    return bench::Measure([&] { gSink = gSink + SniffStreamFormat(stream); });
}

// One timed run: the rich edit control under the emulator takes over a minute per megabyte
// of styled RTF, so its figures are single runs (far from our figures either way).
bench::Sample OneRun(const std::function<void()>& work) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&end);
    // Ticks over ticks per second: 25,000,000 ticks at 10,000,000 per second are 2.5 seconds.
    return {static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart, 0};
}

// The parser alone, into a target that only counts: the reader's own share of reading.
bench::Sample MeasureParse(const Document& d) {
    // Stands in for the kit object: text lengths and point sizes go to gSink, and the questions
    // get fixed answers, so no text is stored or laid out. Each run makes a new sink and parser,
    // so no parser state carries over.
    struct Counting : PgRtfSink {
        void InsertText(const char*, size_t n) override { gSink = gSink + n; }
        void ApplyStyle(const PgRtfStyle& s, const char*) override { gSink = gSink + s.pointSize; }
        void ApplyParagraph(const PgRtfParagraph&) override {}
        int32_t InsertionPoint() override { return 0; }
        PgRtfRect ProgressRect() override { return {}; }
        void TranslateMacintosh(char*, size_t) override {}
        void MapFontName(char*) override {}
        bool AttachLink(const PgRtfHyperlink&) override { return true; }
        int32_t PointsToUnits(int32_t p) override { return p; }
        void MergeRuns() override {}
    };
    return bench::Measure([&] {
        Counting sink;
        PgRtfParser parser(sink);
        parser.Parse(reinterpret_cast<const uint8_t*>(d.rtf.data()), d.rtf.size());
    });
}

double Kb(size_t bytes) {
    return static_cast<double>(bytes) / 1024.0;
}

} // namespace

static void RunBenchmark() {
    // Must come before NewControl. When the library cannot be loaded the benchmark reports one
    // failed check and takes no figures.
    if (!LoadLibraryA("riched20.dll")) {
        bench::Check("rich edit control loaded", false);
        return;
    }
    Kit kit;
    const Document small = MakeDocument(kit, 100 * 1024);
    const Document large = MakeDocument(kit, 1024 * 1024);
    std::printf("document: %zu bytes of text, %zu bytes of RTF\n", large.textBytes,
                large.rtf.size());

    // Checks of the work: our reading of our RTF gives the same text, and the control reads it.
    {
        KitRef object = kit.NewObject();
        ReadRtf(object, large.rtf);
        // Equal length alone would miss lost styles, so the object is also written out again and
        // must give the same bytes.
        bench::Check("our RTF reads back whole",
                     static_cast<size_t>(pgTextSize(object)) == large.textBytes &&
                         WriteRtf(object) == large.rtf);
        pgDispose(object);
    }
    HWND edit = NewControl();
    ControlStreamIn(edit, large.rtf);
    GETTEXTLENGTHEX length{GTL_NUMCHARS, CP_ACP};
    const LRESULT controlChars =
        SendMessageA(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    // The control may report up to two characters fewer: for 1,048,576 bytes of text, 1,048,574
    // still passes. More characters than expected pass as well.
    bench::Check("the control reads our RTF whole",
                 static_cast<size_t>(controlChars) + 2 >= large.textBytes);

    // Reading: ours against the control's.
    const bench::Sample ours = MeasureRead(kit, large);
    // The control still holds the document from the check above, and this streaming replaces it.
    // The line count is asked for inside the timed work, as the height is for our reader.
    const bench::Sample control = OneRun([&] {
        ControlStreamIn(edit, large.rtf);
        gSink = gSink + SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
    });
    // Megabytes of RTF, not of text: the "1 MB" in the names is the text, and the markup makes the
    // RTF larger.
    const double mb = static_cast<double>(large.rtf.size()) / (1024.0 * 1024.0);
    bench::PrintSample("our reader", bench::PerUnit(ours, mb), 1, "s/MB");
    std::printf("our reader: %.2f MB/s, rich edit EM_STREAMIN: %.2f MB/s\n", mb / ours.median,
                mb / control.median);
    bench::CheckRatio("read 1 MB, ours to EM_STREAMIN", ours, control, 1.0, 1e3, "ms");

    // Writing: ours against the control's.
    const bench::Sample oursWrite = MeasureWrite(kit, large);
    // Writes out what the timed EM_STREAMIN left in the control, so this must run after it and
    // before DestroyWindow.
    const bench::Sample controlWrite =
        OneRun([&] { gSink = gSink + ControlStreamOut(edit).size(); });
    std::printf("our writer: %.2f MB/s, rich edit EM_STREAMOUT: %.2f MB/s\n", mb / oursWrite.median,
                mb / controlWrite.median);
    bench::CheckRatio("write 1 MB, ours to EM_STREAMOUT", oursWrite, controlWrite, 1.0, 1e3, "ms");
    DestroyWindow(edit);

    // Growth from 100 KB to 1 MB against memcpy of the same bytes.
    const bench::Sample readSmall = bench::PerUnit(MeasureRead(kit, small), Kb(small.rtf.size()));
    // Reuses the sample taken against the control. Dividing by the kilobytes of RTF makes the two
    // sizes comparable: a reader of linear cost shows about the same figure at both.
    const bench::Sample readLarge = bench::PerUnit(ours, Kb(large.rtf.size()));
    const bench::Sample writeSmall = bench::PerUnit(MeasureWrite(kit, small), Kb(small.rtf.size()));
    const bench::Sample writeLarge = bench::PerUnit(oursWrite, Kb(large.rtf.size()));
    const bench::Sample copySmall = bench::PerUnit(MeasureCopy(small.rtf), Kb(small.rtf.size()));
    const bench::Sample copyLarge = bench::PerUnit(MeasureCopy(large.rtf), Kb(large.rtf.size()));
    bench::PrintSample("reader at 100 KB", readSmall, 1e6, "us/KB");
    bench::PrintSample("reader at 1 MB", readLarge, 1e6, "us/KB");
    bench::PrintSample("writer at 100 KB", writeSmall, 1e6, "us/KB");
    bench::PrintSample("writer at 1 MB", writeLarge, 1e6, "us/KB");
    bench::CheckGrowth("reader 100 KB to 1 MB", readSmall, readLarge, copySmall, copyLarge);
    const bench::Sample parseSmall = bench::PerUnit(MeasureParse(small), Kb(small.rtf.size()));
    const bench::Sample parseLarge = bench::PerUnit(MeasureParse(large), Kb(large.rtf.size()));
    bench::PrintSample("parser alone at 100 KB", parseSmall, 1e6, "us/KB");
    bench::PrintSample("parser alone at 1 MB", parseLarge, 1e6, "us/KB");
    bench::CheckGrowth("parser alone 100 KB to 1 MB", parseSmall, parseLarge, copySmall, copyLarge);
    bench::CheckGrowth("writer 100 KB to 1 MB", writeSmall, writeLarge, copySmall, copyLarge);

    // One long paragraph whose record every insertion sets again: finding the paragraph must
    // not cost its length.
    {
        const Document smallOne = MakeDocument(kit, 100 * 1024, true);
        const Document largeOne = MakeDocument(kit, 1024 * 1024, true);
        // Guards the shape of the test document. The search for \par also matches longer words
        // such as \pard, so the check passes only when the writer emits none of them.
        bench::Check("the single paragraph is centred",
                     largeOne.rtf.find("\\qc") != std::string::npos &&
                         largeOne.rtf.find("\\par") == std::string::npos);
        const bench::Sample oneSmall =
            bench::PerUnit(MeasureRead(kit, smallOne), Kb(smallOne.rtf.size()));
        const bench::Sample oneLarge =
            bench::PerUnit(MeasureRead(kit, largeOne), Kb(largeOne.rtf.size()));
        // These documents have RTF sizes of their own, so the anchor is measured again on their
        // bytes.
        const bench::Sample copyOneSmall =
            bench::PerUnit(MeasureCopy(smallOne.rtf), Kb(smallOne.rtf.size()));
        const bench::Sample copyOneLarge =
            bench::PerUnit(MeasureCopy(largeOne.rtf), Kb(largeOne.rtf.size()));
        bench::PrintSample("reader of one paragraph at 100 KB", oneSmall, 1e6, "us/KB");
        bench::PrintSample("reader of one paragraph at 1 MB", oneLarge, 1e6, "us/KB");
        bench::CheckGrowth("reader of one paragraph 100 KB to 1 MB", oneSmall, oneLarge,
                           copyOneSmall, copyOneLarge);
    }

    // Detection from 1 MB to 10 MB of RTF.
    std::string tenMb;
    // Each turn adds the RTF without its first and last byte, the outer braces, and one new pair
    // goes round the whole. Ten turns fall 20 bytes short of ten times the size, so an eleventh is
    // added: 1,000,000 bytes of RTF give 10,999,980. The per-kilobyte figures use the real size.
    while (tenMb.size() < 10 * large.rtf.size())
        tenMb += large.rtf.substr(1, large.rtf.size() - 2);
    tenMb = "{" + tenMb + "}";
    const bench::Sample sniff1 = bench::PerUnit(MeasureSniff(large.rtf), Kb(large.rtf.size()));
    const bench::Sample sniff10 = bench::PerUnit(MeasureSniff(tenMb), Kb(tenMb.size()));
    const bench::Sample copy10 = bench::PerUnit(MeasureCopy(tenMb), Kb(tenMb.size()));
    bench::PrintSample("detection at 1 MB", sniff1, 1e6, "us/KB");
    bench::PrintSample("detection at 10 MB", sniff10, 1e6, "us/KB");
    {
        VqMemoryStream stream;
        stream.Write(tenMb.data(), static_cast<uint32_t>(tenMb.size()));
        // MeasureSniff only adds the detected format to gSink, so the answer itself is checked
        // here, once and untimed.
        bench::Check("10 MB of RTF is RTF", SniffStreamFormat(stream) == 28);
    }
    bench::CheckGrowth("detection 1 MB to 10 MB", sniff1, sniff10, copyLarge, copy10);
}

int main() {
    return bench::Main(RunBenchmark);
}
