// Streaming, loading and saving documents through the handle exports, and the file checks.
#include "engine_fixture.h"

#include "archive_bytes.h"
#include "document_builder.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "test_host.h"
#include "vq_alloc.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"
#include "vq_fo_reentrant_demux.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"
#include "vq_layout_attributes.h"
#include "vq_memory_stream.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_stream_encoding.h"
#include "vq_unknown_document.h"
#include "vq_unknown_item.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// A path that cannot be opened gives empty Bytes rather than an error, so a test that relies on
// the file should compare its contents or check its size. Binary mode keeps line ends and control
// bytes as they are on disk.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. Empty bytes still create the file, with length zero, which
// LoadingBrokenFiles relies on.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A header field read: kind at 6 (width 2), length at 8 (width 4); bias -16.
uint32_t HeaderField(const Bytes& bytes, uint32_t at, uint8_t width) {
    // The stream covers just the first 12 bytes, the header, so bytes must hold at least that
    // many. The constructor takes a mutable pointer; the cast goes with a stream opened for
    // reading.
    VqMemoryStream stream(const_cast<uint8_t*>(bytes.data()), 12, 0, VqStream::kRead);
    stream.Seek(at);
    return static_cast<uint32_t>(stream.ReadVarInt(width, kVqArchiveBias));
}

// The count runs from the first byte of the stream, header included: ByteByByte sees the new
// document appear when exactly this many bytes have arrived.
uint32_t HeaderLength(const Bytes& bytes) {
    return HeaderField(bytes, 8, 4);
}

uint16_t HeaderKind(const Bytes& bytes) {
    return static_cast<uint16_t>(HeaderField(bytes, 6, 2));
}

// Letters that do not pack into much less than their number.
std::string UnpackableText(size_t count) {
    // The fixed seed gives the same text on each run, so the document length that DocumentRanges
    // measures does not vary between runs.
    std::mt19937 random(33);
    std::string text(count, ' ');
    // The characters run from '!' (33) to 'z' (33 + 89 = 122), so no space, line end or other
    // control character occurs.
    for (char& ch : text)
        ch = static_cast<char>('!' + random() % 90);
    return text;
}

// A header field rewritten: version at 4, kind at 6 (width 2).
Bytes WithField(Bytes bytes, uint32_t at, int32_t value) {
    // The parameter is a copy, so the caller's good stream stays intact and can serve for several
    // altered versions. The stream writes straight into that copy's buffer.
    VqMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), 0,
                          VqStream::kReadWrite);
    stream.Seek(at);
    stream.WriteVarInt(value, 2, kVqArchiveBias);
    return bytes;
}

// Works with two open documents, each in a window of its own: source supplies the bytes, target
// receives them. A temporary folder takes the files that tests write and goes away with its
// contents afterwards.
class StreamTest : public EngineTest {
protected:
    // The engine is started before anything else is asked of it, and the callback is installed
    // before the documents are opened. A failed ASSERT here leaves the handles null, which
    // TearDown allows for.
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(foStartUp(nullptr), 0);
        host.InstallCallback();
        source = Open(sourceHost);
        target = Open(host);
        SetText(source, "Hello, streamed document.");
        char dir[MAX_PATH] = {};
        GetTempPathA(sizeof dir, dir);
        // GetTempPathA ends its result with a backslash, so the name can follow directly. The
        // process id keeps test processes that run at the same time in separate folders, and the
        // closing backslash lets tests append bare file names.
        folder = std::string(dir) + "fo_stream_" + std::to_string(GetCurrentProcessId()) + "\\";
        // The result is not looked at: if the folder exists already, it is used as it is.
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    // The documents go before the base class is torn down. EXPECT is used rather than ASSERT so
    // that a failed dispose does not keep the files from being removed.
    void TearDown() override {
        // The loop goes over the addresses of the handles because foDisposeDocument takes the
        // handle by address and sets it to null.
        for (foDocumentDefaults** h : {&source, &target}) {
            if (*h) {
                EXPECT_EQ(foDisposeDocument(h), 0);
            }
        }
        std::string pattern = folder + "*";
        WIN32_FIND_DATAA found;
        HANDLE walk = FindFirstFileA(pattern.c_str(), &found);
        if (walk != INVALID_HANDLE_VALUE) {
            // FindFirstFileA has already delivered an entry, so the body runs before the first
            // FindNextFileA. The pattern also matches "." and "..", on which DeleteFileA merely
            // fails.
            do {
                const std::string file = folder + found.cFileName;
                // DeleteFileA refuses a read-only file, and FileErrorsLeaveTheStatusRecord leaves
                // one behind.
                SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(file.c_str());
            } while (FindNextFileA(walk, &found));
            // The search is closed before the folder is removed, because an open search keeps a
            // handle on the folder.
            FindClose(walk);
        }
        // This succeeds on an empty folder only, so the files have to be deleted first.
        RemoveDirectoryA(folder.c_str());
        EngineTest::TearDown();
    }
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
    // handle is returned as foInitDocument left it, null unless it was set.
    foDocumentDefaults* Open(TestHost& on) {
        DocumentInitParams params{on.Window(), nullptr, 96, 96};
        foDocumentDefaults* handle = nullptr;
        EXPECT_EQ(foInitDocument(&handle, &params), 0);
        return handle;
    }
    // Goes to the main text directly instead of through a handle export. The length is passed
    // along, so the engine need not look for a terminator.
    static void SetText(foDocumentDefaults* handle, const std::string& text) {
        DocumentFromHandle(handle)->GetMainText()->SetText(text.data(),
                                                           static_cast<int32_t>(text.size()));
    }
    static std::string TextOf(foDocumentDefaults* handle) {
        return DocumentFromHandle(handle)->GetMainText()->GetAllText();
    }
    // Fetches the whole document in one call: the buffer has exactly the length foDocumentLength
    // reports and the range starts at 0, so last has to come back as 1. A 0 there would mean that
    // the two exports disagree about the length.
    static Bytes Serialized(foDocumentDefaults* handle) {
        Bytes bytes(foDocumentLength(handle));
        uint32_t length = static_cast<uint32_t>(bytes.size());
        uint16_t last = 0;
        EXPECT_EQ(foGetDocument(handle, 0, bytes.data(), &length, &last), 0);
        EXPECT_EQ(last, 1);
        return bytes;
    }
    // Counts plain files in the folder. The attribute test also drops "." and "..", which the
    // pattern matches, so an empty folder gives 0.
    int Files() const {
        int count = 0;
        WIN32_FIND_DATAA found;
        HANDLE walk = FindFirstFileA((folder + "*").c_str(), &found);
        if (walk == INVALID_HANDLE_VALUE)
            return 0;
        do
            count += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        while (FindNextFileA(walk, &found));
        FindClose(walk);
        return count;
    }

