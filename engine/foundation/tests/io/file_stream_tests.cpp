// Files and file streams on real files.
#include "io_test_util.h"

#include "test_document.h"
#include "test_object.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_file_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Each byte is the digit of its own offset, so a value read back tells directly where it came
// from: '3' was at offset 3.
const Bytes kTen = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

class FileStreams : public ::testing::Test {
protected:
    // Rewrites the file before each test, so tests may empty, lengthen or overwrite it without
    // affecting one another.
    void SetUp() override { WriteWholeFile(ten_, kTen); }

    // Must stay in front of the two paths, whose initialisers call it: members are initialised in
    // the order of their declaration.
    ScratchDirectory dir_{"files"};
    std::string ten_ = dir_.File("ten.dat");
    std::string missing_ = dir_.File("missing.dat");
};

// Runs what and answers the file exception it raised; fails the test when it raised none.
VqFileException CatchFile(const std::function<void()>& what) {
    try {
        what();
    } catch (const VqFileException& e) {
        return e;
    }
    ADD_FAILURE() << "no VqFileException";
    return VqFileException(-1, -1, VqFileSpec());
}

TEST_F(FileStreams, OpeningAndCreating) {
    {
        // The second argument decides what happens to an existing file: 1 keeps its contents, 0
        // empties it. Each stream has its own block and is closed before the file is opened again
        // or read from outside.
        VqFileStream kept(VqFileSpec(ten_.c_str()), 1, VqStream::kReadWrite);
        EXPECT_EQ(10u, kept.Length());
        Bytes read(10);
        kept.Read(read.data(), 10);
        EXPECT_EQ(kTen, read);
        EXPECT_EQ(VqStream::kReadWrite, kept.GetAccessMode());
    }
    {
        VqFileStream emptied(VqFileSpec(ten_.c_str()), 0, VqStream::kReadWrite);
        EXPECT_EQ(0u, emptied.Length());
    }
    EXPECT_TRUE(ReadWholeFile(ten_).empty());

    struct Failure {
        const char* what;
        std::function<void()> run;
        // The number of the operation that failed: 0 for create, 1 for delete, 3 for open. The
        // code beside it is the Windows error, which separates a missing file from a missing
        // directory.
        int32_t operation;
        int32_t code;
    };
    const VqFileSpec missing(missing_.c_str());
    const Failure failures[] = {
        {"open a missing file", [&] { VqFileStream s(missing, 1, 3); }, 3, ERROR_FILE_NOT_FOUND},
        {"delete a missing file", [&] { missing.Delete(); }, 1, ERROR_FILE_NOT_FOUND},
        {"create in a missing directory",
         [&] { VqFileSpec(dir_.File("no\\such.dat").c_str()).Create(); }, 0, ERROR_PATH_NOT_FOUND},
    };
    for (const Failure& f : failures) {
        VqFileException e = CatchFile(f.run);
        EXPECT_EQ(f.operation, e.operation) << f.what;
        EXPECT_EQ(f.code, e.code) << f.what;
    }
    EXPECT_STREQ(missing_.c_str(), CatchFile([&] { missing.Delete(); }).file.Path());
}

