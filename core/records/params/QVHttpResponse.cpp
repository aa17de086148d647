#include "core/records/params/QVHttpResponse.h"

#include <cstring>

namespace {

constexpr uint32_t kStatusTable[kQVHttpStatusOther] = {204, 200, 201, 202, 301, 400, 404, 500, 503};

struct ContentRow {
  std::string_view type;
  int32_t kind;
};
constexpr ContentRow kContentTable[] = {
    {"text/plain", kQVHttpContentTextPlain},
    {"text/html", kQVHttpContentTextHtml},
    {"text/json", kQVHttpContentJson},
    {"application/json", kQVHttpContentJson},
    {"application/x-www-form-urlencoded", kQVHttpContentFormUrlEncoded},
    {"application/octet-stream", kQVHttpContentOctetStream},
    {"multipart/form-data", kQVHttpContentMultipart},
};
constexpr std::string_view kImagePrefix = "image/";

char Lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

uint32_t QVHttpStatusIndex(uint32_t status) noexcept {
  for (uint32_t i = 0; i < kQVHttpStatusOther; ++i) {
    if (kStatusTable[i] == status) return i;
  }
  return kQVHttpStatusOther;
}

uint32_t QVHttpStatusAt(uint32_t index) noexcept {
  return index < kQVHttpStatusOther ? kStatusTable[index] : 0;
}

int32_t QVHttpContentKind(std::string_view contentType) noexcept {
  const std::string_view type = Trim(contentType.substr(0, contentType.find(';')));
  for (const ContentRow& row : kContentTable) {
    if (EqualNoCase(type, row.type)) return row.kind;
  }
  if (type.size() > kImagePrefix.size() && EqualNoCase(type.substr(0, kImagePrefix.size()), kImagePrefix)) {
    return kQVHttpContentImage;
  }
  return kQVHttpContentNone;
}

SQVHttpResponse* SQVHttpResponse::Init() noexcept {
  Release();
  plainSize = kPlainSize;
  return this;
}

void SQVHttpResponse::Release() noexcept {
  chunk.Release();
  head.Release();
  body.Release();
  boundary.Release();
  bComplete = 0;
  iStatus = 0;
  iStatusIndex = 0;
  qContentLength = 0;
  tContent = 0;
}

void SQVHttpResponse::Reset() noexcept {
  chunk.count = 0;
  head.count = 0;
  body.count = 0;
  boundary.count = 0;
  bComplete = 0;
  iStatus = 0;
  iStatusIndex = 0;
  qContentLength = 0;
  tContent = 0;
}