    // This host gets no callback setter; the other one does, and SetUp installs the callback
    // through it. That is why tests count and intercept events on host.
    TestHost sourceHost{400, 300, nullptr};
    TestHost host{400, 300, &foSetCallbackFunction};
    // Both stay null until SetUp opens them, which is how TearDown knows whether there is
    // something to dispose.
    foDocumentDefaults* source = nullptr;
    foDocumentDefaults* target = nullptr;
    std::string folder;
};

// Single bytes make each boundary visible on its own: the end of the 12-byte header, the end of
// the structure at HeaderLength, and the end of the stream. The reader's state goes from 0 to 1 to
// 2 across the first two.
TEST_F(StreamTest, ByteByByte) {
    const Bytes bytes = Serialized(source);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(HeaderKind(bytes), 2); // choreographed: media data follow the structure
    const uint32_t length = HeaderLength(bytes);
    // Without bytes after the structure, state 2 would never be seen and the new document would
    // appear only with the last byte.
    ASSERT_LT(length, bytes.size());
    foDocument* old = DocumentFromHandle(target);
    uint16_t done = 0;
    // The other tests pass null for the flags, so this is the one run with a value.
    const uint16_t flags = 1;
    ASSERT_EQ(foStreamBegin(target, bytes.data(), 1, &done, &flags), 0);
    // foStreamBegin has taken byte 0, so adding starts at 1 and i + 1 bytes have arrived after
    // each call. At i = 11 the header is complete and the state is expected to be 1.
    for (uint32_t i = 1; i < bytes.size(); ++i) {
        // Taken before the byte is added, so the comparison further down sees just the events that
        // this one byte caused.
        const size_t extents = host.Count(600) + host.Count(601);
        ASSERT_EQ(foStreamAdd(target, &bytes[i], 1, &done), 0) << i;
        const uint32_t received = i + 1;
        // There is no branch for the last byte: by then streamReader is null, and asking for its
        // state would go through a null pointer.
        if (received < 12) {
            EXPECT_EQ(target->streamReader->GetState(), 0) << i;
        } else if (received < length) {
            EXPECT_EQ(target->streamReader->GetState(), 1) << i;
        } else if (received < bytes.size()) {
            EXPECT_EQ(target->streamReader->GetState(), 2) << i;
        }
        // Checks both directions at once: the old document stays until the structure is complete,
        // and from that very byte on the handle has a different one, although media data are still
        // to come.
        EXPECT_EQ(DocumentFromHandle(target) != old, received >= length) << i;
        // The events must come with the byte that completes the structure and with no other,
        // neither earlier nor again while the media data arrive.
        EXPECT_EQ(host.Count(600) + host.Count(601) > extents, received == length) << i;
        EXPECT_EQ(done, received == bytes.size() ? 1 : 0) << i;
        // At i = 5 six bytes have arrived, so the empty chunk falls in the middle of the header.
        if (received < bytes.size() && i == 5) {
            // An empty chunk changes nothing.
            ASSERT_EQ(foStreamAdd(target, nullptr, 0, &done), 0);
            EXPECT_EQ(done, 0);
            // The reader's own count shows that the empty chunk was not taken for data.
            EXPECT_EQ(target->streamReader->GetReceived(), received);
        }
    }
    EXPECT_EQ(target->streamReader, nullptr);
    EXPECT_EQ(TextOf(target), "Hello, streamed document.");
    EXPECT_EQ(foGetWindow(target), host.Window());
    // An empty chunk after the end, as a host ends a file of whole chunks.
    EXPECT_EQ(foStreamAdd(target, nullptr, 0, &done), 0);
    // The call writes done even with no stream running: it was 1 after the last byte and is 0 now.
    // A host has to act on the 1 when it gets it.
    EXPECT_EQ(done, 0);
    // A chunk with content needs a running stream and is refused once the last one has ended.
    EXPECT_EQ(foStreamAdd(target, bytes.data(), 1, &done), 0x8480);
}

