// Fills the tool's engine table from folioeng.dll's imports.
#pragma once

namespace foliotool {

void InstallEngineImports();

} // namespace foliotool
