#include "core/environment/QVThumbnailCache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/records/image/QVImgOpenCV.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileFacts.h"
#include "platform/kernel/Clock.h"
#include "platform/text/Utf.h"

namespace {

constexpr uint64_t kFileTimeUnixOffset = 116444736000000000ull;  // 1601 to 1970, 100 ns
// The generic icon is drawn at this size and scaled to the asked one.
constexpr int kIconSide = 256;
constexpr int kPngCompression = 5;
// The longest path the PNG writer takes (its 8-bit form).
constexpr size_t kPngPathBytes = 1023;

size_t WideLength(const char16_t* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

std::string Narrow(const char16_t* text) {
  return platform::text::Utf16ToUtf8(std::u16string_view(text, WideLength(text, 1u << 20)));
}

void CopyWide(char16_t (&out)[kQVThumbPathChars], std::u16string_view text) {
  const size_t n = std::min(text.size(), size_t{kQVThumbPathChars - 1});
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

// A page with a folded corner, drawn once.
const cv::Mat& GenericIcon() {
  static const cv::Mat icon = [] {
    cv::Mat m(kIconSide, kIconSide, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    const int l = 48, t = 16, r = 208, b = 240, fold = 56;
    const std::vector<cv::Point> page{{l, t}, {r - fold, t}, {r, t + fold}, {r, b}, {l, b}};
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{page}, cv::Scalar(250, 250, 250, 255), cv::LINE_AA);
    cv::polylines(m, std::vector<std::vector<cv::Point>>{page}, true, cv::Scalar(110, 110, 110, 255), 4,
                  cv::LINE_AA);
    const std::vector<cv::Point> corner{{r - fold, t}, {r - fold, t + fold}, {r, t + fold}};
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{corner}, cv::Scalar(200, 200, 200, 255), cv::LINE_AA);
    cv::polylines(m, std::vector<std::vector<cv::Point>>{corner}, true, cv::Scalar(110, 110, 110, 255), 4,
                  cv::LINE_AA);
    for (int y = 96; y <= 208; y += 28) {
      cv::line(m, {l + 24, y}, {r - 24, y}, cv::Scalar(170, 170, 170, 255), 6, cv::LINE_AA);
    }
    return m;
  }();
  return icon;
}

// Stores a BGRA image as the one top-down frame of buffer.
bool StoreBgra(SQVImgBuffer* buffer, const cv::Mat& bgra) {
  if (buffer->Prepare(bgra.cols, bgra.rows, kQVImgBGRA, 1, 1) != 1) return false;
  buffer->fmt.tOrientate = 0;
  SQVImgFrame* frame = buffer->GetFrame(0);
  cv::Mat target;
  if (frame == nullptr || QVImgFormatToMat(target, buffer->fmt, frame->pData) != 1) return false;
  bgra.copyTo(target);
  frame->tFill = 1;
  return true;
}

// The loaded image as 8-bit BGRA.
bool ToBgra(const SQVImgBuffer& loaded, cv::Mat* out) {
  const SQVImgFrame* frame = loaded.GetFrame(0);
  if (frame == nullptr || frame->pData == nullptr) return false;
  const SQVImgFormat& f = loaded.fmt;
  int depth = CV_8U;
  int channels = f.ChnPerPx;
  switch (f.tImage) {
    case kQVImgBGR: case kQVImgBGRA: case kQVImgGray: break;
    case kQVImgI16BGR: case kQVImgI16BGRA: case kQVImgI16Gray: depth = CV_16U; break;
    default: return false;
  }
  if (channels != 1 && channels != 3 && channels != 4) return false;
  cv::Mat source(f.Height, f.Width, CV_MAKETYPE(depth, channels), frame->pData, static_cast<size_t>(f.BytPerLn));
  cv::Mat eight;
  if (depth == CV_16U) {
    source.convertTo(eight, CV_8U, 1.0 / 257.0);
  } else {
    eight = source;
  }
  static const int kCodes[5] = {0, cv::COLOR_GRAY2BGRA, 0, cv::COLOR_BGR2BGRA, -1};
  if (channels == 4) {
    eight.copyTo(*out);
  } else {
    cv::cvtColor(eight, *out, kCodes[channels]);
  }
  if (f.tOrientate == 1) cv::flip(*out, *out, 0);
  return true;
}

bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Parses signed decimal fields separated by ','; false when a field is not
// a number.
bool ParseInts(std::u16string_view text, int32_t* out, size_t wanted, size_t* got) {
  *got = 0;
  size_t i = 0;
  while (*got < wanted && i <= text.size()) {
    size_t j = text.find(u',', i);
    if (j == std::u16string_view::npos) j = text.size();
    std::u16string_view field = text.substr(i, j - i);
    bool negative = false;
    if (!field.empty() && (field[0] == u'-' || field[0] == u'+')) {
      negative = field[0] == u'-';
      field.remove_prefix(1);
    }
    if (field.empty() || field.size() > 10) return false;
    int64_t v = 0;
    for (char16_t c : field) {
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + (c - u'0');
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out[(*got)++] = static_cast<int32_t>(v);
    i = j + 1;
  }
  return true;
}

bool ParseHex64(std::u16string_view text, uint64_t* value) {
  if (text.empty() || text.size() > 16) return false;
  uint64_t v = 0;
  for (char16_t c : text) {
    if (!IsHex(c)) return false;
    const int d = c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}

std::u16string Slashed(std::u16string_view text) {
  std::u16string s(text);
  std::replace(s.begin(), s.end(), u'\\', u'/');
  return s;
}

}  // namespace

bool QVThumbFileTime(const char16_t* path, uint64_t* modTime, int32_t* isDirectory) {
  if (path == nullptr || path[0] == 0) return false;
  const auto facts = platform::fs::GetFileFacts(Narrow(path));
  if (!facts.Ok()) return false;
  const platform::fs::FileTime& t = facts.value.modified;
  const int64_t seconds = std::max<int64_t>(t.seconds, 0);
  if (modTime != nullptr) {
    *modTime = static_cast<uint64_t>(seconds) * 10000000ull + t.nanoseconds / 100 + kFileTimeUnixOffset;
  }
  if (isDirectory != nullptr) *isDirectory = facts.value.IsFolder() ? 1 : 0;
  return true;
}

bool QVIsThumbnailFileName(const char16_t* folder, const char16_t* path) {
  if (folder == nullptr || path == nullptr) return false;
  const std::u16string_view f(folder, WideLength(folder, kQVThumbPathChars));
  const std::u16string_view p(path, WideLength(path, kQVThumbPathChars));
  if (f.empty() || f.back() != u'/' || p.size() != f.size() + 3 + 16 + 4 || p.substr(0, f.size()) != f) {
    return false;
  }
  const std::u16string_view name = p.substr(f.size());
  if (name.substr(0, 3) != u"TN_") return false;
  for (size_t i = 3; i < 19; ++i) {
    if (!IsHex(name[i])) return false;
  }
  const std::u16string_view ext = name.substr(19);
  return ext == u".png" || ext == u".bmp";
}

int SQVThumbnailEntry::SetSource(const char16_t* source, int32_t length) {
  Clear();
  if (source == nullptr || length < 1 || length >= kQVThumbPathChars) return 0;
  std::copy_n(source, length, path);
  path[length] = 0;
  if (WideLength(path, kQVThumbPathChars) != static_cast<size_t>(length) ||
      !QVThumbFileTime(path, &modTime, &bDirectory)) {
    path[0] = 0;
    return 0;
  }
  const std::u16string_view p(path, static_cast<size_t>(length));
  const size_t slash = p.rfind(u'/');
  nameOffset = slash == std::u16string_view::npos ? 0 : static_cast<int32_t>(slash + 1);
  nameLength = length - nameOffset;
  return 1;
}

void SQVThumbnailCache::Init() {
  indexPath[0] = 0;
  indexFolder[0] = 0;
  loadTime = 0;
  thumbSize = kQVThumbDefaultSize;
  std::copy_n(u"bmp", 4, extension);
  nameCounter = 0;
  entries.count = 0;
  makerReady = 0;
}

void SQVThumbnailCache::Clear() { Init(); }

void SQVThumbnailCache::Release() {
  entries.Release();
  entries.count = 0;
  work.Free();
  Init();
}

bool SQVThumbnailCache::Load(const char16_t* path, int32_t* error, int32_t size) {
  const size_t length = path == nullptr ? 0 : WideLength(path, kQVThumbPathChars);
  if (length < 1 || length >= kQVThumbPathChars) {
    QVSetError(error, kQVErrParamMismatch);
    return false;
  }
  entries.count = 0;
  work.Free();
  Clear();
  const auto now = platform::kernel::GetSystemTimeAsFileTime();
  loadTime = uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime;
  nameCounter = loadTime;
  makerReady = 1;
  if (size > 0) thumbSize = size;
  std::copy_n(u"png", 4, extension);
  const std::u16string_view p(path, length);
  CopyWide(indexPath, p);
  const size_t slash = p.rfind(u'/');
  CopyWide(indexFolder, slash == std::u16string_view::npos ? std::u16string_view{} : p.substr(0, slash + 1));

  CQVArrayT<char16_t> text;
  if (!QVLoadTextFileW(text, indexPath, 0) || text.count < 2 || text.buffer[0] != u'\uFEFF') {
    QVSetError(error, kQVErrObjectNotFound);
    return true;
  }
  std::u16string_view rest(text.buffer + 1, text.count - 1);
  while (!rest.empty()) {
    size_t end = rest.find(u'\n');
    std::u16string_view line = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view{} : rest.substr(end + 1);
    if (line.empty()) continue;
    std::u16string_view fields[5];
    size_t n = 0;
    while (n < 4) {
      const size_t tab = line.find(u'\t');
      if (tab == std::u16string_view::npos) break;
      fields[n++] = line.substr(0, tab);
      line.remove_prefix(tab + 1);
    }
    if (n < 4) continue;
    fields[4] = line;
    if (!fields[4].empty() && fields[4].back() == u'\r') fields[4].remove_suffix(1);
    if (fields[4].size() < 2 || fields[4].size() >= kQVThumbPathChars) continue;
    uint64_t stamp = 0;
    if (!ParseHex64(fields[1], &stamp)) continue;
    int32_t sizeKind[2] = {0, kQVThumbKindNone};
    size_t got = 0;
    if (!ParseInts(fields[2], sizeKind, 2, &got) || got < 1) continue;
    if (got < 2) sizeKind[1] = kQVThumbKindNone;
    if (sizeKind[1] < 0 || sizeKind[1] > 3) continue;
    int32_t r[4] = {0, 0, 0, 0};
    if (!ParseInts(fields[3], r, 4, &got) || got < 4) continue;

    const std::u16string source = Slashed(fields[0]);
    const std::u16string thumb = Slashed(fields[4]);
    SQVThumbnailEntry entry;
    const int found = entry.SetSource(source.c_str(), static_cast<int32_t>(source.size()));
    CopyWide(entry.thumbPath, thumb);
    if (!platform::fs::CanAccess(Narrow(entry.thumbPath), platform::fs::AccessCheck::kRead)) continue;
    if (found != 1) {
      // Only a thumbnail file of this cache's own naming, inside its folder.
      if (QVIsThumbnailFileName(indexFolder, entry.thumbPath)) std::remove(Narrow(entry.thumbPath).c_str());
      continue;
    }
    entry.thumbSize = sizeKind[0];
    entry.kind = sizeKind[1];
    if (r[2] >= 1 && r[3] >= 1) entry.rect = SQVThumbRect{r[0], r[1], r[2], r[3]};
    entry.bOutdated = stamp != entry.modTime ? 1 : 0;
    SQVThumbnailEntry* slot = entries.Append();
    if (slot == nullptr) {
      QVSetError(error, kQVErrCreateDynamicList);
      return false;
    }
    *slot = entry;
  }
  QVSetError(error, kQVErrNone);
  return true;
}

bool SQVThumbnailCache::ExtractBitmap(SQVImgBuffer* bitmap, int32_t* isIcon, const char16_t* path, int32_t size) {
  if (isIcon != nullptr) *isIcon = 0;
  if (bitmap == nullptr || path == nullptr) return false;
  const size_t length = WideLength(path, kQVThumbPathChars);
  const std::u16string_view p(path, length);
  const size_t slash = p.rfind(u'/');
  if (length == 0 || length >= kQVThumbPathChars || slash == std::u16string_view::npos || slash + 1 == length) {
    return false;
  }
  if (size < 1) size = thumbSize;
  try {
    int32_t directory = 0;
    if (!QVThumbFileTime(path, nullptr, &directory)) return false;
    cv::Mat bgra;
    if (directory == 0) {
      SQVImgBuffer loaded;
      if (loaded.LoadImageFile(Narrow(path).c_str()) == 1 && ToBgra(loaded, &bgra)) {
        // A large image is shrunk to fit size x size; a smaller one keeps
        // its pixels, the square is made around it.
        if (bgra.cols > 2 * size || bgra.rows > 2 * size) {
          const double scale = static_cast<double>(size) / std::max(bgra.cols, bgra.rows);
          const int w = std::max(1, static_cast<int>(bgra.cols * scale));
          const int h = std::max(1, static_cast<int>(bgra.rows * scale));
          cv::Mat shrunk;
          cv::resize(bgra, shrunk, cv::Size(w, h), 0, 0, cv::INTER_AREA);
          bgra = shrunk;
        }
        return StoreBgra(bitmap, bgra);
      }
    }
    const cv::Mat& icon = GenericIcon();
    if (size == kIconSide) {
      bgra = icon;
    } else {
      cv::resize(icon, bgra, cv::Size(size, size), 0, 0, size < kIconSide ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    if (!StoreBgra(bitmap, bgra)) return false;
    if (isIcon != nullptr) *isIcon = 1;
    return true;
  } catch (...) {
    return false;
  }
}

int SQVThumbnailCache::MakeThumbnail(int32_t* size, SQVThumbRect* rect, int32_t* kind, const char16_t* source,
                                     const char16_t* target) {
  if (rect != nullptr) *rect = SQVThumbRect{};
  if (kind != nullptr) *kind = kQVThumbKindNone;
  int32_t requested = size != nullptr ? *size : 0;
  if (requested <= 0) {
    requested = thumbSize;
    if (size != nullptr) *size = requested;
  }
  SQVImgBuffer bitmap;
  int32_t isIcon = 0;
  if (!ExtractBitmap(&bitmap, &isIcon, source, requested)) return 0;
  try {
    cv::Mat image;
    SQVImgFrame* frame = bitmap.GetFrame(0);
    if (frame == nullptr || QVImgFormatToMat(image, bitmap.fmt, frame->pData) != 1) return 0;
    // An image without alpha of its own is opaque; an icon keeps its alpha.
    if (isIcon == 0 && image.at<cv::Vec4b>(image.rows / 2, image.cols / 2)[3] == 0) {
      image.forEach<cv::Vec4b>([](cv::Vec4b& px, const int*) { px[3] = 255; });
    }
    const int32_t side = std::max({image.cols, image.rows, requested});
    if (size != nullptr && side > *size) *size = side;
    if (work.Prepare(side, side, kQVImgBGRA, 1, 1) != 1) return 0;
    work.fmt.tOrientate = 0;
    SQVImgFrame* square = work.GetFrame(0);
    cv::Mat canvas;
    if (square == nullptr || QVImgFormatToMat(canvas, work.fmt, square->pData) != 1) return 0;
    canvas.setTo(cv::Scalar(0, 0, 0, 0));
    const SQVThumbRect placed{(side - image.cols) / 2, (side - image.rows) / 2, image.cols, image.rows};
    image.copyTo(canvas(cv::Rect(placed.x, placed.y, placed.width, placed.height)));
    square->tFill = 1;
    if (rect != nullptr) *rect = placed;

    if (target == nullptr || target[0] == 0) return 0;
    const std::string path = Narrow(target);
    if (path.size() <= kPngPathBytes) {
      std::vector<uchar> png;
      if (cv::imencode(".png", canvas, png, {cv::IMWRITE_PNG_COMPRESSION, kPngCompression}) &&
          platform::fs::WriteFileAtomic(path, png.data(), png.size()).Ok()) {
        if (kind != nullptr) *kind = kQVThumbKindPng;
        return 1;
      }
    }
    if (work.SaveBmp(path.c_str(), 0, 0, 0) == 1) {
      if (kind != nullptr) *kind = kQVThumbKindBmp;
      return 1;
    }
  } catch (...) {
  }
  if (rect != nullptr) *rect = SQVThumbRect{};
  return 0;
}
