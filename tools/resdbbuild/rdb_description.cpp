/*
 * Turns description text into a list of items with their payload bytes and rules. Parser splits
 * the whole text into lines of tokens, then handles one directive per line; a menu payload also
 * consumes the lines below it. An item stays open in current_, gathering rule lines, until the
 * next kind line or the end of the text closes it through finishItem. Errors found while parsing
 * go through fail, which reports line_, so line_ has to follow the line being handled.
 */
#include "rdb_description.h"

#include "rdb_menu_stream.h"
#include "rdb_res_file.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

// The order is part of the result: rdbKindClass answers 31 plus the position, so string is 31,
// menu 38 and accel 42. Its loop bound must match the number of names.
const char* const kKinds[] = {"string",       "bitmap", "gizmo", "artwork", "icon",  "fontdesc",
                              "buttonscheme", "menu",   "gif",   "dialog",  "value", "accel"};

// quoted keeps a string apart from a bare word of the same text: as a payload, hex in quotes is
// three characters of text, while the bare word starts a list of bytes.
struct Token {
    std::string text;
    bool quoted = false;
};

class Parser {
public:
    Parser(const std::string& file, const RdbFileReader& reader) : file_(file), reader_(reader) {
        auto slash = file.find_last_of("/\\");
        // The folder keeps its slash, so paths can be appended directly: data/a.txt gives data/.
        // Without a slash it is empty.
        folder_ = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    }

    RdbDescription run(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        // All lines are split before any is interpreted, so menuPayload can read ahead. An
        // unterminated string near the end is therefore reported before an unknown kind near the
        // top.
        while (std::getline(in, raw)) {
            ++line_;
            lines_.push_back(tokenize(raw));
        }
        for (index_ = 0; index_ < lines_.size(); ++index_) {
            // Computed from index_ rather than counted, because menuPayload moves index_ on to the
            // end line of its menu.
            line_ = int(index_) + 1;
            directive(lines_[index_]);
        }
        // The last item has no kind line after it to close it.
        finishItem();
        return std::move(result_);
    }

private:
    [[noreturn]] void fail(const std::string& message) {
        throw RdbDescriptionError(file_, line_, message);
    }

