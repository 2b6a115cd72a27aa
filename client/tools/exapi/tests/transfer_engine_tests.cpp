// The file-transfer engine in-process: start packets, downloads into the download directory and
// the spool, resumes, cancelling, refusals of hostile names and of unchosen uploads.
#include "exapi_fixture.h"

#include "exapi_tool.h"
#include "file_transfer.h"
#include "builtins.h"
#include "client_objects.h"
#include "kezcore.h"
#include "session_services.h"
#include "start_packet.h"
#include "test_support.h"
#include "transfer_codec.h"
#include "transfer_engine.h"
#include "transfer_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace exapitest;
using namespace kezcore_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Packs two characters into a message number, the first in the high byte: 'f', 't' gives 0x6674.
// The casts keep a character above 127 from being sign-extended over the other byte.
constexpr int Token(char a, char b) {
    return static_cast<uint8_t>(a) << 8 | static_cast<uint8_t>(b);
}

// The spy is a plain function registered without a context, so it records into a global; SetUp
// empties it, and tests clear it again before a step whose notifications they compare.
std::vector<int> g_notifications;

intptr_t FileSpy(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    // The low 16 bits of the message are the notification number; the upper half is dropped, so
    // that the tests can compare plain numbers.
    g_notifications.push_back(static_cast<int>(message & 0xFFFF));
    *status = 0;
    return 0;
}

// Two upper-case digits for each byte without separators, the form of the log's RAW lines: 'x',
// 'h' becomes 7868.
std::string Hex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

Bytes Of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty content also
// proves that the file exists. Binary mode keeps \r\n as it was written.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A start packet; reply of two bytes or none; terminated false leaves out the 0x90.
Bytes Start(bool formB, uint8_t flags, uint32_t length, const std::string& name,
            const std::string& reply = "", bool terminated = true, bool marked = false,
            uint8_t letter = 'I') {
    // Form A has 19 bytes before the name, form B 20: its extra letter at index 1 moves the fields
    // after it up by one, which shift accounts for.
    Bytes packet(formB ? 20 : 19, 0);
    const size_t shift = formB ? 1 : 0;
    packet[0] = flags;
    if (formB)
        packet[1] = letter;
    // The length has three bytes, lowest first: 0x030201 is stored as 01 02 03. Anything above 24
    // bits is cut off.
    packet[1 + shift] = static_cast<uint8_t>(length);
    packet[2 + shift] = static_cast<uint8_t>(length >> 8);
    packet[3 + shift] = static_cast<uint8_t>(length >> 16);
    // These three bytes are what the parser reports as marked; the engine then strips the 32-byte
    // header from the file.
    if (marked) {
        packet[5 + shift] = 0xF7;
        packet[6 + shift] = 0x87;
        packet[7 + shift] = 0x01;
    }
    packet.insert(packet.end(), name.begin(), name.end());
    if (terminated)
        packet.push_back(0x90);
    packet.insert(packet.end(), reply.begin(), reply.end());
    // Without a reply a single byte follows the 0x90, one too few to be taken for a two-byte
    // reply.
    if (reply.empty())
        packet.push_back(0);
    return packet;
}

