#include "core/records/parsers/QVParamCacheParser.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/formats/QVXmlValues.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/text/Format.h"
#include "platform/xml/Document.h"

namespace {

namespace px = platform::xml;
namespace pt = platform::text;

constexpr uint32_t kExtendMask = 0x7FFFFFF;
constexpr uint32_t kCntSpaceModeMask = 0x1F;

constexpr const char* kDeviceKindNames[] = {"sd", "file", "camera", "dc", "sc"};

void SetError(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
}

const char* DeviceKindName(int32_t kind) {
  return kind >= 0 && kind < static_cast<int32_t>(std::size(kDeviceKindNames)) ? kDeviceKindNames[kind] : "undef";
}

double Real(float value) { return static_cast<double>(value); }

// Narrow texts of a task are cut to their field (between whole characters).
template <size_t N>
void ReadNarrowCut(px::Node node, std::string_view name, char (&field)[N]) {
  if (std::optional<std::string> value = node.Attribute(name)) pt::CopyText(field, std::string_view(*value));
}

void ReadFloats(px::Node node, const char* const* names, float* values, int n) {
  if (node.IsNull()) return;
  for (int i = 0; i < n; ++i) {
    if (std::optional<float> v = node.AttributeFloat(names[i])) values[i] = *v;
  }
}

// Display and Camera children with a usable name into the list.
void ReadNames(px::Node lastCalib, const char* element, CQVArrayT<SQVCacheName>& list) {
  for (const px::Node node : lastCalib.ChildElements(element)) {
    const std::optional<std::string> name = node.Attribute("name");
    if (!name || name->empty()) continue;
    const std::u16string wide = platform::text::Utf8OrLatin1ToUtf16(*name);
    AddUniqueWideName(list, wide.c_str());
  }
}

void ReadAddCalibParam(px::Node node, SQVAddCalibParam* param, uint32_t* content) {
  std::memset(static_cast<void*>(param), 0, sizeof(*param));
  const std::optional<int32_t> available = node.AttributeInt32("fAvailable");
  if (!available) return;
  param->fParam = *available;
  if ((param->fParam & kQVAddCalibFile) != 0 &&
      QVReadNarrowAttr(node, "defSaveFileName", param->strFile) != 1) {
    param->fParam &= ~kQVAddCalibFile;
  }
  if ((param->fParam & kQVAddCalibFolder) != 0 && QVReadNarrowAttr(node, "defSavePath", param->strFolder) != 1) {
    param->fParam &= ~kQVAddCalibFolder;
  }
  if ((param->fParam & kQVAddCalibDesc) != 0 && QVReadWideAttr(node, "strDescW", param->strDesc) != 1) {
    param->fParam &= ~kQVAddCalibDesc;
  }
  *content |= kQVParamCacheAddCalibParam;
}

// The calibration children of a task element; rejected entries are left
// out. False when there was no room for them (the list then stays empty).
bool ReadCalibrations(px::Node node, CQVArrayT<SQVDeviceRef>& list) {
  list.count = 0;
  const std::vector<px::Node> children = node.SelectNodes("calibration");
  if (children.empty()) return true;
  if (list.capacity < children.size() && list.SetCapacity(children.size() + 5, false) != 1) return false;
  for (const px::Node child : children) {
    SQVDeviceRef* entry = list.Append();
    if (entry == nullptr) return false;
    if (!entry->ReadXml(child)) --list.count;
  }
  return true;
}

int AppendTaskSection(CQVTextBuilder& out, const char* element, uint32_t content, uint32_t taskBit,
                      uint32_t calibBit, const SQVExportTaskDef& task, const CQVArrayT<SQVDeviceRef>& calibs) {
  if ((content & (taskBit | calibBit)) == 0) return 1;
  if (out.AppendFormat("  <%s>\n", element) != 1) return -1;
  if ((content & taskBit) != 0 && CQVSWS_ParamCache_FileParser::WriteTask(out, task) != 1) return -1;
  if ((content & calibBit) != 0 && CQVSWS_ParamCache_FileParser::WriteCalibrations(out, calibs) != 1) return -1;
  return out.AppendFormat("  </%s>\n", element) == 1 ? 1 : -1;
}

}  // namespace

int AddUniqueWideName(CQVArrayT<SQVCacheName>& list, const char16_t* name) noexcept {
  const size_t length = pt::Utf16Length(name);
  if (length == 0 || length >= std::size(SQVCacheName{}.name)) return 0;
  const std::u16string_view wanted(name, length);
  for (const SQVCacheName& entry : list) {
    if (pt::TextOf(entry.name) == wanted) return 0;
  }
  SQVCacheName* slot = list.Append();
  if (slot == nullptr) return -1;
  std::memset(slot, 0, sizeof(*slot));
  std::memcpy(slot->name, name, length * sizeof(char16_t));
  return 1;
}

