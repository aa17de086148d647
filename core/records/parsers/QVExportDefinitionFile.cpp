#include "core/records/parsers/QVExportDefinitionFile.h"

#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/parsers/QVParserBase.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/xml/Document.h"

namespace {

namespace px = platform::xml;

// Names and FileName may be up to 519 bytes long.
constexpr size_t kNameTextSize = 520;

// Typ, Format and FileName: up to 519 bytes; a longer text counts as absent.
std::optional<std::string> NameAttribute(px::Node node, std::string_view name) {
  std::optional<std::string> value = node.Attribute(name);
  if (value && value->size() >= kNameTextSize) return std::nullopt;
  return value;
}

void SetError(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
}

// Messages go out as errors, written when the log level is above 1.
template <typename... Args>
void LogError(const char* format, Args... args) {
  LogPrintf(1, 2, format, args...);
}

// Index of the name among table[first..last] (case-insensitive), or -1.
int32_t FindName(const char* const* table, int32_t first, int32_t last, std::string_view name) {
  for (int32_t i = first; i <= last; ++i) {
    if (QVSameWord(name, table[i])) return i;
  }
  return -1;
}

std::optional<uint64_t> ParseHex64(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Items separated by ',' or ';'; each selects the first mode whose name
// begins with it, so "grid" stands for "grid display dim".
uint32_t ParseCntSpaceModes(std::string_view text) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  uint32_t modes = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (isBlank(text[i]) || text[i] == ',' || text[i] == ';')) ++i;
    size_t end = i;
    while (end < text.size() && text[end] != ',' && text[end] != ';') ++end;
    std::string_view item = text.substr(i, end - i);
    while (!item.empty() && isBlank(item.back())) item.remove_suffix(1);
    if (!item.empty()) {
      for (int32_t mode = 0; mode < kQVCntSpaceModeCount; ++mode) {
        const std::string_view name = kQVCntSpaceModeNames[mode];
        if (item.size() <= name.size() && QVSameWord(item, name.substr(0, item.size()))) {
          modes |= 1u << mode;
          break;
        }
      }
    }
    i = end;
  }
  return modes;
}

enum class Rule { kA, kB, kC };

struct OptionBit {
  const char* attribute;
  bool mpcdi;
  uint32_t bit;
  Rule rule;
};

// In the order the attributes are applied.
constexpr OptionBit kOptionBits[] = {
    {"bSilent", false, kQVExtSilent, Rule::kA},
    {"bNoVC", false, kQVExtNoVC, Rule::kB},
    {"bNoGeomCorr", false, kQVExtNoGeomCorr, Rule::kB},
    {"bNoBlending", false, kQVExtNoBlending, Rule::kB},
    {"bNoBlacklevel", false, kQVExtNoBlacklevel, Rule::kB},
    {"bNoMask", false, kQVExtNoMask, Rule::kB},
    {"bSeparatedSplitDisp", false, kQVExtSeparatedSplitDisp, Rule::kB},
    {"bNoVCRCalc", false, kQVExtNoVCRCalc, Rule::kB},
    {"bCntSpaceBlending", false, kQVExtCntSpaceBlending, Rule::kB},
    {"bAllToMaster", false, kQVExtAllToMaster, Rule::kA},
    {"bBlankUnusedSplitDispParts", false, kQVExtBlankUnusedSplitDispParts, Rule::kB},
    {"bExactFileName", false, kQVExtExactFileName, Rule::kB},
    {"bUse3D", false, kQVExtUse3D, Rule::kB},
    {"bVirtualContentRect", false, kQVExtVirtualContentRect, Rule::kB},
    {"bAdaptiveTriangulation", false, kQVExtAdaptiveTriangulation, Rule::kB},
    {"bMaskedBlack", false, kQVExtMaskedBlack, Rule::kB},
    {"bPostProcess", false, kQVExtPostProcess, Rule::kB},
    {"bMergeRemote", false, kQVExtMergeRemote, Rule::kB},
    {"bMPCDIForward", true, 1u << 0, Rule::kB},
    {"bMPCDITopDown", true, 1u << 1, Rule::kB},
    {"bMPCDISeparateFile", true, 1u << 2, Rule::kB},
    {"bMPCDIRotate", true, 1u << 3, Rule::kB},
    {"bMPCDIUseDisplaySize", true, 1u << 4, Rule::kB},
    {"bMPCDIUnpacked", true, 1u << 5, Rule::kB},
    {"bMPCDINoSubDir", true, 1u << 6, Rule::kB},
    {"bNiceFrustum", false, kQVExtNiceFrustum, Rule::kC},
    {"bSymmetricFrustum", false, kQVExtSymmetricFrustum, Rule::kC},
};

