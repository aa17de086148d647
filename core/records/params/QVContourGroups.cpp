// Contour groups: life cycle, copies, renumbering, the binary form and the
// XML element.

#include "core/records/params/QVContourGroups.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>

#include "platform/fs/FileFacts.h"
#include "platform/xml/Node.h"

using platform::xml::Node;

// Points and groups go to and from the binary form as their memory image.
static_assert(std::endian::native == std::endian::little);

// ---------------------------------------------------------------------------
// Life cycle

void SQVContourGroups::Init() noexcept {
  std::memset(static_cast<void*>(static_cast<SQVContourGroupsPlain*>(this)), 0, qPlainSize);
  idLastGroup = -1;
  points.count = 0;
  groups.count = 0;
  workPoints.count = 0;
  workGroups.count = 0;
  mask.Construct();
}

void SQVContourGroups::Release() noexcept {
  points.Release();
  groups.Release();
  mask.Reset();
  workPoints.Release();
  workGroups.Release();
  rasterScratch.Release();
  std::memset(static_cast<void*>(static_cast<SQVContourGroupsPlain*>(this)), 0, qPlainSize);
  idLastGroup = -1;
}

void SQVContourGroups::Free() noexcept {
  Release();
  mask.Free();
}

void SQVContourGroups::Clear() noexcept {
  points.count = 0;
  groups.count = 0;
  workPoints.count = 0;
  workGroups.count = 0;
  mask.Reset();
  std::memset(static_cast<void*>(static_cast<SQVContourGroupsPlain*>(this)), 0, qPlainSize);
  idLastGroup = -1;
}

int SQVContourGroups::Setup(int32_t width, int32_t height) noexcept {
  if (width <= 0 || height <= 0) return 0;
  Clear();
  imgSpaceW = width;
  imgSpaceH = height;
  bInit = 1;
  return 1;
}

int SQVContourGroups::CopyFrom(const SQVContourGroups& source) noexcept {
  if (&source == this) return 1;
  if (points.CopyFrom(source.points) != 1 || groups.CopyFrom(source.groups) != 1 ||
      mask.CopyFrom(source.mask) != 1 || workPoints.CopyFrom(source.workPoints) != 1 ||
      workGroups.CopyFrom(source.workGroups) != 1) {
    return 0;
  }
  std::memcpy(static_cast<SQVContourGroupsPlain*>(this), static_cast<const SQVContourGroupsPlain*>(&source),
              qPlainSize);
  return 1;
}

int SQVContourGroups::CopyContoursFrom(const SQVContourGroups& source) noexcept {
  if (&source == this) return 1;
  if (points.CopyFrom(source.points) != 1 || groups.CopyFrom(source.groups) != 1) return 0;
  std::memcpy(static_cast<SQVContourGroupsPlain*>(this), static_cast<const SQVContourGroupsPlain*>(&source),
              qPlainSize);
  if (mask.fmt.Width != imgSpaceW || mask.fmt.Height != imgSpaceH) mask.Reset();
  return 1;
}

int32_t SQVContourGroups::NewGroupId() noexcept {
  idLastGroup = idLastGroup == std::numeric_limits<int32_t>::max() ? 0 : idLastGroup + 1;
  return idLastGroup;
}

bool SQVContourGroups::GroupRangesValid() const noexcept {
  for (const SQVContourGroup& g : groups) {
    if (uint64_t{g.iFirstPt} + g.qPts > points.count) return false;
  }
  return true;
}