// Twenty bytes are enough for the header and the beginning of the structure, so a reader exists
// when the second begin arrives.
TEST_F(StreamTest, OneChunkAndARunningStream) {
    const Bytes bytes = Serialized(source);
    uint16_t done = 0;
    ASSERT_EQ(foStreamBegin(target, bytes.data(), 20, &done, nullptr), 0);
    VqFoReentrantDemux* reader = target->streamReader;
    ASSERT_NE(reader, nullptr);
    // A second begin is refused, and the running reader stays the same object instead of being
    // restarted.
    EXPECT_EQ(foStreamBegin(target, bytes.data(), 20, &done, nullptr), 0x8480);
    EXPECT_EQ(target->streamReader, reader);
    // Continues at offset 20 as if the refused begin had not happened. Had its 20 bytes been
    // taken, the rest would no longer fit and the text would not come out right.
    ASSERT_EQ(
        foStreamAdd(target, bytes.data() + 20, static_cast<uint32_t>(bytes.size() - 20), &done), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(TextOf(target), "Hello, streamed document.");
}

// Cancelling with no stream running counts as success, while a null handle is an error.
TEST_F(StreamTest, Cancelling) {
    EXPECT_EQ(foStreamCancel(target), 0);
    EXPECT_EQ(foStreamCancel(nullptr), 0x8480);
    const Bytes bytes = Serialized(source);
    foDocument* old = DocumentFromHandle(target);
    uint16_t done = 0;
    // With 30 bytes the header is complete but the document has not been handed over, so
    // cancelling has just the reader to drop and the old document stays in place.
    ASSERT_EQ(foStreamBegin(target, bytes.data(), 30, &done, nullptr), 0);
    EXPECT_EQ(foStreamCancel(target), 0);
    EXPECT_EQ(target->streamReader, nullptr);
    EXPECT_EQ(DocumentFromHandle(target), old);
}

// Each case spoils one thing in a stream that is otherwise whole and passes all its bytes at once,
// so the refusal cannot come from missing data.
TEST_F(StreamTest, RefusedHeadersKeepTheOldDocument) {
    const Bytes good = Serialized(source);
    Bytes magic = good;
    magic[0] = 'X';
    // The cases are a wrong first byte, version 2 where FileChecks sees 1 in a saved document, and
    // kinds 0, 3 and 7. Kinds 1 and 2 are left out because other tests read them.
    const Bytes cases[] = {magic, WithField(good, 4, 2), WithField(good, 6, 0),
                           WithField(good, 6, 3), WithField(good, 6, 7)};
    foDocument* old = DocumentFromHandle(target);
    for (const Bytes& bytes : cases) {
        // The 7 is neither of the two answers, so the 0 expected below proves that a refused begin
        // writes done too.
        uint16_t done = 7;
        EXPECT_EQ(foStreamBegin(target, bytes.data(), static_cast<uint32_t>(bytes.size()), &done,
                                nullptr),
                  0x5000);
        EXPECT_EQ(done, 0);
        // No reader may be left behind: a later foStreamBegin on this handle would be refused as
        // if a stream were still running.
        EXPECT_EQ(target->streamReader, nullptr);
        EXPECT_EQ(DocumentFromHandle(target), old);
    }
}

// Two saves with a load between them must give equal files, so whatever the load dropped,
// reordered or added would show as a difference.
TEST_F(StreamTest, SaveLoadSaveIsByteIdentical) {
    const std::string first = folder + "first.fo", second = folder + "second.fo";
    ASSERT_EQ(foSaveDocument(source, first.c_str()), 0);
    const Bytes saved = ReadFile(first);
    ASSERT_GT(saved.size(), 12u);
    EXPECT_EQ(HeaderKind(saved), 2);
    EXPECT_EQ(saved.size(), foDocumentLength(source));
    // A saved file and the bytes from foGetDocument are the same thing, which lets the other tests
    // use Serialized in place of a file.
    EXPECT_EQ(saved, Serialized(source));
    // The load goes into the second document, so the second save cannot draw on anything still
    // held by the one that was saved first.
    ASSERT_EQ(foLoadDocument(target, first.c_str()), 0);
    EXPECT_EQ(TextOf(target), "Hello, streamed document.");
    ASSERT_EQ(foSaveDocument(target, second.c_str()), 0);
    EXPECT_EQ(ReadFile(second), saved);
    EXPECT_EQ(Files(), 2); // no temporary file left
}

// The text must not pack well: a document of more than 3000 bytes cannot fit the 1024-byte buffer,
// so the first call has to return a part.
TEST_F(StreamTest, DocumentRanges) {
    SetText(source, UnpackableText(4000));
    const uint32_t total = foDocumentLength(source);
    ASSERT_GT(total, 3000u);
    Bytes buffer(1024);
    // The length works both ways: the buffer's capacity goes in and the number of bytes delivered
    // comes out. It is set again before each call, because the 10 from the second call would
    // otherwise be the capacity of the third.
    uint32_t length = 1024;
    uint16_t last = 7;
    ASSERT_EQ(foGetDocument(source, 0, buffer.data(), &length, &last), 0);
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(last, 0);
    length = 1024;
    // Ten bytes are left from here, so the call delivers 10 of the 1024 asked for and reports the
    // end.
    ASSERT_EQ(foGetDocument(source, total - 10, buffer.data(), &length, &last), 0);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(last, 1);
    length = 1024;
    // Starting exactly at the end is no error: it delivers 0 bytes and reports the end again.
    ASSERT_EQ(foGetDocument(source, total, buffer.data(), &length, &last), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(foDocumentLength(nullptr), 0u);
}

// Both saves fail with the same code; the status record tells them apart, with kind 1 for the
// folder that does not exist and kind 2 for the file that cannot be replaced.
TEST_F(StreamTest, FileErrorsLeaveTheStatusRecord) {
    const std::string missing = folder + "no such folder\\doc.fo";
    EXPECT_EQ(foSaveDocument(source, missing.c_str()), 0x3482);
    StatusRecord status{};
    // The caller enters the record's size before the call. The 272 checked afterwards pins the
    // layout, so a field added or widened shows up here.
    status.size = sizeof status;
    ASSERT_EQ(foGetStatusInfo(&status), 0);
    EXPECT_EQ(status.size, 272u);
    EXPECT_EQ(status.kind, 1);
    // The record carries the path exactly as the caller gave it.
    EXPECT_EQ(std::string(status.text), missing);
    EXPECT_EQ(status.code, 0);

    const std::string locked = folder + "locked.fo";
    WriteFile(locked, {1, 2, 3});
    // The attribute makes the save fail on a file that is there and has content. TearDown clears
    // it again before deleting.
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(foSaveDocument(source, locked.c_str()), 0x3482);
    ASSERT_EQ(foGetStatusInfo(&status), 0);
    EXPECT_EQ(status.kind, 2);
    // A failed save must leave the old content alone, so the file still holds its three bytes. The
    // count after it shows that neither failed save left another file in the folder.
    EXPECT_EQ(ReadFile(locked), (Bytes{1, 2, 3}));
    EXPECT_EQ(Files(), 1);
}

// A file that ends too early is reported with 0x6488 whether it holds half the structure or
// nothing at all, and the open document stays.
TEST_F(StreamTest, LoadingBrokenFiles) {
    const Bytes good = Serialized(source);
    const std::string truncated = folder + "truncated.fo", empty = folder + "empty.fo";
    // Cut inside the structure: the document never reaches the window.
    WriteFile(truncated, Bytes(good.begin(), good.begin() + HeaderLength(good) / 2));
    WriteFile(empty, {});
    foDocument* old = DocumentFromHandle(target);
    EXPECT_EQ(foLoadDocument(target, truncated.c_str()), 0x6488);
    EXPECT_EQ(foLoadDocument(target, empty.c_str()), 0x6488);
    EXPECT_EQ(DocumentFromHandle(target), old);
    // The load has cleared away its reader after failing, so the handle is free for another load
    // or stream.
    EXPECT_EQ(target->streamReader, nullptr);
    // A null handle is told apart from a bad file, although the file named here is empty as well.
    EXPECT_EQ(foLoadDocument(nullptr, empty.c_str()), 0x4481);
    // A file that cannot be opened gives the code that a failed save gives, not the one for broken
    // content.
    EXPECT_EQ(foLoadDocument(target, (folder + "missing.fo").c_str()), 0x3482);
}

TEST_F(StreamTest, FileChecks) {
    const std::string doc = folder + "doc.fo", tiny = folder + "tiny.txt", text = folder + "a.txt";
    ASSERT_EQ(foSaveDocument(source, doc.c_str()), 0);
    // Three bytes are fewer than the 12 of a header, so the check has to cope with a file that
    // ends inside it.
    WriteFile(tiny, {'V', 'Q', 'F'});
    WriteFile(text, {'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'});
    // foGetFileInfo fills this through its address: two 16-bit answers and a 32-bit version, eight
    // bytes without padding. Order and widths of the fields must stay as they are.
    struct Info {
        uint16_t loadable, importable;
        int32_t version;
    } info{};
    ASSERT_EQ(foGetFileInfo(doc.c_str(), &info), 0);
    EXPECT_EQ(info.loadable, 1);
    EXPECT_EQ(info.version, 1);
    ASSERT_EQ(foGetFileInfo(tiny.c_str(), &info), 0);
    EXPECT_EQ(info.loadable, 0);
    EXPECT_EQ(info.version, 0);
    // The two answers are independent: plain text can be imported although it cannot be loaded as
    // a document.
    EXPECT_EQ(foIsImportable(text.c_str()), 1);
    EXPECT_EQ(foIsLoadable(text.c_str()), 0);
    EXPECT_EQ(foIsLoadable(doc.c_str()), 1);
    // For a missing file foGetFileInfo returns an error, whereas foIsLoadable, whose result is the
    // answer itself, just says 0.
    EXPECT_EQ(foGetFileInfo((folder + "missing").c_str(), &info), 0x8480);
    EXPECT_EQ(foIsLoadable((folder + "missing").c_str()), 0);
}

// Disposing a handle in the middle of a stream must give back the reader and the half-read
// document along with the rest.
TEST_F(StreamTest, DisposingWhileStreaming) {
    const Bytes bytes = Serialized(source);
    ASSERT_EQ(foSetCallbackFunction(nullptr), 0); // the host's records are blocks too
    // One round to make what lives for the process, then a counted one.
    for (int round = 0; round < 2; ++round) {
        // Made anew in each round, so counting starts afresh. It is installed before the document
        // is opened and removed after it is disposed, so that what is made and what is freed fall
        // into the same count.
        VqAllocHook hook;
        VqAllocHook::Install(&hook);
        foDocumentDefaults* other = Open(host);
        uint16_t done = 0;
        ASSERT_EQ(foStreamBegin(other, bytes.data(), 20, &done, nullptr), 0);
        ASSERT_NE(other->streamReader, nullptr);
        EXPECT_EQ(foDisposeDocument(&other), 0);
        VqAllocHook::Remove();
        // Dispose clears the caller's handle, so it cannot be used again by mistake.
        EXPECT_EQ(other, nullptr);
        if (round == 1) {
            EXPECT_EQ(hook.live, 0);
        }
    }
}

TEST_F(StreamTest, ReadingForAWindowReplacesItsDocument) {
    SetText(source, "read for a window");
    const Bytes bytes = Serialized(source);
    foDocument* old = DocumentFromHandle(target);
    // The two values differ, so a mix-up of the axes would show once the resolution passes to the
    // new document.
    old->SetResolution(72, 144);
    VqMemoryStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                          0, VqStream::kRead);
    // No unique_ptr here: given a window, the call puts the document in the place of the window's
    // old one, and it is then disposed through target's handle. Deleting the result as well would
    // free it twice.
    VqObject* read = VqDocInstance::Current()->ReadFromStream(stream, host.Window());
    ASSERT_NE(read, nullptr);
    foDocument* now = DocumentFromHandle(target);
    EXPECT_EQ(static_cast<VqObject*>(now), read);
    EXPECT_EQ(now->GetResolutionX(), 72);
    EXPECT_EQ(now->GetResolutionY(), 144);
    EXPECT_EQ(TextOf(target), "read for a window");
}

// The events arrive while foStreamBegin is still at work with its reader. A call that freed, fed
// or replaced that reader now would pull it away from the code that called the host, so all of
// them must be refused.
TEST_F(StreamTest, AHostCannotPullTheStreamAwayFromUnderItsReader) {
    const Bytes bytes = Serialized(source);
    std::vector<uint16_t> answers;
    host.onEvent = [&](foDocumentDefaults* handle, uint32_t event, void*) {
        if (event != 600 && event != 601)
            return;
        uint16_t done = 0;
        // foDisposeDocument clears the handle it is given, so it gets a copy and the one used by
        // the calls below stays usable.
        foDocumentDefaults* copy = handle;
        answers.push_back(foDisposeDocument(&copy));
        answers.push_back(foStreamCancel(handle));
        answers.push_back(foStreamAdd(handle, bytes.data(), 1, &done));
        answers.push_back(foStreamBegin(handle, bytes.data(), 1, &done, nullptr));
        answers.push_back(foShutDown());
    };
    // Apart from the variable of the same name in the handler, so what the refused calls write
    // cannot cover up the outer result.
    uint16_t done = 0;
    ASSERT_EQ(
        foStreamBegin(target, bytes.data(), static_cast<uint32_t>(bytes.size()), &done, nullptr),
        0);
    // The handler refers to locals of this test, and TearDown may still raise events after they
    // are gone.
    host.onEvent = nullptr;
    EXPECT_EQ(done, 1);
    // Without this the loop below would pass even if the events had never come.
    ASSERT_FALSE(answers.empty());
    for (uint16_t answer : answers)
        EXPECT_EQ(answer, 0x8480);
    EXPECT_EQ(TextOf(target), "Hello, streamed document.");
}

// Streams bytes into the handle in 1 KB chunks, as the document tool does.
void StreamInChunks(foDocumentDefaults* handle, const Bytes& bytes) {
    // Empty bytes make no call at all, so no stream is begun for them.
    for (size_t at = 0; at < bytes.size(); at += 1024) {
        uint16_t done = 0;
        // The last chunk is cut to what is left: 2500 bytes go out as 1024, 1024 and 452.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1024, bytes.size() - at));
        // The chunk at offset 0 begins the stream and the later ones add to it. A failed ASSERT
        // leaves this helper, not the test that called it, so the caller goes on with a document
        // that is not complete.
        ASSERT_EQ(at == 0 ? foStreamBegin(handle, bytes.data(), n, &done, nullptr)
                          : foStreamAdd(handle, bytes.data() + at, n, &done),
                  0);
        // The chunk that reaches the last byte reports the end itself, even when it is a full one:
        // 2048 bytes are done with the second chunk, and no empty one has to follow.
        EXPECT_EQ(done, at + n == bytes.size() ? 1 : 0);
    }
}

TEST_F(StreamTest, BuilderDocumentsStreamWhole) {
    DocumentBuilder builder(source);
    builder.AddFrameGrid(5, 60, 380, std::string(40, 'f'));
    builder.AddHotspot(VqRect(300, 200, 380, 260));
    const int32_t children = DocumentFromHandle(source)->GetChildCount();
    // Five frames and the hotspot make six at least. Both sides of the later comparison come from
    // the engine, so this keeps it from holding for two empty documents.
    ASSERT_GE(children, 6);
    StreamInChunks(target, builder.Bytes());
    EXPECT_EQ(DocumentFromHandle(target)->GetChildCount(), children);
    // A loaded document writes itself as it was read.
    const Bytes loaded = Serialized(target);
    // From here on source holds the streamed document, no longer the one the builder worked on.
    StreamInChunks(source, loaded);
    EXPECT_EQ(Serialized(source), loaded);
}

// A column of frames, each reaching further down than the view and the frames before it: once
// loaded, the document is as tall as the column, however the frames' layout was gathered.
TEST_F(StreamTest, ALoadedColumnOfFramesGivesTheDocumentItsWholeHeight) {
    constexpr int kFrames = 30;
    DocumentBuilder builder(source);
    builder.AddFrameGrid(kFrames, 60, 64, "a column of frames");
    StreamInChunks(target, builder.Bytes());
    // Checked first, so that a wrong height below cannot simply mean that frames are missing.
    ASSERT_EQ(DocumentFromHandle(target)->GetChildCount(), kFrames);
    VqPoint size;
    DocumentFromHandle(target)->GetSize(size);
    // This is 30 * 64 - 4 = 1916, or 29 * 64 + 60: the height ends with the last frame and leaves
    // no gap below it.
    EXPECT_EQ(size.y, kFrames * 64 - 4);
}

// Save, load, save: the texts' styles come back as they were written.
TEST_F(StreamTest, ABuiltDocumentWritesTheSameBytesOnceLoaded) {
    DocumentBuilder builder(source);
    builder.AddFrameGrid(3, 80, 380, "two styles in a frame's text, written, read and written");
    const Bytes built = builder.Bytes();
    StreamInChunks(target, built);
    // Compared with the bytes as built, not with a second load, so a change that the first load
    // makes shows here even if later loads keep it.
    EXPECT_EQ(Serialized(target), built);
}

// The hotspot's class identifier as a record carries it (0xD41, bias 16, two 7-bit groups), and
// the same class with another minor version, which nothing registers; likewise foDocument's.
constexpr uint8_t kHotspotId[] = {0xD1, 0x1A};
// 0x18 and the low seven bits of 0xD1 (0x51) give 0xC51; less the bias of 16 that is 0xC41. It
// shares its low byte with the hotspot's identifier.
constexpr uint8_t kDocumentId[] = {0xD1, 0x18};
// The low seven bits become 0x55 instead of 0x51, which turns 0xD41 into 0xD45 and 0xC41 into
// 0xC45. The top bit, which says that another group follows, stays set.
constexpr uint8_t kUnregisteredVersionLow = 0xD5;

// The bytes with the first record of the class identifier given a version nothing registers.
Bytes WithUnregisteredClass(Bytes bytes, const uint8_t (&id)[2]) {
    for (size_t start : RecordStarts(bytes)) {
        // The identifier stands four bytes into a record. Both bytes are compared because the
        // hotspot and the document share the first.
        if (bytes[start + 4] == id[0] && bytes[start + 5] == id[1]) {
            // One byte is replaced by one byte, so the record keeps its size and the lengths and
            // offsets in the stream still hold.
            bytes[start + 4] = kUnregisteredVersionLow;
            return bytes;
        }
    }
    // The failure is recorded and the bytes go back unchanged, since ASSERT cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << "no record of the class";
    return bytes;
}

// Looks at the document's direct children and does not go down into frames.
int UnknownItems(const foDocument& document) {
    int count = 0;
    // Held in a local because the iterator is given its address, so the list has to last as long
    // as the walk.
    VqItemList children = document.GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* child = it.First(); child; child = it.Next())
        count += dynamic_cast<VqUnknownItem*>(child) != nullptr;
    return count;
}