// A value that is missing or not a number counts as absent.
bool BitIsSet(Rule rule, std::optional<int32_t> value) {
  switch (rule) {
    case Rule::kA: return !value || *value != 0;
    case Rule::kB: return value && *value > 0;
    case Rule::kC: return !value || *value > 0;
  }
  return false;
}

// FileName: the folder up to the last '\' (else the drive up to the first
// ':') and the file; ".vwf" is dropped unless the name is to be exact. A
// name whose parts do not fit counts as not given.
void ReadFileName(SQVExportTaskDef* task, px::Node common) {
  const std::optional<std::string> fileName = NameAttribute(common, "FileName");
  if (!fileName || fileName->empty()) {
    task->fExtend &= ~kQVExtExactFileName;
    return;
  }
  const std::string_view text = *fileName;
  size_t split = text.rfind('\\');
  if (split == std::string_view::npos) split = text.find(':');
  std::string_view path;
  std::string_view name = text;
  if (split != std::string_view::npos) {
    path = text.substr(0, split + 1);
    name = text.substr(split + 1);
  }
  if ((task->fExtend & kQVExtExactFileName) == 0) {
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && QVSameWord(name.substr(dot), ".vwf")) name = name.substr(0, dot);
  }
  if (path.size() >= sizeof(task->strPath) || name.size() >= sizeof(task->strName)) {
    task->fExtend &= ~kQVExtExactFileName;
    return;
  }
  platform::text::CopyText(task->strPath, path);
  platform::text::CopyText(task->strName, name);
}

void ReadCommonParam(SQVExportTaskDef* task, px::Node common) {
  if (common.IsNull()) {
    task->fExtend = kQVExtDefaults;
    return;
  }
  if (std::optional<std::string> modes = common.Attribute("fCntSpaceMode")) {
    task->fCntSpaceMode = ParseCntSpaceModes(*modes);
  }
  for (const OptionBit& option : kOptionBits) {
    uint32_t& word = option.mpcdi ? task->fMPCDI : task->fExtend;
    if (BitIsSet(option.rule, common.AttributeInt32(option.attribute))) {
      word |= option.bit;
    } else {
      word &= ~option.bit;
    }
  }
  ReadFileName(task, common);
  task->tBlendFormat = common.AttributeInt32("blendFormat").value_or(0);
}

void ReadFloat(float* field, px::Node node, const char* name) {
  if (std::optional<float> value = node.AttributeFloat(name)) *field = *value;
}

void ReadSpecialParam(SQVExportTaskDef* task, px::Node special) {
  if (special.IsNull()) return;
  static constexpr const char* kParam0[] = {"vParam0_X", "vParam0_Y", "vParam0_Z", "vParam0_W"};
  static constexpr const char* kParam1[] = {"vParam1_X", "vParam1_Y", "vParam1_Z", "vParam1_W"};
  static constexpr const char* kEye[] = {"vEyePoint_X", "vEyePoint_Y", "vEyePoint_Z"};
  for (int i = 0; i < 4; ++i) ReadFloat(&task->vParam0[i], special, kParam0[i]);
  for (int i = 0; i < 4; ++i) ReadFloat(&task->vParam1[i], special, kParam1[i]);
  for (int i = 0; i < 3; ++i) ReadFloat(&task->vEyePoint[i], special, kEye[i]);
  QVReadNarrowAttr(special, "customCntSpaceName", task->strCustomCntSpace);
  QVReadNarrowAttr(special, "baseCntSpaceName", task->strBaseCntSpace);
  QVReadNarrowAttr(special, "templateFileName", task->strTemplateFile);
  if (std::optional<int32_t> x = special.AttributeInt32("qGridDimX"); x && *x > 0) task->qGridDimX = *x;
  if (std::optional<int32_t> y = special.AttributeInt32("qGridDimY"); y && *y > 0) task->qGridDimY = *y;
  ReadFloat(&task->fGammaCorr, special, "fGammaCorr");
  QVReadWideAttr(special, "collectName", task->strCollectDescW);
}

