// resdbbuild DESCRIPTION OUTPUT: checks the description, then writes the database. Every
// failure prints "file:line: message" and exits with 1 leaving no OUTPUT: the database is
// written under a temporary name in OUTPUT's folder and renamed only once it is complete.
#include "rdb_db_writer.h"
#include "rdb_description.h"

#include "odb_memory.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The builder holds a whole description's objects between commits; it runs alone, so the
// budget can be far above a client's.
constexpr int32_t kBuilderMemoryLimit = 256 * 1024 * 1024;

void removeFile(const std::string& path) {
    DeleteFileA(path.c_str());
}

// Removes the temporary database with its journal, and any earlier OUTPUT, which would
// otherwise pass for the result of this run.
int fail(const std::string& temp, const std::string& output, const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    removeFile(temp);
    removeFile(temp + ".jnl");
    removeFile(output);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: resdbbuild DESCRIPTION OUTPUT\n");
        return 1;
    }
    const std::string descriptionPath = argv[1], output = argv[2];
    const std::string temp = output + ".building-" + std::to_string(GetCurrentProcessId());
    std::ifstream in(descriptionPath, std::ios::binary);
    if (!in) {
        return fail(temp, output, descriptionPath + ":0: cannot read the description");
    }
    std::stringstream text;
    text << in.rdbuf();
    RdbDescription description;
    try {
        description = parseDescription(text.str(), descriptionPath, rdbDefaultFileReader());
    } catch (const RdbDescriptionError& e) {
        return fail(temp, output, e.what());
    }
    gOdbMemoryLimit = kBuilderMemoryLimit;
    try {
        rdbWriteDatabase(description, temp);
    } catch (const RdbWriteError& e) {
        return fail(temp, output,
                    descriptionPath + ":" + std::to_string(e.line()) + ": " + e.what());
    }
    if (!MoveFileExA(temp.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return fail(temp, output,
                    descriptionPath + ":0: cannot write '" + output + "' (error " +
                        std::to_string(GetLastError()) + ")");
    }
    return 0;
}
