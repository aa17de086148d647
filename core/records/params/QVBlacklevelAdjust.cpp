// The black-level adjustment record, the display list of the adjustment and
// the XML text files of its settings.

#include "core/records/params/QVBlacklevelAdjust.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/runtime/base/QVLogFile.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/TextFile.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Node.h"

uint32_t QVViewBitsOfStaleMask(uint32_t staleMask) noexcept {
  uint32_t bits = 0;
  if ((staleMask & kQVImgValidCurrent) != 0) bits |= kQVViewCurrentImage;
  if ((staleMask & (kQVImgValidMain | kQVImgValidSecond)) != 0) bits |= kQVViewOtherImages;
  return bits;
}

// ---------------------------------------------------------------------------
// The record

SQVBlacklevelAdjust* SQVBlacklevelAdjust::New() noexcept { return new (std::nothrow) SQVBlacklevelAdjust; }

void SQVBlacklevelAdjust::Delete(SQVBlacklevelAdjust* record) noexcept {
  if (record == nullptr) return;
  record->Reset();
  record->contourSet.imgCurrent.Free();
  record->contourSet.imgOthers.Free();
  record->contourSet.contours.Free();
  delete record;
}

void SQVBlacklevelAdjust::Reset() noexcept {
  contourSet.Reset();
  static_cast<SQVBlacklevelAdjustPlain&>(*this) = SQVBlacklevelAdjustPlain{};
}

int SQVBlacklevelAdjust::ReadXml(platform::xml::Node element, const int32_t* fileVersion) {
  Reset();
  if (!element) return 0;
  const std::optional<std::u16string> id = element.AttributeUtf16("strDispID");
  if (!id || id->size() >= kQVDispIdChars) return -1;
  platform::text::CopyText(strDispID, *id);
  const std::optional<std::string> core = element.Attribute("coreName");
  if (!core || platform::text::CopyText(coreName, *core).truncated) {
    std::memset(coreName, 0, sizeof coreName);
    return -1;
  }
  for (auto [name, field] : {std::pair{"dispX", &dispX}, std::pair{"dispY", &dispY}, std::pair{"dispW", &dispW},
                             std::pair{"dispH", &dispH}}) {
    const std::optional<int32_t> v = element.AttributeInt32(name);
    if (!v) return -1;
    *field = *v;
  }
  bShowMouse = element.AttributeInt32("bShowMouse").value_or(0);
  bShowContourIdent = element.AttributeInt32("bShowContourIdent").value_or(0);
  return contourSet.ReadXml(element, fileVersion) == 1 ? 1 : -1;
}

int SQVBlacklevelAdjust::WriteXml(platform::xml::Node element) const {
  if (!element || iViewId < 0 || iDisplay < 0 || contourSet.bInit == 0) return 0;
  const bool ok = element.SetAttributeUtf16("strDispID", platform::text::TextOf(strDispID)) &&
                  element.SetAttribute("coreName", platform::text::TextOf(coreName)) &&
                  element.SetAttributeInt32("dispX", dispX) && element.SetAttributeInt32("dispY", dispY) &&
                  element.SetAttributeInt32("dispW", dispW) && element.SetAttributeInt32("dispH", dispH) &&
                  element.SetAttributeInt32("bShowMouse", bShowMouse) &&
                  element.SetAttributeInt32("bShowContourIdent", bShowContourIdent);
  if (!ok) return -1;
  return contourSet.WriteXml(element) == 1 ? 1 : -1;
}

// ---------------------------------------------------------------------------
// The display list

namespace {

// The plain part, as many bytes as the target's size word names (never more
// than the record has).
void CopyPlain(SQVBlacklevelAdjust& to, const SQVBlacklevelAdjust& from) noexcept {
  const size_t bytes = static_cast<size_t>(std::min<uint64_t>(to.qPlainSize, sizeof(SQVBlacklevelAdjustPlain)));
  std::memcpy(static_cast<SQVBlacklevelAdjustPlain*>(&to), static_cast<const SQVBlacklevelAdjustPlain*>(&from),
              bytes);
}

}  // namespace

