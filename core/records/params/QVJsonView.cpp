#include "core/records/params/QVJsonView.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text of a view or member: [p, end), a NUL ending it earlier.
struct Span {
  const char* p = nullptr;
  const char* end = nullptr;

  bool Empty() const noexcept { return p >= end; }
  Span Trimmed() const noexcept {
    Span s = *this;
    while (s.p < s.end && IsSpace(*s.p)) ++s.p;
    while (s.end > s.p && IsSpace(s.end[-1])) --s.end;
    return s;
  }
};

Span Bounded(const char* text, size_t length) noexcept {
  const void* nul = text != nullptr ? std::memchr(text, '\0', length) : nullptr;
  const char* end = nul != nullptr ? static_cast<const char*>(nul) : text + (text != nullptr ? length : 0);
  return Span{text, end};
}

// Moves p past the string that opens at p (a quote); false when it does not
// end within the span.
bool SkipString(const char*& p, const char* end) noexcept {
  for (++p; p < end; ++p) {
    if (*p == '\\') {
      if (++p >= end) return false;
    } else if (*p == '"') {
      ++p;
      return true;
    }
  }
  return false;
}

// Walks the container that opens at span.p. For each top-level member calls
// visit(index, member span) and stops early when it returns true. Gives the
// member count, or -1 with error set; *close receives the closing bracket.
template <typename Visit>
int32_t WalkMembers(Span span, uint8_t* error, const char** close, Visit&& visit) noexcept {
  if (span.Empty() || (*span.p != '{' && *span.p != '[')) {
    *error = kQVJsonErrNotContainer;
    return -1;
  }
  char stack[kQVJsonMaxDepth];
  int32_t depth = 0;
  stack[depth++] = *span.p == '{' ? '}' : ']';
  int32_t index = 0;
  const char* memberStart = span.p + 1;
  for (const char* p = span.p + 1; p < span.end;) {
    const char c = *p;
    if (c == '"') {
      if (!SkipString(p, span.end)) break;
      continue;
    }
    if (c == '{' || c == '[') {
      if (depth >= kQVJsonMaxDepth) {
        *error = kQVJsonErrUnterminated;
        return -1;
      }
      stack[depth++] = c == '{' ? '}' : ']';
    } else if (c == '}' || c == ']') {
      if (stack[depth - 1] != c) {
        *error = kQVJsonErrBracketMismatch;
        return -1;
      }
      if (--depth == 0) {
        if (close != nullptr) *close = p;
        visit(index, Span{memberStart, p});
        return index + 1;
      }
    } else if (c == ',' && depth == 1) {
      if (visit(index, Span{memberStart, p})) return index + 1;
      ++index;
      memberStart = p + 1;
    }
    ++p;
  }
  *error = kQVJsonErrUnterminated;
  return -1;
}

// Decodes the string at the start of s into out (capacity bytes, zero
// included); *after receives the position behind the closing quote. false
// when s does not start with a string, it is malformed or does not fit.
bool DecodeString(Span s, char* out, size_t capacity, const char** after) noexcept {
  if (s.Empty() || *s.p != '"' || out == nullptr || capacity == 0) return false;
  size_t n = 0;
  const auto put = [&](uint32_t byte) {
    if (n + 1 >= capacity) return false;
    out[n++] = static_cast<char>(byte);
    return true;
  };
  const auto hex4 = [&](const char*& p, uint32_t* value) {
    if (s.end - p < 4) return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i, ++p) {
      const char c = *p;
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    *value = v;
    return true;
  };
  for (const char* p = s.p + 1; p < s.end;) {
    const char c = *p++;
    if (c == '"') {
      out[n] = '\0';
      if (after != nullptr) *after = p;
      return true;
    }
    if (c != '\\') {
      if (!put(static_cast<unsigned char>(c))) return false;
      continue;
    }
    if (p >= s.end) return false;
    const char e = *p++;
    uint32_t code = 0;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        code = static_cast<unsigned char>(e);
        break;
      case 'b':
        code = '\b';
        break;
      case 'f':
        code = '\f';
        break;
      case 'n':
        code = '\n';
        break;
      case 'r':
        code = '\r';
        break;
      case 't':
        code = '\t';
        break;
      case 'u': {
        if (!hex4(p, &code)) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
          uint32_t low = 0;
          if (s.end - p < 6 || p[0] != '\\' || p[1] != 'u') return false;
          p += 2;
          if (!hex4(p, &low) || low < 0xDC00 || low > 0xDFFF) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          return false;
        }
        break;
      }
      default:
        return false;
    }
    bool ok = true;
    if (code < 0x80) {
      ok = put(code);
    } else if (code < 0x800) {
      ok = put(0xC0 | (code >> 6)) && put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      ok = put(0xE0 | (code >> 12)) && put(0x80 | ((code >> 6) & 0x3F)) && put(0x80 | (code & 0x3F));
    } else {
      ok = put(0xF0 | (code >> 18)) && put(0x80 | ((code >> 12) & 0x3F)) &&
           put(0x80 | ((code >> 6) & 0x3F)) && put(0x80 | (code & 0x3F));
    }
    if (!ok) return false;
  }
  return false;
}

