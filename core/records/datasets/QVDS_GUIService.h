#pragma once
// The GUI service's data set (named after the GUI service agent): the
// desktop layout, a display value with its array, a state record, and the
// wake-up events of agents that wait for a new desktop layout. Every write
// of the layout (24) sets all registered events; closing or destroying the
// data set sets them once more and then forgets them, so no waiter is left
// waiting on a data set that is gone.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/runtime/base/QVArray.h"
#include "platform/kernel/Event.h"

struct SQVDesktopDisplayEntry {
  int32_t posX = 0;
  int32_t posY = 0;
  int32_t sizeX = 0;
  int32_t sizeY = 0;
  int32_t iIndex = -1;
  int32_t iReserved = 0;
  char16_t wszName[128] = {};
};
static_assert(std::is_trivially_copyable_v<SQVDesktopDisplayEntry>);

// The desktop layout (request 24). Empty: 4, zeros, 4, no displays.
struct SQVGUIDesktopLayout {
  int32_t iFirst = 4;
  int32_t values[6] = {};
  int32_t iSecond = 4;
  CQVArrayT<SQVDesktopDisplayEntry> displays;

  // 1, or 0 when the displays could not be copied (this record unchanged).
  int CopyFrom(const SQVGUIDesktopLayout& other) noexcept;
  void Reset() noexcept;
};

// Request 27: a value and its display array.
struct SQVGUIDisplayValue {
  int64_t iDisplayValue = 0;
  CQVArrayT<SQVDesktopDisplayEntry> displays;
};

// Request 29. Empty: the first word -1.
struct SQVGUIServiceState {
  int32_t iState = -1;
  int32_t values[15] = {};
};
static_assert(sizeof(SQVGUIServiceState) == 64);
static_assert(std::is_trivially_copyable_v<SQVGUIServiceState>);

// Request 227: register (flag non-zero) or unregister an event.
struct SQVWakeEventRequest {
  int32_t bRegister = 1;
  platform::kernel::EventHandle event;
};

class CQVDS_GUIService final : public CQVItemDataSet {
 public:
  SQVGUIDesktopLayout desktop;
  SQVGUIDisplayValue display;
  SQVGUIServiceState state;

  CQVDS_GUIService();
  ~CQVDS_GUIService() override;

  size_t EventCount() const noexcept { return events_.size(); }

 private:
  static const SQVDataSetItemTable& Table();

  int ReadDesktop(void* buffer, CQVAgent* reader);
  int WriteDesktop(void* buffer, CQVAgent* writer);
  int ReadDisplay(void* buffer, CQVAgent* reader);
  int WriteDisplay(void* buffer, CQVAgent* writer);
  int WriteEvent(void* buffer, CQVAgent* writer);

  void SignalEvents() const;
  void ReleaseAll();
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;

  std::vector<platform::kernel::EventHandle> events_;
};
