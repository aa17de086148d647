#include "core/records/params/QVDesktopDisplayList.h"

#include <cstring>
#include <new>
#include <string_view>

#include "core/records/params/QVOutputDisplayDesc.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

template <typename T, size_t N>
void Terminate(T (&field)[N]) {
  field[N - 1] = 0;
}

// Received texts end inside their fields, whatever the sender wrote.
void TerminateTexts(SQVDesktopDisplayPlain& d) {
  Terminate(d.core);
  Terminate(d.name);
  Terminate(d.strIdent);
  Terminate(d.gridIdent.strOSDispID);
  Terminate(d.strDeviceID);
}

void TerminateTexts(SQVDesktopDisplayPart& p) {
  Terminate(p.name);
  Terminate(p.hwID);
  Terminate(p.strDeviceID);
}

bool SameCore(const char* a, const char* b) {
  const size_t len = pt::BoundedLength(a, kQVDesktopCoreChars);
  return len == pt::BoundedLength(b, kQVDesktopCoreChars) && std::memcmp(a, b, len) == 0;
}

bool SameWide(const char16_t* a, const char16_t* b, size_t n) {
  const size_t len = pt::BoundedLength(a, n);
  return len == pt::BoundedLength(b, n) && std::memcmp(a, b, len * sizeof(char16_t)) == 0;
}

// A new display holding a copy of the source; null when memory is short.
SQVDesktopDisplay* NewCopy(const SQVDesktopDisplay& source) {
  SQVDesktopDisplay* d = SQVDesktopDisplay::New();
  if (d == nullptr) return nullptr;
  if (d->CopyFrom(source) != 1) {
    DeleteDesktopDisplay(d);
    return nullptr;
  }
  return d;
}

}  // namespace

SQVDesktopDisplayList::~SQVDesktopDisplayList() { FreeDesktopDisplayList(this); }

void FreeDesktopDisplayList(SQVDesktopDisplayList* list) noexcept {
  if (list == nullptr) return;
  SQVDesktopDisplay* d = list->first;
  while (d != nullptr) {
    SQVDesktopDisplay* next = d->next;
    DeleteDesktopDisplay(d);
    d = next;
  }
  list->first = nullptr;
  list->last = nullptr;
  list->cursor = nullptr;
  list->count = 0;
}

void SQVDesktopDisplayList::Append(SQVDesktopDisplay* display) noexcept {
  display->next = nullptr;
  display->previous = last;
  if (last != nullptr) {
    last->next = display;
  } else {
    first = display;
  }
  last = display;
  ++count;
}

SQVDesktopDisplay* SQVDesktopDisplayList::At(int32_t i) const noexcept {
  SQVDesktopDisplay* d = first;
  for (int32_t k = 0; d != nullptr && k < i; ++k) d = d->next;
  return i < 0 ? nullptr : d;
}

bool SQVDesktopDisplayList::Assign(const SQVDesktopDisplayList* source) noexcept {
  if (source == this) return true;
  if (source == nullptr || source->first == nullptr) {
    FreeDesktopDisplayList(this);
    return true;
  }
  SQVDesktopDisplay* mine = first;
  SQVDesktopDisplay* kept = nullptr;
  int32_t copied = 0;
  for (const SQVDesktopDisplay* s = source->first; s != nullptr; s = s->next, ++copied) {
    if (mine != nullptr) {
      if (mine->CopyFrom(*s) != 1) {
        FreeDesktopDisplayList(this);
        return false;
      }
      kept = mine;
      mine = mine->next;
      continue;
    }
    SQVDesktopDisplay* copy = NewCopy(*s);
    if (copy == nullptr) {
      FreeDesktopDisplayList(this);
      return false;
    }
    Append(copy);
    kept = copy;
  }
  // Surplus nodes of this list go.
  while (mine != nullptr) {
    SQVDesktopDisplay* next = mine->next;
    DeleteDesktopDisplay(mine);
    mine = next;
  }
  kept->next = nullptr;
  last = kept;
  cursor = first;
  count = copied;
  return true;
}

