#include "core/records/params/QVProgressReport.h"

#include <atomic>
#include <cmath>

namespace {

std::atomic<QVProgressReporter> gReporter{nullptr};

}  // namespace

QVProgressReporter QVSetProgressReporter(QVProgressReporter reporter) noexcept {
  return gReporter.exchange(reporter, std::memory_order_acq_rel);
}

int QVReportProgress(SQVProgressRecord* record, const char16_t* text) noexcept {
  if (record == nullptr || record->pDataSet == nullptr || record->iTarget < 0 || record->qStepsToAdd == 0) {
    return 0;
  }
  const QVProgressReporter reporter = gReporter.load(std::memory_order_acquire);
  if (reporter == nullptr || reporter(*record, text) != 1) return 0;
  record->qStepsToAdd = 0;
  return 1;
}

int32_t QVRoundFraction(double value, double tolerance) noexcept {
  if (!(std::fabs(value) < 2147483647.0)) return 0;
  const double whole = std::trunc(value);
  const double rest = value - whole;
  int32_t result = static_cast<int32_t>(whole);
  if (std::fabs(rest) > tolerance) result += value < 0.0 ? -1 : 1;
  return result;
}
