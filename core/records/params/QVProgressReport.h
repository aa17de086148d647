#pragma once
// Progress of the long map computations, reported to the GUI data set that
// shows it. The GUI service installs the reporter that writes the steps into
// the data set's control record (request 113 gives its address); until one is
// installed nothing is reported. The computations report only from the
// thread that called them.

#include <cstdint>

class CQVDataSet;

struct SQVProgressRecord {
  // The GUI data set; null: no progress wanted.
  CQVDataSet* pDataSet = nullptr;
  // Index of the control record that shows the progress; negative: none.
  int32_t iTarget = -1;
  // Steps the whole computation is worth.
  int32_t qSteps = 0;
  // Steps the next report adds.
  int32_t qStepsToAdd = 0;
  // Reports a computation in rows splits its steps into (row computations
  // report n of divisor).
  int32_t divisor = 0;
};

// Delivers record.qStepsToAdd steps (and text, when given) to the data set.
// 1 delivered, else 0.
using QVProgressReporter = int (*)(const SQVProgressRecord& record, const char16_t* text);

// Installs the reporter (null removes it) and gives the previous one.
QVProgressReporter QVSetProgressReporter(QVProgressReporter reporter) noexcept;

// Hands the record's pending steps to the installed reporter and, when it
// took them, clears them. 1 delivered; 0 for a null record, a record without
// a data set or target, no pending steps, no reporter, or a refusal.
int QVReportProgress(SQVProgressRecord* record, const char16_t* text) noexcept;

// The integer part of value, moved one step away from zero when the rest
// exceeds tolerance in magnitude: (2.85, 0.8) gives 3, (2.8, 0.8) gives 2,
// (-2.85, 0.8) gives -3. Values beyond the int32 range, and NaN, give 0.
int32_t QVRoundFraction(double value, double tolerance) noexcept;
