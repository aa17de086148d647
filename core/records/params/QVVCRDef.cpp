#include "core/records/params/QVVCRDef.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/params/QVDesktopDisplay.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/xml/Escape.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

namespace {

void ReadInt(Node node, const char* name, int32_t* field) {
  if (const auto value = node.AttributeInt32(name)) *field = *value;
}

void ReadUInt(Node node, const char* name, uint32_t* field) {
  if (const auto value = node.AttributeUInt32(name)) *field = *value;
}

// A wide id is taken only whole; a value that does not fit leaves it empty.
template <size_t N>
void ReadWholeId(Node node, const char* name, char16_t (&out)[N]) {
  const std::optional<std::string> value = node.Attribute(name);
  if (!value) return;
  if (CopyText(out, *value).truncated) std::memset(out, 0, sizeof out);
}

uint64_t CountChildren(Node node, std::string_view name) {
  uint64_t n = 0;
  for (Node child : node.ChildElements(name)) {
    (void)child;
    ++n;
  }
  return n;
}

template <typename T>
bool PrepareArray(CQVArrayT<T>& array, uint64_t children) {
  if (children == 0) return true;
  if (array.SetCapacity(children + 5, false) != 1) return false;
  array.count = 0;
  return true;
}

// Hardware ids are wide text, written as UTF-8 attribute values.
std::string IdText(const char16_t (&id)[260]) { return platform::xml::EscapeAttribute(TextOf(id)); }

}  // namespace

int32_t SQVVCRElement::ReadXml(Node node) {
  if (!node) return 0;
  if (node.HasAttribute("hwID")) {
    std::memset(hwID, 0, sizeof hwID);
    ReadWholeId(node, "hwID", hwID);
  }
  if (node.HasAttribute("tEl")) {
    const auto value = node.AttributeInt32("tEl");
    tEl = value && *value >= 0 && *value <= 255 ? *value : kQVVCRUndefined;
  }
  ReadInt(node, "left", &left);
  ReadInt(node, "top", &top);
  ReadInt(node, "width", &width);
  ReadInt(node, "height", &height);
  ReadInt(node, "pureL", &pureL);
  ReadInt(node, "pureT", &pureT);
  ReadInt(node, "pureW", &pureW);
  ReadInt(node, "pureH", &pureH);
  ReadInt(node, "iRow", &iRow);
  ReadInt(node, "iCol", &iCol);
  ReadInt(node, "idParent", &idParent);
  ReadUInt(node, "fParam", &fParam);
  return 1;
}

void SQVVCRDef::Reset() noexcept {
  Display.Release();
  Group.Release();
  RawData.Release();
  iNextId = -1;
  fCntSpaceMode = 0;
  defRootW = 0;
  defRootH = 0;
  shiftX = 0;
  shiftY = 0;
  plainSize = kQVVCRDefPlainSize;
}

void SQVVCRDef::Release() noexcept { Reset(); }

int32_t SQVVCRDef::CopyFrom(const SQVVCRDef& source) noexcept {
  if (&source == this) return 1;
  if (Display.CopyFrom(source.Display) != 1) return 0;
  if (Group.CopyFrom(source.Group) != 1) return 0;
  if (RawData.CopyFrom(source.RawData) != 1) return 0;
  iNextId = source.iNextId;
  fCntSpaceMode = source.fCntSpaceMode;
  defRootW = source.defRootW;
  defRootH = source.defRootH;
  shiftX = source.shiftX;
  shiftY = source.shiftY;
  plainSize = kQVVCRDefPlainSize;
  return 1;
}

