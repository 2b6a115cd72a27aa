// Plain import of 100 KB and 1 MB text files into an empty main text: the file read in chunks
// of 64 KB, one insertion command per chunk, the text's growth, all of it one undo step. The
// figures are per MB of file, so the two sizes compare directly: an import must cost the same
// per byte however large the file is.
#include "bench_report.h"
#include "textedit_bench.h"
#include "vq_command_list.h"
#include "vq_command_stack.h"
#include "vq_file_spec.h"
#include "vq_format_sniff.h"
#include "vq_property_blocks.h"

#include <cstdio>
#include <string>
#include <vector>

namespace textedit {
namespace {

constexpr int kRuns = 7;
constexpr double kMegabyte = 1024.0 * 1024.0;

// The world's services with the engine's own detection of files, over one scene's document.
class FileServices : public FakeEngineServices {
public:
    explicit FileServices(Scene& scene) { windowDocument = &scene.Document(); }
    uint16_t SniffFileFormat(const VqFileSpec& file) override { return ::SniffFileFormat(file); }
};

// The sample text with line feeds for line ends, as text files from elsewhere have them.
std::string FileText(size_t bytes) {
    std::string text = SampleText(bytes);
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    return text;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string path = std::string(dir) + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return std::string();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// Seconds per MB of importing the file, each run into the empty text, undone after it.
bench::Sample Measure(World& world, size_t bytes) {
    const std::string size = std::to_string(bytes);
    const std::string path = WriteFile("textedit_import_" + size + ".txt", FileText(bytes));
    bench::Check(("the file was written, " + size).c_str(), !path.empty());
    Scene scene(world, std::string());
    FileServices services(scene);
    VqKitText& text = scene.Text();
    VqCommandStack& stack = scene.Document().GetCommandStack();
    const VqFileSpec spec(path.c_str());
    std::vector<double> seconds;
    bool whole = true;
    bool oneStep = true;
    for (int run = 0; run <= kRuns; ++run) {
        VqImportExportProp request;
        request.file = &spec;
        int32_t result = 0;
        const double taken = bench::Seconds([&] { result = text.ImportTextStream(request); });
        if (run > 0) // the first run warms up
            seconds.push_back(taken);
        whole = whole && result == 1 && text.GetTextSize() == static_cast<int32_t>(bytes);
        auto* step = dynamic_cast<VqCommandList*>(stack.GetTopCommand(VqCommandStack::kUndo));
        oneStep = oneStep && step && step->GetCount() == 1 + (bytes + 65534) / 65535;
        stack.Undo();
        whole = whole && text.GetTextSize() == 0;
        stack.Reset();
    }
    std::remove(path.c_str());
    bench::Check(("every byte went in and came out again, " + size).c_str(), whole);
    bench::Check(("one undo step of one insertion per chunk, " + size).c_str(), oneStep);
    return bench::PerUnit(bench::Summarize(seconds), static_cast<double>(bytes) / kMegabyte);
}

} // namespace

void ImportFigures(World& world) {
    const bench::Sample small = Measure(world, kSmall);
    const bench::Sample large = Measure(world, kLarge);
    bench::PrintSample("plain import per MB, 100 KB file", small, 1e3, "ms");
    bench::PrintSample("plain import per MB, 1 MB file", large, 1e3, "ms");
    bench::CheckRatio("plain import per MB, 1 MB over 100 KB", large, small, 1.30, 1e3, "ms");
}

} // namespace textedit
