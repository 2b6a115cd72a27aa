// The process-wide table of every RTF control word the system knows. The writer takes the
// words it writes by index; the reader looks up each word of its input and calls its handler.
// The indexes are fixed: the writer's output depends on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class PgRtfParser;

using PgRtfWordHandler = void (*)(PgRtfParser& parser);

class PgRtfControlWordTable {
public:
    static constexpr int kCount = 132;

    struct Entry {
        const char* word;         // with its backslash; null in the terminating entry
        int32_t checksum;         // sum of the word's byte codes
        PgRtfWordHandler handler; // null: the word is accepted and has no effect
    };

    // The table: kCount entries and a terminating entry whose word is null. Built on first use
    // (thread-safe), never changed afterwards.
    static const Entry* Get();
    // The word at index 0 .. kCount - 1 (for the writer); null outside that range.
    static const char* WordAt(int index);
    // The handler of a word given with its backslash and without its parameter; null when the
    // word is not in the table (case-sensitive) or has no handler.
    static PgRtfWordHandler FindHandler(std::string_view word);
    // The index of a word, -1 when it is not in the table.
    static int IndexOf(std::string_view word);
};

// Indexes the writer uses.
enum PgRtfWord : int {
    kRtfWordRtf = 0,
    kRtfWordAnsi = 1,
    kRtfWordColorTbl = 5,
    kRtfWordLink = 7,
    kRtfWordLinkInfoTxt = 8,
    kRtfWordLinkInfoBin = 9,
    kRtfWordLinkDescTxt = 10,
    kRtfWordLinkDescBin = 11,
    kRtfWordLinkCRed = 12,
    kRtfWordLinkVRed = 15,
    kRtfWordPar = 20,
    kRtfWordTab = 21,
    kRtfWordFDecor = 22,
    kRtfWordFModern = 23,
    kRtfWordFRoman = 24,
    kRtfWordFScript = 25,
    kRtfWordFSwiss = 26,
    kRtfWordFNil = 29,
    kRtfWordDeff = 30,
    kRtfWordFontTbl = 31,
    kRtfWordF = 32,
    kRtfWordFCharset = 33,
    kRtfWordFPrq = 34,
    kRtfWordB = 49,
    kRtfWordI = 50,
    kRtfWordUl = 51,
    kRtfWordOutl = 52,
    kRtfWordShad = 53,
    kRtfWordUlNone = 54,
    kRtfWordUlDb = 55,
    kRtfWordUlW = 56,
    kRtfWordUlD = 57,
    kRtfWordV = 58,
    kRtfWordStrike = 59,
    kRtfWordSuper = 60,
    kRtfWordSub = 61,
    kRtfWordCaps = 65,
    kRtfWordSCaps = 66,
    kRtfWordCf = 67,
    kRtfWordCb = 68,
    kRtfWordCt = 69,
    kRtfWordFs = 70,
    kRtfWordQl = 71,
    kRtfWordQc = 72,
    kRtfWordQr = 73,
    kRtfWordQj = 74,
    kRtfWordRtlPar = 75,
    kRtfWordLtrPar = 76,
    kRtfWordLi = 77,
    kRtfWordRi = 78,
    kRtfWordFi = 79,
    kRtfWordSl = 80,
    kRtfWordSlMult = 81,
    kRtfWordSb = 82,
    kRtfWordSa = 83,
    kRtfWordRed = 84,
    kRtfWordGreen = 85,
    kRtfWordBlue = 86,
    kRtfWordCsCond = 87,
    kRtfWordCsExt = 88,
    kRtfWordCsLow = 89,
    kRtfWordCsOver = 90,
    kRtfWordCsBox = 91,
    kRtfWordCsRel = 92,
    kRtfWordCsImp = 93,
    kRtfWordIgnorable = 128
};