int SQVContourGroups::RenumberGroups() noexcept {
  if (groups.count == 0) return 1;
  if (workGroups.CopyFrom(groups) != 1) return 0;

  // (old id, new id) in array order; sorted stably by the old id, so that a
  // look-up finds the first group that had the id without a quadratic scan.
  CQVArrayT<SQVContourIdPair> table;
  if (table.SetCapacity(groups.count, true) != 1) return 0;
  int32_t next = 0;
  for (const SQVContourGroup& g : groups) {
    if (g.id < 0) continue;
    *table.Append() = SQVContourIdPair{g.id, next++};
  }
  std::stable_sort(table.begin(), table.end(),
                   [](const SQVContourIdPair& a, const SQVContourIdPair& b) { return a.oldID < b.oldID; });
  auto lookUp = [&table](int32_t oldID) -> const SQVContourIdPair* {
    const SQVContourIdPair* at =
        std::lower_bound(table.begin(), table.end(), oldID,
                         [](const SQVContourIdPair& pair, int32_t id) { return pair.oldID < id; });
    return at != table.end() && at->oldID == oldID ? at : nullptr;
  };

  for (SQVContourGroup& g : workGroups) {
    if (g.id >= 0) g.id = lookUp(g.id)->newID;
    if (g.linkedID >= 0) {
      const SQVContourIdPair* link = lookUp(g.linkedID);
      if (link == nullptr) return 0;
      g.linkedID = link->newID;
    }
  }
  idLastGroup = next - 1;
  std::swap(groups, workGroups);
  return 1;
}

int SQVContourGroups::FinishRead() noexcept {
  // An image space of no pixels would turn every normalised coordinate the
  // editing computes into a division by zero.
  if (bInit != 0 && (imgSpaceW <= 0 || imgSpaceH <= 0)) return -1;
  if (bInit != 0 && RenumberGroups() != 1) return -1;
  // The editing and the rasterisation index the points by these ranges.
  if (!GroupRangesValid()) return -1;
  return 1;
}

// ---------------------------------------------------------------------------
// Binary form

namespace {

struct FileSource {
  std::FILE* file;
  // Unknown (not a regular file): the arrays then grow only as their bytes
  // arrive.
  bool sized = false;
  uint64_t remaining = 0;

  explicit FileSource(std::FILE* f) : file(f) {
    const off_t at = ftello(f);
    const auto facts = platform::fs::GetOpenFileFacts(f);
    if (facts.Ok() && facts.value.IsRegular() && at >= 0) {
      const uint64_t position = static_cast<uint64_t>(at);
      sized = true;
      remaining = facts.value.size > position ? facts.value.size - position : 0;
    }
  }
  bool Get(void* data, uint64_t n) {
    if (sized && n > remaining) return false;
    if (n != 0 && std::fread(data, 1, n, file) != n) return false;
    if (sized) remaining -= n;
    return true;
  }
  // Whether n bytes can be there at all.
  bool MayHold(uint64_t n) const { return !sized || n <= remaining; }
  bool KnowsSize() const { return sized; }
};

struct CursorSource {
  CQVByteReader& cursor;
  bool Get(void* data, uint64_t n) { return cursor.Read(data, n) == 1; }
  bool MayHold(uint64_t n) const { return n <= cursor.Remaining(); }
  bool KnowsSize() const { return true; }
};

// Items read at a time from a source of unknown size: what is allocated
// stays within one chunk of what actually arrived.
constexpr uint64_t kChunkItems = 4096;

template <typename Source, typename T, typename Traits>
bool ReadItems(Source& source, CQVArrayT<T, Traits>& array) {
  uint32_t n = 0;
  if (!source.Get(&n, sizeof n)) return false;
  const uint64_t bytes = uint64_t{n} * sizeof(T);
  if (!source.MayHold(bytes)) return false;
  const uint64_t chunk = source.KnowsSize() ? std::max<uint64_t>(n, 1) : kChunkItems;
  for (uint64_t left = n; left > 0;) {
    const uint64_t take = std::min(left, chunk);
    const uint64_t at = array.count;
    if (array.Extend(take) != 1) return false;
    if (!source.Get(array.buffer + at, take * sizeof(T))) return false;
    left -= take;
  }
  return true;
}

template <typename Source>
int ReadForm(SQVContourGroups& record, Source& source) {
  record.Clear();
  SQVContourGroupsPlain head;
  if (!source.Get(&head, sizeof head) || !ReadItems(source, record.points) ||
      !ReadItems(source, record.groups)) {
    record.Release();
    return -1;
  }
  static_cast<SQVContourGroupsPlain&>(record) = head;
  return 1;
}

struct FileSink {
  std::FILE* file;
  int Put(const void* data, uint64_t n) { return n == 0 || std::fwrite(data, 1, n, file) == n ? 1 : -1; }
};

struct CursorSink {
  CQVByteWriter& cursor;
  int Put(const void* data, uint64_t n) { return cursor.Write(data, n) == 1 ? 1 : -1; }
};

template <typename Sink>
int WriteForm(const SQVContourGroups& record, Sink& sink) {
  if (record.points.count > std::numeric_limits<uint32_t>::max() ||
      record.groups.count > std::numeric_limits<uint32_t>::max()) {
    return -1;
  }
  const uint32_t n = static_cast<uint32_t>(record.points.count);
  const uint32_t m = static_cast<uint32_t>(record.groups.count);
  if (sink.Put(static_cast<const SQVContourGroupsPlain*>(&record), sizeof(SQVContourGroupsPlain)) != 1 ||
      sink.Put(&n, sizeof n) != 1 ||
      (n != 0 && sink.Put(record.points.buffer, uint64_t{n} * kQVContourPointSize) != 1) ||
      sink.Put(&m, sizeof m) != 1 ||
      (m != 0 && sink.Put(record.groups.buffer, uint64_t{m} * kQVContourGroupSize) != 1)) {
    return -1;
  }
  return 1;
}

}  // namespace

