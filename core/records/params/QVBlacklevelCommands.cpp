// The commands of the front end's black-level dialog (control type 82).

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/records/params/QVBlacklevelAdjustSet.h"

namespace {

constexpr uint32_t kViewImages = kQVViewCurrentImage | kQVViewOtherImages;
constexpr uint32_t kViewAll = 0xF;

float Clamp01(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }

// The command's work bytes, when there are at least `need`.
struct Work {
  const uint8_t* bytes;
  uint64_t size;

  bool Has(uint64_t need) const noexcept { return bytes != nullptr && size >= need; }
  int32_t Int(size_t i) const noexcept {
    int32_t v;
    std::memcpy(&v, bytes + 4 * i, 4);
    return v;
  }
  float Float(size_t i) const noexcept {
    float v;
    std::memcpy(&v, bytes + 4 * i, 4);
    return v;
  }
};

// The item list in the work buffer, sorted in place by the contour
// operations; copied out and back so that the buffer's alignment does not
// matter.
struct IndexList {
  std::vector<int32_t> values;
  uint8_t* target;

  IndexList(uint8_t* bytes, int32_t count) : values(static_cast<size_t>(count)), target(bytes) {
    std::memcpy(values.data(), bytes, values.size() * 4);
  }
  void WriteBack() const noexcept { std::memcpy(target, values.data(), values.size() * 4); }
};

}  // namespace

int SQVBlacklevelAdjustSet::Done(int32_t code, const SQVUMA_GUICtrlData* command, int result) noexcept {
  tLastCommand = code;
  lastCommand.Assign(command);
  return result;
}

