#include "core/runtime/entities/QVAgentTypes.h"

#include <array>

namespace {

constexpr EQVAgentKind kInput = kQVAgentKindInput;
constexpr EQVAgentKind kScheduler = kQVAgentKindScheduler;
constexpr EQVAgentKind kProcess = kQVAgentKindProcess;

constexpr std::array kTypeNames = {
    SQVAgentTypeName{kQVTypeOSInfo, kInput, kQVNameOSInfo},
    SQVAgentTypeName{kQVTypeImgDisplay, kInput, kQVNameImgDisplay},
    SQVAgentTypeName{kQVTypeDxDisplay, kInput, kQVNameDxDisplay},
    SQVAgentTypeName{kQVTypeDeltaDisplay, kInput, kQVNameDeltaDisplay},
    SQVAgentTypeName{kQVTypeDshCamera, kInput, kQVNameDshCamera},
    SQVAgentTypeName{kQVTypeCanonCamera, kInput, kQVNameCanonCamera},
    SQVAgentTypeName{kQVTypeNdiCamera, kInput, kQVNameNdiCamera},
    SQVAgentTypeName{kQVTypeDesktopGrab, kInput, kQVNameDesktopGrab},
    SQVAgentTypeName{kQVTypeFileLoader, kInput, kQVNameFileLoader},
    SQVAgentTypeName{kQVTypeIdleScheduler, kScheduler, kQVIdleName},
    SQVAgentTypeName{kQVTypePresenter, kScheduler, "SA_PRESENTER"},
    SQVAgentTypeName{kQVTypeNetPresenter, kScheduler, "SA_NETPRESENTER"},
    SQVAgentTypeName{kQVTypeGUIService, kScheduler, "SA_GUIService"},
    SQVAgentTypeName{kQVTypeDirectRenderer, kScheduler, "SA_DIRECTRENDERER"},
    SQVAgentTypeName{kQVTypeCalibCommerce, kScheduler, "SA_CalibCommerce"},
    SQVAgentTypeName{kQVTypeNetworkController, kScheduler, "SA_NetworkController"},
    SQVAgentTypeName{kQVType3DModelTreating, kScheduler, "SA_3DMODELTREATING"},
    SQVAgentTypeName{kQVTypeScriptHost, kScheduler, "SA_SCRIPTHOST"},
    SQVAgentTypeName{kQVTypeAbstractDisplay, kScheduler, "SA_ABSTRACTDISPLAY"},
    SQVAgentTypeName{kQVTypeNativeWarpUse, kScheduler, "SA_NATIVEWARPUSE"},
    SQVAgentTypeName{kQVTypeSingleCalib, kScheduler, "SA_SINGLECALIB"},
    SQVAgentTypeName{kQVTypeMultiCalib, kScheduler, "SA_MULTICALIB"},
    SQVAgentTypeName{kQVType3DModelCalib, kScheduler, "SA_3DMODELCALIB"},
    SQVAgentTypeName{kQVTypeRoundCaveCalib, kScheduler, "SA_ROUNDCAVECALIB"},
    SQVAgentTypeName{kQVTypeScatterCalib, kScheduler, "SA_SCATTERCALIB"},
    SQVAgentTypeName{kQVTypeNetCalib, kScheduler, "SA_NETCALIB"},
    SQVAgentTypeName{kQVTypeCamBasedCalib, kScheduler, "SA_CAMBASEDCALIB"},
    SQVAgentTypeName{kQVTypeCalibDevSel, kProcess, "PA_CALIBDEVSEL_MC"},
    SQVAgentTypeName{kQVTypeCalibDevSel, kProcess, "PA_CALIBDEVSEL_SC"},
    SQVAgentTypeName{kQVTypeCalibDevSel, kProcess, "PA_CALIBDEVSEL_SS"},
    SQVAgentTypeName{kQVTypeCalibDevSel, kProcess, "PA_CALIBDEVSEL_RCC"},
    SQVAgentTypeName{kQVType3DCalibDevSel, kProcess, "PA_CALIBDEVSEL_3DC"},
    SQVAgentTypeName{kQVType3DCalibDevSel, kProcess, "PA_CALIBDEVSEL_3DT"},
    SQVAgentTypeName{kQVType3DCalibDevSel, kProcess, "PA_MODELSEL_3DT"},
    SQVAgentTypeName{kQVTypeAutoBright, kProcess, "PA_AUTOBRIGHT_MC"},
    SQVAgentTypeName{kQVTypeAutoBright, kProcess, "PA_AUTOBRIGHT_SC"},
    SQVAgentTypeName{kQVTypeAutoBright, kProcess, "PA_AUTOBRIGHT_3DC"},
    SQVAgentTypeName{kQVTypeAutoThreshold, kProcess, "PA_THRESHOLD_MC"},
    SQVAgentTypeName{kQVTypeAutoThreshold, kProcess, "PA_THRESHOLD_SC"},
    SQVAgentTypeName{kQVTypeEstimateGeom, kProcess, "PA_GEOMETRICS_MC"},
    SQVAgentTypeName{kQVTypeEstimateGeom, kProcess, "PA_GEOMETRICS_SC"},
    SQVAgentTypeName{kQVTypeEstimateColor, kProcess, "PA_COLOR_MC"},
    SQVAgentTypeName{kQVTypeEstimateColor, kProcess, "PA_COLOR_SC"},
    SQVAgentTypeName{kQVTypeCalibDevConc, kProcess, "PA_DEVCONC_MC"},
    SQVAgentTypeName{kQVTypeCalibDevConc, kProcess, "PA_DEVCONC_SC"},
    SQVAgentTypeName{kQVTypeCalibDevConc, kProcess, "PA_DEVCONC_3DC"},
    SQVAgentTypeName{kQVTypeManualMPAdjust, kProcess, "PA_MANUALMP_MC"},
    SQVAgentTypeName{kQVTypeNetManualMPAdjust, kProcess, "PA_MANUALMPADJUST_NC"},
    SQVAgentTypeName{kQVTypeNetManualMPAdjust, kProcess, "PA_MANUALMP_NC"},
    SQVAgentTypeName{kQVTypeBubbleInspect, kProcess, "PA_BUBBLEINSPECT_MC"},
    SQVAgentTypeName{kQVTypeCalibRoundCave, kProcess, "PA_MEASURE_RCC"},
    SQVAgentTypeName{kQVTypeCalibRoundCave, kProcess, "PA_ADJUST_RCC"},
    SQVAgentTypeName{kQVTypeCalibHelper, kProcess, "PA_CALIBHELPER_SC"},
    SQVAgentTypeName{kQVTypeCalibHelper, kProcess, "PA_PRECALIB_PARAM_MC"},
    SQVAgentTypeName{kQVTypeRemoteCoreSel, kProcess, "PA_REMOTECORESEL_NC"},
    SQVAgentTypeName{kQVTypeRemoteCoreSel, kProcess, "PA_MULTICALIBSEL_NC"},
    SQVAgentTypeName{kQVTypeRemoteCoreSel, kProcess, "PA_EXTERNDISPPARAMSEL_NC"},
    SQVAgentTypeName{kQVTypeQVCorrection, kProcess, "PA_QVCORR_MC"},
    SQVAgentTypeName{kQVTypeQVCorrection, kProcess, "PA_QVCORR_SC"},
    SQVAgentTypeName{kQVTypeQVCorrection, kProcess, "PA_QVCORR_PRESENT"},
    SQVAgentTypeName{kQVTypeQVCorrection, kProcess, "PA_QVCORR_DIRECT_RENDER"},
    SQVAgentTypeName{kQVTypeQVNetCorrection, kProcess, "PA_QVCORR_SC"},
    SQVAgentTypeName{kQVTypeQVNetCorrection, kProcess, "PA_QVNETCORR_PRESENT"},
    SQVAgentTypeName{kQVTypeManageIdleDS, kProcess, "PA_MANAGEDS_IDLE"},
    SQVAgentTypeName{kQVTypeCalibCommerceTask, kProcess, "PA_CALIBCOMMERCE_TASK"},
    SQVAgentTypeName{kQVType3DModelMeasure, kProcess, "PA_GEOMETRICS_3DC"},
    SQVAgentTypeName{kQVType3DModelComputation, kProcess, "PA_MODELCOMPUTE_3DT"},
    SQVAgentTypeName{kQVTypeIntrinsicPrjCalib, kProcess, "PA_INTRINSICCALIB_3DC"},
    SQVAgentTypeName{kQVTypeAddGUIInteraction, kProcess, "PA_GEOMCORRDATASRCSEL_MC"},
    SQVAgentTypeName{kQVTypeAddGUIInteraction, kProcess, "PA_NOTIFYUSERONFATALERROR_MC"},
};

}  // namespace