int SQVContourGroups::ReadStream(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  CursorSource source{cursor};
  if (ReadForm(*this, source) != 1) return -1;
  if (FinishRead() != 1) {
    Release();
    return -1;
  }
  return 1;
}

int SQVContourGroups::ReadFile(std::FILE* file) noexcept {
  if (file == nullptr) return 0;
  FileSource source(file);
  if (ReadForm(*this, source) != 1) return -1;
  if (FinishRead() != 1) {
    Release();
    return -1;
  }
  return 1;
}

int SQVContourGroups::WriteStream(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  CursorSink sink{cursor};
  return WriteForm(*this, sink);
}

int SQVContourGroups::WriteFile(std::FILE* file) const noexcept {
  if (file == nullptr) return 0;
  FileSink sink{file};
  return WriteForm(*this, sink);
}

uint64_t SQVContourGroups::BinarySize() const noexcept {
  // The head, the two counts, the items.
  return kQVContourGroupsHeadSize + 2 * sizeof(uint32_t) + points.count * uint64_t{kQVContourPointSize} +
         groups.count * uint64_t{kQVContourGroupSize};
}

// ---------------------------------------------------------------------------
// XML

namespace {

// A present attribute whose text does not convert counts with the value 0.
template <typename T>
std::optional<T> Present(Node element, const char* name,
                         std::optional<T> (Node::*read)(std::string_view) const) {
  if (!element.HasAttribute(name)) return std::nullopt;
  return (element.*read)(name).value_or(T{});
}

std::optional<int32_t> PresentInt32(Node element, const char* name) {
  return Present<int32_t>(element, name, &Node::AttributeInt32);
}
std::optional<uint32_t> PresentUInt32(Node element, const char* name) {
  return Present<uint32_t>(element, name, &Node::AttributeUInt32);
}
std::optional<float> PresentFloat(Node element, const char* name) {
  return Present<float>(element, name, &Node::AttributeFloat);
}

}  // namespace

