#include "core/records/params/QVExportJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/records/params/QVDesktopDisplayList.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVErrorTexts.h"

namespace {

constexpr uint32_t kFlagsDisplayCompound = kQVExtCalibDisplayCompound;
constexpr uint32_t kFlagsSuperCompound = kQVExtCalibSuperCompound;
constexpr uint32_t kFlagsThirdFactors = 0x400 | kQVExtCalibSuperCompound;
constexpr uint32_t kFlagsSurfaceKind = kQVExtCalibSimpleSurface | kQVExtCalibExtSimpleSurface;

constexpr float kJobFactors[27] = {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

uint32_t Flags(const SQVCalibSetEntry& e) noexcept { return static_cast<uint32_t>(e.MethDesc.fExtCalib); }

bool IsCompound(const SQVCalibSetEntry& e) noexcept {
  return (Flags(e) & (kFlagsDisplayCompound | kFlagsSuperCompound)) != 0;
}

// The id of a compound entry: the super compound's for 0x800, else the
// display compound's.
int32_t CompoundId(const SQVCalibSetEntry& e) noexcept {
  return (Flags(e) & kFlagsSuperCompound) != 0 ? e.superCompoundID : e.compoundID;
}

// The id of a display's own calibration, which its compound's slots name as
// tileID.
int32_t DisplayId(const SQVCalibSetEntry& e) noexcept { return e.PrjInfo.resID; }

// The used slots of an entry: they come first, at most 128.
template <typename F>
void ForUsedSlots(const SQVCalibSetEntry& e, F&& f) {
  for (int32_t i = 0; i < kQVScatterSlotCount && e.ScatterCalibInfo[i].bSuitable != 0; ++i)
    f(e.ScatterCalibInfo[i]);
}

void SetFactors(float* out, const SQVColorRGBA& c) noexcept {
  out[0] = c.red;
  out[1] = c.green;
  out[2] = c.blue;
  out[3] = c.alpha;
}

void ItemPlainDefaults(SQVExportItemPlain* plain) noexcept {
  std::memset(plain, 0, sizeof(*plain));
  std::fill(std::begin(plain->factors), std::end(plain->factors), 1.0f);
  plain->level = 0.5f;
  std::fill(std::begin(plain->factors2), std::end(plain->factors2), 1.0f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

SQVExportItem::SQVExportItem() noexcept { ItemPlainDefaults(this); }

void SQVExportItem::ReleaseParts() noexcept {
  for (SQVWarpGrid& g : grids) g.Reset();
  for (SQVImgBuffer& b : images) b.Free();
  bytes.Release();
  values.Release();
  contours.Release();
}

void SQVExportItem::Reset() noexcept {
  ReleaseParts();
  InitCalibSetEntry(&calib);
  ItemPlainDefaults(this);
}

int SQVExportItem::CopyFrom(const SQVExportItem* other) noexcept {
  if (other == nullptr) {
    Reset();
    return 1;
  }
  if (other == this) return 1;
  std::memcpy(static_cast<SQVExportItemPlain*>(this), static_cast<const SQVExportItemPlain*>(other),
              static_cast<size_t>(std::min<uint64_t>(qPlainSize, sizeof(SQVExportItemPlain))));
  calib = other->calib;
  int ok = 1;
  for (int i = 0; i < 3; ++i) ok &= grids[i].CopyFrom(other->grids[i]) == 1 ? 1 : 0;
  for (int i = 0; i < 4; ++i) ok &= images[i].CopyFrom(other->images[i]) == 1 ? 1 : 0;
  ok &= bytes.CopyFrom(other->bytes) == 1 ? 1 : 0;
  ok &= values.CopyFrom(other->values) == 1 ? 1 : 0;
  ok &= contours.CopyFrom(other->contours) == 1 ? 1 : 0;
  return ok;
}

void FreeHostCalibList(SQVExportItemList* list) noexcept {
  if (list == nullptr) return;
  for (SQVExportItem* item = list->first; item != nullptr;) {
    SQVExportItem* next = item->next;
    item->Reset();
    delete item;
    item = next;
  }
  list->first = nullptr;
  list->last = nullptr;
  list->count = 0;
}

// ---------------------------------------------------------------------------
// Jobs

SQVExportJob::SQVExportJob() noexcept { Init(); }

SQVExportJob::~SQVExportJob() { ReleaseParts(); }

void SQVExportJob::Init() noexcept {
  items = {};
  next = nullptr;
  prev = nullptr;
  Reset();
}

void SQVExportJob::ReleaseParts() noexcept {
  FreeHostCalibList(&items);
  image.Free();
  grid.Reset();
}

void SQVExportJob::Reset() noexcept {
  ReleaseParts();
  InitCalibSetEntry(&entry);
  blend.SetDefaults();
  std::memset(static_cast<SQVExportJobPlain*>(this), 0, sizeof(SQVExportJobPlain));
  std::copy(std::begin(kJobFactors), std::end(kJobFactors), factors);
  std::memset(name, 0, sizeof(name));
}

int SQVExportJob::CopyFrom(const SQVExportJob& other) noexcept {
  if (&other == this) return 1;
  Reset();
  std::memcpy(static_cast<SQVExportJobPlain*>(this), static_cast<const SQVExportJobPlain*>(&other),
              static_cast<size_t>(std::min<uint64_t>(qPlainSize, sizeof(SQVExportJobPlain))));
  entry = other.entry;
  blend = other.blend;
  std::memcpy(name, other.name, sizeof(name));
  const int imageOk = image.CopyFrom(other.image);
  const int gridOk = grid.CopyFrom(other.grid);
  return imageOk == 1 && gridOk == 1 ? 1 : 0;
}

int SQVExportJob::AddItem(SQVExportItem* item) noexcept {
  if (item == nullptr) return 0;
  for (const SQVExportItem* i = items.first; i != nullptr; i = i->next) {
    if (i == item) return 1;
  }
  item->owner = this;
  item->next = nullptr;
  item->prev = items.last;
  if (items.last != nullptr) {
    items.last->next = item;
  } else {
    items.first = item;
  }
  items.last = item;
  ++items.count;
  return 1;
}

int SQVExportJob::RemoveItem(SQVExportItem* item) noexcept {
  if (item == nullptr) return 0;
  const SQVExportItem* found = items.first;
  while (found != nullptr && found != item) found = found->next;
  if (found == nullptr) return 0;
  (item->prev != nullptr ? item->prev->next : items.first) = item->next;
  (item->next != nullptr ? item->next->prev : items.last) = item->prev;
  item->next = nullptr;
  item->prev = nullptr;
  item->owner = nullptr;
  --items.count;
  return 1;
}

int SQVExportJob::BuildItems(SQVExportJob* job, const SQVCalibSetEntry* entry, const char* name,
                             const SQVCalibSetEntry* calibs, int32_t count, int32_t useFirstFactors,
                             int32_t* error) noexcept {
  if (job == nullptr) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  job->Reset();
  if (entry == nullptr || name == nullptr || calibs == nullptr || count <= 0 || !IsCompound(*entry)) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  job->entry = *entry;
  std::strncpy(job->name, name, sizeof(job->name) - 1);
  const int32_t jobId = CompoundId(*entry);
  if (jobId < 0) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }

  // The member slots, at most 128; for a super compound the used members of
  // its member compounds.
  std::vector<const SQVScatterCalibInfo*> members;
  try {
    members.reserve(kQVScatterSlotCount);
    if ((Flags(*entry) & kFlagsSuperCompound) == 0) {
      ForUsedSlots(*entry, [&](const SQVScatterCalibInfo& s) {
        if (s.tileID >= 0) members.push_back(&s);
      });
    } else {
      ForUsedSlots(*entry, [&](const SQVScatterCalibInfo& s) {
        if (s.tScatterCorr != kQVScatterCorrCompound || s.tileID < 0) return;
        for (int32_t i = 0; i < count; ++i) {
          const SQVCalibSetEntry& c = calibs[i];
          if ((Flags(c) & kFlagsDisplayCompound) == 0 || c.superCompoundID != jobId ||
              c.compoundID != s.tileID) {
            continue;
          }
          ForUsedSlots(c, [&](const SQVScatterCalibInfo& m) {
            if (m.tileID >= 0 && members.size() < static_cast<size_t>(kQVScatterSlotCount))
              members.push_back(&m);
          });
        }
      });
    }
  } catch (const std::bad_alloc&) {
    job->Reset();
    QVSetError(error, kQVErrCreateDynamicList);
    return -1;
  }

  for (const SQVScatterCalibInfo* member : members) {
    const SQVCalibSetEntry* display = nullptr;
    for (int32_t i = 0; i < count && display == nullptr; ++i) {
      const uint32_t f = Flags(calibs[i]);
      if ((f & (kFlagsDisplayCompound | kFlagsSuperCompound)) == 0 &&
          DisplayId(calibs[i]) == member->tileID) {
        display = &calibs[i];
      }
    }
    if (display == nullptr) continue;
    auto* item = new (std::nothrow) SQVExportItem();
    if (item == nullptr) {
      job->Reset();
      QVSetError(error, kQVErrCreateResource);
      return -1;
    }
    item->calib = *display;
    if (useFirstFactors != 0) {
      SetFactors(item->factors, member->measuredPrimColor);
    } else if ((Flags(*entry) & kFlagsThirdFactors) != 0) {
      SetFactors(item->factors, member->topLevelPrimColor);
    } else {
      SetFactors(item->factors, member->primColor);
    }
    job->AddItem(item);
  }
  job->qMembers = static_cast<int32_t>(members.size());
  job->bReady = 1;
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVExportJob::DeviceRects(const SQVExportJob* job, CQVArrayT<SQVExportDeviceRect>* out,
                              const SQVDesktopDisplayList* devices) noexcept {
  if (out != nullptr) out->count = 0;
  if (job == nullptr || out == nullptr || devices == nullptr || devices->count <= 0) return 0;
  struct Bounds {
    float uMin, vMin, uMax, vMax;
  };
  CQVArrayT<Bounds> bounds;
  for (const SQVExportItem* item = job->items.first; item != nullptr; item = item->next) {
    const SQVDeviceDesc& d = item->calib.PrjInfo;
    const SQVDisplayRect rect{d.rDimX, d.rDimY, d.rDimW, d.rDimH};
    char core[sizeof(item->name) + 1] = {};
    std::memcpy(core, item->name, sizeof(item->name));
    int32_t index = -1;
    if (devices->FindPartByRect(&index, nullptr, nullptr, core, rect) != 1 || index < 0) continue;
    const SQVContentInfo& c = item->content;
    uint64_t at = 0;
    while (at < out->count && out->buffer[at].device != index) ++at;
    if (at == out->count) {
      const SQVExportDeviceRect device{index, 0, 0, 0, 0};
      const Bounds b{c.uMin, c.vMin, c.uMax, c.vMax};
      if (out->Append(&device) == nullptr || bounds.Append(&b) == nullptr) return -1;
    } else {
      Bounds& b = bounds.buffer[at];
      b.uMin = std::min(b.uMin, c.uMin);
      b.vMin = std::min(b.vMin, c.vMin);
      b.uMax = std::max(b.uMax, c.uMax);
      b.vMax = std::max(b.vMax, c.vMax);
    }
  }
  const double w = job->contentW;
  const double h = job->contentH;
  auto pixel = [](double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); };
  for (uint64_t i = 0; i < out->count; ++i) {
    const Bounds& b = bounds.buffer[i];
    SQVExportDeviceRect& r = out->buffer[i];
    r.left = pixel(std::floor(w * b.uMin));
    r.top = pixel(std::floor(h * b.vMin));
    r.right = pixel(std::ceil(w * b.uMax));
    r.bottom = pixel(std::ceil(h * b.vMax));
  }
  return out->count != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Suitability and statistics

int QVEntrySuitsExportType(const SQVCalibSetEntry* entry, const int32_t* ids, int32_t idCount,
                           const SQVExportTypeDesc* desc) noexcept {
  if (entry == nullptr || ids == nullptr || idCount <= 0) return 0;
  if ((Flags(*entry) & kFlagsDisplayCompound) == 0 || entry->compoundID < 0) return 0;
  bool all = true;
  ForUsedSlots(*entry, [&](const SQVScatterCalibInfo& s) {
    all = all && std::find(ids, ids + idCount, s.tileID) != ids + idCount;
  });
  if (!all) return 0;
  if (desc == nullptr || (desc->fFlags & 0x2) == 0) return 1;
  struct Fit {
    int32_t kind;
    uint32_t flags;
  };
  static constexpr Fit kFits[] = {
      {0, 0}, {1, 0}, {2, 0}, {2, kQVExtCalibSimpleSurface}, {2, kQVExtCalibExtSimpleSurface}, {3, 0}, {4, 0},
      {5, 0}, {6, 0}, {7, 0}};
  if (desc->tExport < 0 || desc->tExport >= static_cast<int32_t>(std::size(kFits))) return 0;
  const Fit& fit = kFits[desc->tExport];
  return entry->MethDesc.tCorrGeom == fit.kind && (Flags(*entry) & kFlagsSurfaceKind) == fit.flags ? 1 : 0;
}

namespace {

// Calls f with the third channel of every pixel of the item's statistics map
// (the first filled frame), 64-bit values; nothing for a map that is not one.
template <typename F>
void ForMapValues(const SQVExportItem& item, F&& f) {
  const SQVImgBuffer& map = item.images[3];
  const SQVImgFormat& fmt = map.fmt;
  if (fmt.Width <= 0 || fmt.Height <= 0 || fmt.ChnPerPx < 3 || fmt.BitPerPx != fmt.ChnPerPx * 64 ||
      fmt.BytPerLn <= 0) {
    return;
  }
  const uint64_t stride = static_cast<uint64_t>(fmt.ChnPerPx) * 8;
  if (static_cast<uint64_t>(fmt.BytPerLn) < stride * static_cast<uint64_t>(fmt.Width)) return;
  const uint64_t needed = static_cast<uint64_t>(fmt.BytPerLn) * static_cast<uint64_t>(fmt.Height);
  const SQVImgFrame* frame = nullptr;
  for (uint64_t i = 0; i < map.frames.count && frame == nullptr; ++i) {
    const SQVImgFrame* fr = map.frames.buffer[i];
    if (fr != nullptr && fr->tFill == 1 && fr->pData != nullptr) frame = fr;
  }
  if (frame == nullptr || frame->qBytes < needed) return;
  for (int32_t r = 0; r < fmt.Height; ++r) {
    const uint8_t* row = frame->pData + static_cast<uint64_t>(r) * static_cast<uint64_t>(fmt.BytPerLn);
    for (int32_t c = 0; c < fmt.Width; ++c) {
      double v = 0;
      std::memcpy(&v, row + static_cast<uint64_t>(c) * stride + 16, sizeof(v));
      if (v >= 0.0) f(v);
    }
  }
}

double ThroughFloat(double v) noexcept { return static_cast<double>(static_cast<float>(v)); }

}  // namespace

int QVMapStatistics(double* out, SQVExportItem* first, int32_t* error) noexcept {
  if (out == nullptr) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  if (first == nullptr) {
    QVSetError(error, kQVErrObjectNotFound);
    return 0;
  }
  double total = 0.0;
  int64_t counted = 0;
  for (SQVExportItem* item = first; item != nullptr; item = item->next) {
    std::fill(std::begin(item->statistics), std::end(item->statistics), 0.0);
    double lo = 0, hi = 0, sum = 0;
    int64_t n = 0;
    ForMapValues(*item, [&](double v) {
      lo = n == 0 ? v : std::min(lo, v);
      hi = n == 0 ? v : std::max(hi, v);
      sum += v;
      ++n;
    });
    if (n != 0) {
      item->statistics[0] = ThroughFloat(lo);
      item->statistics[1] = ThroughFloat(hi);
      item->statistics[2] = ThroughFloat(sum / static_cast<double>(n));
    }
    total += sum;
    counted += n;
  }
  if (counted > 1) {
    const double mean = total / static_cast<double>(counted);
    if (mean > 1e-7) {
      double excess = 0.0;
      int64_t above = 0;
      for (const SQVExportItem* item = first; item != nullptr; item = item->next) {
        ForMapValues(*item, [&](double v) {
          if (v >= mean) {
            excess += v - mean;
            ++above;
          }
        });
      }
      if (above != 0) {
        out[0] = 0.1 * mean;
        out[1] = mean + 2.0 * excess / static_cast<double>(above);
        out[2] = mean;
        QVSetError(error, kQVErrNone);
        return 1;
      }
    }
  }
  QVSetError(error, kQVErrCalculation);
  return 0;
}