std::span<const SQVAgentTypeName> QVAgentTypeNames() { return kTypeNames; }

const char* QVAgentTypeName(int32_t typeCode) {
  for (const SQVAgentTypeName& row : kTypeNames) {
    if (row.typeCode == typeCode) return row.name;
  }
  return nullptr;
}

bool QVIsDisplayAgentType(int32_t typeCode) {
  return typeCode == kQVTypeGlDisplay || typeCode == kQVTypeDxDisplay || typeCode == kQVTypeDeltaDisplay ||
         typeCode == kQVTypeAbstractDisplay;
}

bool QVIsSchedulerAgentType(int32_t typeCode) {
  return typeCode >= kQVTypeIdleScheduler && typeCode <= kQVTypeCamBasedCalib &&
         typeCode != kQVTypeSchedulerGap;
}

bool QVIsCameraAgentType(int32_t typeCode) {
  return typeCode >= kQVTypeDshCamera && typeCode <= kQVTypeNdiCamera;
}

int32_t QVBehaviourTypeToAgentType(uint32_t behaviourType) {
  switch (behaviourType) {
    case kQVBehaviourSingleCalib:
      return kQVTypeSingleCalib;
    case kQVBehaviourMultiCalib:
      return kQVTypeMultiCalib;
    case kQVBehaviourRoundCaveCalib:
      return kQVTypeRoundCaveCalib;
    case kQVBehaviourScatterCalib:
      return kQVTypeScatterCalib;
    case kQVBehaviourNetCalib:
      return kQVTypeNetCalib;
    case kQVBehaviour3DModelCalib:
      return kQVType3DModelCalib;
    case kQVBehaviour3DModelTreating:
      return kQVType3DModelTreating;
    case kQVBehaviourScriptHost:
      return kQVTypeScriptHost;
    case kQVBehaviourPresenter:
      return kQVTypePresenter;
    case kQVBehaviourAbstractDisplay:
      return kQVTypeAbstractDisplay;
    case kQVBehaviourNetPresenter:
      return kQVTypeNetPresenter;
    case kQVBehaviourExport:
    case kQVBehaviourConversion:
      return kQVTypeCalibCommerce;
    case kQVBehaviourNativeWarpUse:
      return kQVTypeNativeWarpUse;
    default:
      return kQVTypeNone;
  }
}