int SQVDesktopDisplayList::Merge(int32_t* changed, const SQVDesktopDisplayList* source, bool keep) noexcept {
  int32_t c = 0;
  if (!keep) {
    if (first != nullptr) c = 1;
    FreeDesktopDisplayList(this);
  }
  int result = 0;
  for (const SQVDesktopDisplay* s = source != nullptr ? source->first : nullptr; s != nullptr; s = s->next) {
    SQVDesktopDisplay* match = nullptr;
    for (SQVDesktopDisplay* d = first; d != nullptr && match == nullptr; d = d->next) {
      if (!SameCore(d->core, s->core)) continue;
      const bool sameRect = d->posX == s->posX && d->posY == s->posY && d->sizeX == s->sizeX && d->sizeY == s->sizeY;
      const bool sameDevice = s->strDeviceID[0] != 0 && SameWide(d->strDeviceID, s->strDeviceID, kQVDesktopIdChars);
      if (sameRect || sameDevice) match = d;
    }
    if (match == nullptr) {
      SQVDesktopDisplay* copy = NewCopy(*s);
      if (copy == nullptr) {
        result = -1;
        break;
      }
      Append(copy);
      c = 1;
    } else if (match->Equal(s) != 1) {
      if (match->CopyFrom(*s) != 1) {
        result = -1;
        break;
      }
      c = 1;
    }
  }
  if (changed != nullptr) *changed = c;
  if (result < 0) return -1;
  return c != 0 ? 1 : 0;
}

int SQVDesktopDisplayList::AppendCopy(const SQVDesktopDisplay* display) noexcept {
  if (display == nullptr) return 0;
  SQVDesktopDisplay* copy = NewCopy(*display);
  if (copy == nullptr) return -1;
  Append(copy);
  return 1;
}

int SQVDesktopDisplayList::AddFromOutputEntry(const SQVDesktopOutputEntry* entry) noexcept {
  if (entry == nullptr) return 0;
  for (SQVDesktopDisplay* d = first; d != nullptr; d = d->next) {
    if (d->core[0] != 0) continue;
    if (d->posX == entry->x && d->posY == entry->y && d->sizeX == entry->width) {
      d->sizeY = entry->height;
      if (entry->height != 0) return 0;
    }
    if (d->strDeviceID[0] != 0 && SameWide(d->strDeviceID, entry->strDeviceID, kQVDesktopIdChars)) return 0;
  }
  if (entry->width <= 0 || entry->height <= 0) return 0;
  SQVDesktopDisplay* d = SQVDesktopDisplay::New();
  if (d == nullptr) return -1;
  d->rows = static_cast<uint32_t>(entry->iRowsMinus1) + 1;
  d->cols = static_cast<uint32_t>(entry->iColsMinus1) + 1;
  d->posX = entry->x;
  d->posY = entry->y;
  d->sizeX = entry->width;
  d->sizeY = entry->height;
  if (d->MakeParts() != 1) {
    DeleteDesktopDisplay(d);
    return -1;
  }
  char16_t name[kQVDesktopNameChars] = {};
  std::memcpy(name, entry->strDisplayName, sizeof(name));
  Terminate(name);
  d->SetNames(name);
  std::memcpy(d->strDeviceID, entry->strDeviceID, sizeof(d->strDeviceID));
  Terminate(d->strDeviceID);
  d->MakeIdent();
  Append(d);
  return 1;
}