TEST_F(StreamTest, AnUnknownItemClassLoadsAsAnUnknownItemAndIsWrittenBackAsOne) {
    DocumentBuilder builder(source);
    builder.AddTextFrame(VqRect(10, 10, 110, 80), "a frame beside an unknown item");
    builder.AddHotspot(VqRect(200, 20, 260, 90));
    const int32_t children = DocumentFromHandle(source)->GetChildCount();
    // The hotspot's record alone is altered; the text frame keeps its class and has to load as
    // usual beside it.
    StreamInChunks(target, WithUnregisteredClass(builder.Bytes(), kHotspotId));
    foDocument* loaded = DocumentFromHandle(target);
    EXPECT_EQ(loaded->GetChildCount(), children); // the rest of the document loads
    // Exactly one: the placeholder stands for the hotspot, and no other item may have become one.
    ASSERT_EQ(UnknownItems(*loaded), 1);

    // Written back, the placeholder is a record of its own that reads as one again, byte-equal.
    const Bytes written = Serialized(target);
    // The written bytes go in without being altered again, so the identifier nothing registers
    // must have been kept in them.
    StreamInChunks(source, written);
    EXPECT_EQ(UnknownItems(*DocumentFromHandle(source)), 1);
    EXPECT_EQ(DocumentFromHandle(source)->GetChildCount(), children);
    EXPECT_EQ(Serialized(source), written);
}

