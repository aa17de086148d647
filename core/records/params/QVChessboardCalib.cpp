#include "core/records/params/QVChessboardCalib.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/records/image/QVImgOpenCV.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileFacts.h"

namespace {

// The image file as 8-bit grey. OpenCV decodes what it can; a BMP it does
// not read goes through the core's own reader. Empty when neither can.
cv::Mat LoadGrey(const char* path) {
  // A file that cannot be read fails here, before OpenCV warns about it.
  const auto facts = platform::fs::GetReadableFileFacts(path);
  if (!facts.Ok() || !facts.value.IsRegular()) return {};
  cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE | cv::IMREAD_IGNORE_ORIENTATION);
  if (!grey.empty()) return grey;
  SQVImgBuffer bmp;
  if (bmp.LoadBmp(path) != 1 || bmp.GetFrame(0) == nullptr) return {};
  cv::Mat header;
  int32_t bottomUp = 0;
  if (QVImgFormatToMat(header, bmp.fmt, bmp.GetFrame(0)->pData, &bottomUp) != 1 || header.depth() != CV_8U) {
    return {};
  }
  // The core's buffers hold colour as BGR.
  switch (header.channels()) {
    case 1:
      grey = header.clone();
      break;
    case 3:
      cv::cvtColor(header, grey, cv::COLOR_BGR2GRAY);
      break;
    case 4:
      cv::cvtColor(header, grey, cv::COLOR_BGRA2GRAY);
      break;
    default:
      return {};
  }
  if (bottomUp != 0) cv::flip(grey, grey, 0);
  return grey;
}

// prefix + the image's folder name + "-" + its file name; without a folder
// the file name alone.
std::string PictureName(const char* path, const char* prefix) {
  const std::string p(path);
  std::string tail = p;
  const size_t slash = p.rfind('/');
  if (slash != std::string::npos) {
    const size_t before = slash == 0 ? std::string::npos : p.rfind('/', slash - 1);
    const size_t start = before == std::string::npos ? 0 : before + 1;
    tail = p.substr(start, slash - start) + "-" + p.substr(slash + 1);
  }
  return std::string(prefix) + tail;
}

// Draws the corners on the grey image turned colour (in image's frame when
// it is the three-channel canvas) and writes it in the format of its name's
// extension. A picture that cannot be encoded or written is skipped: it is
// a by-product for the user, the view stands without it.
void WriteCornerPicture(SQVImgBuffer& image, const cv::Mat& grey, cv::Size pattern,
                        const std::vector<cv::Point2f>& corners, bool found, const std::string& name) {
  try {
    cv::Mat canvas;
    SQVImgFrame* frame = image.GetFrame(0);
    int32_t bottomUp = 0;
    if (frame == nullptr || frame->pData == nullptr ||
        QVImgFormatToMat(canvas, image.fmt, frame->pData, &bottomUp) != 1 || canvas.type() != CV_8UC3 ||
        canvas.size() != grey.size() || bottomUp != 0) {
      canvas = cv::Mat();
    }
    cv::cvtColor(grey, canvas, cv::COLOR_GRAY2BGR);
    cv::drawChessboardCorners(canvas, pattern, corners, found);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return;
    std::vector<uint8_t> bytes;
    if (!cv::imencode(name.substr(dot), canvas, bytes)) return;
    (void)platform::fs::WriteFileAtomic(name, bytes.data(), bytes.size());
  } catch (const std::exception&) {
  }
}

}  // namespace

SQVChessboardCalib::SQVChessboardCalib() noexcept : SQVChessboardCalibPlain{} {}

void SQVChessboardCalib::Release() noexcept {
  boardGrid.points.Release();
  image.Free();
  views.Clear();
  squareCounts.Release();
}

void SQVChessboardCalib::Reset() noexcept {
  squareCounts.Release();
  views.Clear();
  image.Reset();
  boardGrid.Reset();
  static_cast<SQVChessboardCalibPlain&>(*this) = SQVChessboardCalibPlain{};
}

