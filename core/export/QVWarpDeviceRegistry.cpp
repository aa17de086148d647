#include "core/export/QVWarpDeviceRegistry.h"

#include "core/export/QVWarpBoxStub.h"

namespace {

std::mutex g_sharedMutex;
// Never destroyed (only emptied by the release): the library's unload step
// releases it when the process ends, after the statics that the run time
// destroys.
std::unique_ptr<SQVOSS_WarpBox_Communication>& SharedLink() {
  static auto* const link = new std::unique_ptr<SQVOSS_WarpBox_Communication>();
  return *link;
}

}  // namespace

SQVWarpDeviceRegistry::SQVWarpDeviceRegistry() = default;
SQVWarpDeviceRegistry::~SQVWarpDeviceRegistry() = default;

int SQVWarpDeviceRegistry::RegisterCreator(const char* typeName, QVWarpBoxCreator creator) {
  if (typeName == nullptr || typeName[0] == '\0' || creator == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  return creators_.emplace(typeName, creator).second ? 1 : 0;
}

int SQVWarpDeviceRegistry::RegisterCreatorW(const char16_t* typeName, QVWarpBoxCreator creator) {
  if (typeName == nullptr) return 0;
  std::string narrow;
  for (const char16_t* c = typeName; *c != u'\0'; ++c) narrow += static_cast<char>(*c & 0xFF);
  return RegisterCreator(narrow.c_str(), creator);
}

QVWarpBoxCreator SQVWarpDeviceRegistry::FindCreator(const char* typeName) const {
  if (typeName == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = creators_.find(typeName);
  return it == creators_.end() ? nullptr : it->second;
}

std::vector<std::string> SQVWarpDeviceRegistry::CreatorNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const auto& entry : creators_) names.push_back(entry.first);
  return names;
}

SQVOSS_WarpBox_Communication* SQVWarpDeviceRegistry::FindLink(const char* address) const {
  if (address == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = links_.find(address);
  return it == links_.end() ? nullptr : it->second.get();
}

SQVOSS_WarpBox_Communication* SQVWarpDeviceRegistry::GetOrCreateLink(const char* typeName,
                                                                     const char* address) {
  if (typeName == nullptr || address == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto it = links_.find(address); it != links_.end()) return it->second.get();
  const auto creator = creators_.find(typeName);
  if (creator == creators_.end()) return nullptr;
  SQVOSS_WarpBox_Communication* made = nullptr;
  creator->second(&made, address);
  if (made == nullptr) return nullptr;
  links_.emplace(address, std::unique_ptr<SQVOSS_WarpBox_Communication>(made));
  return made;
}

size_t SQVWarpDeviceRegistry::LinkCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return links_.size();
}

void SQVWarpDeviceRegistry::Clear(bool creators) {
  std::lock_guard<std::mutex> lock(mutex_);
  links_.clear();
  if (creators) creators_.clear();
}

SQVWarpDeviceRegistry& QVGetWarpDeviceRegistry() {
  // Never destroyed: a thread abandoned at exit may still look a link up.
  static SQVWarpDeviceRegistry* registry = new SQVWarpDeviceRegistry();
  return *registry;
}

void QVRegisterStdWarpBoxCreators(SQVWarpDeviceRegistry& registry) {
  registry.RegisterCreatorW(u"mips", &SQVOSS_WarpBox_MIPS_Communication::Create);
  registry.RegisterCreatorW(u"pulse", &SQVOSS_WarpBox_PULSE_Communication::Create);
  registry.RegisterCreatorW(u"Warper4K", &SQVOSS_WarpBox_Warper4K_Communication::Create);
  registry.RegisterCreatorW(u"Norxe", &SQVOSS_WarpBox_Norxe_Communication::Create);
  registry.RegisterCreatorW(u"DELTA", &SQVOSS_WarpBox_DELTA_Communication::Create);
  registry.RegisterCreator("hive", &SQVOSS_WarpBox_HIVE_Communication::Create);
}

void QVSetSharedWarpBoxLink(std::unique_ptr<SQVOSS_WarpBox_Communication> link) {
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  SharedLink() = std::move(link);
}

SQVOSS_WarpBox_Communication* QVGetSharedWarpBoxLink() {
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  return SharedLink().get();
}

void QVReleaseSharedWarpBoxLink() {
  std::unique_ptr<SQVOSS_WarpBox_Communication> old;
  {
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    old = std::move(SharedLink());
  }
}