// Kind 1 as the engine writes it without choreography (foGetDocument writes kind 2).
Bytes PlainBytes(foDocumentDefaults* handle) {
    VqMemoryStream stream;
    VqDocInstance::Current()->WriteDocument(*DocumentFromHandle(handle), stream, 0);
    return Contents(stream);
}

TEST_F(StreamTest, AnUnknownFirstRecordReadsAsAnUnknownDocumentThatLeavesTheWindowAlone) {
    DocumentBuilder builder(source);
    builder.AddHotspot(VqRect(200, 20, 260, 90));
    // Taken before the text frame is added, so this case has the hotspot as its one child. The
    // kind 1 bytes in the table are made afterwards and hold the frame too.
    const Bytes choreographed = builder.Bytes();
    builder.AddTextFrame(VqRect(10, 10, 110, 80), "in an unknown document");
    const struct {
        const char* kind;
        Bytes bytes;
        int32_t children;
    } cases[] = {{"kind 2", choreographed, 1},
                 {"kind 1", PlainBytes(source), DocumentFromHandle(source)->GetChildCount()}};
    foDocument* shown = DocumentFromHandle(target);
    // Set on the window's document and unequal, so the values found on the unknown document below
    // must have come from there with the axes in order.
    shown->SetResolution(72, 144);
    SetText(target, "stays");
    for (const auto& c : cases) {
        const Bytes bytes = WithUnregisteredClass(c.bytes, kDocumentId);
        VqMemoryStream stream(const_cast<uint8_t*>(bytes.data()),
                              static_cast<uint32_t>(bytes.size()), 0, VqStream::kRead);
        // The window does not take this document over, so it belongs to the test and has to be
        // deleted here, unlike in ReadingForAWindowReplacesItsDocument.
        std::unique_ptr<VqObject> read(
            VqDocInstance::Current()->ReadFromStream(stream, host.Window()));
        auto* unknown = dynamic_cast<VqUnknownDocument*>(read.get());
        ASSERT_NE(unknown, nullptr) << c.kind;
        EXPECT_EQ(unknown->GetChildCount(), c.children) << c.kind;
        EXPECT_EQ(unknown->GetResolutionX(), 72) << c.kind; // the window's resolutions reach it
        EXPECT_EQ(unknown->GetResolutionY(), 144) << c.kind;
        // Only an engine document takes the window's place.
        EXPECT_EQ(DocumentFromHandle(target), shown) << c.kind;
        EXPECT_EQ(TextOf(target), "stays") << c.kind;
    }
}

