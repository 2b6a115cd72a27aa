// Costs of the persistence layer against anchors in the same run on the same bytes:
//   - a memory stream fed 1 KB writes up to 10 and 100 MB, against std::vector<char> appends of
//     the same pieces: within 2 times at both sizes, and growing by at most 1.3 times the
//     vector's from 10 to 100 MB;
//   - writing and reading kind-1 documents of 10,000 and 100,000 test objects, each referring
//     to its neighbour and to one shared stream, against memcpy of the document's bytes: at
//     least 1/100 of memcpy's throughput, and growing by at most 1.3 times memcpy's from 10k to
//     100k objects.
// Every stream must reach its length and every document must read back whole.
#include "bench_main.h"
#include "bench_report.h"

#include "test_document.h"
#include "test_object.h"
#include "vq_doc_instance.h"
#include "vq_alloc.h"
#include "vq_memory_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

volatile uint32_t gSink;

struct StreamFigures {
    bench::Sample ours, vector; // seconds per MB
};

StreamFigures FeedCosts(uint32_t megabytes) {
    static char chunk[1024];
    std::memset(chunk, 0x42, sizeof chunk);
    const uint32_t writes = megabytes * 1024;
    bool whole = true;
    StreamFigures f;
    // Both grow from fresh pages, as the vector does under this heap: blocks that the
    // foundation kept from the previous run would make the smaller size look cheaper than
    // growth from nothing is.
    f.ours = bench::PerUnit(bench::Measure([&] {
                                VqReleaseKeptLarge();
                                VqMemoryStream stream;
                                for (uint32_t i = 0; i < writes; ++i)
                                    stream.Write(chunk, sizeof chunk);
                                whole &= stream.Length() == writes * sizeof chunk;
                                gSink = stream.Length();
                            }),
                            megabytes);
    f.vector = bench::PerUnit(bench::Measure([&] {
                                  std::vector<char> bytes;
                                  for (uint32_t i = 0; i < writes; ++i)
                                      bytes.insert(bytes.end(), chunk, chunk + sizeof chunk);
                                  whole &= bytes.size() == writes * sizeof chunk;
                                  gSink = static_cast<uint32_t>(bytes.size());
                              }),
                              megabytes);
    char name[96];
    std::snprintf(name, sizeof name, "memory stream and vector reach %u MB", megabytes);
    bench::Check(name, whole);
    std::snprintf(name, sizeof name, "memory stream fed 1 KB writes to %u MB / std::vector<char>",
                  megabytes);
    bench::CheckRatio(name, f.ours, f.vector, 2.0, 1000.0, "ms/MB");
    return f;
}

struct DocumentFigures {
    bench::Sample write, read, memcpy; // seconds per object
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
    DocumentFigures f;
    f.write = bench::Measure([&] {
        written.Seek(0);
        instance.WriteDocument(document, written, 0);
        written.SetLength(written.Tell());
    });
    bool whole = true;
    f.read = bench::Measure([&] {
        written.Seek(0);
        std::unique_ptr<VqObject> copy(instance.ReadFromStream(written, nullptr));
        auto* read = static_cast<TestDocument*>(copy.get());
        size_t members = read ? read->GetMemberCount() : 0;
        whole &= members == count && read->GetMember(0) != nullptr &&
                 read->GetMember(count - 1) != nullptr;
        gSink = static_cast<uint32_t>(members);
    });
    std::vector<uint8_t> copy(written.Length());
    f.memcpy = bench::Measure([&] {
        std::memcpy(copy.data(), written.Data(), copy.size());
        gSink = copy[copy.size() / 2];
    });
    double n = static_cast<double>(count);
    f.write = bench::PerUnit(f.write, n);
    f.read = bench::PerUnit(f.read, n);
    f.memcpy = bench::PerUnit(f.memcpy, n);
    char name[96];
    std::snprintf(name, sizeof name, "document of %zu objects reads back whole", count);
    bench::Check(name, whole);
    std::snprintf(name, sizeof name, "write kind-1 document of %zu objects / memcpy", count);
    bench::CheckRatio(name, f.write, f.memcpy, 100.0, 1e6, "us/object");
    std::snprintf(name, sizeof name, "read kind-1 document of %zu objects / memcpy", count);
    bench::CheckRatio(name, f.read, f.memcpy, 100.0, 1e6, "us/object");
    return f;
}

} // namespace

static void RunBenchmark() {
    StreamFigures mb10 = FeedCosts(10);
    StreamFigures mb100 = FeedCosts(100);
    bench::CheckGrowth("memory stream 10 MB to 100 MB / std::vector<char>", mb10.ours, mb100.ours,
                       mb10.vector, mb100.vector);

    VqDocInstance instance;
    DocumentFigures small = DocumentCosts(instance, 10000);
    DocumentFigures large = DocumentCosts(instance, 100000);
    bench::CheckGrowth("document write 10k to 100k objects / memcpy", small.write, large.write,
                       small.memcpy, large.memcpy);
    bench::CheckGrowth("document read 10k to 100k objects / memcpy", small.read, large.read,
                       small.memcpy, large.memcpy);
}

int main() {
    return bench::Main(RunBenchmark);
}
