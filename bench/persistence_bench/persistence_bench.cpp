// Costs of the persistence layer at two sizes, whose ratio must stay at or below 1.30:
//   - a memory stream fed 1 KB writes up to 1, 10 and 100 MB (milliseconds per MB): growth is
//     geometric beyond 64 KB, so feeding stays linear;
//   - writing and reading kind-1 documents of 10,000 and 100,000 test objects, each referring
//     to its neighbour and to one shared stream (microseconds per object): ids come from hash
//     indexes and records are read without scans, so the per-object cost stays flat.
#include "bench_timer.h"

#include "test_document.h"
#include "test_object.h"
#include "vq_doc_instance.h"
#include "vq_memory_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

volatile uint32_t gSink;

double SecondsPerMegabyte(uint32_t megabytes) {
    static char chunk[1024];
    std::memset(chunk, 0x42, sizeof chunk);
    double seconds = bench::BestOfFive([&] {
        VqMemoryStream stream;
        uint32_t writes = megabytes * 1024;
        for (uint32_t i = 0; i < writes; ++i)
            stream.Write(chunk, sizeof chunk);
        gSink = stream.Length();
    });
    return seconds * 1000.0 / megabytes;
}

struct DocumentFigures {
    double writeMicroseconds;
    double readMicroseconds;
};

DocumentFigures DocumentCosts(VqDocInstance& instance, size_t count) {
    VqMemoryStream shared;
    shared.Write("the one shared stream", 21);
    std::vector<std::unique_ptr<TestObject>> objects;
    objects.reserve(count);
    TestDocument document;
    for (size_t i = 0; i < count; ++i) {
        auto object = std::make_unique<TestObject>();
        object->text = ("object " + std::to_string(i)).c_str();
        object->number = 0.5 + static_cast<double>(i);
        object->date.SetSeconds(1.0e6 + static_cast<double>(i));
        object->file.SetPath("C:\\bench\\object.dat");
        if (i > 0)
            object->other.SetObject(objects.back().get());
        object->stream.SetObject(&shared);
        document.AddMember(object.get());
        objects.push_back(std::move(object));
    }
    // The output keeps its block between runs, so the figure is the cost of the records, not
    // of the heap growing a 30 MB block.
    VqMemoryStream written;
    double write = bench::BestOfFive([&] {
        written.Seek(0);
        instance.WriteDocument(document, written, 0);
        written.SetLength(written.Tell());
    });
    double read = bench::BestOfFive([&] {
        written.Seek(0);
        std::unique_ptr<VqObject> copy(instance.ReadFromStream(written, nullptr));
        gSink = static_cast<uint32_t>(static_cast<TestDocument*>(copy.get())->GetOwnedCount());
    });
    double n = static_cast<double>(count);
    return {write * 1e6 / n, read * 1e6 / n};
}

} // namespace

int main() {
    double mb1 = SecondsPerMegabyte(1);
    double mb10 = SecondsPerMegabyte(10);
    double mb100 = SecondsPerMegabyte(100);
    bench::PrintFigure("memory stream fed 1 KB writes to 1 MB", mb1, "ms/MB");
    bench::PrintFigure("memory stream fed 1 KB writes to 10 MB", mb10, "ms/MB");
    bench::PrintFigure("memory stream fed 1 KB writes to 100 MB", mb100, "ms/MB");

    VqDocInstance instance;
    DocumentFigures small = DocumentCosts(instance, 10000);
    DocumentFigures large = DocumentCosts(instance, 100000);
    bench::PrintFigure("write kind-1 document of 10k objects", small.writeMicroseconds,
                       "us/object");
    bench::PrintFigure("write kind-1 document of 100k objects", large.writeMicroseconds,
                       "us/object");
    bench::PrintFigure("read kind-1 document of 10k objects", small.readMicroseconds, "us/object");
    bench::PrintFigure("read kind-1 document of 100k objects", large.readMicroseconds, "us/object");

    bool met = bench::PrintRatio("memory stream 100 MB / 10 MB", mb100 / mb10);
    met &= bench::PrintRatio("document write 100k / 10k",
                             large.writeMicroseconds / small.writeMicroseconds);
    met &= bench::PrintRatio("document read 100k / 10k",
                             large.readMicroseconds / small.readMicroseconds);
    return met ? 0 : 1;
}