// A document read from bytes without a window, or null.
std::unique_ptr<VqObject> ReadDocumentBytes(const Bytes& bytes) {
    // The stream ends with this function, and the bytes are often a temporary. The document
    // returned must therefore hold on its own whatever is read from it later.
    VqMemoryStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                          0, VqStream::kRead);
    return std::unique_ptr<VqObject>(VqDocInstance::Current()->ReadFromStream(stream, nullptr));
}

// The characters of an RTF stream as the engine writes a text: its groups of tables and its
// control words left out.
std::string RtfCharacters(VqStream& stream) {
    std::string rtf(stream.Length(), '\0');
    // The stream may stand anywhere after its last use, so reading starts from a fixed place.
    stream.Seek(0);
    stream.Read(rtf.data(), static_cast<uint32_t>(rtf.size()));
    // The tables go first, while their braces and control words are still there to find them by;
    // otherwise names in them would be left as text. The closing braces are taken as a run, so
    // {\fonttbl{\f0 Arial;}} disappears whole.
    rtf = std::regex_replace(rtf, std::regex(R"(\{\\(fonttbl|colortbl)[^}]*\}+)"), "");
    // A control word takes its number and one following space with it, as that space is a
    // delimiter and not text: \fs20 word leaves word.
    rtf = std::regex_replace(rtf, std::regex(R"(\\[a-z]+-?[0-9]* ?)"), "");
    // Braces go last, since the pattern for the tables needs them.
    return std::regex_replace(rtf, std::regex("[{}]"), "");
}

