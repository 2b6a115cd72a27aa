// resdbbuild DESCRIPTION OUTPUT: checks the description, then writes the database.
#include "rdb_description.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: resdbbuild DESCRIPTION OUTPUT\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s:0: cannot read the description\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        parseDescription(text.str(), argv[1], rdbDefaultFileReader());
    } catch (const RdbDescriptionError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // TODO(resdbbuild-write): create the database through the kit, add the target, the items
    // (setID before add), the rules and data objects, commit and close. Until then no output
    // file is made and the run fails.
    std::fprintf(stderr, "%s:0: writing resource databases is not built yet\n", argv[1]);
    return 1;
}