TEST_F(FileStreams, ExistsCreateAndDelete) {
    const struct {
        std::string path;
        int exists;
    } cases[] = {{ten_, 1}, {dir_.Path(), 1}, {missing_, 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.exists, VqFileSpec(c.path.c_str()).Exists()) << c.path;

    VqFileSpec made(dir_.File("made.dat").c_str());
    made.Create();
    EXPECT_EQ(1, made.Exists());
    made.Delete();
    EXPECT_EQ(0, made.Exists());
}

// A path too long for a VqFileSpec is cut; the cut path may be another, existing file, which no
// operation may reach.
TEST_F(FileStreams, ACutPathNeverReachesTheFileItsPrefixNames) {
    const std::string stem = dir_.Path() + "\\";
    // Leaves room for a file name of at least 10 characters: a stem of kMaxPath - 11 gives
    // kMaxPath - 1 - (kMaxPath - 11) = 10 times 'n'.
    ASSERT_LT(stem.size(), VqFileSpec::kMaxPath - 10);
    // Exactly kMaxPath - 1 characters, the longest path a VqFileSpec keeps whole. Four more
    // characters make longPath, and cutting them off again gives this path, that of a real file
    // with known contents.
    const std::string prefix = stem + std::string(VqFileSpec::kMaxPath - 1 - stem.size(), 'n');
    WriteWholeFile(prefix, kTen);
    ASSERT_EQ(kTen, ReadWholeFile(prefix));
    const std::string longPath = prefix + ".dat";

    const VqFileSpec cut(longPath.c_str());
    EXPECT_EQ(0, cut.IsWhole());
    EXPECT_EQ(prefix, cut.Path());
    // The file with the cut name does exist, so a 0 shows that the spec refuses to look and does
    // not merely fail to find it.
    EXPECT_EQ(0, cut.Exists());
    EXPECT_EQ(1, VqFileSpec(prefix.c_str()).IsWhole());

    const struct {
        const char* what;
        std::function<void()> run;
        int32_t operation;
    } refusals[] = {
        {"create", [&] { cut.Create(); }, 0},
        {"delete", [&] { cut.Delete(); }, 1},
        {"open", [&] { VqFileStream s(cut, 1, VqStream::kReadWrite); }, 3},
        {"open emptied", [&] { VqFileStream s(cut, 0, VqStream::kReadWrite); }, -1},
    };
    for (const auto& r : refusals) {
        VqFileException e = CatchFile(r.run);
        EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, e.code) << r.what;
        if (r.operation >= 0) {
            EXPECT_EQ(r.operation, e.operation) << r.what;
        }
        // Read after every refusal, not once at the end, so a call that emptied or deleted the
        // file is named in the message.
        EXPECT_EQ(kTen, ReadWholeFile(prefix)) << r.what;
    }
    DeleteFileA(prefix.c_str());
}

TEST_F(FileStreams, LengthsAndPositions) {
    VqFileStream stream(VqFileSpec(ten_.c_str()), 1, VqStream::kReadWrite);
    // The steps build on each other, each starting at the position and length the one before left.
    // SetLength moves the position to the new end. The origins of SeekFrom are 1 for the start, 2
    // for the end and 3 for the current position, so -4 from 20 gives 16.
    const struct {
        const char* what;
        std::function<uint32_t()> run;
        uint32_t position;
        uint32_t length;
    } steps[] = {
        {"shorten", [&] { return stream.SetLength(4); }, 4, 4},
        {"lengthen", [&] { return stream.SetLength(20); }, 20, 20},
        {"four back from the current position", [&] { return stream.SeekFrom(-4, 3); }, 16, 20},
        {"to the end", [&] { return stream.SeekFrom(0, 2); }, 20, 20},
        {"from the start", [&] { return stream.SeekFrom(7, 1); }, 7, 20},
        {"absolute", [&] { return stream.Seek(3); }, 3, 20},
        {"past the end does not extend", [&] { return stream.Seek(30); }, 30, 20},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step.position, step.run()) << step.what;
        EXPECT_EQ(step.position, stream.Tell()) << step.what;
        EXPECT_EQ(step.length, stream.Length()) << step.what;
    }
    stream.Write("x", 1); // at 30: the gap reads as zeros
    EXPECT_EQ(31u, stream.Length());
    Bytes file = ReadWholeFile(ten_);
    ASSERT_EQ(31u, file.size());
    EXPECT_EQ(Bytes({'0', '1', '2', '3'}), Bytes(file.begin(), file.begin() + 4));
    // Offset 25 lies between the old end at 20 and the write at 30, in the part that the write
    // alone brought into being.
    EXPECT_EQ(0, file[25]);

    stream.Seek(5);
    // 5 - 6 would lie before the start of the file. The seek is refused as operation 7 and the
    // position stays at 5, not moved to 0.
    EXPECT_EQ(7, CatchFile([&] { stream.SeekFrom(-6, 3); }).operation);
    EXPECT_EQ(5u, stream.Tell());
    // Positions are 32-bit: nothing may move past 0xFFFFFFFF.
    stream.Seek(0xFFFFFFF0u);
    // The sum is 0x100000010, which cut to 32 bits would be 0x10, a valid position near the start.
    // It has to be refused before it wraps.
    EXPECT_EQ(7, CatchFile([&] { stream.SeekFrom(0x20, 3); }).operation);
    EXPECT_EQ(0xFFFFFFF0u, stream.Tell());
}