int32_t SQVChessboardCalib::DrawBoard() noexcept {
  if (bImage == 0 || sizeIndex < 0 || static_cast<uint64_t>(sizeIndex) >= squareCounts.count) return 0;
  SQVImgFrame* frame = image.GetFrame(0);
  if (frame == nullptr || frame->pData == nullptr || image.fmt.ChnPerPx != 1 || image.fmt.BitPerPx != 8)
    return 0;
  const int32_t q = squareCounts[static_cast<uint64_t>(sizeIndex)];
  if (q <= 0) return 0;
  const int32_t W = image.fmt.Width;
  const int32_t H = image.fmt.Height;
  const int32_t innerW = W - 2 * margin;
  const int32_t innerH = H - 2 * margin;
  const int32_t e = std::min(innerW, innerH) / q;
  if (e <= 0) return 0;
  int32_t c = innerW / e;
  int32_t r = innerH / e;
  // A square board has no orientation a detector can tell; the longer side
  // gives up a square.
  if (c == r) {
    if (W > H) {
      --c;
    } else {
      --r;
    }
  }
  if (c < 3 || r < 3) return 0;
  if (frame->qBytes < static_cast<uint64_t>(image.fmt.BytPerLn) * static_cast<uint64_t>(H)) return 0;

  image.FillFrameByte(0, static_cast<uint32_t>(fillValue));
  const int32_t x0 = (W - c * e) / 2;
  const int32_t y0 = (H - r * e) / 2;
  int32_t bottomUp = 0;
  cv::Mat probe;
  (void)QVImgFormatToMat(probe, image.fmt, frame->pData, &bottomUp);
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t y = y0 + i * e; y < y0 + (i + 1) * e; ++y) {
      const int32_t memoryRow = bottomUp != 0 ? H - 1 - y : y;
      uint8_t* row = frame->pData + static_cast<size_t>(memoryRow) * static_cast<size_t>(image.fmt.BytPerLn);
      for (int32_t j = i % 2; j < c; j += 2) std::memset(row + x0 + j * e, 0, static_cast<size_t>(e));
    }
  }

  boardGrid.Clear();
  const uint64_t n = static_cast<uint64_t>(r - 1) * static_cast<uint64_t>(c - 1);
  if (boardGrid.points.SetCount(n) != 1 || boardGrid.points.buffer == nullptr) return -1;
  boardGrid.qPtRows = static_cast<uint32_t>(r - 1);
  boardGrid.qPtCols = static_cast<uint32_t>(c - 1);
  boardGrid.tPtTopo = kQVPtTopoRegular;
  uint64_t k = 0;
  for (int32_t a = 0; a < r - 1; ++a) {
    for (int32_t b = 0; b < c - 1; ++b, ++k) {
      SQVVCPoint p{};
      p.Texture = {static_cast<float>(x0 + (b + 1) * e), static_cast<float>(y0 + (a + 1) * e), 0.0f};
      boardGrid.points[k] = p;
    }
  }
  return 1;
}

int32_t SQVChessboardCalib::AddView(const char* path, int32_t rows, int32_t cols, float squareSize,
                                    const char* pathPrefix) noexcept {
  if (path == nullptr || path[0] == '\0' || rows <= 1 || cols <= 1 || !(squareSize > 0.0f)) return 0;
  try {
    const cv::Mat grey = LoadGrey(path);
    if (grey.empty()) return -1;
    if (bImage == 0) {
      Reset();
      SQVImgFormat format;
      if (format.Init(grey.cols, grey.rows, kQVImgBGR, nullptr, 1, 0, 0, 0) != 1 ||
          image.Create(&format, 1) != 1) {
        return -1;
      }
      bImage = 1;
    } else if (grey.cols != image.fmt.Width || grey.rows != image.fmt.Height) {
      return 0;
    }

    const cv::Size pattern(cols - 1, rows - 1);
    std::vector<cv::Point2f> corners;
    const bool found = cv::findChessboardCorners(grey, pattern, corners,
                                                 cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_FILTER_QUADS);
    if (found) {
      cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.01));
      auto* grid = new (std::nothrow) SQVWarpGrid;
      const uint64_t n = static_cast<uint64_t>(pattern.area());
      if (grid == nullptr || corners.size() != n || grid->points.SetCount(n) != 1) {
        delete grid;
        return -1;
      }
      grid->qPtRows = static_cast<uint32_t>(rows - 1);
      grid->qPtCols = static_cast<uint32_t>(cols - 1);
      grid->tPtTopo = kQVPtTopoRegular;
      for (int32_t k = 0; k < rows - 1; ++k) {
        for (int32_t i = 0; i < cols - 1; ++i) {
          const uint64_t idx =
              static_cast<uint64_t>(k) * static_cast<uint64_t>(cols - 1) + static_cast<uint64_t>(i);
          SQVVCPoint p{};
          p.Position = {static_cast<float>(cols - 1 - i) * squareSize, static_cast<float>(k + 1) * squareSize,
                        0.0f};
          p.Texture = {corners[idx].x, corners[idx].y, 0.0f};
          grid->points[idx] = p;
        }
      }
      views.PushBack(grid);
    }
    if (pathPrefix != nullptr)
      WriteCornerPicture(image, grey, pattern, corners, found, PictureName(path, pathPrefix));
    return found ? 1 : 0;
  } catch (const std::exception&) {
    // cv::Exception for images OpenCV cannot take, bad_alloc for memory.
    return -1;
  }
}

