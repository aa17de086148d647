#pragma once
// The environment every test program runs in: no display, offscreen Qt, and
// HOME / XDG folders and the system's folder overrides (NUVEXA_COMMON_APPDATA,
// NUVEXA_PUBLIC_DOCUMENTS) inside a temporary root owned by the test process.

#include <filesystem>

namespace platform::testsupport {

// Root folder of this test process; removed when the process ends normally.
const std::filesystem::path& ProcessTempRoot();

// Sets the process-wide variables (called once by the shared test main).
void PrepareProcessEnvironment();

}  // namespace platform::testsupport