class TransferTest : public ExapiTest {
protected:
    // The base fixture runs first because folder_ comes from it. The engine reads the download
    // directory from the record 0x1402000E, which is stored here with its ending zero, hence the
    // size + 1. A test can move the downloads by writing the same record again.
    void SetUp() override {
        ExapiTest::SetUp();
        downloads_ = folder_ + "\\downloads";
        CreateDirectoryA(downloads_.c_str(), nullptr);
        ASSERT_NE(IDB_Put(1, 0x1402000E, downloads_.c_str(),
                          static_cast<uint16_t>(downloads_.size() + 1), 0, 0),
                  0);
        g_notifications.clear();
        ASSERT_TRUE(RegisterToolHandler(TOOL_KIND_FILE, TOOL_ID_FILE, FileSpy, nullptr, 0));
    }
    // The spy and a chooser that a test may have set are taken off before the base fixture ends
    // the tool, so that neither reaches into the next test.
    void TearDown() override {
        UnregisterToolHandler(TOOL_KIND_FILE, TOOL_ID_FILE, FileSpy);
        kezcore::SetFileChooser(nullptr);
        ExapiTest::TearDown();
    }
    // Broadcasts the packet with its token as the message number and passes the address and size
    // of the bytes. It returns the status that the handlers set, not the result of the call. A
    // status of 1 means that the packet was taken, which holds for refused packets too.
    int32_t Send(int token, const Bytes& data) {
        int32_t status = 0;
        const intptr_t args[2] = {reinterpret_cast<intptr_t>(data.data()),
                                  static_cast<intptr_t>(data.size())};
        SendToolMessageV(TOOL_KIND_PACKET, TOOL_ID_BROADCAST, token, &status, 2, args);
        return status;
    }
    // A data packet: the coded bytes and the end byte.
    int32_t Data(int token, const Bytes& plain) {
        // The bytes are coded with compression, so the lengths in start packets count the plain
        // bytes and not what travels. A packet that must reach the decoder as written, such as a
        // stray '[', has to go through Send instead, because Encode would escape it.
        Bytes coded = transfer::Encode(plain.data(), plain.size(), true);
        coded.push_back(transfer::kPacketEnd);
        return Send(token, coded);
    }
    // The packets sent out since the mark, as hex without their "RAW " prefix of four characters.
    // Take the mark before the step under test, or answers to earlier packets are compared as
    // well.
    std::vector<std::string> Raw(size_t mark) const {
        std::vector<std::string> lines;
        for (const std::string& line : LogLinesSince(mark, "RAW "))
            lines.push_back(line.substr(4));
        return lines;
    }
    std::string downloads_;
};

TEST(StartPacketParse, FormsRepliesAndLimits) {
    StartPacket start;
    const Bytes a = Start(false, 0x20, 0x030201, "name.txt", "ZQ", true, true);
    ASSERT_TRUE(ParseStartPacket(a.data(), a.size(), false, &start));
    EXPECT_EQ(start.flags, 0x20);
    EXPECT_EQ(start.length, 0x030201u);
    EXPECT_TRUE(start.marked);
    EXPECT_EQ(start.name, "name.txt");
    EXPECT_TRUE(start.hasReply);
    EXPECT_EQ(start.reply[0], 'Z');
    EXPECT_EQ(start.reply[1], 'Q');
    // The same start object is parsed into again, so the checks on marked and hasReply also show
    // that nothing is left over from the packet before, which had both set.
    const Bytes b = Start(true, 0x80, 7, "pic.bmp", "", true, false, 'P');
    ASSERT_TRUE(ParseStartPacket(b.data(), b.size(), true, &start));
    EXPECT_EQ(start.letter, 'P');
    EXPECT_EQ(start.length, 7u);
    EXPECT_FALSE(start.marked);
    EXPECT_FALSE(start.hasReply);
    EXPECT_EQ(start.name, "pic.bmp");
    // Names of at most 87 (88) bytes, their 0x90 within the packet.
    const Bytes longestA = Start(false, 0, 1, std::string(87, 'n'));
    EXPECT_TRUE(ParseStartPacket(longestA.data(), longestA.size(), false, &start));
    const Bytes longName = Start(false, 0, 1, std::string(88, 'n'));
    EXPECT_FALSE(ParseStartPacket(longName.data(), longName.size(), false, &start));
    const Bytes longestB = Start(true, 0, 1, std::string(88, 'n'));
    EXPECT_TRUE(ParseStartPacket(longestB.data(), longestB.size(), true, &start));
    const Bytes longNameB = Start(true, 0, 1, std::string(89, 'n'));
    EXPECT_FALSE(ParseStartPacket(longNameB.data(), longNameB.size(), true, &start));
    Bytes cut = Start(false, 0, 1, "abc");
    // Takes off the closing 0 and the 0x90, so the name runs to the end of the packet without its
    // terminator. The next check passes a size of 19, which is the header of form A with no name
    // at all.
    cut.resize(cut.size() - 2);
    EXPECT_FALSE(ParseStartPacket(cut.data(), cut.size(), false, &start));
    EXPECT_FALSE(ParseStartPacket(a.data(), 19, false, &start));
    // A reply needs both its bytes inside the packet.
    Bytes half = Start(false, 0, 1, "abc", "Z");
    // The single 'Z' does not spoil the packet: it is accepted, just without a reply.
    EXPECT_TRUE(ParseStartPacket(half.data(), half.size(), false, &start));
    EXPECT_FALSE(start.hasReply);
}

