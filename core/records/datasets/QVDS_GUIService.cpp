#include "core/records/datasets/QVDS_GUIService.h"

#include <algorithm>

#include "core/records/datasets/QVRequestCodes.h"

int SQVGUIDesktopLayout::CopyFrom(const SQVGUIDesktopLayout& other) noexcept {
  if (&other == this) return 1;
  if (displays.CopyFrom(other.displays) != 1) return 0;
  iFirst = other.iFirst;
  std::copy(std::begin(other.values), std::end(other.values), std::begin(values));
  iSecond = other.iSecond;
  return 1;
}

void SQVGUIDesktopLayout::Reset() noexcept {
  iFirst = 4;
  std::fill(std::begin(values), std::end(values), 0);
  iSecond = 4;
  displays.Release();
}

CQVDS_GUIService::CQVDS_GUIService() : CQVItemDataSet(kQVDSTypeGUIService, Table()) {}

CQVDS_GUIService::~CQVDS_GUIService() { ReleaseAll(); }

const SQVDataSetItemTable& CQVDS_GUIService::Table() {
  static const SQVGUIServiceState kEmptyState{};
  using C = CQVDS_GUIService;
  static const SQVDataSetItem rows[] = {
      QVItemReader<&C::ReadDesktop>(kQVReqDesktop),
      QVItemWriter<&C::WriteDesktop>(kQVReqDesktop),
      QVItemAddress<&C::desktop>(kQVReqDesktopPtr),
      QVItemReader<&C::ReadDisplay>(kQVReqDisplayValue),
      QVItemWriter<&C::WriteDisplay>(kQVReqDisplayValue),
      QVItemAddress<&C::display>(kQVReqDisplayValuePtr),
      QVItemValue<&C::state>(kQVReqServiceState, kQVItemReadWrite, &kEmptyState),
      QVItemChangeMask(),
      QVItemWriter<&C::WriteEvent>(kQVReqWakeEvent).NullWrite(EQVItemNull::kRefuse),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_GUIService::ReadDesktop(void* buffer, CQVAgent*) {
  return static_cast<SQVGUIDesktopLayout*>(buffer)->CopyFrom(desktop) == 1 ? 1 : -1;
}

int CQVDS_GUIService::WriteDesktop(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    desktop.Reset();
  } else if (desktop.CopyFrom(*static_cast<const SQVGUIDesktopLayout*>(buffer)) != 1) {
    return -1;
  }
  SignalEvents();
  return 1;
}

int CQVDS_GUIService::ReadDisplay(void* buffer, CQVAgent*) {
  auto* out = static_cast<SQVGUIDisplayValue*>(buffer);
  if (out->displays.CopyFrom(display.displays) != 1) return -1;
  out->iDisplayValue = display.iDisplayValue;
  return 1;
}

int CQVDS_GUIService::WriteDisplay(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    display.iDisplayValue = 0;
    display.displays.Release();
    return 1;
  }
  const auto* in = static_cast<const SQVGUIDisplayValue*>(buffer);
  if (display.displays.CopyFrom(in->displays) != 1) return -1;
  display.iDisplayValue = in->iDisplayValue;
  return 1;
}

int CQVDS_GUIService::WriteEvent(void* buffer, CQVAgent*) {
  const auto* request = static_cast<const SQVWakeEventRequest*>(buffer);
  const auto known = std::find(events_.begin(), events_.end(), request->event);
  if (request->bRegister != 0) {
    if (!request->event || known != events_.end()) return 0;
    events_.push_back(request->event);  // a failed growth throws: -1, nothing changed
    return 1;
  }
  if (!request->event || known == events_.end()) return 0;
  events_.erase(known);
  return 1;
}

void CQVDS_GUIService::SignalEvents() const {
  for (const auto& e : events_) e->Set();
}

void CQVDS_GUIService::ReleaseAll() {
  SignalEvents();
  events_.clear();
  desktop.Reset();
  display.iDisplayValue = 0;
  display.displays.Release();
  state = SQVGUIServiceState{};
  fChanged = 0;
}

int CQVDS_GUIService::OnCloseItems(uint32_t) {
  ReleaseAll();
  return 1;
}

int CQVDS_GUIService::OnDestroyItems() {
  ReleaseAll();
  return 1;
}