void ReadDisplayDef(SQVExportTaskDef* task, px::Node display) {
  if (display.IsNull()) return;
  if (std::optional<std::string> handle = display.Attribute("hMonitor")) {
    task->hMonitor = ParseHex64(*handle).value_or(0);
  }
  task->width = std::max(0, display.AttributeInt32("width").value_or(0));
  task->height = std::max(0, display.AttributeInt32("height").value_or(0));
  task->posX = display.AttributeInt32("posX").value_or(0);
  task->posY = display.AttributeInt32("posY").value_or(0);
  QVReadWideAttr(display, "displayID", task->displayID);
  QVReadWideAttr(display, "displayDesc", task->displayDesc);
  QVReadNarrowAttr(display, "core", task->core);
}

// Takes the element out of the caller's handle, which is left null.
px::Node TakeNode(px::Node* holder) {
  if (holder == nullptr) return {};
  const px::Node node = *holder;
  *holder = px::Node();
  return node;
}

}  // namespace

int QVReadExportTaskDef(SQVExportTaskDef* task, px::Node* node, int32_t* error) {
  const px::Node element = TakeNode(node);
  if (task == nullptr) {
    SetError(error, kQVErrParamMissing);
    return 0;
  }
  task->Reset();
  if (element.IsNull()) {
    SetError(error, kQVErrParamMissing);
    return 0;
  }
  const std::optional<std::string> type = NameAttribute(element, "Typ");
  if (!type) {
    SetError(error, kQVErrGetData);
    return 0;
  }
  const int32_t request = FindName(kQVTaskTypeNames, kQVTaskExport, kQVTaskConvert, *type);
  if (request < 0) {
    LogError("Parsing export definition file. Task type \"%s\" not found.", type->c_str());
    SetError(error, kQVErrSetMode);
    return 0;
  }
  task->tRequest = request;
  const std::optional<std::string> format = NameAttribute(element, "Format");
  if (!format) {
    SetError(error, kQVErrGetData);
    return 0;
  }
  const int32_t convert = FindName(kQVExportFormatNames, 1, kQVExportFormatLastUsable, *format);
  if (convert < 0) {
    LogError("Parsing export definition file. Format type \"%s\" not found.", format->c_str());
    SetError(error, kQVErrSetMode);
    return 0;
  }
  task->tConvert = convert;
  task->tOrgRequest = task->tRequest;
  ReadCommonParam(task, element.FirstChildElement("CommonParam"));
  ReadSpecialParam(task, element.FirstChildElement("SpecialParam"));
  ReadDisplayDef(task, element.FirstChildElement("DisplayDef"));
  SetError(error, kQVErrNone);
  return 1;
}

int QVReadTransferTaskDef(SQVTransferTaskDef* transfer, px::Node* node, int32_t* error) {
  const px::Node element = TakeNode(node);
  if (transfer == nullptr) {
    SetError(error, kQVErrParamMissing);
    return 0;
  }
  *transfer = SQVTransferTaskDef();
  if (element.IsNull()) {
    SetError(error, kQVErrParamMissing);
    return 0;
  }
  // Transfers always have the transfer category; a file that states one is
  // not of this kind.
  if (element.HasAttribute("Category")) {
    SetError(error, kQVErrGetData);
    return 0;
  }
  transfer->tCategory = kQVTransferCategory;
  const std::optional<std::string> format = NameAttribute(element, "Format");
  if (!format) {
    transfer->tFormat = kQVExportFormatVwf;
  } else {
    const int32_t found = FindName(kQVExportFormatNames, 1, kQVExportFormatLastExport, *format);
    if (found < 0) {
      LogError("Parsing export definition file. TransferTask format \"%s\" not found.", format->c_str());
      SetError(error, kQVErrSetMode);
      return 0;
    }
    transfer->tFormat = static_cast<uint32_t>(found);
  }
  QVReadWideAttr(element, "Device", transfer->strDevice);
  QVReadNarrowAttr(element, "Core", transfer->strCore);
  int32_t* rect[] = {&transfer->vCntOffsetX, &transfer->vCntOffsetY, &transfer->vCntSizeX, &transfer->vCntSizeY};
  static constexpr const char* kRect[] = {"vCntOffsetX", "vCntOffsetY", "vCntSizeX", "vCntSizeY"};
  for (int i = 0; i < 4; ++i) {
    if (std::optional<int32_t> value = element.AttributeInt32(kRect[i])) {
      *rect[i] = *value;
      transfer->bRectGiven = 1;
    }
  }
  if (std::optional<int32_t> use3D = element.AttributeInt32("bUse3D")) transfer->bUse3D = *use3D;
  QVReadNarrowAttr(element, "customCntSpaceName", transfer->strCustomCntSpace);
  QVReadNarrowAttr(element, "baseCntSpaceName", transfer->strBaseCntSpace);
  const px::Node destination = element.FirstChildElement("Destination");
  if (destination.IsNull()) {
    SetError(error, kQVErrGetData);
    return 0;
  }
  QVReadWideAttr(destination, "FileName", transfer->strDestFileName);
  QVReadNarrowAttr(destination, "Core", transfer->strDestCore);
  if (!QVIsTransferSuitable(*transfer)) {
    LogError("TransferTask not suitable. Missing destination or device identifier.");
    SetError(error, kQVErrGetData);
    return 0;
  }
  SetError(error, kQVErrNone);
  return 1;
}