TEST_F(TransferTest, BothStartFormsDownloadWithAndWithoutACompletionReply) {
    struct Case {
        bool formB;
        std::string reply;
        std::string name;
    };
    const Case cases[] = {
        {false, "", "a.txt"}, {false, "OK", "b.txt"}, {true, "", "c.txt"}, {true, "DN", "d.txt"}};
    uint32_t fileId = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = LogLineCount();
        g_notifications.clear();
        // 16 bytes of text and 40 'z' make 56. The bracket and the line end have to be escaped and
        // the run of 'z' is compressed, so one download goes through the whole coding.
        const std::string content = "hello, [world]\r\n" + std::string(40, 'z');
        // With the flags 0x20 the folder in the name is dropped and the file lands directly in the
        // download directory; the tests that keep a folder use 0x40.
        EXPECT_EQ(Send(Token(c.formB ? 'T' : 'f', 't'),
                       Start(c.formB, 0x20, static_cast<uint32_t>(content.size()),
                             "folder\\" + c.name, c.reply)),
                  1);
        EXPECT_TRUE(TransferRunning());
        EXPECT_EQ(Data(Token('8', 'F'), Of(content.substr(0, 10))), 1);
        // '9', 'F' carries the last data of a file and ends the transfer; '7', 'F' and '8', 'F'
        // leave it running while more bytes are due.
        EXPECT_EQ(Data(Token('9', 'F'), Of(content.substr(10))), 1);
        EXPECT_FALSE(TransferRunning());
        EXPECT_EQ(ReadAll(downloads_ + "\\" + c.name), content);
        std::vector<std::string> expected = {"7847", "7847"};
        // The two reply bytes of the start packet are sent back unchanged once the file is
        // complete, after the two 7847 answers.
        if (!c.reply.empty())
            expected.push_back(Hex(Of(c.reply)));
        EXPECT_EQ(Raw(mark), expected);
        // The pair 16, 27 comes twice, as there are two data packets. A completed transfer ends
        // with 12, a refused or cancelled one with 13.
        EXPECT_EQ(g_notifications, (std::vector<int>{17, 16, 27, 16, 27, 12}));
        ++fileId;
    }
    // A name that exists gets another.
    const size_t mark = LogLineCount();
    // This relies on the loop above having left a.txt in the directory. The last report still
    // gives the name from the packet, not the new one.
    Send(Token('f', 't'), Start(false, 0, 2, "a.txt"));
    Data(Token('9', 'F'), Of("hi"));
    EXPECT_EQ(ReadAll(downloads_ + "\\a(2).txt"), "hi");
    EXPECT_EQ(Reports(mark),
              (std::vector<std::string>{"2 a.txt was renamed to a(2).txt due to filename conflict.",
                                        "2 a.txt has been transferred."}));
}

TEST_F(TransferTest, HostileOrBrokenStartPacketsAreRefused) {
    struct Case {
        const char* what;
        Bytes packet;
    };
    // The names with folders carry the flags 0x40, since the packet's folder is used then and
    // could lead out of the download directory. Windows reserves device names in each folder and
    // with an extension too, so sub\lpt1.txt must be refused like CON. The last packet, at 12
    // bytes, is shorter than the header.
    const std::vector<Case> cases = {
        {"parent folder", Start(false, 0x40, 5, "..\\x")},
        {"drive", Start(false, 0x40, 5, "C:\\x")},
        {"parent inside", Start(false, 0x40, 5, "a\\..\\..\\x")},
        {"device", Start(false, 0, 5, "CON")},
        {"device with folder", Start(false, 0x40, 5, "sub\\lpt1.txt")},
        {"dot", Start(false, 0, 5, "..")},
        {"wildcard", Start(false, 0, 5, "*.txt")},
        {"no 0x90", Start(false, 0, 5, "x.txt", "", false)},
        {"too short", Bytes(12, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mark = LogLineCount();
        g_notifications.clear();
        // The status is 1 although the packet is refused. The refusal shows in the answer 7841FF
        // and the notification 13, and no transfer is left running.
        EXPECT_EQ(Send(Token('f', 't'), c.packet), 1);
        EXPECT_FALSE(TransferRunning());
        EXPECT_EQ(Raw(mark), (std::vector<std::string>{"7841FF"}));
        EXPECT_EQ(g_notifications, (std::vector<int>{13}));
    }
    // Both names with parent folders resolve to x beside the download directory, which is where a
    // missed check would put the file.
    EXPECT_FALSE(Exists(folder_ + "\\x"));
    EXPECT_FALSE(Exists(downloads_ + "\\x"));
    // A path that would reach MAX_PATH is refused too.
    std::string deep = downloads_;
    // Seven characters a step end the loop at 230 to 236, short enough for CreateDirectoryA, whose
    // limit is 248. The packet's folder and name add 52 more, so the full path passes the 260 of
    // MAX_PATH.
    while (deep.size() < 230) {
        deep += "\\deeper";
        CreateDirectoryA(deep.c_str(), nullptr);
    }
    ASSERT_NE(IDB_Put(1, 0x1402000E, deep.c_str(), static_cast<uint16_t>(deep.size() + 1), 0, 0),
              0);
    size_t mark = LogLineCount();
    Send(Token('f', 't'), Start(false, 0x40, 5, "folder\\" + std::string(40, 'n') + ".txt"));
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{"7841FF"}));
    // Points the record back at the normal directory; otherwise the accepted download below would
    // also go to the deep folder.
    ASSERT_NE(IDB_Put(1, 0x1402000E, downloads_.c_str(),
                      static_cast<uint16_t>(downloads_.size() + 1), 0, 0),
              0);
    // A folder of the packet inside the download directory is taken.
    Send(Token('f', 't'), Start(false, 0x40, 2, "sub\\in.txt"));
    Data(Token('9', 'F'), Of("ok"));
    EXPECT_EQ(ReadAll(downloads_ + "\\sub\\in.txt"), "ok");
}

