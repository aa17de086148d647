#include "core/records/params/QVExternParam.h"

#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "core/runtime/base/QVLogFile.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/xml/Escape.h"

namespace {

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

constexpr const char* kUndefined = "undefined";
constexpr const char* kProtocolTexts[] = {"native", "ndi", "dp"};
constexpr const char* kWarpTexts[] = {"unspecific", "dct1", "dct2", "dct3", "dct4", "dct5"};
constexpr const char* kBlendTexts[] = {"unspecific", "dbf", "pbf"};
constexpr const char* kBlacklevelTexts[] = {"unspecific"};
constexpr const char* kSourceElements[] = {"Warp", "Blend", "Blacklevel"};

template <size_t N>
const char* KindText(const char* const (&table)[N], int32_t kind) {
  return kind >= 0 && static_cast<size_t>(kind) < N ? table[kind] : kUndefined;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The index of the text in the table, case ignored; 0 when it names none.
template <size_t N>
int32_t KindFromText(const char* const (&table)[N], const std::optional<std::string>& text) {
  if (!text) return 0;
  for (size_t i = 0; i < N; ++i) {
    if (EqualsIgnoringCase(*text, table[i])) return static_cast<int32_t>(i);
  }
  return 0;
}

// The file's narrow bytes as UTF-16: UTF-8 where they are valid UTF-8, else
// byte for byte as Latin-1 (names in files written on other systems), never
// refused.
std::u16string NarrowToUtf16(std::string_view text) {
  bool valid = true;
  for (size_t i = 0; i < text.size() && valid;) {
    const platform::text::DecodedChar c = platform::text::DecodeUtf8(text.substr(i));
    if (c.codePoint == platform::text::kReplacementChar && text.substr(i, 3) != "\xEF\xBF\xBD") valid = false;
    i += c.length;
  }
  if (valid) return platform::text::Utf8ToUtf16(text);
  std::u16string wide;
  wide.reserve(text.size());
  for (const char byte : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(byte)));
  return wide;
}

bool SameRef(const SQVSourceRef& a, const SQVSourceRef& b) noexcept {
  if (a.bValid == 0 || b.bValid == 0) return a.bValid == 0 && b.bValid == 0;
  if (a.tSource != b.tSource) return false;
  switch (a.tSource) {
    case kQVSourceCore:
      return a.id == b.id;
    case kQVSourceNetwork:
    case kQVSourceProjectDesign:
      return a.id == b.id && TextOf(a.idString) == TextOf(b.idString);
    default:
      return true;
  }
}

}  // namespace

const char* QVExternProtocolText(int32_t kind) noexcept { return KindText(kProtocolTexts, kind); }
const char* QVExternWarpText(int32_t kind) noexcept { return KindText(kWarpTexts, kind); }
const char* QVExternBlendText(int32_t kind) noexcept { return KindText(kBlendTexts, kind); }
const char* QVExternBlacklevelText(int32_t kind) noexcept { return KindText(kBlacklevelTexts, kind); }

// ---------------------------------------------------------------------------
// Record

SQVExternParam* SQVExternParam::Init() noexcept {
  Reset();
  qPlainSize = sizeof(SQVExternParamPlain);
  next = nullptr;
  prev = nullptr;
  return this;
}

void SQVExternParam::Reset() noexcept {
  warpSources.Release();
  blendSources.Release();
  blacklevelSources.Release();
  static_cast<SQVExternParamPlain&>(*this) = SQVExternParamPlain{};
}

int32_t SQVExternParam::CopyFrom(const SQVExternParam& source) noexcept {
  if (&source == this) return 1;
  for (int32_t kind = 0; kind < 3; ++kind) {
    if (Sources(kind).CopyFrom(source.Sources(kind)) != 1) return 0;
  }
  static_cast<SQVExternParamPlain&>(*this) = static_cast<const SQVExternParamPlain&>(source);
  return 1;
}

CQVSourceRefArray& SQVExternParam::Sources(int32_t kind) noexcept {
  return kind == 0 ? warpSources : kind == 1 ? blendSources : blacklevelSources;
}

const CQVSourceRefArray& SQVExternParam::Sources(int32_t kind) const noexcept {
  return kind == 0 ? warpSources : kind == 1 ? blendSources : blacklevelSources;
}

