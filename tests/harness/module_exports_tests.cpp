// Every DLL of the project exports exactly the names its .def file lists: the linker would
// otherwise export every symbol of a module that names none.
#include "pe_exports.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Module {
    std::string dll;
    std::string def;
};

std::vector<Module> ReadManifest() {
    std::vector<Module> modules;
    std::ifstream in(FOLIO_DLL_MANIFEST);
    std::string line;
    while (std::getline(in, line)) {
        const size_t bar = line.find('|');
        if (bar != std::string::npos)
            modules.push_back({"Z:" + line.substr(0, bar), "Z:" + line.substr(bar + 1)});
    }
    return modules;
}

// The names a .def file exports; entries marked NONAME export an ordinal only.
std::set<std::string> DefNames(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    bool exports = false;
    while (std::getline(in, line)) {
        const std::string text = line.substr(0, line.find(';'));
        std::istringstream words(text);
        std::string first;
        if (!(words >> first))
            continue;
        if (first == "EXPORTS") {
            exports = true;
            continue;
        }
        if (first == "LIBRARY" || !exports)
            continue;
        bool noname = false;
        for (std::string word; words >> word;)
            noname = noname || word == "NONAME";
        if (!noname)
            names.insert(first.substr(0, first.find('=')));
    }
    return names;
}

// The names in a module's export table, read from its image without running it.
std::set<std::string> ExportedNames(const std::string& path) {
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!module)
        return {"<cannot load " + path + ">"};
    std::set<std::string> names = ModuleExportNames(module);
    FreeLibrary(module);
    return names;
}

TEST(ModuleExports, EveryDllExportsExactlyItsDefNames) {
    const std::vector<Module> modules = ReadManifest();
    ASSERT_FALSE(modules.empty()) << FOLIO_DLL_MANIFEST;
    bool sawEngine = false;
    for (const Module& module : modules) {
        sawEngine = sawEngine || module.dll.find("folioeng.dll") != std::string::npos;
        EXPECT_EQ(ExportedNames(module.dll), DefNames(module.def)) << module.dll;
    }
    EXPECT_TRUE(sawEngine);
}

} // namespace
