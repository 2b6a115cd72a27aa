// Per-child cost of the item tree and per-attribute cost of the attribute list's archive form at
// 1,000 and 100,000, each growth divided by the growth of an anchor doing the same number of
// heap blocks or bytes at the same sizes (at most 1.30), so that what Wine's heap and the caches
// add at 100,000 cancels:
//   AddChild:        n new children added to one parent; anchor: new of n item-sized blocks.
//   copy:            the parent with n children cloned; anchor: new of n item-sized blocks.
//   DeleteChildren:  the n children removed and deleted; anchor: delete of n item-sized blocks,
//                    in the same order (the list's head, the last added, first).
//   attribute write: a list of n persistent attributes written to a memory stream; anchor: the
//                    same bytes appended to a std::vector<char> in one piece per attribute.
//   attribute read:  that stream read back into a new list; anchor: new of n attribute-sized
//                    blocks.
// The 1k figures run a hundred parents or lists per round, so both sizes do the same work. Each
// figure is the median of seven rounds after a warm-up round, timed around its step only. Every
// step checks its work: the children counted, every item freed, every attribute read back.
#include "bench_main.h"
#include "bench_report.h"

#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_archive.h"
#include "vq_attribute_list.h"
#include "vq_container_attributes.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 7;

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Seconds of each timed round of one step.
struct Times {
    std::vector<double> ours, anchor;
};

struct Figures {
    Times add, copy, remove, write, read;
    bool sound = true;
};

// Blocks of size bytes, as a program without the item model would make and free them.
struct Blocks {
    std::vector<std::vector<char*>> sets;

    double New(size_t repeat, size_t n, size_t size) {
        sets.assign(repeat, {});
        for (auto& set : sets)
            set.reserve(n);
        const double t = Now();
        for (auto& set : sets)
            for (size_t i = 0; i < n; ++i)
                set.push_back(new char[size]);
        return Now() - t;
    }
    // Frees them last made first, as a child list frees its children from the head.
    double Delete() {
        const double t = Now();
        for (auto& set : sets)
            for (size_t i = set.size(); i-- > 0;)
                delete[] set[i];
        const double took = Now() - t;
        sets.clear();
        return took;
    }
};

