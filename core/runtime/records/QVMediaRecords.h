#pragma once
// Small records of the media renderers: the audio settings a renderer is
// given, and the frame slots of the media-SDK video source.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVRendererAudioParam {
  int32_t iAudioTrack;  // -1: none
  double levels[2];     // 0..1
  double balance;       // -1 (left) .. 1 (right)

  // Holds the values in range for a medium with trackCount audio tracks:
  // levels within 0..1, balance within -1..1 (a NaN level or balance
  // becomes 0); no tracks: index -1; an index past the last track: the last
  // track. A negative index with tracks stays as it is.
  static void Clamp(SQVRendererAudioParam& param, int32_t trackCount);
};
static_assert(offsetof(SQVRendererAudioParam, levels) == 8);
static_assert(sizeof(SQVRendererAudioParam) == 32);
static_assert(std::is_trivially_copyable_v<SQVRendererAudioParam>);

// A frame handed out by the media SDK, reference counted.
class IQVMediaFrame {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IQVMediaFrame() = default;
};

// One slot of the video source's slot array. The slot holds up to two
// references to its frame, one per flag; the video source keeps its further
// per-frame fields behind them, cleared with the slot.
struct SQVMediaFrameSlot {
  IQVMediaFrame* pFrame;
  int32_t bRef1;
  int32_t bRef2;

  // Element constructor of the slot array: a zeroed slot.
  static void Init(SQVMediaFrameSlot* slot);
  // Element destructor: gives back one reference per set flag, then zeroes
  // the slot. Null is ignored.
  static void Release(SQVMediaFrameSlot* slot);
};
static_assert(std::is_trivially_copyable_v<SQVMediaFrameSlot>);
