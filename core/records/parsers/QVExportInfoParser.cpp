#include "core/records/parsers/QVExportInfoParser.h"

#include <cstring>
#include <new>
#include <string>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/services/QVResourceLibrary.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"

namespace pt = platform::text;
namespace px = platform::xml;

namespace {

constexpr size_t kNameChars = 260;

void SetError(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
}

int AppendPart(CQVTextBuilder& out, const SQVExportInfoPart& part) {
  if (out.AppendFormat("    <CalibPart desc=\"%s\" tCalib=\"%.1i\" tExport=\"%.1i\" core=\"%s\" basePath=\"%s\" >\n",
                       QVEscapeAttr(part.desc).c_str(), part.tCalib, part.tExport, QVEscapeAttr(part.core).c_str(),
                       QVEscapeAttr(part.basePath).c_str()) != 1) {
    return 0;
  }
  for (const SQVExportFileDef& def : part.fileDefs) {
    if (out.AppendFormat("      <FileDef fullPath=\"%s\" idString=\"%s\" hwID=\"%s\" />\n",
                         QVEscapeAttr(def.info.path).c_str(), QVEscapeAttr(def.idString).c_str(),
                         QVEscapeAttr(def.hwID).c_str()) != 1) {
      return 0;
    }
  }
  for (const SQVExportDisplayId& display : part.displays) {
    if (out.AppendFormat("      <DesktopDisplay hwID=\"%s\" />\n", QVEscapeAttr(display.hwID).c_str()) != 1) return 0;
  }
  return out.Append("    </CalibPart>\n");
}

}  // namespace

void CQVSWS_ExportInfoParser::FreeSources() {
  SQVExportInfoSrc* s = first;
  while (s != nullptr) {
    SQVExportInfoSrc* next = s->next;
    s->Reset();
    delete s;
    s = next;
  }
  first = nullptr;
  last = nullptr;
  count = 0;
}

bool CQVSWS_ExportInfoParser::AppendSource(SQVExportInfoSrc* source) {
  if (source == nullptr) return false;
  source->next = nullptr;
  source->prev = last;
  if (last != nullptr) {
    last->next = source;
  } else {
    first = source;
  }
  last = source;
  ++count;
  return true;
}

void CQVSWS_ExportInfoParser::Clear() {
  FreeSources();
  CQVSWS_NoPlaceholder_FileParser::Clear();
}

void CQVSWS_ExportInfoParser::Release() { Clear(); }

int CQVSWS_ExportInfoParser::WriteText(CQVTextArray* text) {
  if (text == nullptr) return 0;
  try {
    CQVTextBuilder out(*text, kQVTextStep);
    const auto failed = [&] {
      text->count = 0;
      return 0;
    };
    if (QVAppendHeaderFormA(out) != 1) return failed();
    for (const SQVExportInfoSrc* s = bLoaded != 0 ? first : nullptr; s != nullptr; s = s->next) {
      if (s->bValid == 0 || s->parts.count == 0) continue;
      if (out.AppendFormat("  <ExportInfoSrc tSrc=\"%.1i\" idString=\"%s\" id=\"%.1i\" >\n", s->tSrc,
                           QVEscapeAttr(s->idString).c_str(), s->id) != 1) {
        return failed();
      }
      for (const SQVExportInfoPart* part = s->parts.first; part != nullptr; part = part->next) {
        if (part->HasContent() && AppendPart(out, *part) != 1) return failed();
      }
      if (out.Append("  </ExportInfoSrc>\n") != 1) return failed();
    }
    if (QVAppendClosingLine(out) != 1) return failed();
    return 1;
  } catch (const std::bad_alloc&) {
    text->count = 0;
    return 0;
  }
}