// One round of every step over repeat trees or lists of n; the warm-up round is not kept.
void Round(size_t n, size_t repeat, bool keep, Figures& f) {
    auto record = [keep](std::vector<double>& times, double seconds) {
        if (keep)
            times.push_back(seconds);
    };
    std::vector<std::unique_ptr<RecordingItem>> parents;
    std::vector<std::vector<VqItem*>> children(repeat);
    for (size_t r = 0; r < repeat; ++r) {
        parents.push_back(std::make_unique<RecordingItem>());
        children[r].reserve(n);
        for (size_t i = 0; i < n; ++i)
            children[r].push_back(new RecordingItem());
    }
    double t = Now();
    for (size_t r = 0; r < repeat; ++r)
        for (VqItem* child : children[r])
            parents[r]->AddChild(child);
    record(f.add.ours, Now() - t);
    for (auto& parent : parents)
        f.sound &= parent->GetChildList() && parent->GetChildList()->GetCount() == n;

    const int liveBefore = RecordingItem::liveCount;
    std::vector<VqObject*> copies(repeat);
    t = Now();
    for (size_t r = 0; r < repeat; ++r)
        copies[r] = parents[r]->Clone();
    record(f.copy.ours, Now() - t);
    f.sound &= RecordingItem::liveCount == liveBefore + static_cast<int>(repeat * (n + 1));
    for (VqObject* copy : copies)
        delete copy;
    f.sound &= RecordingItem::liveCount == liveBefore;

    t = Now();
    for (size_t r = 0; r < repeat; ++r)
        parents[r]->DeleteChildren();
    record(f.remove.ours, Now() - t);
    f.sound &= RecordingItem::liveCount == static_cast<int>(repeat);

    Blocks blocks;
    record(f.add.anchor, blocks.New(repeat, n, sizeof(RecordingItem)));
    blocks.Delete();
    record(f.copy.anchor, blocks.New(repeat, n, sizeof(RecordingItem)));
    record(f.remove.anchor, blocks.Delete());

    std::vector<VqAttributeList> lists(repeat);
    for (size_t r = 0; r < repeat; ++r)
        for (size_t i = 0; i < n; ++i)
            lists[r].Add(new VqHyperLinkStyleAttribute(static_cast<int32_t>(i)), 0);
    std::vector<VqMemoryStream> streams(repeat);
    t = Now();
    for (size_t r = 0; r < repeat; ++r) {
        VqArchive archive(&streams[r], 0, VqArchive::kDocument);
        lists[r].Serialize(archive);
    }
    record(f.write.ours, Now() - t);

    // The same bytes in one piece per attribute.
    const size_t piece = streams[0].Length() / n;
    std::vector<std::vector<char>> appended(repeat);
    t = Now();
    for (size_t r = 0; r < repeat; ++r) {
        const auto* bytes = reinterpret_cast<const char*>(streams[r].Data());
        for (size_t i = 0; i < n; ++i)
            appended[r].insert(appended[r].end(), bytes + i * piece, bytes + (i + 1) * piece);
    }
    record(f.write.anchor, Now() - t);
    f.sound &= appended[0].size() == piece * n && piece > 0;

    std::vector<VqAttributeList> read(repeat);
    for (VqMemoryStream& stream : streams)
        stream.Seek(0);
    t = Now();
    for (size_t r = 0; r < repeat; ++r) {
        VqArchive archive(&streams[r], 1, VqArchive::kDocument);
        read[r].Serialize(archive);
    }
    record(f.read.ours, Now() - t);
    for (const VqAttributeList& list : read)
        f.sound &= list.GetCount() == n;
    record(f.read.anchor, blocks.New(repeat, n, sizeof(VqHyperLinkStyleAttribute)));
    blocks.Delete();
}

Figures Measure(size_t n, size_t repeat) {
    Figures f;
    for (int round = 0; round <= kRounds; ++round)
        Round(n, repeat, round > 0, f);
    return f;
}

void Report(const char* name, const char* anchor, const Times& small, const Times& large,
            size_t items) {
    auto per = [items](const std::vector<double>& times) {
        return bench::PerUnit(bench::Summarize(times), static_cast<double>(items));
    };
    const std::string base(name);
    bench::PrintSample((base + " at 1k").c_str(), per(small.ours), 1e6, "us/item");
    bench::PrintSample((base + " at 100k").c_str(), per(large.ours), 1e6, "us/item");
    bench::PrintSample((std::string(anchor) + " at 1k").c_str(), per(small.anchor), 1e6, "us/item");
    bench::PrintSample((std::string(anchor) + " at 100k").c_str(), per(large.anchor), 1e6,
                       "us/item");
    bench::CheckGrowth((base + " 1k to 100k / " + anchor).c_str(), per(small.ours), per(large.ours),
                       per(small.anchor), per(large.anchor));
}

} // namespace

static void RunBenchmark() {
    FakeEngineServices services;
    constexpr size_t kItems = 100000; // per round at both sizes
    const Figures small = Measure(1000, 100);
    const Figures large = Measure(100000, 1);
    bench::Check("every step at 1k did its work", small.sound);
    bench::Check("every step at 100k did its work", large.sound);
    const char* const newBlocks = "new of item-sized blocks";
    Report("AddChild", newBlocks, small.add, large.add, kItems);
    Report("copy parent", newBlocks, small.copy, large.copy, kItems);
    Report("DeleteChildren", "delete of item-sized blocks", small.remove, large.remove, kItems);
    Report("attribute write", "std::vector<char> appends", small.write, large.write, kItems);
    Report("attribute read", "new of attribute-sized blocks", small.read, large.read, kItems);
}

int main() {
    return bench::Main(RunBenchmark);
}