// The characters of every text inside the document's frames, in child order: a text without a
// kit object holds them in its stream.
std::vector<std::string> FrameTexts(VqItem& document) {
    // Goes down exactly two levels, to the children of the document's children, so a main text is
    // not among the results.
    std::vector<std::string> texts;
    VqItemList children = document.GetChildren();
    VqItemListIterator frames(&children);
    for (VqItem* frame = frames.First(); frame; frame = frames.Next()) {
        VqItemList inner = frame->GetChildren();
        VqItemListIterator it(&inner);
        for (VqItem* item = it.First(); item; item = it.Next()) {
            auto* text = dynamic_cast<VqKitText*>(item);
            if (!text)
                continue;
            // The qualified name calls VqItem's own GetStream and not an override, so the stored
            // stream is looked up the same way whatever the text's class does.
            VqStream* stored = text->VqItem::GetStream(0, 0);
            // A text with neither kit object nor stream adds an empty string, so the list keeps
            // one entry per text and a lost content shows as a difference.
            texts.push_back(text->GetKitObject() ? text->GetAllText()
                            : stored             ? RtfCharacters(*stored)
                                                 : std::string());
        }
    }
    return texts;
}

TEST_F(StreamTest, AnUnknownDocumentKeepsItsTextsAndWritesBackTheSameBytes) {
    DocumentBuilder builder(source);
    builder.AddTextFrame(VqRect(10, 10, 110, 80), "kept in an unknown document");
    builder.AddHotspot(VqRect(200, 20, 260, 90));
    builder.AddTextFrame(VqRect(10, 100, 110, 170), "and a second text");
    const int32_t children = DocumentFromHandle(source)->GetChildCount();
    // Taken from the live document before anything is written, as the measure for both kinds and
    // both readings.
    const std::vector<std::string> texts = FrameTexts(*DocumentFromHandle(source));
    ASSERT_EQ(texts.size(), 2u);
    const struct {
        const char* kind;
        Bytes bytes;
    } cases[] = {{"kind 2", builder.Bytes()}, {"kind 1", PlainBytes(source)}};
    for (const auto& c : cases) {
        // Read without a window, so no resolution or document of a window plays a part; the result
        // is owned here.
        std::unique_ptr<VqObject> read =
            ReadDocumentBytes(WithUnregisteredClass(c.bytes, kDocumentId));
        auto* unknown = dynamic_cast<VqUnknownDocument*>(read.get());
        ASSERT_NE(unknown, nullptr) << c.kind;
        EXPECT_EQ(unknown->GetChildCount(), children) << c.kind;
        EXPECT_EQ(FrameTexts(*unknown), texts) << c.kind;
        // Written back (kind 1: only an engine document has choreography), it reads as an
        // unknown document again with the same content, and writes the same bytes.
        VqMemoryStream first;
        VqDocInstance::Current()->WriteDocument(*unknown, first, 0);
        const Bytes written = Contents(first);
        std::unique_ptr<VqObject> again = ReadDocumentBytes(written);
        // The bytes were not altered again, so reading an unknown document once more shows that
        // the identifier was written back as it was found.
        auto* back = dynamic_cast<VqUnknownDocument*>(again.get());
        ASSERT_NE(back, nullptr) << c.kind;
        EXPECT_EQ(back->GetChildCount(), children) << c.kind;
        EXPECT_EQ(FrameTexts(*back), texts) << c.kind;
        VqMemoryStream second;
        VqDocInstance::Current()->WriteDocument(*back, second, 0);
        // The second writing is compared with the first and not with the input, which in the kind
        // 2 case has another form.
        EXPECT_EQ(Contents(second), written) << c.kind;
    }
}