TEST_F(FileStreams, ShortReadsRaiseAndKeepThePosition) {
    VqFileStream stream(VqFileSpec(ten_.c_str()), 1, VqStream::kRead);
    stream.Seek(7);
    uint8_t buffer[10] = {};
    try {
        stream.Read(buffer, 10);
        ADD_FAILURE() << "no VqStreamEmpty";
    } catch (const VqStreamEmpty& e) {
        // The exception carries the number of bytes asked for, not the 3 that were there nor the 7
        // that lacked. Since the position stays at 7, a caller can ask again for less, as the next
        // read does.
        EXPECT_EQ(10, e.value);
        EXPECT_EQ(&stream, e.stream);
    }
    EXPECT_EQ(7u, stream.Tell());
    stream.Read(buffer, 3);
    EXPECT_EQ('9', buffer[2]);
    EXPECT_EQ(10u, stream.Tell());
}

TEST_F(FileStreams, ReopenAndClose) {
    VqFileStream stream(VqFileSpec(ten_.c_str()), 1, VqStream::kRead);
    // An open stream cannot be reopened; it has to be closed first, even to change just the access
    // mode.
    EXPECT_THROW(stream.Reopen(1, VqStream::kReadWrite), VqStreamException);
    stream.CloseFile();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(5, CatchFile([&] { stream.Length(); }).operation);
    stream.CloseFile(); // closed already: nothing
    stream.Reopen(1, VqStream::kReadWrite);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(VqStream::kReadWrite, stream.GetAccessMode());
    EXPECT_EQ(10u, stream.Length());
    stream.CloseFile();
    stream.Reopen(0, VqStream::kReadWrite); // create again: emptied
    EXPECT_EQ(0u, stream.Length());
}

TEST_F(FileStreams, ClonesShareTheFileButNotThePosition) {
    VqFileStream stream(VqFileSpec(ten_.c_str()), 1, VqStream::kReadWrite);
    stream.Seek(6);
    // Sharing one operating system handle would share its file pointer as well. The checks below
    // rule that out: writing moves the stream from 6 to 8 while the clone stays where it was, and
    // yet the clone reads the bytes just written.
    std::unique_ptr<VqFileStream> clone(static_cast<VqFileStream*>(stream.Clone()));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(0u, clone->Tell());
    EXPECT_EQ(6u, stream.Tell());
    EXPECT_STREQ(stream.GetSpec().Path(), clone->GetSpec().Path());
    stream.Write("AB", 2);
    clone->Seek(6);
    char read[2];
    clone->Read(read, 2);
    EXPECT_EQ('A', read[0]);
    EXPECT_EQ('B', read[1]);
    EXPECT_EQ(8u, clone->Tell());
    EXPECT_EQ(8u, stream.Tell());
    clone->SeekFrom(0, 1);
    EXPECT_EQ(8u, stream.Tell());
}

TEST_F(FileStreams, SnapshotsCopiesAndComparisons) {
    VqFileStream stream(VqFileSpec(ten_.c_str()), 1, VqStream::kReadWrite);
    stream.Seek(2);
    // Four bytes from offset 3, so '3' to '6', without moving the position from 2. The snapshot is
    // a separate copy and UnlockBuffer does not write it back.
    auto* snapshot = static_cast<uint8_t*>(stream.LockBuffer(4, 3));
    ASSERT_NE(nullptr, snapshot);
    EXPECT_EQ('3', snapshot[0]);
    EXPECT_EQ('6', snapshot[3]);
    snapshot[0] = 'z'; // a copy: the file keeps its byte
    EXPECT_EQ(2u, stream.Tell());
    stream.UnlockBuffer(snapshot);
    EXPECT_EQ('3', ReadWholeFile(ten_)[3]);

    VqMemoryStream memory;
    Bytes pattern = Pattern(100 * 1024);
    memory.Write(pattern.data(), static_cast<uint32_t>(pattern.size()));
    // Copies the whole source, although the write has left its position at the end, and replaces
    // the ten bytes already in the file. The comparisons, too, look at the full contents wherever
    // the positions stand.
    stream.CopyFrom(memory);
    EXPECT_EQ(pattern.size(), stream.Length());
    EXPECT_EQ(1, stream.SameContents(memory));
    EXPECT_EQ(1, memory.SameContents(stream));
    EXPECT_EQ(pattern, ReadWholeFile(ten_));
    // Changes one byte in the middle and leaves the length alone, so the difference can be found
    // only by comparing contents. This needs a pattern whose byte at 50000 is not '!'.
    stream.Seek(50000);
    stream.Write("!", 1);
    EXPECT_EQ(0, stream.SameContents(memory));
    EXPECT_EQ(1, stream.Differs(memory));
}

