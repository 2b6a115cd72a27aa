// Per-child cost of the item tree and per-attribute cost of the attribute list's archive form,
// at 100,000 against 1,000. A child list adds at its head and removals start at the head, so
// each operation should cost about the same at both sizes: every ratio of the 100k figure to
// the 1k figure must stay at or below 1.5.
//   AddChild:        n new children added to one parent.
//   copy:            the parent with n children cloned (each child cloned and added).
//   DeleteChildren:  the n children removed and deleted.
//   attribute write: a list of n persistent attributes written to a memory stream.
//   attribute read:  that stream read back into a new list.
// The 1k figures run a hundred parents or lists per round, so both sizes do the same work; each
// figure is the best of five rounds, timed around the measured step only.
#include "bench_timer.h"

#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_archive.h"
#include "vq_attribute_list.h"
#include "vq_container_attributes.h"
#include "vq_memory_stream.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Figures {
    double add = 1e30, copy = 1e30, remove = 1e30, write = 1e30, read = 1e30;
};

// Best of five rounds; each round runs `repeat` trees or lists of n.
Figures Measure(size_t n, size_t repeat) {
    Figures best;
    for (int round = 0; round < 5; ++round) {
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
        best.add = std::min(best.add, Now() - t);

        std::vector<VqObject*> copies(repeat);
        t = Now();
        for (size_t r = 0; r < repeat; ++r)
            copies[r] = parents[r]->Clone();
        best.copy = std::min(best.copy, Now() - t);
        for (VqObject* copy : copies)
            delete copy;

        t = Now();
        for (size_t r = 0; r < repeat; ++r)
            parents[r]->DeleteChildren();
        best.remove = std::min(best.remove, Now() - t);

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
        best.write = std::min(best.write, Now() - t);

        std::vector<VqAttributeList> read(repeat);
        for (VqMemoryStream& stream : streams)
            stream.Seek(0);
        t = Now();
        for (size_t r = 0; r < repeat; ++r) {
            VqArchive archive(&streams[r], 1, VqArchive::kDocument);
            read[r].Serialize(archive);
        }
        best.read = std::min(best.read, Now() - t);
        if (read[0].GetCount() != n)
            std::printf("read back %u attributes of %u\n",
                        static_cast<unsigned>(read[0].GetCount()), static_cast<unsigned>(n));
    }
    const double per = 1e6 / static_cast<double>(n * repeat);
    best.add *= per;
    best.copy *= per;
    best.remove *= per;
    best.write *= per;
    best.read *= per;
    return best;
}

} // namespace

int main() {
    FakeEngineServices services;
    const Figures small = Measure(1000, 100);
    const Figures large = Measure(100000, 1);
    struct Row {
        const char* name;
        double small, large;
    } rows[] = {
        {"AddChild", small.add, large.add},
        {"copy parent", small.copy, large.copy},
        {"DeleteChildren", small.remove, large.remove},
        {"attribute write", small.write, large.write},
        {"attribute read", small.read, large.read},
    };
    bool met = true;
    for (const Row& row : rows) {
        bench::PrintFigure((std::string(row.name) + " at 1k").c_str(), row.small, "us/item");
        bench::PrintFigure((std::string(row.name) + " at 100k").c_str(), row.large, "us/item");
        met &= bench::PrintRatio((std::string(row.name) + " 100k/1k").c_str(),
                                 row.large / row.small, 1.5);
    }
    return met ? 0 : 1;
}