void SQVBlacklevelDisplayList::Append(SQVBlacklevelAdjust* node) noexcept {
  if (node == nullptr) return;
  node->pNext = nullptr;
  node->pPrev = pLast;
  if (pLast != nullptr) {
    pLast->pNext = node;
  } else {
    pFirst = node;
  }
  pLast = node;
  ++count;
}

bool SQVBlacklevelDisplayList::CopyFrom(const SQVBlacklevelDisplayList& source) noexcept {
  if (&source == this) return true;
  if (source.pFirst == nullptr) {
    Clear();
    return true;
  }
  SQVBlacklevelAdjust* at = pFirst;
  SQVBlacklevelAdjust* lastWritten = nullptr;
  for (const SQVBlacklevelAdjust* from = source.pFirst; from != nullptr; from = from->pNext) {
    if (at != nullptr) {
      if (at->contourSet.CopyFrom(from->contourSet) != 1) {
        Clear();
        return false;
      }
      CopyPlain(*at, *from);
      lastWritten = at;
      at = at->pNext;
      continue;
    }
    SQVBlacklevelAdjust* fresh = SQVBlacklevelAdjust::New();
    if (fresh == nullptr || fresh->contourSet.CopyFrom(from->contourSet) != 1) {
      SQVBlacklevelAdjust::Delete(fresh);
      Clear();
      return false;
    }
    CopyPlain(*fresh, *from);
    Append(fresh);
    lastWritten = fresh;
  }
  // The nodes behind the last one written are surplus.
  while (lastWritten->pNext != nullptr) {
    SQVBlacklevelAdjust* surplus = lastWritten->pNext;
    lastWritten->pNext = surplus->pNext;
    SQVBlacklevelAdjust::Delete(surplus);
  }
  pLast = lastWritten;
  pCursor = pFirst;
  count = source.count;
  return true;
}

void SQVBlacklevelDisplayList::Clear() noexcept {
  for (SQVBlacklevelAdjust* node = pFirst; node != nullptr;) {
    SQVBlacklevelAdjust* next = node->pNext;
    SQVBlacklevelAdjust::Delete(node);
    node = next;
  }
  pFirst = pLast = pCursor = nullptr;
  count = 0;
}

// ---------------------------------------------------------------------------
// XML text files

int QVSaveXmlTextFile(const char16_t* text, const char* path) noexcept {
  if (text == nullptr || path == nullptr || path[0] == '\0') return 0;
  try {
    const size_t units = platform::text::Utf16Length(text);
    // The code units as they lie in memory: UTF-16LE.
    const platform::fs::FsStatus status = platform::fs::WriteFileAtomic(path, text, units * sizeof(char16_t));
    if (!status.Ok()) {
      LogPrintf(0, 2, "Black-level settings: cannot write \"%s\": %s", path, status.message.c_str());
      return 0;
    }
    // An empty text leaves an empty file, but nothing was written.
    return units > 0 ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int QVLoadXmlTextFile(CQVArrayT<char16_t>* buffer, const char* path) noexcept {
  if (buffer == nullptr) return 0;
  buffer->count = 0;
  if (path == nullptr || path[0] == '\0') return 0;
  try {
    const platform::fs::FsResult<std::string> file = platform::fs::ReadWholeFile(path, kQVXmlTextFileMaxBytes);
    if (!file.Ok()) {
      if (file.status.error == EFBIG) {
        LogPrintf(0, 2, "Black-level settings: \"%s\" is larger than 64 MiB; not read.", path);
      }
      return 0;
    }
    const uint64_t size = file.value.size();
    if (size == 0) return 1;
    if (buffer->Extend(size / 2 + 1) != 1) {
      buffer->count = 0;
      return 0;
    }
    const uint64_t even = size & ~uint64_t{1};
    std::memcpy(buffer->buffer, file.value.data(), static_cast<size_t>(even));
    buffer->buffer[even / 2] = u'\0';
    return 1;
  } catch (const std::exception&) {
    buffer->count = 0;
    return 0;
  }
}
