#include "core/records/image/QVImgBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/records/image/QVImgConvert.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/kernel/Clock.h"

namespace {

// The frame count a format asks for: tDesired, one for 0, none for -1.
uint64_t WantedFrames(const SQVImgFormat& f) { return f.tDesired == 0 ? 1 : static_cast<uint64_t>(f.tDesired); }

// A new frame allocated for the format; null when memory is short.
SQVImgFrame* NewFrameFor(const SQVImgFormat& f, int clear) {
  SQVImgFrame* frame = SQVImgFrame::New();
  if (frame == nullptr) return nullptr;
  if (frame->Alloc(static_cast<uint32_t>(f.BytPerBm), static_cast<uint32_t>(f.Height), clear) != 1) {
    SQVImgFrame::Delete(frame);
    return nullptr;
  }
  return frame;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frames

SQVImgFrame* SQVImgFrame::New() noexcept { return new (std::nothrow) SQVImgFrame(); }

void SQVImgFrame::Delete(SQVImgFrame* frame) noexcept {
  if (frame == nullptr) return;
  frame->Release();
  delete frame;
}

int SQVImgFrame::Alloc(uint32_t size, uint32_t rows, int clear) noexcept {
  if (size == 0) {
    Release();
    return 1;
  }
  if (pData != nullptr && qBytes != size) Release();
  bool fresh = false;
  if (pData == nullptr) {
    // New memory always starts zeroed, so a frame that was never filled
    // writes the same bytes on every run.
    pData = static_cast<uint8_t*>(std::calloc(size, 1));
    if (pData == nullptr) {
      Release();
      return 0;
    }
    qBytes = size;
    tFill = 0;
    iFrameNo = 0;
    fresh = true;
  }
  if (rows > 0) {
    if (ppRows == nullptr || qRows != rows || fresh) {
      if (ppRows != nullptr && qRows != rows) {
        std::free(ppRows);
        ppRows = nullptr;
      }
      if (ppRows == nullptr) {
        ppRows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * rows));
        if (ppRows == nullptr) {
          Release();
          return 0;
        }
      }
      qRows = rows;
      const uint64_t step = size / rows;
      for (uint32_t i = 0; i < rows; ++i) ppRows[i] = pData + i * step;
    }
  } else {
    qRows = 0;
    std::free(ppRows);
    ppRows = nullptr;
  }
  if (clear) {
    if (!fresh) std::memset(pData, 0, qBytes);
    tFill = 0;
  }
  return 1;
}

void SQVImgFrame::Release() noexcept {
  std::free(pData);
  std::free(ppRows);
  *this = SQVImgFrame{};
}

int SQVImgFrame::CopyFrom(const SQVImgFrame* source) noexcept {
  if (source == this) return 1;
  if (source == nullptr) {
    Release();
    return 1;
  }
  if (qBytes != source->qBytes || qRows != source->qRows) {
    if (Alloc(source->qBytes, source->qRows, 0) != 1) return 0;
  }
  if (pData != nullptr && source->pData != nullptr) std::memcpy(pData, source->pData, qBytes);
  tmStamp = source->tmStamp;
  tmDelta = source->tmDelta;
  qPerfCount = source->qPerfCount;
  tFill = source->tFill;
  iFrameNo = source->iFrameNo;
  return 1;
}

void SQVImgFrame::Clear() noexcept {
  if (pData != nullptr) std::memset(pData, 0, qBytes);
  tFill = 0;
  tmStamp = 0;
  tmDelta = 0;
  qPerfCount = 0;
}

int SQVImgFrame::IsAllocated() const noexcept {
  return tFill >= 0 && pData != nullptr && ppRows != nullptr && qBytes != 0 && qRows != 0 ? 1 : 0;
}

int SQVImgFrame::IsFilled() const noexcept { return IsAllocated() && tFill == 1 ? 1 : 0; }

int SQVImgFrame::Fill(const void* data, uint32_t size, uint32_t* previousTick, int32_t frameNo) noexcept {
  if (tFill < 0 || IsAllocated() == 0) return 0;
  if (data != nullptr && size > 0) {
    std::memcpy(pData, data, std::min(size, qBytes));
    if (previousTick != nullptr) {
      *previousTick = StampTime(*previousTick);
    } else {
      StampTime(0);
      tmDelta = 0;
    }
    tFill = 1;
  } else {
    std::memset(pData, 0, qBytes);
    tFill = 0;
    tmStamp = 0;
    tmDelta = 0;
    qPerfCount = 0;
  }
  iFrameNo = frameNo;
  return 1;
}