int CQVSWS_ExportInfoParser::Load(const char* path, int32_t* error) {
  std::unique_ptr<px::Document> doc;
  if (LoadFrame(path, &doc, error) != 1) return 0;
  SQVExportInfoSrc* source = nullptr;
  SQVExportInfoPart* part = nullptr;
  // A malformed source fails the whole cache; the error stays 0.
  const auto malformed = [&] {
    delete part;
    if (source != nullptr) source->Reset();
    delete source;
    Clear();
    SetError(error, kQVErrNone);
    return 0;
  };
  try {
    for (const px::Node e : doc->AsNode().SelectNodes("Qelvar/ExportInfoSrc")) {
      if (source == nullptr) source = new (std::nothrow) SQVExportInfoSrc();
      if (source == nullptr) return malformed();
      source->Reset();
      const std::optional<int32_t> kind = QVReadIntAttr(e, "tSrc");
      const std::optional<int32_t> id = QVReadIntAttr(e, "id");
      char idString[sizeof source->idString];
      if (!kind || *kind > kQVSourceProjectDesign || !id || QVReadNarrowAttr(e, "idString", idString) != 1) {
        return malformed();
      }
      SQVDataSource ref;
      if (ref.Set(*kind, *id, idString) != 1) return malformed();
      source->bValid = ref.bValid;
      source->tSrc = ref.tSource;
      std::memcpy(source->idString, ref.idString, sizeof source->idString);
      source->id = ref.id;
      for (const px::Node partNode : e.ChildElements("CalibPart")) {
        if (part == nullptr) part = new (std::nothrow) SQVExportInfoPart();
        if (part == nullptr) return malformed();
        const int32_t result = part->ReadXml(partNode);
        if (result == 1) {
          source->parts.PushBack(part);
          part = nullptr;
        } else if (result != 0) {
          return malformed();
        }
      }
      if (source->parts.count > 0) {
        AppendSource(source);
        source = nullptr;
      }
    }
  } catch (const std::bad_alloc&) {
    return malformed();
  }
  delete part;
  delete source;
  bLoaded = 1;
  SetError(error, kQVErrNone);
  return 1;
}

int CQVSWS_ExportInfoParser::FindSource(const SQVDataSource& wanted, SQVExportInfoSrc** found) const {
  if (found != nullptr) *found = nullptr;
  if (wanted.bValid == 0) return 0;
  for (SQVExportInfoSrc* s = first; s != nullptr; s = s->next) {
    if (s->bValid == 0 || s->tSrc != wanted.tSource) continue;
    const bool sameText = pt::TextOf(s->idString) == pt::TextOf(wanted.idString);
    bool match = false;
    switch (s->tSrc) {
      case kQVSourceCore: match = s->id == wanted.id; break;
      case kQVSourceNetwork:
      case kQVSourceProjectDesign: match = s->id == wanted.id && sameText; break;
      case kQVSourceGui:
      case kQVSourceProcess: match = true; break;
      default: break;
    }
    if (match) {
      if (found != nullptr) *found = s;
      return 1;
    }
  }
  return 0;
}

int CQVSWS_ExportInfoParser::GetDefaultExportFileName(char* buffer, int32_t* error, uint32_t timeoutMs,
                                                       const std::tm* localTime) {
  if (buffer == nullptr) {
    SetError(error, kQVErrParamMissing);
    return 0;
  }
  std::memset(buffer, 0, kNameChars);
  if (const QVResExportPrefixGetter branded = QVGetResourceLibrary().exportFilePrefix) {
    int32_t own = 0;
    int32_t* errors = error != nullptr ? error : &own;
    if (branded(buffer, static_cast<int32_t>(kNameChars), errors, errors) != 0) {
      buffer[kNameChars - 1] = '\0';
      return 1;
    }
    std::memset(buffer, 0, kNameChars);
  }
  static const int kOwner = 0;
  SQVLogFile& log = QVGetLogFile();
  if (log.Acquire(&kOwner, timeoutMs) == 1) {
    if (log.lastFileFlag != 0) {
      const std::string_view last = pt::TextOf(log.lastFile);
      const size_t cut = last.find_last_of("/\\");
      pt::CopyText(buffer, kNameChars, cut == std::string_view::npos ? last : last.substr(cut + 1));
    }
    log.Release(&kOwner);
    const size_t length = std::strlen(buffer);
    if (length > 4 && buffer[length - 4] == '.') buffer[length - 4] = '\0';
    if (buffer[0] != '\0') {
      SetError(error, kQVErrNone);
      return 1;
    }
  }
  std::tm now{};
  if (localTime != nullptr) {
    now = *localTime;
  } else {
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
  }
  const std::string name = pt::Format("QVExport_%.2i%.2i%.2i_%.2i%.2i%.2i", now.tm_year % 100, now.tm_mon + 1,
                                      now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  pt::CopyText(buffer, kNameChars, std::string_view(name));
  SetError(error, kQVErrNone);
  return 1;
}
