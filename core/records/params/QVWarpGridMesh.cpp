#include "core/records/params/QVWarpGridMesh.h"

#include <atomic>
#include <new>

namespace {

std::atomic<FQVMakeWarpGridMesh> g_maker{nullptr};

}  // namespace

FQVMakeWarpGridMesh QVSetWarpGridMeshMaker(FQVMakeWarpGridMesh maker) noexcept {
  return g_maker.exchange(maker);
}

std::unique_ptr<SQVWarpGridMesh> QVMakeWarpGridMesh() noexcept {
  if (const FQVMakeWarpGridMesh maker = g_maker.load()) return maker();
  return std::unique_ptr<SQVWarpGridMesh>(new (std::nothrow) CQVWarpGridMeshStandIn());
}