int32_t SQVExternParam::FillFromDevice(const SQVExternSelection& selection, const SQVExternDeviceDesc& device,
                                       const char* projectId) noexcept {
  Reset();
  const std::string_view id = TextOf(device.hwID);
  if (id.empty()) return 0;
  try {
    // The identifier is the record's key: one that does not fit is refused
    // rather than cut into another device's name.
    if (CopyText(hwID, NarrowToUtf16(id)).truncated) {
      Reset();
      return -1;
    }
  } catch (const std::bad_alloc&) {
    Reset();
    return -1;
  }
  if (device.address[0] != '\0') CopyText(ip, TextOf(device.address));
  if (device.dataAddress[0] != '\0') {
    CopyText(dataIP, TextOf(device.dataAddress));
  } else if (ip[0] != '\0') {
    std::memcpy(dataIP, ip, sizeof dataIP);
  }
  tProtocol = device.tProtocol == kQVExternNdi ? kQVExternNdi : kQVExternNative;
  tWarp = selection.tKind[0];
  tBlend = selection.tKind[1];
  tBlacklevel = selection.tKind[2];

  if (projectId == nullptr || projectId[0] == '\0') return 1;
  for (int32_t kind = 0; kind < 3; ++kind) {
    if (selection.iSource[kind] < 0) continue;
    SQVSourceRef* ref = Sources(kind).Append();
    if (ref == nullptr) return -1;
    ref->Set(kQVSourceProjectDesign, selection.iSource[kind], projectId);
  }
  return 1;
}

