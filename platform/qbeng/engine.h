// The browser engine stand-in (qbengx32.dll). It has no network: it shows local files and a
// built-in home page, hands every other downloaded file to the host's helper, and keeps its own
// back and forward list per view. Loads run on messages posted to the view window, so a load
// reports to the host in steps, as a download would. User-interface thread only.
#pragma once

#include "qbeng_contract.h"

namespace qbeng {

BrowserEngine* CreateEngine(HelperCallback helper);

} // namespace qbeng
