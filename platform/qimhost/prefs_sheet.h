// The program's preferences sheet, played for the preferences module's tests: it opens a
// temporary copy of the program's resource database, adds the pages that modules ask for with
// (6, 265, 2), records PSM_CHANGED and PSM_UNCHANGED, and applies pages. Pages are destroyed
// before the host closes the module. One sheet per host.
#pragma once

#include "test_host.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qim {

class PrefsSheet {
public:
    // database: the resource database to copy and open (RDBOpen); empty opens none.
    PrefsSheet(TestHost& host, const std::string& database);
    ~PrefsSheet();
    PrefsSheet(const PrefsSheet&) = delete;
    PrefsSheet& operator=(const PrefsSheet&) = delete;

    // Sends PSN_APPLY to the page and answers its DWLP_MSGRESULT.
    LONG_PTR Apply(HWND page);
    void DestroyPages();

    HWND sheet = nullptr;
    std::vector<HWND> pages;
    std::vector<std::vector<uint8_t>> pageRecords; // as sent
    int changed = 0;
    int unchanged = 0;
    bool databaseOpen = false;

private:
    uint32_t AddPage(uint32_t size, void* data);

    TestHost& host_;
    std::string copy_;
};

} // namespace qim