    std::vector<Token> tokenize(const std::string& raw) {
        std::vector<Token> tokens;
        size_t i = 0;
        while (i < raw.size()) {
            char c = raw[i];
            // Skipping the CR lets files with CRLF line ends parse like those with LF.
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                Token t{"", true};
                ++i;
                for (;;) {
                    if (i >= raw.size()) {
                        fail("unterminated string");
                    }
                    char d = raw[i++];
                    if (d == '"') {
                        break;
                    }
                    if (d != '\\') {
                        t.text += d;
                        continue;
                    }
                    if (i >= raw.size()) {
                        fail("unterminated string");
                    }
                    char e = raw[i++];
                    if (e == 'n') {
                        t.text += '\n';
                    } else if (e == 't') {
                        t.text += '\t';
                    } else if (e == '\\' || e == '"') {
                        t.text += e;
                    } else if (e == 'x' && i + 1 < raw.size() && isxdigit(uint8_t(raw[i])) &&
                               isxdigit(uint8_t(raw[i + 1]))) {
                        // Exactly two hex digits belong to the escape: \x412 gives the character A
                        // followed by the digit 2.
                        t.text += char(std::stoi(raw.substr(i, 2), nullptr, 16));
                        i += 2;
                    } else {
                        fail("bad escape in string");
                    }
                }
                tokens.push_back(t);
            } else {
                size_t start = i;
                // A quote or # ends a bare word even without a blank before it, so hex"41" is two
                // tokens.
                while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '\r' &&
                       raw[i] != '"' && raw[i] != '#') {
                    ++i;
                }
                tokens.push_back({raw.substr(start, i - start), false});
            }
        }
        return tokens;
    }

    uint32_t number(const Token& t) {
        if (t.quoted || t.text.empty()) {
            fail("number expected");
        }
        try {
            size_t used = 0;
            // Base 0 accepts 0x for hex and reads a leading 0 as octal: 0x10 is 16 and 010 is 8.
            // used must reach the end of the word, so 12abc is refused; -1 wraps to a huge value
            // and is refused as too large.
            unsigned long long v = std::stoull(t.text, &used, 0);
            if (used != t.text.size() || v > UINT32_MAX) {
                fail("bad number '" + t.text + "'");
            }
            return uint32_t(v);
        } catch (const std::logic_error&) {
            // The invalid_argument and out_of_range that stoull throws are both logic_errors.
            fail("bad number '" + t.text + "'");
        }
    }

    void directive(const std::vector<Token>& tokens) {
        if (tokens.empty()) {
            return;
        }
        const std::string& head = tokens[0].text;
        if (tokens[0].quoted) {
            fail("directive expected");
        }
        // A target line does not close the open item, so rules after it still belong to that item.
        if (head == "target") {
            if (result_.target) {
                fail("a second target");
            }
            if (tokens.size() < 3 || tokens.size() > 6) {
                fail("target takes 2 to 5 values");
            }
            std::vector<uint32_t> values;
            for (size_t i = 1; i < tokens.size(); ++i) {
                values.push_back(number(tokens[i]));
            }
            result_.target = values;
            result_.targetLine = line_;
            return;
        }
        if (head == "rule") {
            // An item whose kind line carried a payload takes no rules.
            if (!current_ || current_->holdsData) {
                fail("rule outside an item with rules");
            }
            if (tokens.size() < 5) {
                fail("rule takes three targets and a payload");
            }
            // line_ is stored before payload runs, because a menu payload moves line_ to its last
            // line.
            RdbDescRule rule{number(tokens[1]), number(tokens[2]), number(tokens[3]), {}, line_};
            rule.data = payload(tokens, 4);
            current_->rules.push_back(std::move(rule));
            return;
        }
        uint32_t classId = rdbKindClass(head);
        if (classId == 0) {
            fail("unknown kind '" + head + "'");
        }
        // The previous item is checked and stored before the new line is examined, so its error is
        // reported first.
        finishItem();
        if (tokens.size() < 2) {
            fail("item id expected");
        }
        RdbDescItem item;
        item.classId = classId;
        item.id = number(tokens[1]);
        item.line = line_;
        if (item.id == 0) {
            fail("id 0");
        }
        // Ids are unique per kind: string 5 and bitmap 5 may stand together, a second string 5 may
        // not.
        if (!seen_.insert({classId, item.id}).second) {
            fail("duplicate " + head + " " + std::to_string(item.id));
        }
        // With a kind and an id alone, the item stays without data and needs at least one rule
        // before finishItem.
        if (tokens.size() > 2) {
            item.holdsData = true;
            item.data = payload(tokens, 2);
        }
        current_ = std::move(item);
    }

    void finishItem() {
        if (!current_) {
            return;
        }
        if (!current_->holdsData && current_->rules.empty()) {
            // By now line_ is on the next kind line or the last line of the text; the error
            // belongs to the line that opened the item.
            line_ = current_->line;
            fail("an item with neither data nor rules");
        }
        result_.items.push_back(std::move(*current_));
        // A moved-from optional still holds a value; without the reset the item would count as
        // open and be stored again.
        current_.reset();
    }

    std::vector<uint8_t> readFile(const Token& t) {
        if (!t.quoted) {
            fail("quoted path expected");
        }
        std::string path = t.text;
        // A leading slash or backslash, or a colon as second character (a drive letter), makes a
        // path absolute. Other paths are taken from the description's folder, not the current
        // directory.
        bool absolute = !path.empty() &&
                        (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
        auto bytes = reader_(absolute ? path : folder_ + path);
        if (!bytes) {
            fail("cannot read '" + path + "'");
        }
        return *bytes;
    }

    // Appends v with its lowest byte first: 0x12345678 becomes 78 56 34 12.
    static void put32(std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    }

    // Builds the bytes for the payload form at tokens[at]: at is 2 on a kind line and 4 on a rule
    // line. Since fail throws, no partial payload reaches an item.
    std::vector<uint8_t> payload(const std::vector<Token>& tokens, size_t at) {
        const Token& form = tokens[at];
        // n counts the form word itself and must account for the rest of the line, so stray tokens
        // are refused.
        auto expectCount = [&](size_t n) {
            if (tokens.size() != at + n) {
                fail("wrong number of tokens for payload");
            }
        };
        std::vector<uint8_t> out;
        if (form.quoted) {
            expectCount(1);
            out.assign(form.text.begin(), form.text.end());
            // The terminating 0 is part of the data: the string ab gives 3 bytes.
            out.push_back(0);
        } else if (form.text == "hex") {
            expectCount(2);
            std::istringstream in(tokens[at + 1].text);
            std::string byte;
            // Bytes are separated by white space inside a single token, so more than one needs
            // quotes. "01 FF" gives two bytes, "01FF" is refused, and an empty string gives none.
            while (in >> byte) {
                if (byte.size() != 2 || !isxdigit(uint8_t(byte[0])) ||
                    !isxdigit(uint8_t(byte[1]))) {
                    fail("bad hex byte '" + byte + "'");
                }
                out.push_back(uint8_t(std::stoi(byte, nullptr, 16)));
            }
        } else if (form.text == "file") {
            expectCount(2);
            out = readFile(tokens[at + 1]);
        } else if (form.text == "bmp") {
            expectCount(2);
            out = readFile(tokens[at + 1]);
            // The 14 bytes of the file header are cut off below, so the payload starts at the
            // bitmap info header, which takes at least 40 bytes.
            if (out.size() < 14 + 40 || out[0] != 'B' || out[1] != 'M') {
                fail("not a .bmp file");
            }
            out.erase(out.begin(), out.begin() + 14);
        } else if (form.text == "words") {
            if (tokens.size() < at + 2) {
                fail("words takes a count");
            }
            uint32_t n = number(tokens[at + 1]);
            // On a kind line, words 3 followed by three numbers makes 2 + 2 + 3 = 7 tokens. The
            // count is only a check and is not written to the payload.
            expectCount(2 + size_t(n));
            for (uint32_t i = 0; i < n; ++i) {
                put32(out, number(tokens[at + 2 + i]));
            }
        } else if (form.text == "accels") {
            std::vector<uint32_t> fields;
            uint32_t count = 0;
            size_t i = at + 1;
            std::vector<uint8_t> records;
            while (i < tokens.size()) {
                if (tokens.size() - i < 3) {
                    fail("accels records take FVIRT KEY CMD");
                }
                uint32_t fVirt = number(tokens[i]), key = number(tokens[i + 1]),
                         cmd = number(tokens[i + 2]);
                if (fVirt > 0xFF || key > 0xFFFF || cmd > 0xFFFF) {
                    fail("accelerator field out of range");
                }
                // Six bytes per record, with key and command low byte first: 1 0x41 300 becomes 01
                // 00 41 00 2C 01.
                records.insert(records.end(), {uint8_t(fVirt), 0, uint8_t(key), uint8_t(key >> 8),
                                               uint8_t(cmd), uint8_t(cmd >> 8)});
                ++count;
                i += 3;
                if (i < tokens.size()) {
                    // The semicolon must stand between blanks, as the tokenizer does not split it
                    // from a number. One after the last record is accepted, because the loop then
                    // simply ends.
                    if (tokens[i].quoted || tokens[i].text != ";") {
                        fail("';' expected between accelerators");
                    }
                    ++i;
                }
            }
            if (count == 0) {
                fail("accels needs at least one record");
            }
            // The count precedes the records but is known only after the loop, hence the separate
            // buffer.
            put32(out, count);
            out.insert(out.end(), records.begin(), records.end());
        } else if (form.text == "res") {
            expectCount(4);
            std::vector<uint8_t> file = readFile(tokens[at + 1]);
            RdbResName type = resName(tokens[at + 2]), name = resName(tokens[at + 3]);
            try {
                out = rdbFindResource(file, type, name);
            } catch (const RdbResFileError& e) {
                fail(std::string(e.what()) + " in '" + tokens[at + 1].text + "'");
            }
        } else if (form.text == "menu") {
            expectCount(1);
            out = menuPayload();
        } else {
            fail("unknown payload form '" + form.text + "'");
        }
        return out;
    }

    RdbResName resName(const Token& t) {
        RdbResName n;
        // Quotes decide between name and number: "1" is a resource named 1, a bare 1 is the
        // number.
        if (t.quoted) {
            if (t.text.empty()) {
                fail("empty resource name");
            }
            n.isOrdinal = false;
            n.name = t.text;
            return n;
        }
        uint32_t v = number(t);
        if (v > 0xFFFF) {
            fail("resource number out of range");
        }
        n.ordinal = uint16_t(v);
        return n;
    }

    // The menu stream built from the lines after the current one, up to the end that closes
    // the bar; leaves index_ on that line.
    std::vector<uint8_t> menuPayload() {
        // Kept so that a menu never closed is reported where it began, not at the end of the text.
        const int menuLine = line_;
        RdbMenuStreamWriter writer;
        writer.bar();
        // The bar itself is level 1, so popups can nest one level less than kMaxMenuDepth.
        int depth = 1;
        while (depth > 0) {
            if (++index_ >= lines_.size()) {
                line_ = menuLine;
                fail("menu without the end that closes its bar");
            }
            line_ = int(index_) + 1;
            const std::vector<Token>& t = lines_[index_];
            if (t.empty()) {
                continue;
            }
            // A quoted first token becomes an empty word, which matches no keyword and ends in the
            // error below.
            const std::string word = t[0].quoted ? "" : t[0].text;
            try {
                if (word == "popup" && t.size() == 2 && t[1].quoted) {
                    if (++depth > kMaxMenuDepth) {
                        fail("menu nested deeper than " + std::to_string(kMaxMenuDepth));
                    }
                    writer.popup(0, t[1].text);
                } else if (word == "item" && (t.size() == 3 || t.size() == 4) && t[2].quoted) {
                    uint32_t flags = t.size() == 4 ? number(t[3]) : 0;
                    // The kind of entry follows from the line's keyword, so the flags may not
                    // contradict it; a popup has to be opened by a popup line.
                    if (flags & (kMenuFlagPopup | kMenuFlagBitmap | kMenuFlagOwnerDraw)) {
                        fail("menu item flags may not say popup, bitmap or owner-draw");
                    }
                    writer.item(number(t[1]), flags, t[2].text);
                } else if (word == "separator" && t.size() == 1) {
                    writer.separator();
                } else if (word == "end" && t.size() == 1) {
                    writer.end();
                    // Each end closes the innermost open popup; the one that brings depth to 0
                    // closes the bar and ends the loop.
                    --depth;
                } else {
                    fail("popup \"text\", item ID \"text\" [FLAGS], separator or end expected");
                }
            } catch (const std::length_error&) {
                fail("menu text too long");
            }
        }
        return writer.bytes();
    }

    std::string file_;
    std::string folder_;
    // Only a reference: the caller's reader must outlive the parser, which it does within
    // parseDescription.
    const RdbFileReader& reader_;
    std::vector<std::vector<Token>> lines_;
    size_t index_ = 0;
    int line_ = 0;
    RdbDescription result_;
    std::optional<RdbDescItem> current_;
    std::set<std::pair<uint32_t, uint32_t>> seen_;
};

} // namespace

uint32_t rdbKindClass(const std::string& kind) {
    for (uint32_t i = 0; i < 12; ++i) {
        if (kind == kKinds[i]) {
            return 31 + i;
        }
    }
    // No kind has class 0, so directive can take 0 as unknown.
    return 0;
}

RdbFileReader rdbDefaultFileReader() {
    return [](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            // A file that cannot be opened gives no value, which readFile reports as an error; an
            // empty file gives an empty vector and is accepted there.
            return std::nullopt;
        }
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
}

RdbDescription parseDescription(const std::string& text, const std::string& file,
                                const RdbFileReader& reader) {
    // A new Parser for each call, because run moves its result out and leaves lines and ids
    // behind.
    return Parser(file, reader).run(text);
}