TEST_F(TransferTest, DataOutsideATransferTooMuchOrTooLittleIsRefused) {
    size_t mark = LogLineCount();
    EXPECT_EQ(Data(Token('7', 'F'), Of("stray")), 1);
    EXPECT_EQ(Reports(mark),
              (std::vector<std::string>{"2 No File Transfer in Progress, Rejecting Packet..."}));

    mark = LogLineCount();
    Send(Token('f', 't'), Start(false, 0, 3, "long.txt"));
    // Five bytes for a declared length of 3: the transfer is cancelled at once and does not wait
    // for a last packet.
    Data(Token('7', 'F'), Of("hello"));
    EXPECT_FALSE(TransferRunning());
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{"7847", "7841FF"}));

    mark = LogLineCount();
    Send(Token('f', 't'), Start(false, 0, 10, "short.txt"));
    // The opposite case: '9', 'F' ends the file at 5 of 10 bytes. The answer is the same 7841FF as
    // for too much data.
    Data(Token('9', 'F'), Of("hello"));
    EXPECT_FALSE(TransferRunning());
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{"7847", "7841FF"}));

    // A repeat with nothing written before it cancels.
    mark = LogLineCount();
    Send(Token('f', 't'), Start(false, 0, 10, "repeat.txt"));
    // Sent raw, because Data would escape the '['. The 13 is the end byte, so the repeat is the
    // first thing decoded and has no two bytes to take back.
    Send(Token('7', 'F'), Bytes{'[', 13});
    EXPECT_FALSE(TransferRunning());
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{"7847", "7841FF"}));
    // What a damaged transfer wrote is removed.
    for (const char* name : {"long.txt", "short.txt", "repeat.txt"})
        EXPECT_FALSE(Exists(downloads_ + "\\" + name)) << name;
}

TEST_F(TransferTest, AMarkedFileLosesItsHeader) {
    // The declared length of 36 counts the 32 header bytes, although just 4 reach the file. A
    // check of the length has to use the bytes received, not the size on disk.
    const std::string content = std::string(32, 'h') + "body";
    Send(Token('f', 't'),
         Start(false, 0, static_cast<uint32_t>(content.size()), "marked.bin", "", true, true));
    Data(Token('9', 'F'), Of(content));
    EXPECT_EQ(ReadAll(downloads_ + "\\marked.bin"), "body");
}

