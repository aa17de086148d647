#include "core/records/datasets/QVImgBufferRequests.h"

namespace {

int ReadFrame(SQVImgBuffer& img, const SQVImgRequestRules& rules, void* buffer) {
  SQVImgFrame* frame = rules.frameRead == EQVFrameRead::kFirst ? img.GetFrame(0) : img.CurrentFrame();
  *static_cast<SQVImgFrame**>(buffer) = frame;
  return 1;
}

int WriteFrame(SQVImgBuffer& img, const SQVImgRequestRules& rules, const void* buffer) {
  SQVImgFrame* const target = img.CurrentFrame();
  if (buffer == nullptr) {
    switch (rules.frameNull) {
      case EQVFrameNull::kIgnore:
        return 1;
      case EQVFrameNull::kClear:
        if (target == nullptr) return -1;
        target->Clear();
        return 1;
      case EQVFrameNull::kFail:
        break;
    }
    return -1;
  }
  const auto* given = static_cast<const SQVImgFrame*>(buffer);
  // A producer that filled the frame in place hands it back.
  if (given == target) return 1;
  if (target == nullptr || given->qBytes != target->qBytes || given->qRows != target->qRows) {
    return rules.otherFrame;
  }
  return target->CopyFrom(given) == 1 ? 1 : -1;
}

int WriteFormat(SQVImgBuffer& img, const SQVImgRequestRules& rules, const void* buffer) {
  if (buffer == nullptr) return img.Create(nullptr, 0);
  const auto* format = static_cast<const SQVImgFormat*>(buffer);
  // Create refuses an invalid format without touching the buffer; after that
  // it fails only when memory was short.
  if (format->IsValid() == 0) return 0;
  return img.Create(format, rules.clearOnCreate ? 1 : 0) == 1 ? 1 : -1;
}

int32_t FrameIndex(SQVImgBuffer& img) {
  if (img.frames.count == 0) return -1;
  return img.iCurrent >= 0 && static_cast<uint64_t>(img.iCurrent) < img.frames.count ? img.iCurrent : -1;
}

int WriteFrameIndex(SQVImgBuffer& img, const void* buffer) {
  const int32_t value = buffer != nullptr ? *static_cast<const int32_t*>(buffer) : FrameIndex(img) + 1;
  if (value < 0) {
    img.iCurrent = -1;
    return 1;
  }
  if (static_cast<uint64_t>(value) >= img.frames.count) return 0;
  img.iCurrent = value;
  return 1;
}

}  // namespace

int QVImgBufferRequest(SQVImgBuffer& img, const SQVImgRequestRules& rules, uint8_t dir, uint32_t code,
                       void* buffer) noexcept {
  if (dir == kQVItemRead) {
    if (buffer == nullptr) return -1;
    switch (code) {
      case kQVReqImgBufferState:
        img.GetState(static_cast<SQVImgBufferState*>(buffer));
        return 1;
      case kQVReqImgBuffer:
        *static_cast<SQVImgBuffer**>(buffer) = &img;
        return 1;
      case kQVReqCurrentFrame:
        return ReadFrame(img, rules, buffer);
      case kQVReqImgFormat:
        *static_cast<SQVImgFormat*>(buffer) = img.fmt;
        return 1;
      case kQVReqFrameIndex:
        *static_cast<int32_t*>(buffer) = FrameIndex(img);
        return 1;
      default:
        return -1;
    }
  }
  if (dir == kQVItemWrite) {
    switch (code) {
      case kQVReqCurrentFrame:
        return WriteFrame(img, rules, buffer);
      case kQVReqImgFormat:
        return WriteFormat(img, rules, buffer);
      case kQVReqFrameIndex:
        return WriteFrameIndex(img, buffer);
      default:
        return -1;
    }
  }
  return -1;
}