int32_t QVSourceRefArraysEqual(const CQVSourceRefArray& a, const CQVSourceRefArray& b) noexcept {
  if (a.count != b.count) return 0;
  for (const SQVSourceRef& entry : a) {
    bool found = false;
    for (const SQVSourceRef& other : b) {
      if (SameRef(entry, other)) {
        found = true;
        break;
      }
    }
    if (!found) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// List

SQVExternParam* SQVExternParamList::Find(const char16_t* id) const noexcept {
  if (id == nullptr) return nullptr;
  const std::u16string_view key(id, platform::text::BoundedLength(id, 260));
  for (SQVExternParam* p = first; p != nullptr; p = p->next) {
    if (TextOf(p->hwID) == key) return p;
  }
  return nullptr;
}

int32_t SQVExternParamList::Assign(const SQVExternParamList& source) noexcept {
  if (&source == this) return 1;
  SQVExternParam* target = first;
  SQVExternParam* lastUsed = nullptr;
  for (const SQVExternParam* from = source.first; from != nullptr; from = from->next) {
    if (target == nullptr) {
      SQVExternParam* fresh = new (std::nothrow) SQVExternParam;
      if (fresh == nullptr || fresh->CopyFrom(*from) != 1) {
        delete fresh;
        Clear();
        return 0;
      }
      PushBack(fresh);
      lastUsed = fresh;
      continue;
    }
    if (target->CopyFrom(*from) != 1) {
      Clear();
      return 0;
    }
    lastUsed = target;
    target = target->next;
  }
  // Surplus records from the first unused one to the tail.
  while (last != nullptr && last != lastUsed) Remove(last);
  cursor = first;
  return 1;
}

int32_t SQVExternParamList::AddFromDevice(const SQVExternSelection& selection, const SQVExternDeviceDesc& device,
                                          const char* projectId,
                                          const CQVArrayT<SQVExternDeviceItem>* items) noexcept {
  if (device.hwID[0] == '\0') return 0;
  SQVExternParam* record = new (std::nothrow) SQVExternParam;
  if (record == nullptr) return -1;
  const int32_t filled = record->FillFromDevice(selection, device, projectId);
  if (filled != 1) {
    delete record;
    return filled;
  }
  if (SQVExternParam* old = Find(record->hwID); old != nullptr) {
    if (cursor == old) cursor = nullptr;
    Remove(old);
  }
  PushBack(record);

  if (items == nullptr || projectId == nullptr || projectId[0] == '\0') return 1;
  for (uint64_t position = 0; position < items->count; ++position) {
    const SQVExternDeviceItem& item = (*items)[position];
    if (item.tKind < 1 || item.tKind > 18 || item.tSubKind != 2 || item.iLevel > 2 || item.link == nullptr) {
      continue;
    }
    SQVSourceRef ref;
    ref.Set(kQVSourceProjectDesign, static_cast<int32_t>(position), projectId);
    for (int32_t kind = 0; kind < 3; ++kind) {
      CQVSourceRefArray& sources = record->Sources(kind);
      bool present = false;
      for (const SQVSourceRef& have : sources) {
        if (have.bValid == ref.bValid && have.tSource == ref.tSource && have.id == ref.id &&
            TextOf(have.idString) == TextOf(ref.idString)) {
          present = true;
          break;
        }
      }
      if (!present && sources.Append(&ref) == nullptr) return -1;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// XML

namespace {

// Reads one element into record (reset). 1 to append it, 0 to skip the
// element, -1 to refuse the whole reading.
int32_t ReadElement(Node element, SQVExternParam& record, const SQVExternParamList& list, int32_t index) {
  const std::optional<std::string> id = element.Attribute("hwID");
  if (!id || id->empty()) {
    LogPrintf(0, 1, "Surface definition: ExternParam element %i has no hwID and is skipped.", index);
    return 0;
  }
  if (CopyText(record.hwID, NarrowToUtf16(*id)).truncated) {
    LogPrintf(0, 1, "Surface definition: ExternParam \"%.64s...\" is skipped: its hwID is longer than %i characters.",
              id->c_str(), 259);
    std::memset(record.hwID, 0, sizeof record.hwID);
    return 0;
  }
  if (list.Find(record.hwID) != nullptr) {
    LogPrintf(0, 1, "Surface definition: ExternParam \"%s\" appears again; the first one is kept.", id->c_str());
    return 0;
  }
  if (const auto ip = element.Attribute("ip")) CopyText(record.ip, *ip);
  if (const auto dataIP = element.Attribute("dataIP")) CopyText(record.dataIP, *dataIP);
  if (record.dataIP[0] == '\0' && record.ip[0] != '\0') std::memcpy(record.dataIP, record.ip, sizeof record.ip);

  if (const Node specific = element.FirstChildElement("Specific"); !specific.IsNull()) {
    record.tProtocol = KindFromText(kProtocolTexts, specific.Attribute("tProtocol"));
    record.tWarp = KindFromText(kWarpTexts, specific.Attribute("tWarp"));
    record.tBlend = KindFromText(kBlendTexts, specific.Attribute("tBlend"));
    record.tBlacklevel = KindFromText(kBlacklevelTexts, specific.Attribute("tBlacklevel"));
  }

  for (int32_t kind = 0; kind < 3; ++kind) {
    int32_t position = 0;
    for (Node child : element.ChildElements(kSourceElements[kind])) {
      SQVSourceRef* ref = record.Sources(kind).Append();
      if (ref == nullptr) {
        LogPrintf(0, 2, "Surface definition: ExternParam \"%s\": out of memory; no ExternParam is read.",
                  id->c_str());
        return -1;
      }
      if (QVReadXmlSourceRef(ref, child) == 0) {
        const std::optional<std::string> kindText = child.Attribute("tSource");
        LogPrintf(0, 2,
                  "Surface definition: ExternParam \"%s\" refused: its %s source %i (tSource \"%s\") is not "
                  "valid; no ExternParam is read.",
                  id->c_str(), kSourceElements[kind], position, kindText ? kindText->c_str() : "");
        return -1;
      }
      ++position;
    }
  }
  return 1;
}

}  // namespace

int32_t QVReadExternParamXml(SQVExternParamSet* set, Node node) {
  if (set == nullptr || node.IsNull()) return 0;
  SQVExternParamList& list = set->list;
  list.Clear();
  SQVExternParam* record = nullptr;
  int32_t index = 0;
  try {
    for (Node element : node.ChildElements("ExternParam")) {
      if (record == nullptr) {
        record = new SQVExternParam;
      } else {
        record->Init();
      }
      const int32_t result = ReadElement(element, *record, list, index++);
      if (result < 0) {
        delete record;
        list.Clear();
        return -1;
      }
      if (result == 1) {
        list.PushBack(record);
        record = nullptr;
      }
    }
  } catch (const std::bad_alloc&) {
    LogPrintf(0, 2, "Surface definition: out of memory while reading ExternParam elements; none is read.");
    delete record;
    list.Clear();
    return -1;
  }
  delete record;
  list.cursor = list.first;
  return 1;
}

int32_t QVWriteExternParamXml(const SQVExternParamSet& set, std::string& text) noexcept {
  using platform::text::AppendFormat;
  using platform::xml::EscapeAttributeText;
  try {
    for (const SQVExternParam* p = set.list.first; p != nullptr; p = p->next) {
      if (p->hwID[0] == u'\0') continue;
      AppendFormat(text, "  <ExternParam hwID=\"%s\" ip=\"%s\" dataIP=\"%s\" >\n",
                   EscapeAttributeText(TextOf(p->hwID)).c_str(), EscapeAttributeText(TextOf(p->ip)).c_str(),
                   EscapeAttributeText(TextOf(p->dataIP)).c_str());
      AppendFormat(text, "    <Specific tProtocol=\"%s\" tWarp=\"%s\" tBlend=\"%s\" tBlacklevel=\"%s\" />\n",
                   QVExternProtocolText(p->tProtocol), QVExternWarpText(p->tWarp), QVExternBlendText(p->tBlend),
                   QVExternBlacklevelText(p->tBlacklevel));
      for (int32_t kind = 0; kind < 3; ++kind) {
        for (const SQVSourceRef& ref : p->Sources(kind)) {
          if (ref.bValid == 0) continue;
          AppendFormat(text, "    <%s tSource=\"%s\" idString=\"%s\" id=\"%.1i\" />\n", kSourceElements[kind],
                       QVSourceKindText(ref.tSource), EscapeAttributeText(TextOf(ref.idString)).c_str(), ref.id);
        }
      }
      text += "  </ExternParam>\n\n";
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}
