#include "core/records/params/QVTestPatternDesc.h"

#include <strings.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/records/params/QVJsonView.h"

namespace {

constexpr const char* kTypeTexts[] = {
    "uniform color",         "chessboard",           "lines horizontal",    "lines vertical",
    "bar horizontal",        "bar vertical",         "circle grid",         "circle grid odd even",
    "circle grid even even", "circle grid even odd", "circle grid odd odd",
};
static_assert(sizeof kTypeTexts / sizeof kTypeTexts[0] == kQVTestPatternLast + 1);
constexpr const char* kKeyTexts[] = {"color_red", "color_green", "color_blue"};
constexpr const char* kUndefined = "undefined";

// The text buffer grows by at least this much.
constexpr uint64_t kTextGrowth = 1024;
// A parameter member that is missing or not an integer.
constexpr int32_t kParamMissing = std::numeric_limits<int32_t>::min();
constexpr int32_t kSizeMissing = -1;

// Appends formatted text to the zero-terminated buffer; the count leaves the
// zero out. false when memory is short.
bool Append(CQVArrayT<char>& text, const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));
bool Append(CQVArrayT<char>& text, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    return false;
  }
  const uint64_t need = text.count + static_cast<uint64_t>(n) + 1;
  if (need > text.capacity) {
    const uint64_t grown = std::max(need, text.capacity + kTextGrowth);
    if (text.SetCapacity(grown, true) != 1) {
      va_end(args);
      return false;
    }
  }
  std::vsnprintf(text.buffer + text.count, static_cast<size_t>(n) + 1, format, args);
  va_end(args);
  text.count += static_cast<uint64_t>(n);
  return true;
}

}  // namespace

const char* QVTestPatternTypeText(int32_t type) noexcept {
  return type >= 0 && type <= kQVTestPatternLast ? kTypeTexts[type] : kUndefined;
}

const char* QVTestPatternKeyText(int32_t key) noexcept {
  return key >= 0 && key < kQVTestPatternKeyNone ? kKeyTexts[key] : kUndefined;
}

int SQVTestPatternDesc::SetSize(int32_t w, int32_t h) noexcept {
  if (w <= 0 || h <= 0) return 0;
  text.Release();
  ClearPatterns();
  width = w;
  height = h;
  return 1;
}

int SQVTestPatternDesc::AddPattern(int32_t type, SQVTestPattern** out) noexcept {
  if (out != nullptr) *out = nullptr;
  // Negative types are refused as well: the writer would drop them.
  if (type < 0 || type > kQVTestPatternLast) return 0;
  SQVTestPattern* pattern = new (std::nothrow) SQVTestPattern();
  if (pattern == nullptr) return -1;
  pattern->tType = type;
  if (type == kQVTestPatternUniformColor) {
    if (pattern->params.SetCapacity(3) != 1 || pattern->params.SetCount(3) != 1) {
      delete pattern;
      return -1;
    }
    for (int32_t k = 0; k < 3; ++k) pattern->params[static_cast<uint64_t>(k)] = SQVTestPatternParam{k, 0};
  }
  patterns.PushBack(pattern);
  if (out != nullptr) *out = pattern;
  return 1;
}

int SQVTestPatternDesc::WriteJson(SQVImgBuffer* image) noexcept {
  if (image == nullptr) return 0;
  if (width <= 0 || height <= 0) {
    image->Reset();
    return 0;
  }
  text.Clear();
  bool ok = Append(text, "{ \"width\":%.1i, \"height\":%.1i", width, height);
  if (ok && patterns.first != nullptr) {
    ok = Append(text, ", \"pattern\":[");
    bool firstWritten = false;
    for (const SQVTestPattern* p = patterns.first; ok && p != nullptr; p = p->next) {
      if (p->tType < 0 || p->tType > kQVTestPatternLast) continue;
      if (firstWritten) ok = Append(text, ",");
      firstWritten = true;
      ok = ok && Append(text, " { \"type\":\"%s\"", kTypeTexts[p->tType]);
      for (const SQVTestPatternParam& param : p->params) {
        if (!ok) break;
        ok = Append(text, ", \"%s\":%.1i", QVTestPatternKeyText(param.key), param.value);
      }
      ok = ok && Append(text, " }");
    }
    ok = ok && Append(text, " ]");
  }
  ok = ok && Append(text, " }");
  SQVImgFormat format;
  if (!ok || text.count + 1 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
      format.Init(static_cast<int32_t>(text.count + 1), 1, 33, nullptr, 1, 0, 0, 0) != 1 ||
      image->Create(&format, 0) != 1 || image->SetFrame(0, text.buffer) != 1) {
    image->Reset();
    return -1;
  }
  return 1;
}

int SQVTestPatternDesc::ReadJson(const char* json, uint64_t length) noexcept {
  if (json == nullptr || length == 0 || json[0] == '\0') {
    Release();
    return 0;
  }
  const auto refuse = [this] {
    Release();
    return -1;
  };
  QVJsonView root = QVJsonView::Open(json, static_cast<size_t>(length));
  if (root.kind != kQVJsonObject) return refuse();
  const int32_t w = root.GetInt(root.FindKey("width"), kSizeMissing);
  const int32_t h = root.GetInt(root.FindKey("height"), kSizeMissing);
  if (SetSize(w, h) != 1) return refuse();
  QVJsonView list;
  if (root.GetElement(&list, root.FindKey("pattern")) != 1 || list.kind != kQVJsonArray) {
    // A description without patterns is refused; an array whose brackets do
    // not match is taken as one without elements.
    if (list.error == kQVJsonErrBracketMismatch || list.error == kQVJsonErrUnterminated) return 1;
    return refuse();
  }
  const int32_t count = list.CountMembers();
  for (int32_t i = 0; i < count; ++i) {
    QVJsonView element;
    if (list.GetElement(&element, i) != 1 || element.kind != kQVJsonObject) continue;
    char typeText[kQVJsonStringBytes];
    if (element.GetString(element.FindKey("type"), typeText, sizeof typeText) != 1) continue;
    int32_t type = -1;
    for (int32_t t = 0; t <= kQVTestPatternLast; ++t) {
      if (strcasecmp(typeText, kTypeTexts[t]) == 0) {
        type = t;
        break;
      }
    }
    if (type < 0) continue;
    SQVTestPattern* pattern = nullptr;
    if (AddPattern(type, &pattern) != 1) return refuse();
    for (SQVTestPatternParam& param : pattern->params) {
      const int32_t value = element.GetInt(element.FindKey(QVTestPatternKeyText(param.key)), kParamMissing);
      if (value != kParamMissing) param.value = value;
    }
  }
  return 1;
}

void SQVTestPatternDesc::ClearPatterns() noexcept { patterns.Clear(); }

void SQVTestPatternDesc::Release() noexcept {
  text.Release();
  ClearPatterns();
  width = 0;
  height = 0;
}
