/*
 * Builds a document in memory from test objects, streams and extra members, and writes it through
 * the current document instance. When a target size is given, a first write into a memory stream
 * measures the unpadded length, and a second write spreads the shortfall over the objects'
 * strings. Each write makes its members anew, and only the padding differs between the two.
 */
#include "corpus_builder.h"

#include "test_document.h"
#include "test_object.h"
#include "vq_class_info.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"
#include "vq_temp_file_stream.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
void WriteOnce(VqStream& out, const CorpusShape& shape, size_t padding) {
    VqDocInstance* instance = VqDocInstance::Current();
    if (!instance)
        throw VqException();
    VqMemoryStream shared;
    shared.WriteString("shared stream bytes", 0);
    std::vector<std::unique_ptr<TestObject>> objects;
    std::vector<std::unique_ptr<VqMemoryStream>> ownStreams;
    TestDocument document;
    for (size_t i = 0; i < shape.objectCount; ++i) {
        auto object = std::make_unique<TestObject>();
        std::string text = "object " + std::to_string(i) + ' ';
        text.append(padding, static_cast<char>('a' + i % 26));
        object->text = text.c_str();
        object->number = 1.5 * static_cast<double>(i) - 7.25;
        object->date.SetSeconds(86400.0 * static_cast<double>(i));
        char path[40];
        std::snprintf(path, sizeof path, "C:\\corpus\\%zu.dat", i);
        object->file.SetPath(path);
        if (i > 0)
            object->other.SetObject(objects.back().get());
        // streamEvery is tested first because a remainder by 0 is undefined. With streamEvery 4
        // and 10 objects, objects 0, 4 and 8 get a stream.
        if (shape.streamEvery && i % shape.streamEvery == 0 && shape.streamBytes) {
            auto own = std::make_unique<VqMemoryStream>();
            std::string bytes(shape.streamBytes, static_cast<char>('A' + i % 26));
            own->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            object->stream.SetObject(own.get());
            ownStreams.push_back(std::move(own));
        } else if (shape.streamEvery && i % shape.streamEvery == 0) {
            object->stream.SetObject(&shared);
        }
        document.AddMember(object.get());
        objects.push_back(std::move(object));
    }
    CorpusKeep keep;
    for (size_t i = 0; i < shape.tempStreams; ++i) {
        uint16_t version = 0;
        VqObject* made = ClassInfo::CreateObject(ClassKey(VqTempFileStream::kClassId), &version);
        // Owned before the cast is checked, so an object of another class is freed when the
        // exception leaves.
        keep.emplace_back(made);
        auto* stream = dynamic_cast<VqTempFileStream*>(made);
        if (!stream)
            throw VqException();
        std::string bytes = "temporary " + std::to_string(i);
        stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        document.AddMember(stream);
    }
    // Runs in the measuring write too, so a hook can be called twice for one document.
    if (shape.addMembers)
        shape.addMembers(document, keep);
    instance->WriteDocument(document, out, 0);
}
} // namespace

void BuildCorpusDocument(VqStream& out, const CorpusShape& shape) {
    size_t padding = 0;
    if (shape.targetBytes && shape.objectCount) {
        VqMemoryStream probe;
        WriteOnce(probe, shape, 0);
        // The lengths are unsigned, so the subtraction would wrap for a probe over the target.
        // Target 5000, probe 2000 and 10 objects give 300 more characters each; a remainder is
        // dropped.
        if (probe.Length() < shape.targetBytes)
            padding = (shape.targetBytes - probe.Length()) / shape.objectCount;
    }
    WriteOnce(out, shape, padding);
}
