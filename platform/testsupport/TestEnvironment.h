#pragma once
// The environment every test program runs in: no display, offscreen Qt, and
// HOME / XDG folders and the system's folder overrides (NUVEXA_COMMON_APPDATA,
// NUVEXA_PUBLIC_DOCUMENTS) inside a temporary root owned by the test process.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::testsupport {

// Root folder of this test process; removed when the process ends normally.
const std::filesystem::path& ProcessTempRoot();

// Sets the process-wide variables (called once by the shared test main).
void PrepareProcessEnvironment();

struct EnvironmentValue {
  std::string name;
  std::optional<std::string> value;  // nullopt: unset
};

// Creates the HOME, XDG and system override folders below `root` and points
// their variables at them, XDG_RUNTIME_DIR private to the owner as the XDG
// rules want it. Gives the variables' previous values, to put them back.
std::vector<EnvironmentValue> PointFolderVariablesInto(const std::filesystem::path& root);

}  // namespace platform::testsupport
