// The built-in system libraries beyond "coredll": each registers its exports once, the
// first time a library is looked up by name.
#pragma once

namespace platform {

// Registers the exports of every built-in library (once; later calls do nothing).
void InstallBuiltInLibraries();

}  // namespace platform