int SQVDesktopDisplayList::AddFromProjectDisplay(SQVDesktopDisplay** added, const SQVProjectDisplayDesc* desc,
                                                 const SQVProjectDisplayPartDesc* partDescs) noexcept {
  if (desc == nullptr) return 0;
  for (SQVDesktopDisplay* d = first; d != nullptr; d = d->next) {
    if (SameCore(d->core, desc->core) && d->posX == desc->posX && d->posY == desc->posY &&
        d->sizeX == desc->sizeX) {
      d->sizeY = desc->sizeY;
      if (desc->sizeY != 0) return 0;
    }
  }
  if (desc->sizeX <= 0 || desc->sizeY <= 0 || desc->rows <= 0 || desc->cols <= 0) return 0;
  SQVDesktopDisplay* d = SQVDesktopDisplay::New();
  if (d == nullptr) return -1;
  d->rows = static_cast<uint32_t>(desc->rows);
  d->cols = static_cast<uint32_t>(desc->cols);
  d->posX = desc->posX;
  d->posY = desc->posY;
  d->sizeX = desc->sizeX;
  d->sizeY = desc->sizeY;
  std::memcpy(d->core, desc->core, sizeof(d->core));
  Terminate(d->core);
  if (d->MakeParts() != 1) {
    DeleteDesktopDisplay(d);
    return -1;
  }
  d->rotation = desc->rotation;
  char16_t name[kQVDesktopNameChars] = {};
  std::memcpy(name, desc->name, sizeof(name));
  Terminate(name);
  d->SetNames(name);
  d->MakeIdent();
  if (added != nullptr) *added = d;
  Append(d);
  if (partDescs != nullptr) {
    for (int32_t k = 0; k < desc->partCount; ++k) {
      const SQVProjectDisplayPartDesc& pd = partDescs[k];
      SQVDesktopDisplayPart* part = d->PartAt(pd.iRow, pd.iCol);
      if (part == nullptr) continue;
      if (pd.hwID[0] != 0) {
        std::memcpy(part->hwID, pd.hwID, sizeof(part->hwID));
        Terminate(part->hwID);
      }
      std::memcpy(part->name, pd.name, sizeof(part->name));
      Terminate(part->name);
      if (pd.iRow == 0 && pd.iCol == 0 && part->name[0] != 0 && d->name[0] == 0) {
        std::memcpy(d->name, part->name, sizeof(d->name));
      }
    }
  }
  return 1;
}

int SQVDesktopDisplayList::CopyForCore(const SQVDesktopDisplayParam* source, SQVDesktopDisplayList* target,
                                       const char* core, int32_t* error) noexcept {
  auto report = [error](int32_t code) {
    if (error != nullptr) *error = code;
  };
  if (target == nullptr) {
    report(kQVErrEmptyList);
    return 0;
  }
  FreeDesktopDisplayList(target);
  char wanted[kQVDesktopCoreChars] = {};
  if (core != nullptr) pt::CopyText(wanted, std::string_view(core, pt::BoundedLength(core, kQVDesktopCoreChars)));
  for (const SQVDesktopDisplay* d = source != nullptr ? source->list.first : nullptr; d != nullptr; d = d->next) {
    if (!SameCore(d->core, wanted)) continue;
    if (target->AppendCopy(d) != 1) {
      FreeDesktopDisplayList(target);
      report(kQVErrCreateDynamicList);
      return -1;
    }
  }
  if (target->count == 0) {
    report(kQVErrEmptyList);
    return 0;
  }
  target->cursor = target->first;
  report(0);
  return 1;
}

