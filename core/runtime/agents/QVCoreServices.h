#pragma once
// What entities need of the core state and the environment before those
// exist: the id allocator (the environment's instance counter, from which
// every entity id and every instance number of a "%s_%i" name is drawn) and
// the core's two entity registries (data sets; input, transceiver and
// process agents). The start-up installs its own services; until then a
// process-wide default stands in: one counter and two ready registries.

#include <cstdint>
#include <memory>

struct SQVCoreState;
struct SQVEntityRegistry;

class CQVCoreServices {
 public:
  virtual ~CQVCoreServices() = default;
  // Draws the next number of the core's instance counter (ids and instance
  // numbers alike; the first is 1, and after 2147483647 it continues with
  // 1000). 1 drawn; 0 time-out; -1 aborted; -2 failed.
  virtual int NextInstanceNumber(SQVCoreState* core, int32_t* number, uint32_t timeoutMs) = 0;
  // The core's data-set registry and its registry of input, transceiver and
  // process agents; null when the core has none.
  virtual SQVEntityRegistry* DataSetRegistry(SQVCoreState* core) = 0;
  virtual SQVEntityRegistry* EntityRegistry(SQVCoreState* core) = 0;
};

// Installs the services (null restores the default). Calls in progress keep
// the services they started with.
void QVSetCoreServices(std::shared_ptr<CQVCoreServices> services);
std::shared_ptr<CQVCoreServices> QVGetCoreServices();

// The default: a process-wide counter and two registries that live for the
// rest of the process.
std::shared_ptr<CQVCoreServices> QVNewDefaultCoreServices();

// Shorthands over the installed services.
int QVNextInstanceNumber(SQVCoreState* core, int32_t* number, uint32_t timeoutMs);
SQVEntityRegistry* QVDataSetRegistry(SQVCoreState* core);
SQVEntityRegistry* QVEntityRegistry(SQVCoreState* core);