TEST_F(TransferTest, ASpooledDownloadResumesAfterARestart) {
    const std::string content = std::string(3000, 'r') + "middle" + std::string(20000, 's');
    // The bytes 0 to 3 name the spool file, here 00001234.spl, and come back in the answer
    // together with the next four. The size at the end has its high byte first, unlike the start
    // packet's length: 23006 is 59 DE.
    Bytes request = {0, 0, 0x12, 0x34, 0, 0, 0, 9, 0, 0, 0, 0, 'p', 'i', 'c', '.', 'g', 'i', 'f'};
    request[10] = static_cast<uint8_t>(content.size() >> 8);
    request[11] = static_cast<uint8_t>(content.size());
    size_t mark = LogLineCount();
    EXPECT_EQ(Send(Token('c', 't'), request), 1);
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{"746B000012340000000900000001"}));
    Send(Token('f', 't'), Start(false, 0, static_cast<uint32_t>(content.size()), "pic.gif"));
    // The first cut falls inside "middle", after "mid", so a byte lost or doubled at a packet
    // border would show in the comparison. After the second packet 8003 bytes have arrived.
    Data(Token('7', 'F'), Of(content.substr(0, 3003)));
    Data(Token('7', 'F'), Of(content.substr(3003, 5000)));
    // The client ends in the middle; its next run is asked to go on.
    kezexapi::End();
    ASSERT_EQ(kezexapi::Init(nullptr, nullptr, GetModuleHandleA(nullptr), nullptr, &record_), 0);
    prompts_->answers().push_back(IDYES);
    mark = LogLineCount();
    Send(Token('c', 't'), request);
    const auto boxes = prompts_->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Download Manager");
    EXPECT_NE(boxes[0].text.find("already started downloading"), std::string::npos);
    // A resumed request is answered with 656B and a 3 at its end, a fresh one with 746B and a 1.
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{"656B000012340000000900000003"}));
    // The start packet repeats the full size, but the data goes on at byte 8003. Starting the file
    // again would lose those bytes and leave the transfer short.
    Send(Token('f', 't'), Start(false, 0, static_cast<uint32_t>(content.size()), "pic.gif"));
    Data(Token('9', 'F'), Of(content.substr(8003)));
    EXPECT_EQ(ReadAll(SpoolDirectory() + "\\00001234.spl"), content);
    // A finished spool file stays on disk, so the test removes its own.
    DeleteFileA((SpoolDirectory() + "\\00001234.spl").c_str());
}

TEST_F(TransferTest, ALostConnectionCancelsWithoutAskingAndForgetsTheSpoolRecord) {
    // The request may end without a name, unlike the one in the test before. Its size is 0x1000,
    // again with the high byte first.
    Bytes request = {0, 0, 0x43, 0x21, 0, 0, 0, 1, 0, 0, 0x10, 0};
    Send(Token('c', 't'), request);
    Send(Token('f', 't'), Start(false, 0, 0x1000, "x.gif"));
    Data(Token('7', 'F'), Of("part"));
    ASSERT_TRUE(Exists(SpoolDirectory() + "\\00004321.spl"));
    // Marked and cleared after the data packet, so the checks below see just what the lost
    // connection, message 19, sets off.
    const size_t mark = LogLineCount();
    g_notifications.clear();
    int32_t status = 0;
    SendToolMessageV(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 19, &status, 0, nullptr);
    EXPECT_FALSE(TransferRunning());
    EXPECT_TRUE(prompts_->Boxes().empty());
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{"7841FF"}));
    EXPECT_EQ(g_notifications, (std::vector<int>{13}));
    const uint16_t spool = IDB_OpenDatabase(997, "spool.lst", 0);
    // The record and the partial file have to go together: with a record left behind, the next
    // request would be taken for a download to resume.
    EXPECT_FALSE(IDB_Exists(spool, 0x4321));
    EXPECT_FALSE(Exists(SpoolDirectory() + "\\00004321.spl"));
    // A new request for it starts afresh.
    const size_t again = LogLineCount();
    Send(Token('c', 't'), request);
    EXPECT_EQ(Raw(again), (std::vector<std::string>{"746B000043210000000100000001"}));
}

std::string g_chosen;
// Plays the user's choice: writes the path into the caller's buffer and returns 1 for chosen. The
// chooser has no context argument, so the path comes from a global that must be set before the
// packet that opens it.
int ChooseTestFile(HWND, const char*, char* path) {
    std::strcpy(path, g_chosen.c_str());
    return 1;
}

