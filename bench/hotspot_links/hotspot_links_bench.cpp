// Per-link cost of hotspots over a document's life at 1,000 and 10,000 links: n hotspots made,
// placed and added to one document, then the document deleted with them. Every link joins the
// process-wide list of links when it is made and leaves it when it is deleted, so a list that
// searched for a link on removal, or any per-link work that walked the other links, would grow
// quadratically here.
//
// Target: the growth of the µs per link from 1,000 to 10,000 at most 1.30 times the growth of
// an anchor doing the same without links: as many plain items of about the same size, made,
// placed, added to a document and deleted with it. At 10,000 the items no longer fit the
// caches, and making them costs more per item with or without links; comparing the growths
// keeps that out of the figure about the links. The per-link ratio 10k / 1k alone is printed as
// a figure, not a target: the plain items' own ratio shows how much of it the machine adds.
// Each round makes 50,000 items at both sizes (fifty documents of 1,000, five of 10,000); each
// figure is the median of seven rounds after a warm-up round. Every round checks its work: the
// document held n items, the list of links grew by n and is back to its size afterwards.
#include "bench_main.h"
#include "bench_report.h"

#include "fake_engine_services.h"
#include "fo_document.h"
#include "recording_item.h"
#include "vq_geometry.h"
#include "vq_hotspot_hyper_link.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 7;
constexpr size_t kItems = 50000; // per round at both sizes

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Times {
    std::vector<double> ours, anchor;
    bool sound = true;
};

// Makes repeat documents of n items of class T, each deleted with its items; answers the
// seconds taken.
template <class T> double Documents(size_t n, size_t repeat, Times& times) {
    const size_t links = VqHyperLink::CountAll();
    const size_t made = std::is_base_of_v<VqHyperLink, T> ? n : 0;
    const double t = Now();
    for (size_t r = 0; r < repeat; ++r) {
        auto document = std::make_unique<foDocument>(96, 96);
        document->SetSizeField({8000, 8000});
        for (size_t i = 0; i < n; ++i) {
            auto* item = new T();
            const int32_t x = static_cast<int32_t>(i % 100) * 40;
            const int32_t y = static_cast<int32_t>(i / 100) * 30;
            const VqRect bounds(x, y, x + 30, y + 20);
            item->SetTranslation(bounds.TopLeft());
            item->SetSizeField({bounds.Width(), bounds.Height()});
            item->AdoptGeometry(new VqGeometry(bounds));
            document->AddChild(item);
        }
        times.sound &= document->GetChildCount() == static_cast<int32_t>(n);
        times.sound &= VqHyperLink::CountAll() == links + made;
        document.reset();
        times.sound &= VqHyperLink::CountAll() == links;
    }
    return Now() - t;
}

Times Measure(size_t n) {
    Times times;
    const size_t repeat = kItems / n;
    for (int round = 0; round <= kRounds; ++round) {
        const double ours = Documents<VqHotspotHyperLink>(n, repeat, times);
        const double anchor = Documents<RecordingItem>(n, repeat, times);
        if (round > 0) {
            times.ours.push_back(ours);
            times.anchor.push_back(anchor);
        }
    }
    return times;
}

} // namespace

static void RunBenchmark() {
    const Times small = Measure(1000);
    const Times large = Measure(10000);
    bench::Check("every document at 1k held its items and gave its links back", small.sound);
    bench::Check("every document at 10k held its items and gave its links back", large.sound);
    auto per = [](const std::vector<double>& seconds) {
        return bench::PerUnit(bench::Summarize(seconds), static_cast<double>(kItems));
    };
    const bench::Sample ours1 = per(small.ours);
    const bench::Sample ours2 = per(large.ours);
    const bench::Sample anchor1 = per(small.anchor);
    const bench::Sample anchor2 = per(large.anchor);
    bench::PrintSample("hotspots made and deleted with their document at 1k", ours1, 1e6,
                       "us/link");
    bench::PrintSample("hotspots made and deleted with their document at 10k", ours2, 1e6,
                       "us/link");
    bench::PrintSizeRatio("hotspots per link 10k / 1k", ours2, ours1);
    bench::PrintSample("plain items made and deleted with their document at 1k", anchor1, 1e6,
                       "us/item");
    bench::PrintSample("plain items made and deleted with their document at 10k", anchor2, 1e6,
                       "us/item");
    bench::PrintSizeRatio("plain items per item 10k / 1k", anchor2, anchor1);
    bench::CheckGrowth("hotspot links 1k to 10k / plain items", ours1, ours2, anchor1, anchor2);
}

int main() {
    FakeEngineServices services;
    // HOTSPOT_PROFILE="n documents" makes that many documents of n hotspots and stops, for a
    // profiler counting what a link costs at that size; no targets are checked.
    if (const char* profile = std::getenv("HOTSPOT_PROFILE")) {
        unsigned long n = 0, documents = 0;
        if (std::sscanf(profile, "%lu %lu", &n, &documents) == 2 && n > 0) {
            Times times;
            Documents<VqHotspotHyperLink>(n, documents, times);
            return times.sound ? 0 : 1;
        }
        return 1;
    }
    return bench::Main(RunBenchmark);
}
