// Temporary file names, lifetimes, temporary file streams in documents, and the process-end
// case through the probe program.
#include "child_process.h"
#include "io_test_util.h"

#include "test_document.h"
#include "test_object.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_temp_file_stream.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Sets or clears environment variables for one test and puts them back afterwards; the name
// maker forgets its directory on both ends.
class TempEnvironment {
public:
    TempEnvironment() {
        // Both variables are removed, so a test starts with neither TEMP nor TMP set and sees just
        // the values it sets itself.
        for (const char* name : kNames) {
            char value[1024];
            // A return of 0 means either an empty value or a missing variable, and the last error
            // tells them apart. It is cleared first so that a stale ERROR_ENVVAR_NOT_FOUND cannot
            // make an empty variable look missing.
            SetLastError(ERROR_SUCCESS);
            DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
            bool set = n != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
            saved_.push_back({name, set, set ? std::string(value, n) : std::string()});
            SetEnvironmentVariableA(name, nullptr);
        }
        // Must come after the variables are cleared. The reset also restarts the numbering, which
        // the tests that expect VQ000001.TMP as their first name rely on.
        VqResetTempDirectory();
    }
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;
    ~TempEnvironment() {
        // A null value removes the variable, so one that was missing before is missing again,
        // while an empty one comes back as empty.
        for (const Saved& s : saved_)
            SetEnvironmentVariableA(s.name, s.set ? s.value.c_str() : nullptr);
        VqResetTempDirectory();
    }