uint32_t SQVImgFrame::StampTime(uint32_t previousTick) noexcept {
  const uint32_t now = platform::kernel::GetTickCount();
  qPerfCount = platform::kernel::QueryPerformanceCounter();
  // Unsigned subtraction is the elapsed time across a wrap of the tick count
  // as well.
  tmDelta = previousTick == 0 ? 0 : now - previousTick;
  tmStamp = now;
  return now;
}

int SQVImgFrame::ReplicateFirstRow(uint32_t bytes) noexcept {
  if (pData == nullptr || ppRows == nullptr || qRows == 0) return 0;
  const uint32_t n = std::min(bytes, qBytes / qRows);
  for (uint32_t r = 1; r < qRows; ++r) std::memcpy(ppRows[r], ppRows[0], n);
  return 1;
}

// ---------------------------------------------------------------------------
// Buffer

void SQVImgBuffer::Construct() noexcept {
  fmt.SetZeroState();
  pLink1 = nullptr;
  pLink2 = nullptr;
  iCurrent = -1;
}

int SQVImgBuffer::Create(const SQVImgFormat* format, int clear) noexcept {
  if (format == nullptr) {
    ReleaseFrames();
    fmt.SetZeroState();
    iCurrent = -1;
    return 1;
  }
  if (format->IsValid() == 0) return 0;
  fmt = *format;
  if (AllocFrames(clear) != 1) {
    fmt.SetZeroState();
    iCurrent = -1;
    return 0;
  }
  iCurrent = fmt.tDesired == 0 || fmt.tDesired == 1 ? 0 : -1;
  return 1;
}

int SQVImgBuffer::AllocFrames(int clear) noexcept {
  if (fmt.tDesired < 0) {
    fmt.tDesired = -1;
    ReleaseFrames();
    return 1;
  }
  const uint64_t wanted = WantedFrames(fmt);
  const uint32_t size = static_cast<uint32_t>(fmt.BytPerBm);
  const uint32_t rows = static_cast<uint32_t>(fmt.Height);
  if (frames.count > 0) {
    const SQVImgFrame* first = frames[0];
    if (first == nullptr || first->qBytes != size || first->qRows != rows) ReleaseFrames();
  }
  while (frames.count > wanted) {
    SQVImgFrame::Delete(frames[frames.count - 1]);
    --frames.count;
  }
  // Kept frames already have the size; an empty slot gets a new frame.
  for (uint64_t i = 0; i < frames.count; ++i) {
    if (frames[i] == nullptr) frames[i] = NewFrameFor(fmt, clear);
    if (frames[i] == nullptr || frames[i]->Alloc(size, rows, 0) != 1) {
      ReleaseFrames();
      return 0;
    }
  }
  while (frames.count < wanted) {
    SQVImgFrame* frame = NewFrameFor(fmt, clear);
    if (frame == nullptr || frames.Append(frame) != 1) {
      SQVImgFrame::Delete(frame);
      ReleaseFrames();
      return 0;
    }
  }
  if (clear) {
    for (SQVImgFrame* frame : frames) frame->Clear();
  }
  return 1;
}

int SQVImgBuffer::Prepare(int32_t width, int32_t height, uint32_t type, int32_t count, int clear) noexcept {
  if (width <= 0 || height <= 0 || type > kQVImgTypeMax || count <= 0) return 0;
  if (width != fmt.Width || height != fmt.Height || type != fmt.tImage ||
      frames.count < static_cast<uint64_t>(count)) {
    SQVImgFormat format;
    if (format.Init(width, height, type, nullptr, count, 0, 0, 0) != 1) return 0;
    return Create(&format, clear);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (frames[i] == nullptr) {
      frames[i] = NewFrameFor(fmt, clear);
      if (frames[i] == nullptr) return 0;
    } else if (clear) {
      frames[i]->Clear();
    }
  }
  return 1;
}

