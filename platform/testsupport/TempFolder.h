#pragma once
// Temporary folders for tests. TempFolderTest gives every test a fresh folder
// and points HOME, the XDG folders and the system's folder overrides into it,
// so no test can read or write the machine's real folders; the previous
// values come back in TearDown.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/TestEnvironment.h"

namespace platform::testsupport {

// A fresh folder under the process's temporary root, removed with everything
// in it on destruction.
class ScopedTempFolder {
 public:
  ScopedTempFolder();
  ~ScopedTempFolder();
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

  const std::filesystem::path& Path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

class TempFolderTest : public ::testing::Test {
 protected:
  // Subclasses that override these must call them.
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& Root() const noexcept { return root_; }
  std::filesystem::path Home() const { return root_ / "home"; }
  std::filesystem::path ConfigHome() const { return root_ / "home/.config"; }
  std::filesystem::path DataHome() const { return root_ / "home/.local/share"; }
  std::filesystem::path CacheHome() const { return root_ / "home/.cache"; }
  std::filesystem::path StateHome() const { return root_ / "home/.local/state"; }
  std::filesystem::path RuntimeDir() const { return root_ / "runtime"; }
  std::filesystem::path Documents() const { return root_ / "home/Documents"; }
  std::filesystem::path CommonAppData() const { return root_ / "common-appdata"; }
  std::filesystem::path PublicDocuments() const { return root_ / "public-documents"; }

 private:
  std::optional<ScopedTempFolder> folder_;
  std::filesystem::path root_;
  std::vector<EnvironmentValue> saved_;
};

}  // namespace platform::testsupport
