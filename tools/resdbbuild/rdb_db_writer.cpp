/*
 * Writes a parsed description into a new database in one pass: the target, then each item with its
 * rules, with commits in between and a final commit and close. The current description line is
 * kept in a variable of rdbWriteDatabase that writeItem updates by reference, so whichever step
 * throws, the catch blocks there can name the line. On a throw, OpenDatabase closes the database,
 * abandoning it, before the error is passed on.
 */
#include "rdb_db_writer.h"

#include "odb_database.h"
#include "odb_error.h"
#include "rdb_records.h"
#include "rdb_res_item.h"

#include <memory>

namespace {

// Items written between intermediate commits: the laundry holds every new object until a
// commit, so large descriptions commit as they go to stay inside the memory budget.
constexpr size_t kItemsPerCommit = 2000;

// Calls release() where unique_ptr would call delete, so a Held object is let go on every way out
// of its scope, a throw included.
struct Released {
    void operator()(COdbPersist* object) const {
        if (object) {
            object->release();
        }
    }
};
template <class T> using Held = std::unique_ptr<T, Released>;

uint32_t checkedSize(size_t size) {
    if (size > 0x7FFFFFFF) {
        RaiseOdbError(12, "data too large");
    }
    return uint32_t(size);
}

void writeTarget(COdbDatabase& db, const std::vector<uint32_t>& values) {
    Held<CVeloTargetInfo> target(new CVeloTargetInfo());
    // The parser accepts 2 to 5 values; fields without a value keep what the constructor gave
    // them.
    for (size_t i = 0; i < values.size() && i < 5; ++i) {
        target->fValues[i] = values[i];
    }
    db.addObject(target.get(), 1, nullptr);
}

// Each object is added to the database before it is linked: the rule before addRule, its data
// before setData. The item itself was added by writeItem.
void writeRule(COdbDatabase& db, CVeloResItem& item, const RdbDescRule& rule) {
    Held<CVeloResRule> stored(new CVeloResRule());
    stored->fTarget[0] = rule.t1;
    stored->fTarget[1] = rule.t2;
    stored->fTarget[2] = rule.t3;
    db.addObject(stored.get(), 1, nullptr);
    item.addRule(stored.get());

    Held<CVeloResData> data(new CVeloResData());
    data->fPart.setData(rule.data.data(), checkedSize(rule.data.size()));
    db.addObject(data.get(), 1, nullptr);
    stored->setData(data.get());
}

void writeItem(COdbDatabase& db, const RdbDescItem& description, int& line) {
    // Set before any work on the item, so that an error in creating or adding it names its own
    // line.
    line = description.line;
    Held<CVeloResItem> item(RdbNewItem(int32_t(description.classId)));
    if (!item) {
        RaiseOdbError(OdbFourCC("prot"), "not a resource kind");
    }
    item->setID(description.id);
    if (description.holdsData) {
        item->setItemData(description.data.data(), checkedSize(description.data.size()));
    }
    db.addObject(item.get(), 1, nullptr);
    for (const RdbDescRule& rule : description.rules) {
        line = rule.line;
        writeRule(db, *item, rule);
    }
}

// Owns the database object: closes (abandoning) and deletes it on the way out.
class OpenDatabase {
public:
    explicit OpenDatabase(const std::string& path) : fDatabase(new COdbDatabase()) {
        fDatabase->setFileName(path.c_str());
        fDatabase->create();
        FailIfError(fDatabase->open(kOdbAccessReadWrite, true));
    }
    ~OpenDatabase() {
        try {
            // An exception must not leave a destructor, least of all while another one is
            // unwinding. This also runs after a successful close(false).
            fDatabase->close(true);
        } catch (...) {
        }
        delete fDatabase;
    }
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;
    COdbDatabase* get() const { return fDatabase; }

private:
    COdbDatabase* fDatabase;
};

} // namespace

// Reads the code from its highest byte down: 0x7E637073 gives '~cps' in quotes, while 12 has a
// zero top byte and comes out as 12.
std::string rdbErrorCodeText(int32_t code) {
    uint32_t v = uint32_t(code);
    std::string chars;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((v >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            return std::to_string(code);
        }
        chars += c;
    }
    return "'" + chars + "'";
}

void rdbWriteDatabase(const RdbDescription& description, const std::string& path) {
    int line = 0;
    try {
        RdbRegisterRecordClasses();
        OpenDatabase database(path);
        // Declared after database, so it is destroyed first, while the database object still
        // exists.
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, database.get());
        if (description.target) {
            line = description.targetLine;
            writeTarget(*database.get(), *description.target);
        }
        uint32_t highest = 0;
        for (size_t i = 0; i < description.items.size(); ++i) {
            const RdbDescItem& item = description.items[i];
            writeItem(*database.get(), item, line);
            highest = std::max(highest, item.id);
            if ((i + 1) % kItemsPerCommit == 0) {
                line = 0;
                database.get()->commit(false, 1, nullptr);
            }
        }
        line = 0;
        // Later writers allocate IDs above every resource id.
        uint32_t next = database.get()->allocateIDs(0);
        // With highest 500 and next 100, 401 IDs are taken, 100 to 500. The UINT32_MAX test keeps
        // highest + 1 from wrapping to 0.
        if (highest >= next && highest < UINT32_MAX) {
            database.get()->allocateIDs(highest + 1 - next);
        }
        database.get()->commit(true, 1, nullptr);
        FailIfError(database.get()->close(false));
    } catch (const OdbError& e) {
        std::string message = "database error " + rdbErrorCodeText(e.code());
        if (e.detail()) {
            message += std::string(" (") + e.detail() + ")";
        }
        throw RdbWriteError(line, e.code(), message);
    } catch (const std::bad_alloc&) {
        throw RdbWriteError(line, 12, "database error 12 (out of memory)");
    }
}
