#include "core/records/params/QVMCDisplayData.h"

#include <cstring>
#include <exception>
#include <vector>

#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/TextFile.h"

namespace {

// A swap file is the record's own data; larger files are not ours.
constexpr uint64_t kMaxSwapFileBytes = uint64_t{1} << 34;

constexpr uint32_t kDroppedParts = 0x0FF | kQVMCPartImage6;

// The image parts in the order of the file.
struct ImagePart {
  uint32_t bit;
  SQVImgBuffer SQVMCDisplayData::*image;
};
constexpr ImagePart kHeadImages[] = {
    {kQVMCPartImage1, &SQVMCDisplayData::image1},
    {kQVMCPartImage2, &SQVMCDisplayData::image2},
    {kQVMCPartImage3, &SQVMCDisplayData::image3},
    {kQVMCPartImage4, &SQVMCDisplayData::image4},
};
constexpr ImagePart kTailImages[] = {
    {kQVMCPartImage5, &SQVMCDisplayData::image5},
    {kQVMCPartImage6, &SQVMCDisplayData::image6},
};

}  // namespace

void QVSetAutoLevelDefaults(SQVAutoLevel* level) noexcept {
  if (level == nullptr) return;
  std::memset(static_cast<void*>(level), 0, sizeof *level);
  level->brightMeasured = 1.0f;
  level->brightStepFactor = 0.5f;
  level->brightTargetMax = 1.0f;
  level->refClipGain = 1.0f;
}

SQVMCDisplayData::SQVMCDisplayData() noexcept {
  std::memset(static_cast<void*>(static_cast<SQVMCDisplayDataPlain*>(this)), 0,
              sizeof(SQVMCDisplayDataPlain));
  ResetPlain();
}

void SQVMCDisplayData::ResetPlain() noexcept {
  for (SQVDeviceDesc& device : devices) device.Reset();
  reserved0 = 0;
  std::memset(swapFile, 0, sizeof swapFile);
  std::memset(text2, 0, sizeof text2);
  std::memset(reserved1, 0, sizeof reserved1);
  fParts = 0;
  QVSetAutoLevelDefaults(&autoLevel);
  QVSetAutoLevelDefaults(&autoLevelSaved);
  std::memset(extra, 0, sizeof extra);
}

void SQVMCDisplayData::Release() noexcept {
  image6.Free();
  image5.Free();
  warpGrid.points.Release();
  image4.Free();
  image3.Free();
  image2.Free();
  image1.Free();
}

void SQVMCDisplayData::DropParts() noexcept {
  fParts &= ~kDroppedParts;
  for (const ImagePart& part : kHeadImages) (this->*part.image).Reset();
  warpGrid.Reset();
  QVSetAutoLevelDefaults(&autoLevel);
  QVSetAutoLevelDefaults(&autoLevelSaved);
  std::memset(extra, 0, sizeof extra);
  image6.Reset();
}

int SQVMCDisplayData::SaveSwap(const char* path) const noexcept {
  if (path == nullptr || path[0] == '\0') return 0;
  try {
    uint64_t size = kQVMCDisplayDataPlainSize;
    for (const ImagePart& part : kHeadImages) {
      if ((fParts & part.bit) != 0) size += (this->*part.image).RawBlockSize();
    }
    if ((fParts & kQVMCPartWarpGrid) != 0) size += warpGrid.PackedSize();
    for (const ImagePart& part : kTailImages) {
      if ((fParts & part.bit) != 0) size += (this->*part.image).RawBlockSize();
    }
    std::vector<uint8_t> bytes(size);
    CQVByteWriter cursor(bytes.data(), bytes.size());
    if (cursor.Write(static_cast<const SQVMCDisplayDataPlain*>(this), kQVMCDisplayDataPlainSize) != 1)
      return 0;
    for (const ImagePart& part : kHeadImages) {
      if ((fParts & part.bit) != 0 && (this->*part.image).WriteRawBlock(cursor) != 1) return 0;
    }
    if ((fParts & kQVMCPartWarpGrid) != 0 && warpGrid.Pack(cursor) != 1) return 0;
    for (const ImagePart& part : kTailImages) {
      if ((fParts & part.bit) != 0 && (this->*part.image).WriteRawBlock(cursor) != 1) return 0;
    }
    platform::fs::AtomicWriteOptions options;
    options.mode = 0600;
    const uint64_t written = bytes.size() - cursor.Remaining();
    return platform::fs::WriteFileAtomic(path, bytes.data(), written, options).Ok() ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int SQVMCDisplayData::LoadSwap(const char* path) noexcept {
  DropParts();
  if (path == nullptr || path[0] == '\0') return 0;
  try {
    const auto file = platform::fs::ReadWholeFile(path, kMaxSwapFileBytes);
    if (!file.Ok()) return 0;
    const std::string& bytes = file.value;
    CQVByteReader cursor(bytes.data(), bytes.size());
    SQVMCDisplayDataPlain scratch;
    if (cursor.Read(&scratch, sizeof scratch) != 1) {
      DropParts();
      return 0;
    }
    fParts = scratch.fParts;
    if ((fParts & kQVMCPartAutoLevel) != 0) autoLevel = scratch.autoLevel;
    if ((fParts & kQVMCPartAutoLevelSaved) != 0) autoLevelSaved = scratch.autoLevelSaved;
    if ((fParts & kQVMCPartExtra) != 0) std::memcpy(extra, scratch.extra, sizeof extra);

    // The raw block reader checks each stored format by recomputing it and
    // bounds every count by the bytes left; the grid's reader does the same
    // for its point count.
    const auto fail = [this] {
      DropParts();
      return 0;
    };
    for (const ImagePart& part : kHeadImages) {
      if ((fParts & part.bit) != 0 && (this->*part.image).ReadRawBlock(cursor) != 1) return fail();
    }
    if ((fParts & kQVMCPartWarpGrid) != 0 && warpGrid.Unpack(cursor) != 1) return fail();
    for (const ImagePart& part : kTailImages) {
      if ((fParts & part.bit) != 0 && (this->*part.image).ReadRawBlock(cursor) != 1) return fail();
    }
    return 1;
  } catch (const std::exception&) {
    DropParts();
    return 0;
  }
}

std::string QVMCSwapFilePath(int32_t number) {
  const std::string folder = QVGetCoreTempFolder();
  if (folder.empty() || !QVEnsureCoreTempFolder()) return {};
  return folder + std::to_string(number) + ".tmp";
}

void SQVMCDisplayView::Reset() noexcept {
  reserved0 = 0;
  device.Reset();
  pImage2 = nullptr;
  pImage1 = nullptr;
  pImage6 = nullptr;
  for (SQVImgBuffer& image : images) image.Reset();
}

int SQVMCDisplayView::SetFrom(const SQVMCDisplayData* data) noexcept {
  Reset();
  if (data == nullptr) return 0;
  device = data->devices[0];
  if ((data->fParts & kQVMCPartImage2) != 0) pImage2 = &data->image2;
  if ((data->fParts & kQVMCPartImage1) != 0) pImage1 = &data->image1;
  if ((data->fParts & kQVMCPartImage6) != 0) pImage6 = &data->image6;
  return device.resID >= 0 ? 1 : 0;
}