int SQVImgBuffer::SetFrameCount(int32_t n) noexcept {
  if (IsValid() == 0 || n < 1) return 0;
  const uint64_t target = static_cast<uint64_t>(n);
  if (frames.count == target) return 1;
  if (frames.count < target) {
    while (frames.count < target) {
      SQVImgFrame* frame = NewFrameFor(fmt, 1);
      if (frame == nullptr || frames.Append(frame) != 1) {
        SQVImgFrame::Delete(frame);
        fmt.tDesired = static_cast<int32_t>(frames.count);
        return -1;
      }
    }
  } else {
    for (uint64_t i = target; i < frames.count; ++i) SQVImgFrame::Delete(frames[i]);
    frames.count = target;
  }
  fmt.tDesired = n;
  return 1;
}

int SQVImgBuffer::SetFrame(int32_t index, const void* data) noexcept {
  if (IsValid() == 0 || index < 0 || static_cast<uint64_t>(index) >= frames.count) return 0;
  SQVImgFrame*& slot = frames[index];
  if (slot == nullptr) {
    slot = SQVImgFrame::New();
    if (slot == nullptr) return -1;
  }
  if (slot->Alloc(static_cast<uint32_t>(fmt.BytPerBm), static_cast<uint32_t>(fmt.Height),
                  data == nullptr ? 1 : 0) != 1) {
    return -1;
  }
  if (data != nullptr) slot->Fill(data, static_cast<uint32_t>(fmt.BytPerBm), nullptr, 0);
  return 1;
}

int SQVImgBuffer::CopyFramesFrom(const CQVArrayT<SQVImgFrame*>& source) noexcept {
  if (&source == &frames) return 1;
  if (source.count == 0) {
    ReleaseFrames();
    return 1;
  }
  for (const SQVImgFrame* frame : frames) {
    if (frame == nullptr) {
      ReleaseFrames();
      break;
    }
  }
  while (frames.count > source.count) {
    SQVImgFrame::Delete(frames[frames.count - 1]);
    --frames.count;
  }
  while (frames.count < source.count) {
    SQVImgFrame* frame = SQVImgFrame::New();
    if (frame == nullptr || frames.Append(frame) != 1) {
      SQVImgFrame::Delete(frame);
      ReleaseFrames();
      return 0;
    }
  }
  for (uint64_t i = 0; i < source.count; ++i) {
    if (source[i] == nullptr) {
      SQVImgFrame::Delete(frames[i]);
      frames[i] = nullptr;
      continue;
    }
    if (frames[i]->CopyFrom(source[i]) != 1) {
      SQVImgFrame::Delete(frames[i]);
      frames[i] = nullptr;
    }
  }
  return 1;
}

int SQVImgBuffer::CopyFrom(const SQVImgBuffer& source) noexcept {
  if (&source == this) return 1;
  fmt = source.fmt;
  return CopyFramesFrom(source.frames);
}

void SQVImgBuffer::ReleaseFrames() noexcept {
  if (frames.count == 0) return;
  for (SQVImgFrame* frame : frames) SQVImgFrame::Delete(frame);
  frames.Release();
  iCurrent = -1;
}

void SQVImgBuffer::Reset() noexcept {
  ReleaseFrames();
  fmt.SetZeroState();
  iCurrent = -1;
}

void SQVImgBuffer::Free() noexcept {
  Reset();
  frames.Release();
}

SQVImgFrame* SQVImgBuffer::GetFrame(int32_t index) const noexcept {
  return index >= 0 && static_cast<uint64_t>(index) < frames.count ? frames[index] : nullptr;
}

SQVImgFrame* SQVImgBuffer::CurrentFrame() noexcept {
  if (iCurrent >= 0 && static_cast<uint64_t>(iCurrent) >= frames.count) {
    iCurrent = -1;
    return nullptr;
  }
  return iCurrent < 0 ? nullptr : frames[iCurrent];
}

int SQVImgBuffer::NextFrame() noexcept {
  ++iCurrent;
  if (iCurrent >= 0 && static_cast<uint64_t>(iCurrent) < frames.count) return 1;
  iCurrent = -1;
  return 0;
}