TEST_F(FileStreams, TheRegistrysFileStreamHasNoFile) {
    // Starts at 7 so that the 0 seen later must have been written by the creation.
    uint16_t version = 7;
    std::unique_ptr<VqObject> made(
        ClassInfo::CreateObject(ClassKey(VqFileStream::kClassId), &version));
    auto* stream = dynamic_cast<VqFileStream*>(made.get());
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(0u, version);
    EXPECT_EQ(&stream->GetClassInfo(), ClassInfo::Find(ClassKey(VqFileStream::kClassId)));
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_STREQ("", stream->GetSpec().Path());
    uint8_t byte = 0;
    const struct {
        const char* what;
        std::function<void()> run;
        // Calls that only query report the operation they belong to: Length fails as a read (5),
        // Tell as a seek (7), SetLength and Flush as writes (6). Clone reports 3, an open, because
        // it opens the file for itself.
        int32_t operation;
    } calls[] = {
        {"Read", [&] { stream->Read(&byte, 1); }, 5},
        {"Write", [&] { stream->Write(&byte, 1); }, 6},
        {"Seek", [&] { stream->Seek(0); }, 7},
        {"Tell", [&] { stream->Tell(); }, 7},
        {"Length", [&] { stream->Length(); }, 5},
        {"SetLength", [&] { stream->SetLength(1); }, 6},
        {"Flush", [&] { stream->Flush(); }, 6},
        {"Clone", [&] { delete stream->Clone(); }, 3},
    };
    for (const auto& call : calls) {
        VqFileException e = CatchFile(call.run);
        EXPECT_EQ(call.operation, e.operation) << call.what;
    }
}

// A document whose memory-stream record claims to be a file stream: the record fails inside
// its body, which ends the document there; the stream object stays without a file, and
// nothing opens a file.
TEST_F(FileStreams, AStoredFileStreamRecordTouchesNoFile) {
    VqDocInstance instance;
    VqMemoryStream built;
    BuildCorpusDocument(built, CorpusShape{6, 0, 2});
    Bytes bytes = Contents(built);
    // The text is the content of a stored memory stream, so the class identifier of that stream's
    // record stands shortly before it. The loop walks back to the nearest pair 0x90 0x06, and the
    // check allows a distance of less than 16 bytes, so a chance match further away is not
    // patched.
    const std::string marker = "shared stream bytes";
    auto text = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    ASSERT_NE(bytes.end(), text);
    size_t at = static_cast<size_t>(text - bytes.begin());
    size_t id = at;
    while (id > 0 && !(bytes[id - 1] == 0x90 && bytes[id] == 0x06))
        --id;
    ASSERT_GT(id, at - 16) << "the memory stream's class identifier";
    // The second byte counts in steps of 0x80, so lowering it by one turns the memory stream's
    // identifier into that of the file stream.
    bytes[id] = 0x05; // 0x300 -> 0x280

    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof previous, previous);
    // A file opened by a relative name would land in the current directory. Making that the
    // scratch directory lets the comparison of its names at the end reveal a file that was created
    // or removed.
    SetCurrentDirectoryA(dir_.Path().c_str());
    std::vector<std::string> before = dir_.Names();
    int objects = TestObject::liveCount;
    {
        VqMemoryStream input;
        Fill(input, bytes);
        std::unique_ptr<VqObject> read(instance.ReadFromStream(input, nullptr));
        auto* document = dynamic_cast<TestDocument*>(read.get());
        ASSERT_NE(nullptr, document);
        EXPECT_EQ(6u, document->GetMemberCount());
        ASSERT_NE(nullptr, document->GetMember(0));
        size_t fileStreams = 0;
        for (size_t i = 0; i < document->GetMemberCount(); ++i) {
            auto* object = dynamic_cast<TestObject*>(document->GetMember(i));
            // Members behind the failing record may have no object; the cast of a null member
            // gives null, and the test passes over it.
            auto* stream =
                object ? dynamic_cast<VqFileStream*>(object->stream.GetObject()) : nullptr;
            if (stream) {
                ++fileStreams;
                EXPECT_FALSE(stream->IsOpen());
                EXPECT_STREQ("", stream->GetSpec().Path());
            }
        }
        EXPECT_EQ(1u, fileStreams);
    }
    // Goes back before the fixture removes the scratch directory, since Windows does not delete a
    // directory that is a process's current one.
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(objects, TestObject::liveCount);
    EXPECT_EQ(before, dir_.Names());
}

} // namespace