int SQVDesktopDisplayList::FindPartByRect(int32_t* index, int32_t* row, int32_t* col, const char* core,
                                          const SQVDisplayRect& rect) const noexcept {
  auto out = [&](int32_t i, int32_t r, int32_t c) {
    if (index != nullptr) *index = i;
    if (row != nullptr) *row = r;
    if (col != nullptr) *col = c;
  };
  if (core != nullptr && rect.width > 0 && rect.height > 0) {
    int32_t i = 0;
    for (const SQVDesktopDisplay* d = first; d != nullptr; d = d->next, ++i) {
      if (!SameCore(d->core, core)) continue;
      const int64_t x = rect.x;
      const int64_t y = rect.y;
      if (!(x >= d->posX && y >= d->posY && int64_t{d->posX} + d->sizeX >= x + rect.width &&
            int64_t{d->posY} + d->sizeY >= y + rect.height)) {
        continue;
      }
      if (rect.width == d->sizeX && rect.height == d->sizeY) {
        out(i, 0, 0);
        return 1;
      }
      if ((d->rows == 1 && d->cols == 1) || d->rows == 0 || d->cols == 0 || d->sizeX <= 0 || d->sizeY <= 0) {
        continue;
      }
      int32_t r = 0;
      int32_t c = 0;
      if (d->FindPart(rect, &r, &c) == 1) {
        out(i, r, c);
        return 1;
      }
    }
  }
  out(-1, 0, 0);
  return 0;
}

int SQVDesktopDisplayList::ReadStream(std::FILE* file) noexcept {
  if (file == nullptr) return 0;
  int32_t n = 0;
  if (std::fread(&n, sizeof(n), 1, file) != 1) {
    FreeDesktopDisplayList(this);
    return -1;
  }
  FreeDesktopDisplayList(this);
  for (int32_t i = 0; i < n; ++i) {
    // Only what was actually read makes anything grow: each part is read
    // before its slot is added.
    SQVDesktopDisplay* d = SQVDesktopDisplay::New();
    bool ok = d != nullptr;
    int32_t m = 0;
    if (ok) {
      ok = std::fread(static_cast<SQVDesktopDisplayPlain*>(d), kQVDesktopDisplayWireSize, 1, file) == 1 &&
           std::fread(&m, sizeof(m), 1, file) == 1 && m >= 0;
    }
    if (ok) {
      TerminateTexts(*d);
      d->qPlainSize = sizeof(SQVDesktopDisplayPlain);
      for (int32_t k = 0; ok && k < m; ++k) {
        SQVDesktopDisplayPart part;
        ok = std::fread(&part, kQVDesktopPartWireSize, 1, file) == 1;
        if (ok) {
          TerminateTexts(part);
          ok = d->parts.Append(&part) != nullptr;
        }
      }
    }
    if (!ok) {
      DeleteDesktopDisplay(d);
      FreeDesktopDisplayList(this);
      return -1;
    }
    Append(d);
  }
  cursor = first;
  return 1;
}

int SQVDesktopDisplayList::ReadBlock(CQVByteReader& reader) noexcept {
  if (!reader.IsUsable()) return 0;
  FreeDesktopDisplayList(this);
  CQVByteReader r = reader;
  int32_t n = 0;
  if (r.ReadI32(n) != 1) return -1;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* plain = r.Take(kQVDesktopDisplayWireSize);
    int32_t m = 0;
    // A negative part count is malformed, not "no parts".
    if (plain == nullptr || r.ReadI32(m) != 1 || m < 0) {
      FreeDesktopDisplayList(this);
      return -1;
    }
    const uint64_t parts = static_cast<uint64_t>(m);
    const uint8_t* partBytes = r.Take(parts * kQVDesktopPartWireSize);
    if (partBytes == nullptr) {
      FreeDesktopDisplayList(this);
      return -1;
    }
    SQVDesktopDisplay* d = SQVDesktopDisplay::New();
    if (d == nullptr || (parts != 0 && d->parts.SetCapacity(parts, false) != 1)) {
      DeleteDesktopDisplay(d);
      FreeDesktopDisplayList(this);
      return -1;
    }
    std::memcpy(static_cast<SQVDesktopDisplayPlain*>(d), plain, kQVDesktopDisplayWireSize);
    TerminateTexts(*d);
    d->qPlainSize = sizeof(SQVDesktopDisplayPlain);
    if (parts != 0) std::memcpy(d->parts.buffer, partBytes, parts * kQVDesktopPartWireSize);
    d->parts.count = parts;
    for (SQVDesktopDisplayPart& p : d->parts) TerminateTexts(p);
    Append(d);
  }
  cursor = first;
  reader = r;
  return 1;
}

