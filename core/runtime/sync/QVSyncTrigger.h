#pragma once
// Software frame-sync trigger: fires at a fixed rate on the performance
// counter. The pacing thread of a player starts it at the playback rate and
// calls WaitNext once per frame; WaitNext sleeps until the next period
// boundary of the grid laid down at Start and reports the periods the caller
// missed when it fell behind.
//
// The base class is a trigger that cannot run; CQVHWS_SyncTrigger_QPC is the
// working one. Results: 1 success, 0 refused, -1 failed; the error code (an
// index into the core's error texts) goes to the optional error out-parameter.
// One thread owns a trigger.

#include <cstdint>

class CQVHWS_SyncTrigger_Super {
 public:
  CQVHWS_SyncTrigger_Super() = default;
  virtual ~CQVHWS_SyncTrigger_Super();

  // Base: as Release.
  virtual void Reset();
  // Back to unconfigured: clears configured, running, rate, period and the
  // period count.
  virtual void Release();
  // Rate in Hz; lead in seconds by which a wait may end early.
  virtual int SetRate(double rateHz, double leadSeconds, int* error);
  virtual int Start(int* error);
  // Stops a configured trigger (it stays configured). 1, or 0 with error 48
  // when not configured.
  virtual int Stop(int* error);
  // Time from now to the next due time; the invalid flag is 1 when there is
  // none (value 0, result 0).
  virtual int TimeToNextMs(int64_t* ms, int32_t* invalid);
  virtual int TimeToNext100ns(int64_t* time100ns, int32_t* invalid);

  bool IsConfigured() const { return configured_ != 0; }
  bool IsRunning() const { return running_ != 0; }
  double Rate() const { return rate_; }
  double Period() const { return period_; }
  // Periods since Start, missed ones included.
  int64_t PeriodCount() const { return periodCount_; }

 protected:
  void ClearBase();

  int64_t configured_ = 0;
  int32_t running_ = 0;
  // Periods per second.
  double rate_ = 0.0;
  // 1 / rate, seconds.
  double period_ = 0.0;
  int64_t periodCount_ = 0;
};

// Time values are scaled ticks: performance-counter counts x 1000, so a period
// need not be a whole number of counts and boundaries do not drift over long
// runs.
class CQVHWS_SyncTrigger_QPC : public CQVHWS_SyncTrigger_Super {
 public:
  CQVHWS_SyncTrigger_QPC() = default;
  ~CQVHWS_SyncTrigger_QPC() override;

  // Zeroes the trigger's own fields.
  void Reset() override;
  void Release() override;
  // 1 configured; 0 with error 13 for a rate below 0.0000001 (or one so high
  // that a period is shorter than a scaled tick), 0 with error 41 when already
  // configured.
  int SetRate(double rateHz, double leadSeconds, int* error) override;
  // 1 running; 0 with error 48 when not configured, 9 when running already.
  int Start(int* error) override;
  // 1 with the time to the next due time (negative once passed), 0 when not
  // running.
  int TimeToNextMs(int64_t* ms, int32_t* invalid) override;
  int TimeToNext100ns(int64_t* time100ns, int32_t* invalid) override;
  // 1 with the time from Start to the current due time; 0 with 0 when not
  // running.
  virtual int RunTime100ns(int64_t* time100ns);
  // Sleeps until the current due time (less the lead) and returns 1; adds the
  // periods missed since the last call to *missed (may be null). 0 when not
  // running.
  virtual int WaitNext(int64_t* missed);

  int64_t ScaledFrequency() const { return scaledFrequency_; }
  int64_t PeriodLength() const { return periodLength_; }
  int64_t Lead() const { return lead_; }
  int64_t StartTime() const { return start_; }
  int64_t CurrentDue() const { return currentDue_; }
  int64_t NextDue() const { return nextDue_; }

 private:
  // Counter x 1000, remembering the sample.
  int64_t ScaledNow();
  int64_t ToMs(int64_t scaledTicks) const;
  int64_t To100ns(int64_t scaledTicks) const;

  int64_t scaledFrequency_ = 0;
  // Scaled ticks per period, rounded to the nearest (an exact half down).
  int64_t periodLength_ = 0;
  double periodLengthExact_ = 0.0;
  int64_t lead_ = 0;
  int64_t start_ = 0;
  int64_t currentDue_ = 0;
  int64_t nextDue_ = 0;
  int64_t conversionFrequency_ = 0;
  int64_t scratch_ = 0;
  int64_t lastSample_ = 0;
};