CQVSWS_ParamCache_FileParser::CQVSWS_ParamCache_FileParser() noexcept {
  tKind = kQVParserParamCache;
  Reset();
}

void CQVSWS_ParamCache_FileParser::Reset() noexcept {
  fCacheContent = 0;
  MethDesc = SQVCalibOptions();
  std::memset(static_cast<void*>(&AddCalibParam), 0, sizeof(AddCalibParam));
  lastExport.Reset();
  lastConvert.Reset();
}

void CQVSWS_ParamCache_FileParser::Clear() {
  displayNames.count = 0;
  cameraNames.count = 0;
  lastExportCalibs.count = 0;
  lastConvertCalibs.count = 0;
  ClearBase();
  Reset();
}

void CQVSWS_ParamCache_FileParser::Release() {
  displayNames.Release();
  cameraNames.Release();
  lastExportCalibs.Release();
  lastConvertCalibs.Release();
  ClearBase();
  Reset();
}

int CQVSWS_ParamCache_FileParser::WriteTask(CQVTextBuilder& out, const SQVExportTaskDef& t) {
  try {
    // param in two halves: the numbers, then the texts.
    if (out.AppendFormat("    <param tRequest=\"%.1i\" tOrgRequest=\"%.1i\" fExtend=\"%.1i\" fCntSpaceMode=\"%.1i\" "
                         "tConvert=\"%.1i\" fGammaCorr=\"%.6f\" tBlendFormat=\"%.1i\" bFixParam=\"%.1i\"",
                         t.tRequest, t.tOrgRequest, static_cast<int32_t>(t.fExtend),
                         static_cast<int32_t>(t.fCntSpaceMode), t.tConvert, Real(t.fGammaCorr), t.tBlendFormat,
                         t.bFixParam) != 1 ||
        out.AppendFormat(" strPath=\"%s\" strName=\"%s\" strCustomCntSpace=\"%s\" strBaseCntSpace=\"%s\" "
                         "strTemplateFile=\"%s\" strCollectDescW=\"%s\" />\n",
                         QVEscapeAttr(t.strPath).c_str(), QVEscapeAttr(t.strName).c_str(),
                         QVEscapeAttr(t.strCustomCntSpace).c_str(), QVEscapeAttr(t.strBaseCntSpace).c_str(),
                         QVEscapeAttr(t.strTemplateFile).c_str(), QVEscapeAttr(t.strCollectDescW).c_str()) != 1 ||
        out.AppendFormat("    <source tSource=\"%s\" id=\"%.1i\" idString=\"%s\" />\n",
                         QVSourceKindText(t.source.tSource), t.source.id,
                         QVEscapeAttr(t.source.idString).c_str()) != 1 ||
        out.AppendFormat("    <grid row=\"%.1u\" col=\"%.1u\" />\n", static_cast<uint32_t>(t.qGridDimX),
                         static_cast<uint32_t>(t.qGridDimY)) != 1 ||
        out.AppendFormat("    <eyePoint X=\"%.6f\" Y=\"%.6f\" Z=\"%.6f\" />\n", Real(t.vEyePoint[0]),
                         Real(t.vEyePoint[1]), Real(t.vEyePoint[2])) != 1 ||
        out.AppendFormat("    <param0 X=\"%.6f\" Y=\"%.6f\" Z=\"%.6f\" W=\"%.6f\" />\n", Real(t.vParam0[0]),
                         Real(t.vParam0[1]), Real(t.vParam0[2]), Real(t.vParam0[3])) != 1 ||
        out.AppendFormat("    <param1 X=\"%.6f\" Y=\"%.6f\" Z=\"%.6f\" W=\"%.6f\" />\n", Real(t.vParam1[0]),
                         Real(t.vParam1[1]), Real(t.vParam1[2]), Real(t.vParam1[3])) != 1 ||
        out.AppendFormat("    <customDispDef hMonitor=\"%.1I64u\" x=\"%.1i\" y=\"%.1i\" w=\"%.1i\" h=\"%.1i\" "
                         "strDisplayID=\"%s\" strDesc=\"%s\" strCore=\"%s\" />\n",
                         t.hMonitor, t.posX, t.posY, t.width, t.height, QVEscapeAttr(t.displayID).c_str(),
                         QVEscapeAttr(t.displayDesc).c_str(), QVEscapeAttr(t.core).c_str()) != 1) {
      return -1;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

int CQVSWS_ParamCache_FileParser::WriteCalibrations(CQVTextBuilder& out, const CQVArrayT<SQVDeviceRef>& list) {
  try {
    for (const SQVDeviceRef& ref : list) {
      if (out.AppendFormat("    <calibration tDevice=\"%s\" iDeviceGroup=\"%.1i\" name=\"%s\" ip=\"%s\" file=\"%s\" "
                           "extern=\"%s\" >\n      <split hParts=\"%.1i\" vParts=\"%.1i\" />\n    </calibration>\n",
                           DeviceKindName(ref.tDevice), ref.iDeviceGroup, QVEscapeAttr(ref.name).c_str(),
                           QVEscapeAttr(ref.ip).c_str(), QVEscapeAttr(ref.file).c_str(),
                           QVEscapeAttr(ref.extern_).c_str(), ref.hParts, ref.vParts) != 1) {
        return -1;
      }
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

int CQVSWS_ParamCache_FileParser::ReadTask(SQVExportTaskDef* task, px::Node node, const int32_t* version,
                                           int32_t* error) {
  (void)version;
  if (task == nullptr) {
    SetError(error, kQVErrParamMissing);
    return 0;
  }
  task->Reset();
  try {
    if (const px::Node param = node.FirstChildElement("param")) {
      task->tRequest = param.AttributeInt32("tRequest").value_or(task->tRequest);
      task->tOrgRequest = param.AttributeInt32("tOrgRequest").value_or(task->tOrgRequest);
      task->tConvert = param.AttributeInt32("tConvert").value_or(task->tConvert);
      task->tBlendFormat = param.AttributeInt32("tBlendFormat").value_or(task->tBlendFormat);
      task->bFixParam = param.AttributeInt32("bFixParam").value_or(task->bFixParam);
      if (std::optional<int32_t> v = param.AttributeInt32("fExtend")) {
        task->fExtend = static_cast<uint32_t>(*v) & kExtendMask;
      }
      if (std::optional<int32_t> v = param.AttributeInt32("fCntSpaceMode")) {
        task->fCntSpaceMode = static_cast<uint32_t>(*v) & kCntSpaceModeMask;
      }
      if (std::optional<float> gamma = param.AttributeFloat("fGammaCorr"); gamma && *gamma > 1e-7f) {
        task->fGammaCorr = *gamma;
      }
      ReadNarrowCut(param, "strPath", task->strPath);
      ReadNarrowCut(param, "strName", task->strName);
      ReadNarrowCut(param, "strTemplateFile", task->strTemplateFile);
      ReadNarrowCut(param, "strCustomCntSpace", task->strCustomCntSpace);
      ReadNarrowCut(param, "strBaseCntSpace", task->strBaseCntSpace);
      QVReadWideAttr(param, "strCollectDescW", task->strCollectDescW);
    }
    if (const px::Node source = node.FirstChildElement("source")) QVReadXmlSourceRef(&task->source, source);
    if (const px::Node grid = node.FirstChildElement("grid")) {
      if (std::optional<uint32_t> row = grid.AttributeUInt32("row")) task->qGridDimX = static_cast<int32_t>(*row);
      if (std::optional<uint32_t> col = grid.AttributeUInt32("col")) task->qGridDimY = static_cast<int32_t>(*col);
    }
    static constexpr const char* kXYZW[] = {"X", "Y", "Z", "W"};
    ReadFloats(node.FirstChildElement("eyePoint"), kXYZW, task->vEyePoint, 3);
    ReadFloats(node.FirstChildElement("param0"), kXYZW, task->vParam0, 4);
    ReadFloats(node.FirstChildElement("param1"), kXYZW, task->vParam1, 4);
    if (const px::Node display = node.FirstChildElement("customDispDef")) {
      if (std::optional<uint64_t> handle = display.AttributeUInt64("hMonitor"); handle && *handle != 0) {
        task->hMonitor = *handle;
      }
      task->posX = display.AttributeInt32("x").value_or(task->posX);
      task->posY = display.AttributeInt32("y").value_or(task->posY);
      task->width = display.AttributeInt32("w").value_or(task->width);
      task->height = display.AttributeInt32("h").value_or(task->height);
      QVReadWideAttr(display, "strDisplayID", task->displayID);
      QVReadWideAttr(display, "strDesc", task->displayDesc);
      ReadNarrowCut(display, "strCore", task->core);
    }
  } catch (const std::bad_alloc&) {
    // What was read stays; the task is usable as it is.
  }
  SetError(error, kQVErrNone);
  return 1;
}

int CQVSWS_ParamCache_FileParser::WriteText(CQVTextArray* text) {
  if (text == nullptr) return -1;
  try {
    CQVTextBuilder out(*text, kQVTextStep);
    if (QVAppendHeaderFormB(out, "ISO-8859-1", "1.0.0") != 1 || out.Append("  <LastCalib>\n") != 1) return -1;
    if ((fCacheContent & kQVParamCacheDisplays) != 0) {
      for (const SQVCacheName& n : displayNames) {
        if (out.AppendFormat("    <Display name=\"%s\" />\n", QVEscapeAttr(n.name).c_str()) != 1) return -1;
      }
    }
    if ((fCacheContent & kQVParamCacheCameras) != 0) {
      for (const SQVCacheName& n : cameraNames) {
        if (out.AppendFormat("    <Camera name=\"%s\" />\n", QVEscapeAttr(n.name).c_str()) != 1) return -1;
      }
    }
    if ((fCacheContent & kQVParamCacheMethDesc) != 0 &&
        out.AppendFormat("    <MethDesc%s />\n", MethDesc.ParamCacheAttributes().c_str()) != 1) {
      return -1;
    }
    if ((fCacheContent & kQVParamCacheAddCalibParam) != 0) {
      const SQVAddCalibParam& p = AddCalibParam;
      std::string line = pt::Format("    <AddCalibParam fAvailable=\"%.1i\"", p.fParam);
      if ((p.fParam & kQVAddCalibFile) != 0) {
        line += " defSaveFileName=\"" + QVEscapeAttr(p.strFile) + "\"";
      }
      if ((p.fParam & kQVAddCalibFolder) != 0) line += " defSavePath=\"" + QVEscapeAttr(p.strFolder) + "\"";
      if ((p.fParam & kQVAddCalibDesc) != 0) line += " strDescW=\"" + QVEscapeAttr(p.strDesc) + "\"";
      if (out.Append(line + " />\n") != 1) return -1;
    }
    if (out.Append("  </LastCalib>\n") != 1 ||
        AppendTaskSection(out, "LastExport", fCacheContent, kQVParamCacheExportTask, kQVParamCacheExportCalibs,
                          lastExport, lastExportCalibs) != 1 ||
        AppendTaskSection(out, "LastConvert", fCacheContent, kQVParamCacheConvertTask, kQVParamCacheConvertCalibs,
                          lastConvert, lastConvertCalibs) != 1) {
      return -1;
    }
    return QVAppendClosingLine(out) == 1 ? 1 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int CQVSWS_ParamCache_FileParser::Load(const char* path, int32_t* error) {
  std::unique_ptr<px::Document> doc;
  if (LoadFrame(path, &doc, error) != 1) return 0;
  try {
    if (const px::Node lastCalib = doc->SelectSingleNode("Qelvar/LastCalib")) {
      ReadNames(lastCalib, "Display", displayNames);
      if (displayNames.count != 0) fCacheContent |= kQVParamCacheDisplays;
      ReadNames(lastCalib, "Camera", cameraNames);
      if (cameraNames.count != 0) fCacheContent |= kQVParamCacheCameras;
      if (const px::Node meth = lastCalib.FirstChildElement("MethDesc")) {
        if (MethDesc.ReadParamCacheXml(meth) == 1) fCacheContent |= kQVParamCacheMethDesc;
      }
      if (const px::Node add = lastCalib.FirstChildElement("AddCalibParam")) {
        ReadAddCalibParam(add, &AddCalibParam, &fCacheContent);
      }
    }
    struct Section {
      const char* path;
      SQVExportTaskDef* task;
      CQVArrayT<SQVDeviceRef>* calibs;
      int32_t request;
      uint32_t taskBit;
      uint32_t calibBit;
    };
    const Section sections[] = {
        {"Qelvar/LastExport", &lastExport, &lastExportCalibs, kQVTaskExport, kQVParamCacheExportTask,
         kQVParamCacheExportCalibs},
        {"Qelvar/LastConvert", &lastConvert, &lastConvertCalibs, kQVTaskConvert, kQVParamCacheConvertTask,
         kQVParamCacheConvertCalibs},
    };
    for (const Section& s : sections) {
      const px::Node node = doc->SelectSingleNode(s.path);
      if (node.IsNull()) continue;
      ReadTask(s.task, node, FileVersion(), nullptr);
      if (s.task->tRequest == s.request) fCacheContent |= s.taskBit;
      // Without room for the calibrations the section keeps none; the rest
      // of the cache still loads.
      ReadCalibrations(node, *s.calibs);
      if (s.calibs->count != 0) fCacheContent |= s.calibBit;
    }
  } catch (const std::bad_alloc&) {
    Clear();
    SetError(error, kQVErrGetData);
    return 0;
  }
  bLoaded = 1;
  SetError(error, kQVErrNone);
  return 1;
}
