#include "sim/Transport.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Rows are built in fixed blocks so that the operator does not depend on how
// the pool hands out work.
constexpr int32_t kBlockRows = 8;

struct Contribution {
  uint32_t key;
  double weight;
};

}  // namespace

std::shared_ptr<const Transport> Transport::Build(const Scene& scene, const Surface& surface,
                                                  const DeviceModel& camera,
                                                  const std::vector<DeviceModel>& projectors,
                                                  WorkerPool& pool) {
  auto transport = std::make_shared<Transport>();
  const int32_t width = camera.Width();
  const int32_t height = camera.Height();
  transport->width_ = width;
  transport->height_ = height;
  const int32_t s = scene.subsamples;
  const double share = 1.0 / (double(s) * s);
  const double albedo = surface.Albedo();

  std::vector<char> singleHit(projectors.size());
  for (size_t p = 0; p < projectors.size(); ++p) {
    singleHit[p] = surface.SingleHitFrom(projectors[p].Position());
  }

  const int32_t blocks = (height + kBlockRows - 1) / kBlockRows;
  std::vector<std::vector<TransportEntry>> blockEntries(blocks);
  std::vector<uint16_t> rowCount(static_cast<size_t>(width) * height);
  transport->ambient_.assign(static_cast<size_t>(width) * height, 0.0f);

  pool.Run(blocks, 1, [&](int64_t first, int64_t last) {
    std::vector<Contribution> local;
    for (int64_t block = first; block < last; ++block) {
      std::vector<TransportEntry>& out = blockEntries[block];
      const int32_t y0 = static_cast<int32_t>(block) * kBlockRows;
      const int32_t y1 = std::min(height, y0 + kBlockRows);
      for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          local.clear();
          double ambient = 0;
          for (int32_t sy = 0; sy < s; ++sy) {
            for (int32_t sx = 0; sx < s; ++sx) {
              // A fixed stratified pattern: one sample in each cell of an
              // S x S grid, offset within its cell so that no two samples
              // share a column or a row (S^2 distinct positions along each
              // axis), which resolves edges near the image axes S times finer
              // than the cell centres would.
              const double u = x - 0.5 + (sx + (sy + 0.5) / s) / s;
              const double v = y - 0.5 + (sy + (sx + 0.5) / s) / s;
              Ray ray;
              Hit hit;
              if (!camera.PixelRay(u, v, ray) || !surface.FirstHit(ray, hit) || !hit.front) {
                continue;
              }
              const double seen = share * albedo * camera.Shade(u, v);
              ambient += seen;
              for (size_t p = 0; p < projectors.size(); ++p) {
                const DeviceModel& projector = projectors[p];
                dvec2 pixel;
                if (!projector.Project(hit.point, pixel) || !projector.OnImage(pixel) ||
                    !VisibleFrom(surface, singleHit[p], projector.Position(), hit.point, hit.normal)) {
                  continue;
                }
                const dvec3 toProjector = projector.Position() - hit.point;
                const double distance2 = glm::dot(toProjector, toProjector);
                const double cosine = std::abs(glm::dot(hit.normal, toProjector)) / std::sqrt(distance2);
                const double weight = seen * projector.Shade(pixel.x, pixel.y) * cosine / distance2;
                const int32_t px =
                    std::clamp(static_cast<int32_t>(std::floor(pixel.x + 0.5)), 0, projector.Width() - 1);
                const int32_t py =
                    std::clamp(static_cast<int32_t>(std::floor(pixel.y + 0.5)), 0, projector.Height() - 1);
                const uint32_t index = static_cast<uint32_t>(py) * static_cast<uint32_t>(projector.Width()) +
                                       static_cast<uint32_t>(px);
                local.push_back({static_cast<uint32_t>(p) << kPixelBits | index, weight});
              }
            }
          }
          // Merge sub-samples that landed on the same projector pixel; the
          // stable order keeps the sums identical from run to run.
          std::stable_sort(local.begin(), local.end(),
                           [](const Contribution& a, const Contribution& b) { return a.key < b.key; });
          uint16_t count = 0;
          for (size_t i = 0; i < local.size();) {
            double sum = 0;
            size_t j = i;
            for (; j < local.size() && local[j].key == local[i].key; ++j) {
              sum += local[j].weight;
            }
            out.push_back({local[i].key, static_cast<float>(sum)});
            ++count;
            i = j;
          }
          const size_t pixelIndex = static_cast<size_t>(y) * width + x;
          rowCount[pixelIndex] = count;
          transport->ambient_[pixelIndex] = static_cast<float>(ambient);
        }
      }
    }
  });

  size_t total = 0;
  for (const auto& block : blockEntries) {
    total += block.size();
  }
  transport->entries_.reserve(total);
  for (auto& block : blockEntries) {
    transport->entries_.insert(transport->entries_.end(), block.begin(), block.end());
    std::vector<TransportEntry>().swap(block);
  }
  transport->rowLength_.assign(rowCount.begin(), rowCount.end());
  transport->lineStart_.resize(static_cast<size_t>(height) + 1);
  uint64_t offset = 0;
  for (int32_t y = 0; y < height; ++y) {
    transport->lineStart_[y] = offset;
    for (int32_t x = 0; x < width; ++x) {
      offset += rowCount[static_cast<size_t>(y) * width + x];
    }
  }
  transport->lineStart_[height] = offset;
  return transport;
}