int32_t SQVChessboardCalib::Calibrate() noexcept {
  if (bImage == 0 || views.first == nullptr) return 0;
  try {
    std::vector<std::vector<cv::Point3f>> objectPoints;
    std::vector<std::vector<cv::Point2f>> imagePoints;
    for (const SQVWarpGrid* v = views.first; v != nullptr; v = v->next) {
      if (v->points.count == 0) continue;
      auto& obj = objectPoints.emplace_back();
      auto& img = imagePoints.emplace_back();
      for (const SQVVCPoint& p : v->points) {
        obj.emplace_back(p.Position.X, p.Position.Y, p.Position.Z);
        img.emplace_back(p.Texture.X, p.Texture.Y);
      }
    }
    if (objectPoints.empty()) return 0;
    cv::Mat K;
    cv::Mat D;
    const double rms =
        cv::calibrateCamera(objectPoints, imagePoints, cv::Size(image.fmt.Width, image.fmt.Height), K, D,
                            cv::noArray(), cv::noArray(), 0);
    K.convertTo(K, CV_64F);
    D = D.reshape(1, 1);
    D.convertTo(D, CV_64F);
    if (K.rows != 3 || K.cols != 3 || D.total() < 5) return -1;
    const double* d = D.ptr<double>(0);
    intrinsics.imgW = image.fmt.Width;
    intrinsics.imgH = image.fmt.Height;
    intrinsics.fx = static_cast<float>(K.at<double>(0, 0));
    intrinsics.fy = static_cast<float>(K.at<double>(1, 1));
    intrinsics.cx = static_cast<float>(K.at<double>(0, 2));
    intrinsics.cy = static_cast<float>(K.at<double>(1, 2));
    intrinsics.k1 = static_cast<float>(d[0]);
    intrinsics.k2 = static_cast<float>(d[1]);
    intrinsics.k3 = static_cast<float>(d[4]);
    intrinsics.p1 = static_cast<float>(d[2]);
    intrinsics.p2 = static_cast<float>(d[3]);
    bValid = 1;
    reprojError = rms;
    return 1;
  } catch (const std::exception&) {
    return -1;
  }
}

int32_t SQVChessboardCalib::ToCtrlData(SQVUMA_GUICtrlData* record, int32_t value) const noexcept {
  if (record == nullptr || record->initBuffer == nullptr || record->type != kQVGUICtrlChessboardCalib)
    return 0;
  if (record->initSize < kQVChessCtrlReprojError + sizeof(double)) return 0;
  QVDestroyWorkBuffer(record);
  uint8_t* init = record->initBuffer;
  std::memset(init, 0, record->initSize);
  const int32_t viewCount = views.count;
  std::memcpy(init + kQVChessCtrlValue, &value, sizeof(value));
  std::memcpy(init + kQVChessCtrlViews, &viewCount, sizeof(viewCount));
  QVLensPanelFromIntrinsics(&intrinsics, init + kQVChessCtrlPanel);
  std::memcpy(init + kQVChessCtrlReprojError, &reprojError, sizeof(reprojError));
  return 1;
}