// The value part of a member: for an object what follows the key and its
// colon, for an array the member itself; trimmed. Empty when malformed.
Span ValueOf(int32_t kind, Span member) noexcept {
  member = member.Trimmed();
  if (kind == kQVJsonArray) return member;
  if (member.Empty() || *member.p != '"') return Span{};
  const char* p = member.p;
  if (!SkipString(p, member.end)) return Span{};
  while (p < member.end && IsSpace(*p)) ++p;
  if (p >= member.end || *p != ':') return Span{};
  return Span{p + 1, member.end}.Trimmed();
}

}  // namespace

QVJsonView QVJsonView::Open(const char* text, size_t length) noexcept {
  QVJsonView view;
  Span s = Bounded(text, length);
  while (s.p < s.end && IsSpace(*s.p)) ++s.p;
  if (s.Empty() || (*s.p != '{' && *s.p != '[')) {
    view.error = kQVJsonErrNotContainer;
    return view;
  }
  view.kind = *s.p == '{' ? kQVJsonObject : kQVJsonArray;
  view.start = s.p;
  view.position = s.p;
  view.length = static_cast<int32_t>(std::min<ptrdiff_t>(s.end - s.p, std::numeric_limits<int32_t>::max()));
  return view;
}

int32_t QVJsonView::CountMembers() noexcept {
  if (kind == kQVJsonError) return -1;
  return WalkMembers(Bounded(start, static_cast<size_t>(length)), &error, nullptr,
                     [](int32_t, Span) { return false; });
}

int32_t QVJsonView::FindKey(const char* key) noexcept {
  if (kind != kQVJsonObject || key == nullptr) return -1;
  int32_t found = -1;
  char name[kQVJsonStringBytes];
  const int32_t count = WalkMembers(
      Bounded(start, static_cast<size_t>(length)), &error, nullptr, [&](int32_t index, Span member) {
        if (DecodeString(member.Trimmed(), name, sizeof name, nullptr) && std::strcmp(name, key) == 0) {
          found = index;
          return true;
        }
        return false;
      });
  if (count < 0) return -1;
  if (found < 0) error = kQVJsonErrKeyNotFound;
  return found;
}

namespace {

// The value of member index of a view; empty (error set) when there is none.
Span MemberValue(QVJsonView& view, int32_t index) noexcept {
  if (view.kind == kQVJsonError || index < 0) return Span{};
  Span value;
  bool found = false;
  const int32_t count = WalkMembers(Bounded(view.start, static_cast<size_t>(view.length)), &view.error,
                                    nullptr, [&](int32_t i, Span member) {
                                      if (i != index) return false;
                                      value = ValueOf(view.kind, member);
                                      found = true;
                                      return true;
                                    });
  if (count < 0) return Span{};
  if (!found) view.error = kQVJsonErrNoMember;
  if (!value.Empty()) view.position = value.p;
  return value;
}

}  // namespace

int QVJsonView::GetString(int32_t index, char* destination, size_t capacity) noexcept {
  const Span value = MemberValue(*this, index);
  const char* after = nullptr;
  char decoded[kQVJsonStringBytes];
  if (!DecodeString(value, decoded, std::min(capacity, sizeof decoded), &after) || after != value.end)
    return 0;
  std::memcpy(destination, decoded, std::strlen(decoded) + 1);
  return 1;
}

int QVJsonView::GetElement(QVJsonView* out, int32_t index) noexcept {
  if (out == nullptr) return 0;
  *out = QVJsonView{};
  const Span value = MemberValue(*this, index);
  if (value.Empty() || (*value.p != '{' && *value.p != '[')) {
    out->error = error != kQVJsonErrNone ? error : kQVJsonErrNotContainer;
    return 0;
  }
  const char* close = nullptr;
  uint8_t walkError = kQVJsonErrNone;
  if (WalkMembers(value, &walkError, &close, [](int32_t, Span) { return false; }) < 0 ||
      close + 1 != value.end) {
    out->error = walkError != kQVJsonErrNone ? walkError : kQVJsonErrBracketMismatch;
    return 0;
  }
  out->kind = *value.p == '{' ? kQVJsonObject : kQVJsonArray;
  out->start = value.p;
  out->position = value.p;
  out->length = static_cast<int32_t>(value.end - value.p);
  return 1;
}

int32_t QVJsonView::GetInt(int32_t index, int32_t fallback) noexcept {
  const Span value = MemberValue(*this, index);
  const char* p = value.p;
  if (value.Empty()) return fallback;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (p >= value.end) return fallback;
  int64_t magnitude = 0;
  for (; p < value.end; ++p) {
    if (*p < '0' || *p > '9') return fallback;
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > int64_t{1} << 31) return fallback;
  }
  const int64_t v = negative ? -magnitude : magnitude;
  if (v > std::numeric_limits<int32_t>::max()) return fallback;
  return static_cast<int32_t>(v);
}