TEST_F(TransferTest, OnlyTheChosenFileIsSentWithoutAsking) {
    const std::string file = folder_ + "\\send.txt";
    // The temporary stream is closed at the end of the statement, so the 12 bytes are on disk
    // before a packet asks for them.
    std::ofstream(file, std::ios::binary) << "AAAAA\rsecret";
    const Bytes offer = Of(file);
    // Not chosen: the user is asked; No answers 0xFF.
    prompts_->answers().push_back(IDNO);
    size_t mark = LogLineCount();
    Send(Token('d', 't'), offer);
    ASSERT_EQ(prompts_->Boxes().size(), 1u);
    EXPECT_NE(prompts_->Boxes()[0].text.find(file), std::string::npos);
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{"FF"}));
    mark = LogLineCount();
    prompts_->answers().push_back(IDNO);
    // The flag 0x80 turns the start packet into a request to send the named file. The No given to
    // the offer does not settle this request: it asks again and needs its own answer in the queue.
    Send(Token('f', 't'), Start(false, 0x80, 12, file));
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{"784BFF"}));

    // Chosen through the frame: answered with its size, then sent.
    g_chosen = file;
    const kezcore::FileChooserSeam chooser = {ChooseTestFile};
    kezcore::SetFileChooser(&chooser);
    prompts_->calls().clear();
    mark = LogLineCount();
    // 'h', 't' opens the chooser, and its answer gives the file's name without the folder. That
    // one choice then covers both the offer, answered with the size 12 as 0000000C, and the
    // request itself.
    Send(Token('h', 't'), {});
    Send(Token('d', 't'), offer);
    Send(Token('f', 't'), Start(false, 0x80, 12, file));
    EXPECT_TRUE(prompts_->Boxes().empty());
    const Bytes coded =
        transfer::Encode(reinterpret_cast<const uint8_t*>("AAAAA\rsecret"), 12, true);
    // The data packet is 7865, the coded bytes and the end byte 0D. The coding gives 41 04 5B for
    // the five 'A' and 5D 58 for the carriage return, followed by the plain letters.
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{Hex(Of("xhsend.txt")), "0000000C",
                                                   "7865" + Hex(coded) + "0D"}));
    Send(Token('X', 'f'), {});
    EXPECT_FALSE(TransferRunning());
}

TEST_F(TransferTest, TheInstallsRequestAsksTheServiceForItsFile) {
    const uint8_t request[12] = {0x0D, 0x0C, 0x0B, 0x0A, 0x11, 0x22, 0x33, 0x44, 0x10, 0, 0, 0};
    const size_t mark = LogLineCount();
    int32_t status = 0;
    // The handler is called directly, without the message system. The temporary vector lives until
    // the end of the full expression, so its pointer is valid for the whole call.
    EXPECT_EQ(
        TransferServiceHandler(
            19, &status, 0, std::vector<intptr_t>{reinterpret_cast<intptr_t>(request), 333}.data()),
        1);
    // The second four bytes of the request come first and in their order, 11223344. The first four
    // follow reversed, because they hold a number with its low byte first: 0D 0C 0B 0A is
    // 0A0B0C0D.
    EXPECT_EQ(Raw(mark), (std::vector<std::string>{"746B112233440A0B0C0D00000001"}));
    EXPECT_EQ(g_notifications, (std::vector<int>{28}));
}

// ---- The download manager, the guest checks and the status lines ----

LRESULT CALLBACK TestFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(window, nullptr, message, wParam, lParam);
}