int SQVBlacklevelAdjustSet::ExecuteCommand(int32_t* unchanged, SQVUMA_GUICtrlData* command) noexcept {
  int32_t ignored = 1;
  if (unchanged == nullptr) unchanged = &ignored;
  if (command == nullptr || command->initBuffer == nullptr) return 0;
  if (command->type != kQVGUICtrlBlacklevelCommand) return -1;
  if (command->initSize < 16) return 0;
  int32_t init[4];
  std::memcpy(init, command->initBuffer, sizeof init);
  const int32_t code = init[0];
  const int32_t viewId = init[1];
  const int32_t contour = init[2];
  const int32_t items = init[3];
  if (code < kQVBlkCmdSelectRecord || code > kQVBlkCmdCombinedAll) {
    tLastCommand = 0;
    return 0;
  }
  const Work work{command->workBuffer, command->workBuffer != nullptr ? command->workSize : 0};
  // A record, work data or init values that do not fit.
  auto refuse = [unchanged]() {
    *unchanged = 0;
    return 0;
  };
  auto done = [&](int result) { return Done(code, command, result); };
  SQVBlacklevelAdjust* const selected = Selected(viewId);
  const bool isCurrent = selected != nullptr && contour == selected->contourSet.iCurrContour;

  try {
    switch (code) {
      case kQVBlkCmdSelectRecord:
        if (viewId >= 0 && viewId != iSelView) {
          iSelView = viewId;
          if (!snapshot.CopyFrom(views)) snapshot.Clear();
        }
        *unchanged = 0;
        return done(1);

      case kQVBlkCmdAccept:
        snapshot.Clear();
        return done(1);

      case kQVBlkCmdCancel: {
        if (snapshot.pFirst == nullptr) return done(0);
        const bool copied = views.CopyFrom(snapshot);
        for (SQVBlacklevelAdjust* r = views.pFirst; r != nullptr; r = r->pNext) r->MarkViewChanged(kViewAll);
        *unchanged = 0;
        return done(copied ? 1 : -1);
      }

      case kQVBlkCmdSetPoints: {
        if (!isCurrent || items <= 0 || !work.Has(uint64_t(items) * sizeof(SQVBlacklevelPointItem))) return refuse();
        SQVOverlapContourSet& cs = selected->contourSet;
        if (cs.bInit == 0 || cs.contours.points.count == 0) return 0;
        bool applied = false;
        for (int32_t i = 0; i < items; ++i) {
          SQVBlacklevelPointItem item;
          std::memcpy(&item, work.bytes + size_t(i) * sizeof item, sizeof item);
          if (item.index < 0 || uint64_t(item.index) >= cs.contours.points.count) continue;
          cs.contours.points[item.index] = item.point;
          applied = true;
        }
        if (!applied) return 0;
        const uint32_t mask = cs.StaleMaskOf(cs.iCurrContour) | kQVImgValidCurrent;
        cs.fImgValid &= ~mask;
        selected->MarkViewChanged(QVViewBitsOfStaleMask(mask));
        return done(1);
      }

      case kQVBlkCmdOverallGain:
        if (!work.Has(4)) return refuse();
        SetAdjustGainAll(Clamp01(work.Float(0)), 0);
        return done(1);

      case kQVBlkCmdPower:
        if (selected == nullptr || !work.Has(4)) return refuse();
        if (selected->contourSet.bInit != 0) selected->contourSet.powerValue = Clamp01(work.Float(0));
        selected->MarkViewChanged(kQVViewParams);
        return done(1);

      case kQVBlkCmdGains: {
        if (!work.Has(64)) return refuse();
        float gains[kQVOverlapGainCount];
        std::memcpy(gains, work.bytes, sizeof gains);
        SetGainsAll(gains, 0);
        std::memcpy(command->workBuffer, gains, sizeof gains);
        return done(1);
      }

      case kQVBlkCmdSelectContour: {
        if (selected == nullptr || contour < 0) return refuse();
        SQVOverlapContourSet& cs = selected->contourSet;
        if (contour == cs.iCurrContour) return 0;
        *unchanged = 0;
        if (cs.bInit == 0 || uint64_t(contour) >= cs.contours.groups.count) return 0;
        cs.iCurrContour = contour;
        cs.fImgValid &= ~kQVImgValidAll;
        selected->MarkViewChanged(kViewImages);
        return done(1);
      }

      case kQVBlkCmdPickContour: {
        if (selected == nullptr || !work.Has(8)) return refuse();
        const float position[2] = {work.Float(0), work.Float(1)};
        const int r = selected->contourSet.PickContour(position);
        if (r != 1) return r;
        selected->MarkViewChanged(kViewImages);
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdFilterSize: {
        if (selected == nullptr || !work.Has(4)) return refuse();
        SQVOverlapContourSet& cs = selected->contourSet;
        const int32_t v = work.Int(0);
        if (v < 0 || v != cs.postProcFilterSz) *unchanged = 0;
        if (cs.bInit != 0) cs.postProcFilterSz = std::max(v, 0);
        selected->MarkViewChanged(kQVViewParams);
        return done(1);
      }

      case kQVBlkCmdMixDistance: {
        if (selected == nullptr || !work.Has(4)) return refuse();
        SQVOverlapContourSet& cs = selected->contourSet;
        const int32_t v = work.Int(0);
        if (v < 1) *unchanged = 0;
        if (cs.bInit != 0) cs.postProcMixDist = std::max(v, 1);
        selected->MarkViewChanged(kQVViewParams);
        return done(1);
      }

      case kQVBlkCmdPostProcKind: {
        if (selected == nullptr || !work.Has(4)) return refuse();
        SQVOverlapContourSet& cs = selected->contourSet;
        const int32_t v = work.Int(0);
        const bool inRange = v >= kQVPostProcBox && v <= kQVPostProcSoftenBoth;
        if (!inRange) *unchanged = 0;
        if (cs.bInit != 0) cs.tPostProc = inRange ? v : kQVPostProcBox;
        selected->MarkViewChanged(kQVViewParams);
        return done(1);
      }

      case kQVBlkCmdMouseMarker: {
        if (selected == nullptr || !work.Has(12)) return refuse();
        const int32_t on = work.Float(0) > 0.5f ? 1 : 0;
        if (on == selected->bShowMouse) return 0;
        selected->bShowMouse = on;
        selected->MarkViewChanged(kQVViewShowMouse);
        mouseX = work.Float(1);
        mouseY = work.Float(2);
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdMousePosition:
        if (selected == nullptr || !work.Has(8)) return 0;
        mouseX = work.Float(0);
        mouseY = work.Float(1);
        selected->MarkViewChanged(kQVViewMousePos);
        return done(1);

      case kQVBlkCmdOffsetContour: {
        SQVBlacklevelAdjust* r = viewId >= 0 ? FindView(viewId) : nullptr;
        if (r == nullptr || !work.Has(4)) return refuse();
        int32_t mask = 0;
        const int result = r->contourSet.OffsetContour(&mask, contour, work.Int(0));
        if (result != 1) return result;
        r->MarkViewChanged(QVViewBitsOfStaleMask(uint32_t(mask)));
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdOffsetRecord: {
        SQVBlacklevelAdjust* r = viewId >= 0 ? FindView(viewId) : nullptr;
        if (r == nullptr || !work.Has(4)) return refuse();
        int32_t mask = 0;
        int32_t unmoved = 0;
        const int result = r->contourSet.OffsetAllContours(&mask, &unmoved, work.Int(0));
        if (result != 1) return result;
        if (mask == 0) return 0;
        r->MarkViewChanged(QVViewBitsOfStaleMask(uint32_t(mask)));
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdOffsetAll: {
        if (!work.Has(4)) return refuse();
        const int32_t amount = work.Int(0);
        if (amount == 0 || views.pFirst == nullptr) return 0;
        bool changed = false;
        for (SQVBlacklevelAdjust* r = views.pFirst; r != nullptr; r = r->pNext) {
          int32_t mask = 0;
          int32_t unmoved = 0;
          r->contourSet.OffsetAllContours(&mask, &unmoved, amount);
          if (mask == 0) continue;
          r->MarkViewChanged(QVViewBitsOfStaleMask(uint32_t(mask)));
          changed = true;
        }
        if (!changed) return 0;
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdRemovePoints:
      case kQVBlkCmdInsertPoints: {
        if (!isCurrent || items <= 0 || !work.Has(uint64_t(items) * 4)) return refuse();
        SQVOverlapContourSet& cs = selected->contourSet;
        IndexList list(command->workBuffer, items);
        uint32_t viewBits = kViewImages;
        if (code == kQVBlkCmdRemovePoints) {
          int32_t mask = 0;
          const int r = cs.RemovePoints(&mask, list.values.data(), uint32_t(items));
          list.WriteBack();
          if (r != 1) return r;
          viewBits = QVViewBitsOfStaleMask(uint32_t(mask));
        } else {
          if (cs.bInit == 0) return 0;
          const int r = cs.contours.InsertMidpoints(list.values.data(), uint32_t(items));
          list.WriteBack();
          if (r != 1) return r;
          cs.fImgValid &= ~kQVImgValidAll;
        }
        selected->MarkViewChanged(viewBits);
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdDeleteContours: {
        if (selected == nullptr || items <= 0 || !work.Has(uint64_t(items) * 4)) return refuse();
        SQVOverlapContourSet& cs = selected->contourSet;
        SQVContourGroups& g = cs.contours;
        if (cs.bInit == 0 || g.groups.count == 0) return 0;
        // The marks as they were, for a removal that fails.
        std::vector<int32_t> marks(g.points.count);
        for (uint64_t i = 0; i < g.points.count; ++i) marks[i] = g.points[i].bMark;
        bool any = false;
        for (int32_t i = 0; i < items; ++i) {
          const int32_t index = work.Int(size_t(i));
          if (index < 0 || uint64_t(index) >= g.groups.count) continue;
          const SQVContourGroup& group = g.groups[index];
          for (uint64_t p = group.iFirstPt; p < uint64_t(group.iFirstPt) + group.qPts && p < g.points.count; ++p) {
            g.points[p].bMark = 0;
          }
          any = true;
        }
        if (!any) return 0;
        const int r = g.RemoveUnmarkedPoints();
        if (r != 1) {
          if (g.points.count == marks.size()) {
            for (uint64_t i = 0; i < g.points.count; ++i) g.points[i].bMark = marks[i];
          }
          return r;
        }
        if (cs.iCurrContour >= 0 && uint64_t(cs.iCurrContour) >= g.groups.count) {
          cs.iCurrContour = g.groups.count > 0 ? 0 : -1;
        }
        cs.fImgValid &= ~kQVImgValidAll;
        selected->MarkViewChanged(kViewImages);
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdClearAll: {
        bool changed = false;
        for (SQVBlacklevelAdjust* r = views.pFirst; r != nullptr; r = r->pNext) {
          SQVOverlapContourSet& cs = r->contourSet;
          if (cs.bInit == 0 || cs.contours.groups.count == 0) continue;
          cs.contours.points.count = 0;
          cs.contours.groups.count = 0;
          cs.iCurrContour = -1;
          cs.fImgValid &= ~kQVImgValidAll;
          r->MarkViewChanged(kViewImages);
          changed = true;
        }
        *unchanged = changed ? 0 : 1;
        return done(1);
      }

      case kQVBlkCmdClearRecord: {
        SQVBlacklevelAdjust* r = viewId >= 0 ? FindView(viewId) : nullptr;
        if (r != nullptr && r->contourSet.RemoveAllContours() == 1) {
          r->MarkViewChanged(kViewImages);
          *unchanged = 0;
        } else {
          *unchanged = 1;
        }
        return done(1);
      }

      case kQVBlkCmdDuplicateContours:
      case kQVBlkCmdAddMarginContours: {
        if (selected == nullptr || items <= 0 || !work.Has(uint64_t(items) * 4)) return refuse();
        SQVOverlapContourSet& cs = selected->contourSet;
        if (cs.bInit == 0) return 0;
        IndexList list(command->workBuffer, items);
        const int r = code == kQVBlkCmdDuplicateContours
                          ? cs.contours.DuplicateGroups(list.values.data(), uint32_t(items))
                          : cs.contours.AddOffsetCopies(list.values.data(), uint32_t(items));
        list.WriteBack();
        if (r != 1) return r;
        cs.iCurrContour = list.values[0];
        cs.fImgValid &= ~kQVImgValidAll;
        selected->MarkViewChanged(kViewImages);
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdAddContour: {
        if (selected == nullptr) return refuse();
        SQVOverlapContourSet& cs = selected->contourSet;
        if (cs.bInit == 0) return 0;
        const uint32_t kind = work.Has(4) && work.Int(0) < 1 ? kQVContourClosed : kQVContourClosed | kQVContourMain;
        const uint64_t former = cs.contours.groups.count;
        const int r = cs.contours.AddRectangle(kind);
        if (r != 1) return r;
        cs.iCurrContour = int32_t(former);
        cs.fImgValid &= ~kQVImgValidAll;
        selected->MarkViewChanged(kViewImages);
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdContourColour: {
        if (!isCurrent || !work.Has(16)) return refuse();
        float rgba[4];
        std::memcpy(rgba, work.bytes, sizeof rgba);
        // The front end shows colours on half the scale.
        for (float& v : rgba) v *= 2.0f;
        std::memcpy(command->workBuffer, rgba, sizeof rgba);
        SQVOverlapContourSet& cs = selected->contourSet;
        if (cs.bInit == 0 || cs.contours.bInit == 0 || cs.iCurrContour < 0 ||
            uint64_t(cs.iCurrContour) >= cs.contours.groups.count) {
          return 0;
        }
        SQVContourGroup& g = cs.contours.groups[cs.iCurrContour];
        g.red = rgba[0];
        g.green = rgba[1];
        g.blue = rgba[2];
        g.alpha = rgba[3];
        selected->MarkViewChanged(kQVViewCurrentColour);
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdMoveContour: {
        if (!isCurrent || !work.Has(4)) return refuse();
        SQVOverlapContourSet& cs = selected->contourSet;
        const int32_t step = work.Int(0);
        if (step == 0 || cs.bInit == 0) return 0;
        const int64_t target = int64_t(cs.iCurrContour) + step;
        if (cs.iCurrContour < 0 || target < 0 || uint64_t(target) >= cs.contours.groups.count) return 0;
        std::swap(cs.contours.groups[cs.iCurrContour], cs.contours.groups[target]);
        cs.iCurrContour = int32_t(target);
        cs.fImgValid &= ~(kQVImgValidMain | kQVImgValidSecond);
        selected->MarkViewChanged(kViewImages);
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdContourIdent: {
        if (selected == nullptr || !work.Has(4)) return refuse();
        const int32_t on = work.Float(0) > 0.5f ? 1 : 0;
        if (on == selected->bShowContourIdent) return 0;
        selected->bShowContourIdent = on;
        selected->MarkViewChanged(kQVViewContourIdent);
        *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdSmoothingAll:
      case kQVBlkCmdBorderStickAll:
      case kQVBlkCmdCombinedAll: {
        if (!work.Has(4)) return refuse();
        const bool on = work.Int(0) >= 1;
        const int32_t bit = code == kQVBlkCmdSmoothingAll     ? kQVOverlapSmoothPreview
                            : code == kQVBlkCmdBorderStickAll ? kQVOverlapBorderStick
                                                              : kQVOverlapCombined;
        for (SQVBlacklevelAdjust* r = views.pFirst; r != nullptr; r = r->pNext) {
          SQVOverlapContourSet& cs = r->contourSet;
          if (cs.bInit != 0) {
            cs.fParam = on ? cs.fParam | bit : cs.fParam & ~bit;
            if (code == kQVBlkCmdCombinedAll) cs.fImgValid = 0;
          }
          if (code == kQVBlkCmdSmoothingAll) r->MarkViewChanged(kQVViewParams);
          if (code == kQVBlkCmdCombinedAll) r->MarkViewChanged(kViewAll);
        }
        if (code != kQVBlkCmdBorderStickAll) *unchanged = 0;
        return done(1);
      }

      case kQVBlkCmdSaveAll:
      case kQVBlkCmdLoadAll:
      case kQVBlkCmdSaveOneAndMap:
      case kQVBlkCmdLoadOne: {
        // The path must end within the work bytes.
        const char* path = nullptr;
        if (work.bytes != nullptr && work.size > 0 && std::memchr(work.bytes, 0, work.size) != nullptr) {
          path = reinterpret_cast<const char*>(work.bytes);
        }
        if (path == nullptr) {
          *unchanged = 1;
          return 0;
        }
        if (code == kQVBlkCmdSaveAll) return SaveAll(unchanged, path);
        if (code == kQVBlkCmdSaveOneAndMap) return SaveOneAndMap(unchanged, viewId, path);
        return Load(unchanged, command, viewId, path, code == kQVBlkCmdLoadOne);
      }

      default:
        return 0;
    }
  } catch (const std::exception&) {
    return -1;
  }
}
