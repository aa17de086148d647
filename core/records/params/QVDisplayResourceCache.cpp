#include "core/records/params/QVDisplayResourceCache.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/sync/QVClock.h"
#include "platform/fs/AtomicFile.h"

namespace {

// The least a compound and a display entry take in the file: size word,
// plain part, grid header and count, the mask's plain part, format and
// definition count, the display count / the contour forms' heads and counts
// and the contour set's plain part. Counts read from the file are bounded
// by these before a single entry is made.
constexpr uint64_t kMaskMinBytes = sizeof(SQVPrjMaskPlain) + sizeof(SQVImgFormat) + 4;
constexpr uint64_t kGridMinBytes = kQVWarpGridHeaderBinarySize + 4;
constexpr uint64_t kContoursMinBytes = kQVContourGroupsHeadSize + 8;
constexpr uint64_t kCompoundMinBytes = 4 + kQVCompoundCachePlainSize + kGridMinBytes + kMaskMinBytes + 4;
constexpr uint64_t kDisplayMinBytes =
    4 + kQVDisplayCachePlainSize + kGridMinBytes + kMaskMinBytes + kContoursMinBytes + kQVOverlapSetPlainSize +
    kContoursMinBytes;

// Equal UTF-16 texts, each ending at its first zero unit or at its field's
// end.
bool SameName(const char16_t* a, size_t aUnits, const char16_t* b, size_t bUnits) noexcept {
  size_t i = 0;
  for (; i < aUnits && i < bUnits; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  const bool aEnds = i == aUnits || a[i] == 0;
  const bool bEnds = i == bUnits || b[i] == 0;
  return aEnds && bEnds;
}

template <size_t A, size_t B>
bool SameName(const char16_t (&a)[A], const char16_t (&b)[B]) noexcept {
  return SameName(a, A, b, B);
}

// ---------------------------------------------------------------------------
// Writing

class CacheWriter {
 public:
  explicit CacheWriter(platform::fs::AtomicFileWriter& writer) : writer_(writer) {}

  bool Put(const void* data, uint64_t n) { return n == 0 || writer_.Write(data, n).Ok(); }
  bool PutI32(int32_t v) { return Put(&v, sizeof v); }

  bool PutGrid(const SQVWarpGrid& grid) {
    scratch_.assign(grid.PackedSize(), 0);
    CQVByteWriter cursor(scratch_.data(), scratch_.size());
    return grid.Pack(cursor) == 1 && Put(scratch_.data(), scratch_.size());
  }

  bool PutMask(const SQVPrjMask& mask) { return mask.WriteFile(writer_) == 1; }

  bool PutContours(const SQVContourGroups& groups) {
    scratch_.assign(groups.BinarySize(), 0);
    CQVByteWriter cursor(scratch_.data(), scratch_.size());
    return groups.WriteStream(cursor) == 1 && Put(scratch_.data(), scratch_.size());
  }

  bool PutContourSet(const SQVOverlapContourSet& set) {
    scratch_.assign(kQVOverlapSetPlainSize + set.contours.BinarySize(), 0);
    CQVByteWriter cursor(scratch_.data(), scratch_.size());
    return set.WriteBlock(cursor) == 1 && Put(scratch_.data(), scratch_.size());
  }

  bool PutDisplay(const SQVDisplayCacheEntry& entry) {
    SQVDisplayCachePlain plain = entry;
    plain.reserved = 0;
    return PutI32(kQVDisplayCachePlainSize) && Put(&plain, sizeof plain) && PutGrid(entry.warpGrid) &&
           PutMask(entry.prjMask) && PutContours(entry.overlapContours) && PutContourSet(entry.blacklevelContours);
  }

  bool PutCompound(const SQVCompoundCacheEntry& entry) {
    SQVCompoundCachePlain plain = entry;
    plain.reserved = 0;
    if (!PutI32(kQVCompoundCachePlainSize) || !Put(&plain, sizeof plain) || !PutGrid(entry.warpGrid) ||
        !PutMask(entry.prjMask) || !PutI32(entry.displays.count)) {
      return false;
    }
    for (const SQVDisplayCacheEntry* d = entry.displays.first; d != nullptr; d = d->next) {
      if (!PutDisplay(*d)) return false;
    }
    return true;
  }

 private:
  platform::fs::AtomicFileWriter& writer_;
  std::vector<uint8_t> scratch_;
};

// ---------------------------------------------------------------------------
// Reading

struct FileCloser {
  void operator()(FILE* f) const noexcept { std::fclose(f); }
};

class CacheReader {
 public:
  CacheReader(FILE* file, uint64_t size) : file_(file), size_(size) {}

  // Bytes between the position and the end of the file; the part readers
  // of masks and contours move the position themselves.
  uint64_t Remaining() const {
    const off_t at = ftello(file_);
    return at >= 0 && static_cast<uint64_t>(at) < size_ ? size_ - static_cast<uint64_t>(at) : 0;
  }
  bool Get(void* data, uint64_t n) {
    return n <= Remaining() && (n == 0 || std::fread(data, 1, n, file_) == n);
  }
  bool GetI32(int32_t& v) { return Get(&v, sizeof v); }

  // 0 done, else the error code.
  int32_t GetGrid(SQVWarpGrid& grid) {
    grid.Reset();
    SQVWarpGridPlain& plain = grid;
    int32_t points = 0;
    if (!Get(&plain, sizeof plain) || !GetI32(points)) return kQVErrLoadFromFile;
    if (points <= 0) return kQVErrNone;
    const uint64_t n = static_cast<uint64_t>(points);
    if (n * kQVVCPointSize > Remaining()) return kQVErrLoadFromFile;
    if (grid.points.Extend(n) != 1) return kQVErrCreateDynamicList;
    return Get(grid.points.buffer, n * kQVVCPointSize) ? kQVErrNone : kQVErrLoadFromFile;
  }

  FILE* File() const { return file_; }

 private:
  FILE* file_;
  uint64_t size_;
};

template <size_t N>
void EndText(char16_t (&text)[N]) {
  text[N - 1] = 0;
}

int32_t ReadDisplay(CacheReader& in, SQVDisplayCacheEntry& entry) {
  int32_t size = 0;
  if (!in.GetI32(size)) return kQVErrLoadFromFile;
  if (size != static_cast<int32_t>(kQVDisplayCachePlainSize)) return kQVErrFileTypeRejected;
  entry.Reset();
  SQVDisplayCachePlain& plain = entry;
  if (!in.Get(&plain, sizeof plain)) return kQVErrLoadFromFile;
  EndText(plain.name);
  if (const int32_t e = in.GetGrid(entry.warpGrid); e != kQVErrNone) return e;
  // The mask, contour and contour-set readers bound their counts and frames
  // by the bytes left in the file, check formats and group ranges, and
  // renumber groups in use; a contour set in use is validated.
  if (entry.prjMask.ReadFile(in.File()) != 1) return kQVErrLoadFromFile;
  if (entry.overlapContours.ReadFile(in.File()) != 1) return kQVErrLoadFromFile;
  if (entry.blacklevelContours.ReadFile(in.File()) != 1) return kQVErrLoadFromFile;
  return kQVErrNone;
}

int32_t ReadCompound(CacheReader& in, SQVCompoundCacheEntry& entry) {
  int32_t size = 0;
  if (!in.GetI32(size)) return kQVErrLoadFromFile;
  if (size != static_cast<int32_t>(kQVCompoundCachePlainSize)) return kQVErrFileTypeRejected;
  entry.Reset();
  SQVCompoundCachePlain& plain = entry;
  if (!in.Get(&plain, sizeof plain)) return kQVErrLoadFromFile;
  EndText(plain.name);
  if (const int32_t e = in.GetGrid(entry.warpGrid); e != kQVErrNone) return e;
  if (entry.prjMask.ReadFile(in.File()) != 1) return kQVErrSaveToFile;
  int32_t displays = 0;
  if (!in.GetI32(displays)) return kQVErrLoadFromFile;
  if (displays > 0 && static_cast<uint64_t>(displays) > in.Remaining() / kDisplayMinBytes) return kQVErrLoadFromFile;
  for (int32_t j = 0; j < displays; ++j) {
    std::unique_ptr<SQVDisplayCacheEntry> display(new (std::nothrow) SQVDisplayCacheEntry);
    if (!display) return kQVErrCreateDynamicList;
    if (const int32_t e = ReadDisplay(in, *display); e != kQVErrNone) return e;
    entry.displays.PushBack(display.release());
  }
  return kQVErrNone;
}

// ---------------------------------------------------------------------------
// Taking over

SQVCalibSet* FindCompound(SQVCalibSet* first, const SQVCompoundCacheEntry& entry) {
  for (SQVCalibSet* c = first; c != nullptr; c = c->next) {
    if ((c->ExtCalib() & (kQVExtCalibDisplayCompound | kQVExtCalibOtherCompound)) == kQVExtCalibDisplayCompound &&
        c->compoundID >= 0 && SameName(entry.name, c->strSrcW)) {
      return c;
    }
  }
  return nullptr;
}

SQVCalibSet* FindSingle(SQVCalibSet* first, const SQVDisplayCacheEntry& entry) {
  constexpr uint32_t kCompoundBits = kQVExtCalibDisplayCompound | kQVExtCalibSuperCompound | kQVExtCalibOtherCompound;
  for (SQVCalibSet* s = first; s != nullptr; s = s->next) {
    if ((s->ExtCalib() & kCompoundBits) == 0 && s->PrjInfo.resID >= 0 && SameName(entry.name, s->PrjInfo.descStr)) {
      return s;
    }
  }
  return nullptr;
}

const SQVDisplayCacheEntry* FindDisplay(const SQVCompoundCacheEntry& entry, const SQVDisplayCalib& display) {
  for (const SQVDisplayCacheEntry* x = entry.displays.first; x != nullptr; x = x->next) {
    if (SameName(x->name, display.srcPrjInfo.descStr)) return x;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entries

void SQVDisplayCacheEntry::Reset() noexcept {
  warpGrid.Reset();
  prjMask.Clear();
  overlapContours.Clear();
  blacklevelContours.Reset();
  static_cast<SQVDisplayCachePlain&>(*this) = SQVDisplayCachePlain{};
}

void SQVDisplayCacheEntry::Delete(SQVDisplayCacheEntry* entry) noexcept { delete entry; }

void SQVCompoundCacheEntry::Reset() noexcept {
  warpGrid.Reset();
  prjMask.Clear();
  displays.Clear();
  static_cast<SQVCompoundCachePlain&>(*this) = SQVCompoundCachePlain{};
}

void SQVCompoundCacheEntry::Delete(SQVCompoundCacheEntry* entry) noexcept { delete entry; }

void SQVDisplayResourceCache::Release() noexcept {
  compounds.Clear();
  std::memset(header, 0, sizeof header);
}

// ---------------------------------------------------------------------------
// File

int SQVDisplayResourceCache::WriteFile(const char* path, int32_t* error) const noexcept {
  if (path == nullptr || *path == 0) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  try {
    platform::fs::AtomicFileWriter writer;
    const platform::fs::FsStatus opened = writer.Open(path);
    if (!opened.Ok()) {
      LogPrintf(0, 2, "Display-resource cache: cannot create \"%s\": %s", path, opened.message.c_str());
      QVSetError(error, kQVErrCreateResource);
      return -1;
    }
    CacheWriter out(writer);
    bool ok = out.PutI32(kQVDisplayCacheMagic) && out.Put(header, sizeof header) && out.PutI32(compounds.count);
    for (const SQVCompoundCacheEntry* e = compounds.first; ok && e != nullptr; e = e->next) ok = out.PutCompound(*e);
    if (!ok) {
      writer.Discard();
      LogPrintf(0, 2, "Display-resource cache: writing \"%s\" failed; the previous file stays.", path);
      QVSetError(error, kQVErrSaveToFile);
      return -1;
    }
    const platform::fs::FsStatus committed = writer.Commit();
    if (!committed.Ok()) {
      LogPrintf(0, 2, "Display-resource cache: saving \"%s\" failed: %s", path, committed.message.c_str());
      QVSetError(error, kQVErrSaveToFile);
      return -1;
    }
  } catch (const std::exception&) {
    // Memory for the writer's buffer or a part's scratch copy.
    LogPrintf(0, 2, "Display-resource cache: out of memory while writing \"%s\".", path);
    QVSetError(error, kQVErrSaveToFile);
    return -1;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVDisplayResourceCache::ReadFile(const char* path, int32_t* error) noexcept {
  Release();
  if (path == nullptr || *path == 0) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
  struct stat facts {};
  if (!file || fstat(fileno(file.get()), &facts) != 0 || !S_ISREG(facts.st_mode)) {
    LogPrintf(0, 2, "Display-resource cache: cannot open \"%s\".", path);
    QVSetError(error, kQVErrCreateResource);
    return -1;
  }
  CacheReader in(file.get(), static_cast<uint64_t>(facts.st_size));

  auto fail = [&](int32_t code) {
    Release();
    LogPrintf(0, 2, "Display-resource cache: \"%s\" not read: %s", path, QVGetErrorDesc(code));
    QVSetError(error, code);
    return -1;
  };

  int32_t magic = 0;
  if (!in.GetI32(magic)) return fail(kQVErrLoadFromFile);
  if (magic != kQVDisplayCacheMagic) return fail(kQVErrFileTypeRejected);
  int32_t count = 0;
  if (!in.Get(header, sizeof header) || !in.GetI32(count)) return fail(kQVErrLoadFromFile);
  if (count > 0 && static_cast<uint64_t>(count) > in.Remaining() / kCompoundMinBytes) {
    return fail(kQVErrLoadFromFile);
  }
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<SQVCompoundCacheEntry> entry(new (std::nothrow) SQVCompoundCacheEntry);
    if (!entry) return fail(kQVErrCreateDynamicList);
    if (const int32_t e = ReadCompound(in, *entry); e != kQVErrNone) return fail(e);
    compounds.PushBack(entry.release());
  }
  if (compounds.count == 0) {
    QVSetError(error, kQVErrObjectNotFound);
    return 0;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

// ---------------------------------------------------------------------------
// Taking over

int SQVDisplayResourceCache::ApplyTo(int32_t* changed, int32_t* failed, SQVCalibSet* first) const noexcept {
  int32_t nChanged = 0;
  int32_t nFailed = 0;
  auto report = [&](int result) {
    if (changed != nullptr) *changed = nChanged;
    if (failed != nullptr) *failed = nFailed;
    return result;
  };
  if (first == nullptr || compounds.first == nullptr) return report(0);
  const uint64_t now = QVGetTime100ns();

  for (const SQVCompoundCacheEntry* e = compounds.first; e != nullptr; e = e->next) {
    if (e->name[0] == 0) continue;
    SQVCalibSet* c = FindCompound(first, *e);
    if (c == nullptr) continue;

    std::memcpy(c->colorAdjustment, e->colorAdjustment, sizeof c->colorAdjustment);
    c->MethDesc.fDefRenderFeature = e->fDefRenderFeature;
    c->MethDesc.bKeepCntRatio = e->bKeepCntRatio;
    c->MethDesc.fExtCalib = static_cast<int32_t>((c->ExtCalib() & ~kQVCompoundCacheFlagBits) |
                                                 (e->fExtCalib & kQVCompoundCacheFlagBits));
    c->EdgeBlend = e->EdgeBlend;
    c->uid = now;
    ++nChanged;
    if (c->VCDef.CopyFrom(e->warpGrid) != 1 || c->PrjMask.CopyFrom(e->prjMask) != 1) ++nFailed;

    for (SQVDisplayCalib* d = c->displayCalibs.first; d != nullptr; d = d->next) {
      if (d->srcPrjInfo.descStr[0] == 0) continue;
      const SQVDisplayCacheEntry* x = FindDisplay(*e, *d);
      if (x == nullptr) continue;

      std::memcpy(&d->primColor, x->primColor, sizeof x->primColor);
      std::memcpy(&d->topLevelPrimColor, x->topLevelPrimColor, sizeof x->topLevelPrimColor);
      std::memcpy(d->extAdjust, x->extAdjust, sizeof d->extAdjust);
      d->uid = now;
      ++nChanged;
      const bool copied = d->OverlapContourSet.CopyFrom(x->overlapContours) == 1 &&
                          d->BlacklevelContourSet.CopyFrom(x->blacklevelContours) == 1;
      if (copied) {
        ++nChanged;
        SQVOverlapContourSet& set = d->BlacklevelContourSet;
        if (set.bInit != 0 && set.contours.bInit != 0 && set.contours.points.count > 0 &&
            set.contours.groups.count > 0 && (c->ExtCalib() & kQVExtCalibKeepBlacklevelBitmap) == 0) {
          set.ApplyToImage(&d->CalibBmp, 1);
        }
        if (set.bInit != 0) {
          const uint32_t combined = (set.fParam & kQVOverlapCombined) != 0 ? kQVExtCalibBlacklevelCombined : 0;
          c->MethDesc.fExtCalib =
              static_cast<int32_t>((c->ExtCalib() & ~kQVExtCalibBlacklevelCombined) | combined);
        }
      } else {
        ++nFailed;
      }

      if (x->name[0] == 0) continue;
      SQVCalibSet* s = FindSingle(first, *x);
      if (s == nullptr) continue;
      std::memcpy(s->colorAdjustment, x->colorAdjustment, sizeof s->colorAdjustment);
      s->MethDesc.fDefRenderFeature = x->fDefRenderFeature;
      s->MethDesc.bKeepCntRatio = x->bKeepCntRatio;
      s->uid = now;
      ++nChanged;
      if (s->VCDef.CopyFrom(x->warpGrid) != 1 || s->PrjMask.CopyFrom(x->prjMask) != 1) ++nFailed;
    }
  }
  return report(1);
}
