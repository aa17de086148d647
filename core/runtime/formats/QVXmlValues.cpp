#include "core/runtime/formats/QVXmlValues.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace {

using platform::xml::Node;

constexpr const char* kSourceKindTexts[] = {"core", "gui", "network", "process", "projectdesign", "undef"};

// The identifier text the reader hands on: 259 bytes and a terminating zero.
constexpr size_t kIdentifierRoom = 259;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Appends <name a0=v0 a1=v1 .../> to parent; null, with nothing left behind,
// when any step fails.
Node AppendInt32Element(Node parent, std::string_view name, std::initializer_list<const char*> attributes,
                        std::initializer_list<int32_t> values) {
  Node element = parent.AppendElement(name);
  if (element.IsNull()) return element;
  auto value = values.begin();
  for (const char* attribute : attributes) {
    if (!element.SetAttributeInt32(attribute, *value++)) {
      parent.RemoveChild(element);
      return Node();
    }
  }
  return element;
}

// Replaces each field whose attribute converts to an int32.
int ReadInt32Element(Node parent, std::string_view name, std::initializer_list<const char*> attributes,
                     std::initializer_list<int32_t*> fields) {
  if (parent.IsNull() || name.empty()) return 0;
  const Node element = parent.FirstChildElement(name);
  if (element.IsNull()) return 0;
  auto field = fields.begin();
  for (const char* attribute : attributes) {
    int32_t* target = *field++;
    *target = element.AttributeInt32(attribute).value_or(*target);
  }
  return 1;
}

// A double that narrows to a finite float: below 2^128 - 2^103 the
// conversion rounds to at most FLT_MAX, from there on it would overflow.
bool FitsFloat(double value) { return std::fabs(value) < 0x1.ffffffp127; }

}  // namespace

// ---------------------------------------------------------------------------
// Source reference

int32_t SQVSourceRef::Set(int32_t kind, int32_t sourceId, const char* identifier) noexcept {
  tSource = kind < kQVSourceCore ? kQVSourceCore : kind > kQVSourceUndef ? kQVSourceUndef : kind;
  id = sourceId < -1 ? -1 : sourceId;
  std::memset(idString, 0, sizeof idString);
  const size_t length = identifier != nullptr ? std::strlen(identifier) : 0;
  if (length < sizeof idString) std::memcpy(idString, identifier == nullptr ? "" : identifier, length);
  const bool hasIdentifier = idString[0] != '\0';
  switch (kind) {
    case kQVSourceCore:
      bValid = sourceId >= 0;
      break;
    case kQVSourceGui:
    case kQVSourceProcess:
      bValid = 1;
      break;
    case kQVSourceNetwork:
      bValid = sourceId >= 0 && hasIdentifier;
      break;
    case kQVSourceProjectDesign:
      bValid = hasIdentifier;
      break;
    default:
      bValid = 0;
      break;
  }
  return bValid;
}

const char* QVSourceKindText(int32_t kind) noexcept {
  return kind >= kQVSourceCore && kind < kQVSourceUndef ? kSourceKindTexts[kind]
                                                        : kSourceKindTexts[kQVSourceUndef];
}

int32_t QVSourceKindFromText(std::string_view text) noexcept {
  for (int32_t kind = kQVSourceCore; kind < kQVSourceUndef; ++kind) {
    if (EqualsIgnoringCase(text, kSourceKindTexts[kind])) return kind;
  }
  return kQVSourceUndef;
}

int32_t QVReadXmlSourceRef(SQVSourceRef* ref, Node element) {
  if (ref == nullptr) return 0;
  ref->Reset();
  if (element.IsNull()) return 0;
  const std::optional<std::string> kindText = element.Attribute("tSource");
  const int32_t kind = kindText ? QVSourceKindFromText(*kindText) : kQVSourceUndef;
  const int32_t id = element.AttributeInt32("id").value_or(-1);
  // The document's text is already UTF-8: a text that does not fit the room
  // is dropped whole, never cut.
  std::optional<std::string> identifier = element.Attribute("idString");
  if (identifier && identifier->size() > kIdentifierRoom) identifier.reset();
  return ref->Set(kind, id, identifier ? identifier->c_str() : nullptr);
}

// ---------------------------------------------------------------------------
// Integer rectangle and size

Node QVWriteXmlROI(Node parent, const platform::RECT& roi) {
  return AppendInt32Element(parent, "rROI", {"left", "top", "right", "bottom"},
                            {roi.left, roi.top, roi.right, roi.bottom});
}

int QVReadXmlROI(Node parent, platform::RECT* roi) {
  if (roi == nullptr) return 0;
  return ReadInt32Element(parent, "rROI", {"left", "top", "right", "bottom"},
                          {&roi->left, &roi->top, &roi->right, &roi->bottom});
}

Node QVWriteXmlSize(Node parent, std::string_view name, const platform::SIZE& size) {
  return AppendInt32Element(parent, name, {"width", "height"}, {size.cx, size.cy});
}

int QVReadXmlSize(Node parent, std::string_view name, platform::SIZE* size) {
  if (size == nullptr) return 0;
  return ReadInt32Element(parent, name, {"width", "height"}, {&size->cx, &size->cy});
}

// ---------------------------------------------------------------------------
// Float rectangle

int QVReadXmlRectF(Node element, float rect[4], int32_t* missing) {
  if (missing != nullptr) *missing = 0;
  if (element.IsNull() || rect == nullptr) return 0;
  int32_t count = 0;
  const char* names[] = {"left", "top", "right", "bottom"};
  for (int i = 0; i < 4; ++i) {
    const std::optional<double> value = element.AttributeDouble(names[i]);
    if (value && FitsFloat(*value)) {
      rect[i] = static_cast<float>(*value);
    } else {
      rect[i] = 0.0f;
      ++count;
    }
  }
  if (missing != nullptr) *missing = count;
  return 1;
}