namespace {

// Room for n more entries; the list is emptied.
template <typename T>
bool MakeRoom(CQVArrayT<T>& list, size_t n) {
  if (list.capacity < n && list.SetCapacity(n + 5) == 0) return false;
  list.Clear();
  return true;
}

int FailLoad(SQVExportDefinitionSet* set, int32_t* error, int32_t code) {
  set->Reset();
  SetError(error, code);
  return 0;
}

}  // namespace

int QVLoadExportDefinitionFile(SQVExportDefinitionSet* set, const char* path, int32_t* error) {
  if (set == nullptr || path == nullptr || path[0] == '\0' || std::strlen(path) >= sizeof(set->strFileName)) {
    SetError(error, kQVErrParamMissing);
    return 0;
  }
  // The whole file as wide text: UTF-8, or Latin-1 when it is not UTF-8
  // (a file saved on Windows in its code page keeps its accented letters).
  CQVArrayT<uint8_t> bytes;
  if (QVReadFileToBuffer(bytes, path, 1) != 1) {
    SetError(error, kQVErrGetData);
    return 0;
  }
  px::Document doc;
  px::XmlStatus status;
  try {
    const std::u16string text =
        platform::text::Utf8OrLatin1ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.buffer), bytes.count));
    bytes.Release();
    status = doc.LoadXml(std::u16string_view(text));
  } catch (const std::bad_alloc&) {
    SetError(error, kQVErrGetData);
    return 0;
  }
  if (!status) {
    LogError("XML parser: %s", status.reason.c_str());
    SetError(error, kQVErrGetData);
    return 0;
  }
  int32_t version[4];
  QVReadFileVersionElement(version, doc.SelectSingleNode("Qelvar/File"));

  set->Reset();
  const px::Node mainNode = doc.SelectSingleNode("Qelvar/CalibCommerceTask");
  if (mainNode.IsNull()) return FailLoad(set, error, kQVErrNothingToDo);
  int32_t code = kQVErrNone;
  px::Node holder = mainNode;
  if (QVReadExportTaskDef(&set->main, &holder, &code) == 0) return FailLoad(set, error, code);

  if (const std::vector<px::Node> tasks = mainNode.SelectNodes("Task"); !tasks.empty()) {
    if (!MakeRoom(set->entries, tasks.size())) return FailLoad(set, error, kQVErrCreateDynamicList);
    for (const px::Node& node : tasks) {
      if (node.IsNull()) continue;
      SQVExportTaskEntry entry;
      holder = node;
      if (QVReadExportTaskDef(&entry.task, &holder, &code) == 0) return FailLoad(set, error, code);
      QVReadWideAttr(node, "Device", entry.strDevice);
      QVReadNarrowAttr(node, "Core", entry.strCore);
      if (set->entries.Append(&entry) == nullptr) return FailLoad(set, error, kQVErrCreateDynamicList);
    }
  }
  if (const std::vector<px::Node> transfers = mainNode.SelectNodes("TransferTask"); !transfers.empty()) {
    if (!MakeRoom(set->transfers, transfers.size())) return FailLoad(set, error, kQVErrCreateDynamicList);
    for (const px::Node& node : transfers) {
      if (node.IsNull()) continue;
      SQVTransferTaskDef transfer;
      holder = node;
      if (QVReadTransferTaskDef(&transfer, &holder, &code) == 0) return FailLoad(set, error, code);
      if (set->transfers.Append(&transfer) == nullptr) return FailLoad(set, error, kQVErrCreateDynamicList);
    }
  }
  platform::text::CopyText(set->strFileName, std::string_view(path));
  set->bLoaded = 1;
  SetError(error, kQVErrNone);
  return 1;
}
