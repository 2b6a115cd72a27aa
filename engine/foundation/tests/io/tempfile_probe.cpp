// Probe for the temporary-file tests: reads the document file named by its argument, prints the
// path of the temporary file its first object's stream lives in, and ends the process at once
// with ExitProcess, destroying nothing. Exit code 0 when a path was printed, 1 otherwise.
#include "test_document.h"
#include "test_object.h"
#include "vq_doc_instance.h"
#include "vq_file_stream.h"
#include "vq_temp_file_stream.h"

#include <windows.h>
// The engine's GetObject and GetClassInfo, not the system's macros.
#undef GetObject
#undef GetClassInfo

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2)
        ExitProcess(1);
    try {
        auto* instance = new VqDocInstance();
        auto* input = new VqFileStream(VqFileSpec(argv[1]), 1, VqStream::kRead);
        VqObject* read = instance->ReadFromStream(*input, nullptr);
        auto* document = dynamic_cast<TestDocument*>(read);
        auto* object = document ? dynamic_cast<TestObject*>(document->GetMember(0)) : nullptr;
        auto* stream =
            object ? dynamic_cast<VqTempFileStream*>(object->stream.GetObject()) : nullptr;
        if (!stream)
            ExitProcess(1);
        std::printf("%s\n", stream->GetSpec().Path());
        std::fflush(stdout);
    } catch (...) {
        ExitProcess(1);
    }
    ExitProcess(0);
}