uint64_t SQVDesktopDisplayList::BlockSize() const noexcept {
  uint64_t size = sizeof(int32_t);
  for (const SQVDesktopDisplay* d = first; d != nullptr; d = d->next) {
    size += kQVDesktopDisplayWireSize + sizeof(int32_t) + d->parts.count * kQVDesktopPartWireSize;
  }
  return size;
}

int SQVDesktopDisplayList::WriteBlock(CQVByteWriter& writer) const noexcept {
  if (!writer.IsUsable()) return 0;
  CQVByteWriter w = writer;
  if (w.WriteI32(count) != 1) return -1;
  for (const SQVDesktopDisplay* d = first; d != nullptr; d = d->next) {
    SQVDesktopDisplayPlain plain = *d;
    plain.iReserved = 0;
    if (w.Write(&plain, kQVDesktopDisplayWireSize) != 1 ||
        w.WriteI32(static_cast<int32_t>(d->parts.count)) != 1 ||
        w.Write(d->parts.buffer, d->parts.count * kQVDesktopPartWireSize) != 1) {
      return -1;
    }
  }
  writer = w;
  return 1;
}

int SQVNameList::Append(const char* name) noexcept {
  if (name == nullptr) return 0;
  const size_t len = std::strlen(name);
  if (len >= kQVNameListChars) return 0;
  auto* node = new (std::nothrow) SQVNameNode;
  if (node == nullptr) return -1;
  std::memcpy(node->name, name, len);
  node->previous = last;
  if (last != nullptr) {
    last->next = node;
  } else {
    first = node;
  }
  last = node;
  if (cursor == nullptr) cursor = first;
  ++count;
  return 1;
}

int SQVNameList::Find(SQVNameNode** node, const char* name) const noexcept {
  if (node != nullptr) *node = nullptr;
  if (name == nullptr || name[0] == 0) return 0;
  const size_t len = std::strlen(name);
  for (SQVNameNode* n = first; n != nullptr; n = n->next) {
    if (pt::BoundedLength(n->name, kQVNameListChars) == len && std::memcmp(n->name, name, len) == 0) {
      if (node != nullptr) *node = n;
      return 1;
    }
  }
  return 0;
}

bool SQVNameList::Assign(const SQVNameList* source) noexcept {
  if (source == this) return true;
  if (source == nullptr || source->first == nullptr) {
    Clear();
    return true;
  }
  SQVNameNode* mine = first;
  SQVNameNode* kept = nullptr;
  int32_t copied = 0;
  for (const SQVNameNode* s = source->first; s != nullptr; s = s->next, ++copied) {
    SQVNameNode* target = mine;
    if (target != nullptr) {
      mine = mine->next;
    } else {
      target = new (std::nothrow) SQVNameNode;
      if (target == nullptr) {
        Clear();
        return false;
      }
      target->previous = kept;
      if (kept != nullptr) {
        kept->next = target;
      } else {
        first = target;
      }
    }
    std::memcpy(target->name, s->name, sizeof(target->name));
    Terminate(target->name);
    target->iNameSize = kQVNameListChars;
    kept = target;
  }
  while (mine != nullptr) {
    SQVNameNode* next = mine->next;
    delete mine;
    mine = next;
  }
  kept->next = nullptr;
  last = kept;
  cursor = first;
  count = copied;
  return true;
}

int SQVNameList::Clear() noexcept {
  SQVNameNode* n = first;
  while (n != nullptr) {
    SQVNameNode* next = n->next;
    *n = SQVNameNode{};
    delete n;
    n = next;
  }
  first = nullptr;
  last = nullptr;
  cursor = nullptr;
  count = 0;
  return 0;
}