// An MDI frame and client in the library's block, so that kezcore's forms can open.
class ManagerTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        // Window classes last for the whole process and a second registration would fail, so the
        // static initialiser does it once for the tests that follow as well.
        static const bool registered = [] {
            WNDCLASSA kind = {};
            kind.lpfnWndProc = TestFrameProc;
            kind.hInstance = GetModuleHandleA(nullptr);
            kind.lpszClassName = "ExapiTestFrame";
            RegisterClassA(&kind);
            kind.lpfnWndProc = DefMDIChildProcA;
            kind.lpszClassName = "Kez Child";
            RegisterClassA(&kind);
            return true;
        }();
        (void)registered;
        frame_ = CreateWindowExA(0, "ExapiTestFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        // The MDIClient class expects this structure as its creation parameter, even when its
        // fields stay zero.
        CLIENTCREATESTRUCT create = {};
        client_ = CreateWindowExA(0, "MDIClient", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 780, 560,
                                  frame_, nullptr, GetModuleHandleA(nullptr), &create);
        ASSERT_NE(client_, nullptr);
        SharedInfoBlock* block = kezcore::ClientBlock();
        block->clientWindow = client_;
        // The 10 bytes are the nine characters of the class name and its ending zero.
        std::memcpy(block->childClass, "Kez Child", 10);
    }
    // The order matters: forms are closed while their client window still exists, then the block
    // lets go of it, and then the frame is destroyed along with the client. The name kind and the
    // clock are reset because tests change them outside the fixture.
    void TearDown() override {
        kezcore::SetScreenNameKind(kezcore::ScreenNameKind::Registered);
        kezcore::SetSessionClock(nullptr);
        for (uint32_t value : Opened(0))
            kezcore::CloseFormOfValue(value);
        kezcore::ClientBlock()->clientWindow = nullptr;
        DestroyWindow(frame_);
        TransferTest::TearDown();
    }
    // A download-manager atom (kind 2, id 7).
    AtomAnswer ManagerAtom(int number) {
        // The handler receives the structure as its six arguments, so the fields must keep the
        // size and order of six intptr_t. Result and status are both kept, as callers check the
        // status.
        AtomArgs args = {0, 0, 0, 0, 0, 0x55};
        AtomAnswer answer = {};
        answer.result = SendToolMessageV(TOOL_KIND_ATOM, 7, number, &answer.status, 6,
                                         reinterpret_cast<const intptr_t*>(&args));
        return answer;
    }
    // A download-service request (kind 1, id 7) with one argument.
    intptr_t Request(int number, intptr_t argument = 0) {
        int32_t status = 0;
        // Returns the result of the call, unlike Send, which returns the status; 0 is a refusal
        // here and 1 an acceptance.
        return SendToolMessageV(TOOL_KIND_MESSAGE, 7, number, &status, 1, &argument);
    }
    // The form values of the download managers opened since the mark, still open.
    std::vector<uint32_t> Opened(size_t mark) const {
        std::vector<uint32_t> values;
        for (const std::string& line : LogLinesSince(mark, "FORM open ")) {
            // "FORM open " has 10 characters and the ending 9, so a shorter line cannot match; the
            // size check also keeps the subtraction from wrapping. The value between them is
            // decimal, and stoul stops at the space after it.
            if (line.size() < 19 || line.compare(line.size() - 9, 9, " 00201211") != 0)
                continue;
            const auto value = static_cast<uint32_t>(std::stoul(line.substr(10)));
            if (kezcore::FormOfValue(value) != 0)
                values.push_back(value);
        }
        return values;
    }
    HWND frame_ = nullptr;
    HWND client_ = nullptr;
};

TEST_F(ManagerTest, TheDownloadManagerOpensForRegisteredScreenNamesOnly) {
    const std::string refusal =
        "Sorry, this feature can only be used by registered screen names (not Guest or New User).";
    for (const auto kind : {kezcore::ScreenNameKind::Guest, kezcore::ScreenNameKind::NewUser}) {
        kezcore::SetScreenNameKind(kind);
        prompts_->calls().clear();
        const size_t mark = LogLineCount();
        const AtomAnswer answer = ManagerAtom(11);
        // The atom counts as handled even when the feature is refused, so the box and the missing
        // form are what tell the two outcomes apart.
        EXPECT_EQ(answer.status, 1);
        const auto boxes = prompts_->Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, refusal);
        EXPECT_EQ(boxes[0].caption, "Download Manager");
        EXPECT_TRUE(LogLinesSince(mark, "FORM open ").empty());
    }
    kezcore::SetScreenNameKind(kezcore::ScreenNameKind::Registered);
    prompts_->calls().clear();
    const size_t mark = LogLineCount();
    EXPECT_EQ(ManagerAtom(11).status, 1);
    EXPECT_TRUE(prompts_->Boxes().empty());
    const auto opened = Opened(mark);
    ASSERT_EQ(opened.size(), 1u);
    HWND window = kezcore::FormWindow(kezcore::FormOfValue(opened[0]));
    ASSERT_NE(window, nullptr);
    // The style bit is read because the frame itself is never shown: IsWindowVisible also looks at
    // the parents and would be false for each form here.
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE);
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ(title, "Download Manager");
}