int32_t SQVVCRDef::WriteXml(std::string& text) const {
  using platform::text::AppendFormat;
  try {
    AppendFormat(text,
                 "    <VCR fCntSpaceMode=\"%.1i\" defRootW=\"%.1i\" defRootH=\"%.1i\" shiftX=\"%.1i\" "
                 "shiftY=\"%.1i\">\n",
                 static_cast<int32_t>(fCntSpaceMode), defRootW, defRootH, shiftX, shiftY);
    for (const SQVVCRDisplay& d : Display) {
      const SQVVCRElement& e = d.el;
      AppendFormat(
          text,
          "      <Display hwID=\"%s\" tEl=\"%.1i\" left=\"%.1i\" top=\"%.1i\" width=\"%.1i\" "
          "height=\"%.1i\" pureL=\"%.1i\" pureT=\"%.1i\" pureW=\"%.1i\" pureH=\"%.1i\" idParent=\"%.1i\" "
          "fParam=\"%.1i\" iRow=\"%.1i\" iCol=\"%.1i\" leftO=\"%.1i\" topO=\"%.1i\" rightO=\"%.1i\" "
          "bottomO=\"%.1i\" leftPO=\"%.1i\" topPO=\"%.1i\" rightPO=\"%.1i\" bottomPO=\"%.1i\" "
          "leftPOS=\"%.1i\" topPOS=\"%.1i\" rightPOS=\"%.1i\" bottomPOS=\"%.1i\" />\n",
          IdText(e.hwID).c_str(), e.tEl, e.left, e.top, e.width, e.height, e.pureL, e.pureT, e.pureW, e.pureH,
          e.idParent, static_cast<int32_t>(e.fParam), e.iRow, e.iCol, d.leftO, d.topO, d.rightO, d.bottomO,
          d.leftPO, d.topPO, d.rightPO, d.bottomPO, d.leftPOS, d.topPOS, d.rightPOS, d.bottomPOS);
    }
    for (const SQVVCRGroup& g : Group) {
      const SQVVCRElement& e = g.el;
      AppendFormat(
          text,
          "      <Group hwID=\"%s\" tEl=\"%.1i\" left=\"%.1i\" top=\"%.1i\" width=\"%.1i\" "
          "height=\"%.1i\" pureL=\"%.1i\" pureT=\"%.1i\" pureW=\"%.1i\" pureH=\"%.1i\" idParent=\"%.1i\" "
          "fParam=\"%.1i\" iRow=\"%.1i\" iCol=\"%.1i\" id=\"%.1i\" qRow=\"%.1i\" qCol=\"%.1i\" />\n",
          IdText(e.hwID).c_str(), e.tEl, e.left, e.top, e.width, e.height, e.pureL, e.pureT, e.pureW, e.pureH,
          e.idParent, static_cast<int32_t>(e.fParam), e.iRow, e.iCol, g.id, g.qRow, g.qCol);
    }
    for (const SQVVCRRawData& r : RawData) {
      // Content edges are stored as the float's bit pattern: exact, and the
      // form existing files have.
      const std::string core = platform::xml::EscapeAttribute(TextOf(r.core));
      AppendFormat(
          text,
          "      <RawData hwID=\"%s\" parentHWID=\"%s\" desktX=\"%.1i\" desktY=\"%.1i\" desktW=\"%.1i\" "
          "desktH=\"%.1i\" cntL=\"%.1u\" cntT=\"%.1u\" cntR=\"%.1u\" cntB=\"%.1u\" gridR=\"%.1i\" "
          "gridC=\"%.1i\" core=\"%s\" />\n",
          IdText(r.hwID).c_str(), IdText(r.parentHWID).c_str(), r.desktX, r.desktY, r.desktW, r.desktH,
          std::bit_cast<uint32_t>(r.cntL), std::bit_cast<uint32_t>(r.cntT), std::bit_cast<uint32_t>(r.cntR),
          std::bit_cast<uint32_t>(r.cntB), static_cast<int32_t>(r.gridR), static_cast<int32_t>(r.gridC),
          core.c_str());
    }
    text += "    </VCR>\n";
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

namespace {

// Steps 2 to 7 of reading; false when an array cannot grow.
bool ReadEntries(SQVVCRDef& def, Node node) {
  if (node.HasAttribute("fCntSpaceMode")) {
    uint32_t mode = 0;
    if (const auto v = node.AttributeInt32("fCntSpaceMode")) {
      mode = static_cast<uint32_t>(*v);
    } else if (const auto u = node.AttributeUInt32("fCntSpaceMode")) {
      mode = *u;
    }
    def.fCntSpaceMode = mode & kQVVCRModeMask;
  }
  for (auto [name, field] : {std::pair{"defRootW", &def.defRootW}, std::pair{"defRootH", &def.defRootH},
                             std::pair{"shiftX", &def.shiftX}, std::pair{"shiftY", &def.shiftY}}) {
    const auto value = node.AttributeInt32(name);
    if (value && *value > 0) *field = *value;
  }

  if (!PrepareArray(def.Display, CountChildren(node, "Display"))) return false;
  for (Node child : node.ChildElements("Display")) {
    SQVVCRDisplay d;
    ReadInt(child, "leftO", &d.leftO);
    ReadInt(child, "topO", &d.topO);
    ReadInt(child, "rightO", &d.rightO);
    ReadInt(child, "bottomO", &d.bottomO);
    ReadInt(child, "leftPO", &d.leftPO);
    ReadInt(child, "topPO", &d.topPO);
    ReadInt(child, "rightPO", &d.rightPO);
    ReadInt(child, "bottomPO", &d.bottomPO);
    ReadInt(child, "leftPOS", &d.leftPOS);
    ReadInt(child, "topPOS", &d.topPOS);
    ReadInt(child, "rightPOS", &d.rightPOS);
    ReadInt(child, "bottomPOS", &d.bottomPOS);
    if (d.el.ReadXml(child) != 1 || d.el.hwID[0] == u'\0' || d.el.idParent < 0) continue;
    if (def.Display.Append(&d) == nullptr) return false;
  }

  if (!PrepareArray(def.Group, CountChildren(node, "Group"))) return false;
  for (Node child : node.ChildElements("Group")) {
    SQVVCRGroup g;
    ReadInt(child, "id", &g.id);
    ReadInt(child, "qRow", &g.qRow);
    ReadInt(child, "qCol", &g.qCol);
    if (g.el.ReadXml(child) != 1 || g.id < 0) continue;
    if (def.Group.Append(&g) == nullptr) return false;
  }

  if (!PrepareArray(def.RawData, CountChildren(node, "RawData"))) return false;
  for (Node child : node.ChildElements("RawData")) {
    SQVVCRRawData r;
    ReadWholeId(child, "hwID", r.hwID);
    if (r.hwID[0] == u'\0') continue;
    ReadWholeId(child, "parentHWID", r.parentHWID);
    ReadInt(child, "desktX", &r.desktX);
    ReadInt(child, "desktY", &r.desktY);
    ReadInt(child, "desktW", &r.desktW);
    ReadInt(child, "desktH", &r.desktH);
    for (auto [name, field] : {std::pair{"cntL", &r.cntL}, std::pair{"cntT", &r.cntT},
                               std::pair{"cntR", &r.cntR}, std::pair{"cntB", &r.cntB}}) {
      if (const auto bits = child.AttributeUInt32(name)) *field = std::bit_cast<float>(*bits);
    }
    ReadUInt(child, "gridR", &r.gridR);
    ReadUInt(child, "gridC", &r.gridC);
    if (const auto core = child.Attribute("core")) CopyText(r.core, *core);
    if (def.RawData.Append(&r) == nullptr) return false;
  }
  return true;
}

}  // namespace

int32_t SQVVCRDef::ReadXml(Node node) {
  Reset();
  if (!node) return 0;
  try {
    if (!ReadEntries(*this, node)) {
      Reset();
      return -1;
    }
    if (Group.count == 0) {
      // Displays without any group cannot be placed.
      Display.count = 0;
      return 1;
    }

    const SQVVCRGroup& root = Group[0];
    if (root.id != 0 || root.el.idParent != 0 || root.el.tEl != kQVVCRRoot) {
      Reset();
      return -1;
    }
    // Ids become 0, 1, 2, ... in array order. Parent ids are mapped through
    // the ids as they stood before, each exactly once.
    std::vector<int32_t> oldIds(Group.count);
    for (uint64_t i = 0; i < Group.count; ++i) oldIds[i] = Group[i].id;
    iNextId = 0;
    for (uint64_t i = 1; i < Group.count; ++i) {
      ++iNextId;
      if (iNextId < 0) iNextId = 1;
      Group[i].id = iNextId;
    }
    // A parent id that names no group of the file becomes -1: such a
    // display is dropped and such a group rejects the element below.
    auto mapParent = [&](int32_t* idParent) {
      for (uint64_t i = 0; i < oldIds.size(); ++i) {
        if (oldIds[i] == *idParent) {
          *idParent = Group[i].id;
          return;
        }
      }
      *idParent = -1;
    };
    for (uint64_t i = 1; i < Group.count; ++i) mapParent(&Group[i].el.idParent);
    uint64_t kept = 0;
    for (uint64_t i = 0; i < Display.count; ++i) {
      mapParent(&Display[i].el.idParent);
      if (Display[i].el.idParent < 0) continue;
      if (kept != i) Display[kept] = Display[i];
      ++kept;
    }
    Display.count = kept;
    if (!ParentChainsReachRoot()) {
      Reset();
      return -1;
    }
  } catch (const std::bad_alloc&) {
    Reset();
    return -1;
  }
  return 1;
}

bool SQVVCRDef::ParentChainsReachRoot() const {
  // After renumbering a group's id is its index. A group is known good once
  // its chain has reached the root; every walk stops after as many steps as
  // there are groups, so a cycle ends it.
  const uint64_t n = Group.count;
  std::vector<uint8_t> good(n, 0);
  if (n != 0) good[0] = 1;
  for (uint64_t i = 1; i < n; ++i) {
    uint64_t at = i;
    for (uint64_t steps = 0; good[at] == 0; ++steps) {
      const int32_t parent = Group[at].el.idParent;
      if (steps >= n || parent < 0 || static_cast<uint64_t>(parent) >= n) return false;
      at = static_cast<uint64_t>(parent);
    }
    // The whole chain from i is good now.
    for (uint64_t walk = i; good[walk] == 0; walk = static_cast<uint64_t>(Group[walk].el.idParent)) {
      good[walk] = 1;
    }
  }
  return true;
}

const SQVVCRGroup* SQVVCRDef::FindGroup(int32_t id) const noexcept {
  for (const SQVVCRGroup& g : Group) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

SQVVCRGroup* SQVVCRDef::FindGroup(int32_t id) noexcept {
  return const_cast<SQVVCRGroup*>(std::as_const(*this).FindGroup(id));
}

SQVVCRDisplay* SQVVCRDef::FindDisplay(const char16_t* id) noexcept {
  if (id == nullptr || id[0] == u'\0') return nullptr;
  const std::u16string_view wanted(id, platform::text::Utf16Length(id));
  for (SQVVCRDisplay& d : Display) {
    if (TextOf(d.el.hwID) == wanted) return &d;
  }
  return nullptr;
}

int32_t SQVVCRDef::FindOwnerGroup(const char16_t* id, int32_t* left, int32_t* top, int32_t* width,
                                  int32_t* height, int32_t* groupId) const noexcept {
  auto put = [&](const SQVVCRElement* e, int32_t gid) {
    if (left != nullptr) *left = e != nullptr ? e->left : 0;
    if (top != nullptr) *top = e != nullptr ? e->top : 0;
    if (width != nullptr) *width = e != nullptr ? e->width : 0;
    if (height != nullptr) *height = e != nullptr ? e->height : 0;
    if (groupId != nullptr) *groupId = gid;
    return e != nullptr ? 1 : 0;
  };
  if (id == nullptr || id[0] == u'\0') return put(nullptr, -1);
  const std::u16string_view wanted(id, platform::text::Utf16Length(id));
  for (const SQVVCRDisplay& d : Display) {
    if (TextOf(d.el.hwID) != wanted) continue;
    const SQVVCRElement* at = &d.el;
    int32_t gid = -1;
    for (uint64_t steps = 0; at->tEl > kQVVCRDisplayGroup; ++steps) {
      const SQVVCRGroup* parent = steps < Group.count ? FindGroup(at->idParent) : nullptr;
      if (parent == nullptr) return put(nullptr, -1);
      at = &parent->el;
      gid = parent->id;
    }
    return put(at, gid);
  }
  for (const SQVVCRGroup& g : Group) {
    if (TextOf(g.el.hwID) == wanted) return put(&g.el, g.id);
  }
  return put(nullptr, -1);
}

int32_t SQVVCRDef::GetGridOverlaps(int32_t groupId, int32_t bColumns, CQVArrayT<int32_t>& out) const noexcept {
  const SQVVCRGroup* g = groupId >= 0 ? FindGroup(groupId) : nullptr;
  // A grid larger than a desktop display can be split into comes from a
  // broken file: it would size the output by gigabytes.
  if (g == nullptr || g->qRow <= 0 || g->qCol <= 0 || (g->qRow == 1 && g->qCol == 1) ||
      static_cast<uint64_t>(g->qRow) > kQVMaxDesktopDisplayParts ||
      static_cast<uint64_t>(g->qCol) > kQVMaxDesktopDisplayParts) {
    out.count = 0;
    return 0;
  }
  const int32_t n = bColumns != 0 ? g->qCol : g->qRow;
  if (out.SetCount(static_cast<uint64_t>(n)) != 1) return -1;
  std::vector<uint8_t> taken;
  try {
    taken.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int32_t i = 0; i < n; ++i) out[static_cast<uint64_t>(i)] = 0;
  for (const SQVVCRDisplay& d : Display) {
    if (d.el.idParent != groupId) continue;
    const int32_t index = bColumns != 0 ? d.el.iCol : d.el.iRow;
    if (index < 0 || index >= n || taken[static_cast<size_t>(index)] != 0) continue;
    taken[static_cast<size_t>(index)] = 1;
    out[static_cast<uint64_t>(index)] = bColumns != 0 ? d.leftO : d.topO;
  }
  return 1;
}

bool QVApplyVCRToDisplayOutput(SQVWarpOutputDesc* output, const SQVDesktopDisplay* desktop,
                               const SQVVCRDef* def) noexcept {
  if (output == nullptr) return false;
  const uint32_t flagsBefore = output->flags;
  int32_t w = 0;
  int32_t h = 0;
  int32_t groupId = -1;
  const std::u16string_view outputId = TextOf(output->hwID);
  if (def != nullptr) {
    const SQVVCRGroup* byOutput = nullptr;
    if (!outputId.empty()) {
      for (const SQVVCRGroup& g : def->Group) {
        if (TextOf(g.el.hwID) == outputId) {
          byOutput = &g;
          break;
        }
      }
    }
    if (byOutput != nullptr) {
      w = byOutput->el.width;
      h = byOutput->el.height;
      groupId = byOutput->id;
    } else if (desktop != nullptr && (outputId.empty() || outputId == TextOf(desktop->name))) {
      const std::u16string_view desktopName = TextOf(desktop->name);
      const SQVVCRGroup* byDesktop = nullptr;
      for (const SQVVCRGroup& g : def->Group) {
        if (TextOf(g.el.hwID) == desktopName) {
          byDesktop = &g;
          break;
        }
      }
      if (byDesktop != nullptr) {
        w = byDesktop->el.width;
        h = byDesktop->el.height;
        groupId = byDesktop->id;
      } else {
        for (const SQVDesktopDisplayPart& part : desktop->parts) {
          // The part's id is copied to a terminated buffer: the record's may
          // use all its units.
          char16_t partId[261] = {};
          std::memcpy(partId, part.hwID, sizeof part.hwID);
          if (def->FindOwnerGroup(partId, nullptr, nullptr, &w, &h, &groupId) == 1) break;
        }
      }
    }
  }
  if ((w <= 0 || h <= 0) && desktop != nullptr) {
    w = desktop->sizeX;
    h = desktop->sizeY;
  }
  if (w > 0 && h > 0 && (output->flags & kQVOutputContentSizeSet) == 0) {
    output->cntW = w;
    output->cntH = h;
    output->flags |= kQVOutputContentSizeSet;
  }
  if (groupId >= 0 && def != nullptr) {
    CQVArrayT<int32_t> values;
    auto take = [&](int32_t bColumns, uint32_t flag, int32_t* count, int32_t* slots) {
      if ((output->flags & flag) != 0 || def->GetGridOverlaps(groupId, bColumns, values) != 1) return;
      const uint64_t n = std::min<uint64_t>(values.count, kQVOutputMaxOverlaps);
      for (uint64_t i = 0; i < n; ++i) slots[i] = values[i];
      *count = static_cast<int32_t>(n);
      output->flags |= flag;
    };
    take(1, kQVOutputColOverlapsSet, &output->qColOverlap, output->colOverlap);
    take(0, kQVOutputRowOverlapsSet, &output->qRowOverlap, output->rowOverlap);
  }
  return output->flags != flagsBefore;
}

const SQVVCRElement* SQVVCRDef::FindElement(const char16_t* id) const noexcept {
  if (id == nullptr || id[0] == u'\0') return nullptr;
  const std::u16string_view wanted(id, platform::text::Utf16Length(id));
  for (const SQVVCRDisplay& d : Display) {
    if (TextOf(d.el.hwID) == wanted) return &d.el;
  }
  for (const SQVVCRGroup& g : Group) {
    if (TextOf(g.el.hwID) == wanted) return &g.el;
  }
  return nullptr;
}

const SQVVCRElement* SQVVCRDef::GetElementRect(const SQVVCRElement& entry, int32_t* left, int32_t* top,
                                               int32_t* width, int32_t* height, int32_t* outerWidth,
                                               int32_t* outerHeight) const noexcept {
  int32_t x = entry.left;
  int32_t y = entry.top;
  int32_t w = entry.width;
  int32_t h = entry.height;
  const SQVVCRElement* current = &entry;
  // A broken file can make a group its own ancestor: the walk is bounded.
  for (uint64_t steps = 0; current->tEl > 0 && steps <= Group.count; ++steps) {
    const SQVVCRGroup* parent = nullptr;
    for (const SQVVCRGroup& g : Group) {
      if (g.id == current->idParent) {
        parent = &g;
        break;
      }
    }
    if (parent == nullptr) break;
    w = parent->el.width;
    h = parent->el.height;
    current = &parent->el;
    if (parent->el.tEl <= 0) break;
    x += parent->el.left;
    y += parent->el.top;
  }
  if (left != nullptr) *left = x;
  if (top != nullptr) *top = y;
  if (width != nullptr) *width = entry.width;
  if (height != nullptr) *height = entry.height;
  if (outerWidth != nullptr) *outerWidth = w;
  if (outerHeight != nullptr) *outerHeight = h;
  return current;
}
