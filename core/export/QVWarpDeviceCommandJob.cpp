#include "core/export/QVWarpDeviceCommandJob.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string_view>

#include "core/export/QVWarpDeviceRegistry.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/pools/QVWorkerPool.h"

namespace {

std::atomic<QVWarpDeviceDispatchProc> g_dispatch{&WarpDeviceDispatch};

constexpr std::string_view kUndefined = "undefined";
constexpr std::array<std::string_view, 5> kCommands = {"activate", "deactivate", "test", "transfer",
                                                       "command"};
constexpr std::array<std::string_view, 6> kFamilies = {"Warper4K", "mips", "pulse", "Norxe", "DELTA", "hive"};

// The word a fixed field holds; a field without NUL ends at its size.
std::string_view FieldText(const char (&field)[kQVWarpDeviceWordLength]) {
  return std::string_view(field, ::strnlen(field, kQVWarpDeviceWordLength));
}

// Leaves a known word as it is and writes "undefined" over any other.
template <size_t N>
void Normalise(char (&field)[kQVWarpDeviceWordLength], const std::array<std::string_view, N>& known) {
  const std::string_view word = FieldText(field);
  if (std::find(known.begin(), known.end(), word) != known.end()) return;
  std::memset(field, 0, kQVWarpDeviceWordLength);
  std::memcpy(field, kUndefined.data(), kUndefined.size());
}

int32_t Refuse(SQVWorkItem* item) {
  item->error = kQVErrParamMissing;
  item->result = 0;
  return 0;
}

}  // namespace

QVWarpDeviceDispatchProc QVSetWarpDeviceDispatchProc(QVWarpDeviceDispatchProc proc) noexcept {
  return g_dispatch.exchange(proc != nullptr ? proc : &WarpDeviceDispatch);
}

int32_t WarpDeviceCommandJob(SQVWorkItem* item) {
  if (item == nullptr) return 0;
  item->done = 1;
  const uint8_t* block = item->parameters.buffer;
  const uint64_t size = item->parameters.count;
  SQVWarpDeviceCommandParam command{};
  if (item->context == nullptr || block == nullptr || size < sizeof(command)) return Refuse(item);
  std::memcpy(&command, block, sizeof(command));
  // The text must lie wholly inside the block and end with its NUL there, so
  // that nothing reads past the block.
  if (command.textLength == 0 || command.textLength > size - sizeof(command)) return Refuse(item);
  const char* text = reinterpret_cast<const char*>(block + sizeof(command));
  if (text[command.textLength - 1] != '\0') return Refuse(item);
  if (FieldText(command.command).empty() || FieldText(command.family).empty()) return Refuse(item);
  Normalise(command.command, kCommands);
  Normalise(command.family, kFamilies);

  const QVWarpDeviceDispatchProc dispatch = g_dispatch.load();
  item->result =
      dispatch(&QVGetWarpDeviceRegistry(), command.family, &command, text, command.value, &item->error);
  return item->result;
}
