#include "core/records/params/QVVCRRequests.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/records/params/QVCustomContentSpace.h"
#include "core/runtime/base/QVErrorCodes.h"

namespace {

constexpr double kMinFraction = 1e-7;

int32_t ToInt32(int64_t v) noexcept {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// ceil(size x fraction) as pixels; the fraction is finite after Normalise,
// but may be large.
int64_t FractionPixels(int32_t size, float fraction) noexcept {
  const double v = std::ceil(static_cast<double>(size) * static_cast<double>(fraction));
  constexpr double kLimit = static_cast<double>(std::numeric_limits<int32_t>::max());
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

// Sum of left and top of the groups above an entry, below the root: the
// walk from idParent stops at the root, a missing group or after as many
// steps as there are groups.
void AbsoluteOffset(const SQVVCRDef& def, int32_t idParent, int64_t* x, int64_t* y) noexcept {
  *x = 0;
  *y = 0;
  int32_t at = idParent;
  for (uint64_t steps = 0; steps < def.Group.count; ++steps) {
    const SQVVCRGroup* g = def.FindGroup(at);
    if (g == nullptr || g->el.tEl < 1) break;
    *x += g->el.left;
    *y += g->el.top;
    at = g->el.idParent;
  }
}

// Takes over the other definition's arrays and plain part; the other is left
// empty.
void TakeOver(SQVVCRDef& def, SQVVCRDef& other) noexcept {
  def.Display = std::move(other.Display);
  def.Group = std::move(other.Group);
  def.RawData = std::move(other.RawData);
  def.iNextId = other.iNextId;
  def.fCntSpaceMode = other.fCntSpaceMode;
  def.defRootW = other.defRootW;
  def.defRootH = other.defRootH;
  def.shiftX = other.shiftX;
  def.shiftY = other.shiftY;
  other.Reset();
}

// Rebuild from the definition's own raw data into a separate definition,
// taken over only when the build succeeded: a failure leaves the definition
// as it was.
int32_t Rebuild(SQVVCRDef& def, int32_t bKeepDefault, int32_t width, int32_t height, int32_t* changed,
                int32_t* error) noexcept {
  SQVVCRDef built;
  built.defRootW = def.defRootW;
  built.defRootH = def.defRootH;
  int32_t code = 0;
  if (built.BuildFromRawData(def.fCntSpaceMode, def.RawData, bKeepDefault, width, height, &code) != 1) {
    *error = code;
    return -1;
  }
  TakeOver(def, built);
  *changed = 1;
  return 1;
}

// Inflates one display by px (left, top, right, bottom) around its pure
// rectangle, clamps it to the root's pure size when asked and fits its
// parents when asked.
void InflateDisplay(SQVVCRDef& def, SQVVCRDisplay& d, const int64_t (&px)[4], bool clamp, bool fit,
                    int64_t rootW, int64_t rootH) noexcept {
  SQVVCRElement& e = d.el;
  int64_t left = static_cast<int64_t>(e.pureL) - px[0];
  int64_t top = static_cast<int64_t>(e.pureT) - px[1];
  int64_t width = static_cast<int64_t>(e.pureW) + px[0] + px[2];
  int64_t height = static_cast<int64_t>(e.pureH) + px[1] + px[3];
  if (clamp) {
    int64_t ox = 0;
    int64_t oy = 0;
    AbsoluteOffset(def, e.idParent, &ox, &oy);
    // Edges that stick out of the content space are moved onto its border.
    const int64_t absL = ox + left;
    if (absL < 0 && absL + width > 0) {
      left -= absL;
      width += absL;
    }
    const int64_t absT = oy + top;
    if (absT < 0 && absT + height > 0) {
      top -= absT;
      height += absT;
    }
    const int64_t absL2 = ox + left;
    if (absL2 + width > rootW && absL2 < rootW) width = rootW - absL2;
    const int64_t absT2 = oy + top;
    if (absT2 + height > rootH && absT2 < rootH) height = rootH - absT2;
  }
  e.left = ToInt32(left);
  e.top = ToInt32(top);
  e.width = ToInt32(width);
  e.height = ToInt32(height);
  if (fit) def.FitGroup(e.idParent, kQVVCRDisplay);
}

// The root's pure size, needed for fractions and clamping; false when the
// root has none.
bool RootPureSize(const SQVVCRDef& def, int64_t* w, int64_t* h) noexcept {
  if (def.Group.count == 0 || def.Group[0].el.pureW < 1 || def.Group[0].el.pureH < 1) return false;
  *w = def.Group[0].el.pureW;
  *h = def.Group[0].el.pureH;
  return true;
}

void InflationPixels(const SQVUMA_VCRInflation& inf, int64_t rootW, int64_t rootH, int64_t (&px)[4]) noexcept {
  for (int i = 0; i < 4; ++i) {
    px[i] = inf.bRelative != 0 ? FractionPixels(static_cast<int32_t>(i % 2 == 0 ? rootW : rootH), inf.fractions[i])
                               : inf.pixels[i];
  }
}

}  // namespace

void SQVUMA_VCRInflation::Normalise() noexcept {
  if (bRelative != 0) {
    for (float& f : fractions) {
      if (!std::isfinite(f) || f <= kMinFraction) f = 0.0f;
    }
  } else {
    for (int32_t& p : pixels) p = std::max(p, 0);
  }
}

bool SQVUMA_VCRInflation::IsValid() const noexcept {
  if (bRelative != 0) {
    return std::any_of(std::begin(fractions), std::end(fractions), [](float f) { return f > kMinFraction; });
  }
  return std::any_of(std::begin(pixels), std::end(pixels), [](int32_t p) { return p > 0; });
}

int32_t SQVVCRDef::FitGroup(int32_t groupId, int32_t childKind) noexcept {
  // The chain climbs one group per round: display group, core group, root,
  // and the root once more as its own parent. A chain longer than that comes
  // from a broken tree and ends.
  for (uint64_t round = 0; round <= Group.count + 1; ++round) {
    SQVVCRGroup* g = FindGroup(groupId);
    if (g == nullptr) return 0;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    auto widen = [&](const SQVVCRElement& c) {
      const int64_t l = c.left, t = c.top, r = l + c.width, b = t + c.height;
      x0 = any ? std::min(x0, l) : l;
      y0 = any ? std::min(y0, t) : t;
      x1 = any ? std::max(x1, r) : r;
      y1 = any ? std::max(y1, b) : b;
      any = true;
    };
    const bool displays = childKind == kQVVCRDisplay;
    if (displays) {
      for (const SQVVCRDisplay& d : Display) {
        if (d.el.idParent == groupId) widen(d.el);
      }
    } else {
      for (const SQVVCRGroup& c : Group) {
        if (c.el.idParent == groupId && c.id != groupId) widen(c.el);
      }
    }
    if (!any) return 0;
    const int64_t w = x1 - x0;
    const int64_t h = y1 - y0;
    if (x0 != 0 || y0 != 0) {
      // The children keep their absolute places.
      auto move = [&](SQVVCRElement& c) {
        c.left = ToInt32(c.left - x0);
        c.top = ToInt32(c.top - y0);
      };
      if (displays) {
        for (SQVVCRDisplay& d : Display) {
          if (d.el.idParent == groupId) move(d.el);
        }
      } else {
        for (SQVVCRGroup& c : Group) {
          if (c.el.idParent == groupId && c.id != groupId) move(c.el);
        }
      }
    } else if (w == g->el.width && h == g->el.height) {
      return 1;
    }
    g->el.left = ToInt32(g->el.left + x0);
    g->el.top = ToInt32(g->el.top + y0);
    g->el.width = ToInt32(w);
    g->el.height = ToInt32(h);
    if (childKind <= 0) return 1;
    childKind = g->el.tEl;
    groupId = g->el.idParent;
  }
  return 0;
}

int32_t SQVVCRDef::HandleRequest(int32_t* changed, const SQVUMA_GUICtrlData* request, int32_t* error) noexcept {
  int32_t changedLocal = 0;
  int32_t errorLocal = 0;
  if (changed == nullptr) changed = &changedLocal;
  if (error == nullptr) error = &errorLocal;
  *changed = 0;
  *error = kQVErrNone;
  auto refuse = [&](int32_t code) {
    *error = code;
    return 0;
  };
  if (request == nullptr || request->type != kQVGUICtrlVCRRequest || request->initBuffer == nullptr ||
      request->initSize < sizeof(SQVUMA_VCRRequestInit)) {
    return refuse(kQVErrParamMismatch);
  }
  SQVUMA_VCRRequestInit init;
  std::memcpy(&init, request->initBuffer, sizeof init);
  const uint8_t* data = request->workBuffer;
  const uint64_t size = data != nullptr ? request->workSize : 0;
  const bool native = (fCntSpaceMode & (kQVVCRNativeSingle | kQVVCRNativeGrid)) != 0;
  const bool grid = (fCntSpaceMode & kQVVCRGridPlacement) != 0;

  switch (init.request) {
    case kQVVCRReqFixedContent: {
      if (size < sizeof(int32_t)) return refuse(kQVErrParamMismatch);
      int32_t value = 0;
      std::memcpy(&value, data, sizeof value);
      const uint32_t before = fCntSpaceMode;
      if (value < 1) {
        fCntSpaceMode &= ~kQVVCRFixedContent;
      } else {
        fCntSpaceMode |= kQVVCRFixedContent;
      }
      *changed = before != fCntSpaceMode ? 1 : 0;
      return 1;
    }

    case kQVVCRReqContentSize: {
      int32_t wh[2] = {0, 0};
      if (size < sizeof wh) return refuse(kQVErrParamMismatch);
      std::memcpy(wh, data, sizeof wh);
      if (wh[0] < 1 || wh[1] < 1) return refuse(kQVErrParamMismatch);
      if (RawData.count == 0) return refuse(kQVErrSetMode);
      // At native display sizes the content cannot grow beyond the size the
      // displays give.
      if (native && defRootW >= 1 && defRootH >= 1 && (wh[0] > defRootW || wh[1] > defRootH)) {
        return refuse(kQVErrSetMode);
      }
      return Rebuild(*this, 1, wh[0], wh[1], changed, error);
    }

    case kQVVCRReqReset:
      if (RawData.count == 0) return refuse(kQVErrSetMode);
      return Rebuild(*this, 0, defRootW, defRootH, changed, error);

    case kQVVCRReqChangeDisplay: {
      SQVUMA_VCRDisplayInfo info;
      if (size < sizeof info) return refuse(kQVErrParamMismatch);
      std::memcpy(&info, data, sizeof info);
      if (grid) return refuse(kQVErrSetMode);
      if (info.width < 1 || info.height < 1) return refuse(kQVErrParamMismatch);
      if (info.tEl != kQVVCRDisplay) return refuse(kQVErrSetMode);
      info.hwID[259] = u'\0';
      SQVVCRDisplay* d = FindDisplay(info.hwID);
      if (d == nullptr) return refuse(kQVErrObjectNotFound);
      if (native && info.width != d->el.width) return refuse(kQVErrSetMode);
      int64_t ox = 0;
      int64_t oy = 0;
      AbsoluteOffset(*this, d->el.idParent, &ox, &oy);
      d->el.left = ToInt32(info.left - ox);
      d->el.top = ToInt32(info.top - oy);
      d->el.width = info.width;
      d->el.height = info.height;
      if ((info.flags & kQVVCRInfoFitRequested) != 0 && info.fitParent >= 1) FitGroup(d->el.idParent, kQVVCRDisplay);
      *changed = 1;
      return 1;
    }

    case kQVVCRReqInflate:
    case kQVVCRReqInflateAll: {
      const bool all = init.request == kQVVCRReqInflateAll;
      SQVUMA_VCRInflation inf;
      if (size < sizeof inf) return refuse(kQVErrParamMismatch);
      std::memcpy(&inf, data, sizeof inf);
      if (grid) return refuse(kQVErrSetMode);
      inf.Normalise();
      if (!inf.IsValid()) return refuse(kQVErrParamMismatch);
      if (inf.tEl != kQVVCRDisplay) return refuse(kQVErrSetMode);
      SQVVCRDisplay* one = nullptr;
      if (!all) {
        inf.hwID[259] = u'\0';
        one = FindDisplay(inf.hwID);
        if (one == nullptr) return refuse(kQVErrObjectNotFound);
      }
      if (native) return refuse(kQVErrSetMode);
      const bool clamp = (inf.flags & kQVVCRInflateClamp) != 0;
      const bool fit = (inf.flags & kQVVCRInflateFitParent) != 0;
      int64_t rootW = 0;
      int64_t rootH = 0;
      if ((inf.bRelative != 0 || clamp) && !RootPureSize(*this, &rootW, &rootH)) return refuse(kQVErrGetData);
      int64_t px[4];
      InflationPixels(inf, rootW, rootH, px);
      if (!all) {
        InflateDisplay(*this, *one, px, clamp, fit, rootW, rootH);
        *changed = 1;
        return 1;
      }
      for (SQVVCRDisplay& d : Display) {
        InflateDisplay(*this, d, px, clamp, fit, rootW, rootH);
        *changed = 1;
      }
      return 1;
    }

    default:
      return 1;
  }
}

int32_t QVHandleCntSpaceVCRRequest(SQVCustomContentSpace& space, const SQVUMA_GUICtrlData* request,
                                   int32_t* changed, int32_t* error) noexcept {
  int32_t changedLocal = 0;
  int32_t errorLocal = 0;
  if (changed == nullptr) changed = &changedLocal;
  if (error == nullptr) error = &errorLocal;
  *changed = 0;
  if (!space.VCR.HasDisplaysAndGroups()) {
    *error = kQVErrObjectNotFound;
    return 0;
  }
  const int32_t result = space.VCR.HandleRequest(changed, request, error);
  if (*changed != 0 && result == 1) {
    space.width = space.VCR.Group[0].el.width;
    space.height = space.VCR.Group[0].el.height;
  }
  return result;
}
