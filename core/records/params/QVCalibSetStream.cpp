// The binary calibration stream of a calibration set and of its display
// calibrations, in the file form (an open file) and the buffer form (a
// bounded cursor). One template per direction writes or reads the blocks in
// their one order; the forms differ only in how masks, images and contour
// sets store themselves, and in that the file form keeps of PrjBmp, CamBmp
// and Map3DBmp only the frames.
//
// Counts, sizes and formats come from files and other cores: each is
// checked against the bytes that are left before anything is allocated or
// skipped.

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/records/params/QVCalibSet.h"
#include "core/runtime/sync/QVClock.h"
#include "platform/fs/FileFacts.h"

namespace {

// ---------------------------------------------------------------------------
// Byte layouts of the fixed blocks.

constexpr uint64_t kColorBytes = sizeof(float) * kQVColorAdjustCount;
static_assert(kColorBytes == 108);
static_assert(sizeof(SQVDisplayHomography) == 80);
static_assert(sizeof(SQVAdditionalCalibPlain) == 17056);
static_assert(sizeof(SQVImgFormat) == 128);
static_assert(sizeof(SQVExtrapolateParamSetHeader) == 32);
static_assert(sizeof(SQVSingleBubble) == 44);
static_assert(sizeof(SQVExtrapolateParam) == kQVBubbleSetParamBytes);
static_assert(sizeof(SQVPrjTopologyPlain) == 112);
static_assert(sizeof(SQVSurfaceArea) == 28);
static_assert(sizeof(SQVOverlapContourSetPlain) == 104);
static_assert(sizeof(SQVWarpGridPlain) == 248);
static_assert(sizeof(SQVVCPoint) == 52);

// The media type's pointer slots inside the additional parameters' plain
// part: they never leave the process.
constexpr uint64_t kMediaTypeAt = offsetof(SQVAdditionalCalibPlain, captureMode) +
                                  offsetof(SQVImageDeviceModeDefinition, Mode) +
                                  offsetof(SQVImageDeviceMode, MediaType);
constexpr uint64_t kUnkAt = kMediaTypeAt + offsetof(platform::AM_MEDIA_TYPE, pUnk);
constexpr uint64_t kFormatAt = kMediaTypeAt + offsetof(platform::AM_MEDIA_TYPE, pbFormat);
static_assert(kUnkAt + 8 <= kFormatAt && kFormatAt + 8 <= sizeof(SQVAdditionalCalibPlain));

constexpr uint64_t kMaxCount = INT32_MAX;

// ---------------------------------------------------------------------------
// Where a stream goes. Put and Zeros give 1, or -1 when the bytes could not
// be written (or do not fit).

struct FileOut {
  std::FILE* file;
  int Put(const void* data, uint64_t n) { return n == 0 || std::fwrite(data, 1, n, file) == n ? 1 : -1; }
  int Zeros(uint64_t n) {
    static const uint8_t kZeros[4096] = {};
    while (n > 0) {
      const uint64_t m = std::min<uint64_t>(n, sizeof kZeros);
      if (std::fwrite(kZeros, 1, m, file) != m) return -1;
      n -= m;
    }
    return 1;
  }
};

struct BufferOut {
  CQVByteWriter& cursor;
  int Put(const void* data, uint64_t n) { return cursor.Write(data, n) == 1 ? 1 : -1; }
  int Zeros(uint64_t n) { return cursor.Fill(0, n) == 1 ? 1 : -1; }
};

template <typename Out>
int PutI32(Out& out, int32_t value) {
  return out.Put(&value, sizeof value);
}

// The parts that store themselves differently in the two forms. Sub-record
// results other than 1 become -1: inside the stream a cursor at its end is
// a buffer too short.
int WriteMask(const SQVPrjMask& mask, FileOut& out) { return mask.WriteFile(out.file) == 1 ? 1 : -1; }
int WriteMask(const SQVPrjMask& mask, BufferOut& out) { return mask.WriteBinary(out.cursor) == 1 ? 1 : -1; }
int WriteImagePart(const SQVImgBuffer& image, FileOut& out) { return image.WriteFile(out.file) == 1 ? 1 : -1; }
int WriteImagePart(const SQVImgBuffer& image, BufferOut& out) {
  return image.WriteBinary(out.cursor) == 1 ? 1 : -1;
}
int WriteContours(const SQVContourGroups& contours, FileOut& out) {
  return contours.WriteFile(out.file) == 1 ? 1 : -1;
}
int WriteContours(const SQVContourGroups& contours, BufferOut& out) {
  return contours.WriteStream(out.cursor) == 1 ? 1 : -1;
}

// tDesired frames of BytPerBm bytes, nothing for a tDesired or frame size
// below 1. A slot without pixels (or with fewer) is completed with zeros so
// that the stream keeps its length.
template <typename Out>
int WriteFrames(const SQVImgBuffer& image, Out& out) {
  const SQVImgFormat& f = image.fmt;
  if (f.tDesired <= 0 || f.BytPerBm <= 0) return 1;
  const uint64_t frameBytes = static_cast<uint64_t>(f.BytPerBm);
  for (uint64_t i = 0; i < static_cast<uint64_t>(f.tDesired); ++i) {
    const SQVImgFrame* frame = i < image.frames.count ? image.frames[i] : nullptr;
    const uint64_t have =
        frame != nullptr && frame->pData != nullptr ? std::min<uint64_t>(frame->qBytes, frameBytes) : 0;
    if (have != 0 && out.Put(frame->pData, have) != 1) return -1;
    if (have < frameBytes && out.Zeros(frameBytes - have) != 1) return -1;
  }
  return 1;
}

// PrjBmp, CamBmp and Map3DBmp: only the frames in the file form.
int WriteMapImage(const SQVImgBuffer& image, FileOut& out) { return WriteFrames(image, out); }
int WriteMapImage(const SQVImgBuffer& image, BufferOut& out) { return WriteImagePart(image, out); }

template <typename Out>
int WriteGrid(const SQVWarpGrid& grid, Out& out) {
  if (grid.points.count > kMaxCount) return -1;
  SQVWarpGridPlain header = grid;
  header.reserved = 0;
  if (out.Put(&header, sizeof header) != 1 || PutI32(out, static_cast<int32_t>(grid.points.count)) != 1) return -1;
  return out.Put(grid.points.buffer, grid.points.count * sizeof(SQVVCPoint));
}

template <typename Out>
int WriteAdditional(const SQVAdditionalCalibParam& param, Out& out) {
  const auto* plain = reinterpret_cast<const uint8_t*>(static_cast<const SQVAdditionalCalibPlain*>(&param));
  if (out.Put(plain, kUnkAt) != 1 || out.Zeros(8) != 1 || out.Put(plain + kUnkAt + 8, kFormatAt - kUnkAt - 8) != 1 ||
      out.Zeros(8) != 1 || out.Put(plain + kFormatAt + 8, sizeof(SQVAdditionalCalibPlain) - kFormatAt - 8) != 1) {
    return -1;
  }
  if (out.Put(&param.CamMask.fmt, sizeof(SQVImgFormat)) != 1) return -1;
  return WriteFrames(param.CamMask, out);
}

template <typename Out>
int WriteBubbles(const SQVExtrapolateParamSet& set, Out& out) {
  if (set.bubbles.count > kMaxCount) return -1;
  if (out.Put(&set.header, sizeof set.header) != 1 || PutI32(out, static_cast<int32_t>(set.bubbles.count)) != 1 ||
      out.Put(set.bubbles.buffer, set.bubbles.count * sizeof(SQVSingleBubble)) != 1 ||
      PutI32(out, static_cast<int32_t>(kQVBubbleSetParamBytes)) != 1) {
    return -1;
  }
  return out.Put(&set.param, sizeof set.param);
}

template <typename Out>
int WriteDisplayBlock(const SQVDisplayCalib& calib, Out& out) {
  SQVPrjTopologyPlain topology = calib.topology;
  topology.iReserved = 0;
  const CQVArrayT<SQVSurfaceArea>& areas = calib.topology.surfAreas;
  if (areas.count > kMaxCount) return -1;
  if (out.Put(&topology, sizeof topology) != 1 || PutI32(out, static_cast<int32_t>(areas.count)) != 1 ||
      out.Put(areas.buffer, areas.count * sizeof(SQVSurfaceArea)) != 1 || WriteFrames(calib.CalibBmp, out) != 1 ||
      WriteContours(calib.OverlapContourSet, out) != 1) {
    return -1;
  }
  const SQVOverlapContourSet& overlap = calib.BlacklevelContourSet;
  if (out.Put(static_cast<const SQVOverlapContourSetPlain*>(&overlap), sizeof(SQVOverlapContourSetPlain)) != 1) {
    return -1;
  }
  return WriteContours(overlap.contours, out);
}

template <typename Out>
int WriteStream(const SQVCalibSet& set, Out& out) {
  SQVDisplayHomography plane = set.LoD0Plane;
  plane.pad0 = 0;
  plane.pad1 = 0;
  const int32_t cntSize[2] = {set.cntSpace3DConvert.cntSpaceW, set.cntSpace3DConvert.cntSpaceH};
  if (out.Put(set.colorAdjustment, kColorBytes) != 1 || WriteGrid(set.VCDef, out) != 1 ||
      WriteMask(set.PrjMask, out) != 1 || WriteMask(set.PrjCalibMask, out) != 1 ||
      out.Put(&plane, sizeof plane) != 1 || WriteAdditional(set.AdditionalCalibParam, out) != 1 ||
      WriteMapImage(set.PrjBmp, out) != 1 || WriteMapImage(set.CamBmp, out) != 1 ||
      WriteMapImage(set.Map3DBmp, out) != 1 || out.Put(cntSize, sizeof cntSize) != 1 ||
      WriteGrid(set.cntSpace3DConvert.transVC, out) != 1 ||
      WriteImagePart(set.cntSpace3DConvert.camBm, out) != 1 || WriteBubbles(set.bubbleDetectI, out) != 1) {
    return -1;
  }
  int32_t i = 0;
  for (const SQVDisplayCalib* c = set.displayCalibs.first; c != nullptr && i < kQVMaxDisplayCalibs;
       c = c->next, ++i) {
    if (WriteDisplayBlock(*c, out) != 1) return -1;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Where a stream comes from. Get reads all n bytes or fails; Left bounds
// every allocation and skip by what is really there.

struct FileIn {
  std::FILE* file;
  uint64_t size;

  uint64_t Left() const {
    const off_t at = ftello(file);
    return at >= 0 && static_cast<uint64_t>(at) < size ? size - static_cast<uint64_t>(at) : 0;
  }
  bool Get(void* data, uint64_t n) { return n == 0 || (n <= Left() && std::fread(data, 1, n, file) == n); }
  bool Skip(uint64_t n) { return n <= Left() && fseeko(file, static_cast<off_t>(n), SEEK_CUR) == 0; }
};

struct BufferIn {
  CQVByteReader& cursor;

  uint64_t Left() const { return cursor.Remaining(); }
  bool Get(void* data, uint64_t n) { return cursor.Read(data, n) == 1; }
  bool Skip(uint64_t n) { return cursor.Skip(n) == 1; }
};

// The size of an open regular file; 0 with false for anything else (a
// stream whose length is unknown cannot bound what it claims).
bool RegularFileSize(std::FILE* file, uint64_t* size) {
  const auto facts = platform::fs::GetOpenFileFacts(file);
  if (!facts.Ok() || !facts.value.IsRegular()) return false;
  *size = facts.value.size;
  return true;
}

bool ReadMask(SQVPrjMask& mask, FileIn& in) { return mask.ReadFile(in.file) == 1; }
bool ReadMask(SQVPrjMask& mask, BufferIn& in) { return mask.ReadBinary(in.cursor) == 1; }
bool ReadImagePart(SQVImgBuffer& image, FileIn& in) { return image.ReadFile(in.file) == 1; }
bool ReadImageInPlace(SQVImgBuffer& image, CQVByteReader& cursor);
bool ReadImagePart(SQVImgBuffer& image, BufferIn& in) {
  return ReadImageInPlace(image, in.cursor) || image.ReadBinary(in.cursor) == 1;
}
bool ReadContours(SQVContourGroups& contours, FileIn& in) { return contours.ReadFile(in.file) == 1; }
bool ReadContours(SQVContourGroups& contours, BufferIn& in) { return contours.ReadStream(in.cursor) == 1; }
bool ReadOverlap(SQVOverlapContourSet& set, FileIn& in) { return set.ReadFile(in.file) == 1; }
bool ReadOverlap(SQVOverlapContourSet& set, BufferIn& in) { return set.ReadBlock(in.cursor) == 1; }

// The frames of format: it must be what Init derives from its size and type,
// and all of its tDesired x BytPerBm bytes must be there before the image is
// made. Read frames count as filled.
template <typename In>
bool ReadFrames(SQVImgBuffer& image, const SQVImgFormat& format, In& in) {
  if (format.tDesired < 1 || format.IsConsistent() != 1) return false;
  const uint64_t frameBytes = static_cast<uint64_t>(format.BytPerBm);
  if (static_cast<uint64_t>(format.tDesired) * frameBytes > in.Left()) return false;
  if (image.Create(&format, 0) != 1 || image.frames.count != static_cast<uint64_t>(format.tDesired)) return false;
  for (SQVImgFrame* frame : image.frames) {
    if (frame == nullptr || frame->pData == nullptr || frame->qBytes < frameBytes) return false;
    if (!in.Get(frame->pData, frameBytes)) return false;
    // A frame reused from before is as a new one.
    *frame = SQVImgFrame{frame->qBytes, frame->pData, frame->qRows, frame->ppRows};
    frame->tFill = 1;
  }
  return true;
}

// An image whose format comes from the entry: with a tDesired below 1 it
// gets the format without frames (tDesired -1; a format that is not usable
// leaves it empty) and nothing is read. Frames the image already has in the
// right size are filled in place.
template <typename In>
bool ReadEntryImage(SQVImgBuffer& image, const SQVImgFormat& format, In& in) {
  if (format.tDesired >= 1) return ReadFrames(image, format, in);
  image.Reset();
  if (format.IsConsistent() == 1) {
    SQVImgFormat none = format;
    none.tDesired = -1;
    image.Create(&none, 0);
  }
  return true;
}

// The buffer form carries the images whole; they must be what the entry
// announced.
bool SameAsEntry(const SQVImgFormat& a, const SQVImgFormat& b) {
  return a.Width == b.Width && a.Height == b.Height && a.ChnPerPx == b.ChnPerPx && a.BitPerPx == b.BitPerPx &&
         a.tChannel == b.tChannel && a.tImage == b.tImage && a.tOrientate == b.tOrientate &&
         a.tDesired == b.tDesired;
}
bool ReadMapImage(SQVImgBuffer& image, const SQVImgFormat& format, FileIn& in) {
  return ReadEntryImage(image, format, in);
}
// A receiver that reads into the set it had gets images of the sizes they
// had: their frames are filled in place rather than made anew, which would
// cost several times the copy (allocation and the first touch of fresh
// pages). Taken only when the block holds a consistent format and a frame
// for every slot the image has, each of that frame's size, all within the
// buffer; otherwise false with cursor and image untouched, and the image
// block reader takes the block.
bool ReadImageInPlace(SQVImgBuffer& image, CQVByteReader& cursor) {
  const uint64_t slots = image.frames.count;
  if (slots == 0) return false;
  CQVByteReader at = cursor;
  SQVImgFormat format;
  int32_t count = 0;
  if (at.Read(&format, sizeof format) != 1 || at.ReadI32(count) != 1 || count < 1 ||
      static_cast<uint64_t>(count) != slots || format.IsConsistent() == 0) {
    return false;
  }
  // Another tDesired is settled by the image block reader.
  if (format.tDesired != count && !(format.tDesired == 0 && count == 1)) return false;
  const uint64_t frameBytes = static_cast<uint64_t>(format.BytPerBm);
  const uint64_t entryBytes = 4 + frameBytes + 8;
  if (at.Remaining() < slots * entryBytes) return false;
  for (uint64_t i = 0; i < slots; ++i) {
    const SQVImgFrame* frame = image.frames[i];
    int32_t present = 0;
    std::memcpy(&present, at.Cursor() + i * entryBytes, sizeof present);
    if (present != 1 || frame == nullptr || frame->pData == nullptr || frame->qBytes != frameBytes ||
        frame->qRows != static_cast<uint32_t>(format.Height)) {
      return false;
    }
  }
  for (SQVImgFrame* frame : image.frames) {
    int32_t fill = 0;
    int32_t number = 0;
    at.Skip(4);
    at.Read(frame->pData, frameBytes);
    at.ReadI32(fill);
    at.ReadI32(number);
    *frame = SQVImgFrame{frame->qBytes, frame->pData, frame->qRows, frame->ppRows};
    frame->tFill = fill;
    frame->iFrameNo = number;
  }
  image.fmt = format;
  image.iCurrent = format.tDesired == 0 || format.tDesired == 1 ? 0 : -1;
  cursor = at;
  return true;
}

bool ReadMapImage(SQVImgBuffer& image, const SQVImgFormat& format, BufferIn& in) {
  return ReadImagePart(image, in) && SameAsEntry(image.fmt, format);
}

bool ReadGrid(SQVWarpGrid& grid, BufferIn& in) { return grid.Unpack(in.cursor) == 1; }
bool ReadGrid(SQVWarpGrid& grid, FileIn& in) {
  grid.Reset();
  SQVWarpGridPlain header{};
  int32_t count = 0;
  if (!in.Get(&header, sizeof header) || !in.Get(&count, sizeof count)) return false;
  static_cast<SQVWarpGridPlain&>(grid) = header;
  if (count <= 0) return true;
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(SQVVCPoint);
  if (bytes > in.Left() || grid.points.Extend(static_cast<uint64_t>(count)) != 1) return false;
  return in.Get(grid.points.buffer, bytes);
}

bool ReadBubbles(SQVExtrapolateParamSet& set, BufferIn& in) { return set.ReadBinaryBlock(in.cursor) == 1; }
// The bubble reader works on memory: it is given the header and count and
// then at most what the points and parameters can take, bounded by the
// file; the file is put back behind what it used.
bool ReadBubbles(SQVExtrapolateParamSet& set, FileIn& in) {
  set.Release();
  const off_t start = ftello(in.file);
  constexpr uint64_t kHead = sizeof(SQVExtrapolateParamSetHeader) + 4;
  uint8_t head[kHead];
  if (start < 0 || !in.Get(head, kHead)) return false;
  int32_t count = 0;
  std::memcpy(&count, head + sizeof(SQVExtrapolateParamSetHeader), sizeof count);
  const uint64_t body =
      (count > 0 ? static_cast<uint64_t>(count) * sizeof(SQVSingleBubble) : 0) + 4 + kQVBubbleSetParamBytes;
  const uint64_t take = std::min(body, in.Left());
  CQVArrayT<uint8_t> bytes;
  if (bytes.SetCapacity(kHead + take, false) != 1) return false;
  std::memcpy(bytes.buffer, head, kHead);
  if (!in.Get(bytes.buffer + kHead, take)) return false;
  CQVByteReader cursor(bytes.buffer, kHead + take);
  if (set.ReadBinaryBlock(cursor) != 1) return false;
  const uint64_t used = static_cast<uint64_t>(cursor.Cursor() - bytes.buffer);
  return fseeko(in.file, start + static_cast<off_t>(used), SEEK_SET) == 0;
}

template <typename In>
bool ReadAdditional(SQVAdditionalCalibParam& param, In& in) {
  // The camera mask's frames are held aside to be filled again.
  SQVImgBuffer previous;
  previous.Swap(param.CamMask);
  param.Reset();
  if (!in.Get(static_cast<SQVAdditionalCalibPlain*>(&param), sizeof(SQVAdditionalCalibPlain))) return false;
  param.captureMode.Mode.MediaType.pUnk = 0;
  param.captureMode.Mode.MediaType.pbFormat = 0;
  SQVImgFormat format;
  if (!in.Get(&format, sizeof format)) return false;
  // Without frames the camera mask stays empty.
  if (format.tDesired <= 0) return true;
  param.CamMask.Swap(previous);
  return ReadFrames(param.CamMask, format, in);
}

void TakeSummary(SQVDisplayCalib& calib, const SQVScatterCalibInfo& summary) {
  calib.uid = QVGetTime100ns();
  calib.tScatterCorr = summary.tScatterCorr;
  calib.measuredPrimColor = summary.measuredPrimColor;
  calib.primColor = summary.primColor;
  calib.topLevelPrimColor = summary.topLevelPrimColor;
  std::memcpy(calib.extAdjust, summary.extAdjust, sizeof calib.extAdjust);
  calib.tileID = summary.tileID;
  calib.dstPrjInfo = summary.dstPrjInfo;
  calib.srcPrjInfo = summary.srcPrjInfo;
}

template <typename In>
int ReadDisplayBlock(SQVDisplayCalib& calib, In& in, const SQVScatterCalibInfo& summary) {
  TakeSummary(calib, summary);
  calib.topology.ReleaseAreas();
  SQVPrjTopologyPlain topology;
  int32_t count = 0;
  if (!in.Get(&topology, sizeof topology) || !in.Get(&count, sizeof count)) return -1;
  topology.iReserved = 0;
  static_cast<SQVPrjTopologyPlain&>(calib.topology) = topology;
  if (count > 0) {
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(SQVSurfaceArea);
    CQVArrayT<SQVSurfaceArea>& areas = calib.topology.surfAreas;
    if (bytes > in.Left() || areas.Extend(static_cast<uint64_t>(count)) != 1) return -1;
    if (!in.Get(areas.buffer, bytes)) return -1;
  }
  if (!ReadEntryImage(calib.CalibBmp, summary.calibBMPDef, in)) return -1;
  if (!ReadContours(calib.OverlapContourSet, in) || !ReadOverlap(calib.BlacklevelContourSet, in)) return -1;
  return 1;
}

void TakeEntry(SQVCalibSet& set, const SQVCalibSetEntry& entry, bool withName) {
  set.uid = QVGetTime100ns();
  set.uidOrigin = entry.uidOrigin;
  set.tmCreated = entry.tmCreated;
  set.iListPos = -1;
  set.PrjInfo = entry.PrjInfo;
  set.CamInfo = entry.CamInfo;
  set.MethDesc = entry.MethDesc;
  set.EdgeBlend = entry.EdgeBlend;
  set.PartCntInfo = entry.PartCntInfo;
  set.uidCompoundDS = entry.uidCompoundDS;
  set.compoundID = entry.compoundID;
  set.superCompoundID = entry.superCompoundID;
  if (withName) {
    std::memcpy(set.strSrcW, entry.strSrcW, sizeof set.strSrcW);
    set.strSrcW[259] = 0;
  }
}

template <typename In>
int ReadStream(SQVCalibSet& set, In& in, const SQVCalibSetEntry& entry, bool withName) {
  TakeEntry(set, entry, withName);
  set.displayCalibs.Clear();
  if (!in.Get(set.colorAdjustment, kColorBytes) || !ReadGrid(set.VCDef, in) || !ReadMask(set.PrjMask, in) ||
      !ReadMask(set.PrjCalibMask, in)) {
    return -1;
  }
  set.LoD0Plane.Reset();
  if (!in.Get(&set.LoD0Plane, sizeof set.LoD0Plane)) return -1;
  set.LoD0Plane.pad0 = 0;
  set.LoD0Plane.pad1 = 0;
  if (!ReadAdditional(set.AdditionalCalibParam, in) || !ReadMapImage(set.PrjBmp, entry.PrjBMPDef, in) ||
      !ReadMapImage(set.CamBmp, entry.CamBMPDef, in) || !ReadMapImage(set.Map3DBmp, entry.Map3DBMPDef, in)) {
    return -1;
  }
  SQVCntSpaceConvert& convert = set.cntSpace3DConvert;
  SQVImgBuffer camera;  // its frames are held aside to be filled again
  camera.Swap(convert.camBm);
  convert.Reset();
  convert.camBm.Swap(camera);
  if (!in.Get(&convert.cntSpaceW, sizeof convert.cntSpaceW) ||
      !in.Get(&convert.cntSpaceH, sizeof convert.cntSpaceH) || !ReadGrid(convert.transVC, in) ||
      !ReadImagePart(convert.camBm, in) || !ReadBubbles(set.bubbleDetectI, in)) {
    return -1;
  }

  for (int32_t i = 0; i < kQVMaxDisplayCalibs; ++i) {
    const SQVScatterCalibInfo& slot = entry.ScatterCalibInfo[i];
    if (slot.bSuitable == 0) return 1;
    const int32_t member = slot.tScatterCorr == kQVScatterCorrCompound ? slot.tileID : slot.srcPrjInfo.resID;
    if (member < 0) {
      // Not a member this core keeps: its block is passed over.
      if (slot.szDynData < 0 || !in.Skip(static_cast<uint64_t>(slot.szDynData))) return -1;
      continue;
    }
    SQVDisplayCalib* calib = SQVDisplayCalib::New();
    if (calib == nullptr) return -1;
    if (ReadDisplayBlock(*calib, in, slot) != 1) {
      SQVDisplayCalib::Delete(calib);
      return -1;
    }
    set.displayCalibs.Append(calib);
  }
  return 1;
}

}  // namespace

int SQVCalibSet::WriteFile(std::FILE* file) const noexcept {
  if (file == nullptr) return 0;
  FileOut out{file};
  return WriteStream(*this, out);
}

int SQVCalibSet::WriteBinary(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  BufferOut out{cursor};
  return WriteStream(*this, out);
}

int SQVCalibSet::ReadFile(std::FILE* file, const SQVCalibSetEntry* entry) noexcept {
  if (file == nullptr || entry == nullptr) return 0;
  FileIn in{file, 0};
  if (!RegularFileSize(file, &in.size)) return -1;
  return ReadStream(*this, in, *entry, false);
}

int SQVCalibSet::ReadBinary(CQVByteReader& cursor, const SQVCalibSetEntry* entry) noexcept {
  if (!cursor.IsUsable() || entry == nullptr) return 0;
  BufferIn in{cursor};
  return ReadStream(*this, in, *entry, true);
}

int SQVDisplayCalib::WriteFile(std::FILE* file) const noexcept {
  if (file == nullptr) return 0;
  FileOut out{file};
  return WriteDisplayBlock(*this, out);
}

int SQVDisplayCalib::WriteBinary(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  BufferOut out{cursor};
  return WriteDisplayBlock(*this, out);
}

int SQVDisplayCalib::ReadFile(std::FILE* file, const SQVScatterCalibInfo& summary) noexcept {
  if (file == nullptr) return 0;
  FileIn in{file, 0};
  if (!RegularFileSize(file, &in.size)) return -1;
  return ReadDisplayBlock(*this, in, summary);
}

int SQVDisplayCalib::ReadBinary(CQVByteReader& cursor, const SQVScatterCalibInfo& summary) noexcept {
  if (!cursor.IsUsable()) return 0;
  BufferIn in{cursor};
  return ReadDisplayBlock(*this, in, summary);
}
