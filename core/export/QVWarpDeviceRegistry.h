#pragma once
// The two warp-device registries of the core: the creator registry, an
// ordered map from a device-type name to the function that makes a link of
// that family, and the link registry, an ordered map from a device address to
// the link made for it. The library initialisation creates both and registers
// the standard creators; the warp-device code looks an address up and, when
// absent, makes a link through the creator of its type. Both are emptied when
// the library is released, and so is the shared warp-device link.
//
// Safe to use from any thread.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SQVOSS_WarpBox_Communication;

// Stores a newly allocated link of its class for the address in *out and
// returns out.
using QVWarpBoxCreator = SQVOSS_WarpBox_Communication** (*)(SQVOSS_WarpBox_Communication** out,
                                                            const char* deviceAddress);

class SQVWarpDeviceRegistry {
 public:
  SQVWarpDeviceRegistry();
  ~SQVWarpDeviceRegistry();
  SQVWarpDeviceRegistry(const SQVWarpDeviceRegistry&) = delete;
  SQVWarpDeviceRegistry& operator=(const SQVWarpDeviceRegistry&) = delete;

  // 1 registered; 0 when the name is already there (the first creator
  // stays), or for an empty name or a null creator.
  int RegisterCreator(const char* typeName, QVWarpBoxCreator creator);
  // The wide name is narrowed character by character (each character's low
  // byte), as the standard registration does.
  int RegisterCreatorW(const char16_t* typeName, QVWarpBoxCreator creator);
  QVWarpBoxCreator FindCreator(const char* typeName) const;
  // In the map's order.
  std::vector<std::string> CreatorNames() const;

  // The link made for an address; null when there is none.
  SQVOSS_WarpBox_Communication* FindLink(const char* address) const;
  // The link for the address, made through the creator of typeName when
  // there is none yet; null when the type is unknown or the creator fails.
  SQVOSS_WarpBox_Communication* GetOrCreateLink(const char* typeName, const char* address);
  size_t LinkCount() const;

  // Frees every link; with creators also forgets the creators.
  void Clear(bool creators);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, QVWarpBoxCreator> creators_;
  std::map<std::string, std::unique_ptr<SQVOSS_WarpBox_Communication>> links_;
};

// The core's registry.
SQVWarpDeviceRegistry& QVGetWarpDeviceRegistry();
// Registers "mips", "pulse", "Warper4K", "Norxe", "DELTA" (wide, narrowed)
// and "hive" (narrow).
void QVRegisterStdWarpBoxCreators(SQVWarpDeviceRegistry& registry);

// The shared warp-device link the warp-device code keeps; the registry's
// release frees it.
void QVSetSharedWarpBoxLink(std::unique_ptr<SQVOSS_WarpBox_Communication> link);
SQVOSS_WarpBox_Communication* QVGetSharedWarpBoxLink();
void QVReleaseSharedWarpBoxLink();