size_t Transport::MemoryBytes() const noexcept {
  return lineStart_.capacity() * sizeof(uint64_t) + rowLength_.capacity() * sizeof(uint16_t) +
         entries_.capacity() * sizeof(TransportEntry) + ambient_.capacity() * sizeof(float);
}

void Transport::Gather(int32_t row, const std::vector<ProjectorSource>& sources, const float room[3],
                       float* out) const {
  const size_t first = static_cast<size_t>(row) * width_;
  const TransportEntry* e = entries_.data() + lineStart_[row];
  const uint16_t* lengths = rowLength_.data() + first;
  const int32_t width = width_;
  // Most frames show one image per projector: a flat table of them keeps the
  // inner loop free of the segment lists.
  bool single = true;
  for (const ProjectorSource& source : sources) {
    single = single && source.segments.size() == 1;
  }
  if (single) {
    const ProjectorSource::Segment* flat[limits::kMaxProjectors];
    for (size_t p = 0; p < sources.size(); ++p) {
      flat[p] = &sources[p].segments[0];
    }
    const TransportEntry* last = entries_.data() + lineStart_[row + 1];
    for (int32_t x = 0; x < width; ++x) {
      float b = 0;
      float g = 0;
      float r = 0;
      for (const TransportEntry* end = e + lengths[x]; e != end; ++e) {
        // The projector pixels are the scattered reads: ask for one a few
        // entries ahead while this one is summed.
        constexpr int kAhead = 16;
        if (e + kAhead < last) {
          const TransportEntry& next = e[kAhead];
          const ProjectorSource::Segment& ahead = *flat[next.key >> kPixelBits];
          __builtin_prefetch(ahead.pixels + size_t{next.key & kPixelMask} * ahead.stride);
        }
        const ProjectorSource::Segment& segment = *flat[e->key >> kPixelBits];
        const uint8_t* p = segment.pixels + size_t{e->key & kPixelMask} * segment.stride;
        b += e->weight * segment.lut[0][p[0]];
        g += e->weight * segment.lut[1][p[1]];
        r += e->weight * segment.lut[2][p[2]];
      }
      out[3 * x + 0] = b;
      out[3 * x + 1] = g;
      out[3 * x + 2] = r;
    }
  } else {
    for (int32_t x = 0; x < width; ++x) {
      float b = 0;
      float g = 0;
      float r = 0;
      for (const TransportEntry* end = e + lengths[x]; e != end; ++e) {
        for (const ProjectorSource::Segment& segment : sources[e->key >> kPixelBits].segments) {
          const uint8_t* p = segment.pixels + size_t{e->key & kPixelMask} * segment.stride;
          b += e->weight * segment.lut[0][p[0]];
          g += e->weight * segment.lut[1][p[1]];
          r += e->weight * segment.lut[2][p[2]];
        }
      }
      out[3 * x + 0] = b;
      out[3 * x + 1] = g;
      out[3 * x + 2] = r;
    }
  }
  if (room[0] != 0 || room[1] != 0 || room[2] != 0) {
    const float* ambient = ambient_.data() + first;
    for (int32_t x = 0; x < width; ++x) {
      out[3 * x + 0] += room[0] * ambient[x];
      out[3 * x + 1] += room[1] * ambient[x];
      out[3 * x + 2] += room[2] * ambient[x];
    }
  }
}

}  // namespace sim
