// Writes the RTF of a text range: font table, colour table and body, from the kit's runs.
#pragma once

#include "pg_rtf_font_lookup.h"
#include "pg_rtf_kit_text.h"
#include "pg_rtf_output.h"

#include <cstdint>
#include <optional>
#include <vector>

class VqStream;

// Progress of a write: (user data, a marker's user value or 0, bytes written, final flag).
using PgRtfWriteProgress = void (*)(void* user, intptr_t value, uint32_t written, int final);

class PgRtfGenerator {
public:
    PgRtfGenerator(PgRtfKitText& text, std::optional<select_pair> range, VqStream& target,
                   PgRtfFontLookup lookup);
    PgRtfGenerator(const PgRtfGenerator&) = delete;
    PgRtfGenerator& operator=(const PgRtfGenerator&) = delete;

    void SetProgressCallback(PgRtfWriteProgress callback, void* user) {
        progress_ = callback;
        progressUser_ = user;
    }
    // The whole document; the kit object stays locked while it runs.
    void WriteDocument();

private:
    // The colours of the runs of the range (after the page colour and white) and the fonts
    // they use. The font table leaves out the kit's fonts that no run of the range uses (a
    // paste that was undone leaves its fonts in the kit's list); the others keep their
    // numbers.
    void CollectRunRecords();
    bool UsesFont(int32_t index) const;
    void WriteFontTable();
    void WriteColorTable();
    void WriteBody();
    void WriteParagraphFormat(const KitPar& previous, const KitPar& next);
    void WriteCharacterFormat(const KitStyle& previous, const KitStyle& next);
    void WriteToggle(uint16_t previous, uint16_t next, int word);
    void WriteTextRun(select_pair run);
    void WriteMarkedText(const text_block& block, const char* bytes, int32_t a, int32_t b);
    // Text of bytes[0, count): paragraph breaks, tabs and the escaped characters as words.
    void WriteTextRange(const char* bytes, int32_t count);
    void WriteHyperlinkRun(select_pair run, const PgRtfHyperlink& link);
    void WriteLinkBlock(const std::string& block, int textWord, int binaryWord);
    void AddColor(const color_value& color);
    int32_t FindColor(const color_value& color) const;
    int32_t ConvertSpacing(int32_t value) const;
    void Word(int index);
    void GrowStyleStack();

    PgRtfKitText& text_;
    std::optional<select_pair> range_;
    std::vector<color_value> colors_;
    std::vector<bool> usedFonts_; // by font index
    PgRtfOutput output_;
    PgRtfFontLookup lookup_;
    PgRtfWriteProgress progress_ = nullptr;
    void* progressUser_ = nullptr;
    std::vector<KitStyle> savedStyles_; // styles saved when a superscript or subscript opened
};