TEST_F(StreamTest, AChoreographedDocumentReadWithoutAWindowKeepsItsTextsInTheirStreams) {
    DocumentBuilder builder(source);
    builder.AddTextFrame(VqRect(10, 10, 110, 80), "waits for a window");
    const std::vector<std::string> texts = FrameTexts(*DocumentFromHandle(source));
    std::unique_ptr<VqObject> read = ReadDocumentBytes(builder.Bytes());
    // The class is registered this time, so a real foDocument comes back and not a placeholder,
    // even with no window to show it in.
    auto* document = dynamic_cast<foDocument*>(read.get());
    ASSERT_NE(document, nullptr);
    // FrameTexts reads a text without a kit object from its stream, so the characters can be
    // compared with those of the live document.
    EXPECT_EQ(FrameTexts(*document), texts);
}

// Where a separator anchored in a text stands: its anchor and its place.
struct SeparatorPlace {
    // It is -1 when the separator has no vertical position attribute.
    int32_t anchor;
    VqPoint location;
    // Compares both members, so two lists of places match only if anchors, locations and order all
    // agree.
    bool operator==(const SeparatorPlace&) const = default;
};

// The places of the separators below the item, depth first.
void CollectSeparatorPlaces(VqItem& item, std::vector<SeparatorPlace>& places) {
    VqItemList children = item.GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        if (auto* separator = dynamic_cast<VqSeparator*>(child)) {
            const VqVerticalPositionAttribute* position = separator->GetVerticalPosition();
            // A missing attribute gives -1 instead of a null access, so such a separator is still
            // counted and fails the later check for an anchor above 0.
            SeparatorPlace place{position ? position->anchor : -1, {}};
            separator->GetLocation(place.location);
            places.push_back(place);
        }
        // Goes below each child, separators included, and adds a separator before what lies under
        // it. The fixed order is what makes lists from two documents comparable.
        CollectSeparatorPlaces(*child, places);
    }
}

std::vector<SeparatorPlace> SeparatorPlaces(foDocument& document) {
    std::vector<SeparatorPlace> places;
    // The main text is walked separately and first, and a document without one just skips this
    // step. The one place expected in the test below shows that the second walk does not meet the
    // same separator again.
    if (VqKitText* main = document.GetMainText())
        CollectSeparatorPlaces(*main, places);
    CollectSeparatorPlaces(document, places);
    return places;
}

TEST_F(StreamTest, ASeparatorInTheMainTextKeepsItsAnchorThroughALoad) {
    foDocument& document = *DocumentFromHandle(source);
    VqKitText* main = document.GetMainText();
    const std::string text = "first line\rsecond line\rthird line\rfourth line\r";
    main->SetText(text.data(), static_cast<int32_t>(text.size()));
    main->SetSelection(24, 24, 0); // the start of the third line
    // The exports that follow get nothing but the handle, so where the separator goes has to come
    // from the document: its selection and the caret in the main text.
    document.GetSelection().AddFirst(main);
    // The 5 is no possible answer, so a 1 proves that the export has written it.
    int16_t can = 5, same = 5;
    ASSERT_EQ(foCanCreateSeparator(source, &can, &same), 0);
    ASSERT_EQ(can, 1);
    ASSERT_EQ(foCreateSeparator(source), 0);
    const Bytes saved = Serialized(source);
    const std::vector<SeparatorPlace> placed = SeparatorPlaces(*DocumentFromHandle(source));
    ASSERT_EQ(placed.size(), 1u);
    // Rules out both the -1 of a missing attribute and the very start of the text. With the check
    // on y, it keeps the comparison after the load from passing on default values.
    ASSERT_GT(placed[0].anchor, 0);
    ASSERT_GT(placed[0].location.y, 0);

    // Its text's content arrives after the separator is read: the separator waits for it.
    StreamInChunks(target, saved);
    EXPECT_EQ(SeparatorPlaces(*DocumentFromHandle(target)), placed);
    const Bytes again = Serialized(target);
    // The sizes are compared first and the content as a plain truth value, so a failure prints two
    // numbers instead of two whole documents.
    EXPECT_EQ(again.size(), saved.size());
    EXPECT_TRUE(again == saved);
}

} // namespace