    void Set(const char* name, const std::string& value) {
        SetEnvironmentVariableA(name, value.c_str());
    }

private:
    static constexpr const char* kNames[] = {"TEMP", "TMP"};
    struct Saved {
        // Points at a literal in kNames, so nothing has to be freed.
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// A temporary file stream as documents make them: through the class registry.
std::unique_ptr<VqTempFileStream> MakeTemp() {
    uint16_t version = 0;
    VqObject* made = ClassInfo::CreateObject(ClassKey(VqTempFileStream::kClassId), &version);
    // The registry hands back a plain VqObject pointer; an object of another class gives null here
    // and is reported by the check below. The caller owns the result.
    auto* stream = dynamic_cast<VqTempFileStream*>(made);
    EXPECT_NE(nullptr, stream);
    return std::unique_ptr<VqTempFileStream>(stream);
}

class TempFiles : public ::testing::Test {
protected:
    // Declared before dir_ and so destroyed after it: the directory is emptied and removed first,
    // then the variables are put back. Streams local to a test body are gone before either.
    TempEnvironment environment_;
    ScratchDirectory dir_{"temp"};
};

TEST_F(TempFiles, NamesCountFromOneAndPassOverFilesThatExist) {
    environment_.Set("TMP", dir_.Path());
    auto first = MakeTemp();
    EXPECT_STREQ(dir_.File("VQ000001.TMP").c_str(), first->GetSpec().Path());
    EXPECT_TRUE(FileExists(first->GetSpec().Path()));
    auto second = MakeTemp();
    EXPECT_STREQ(dir_.File("VQ000002.TMP").c_str(), second->GetSpec().Path());
    first.reset();
    second.reset();
    // Both files vanished with their streams; nothing here deletes them by name.
    EXPECT_TRUE(dir_.Names().empty());

    // Another party's file keeps its bytes; so does a directory of that name.
    WriteWholeFile(dir_.File("VQ000001.TMP"), {'k', 'e', 'e', 'p'});
    CreateDirectoryA(dir_.File("VQ000002.TMP").c_str(), nullptr);
    auto third = MakeTemp();
    EXPECT_STREQ(dir_.File("VQ000003.TMP").c_str(), third->GetSpec().Path());
    // Had the third stream opened the existing file, these bytes would show up in the comparison
    // below.
    third->Write("xyz", 3);
    EXPECT_EQ(Bytes({'k', 'e', 'e', 'p'}), ReadWholeFile(dir_.File("VQ000001.TMP")));
    third.reset();
    // ScratchDirectory deletes its entries with DeleteFileA, which does not remove directories, so
    // this one has to go by hand or the scratch directory would stay behind.
    RemoveDirectoryA(dir_.File("VQ000002.TMP").c_str());
}

TEST_F(TempFiles, TheDirectoryIsReadOnceAndGetsOneBackslash) {
    ScratchDirectory other("other");
    environment_.Set("TMP", other.Path());
    // With both variables set, TEMP wins over TMP. Its trailing backslash must not be doubled in
    // the path.
    environment_.Set("TEMP", dir_.Path() + "\\");
    auto first = MakeTemp();
    EXPECT_STREQ(dir_.File("VQ000001.TMP").c_str(), first->GetSpec().Path());
    // Has no effect on the next name, because the directory stays remembered until
    // VqResetTempDirectory is called.
    environment_.Set("TEMP", other.Path());
    auto second = MakeTemp();
    EXPECT_STREQ(dir_.File("VQ000002.TMP").c_str(), second->GetSpec().Path());
    EXPECT_TRUE(other.Names().empty());
}

TEST_F(TempFiles, UnusableDirectoriesRaise) {
    const struct {
        const char* what;
        std::string value;
    } cases[] = {
        {"an empty value", ""},
        {"a directory too long for a name", "C:\\" + std::string(250, 'd')},
    };
    for (const auto& c : cases) {
        environment_.Set("TEMP", c.value);
        // Needed for the second case, since the failure of the first one is remembered as well.
        VqResetTempDirectory();
        VqFileSpec spec;
        EXPECT_THROW(MakeTempFileSpec(spec), VqException) << c.what;
        // Remembered: the same answer without reading again.
        environment_.Set("TEMP", dir_.Path());
        EXPECT_THROW(MakeTempFileSpec(spec), VqException) << c.what;
    }
    // This path is short enough to make a name, so the failure comes from creating the file.
    environment_.Set("TEMP", dir_.File("missing"));
    VqResetTempDirectory();
    VqFileSpec spec;
    try {
        MakeTempFileSpec(spec);
        ADD_FAILURE() << "a missing directory";
    } catch (const VqFileException& e) {
        EXPECT_EQ(0, e.operation);
        // Only a name that is taken moves the search on to the next number; a missing directory
        // ends it with the system's error code.
        EXPECT_EQ(ERROR_PATH_NOT_FOUND, e.code);
    }
}

TEST_F(TempFiles, TheFileGoesWithTheLastStreamOnIt) {
    environment_.Set("TMP", dir_.Path());
    auto stream = MakeTemp();
    std::string path = stream->GetSpec().Path();
    stream->Write("0123456789", 10);
    stream->Seek(4);
    std::unique_ptr<VqTempFileStream> clone(static_cast<VqTempFileStream*>(stream->Clone()));
    ASSERT_NE(nullptr, clone);
    // A clone starts at position 0 although the original stands at 4; the two share the file but
    // not the position.
    EXPECT_EQ(0u, clone->Tell());
    EXPECT_EQ(4u, stream->Tell());
    EXPECT_EQ(10u, clone->Length());
    char read[3];
    clone->Seek(7);
    // The clone has to keep the file alive and readable by itself: from position 7 the three bytes
    // are '7', '8' and '9'.
    stream.reset();
    EXPECT_TRUE(FileExists(path));
    clone->Read(read, 3);
    EXPECT_EQ('9', read[2]);
    // A clone of a clone counts as a holder too, so the file outlives both earlier streams.
    std::unique_ptr<VqTempFileStream> second(static_cast<VqTempFileStream*>(clone->Clone()));
    clone.reset();
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(10u, second->Length());
    second.reset();
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(TempFiles, ReopenKeepsTheFileShared) {
    environment_.Set("TMP", dir_.Path());
    auto stream = MakeTemp();
    std::string path = stream->GetSpec().Path();
    stream->Write("abc", 3);
    // The stream still has its file open, and reopening is refused until CloseFile is called.
    EXPECT_THROW(stream->Reopen(1, 3), VqStreamException);
    // Closing gives up the stream's access but not its hold on the file, which stays on disk until
    // the stream is destroyed.
    stream->CloseFile();
    EXPECT_TRUE(FileExists(path));
    stream->Reopen(1, 3);
    EXPECT_EQ(3u, stream->Length());
    stream->CloseFile();
    // With 0 as the first argument the contents are dropped; with 1, as above, the three bytes
    // were kept.
    stream->Reopen(0, 3);
    EXPECT_EQ(0u, stream->Length());
    stream.reset();
    EXPECT_FALSE(FileExists(path));
}

// A kind-1 document with one test object whose stream is a temporary file stream of n bytes.
Bytes WriteDocumentWithTempStream(VqDocInstance& instance, const Bytes& content,
                                  std::string& originalPath) {
    auto stream = MakeTemp();
    stream->Write(content.data(), static_cast<uint32_t>(content.size()));
    // Copied into the caller's string, because the stream and its file are gone when this function
    // returns.
    originalPath = stream->GetSpec().Path();
    TestObject object;
    object.text = "holder";
    // The stream was declared first and so is destroyed last, after the object and the document
    // that refer to it.
    object.stream.SetObject(stream.get());
    TestDocument document;
    document.AddMember(&object);
    VqMemoryStream out;
    instance.WriteDocument(document, out, 0);
    return Contents(out);
}

TEST_F(TempFiles, ADocumentCarriesATemporaryFileStream) {
    environment_.Set("TMP", dir_.Path());
    VqDocInstance instance;
    Bytes content = Pattern(100 * 1024, 7);
    std::string original;
    Bytes bytes = WriteDocumentWithTempStream(instance, content, original);
    EXPECT_GT(bytes.size(), content.size());
    // The helper's stream has been destroyed, so what is read below can come only from the
    // document's bytes.
    EXPECT_FALSE(FileExists(original));

    VqMemoryStream input;
    Fill(input, bytes);
    std::unique_ptr<VqObject> read(instance.ReadFromStream(input, nullptr));
    auto* document = dynamic_cast<TestDocument*>(read.get());
    ASSERT_NE(nullptr, document);
    auto* object = dynamic_cast<TestObject*>(document->GetMember(0));
    ASSERT_NE(nullptr, object);
    auto* loaded = dynamic_cast<VqTempFileStream*>(object->stream.GetObject());
    ASSERT_NE(nullptr, loaded);
    std::string path = loaded->GetSpec().Path();
    // A result of 0 means that the path begins with the scratch directory followed by VQ; the
    // number is left open.
    EXPECT_EQ(0u, path.find(dir_.File("VQ")));
    EXPECT_TRUE(FileExists(path));
    // Read through a second handle while the loaded stream still holds the file.
    EXPECT_EQ(content, ReadWholeFile(path));
    EXPECT_EQ(0u, loaded->Tell());
    // Destroying the document must reach through its member object to the stream, and with it the
    // file.
    read.reset();
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(dir_.Names().empty());
}

// Counts the names tried through the seam over the file-create call.
size_t gCreateAttempts = 0;
void* CountingCreate(const char* path) {
    ++gCreateAttempts;
    // Passes on to the real call, so files are created as usual and a taken name still fails.
    return VqTempFileSeam::Real().createFile(path);
}
const VqTempFileSeam kCountingSeam{CountingCreate};

// Each temporary file of a document once cost a walk over every name taken before it, so a
// 20 KB document of 2,000 such records took seconds to read.
TEST_F(TempFiles, EachFileOfADocumentCostsAboutOneAttempt) {
    constexpr size_t kFiles = 2000;
    environment_.Set("TMP", dir_.Path());
    VqDocInstance instance;
    Bytes bytes;
    {
        // The block destroys all the streams used for writing before the document is read, so
        // their files are gone by then. The document is declared after the streams and is
        // therefore destroyed before them.
        std::vector<std::unique_ptr<VqTempFileStream>> streams;
        TestDocument document;
        for (size_t i = 0; i < kFiles; ++i) {
            streams.push_back(MakeTemp());
            document.AddMember(streams.back().get());
        }
        VqMemoryStream out;
        instance.WriteDocument(document, out, 0);
        bytes = Contents(out);
    }
    // Under 40,000 bytes for 2,000 streams, so the document is small and its cost lies in making
    // the files.
    EXPECT_LT(bytes.size(), 20 * kFiles);

    VqMemoryStream input;
    Fill(input, bytes);
    gCreateAttempts = 0;
    VqTempFileSeam::Install(&kCountingSeam);
    std::unique_ptr<VqObject> read(instance.ReadFromStream(input, nullptr));
    // Taken out straight after the read, so the count covers that one call.
    VqTempFileSeam::Install(nullptr);
    auto* document = dynamic_cast<TestDocument*>(read.get());
    ASSERT_NE(nullptr, document);
    ASSERT_EQ(kFiles, document->GetMemberCount());
    EXPECT_NE(nullptr, dynamic_cast<VqTempFileStream*>(document->GetMember(kFiles - 1)));
    EXPECT_GE(gCreateAttempts, kFiles);
    // Allows 2,000 + 100 = 2,100 attempts. Starting each search from 1 would take 1 + 2 + ... +
    // 2,000 = 2,001,000.
    EXPECT_LE(gCreateAttempts, kFiles + kFiles / 20);
    read.reset();
    EXPECT_TRUE(dir_.Names().empty());
}

// Names that exist are passed over from where the last search stopped, not from 1.
TEST_F(TempFiles, TheCounterGoesOnFromTheLastNameTaken) {
    environment_.Set("TMP", dir_.Path());
    auto first = MakeTemp();
    EXPECT_STREQ(dir_.File("VQ000001.TMP").c_str(), first->GetSpec().Path());
    first.reset();
    auto second = MakeTemp();
    // VQ000001.TMP is free again, yet the search does not go back to it.
    EXPECT_STREQ(dir_.File("VQ000002.TMP").c_str(), second->GetSpec().Path());
    WriteWholeFile(dir_.File("VQ000003.TMP"), {'x'});
    gCreateAttempts = 0;
    VqTempFileSeam::Install(&kCountingSeam);
    auto third = MakeTemp();
    VqTempFileSeam::Install(nullptr);
    EXPECT_STREQ(dir_.File("VQ000004.TMP").c_str(), third->GetSpec().Path());
    // One attempt fails on VQ000003.TMP, which exists, and the next one takes VQ000004.TMP.
    EXPECT_EQ(2u, gCreateAttempts);
}

// The probe reads the document, prints the new file's path and ends the process without
// destroying anything; the system must still remove the file.
TEST_F(TempFiles, TheFileGoesWhenTheProcessEndsWithoutCleaningUp) {
    environment_.Set("TMP", dir_.Path());
    VqDocInstance instance;
    std::string original;
    Bytes bytes = WriteDocumentWithTempStream(instance, Pattern(100 * 1024, 9), original);
    std::string documentPath = dir_.File("document.vq");
    WriteWholeFile(documentPath, bytes);

    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string probe = self;
    // The probe is expected beside the test program; adding 1 to the position keeps the backslash.
    probe = probe.substr(0, probe.rfind('\\') + 1) + "tempfile_probe.exe";
    ASSERT_TRUE(FileExists(probe)) << probe;

    std::string output;
    const DWORD code =
        testsupport::RunProcess("\"" + probe + "\" \"" + documentPath + "\"", &output, 30000);
    EXPECT_EQ(0u, code) << output;

    // The probe ends the path with a newline. Left in place, it would make FileExists look for a
    // different name and report the file as gone even if it remained.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    EXPECT_EQ(0u, output.find(dir_.File("VQ"))) << output;
    EXPECT_FALSE(FileExists(output)) << output;
    // The document file is all that may remain; dir_ removes it at the end.
    EXPECT_EQ(std::vector<std::string>{"document.vq"}, dir_.Names());
}

} // namespace