int SQVContourGroup::ReadXml(Node element) {
  *this = SQVContourGroup{};
  if (!element.IsElement()) return 0;
  std::optional<int32_t> groupId = PresentInt32(element, "id");
  if (!groupId) groupId = PresentInt32(element, "groupID");
  if (!groupId) groupId = PresentInt32(element, "idxGroup");
  if (!groupId) return 0;
  id = *groupId;
  linkedID = PresentInt32(element, "linkedID").value_or(-1);
  const std::optional<uint32_t> first = PresentUInt32(element, "iFirstPt");
  const std::optional<uint32_t> count = PresentUInt32(element, "qPts");
  if (!first || !count) return 0;
  iFirstPt = *first;
  qPts = *count;
  if (const std::optional<int32_t> flags = PresentInt32(element, "fParam")) {
    fParam = static_cast<uint32_t>(*flags) & (kQVContourClosed | kQVContourMain);
  } else {
    if (PresentInt32(element, "bClosedContour").value_or(0) > 0) fParam |= kQVContourClosed;
    if (PresentInt32(element, "bMain").value_or(0) > 0) fParam |= kQVContourMain;
  }
  red = PresentFloat(element, "red").value_or(1.0f);
  green = PresentFloat(element, "green").value_or(1.0f);
  blue = PresentFloat(element, "blue").value_or(1.0f);
  alpha = PresentFloat(element, "alpha").value_or(1.0f);
  qResizeAll = PresentInt32(element, "qResizeAll").value_or(0);
  return 1;
}

int SQVContourGroup::WriteXml(Node element) const {
  if (!element.IsElement()) return 0;
  const bool ok = element.SetAttributeInt32("id", id) && element.SetAttributeInt32("linkedID", linkedID) &&
                  element.SetAttributeUInt32("iFirstPt", iFirstPt) &&
                  element.SetAttributeUInt32("qPts", qPts) &&
                  element.SetAttributeInt32("fParam", static_cast<int32_t>(fParam)) &&
                  element.SetAttributeFloat("red", red) && element.SetAttributeFloat("green", green) &&
                  element.SetAttributeFloat("blue", blue) && element.SetAttributeFloat("alpha", alpha) &&
                  element.SetAttributeInt32("qResizeAll", qResizeAll);
  return ok ? 1 : 0;
}

int SQVContourGroups::ReadXml(Node element) noexcept {
  if (!element.IsElement()) return 0;
  Clear();
  try {
    if (PresentInt32(element, "bInit").value_or(0) == 0) return 1;
    const std::optional<int32_t> width = PresentInt32(element, "imgSpaceW");
    const std::optional<int32_t> height = PresentInt32(element, "imgSpaceH");
    bool ok = width && *width > 0 && height && *height > 0;
    if (ok) {
      imgSpaceW = *width;
      imgSpaceH = *height;
      bInit = 1;
    }
    for (Node child : element.ChildElements("Point")) {
      if (!ok) break;
      SQVContourPoint* slot = points.Append();
      ok = slot != nullptr && slot->ReadXml(child) == 1;
    }
    for (Node child : element.ChildElements("Contour")) {
      if (!ok) break;
      SQVContourGroup* slot = groups.Append();
      ok = slot != nullptr && slot->ReadXml(child) == 1;
    }
    if (ok && FinishRead() == 1) return 1;
  } catch (const std::exception&) {
    // Memory ran out in the XML layer: a failed read like any other.
  }
  Release();
  return -1;
}

int SQVContourGroups::WriteXml(Node element) const noexcept {
  if (!element.IsElement()) return 0;
  try {
    if (!element.SetAttributeInt32("bInit", bInit)) return -1;
    if (bInit == 0) return 1;
    if (!element.SetAttributeInt32("imgSpaceW", imgSpaceW) ||
        !element.SetAttributeInt32("imgSpaceH", imgSpaceH)) {
      return -1;
    }
    for (const SQVContourPoint& p : points) {
      const Node child = element.AppendElement("Point");
      if (!child || p.WriteXml(child) != 1) return -1;
    }
    for (const SQVContourGroup& g : groups) {
      const Node child = element.AppendElement("Contour");
      if (!child || g.WriteXml(child) != 1) return -1;
    }
    return 1;
  } catch (const std::exception&) {
    return -1;
  }
}