int32_t SQVImgBuffer::FindFrameIndex(int32_t frameNo) const noexcept {
  for (uint64_t i = 0; i < frames.count; ++i) {
    if (frames[i] != nullptr && frames[i]->iFrameNo == frameNo) return static_cast<int32_t>(i);
  }
  return -1;
}

SQVImgFrame* SQVImgBuffer::FindFrame(int32_t frameNo) const noexcept { return GetFrame(FindFrameIndex(frameNo)); }

void SQVImgBuffer::GetState(SQVImgBufferState* state) noexcept {
  if (state == nullptr) return;
  const SQVImgFrame* current = CurrentFrame();
  *state = SQVImgBufferState{};
  state->tDesired = fmt.tDesired;
  state->bCurrentFilled = current != nullptr && current->IsFilled() ? 1 : 0;
}

int SQVImgBuffer::IsValid() const noexcept {
  if (fmt.IsValid() == 0) return 0;
  if (fmt.tDesired == 0) return frames.count == 1 ? 1 : 0;
  return fmt.tDesired > 0 && frames.count == static_cast<uint64_t>(fmt.tDesired) ? 1 : 0;
}

int SQVImgBuffer::CopyRegion(SQVImgBuffer* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t* error) noexcept {
  auto fail = [&](EQVError code, int result) {
    if (destination != nullptr && destination != this) destination->Reset();
    if (error != nullptr) *error = code;
    return result;
  };
  if (destination == nullptr || destination == this) return fail(kQVErrParamMismatch, 0);

  // The loop below runs over this buffer's frames into a destination built
  // from this format's tDesired: only a valid buffer has as many frames as
  // that destination will.
  uint32_t px = 0;
  if (IsValid() == 0 || frames.count == 0 || QVRowPixelSize(fmt.tImage, &px) == 0) {
    return fail(kQVErrInitObject, 0);
  }
  for (const SQVImgFrame* frame : frames) {
    if (frame != nullptr && (frame->pData == nullptr || frame->qBytes < static_cast<uint32_t>(fmt.BytPerBm))) {
      return fail(kQVErrInitObject, 0);
    }
  }
  if (width <= 0 || height <= 0 || x >= fmt.Width || y >= fmt.Height) return fail(kQVErrParamMismatch, 0);
  x = std::max(x, 0);
  y = std::max(y, 0);
  width = std::min(width, fmt.Width - x);
  height = std::min(height, fmt.Height - y);
  if (width <= 0 || height <= 0) return fail(kQVErrParamMismatch, 0);

  SQVImgFormat cut;
  if (cut.Init(width, height, fmt.tImage, nullptr, fmt.tDesired, fmt.TmPerBm, fmt.tOrientate, 0) != 1) {
    return fail(kQVErrCreateImage, -1);
  }
  std::memcpy(cut.Name, fmt.Name, sizeof cut.Name);
  cut.tContent = fmt.tContent;
  if (destination->Create(&cut, 0) != 1 || destination->frames.count != frames.count) {
    return fail(kQVErrCreateImage, -1);
  }

  const uint64_t rowBytes = static_cast<uint64_t>(width) * px;
  for (uint64_t i = 0; i < frames.count; ++i) {
    const SQVImgFrame* src = frames[i];
    SQVImgFrame*& dst = destination->frames[i];
    if (src == nullptr) {
      SQVImgFrame::Delete(dst);
      dst = nullptr;
      continue;
    }
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* from = src->pData + static_cast<uint64_t>(y + r) * fmt.BytPerLn + static_cast<uint64_t>(x) * px;
      std::memcpy(dst->pData + static_cast<uint64_t>(r) * cut.BytPerLn, from, rowBytes);
    }
    dst->tFill = src->tFill;
    dst->tmStamp = src->tmStamp;
    dst->tmDelta = src->tmDelta;
    dst->qPerfCount = src->qPerfCount;
    dst->iFrameNo = src->iFrameNo;
  }
  if (error != nullptr) *error = kQVErrNone;
  return 1;
}

int SQVImgBuffer::Swap(SQVImgBuffer& other) noexcept {
  if (&other == this) return 1;
  std::swap(fmt, other.fmt);
  std::swap(frames, other.frames);
  std::swap(iCurrent, other.iCurrent);
  return 1;
}
