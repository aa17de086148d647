#include "core/runtime/params/QVDSPParams.h"

#include <cstring>

namespace {

// Copies count entries of entryBytes and zeroes the rest of the table.
template <size_t kEntryBytes>
void FillTable(uint8_t (&table)[kQVFrontendDefsMax][kEntryBytes], uint32_t count, const void* entries) {
  std::memset(table, 0, sizeof(table));
  if (count != 0) std::memcpy(table, entries, count * kEntryBytes);
}

}  // namespace

int CQVDSP_AppFrontend::SetFrontend(platform::messages::WindowId window, uint32_t inputCount,
                                    const void* inputs, uint32_t outputCount, const void* outputs) {
  constexpr auto kMax = static_cast<uint32_t>(kQVFrontendDefsMax);
  if (inputCount > kMax || outputCount > kMax) return 0;
  if ((inputCount != 0 && inputs == nullptr) || (outputCount != 0 && outputs == nullptr)) return 0;
  hFrontendWnd = window;
  qInputDef = static_cast<int32_t>(inputCount);
  FillTable(inputDefs, inputCount, inputs);
  qOutputDef = static_cast<int32_t>(outputCount);
  FillTable(outputDefs, outputCount, outputs);
  return 1;
}