TEST_F(ManagerTest, AtomTwentyOpensTheManagerOnceAndAgainAfterItClosed) {
    size_t mark = LogLineCount();
    EXPECT_EQ(ManagerAtom(20).status, 1);
    const auto first = Opened(mark);
    ASSERT_EQ(first.size(), 1u);
    // Open already: shown and activated, not opened twice.
    mark = LogLineCount();
    EXPECT_EQ(ManagerAtom(20).status, 1);
    EXPECT_TRUE(LogLinesSince(mark, "FORM open ").empty());
    EXPECT_EQ(SendMessageA(client_, WM_MDIGETACTIVE, 0, 0),
              reinterpret_cast<LRESULT>(kezcore::FormWindow(kezcore::FormOfValue(first[0]))));
    // Closed by the user: the next atom opens a new one.
    ASSERT_TRUE(kezcore::CloseFormOfValue(first[0]));
    mark = LogLineCount();
    EXPECT_EQ(ManagerAtom(20).status, 1);
    const auto second = Opened(mark);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
    // Even a guest may see the one that the service opens.
    kezcore::SetScreenNameKind(kezcore::ScreenNameKind::Guest);
    // The second form is still open at this point, so the call shows it again; atom 11 would have
    // put up the refusal for a guest.
    EXPECT_EQ(ManagerAtom(20).status, 1);
    EXPECT_TRUE(prompts_->Boxes().empty());
}

TEST_F(ManagerTest, GuestsCannotPrepareStatusWindowDownloads) {
    const std::string refusal = "Sorry, this feature is not available when signed on as a Guest.";
    struct Case {
        kezcore::ScreenNameKind kind;
        bool refused;
    };
    const Case cases[] = {{kezcore::ScreenNameKind::Guest, true},
                          {kezcore::ScreenNameKind::NewUser, false},
                          {kezcore::ScreenNameKind::Registered, false},
                          {static_cast<kezcore::ScreenNameKind>(7), true}}; // unknown: a guest
    for (const Case& c : cases) {
        for (int number : {9, 12}) {
            SCOPED_TRACE(number);
            kezcore::SetScreenNameKind(c.kind);
            // Cleared before each request, or a true left by an accepted one would hide that the
            // next did not set it.
            transfer_engine::State().statusWindow = false;
            prompts_->calls().clear();
            EXPECT_EQ(Request(number), c.refused ? 0 : 1);
            EXPECT_EQ(transfer_engine::State().statusWindow, !c.refused);
            const auto boxes = prompts_->Boxes();
            if (c.refused) {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text, refusal);
                EXPECT_EQ(boxes[0].caption, "File Transfer");
            } else {
                EXPECT_TRUE(boxes.empty());
            }
        }
    }
    // 8 and 11 ask nobody.
    kezcore::SetScreenNameKind(kezcore::ScreenNameKind::Guest);
    prompts_->calls().clear();
    EXPECT_EQ(Request(8), 1);
    EXPECT_EQ(Request(11), 1);
    EXPECT_TRUE(prompts_->Boxes().empty());
}

TEST_F(ManagerTest, StatusLinesCarryTheClockFromItsTwelfthCharacter) {
    const SYSTEMTIME moment = {2026, 12, 4, 17, 17, 22, 47, 0};
    kezcore::SetSessionClock(&moment);
    char clock[kezcore::kClockTextSize] = {};
    int32_t status = 0;
    // Written with kez:: because the fixture's own Send would be found first. The result 24 is the
    // length of the text without its ending zero.
    EXPECT_EQ(kez::Send(1, 34, 19, &status, clock), 24);
    EXPECT_STREQ(clock, "Thu Dec 17 17:22:47 2026");
    const SYSTEMTIME early = {2027, 1, 5, 8, 3, 4, 5, 0};
    kezcore::SetSessionClock(&early);
    // A one-digit day is padded with a space, so the time starts at the same place on each date.
    kez::Send(1, 34, 19, &status, clock);
    EXPECT_STREQ(clock, "Fri Jan  8 03:04:05 2027");

    kezcore::SetSessionClock(&moment);
    const size_t mark = LogLineCount();
    Data(Token('7', 'F'), Of("stray"));
    // "Thu Dec 17 " has 11 characters, so the text from the twelfth on is the time and the year:
    // 17:22:47 2026.
    EXPECT_EQ(LogLinesSince(mark, "PROGRESS 2101776 "),
              (std::vector<std::string>{"PROGRESS 2101776 2 -1 No File Transfer in Progress, "
                                        "Rejecting Packet... (17:22:47 2026)\x7f"}));
}

} // namespace
