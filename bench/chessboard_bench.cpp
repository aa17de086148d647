// Cost of adding a chessboard view from a 1920 x 1080 camera image file:
// load, corner search, sub-pixel refinement and the view's grid. Peer in the
// same program: the same OpenCV steps called directly on the same file
// (imread, findChessboardCorners, cornerSubPix), without the record.
//
// Every run warms up first: the first rounds fault the buffers in and fill
// the page cache with the file.

#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/params/QVChessboardCalib.h"

namespace {

constexpr int32_t kRows = 8;
constexpr int32_t kCols = 14;

// A board drawn by the record, seen slightly tilted by a 1920 x 1080
// camera, saved as BMP in a private temporary folder.
struct ViewFile {
  std::filesystem::path folder;
  std::string path;
  ViewFile() {
    char name[] = "/tmp/nuvexa-bench-XXXXXX";
    folder = mkdtemp(name);
    path = (folder / "view.bmp").string();
    SQVChessboardCalib board;
    board.image.Prepare(1920, 1080, kQVImgGray, 1, 1);
    board.bImage = 1;
    board.fillValue = 255;
    board.margin = 40;
    const int32_t q = 8;
    board.squareCounts.Append(&q);
    board.DrawBoard();
    const cv::Mat drawn(1080, 1920, CV_8UC1, board.image.GetFrame(0)->pData,
                        static_cast<size_t>(board.image.fmt.BytPerLn));
    const cv::Matx33d H(0.8, 0.05, 150.0, -0.03, 0.82, 90.0, 0.00003, 0.00002, 1.0);
    cv::Mat view;
    cv::warpPerspective(drawn, view, cv::Mat(H), cv::Size(1920, 1080), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(255));
    cv::imwrite(path, view);
  }
  ~ViewFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const ViewFile& File() {
  static const ViewFile file;
  return file;
}

void BM_AddView(benchmark::State& state) {
  const std::string& path = File().path;
  SQVChessboardCalib calib;
  for (int i = 0; i < 2; ++i) calib.AddView(path.c_str(), kRows, kCols, 1.0f, nullptr);
  for (auto _ : state) {
    const int32_t r = calib.AddView(path.c_str(), kRows, kCols, 1.0f, nullptr);
    if (r != 1) state.SkipWithError("board not found");
    calib.views.Clear();
  }
}
BENCHMARK(BM_AddView)->Unit(benchmark::kMillisecond);

void BM_Peer_OpenCvCornerSearch(benchmark::State& state) {
  const std::string& path = File().path;
  const auto once = [&] {
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE | cv::IMREAD_IGNORE_ORIENTATION);
    std::vector<cv::Point2f> corners;
    const bool found = cv::findChessboardCorners(grey, cv::Size(kCols - 1, kRows - 1), corners,
                                                 cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_FILTER_QUADS);
    if (found) {
      cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.01));
    }
    return found;
  };
  for (int i = 0; i < 2; ++i) once();
  for (auto _ : state) {
    if (!once()) state.SkipWithError("board not found");
  }
}
BENCHMARK(BM_Peer_OpenCvCornerSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
