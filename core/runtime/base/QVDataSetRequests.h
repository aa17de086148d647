#pragma once
// The request codes of data sets, one row each. One numbering (1 to 227)
// serves the whole system: a code names the same item in every data set that
// answers it, and each class answers its own subset (-1 for any other code).
// Results: 1 done; 0 refused (caller not allowed, state forbids it, unusable
// argument); -1 a code the class does not answer, a missing pointer inside
// the buffer, an index out of range, or a failed copy or allocation. A write
// with a null buffer resets its item to the defaults unless the class says
// otherwise. The comment of a row names what its buffer holds.

#include <cstdint>

// X(code, name)
// clang-format off
#define QV_DATASET_REQUEST_LIST(X) \
  X(  1, kQVReqCalibRef)                  /* calibration id and kind */                          \
  X(  2, kQVReqCalibRef2)                 /* a second calibration id and kind */                 \
  X(  3, kQVReqProgressLog)               /* progress log (address / copy in) */                 \
  X(  4, kQVReqFrontendWindow)            /* 64-bit window */                                    \
  X(  5, kQVReqResourcePolicy)            /* "MANAGE_RESOURCE": int32 setting */                 \
  X(  6, kQVReqDisplayDef)                /* display definition by index */                      \
  X(  7, kQVReqCaptureDevice)             /* capture-device description by index */              \
  X(  8, kQVReqCameraList)                /* camera entries (copy) */                            \
  X(  9, kQVReqCameraListPtr)             /* their address */                                    \
  X( 10, kQVReqDisplayList)               /* display entries (copy) */                           \
  X( 11, kQVReqDisplayListPtr)            /* their address */                                    \
  X( 14, kQVReqAdapterDef)                /* display-adapter definition */                       \
  X( 15, kQVReqFrameInfo)                 /* display: frame record */                            \
  X( 16, kQVReqDisplayResources)          /* "MANAGE_RESOURCE": display summaries / list */      \
  X( 17, kQVReqCameraResources)           /* "MANAGE_RESOURCE": camera summaries / list */       \
  X( 18, kQVReqDisplayResource)           /* "MANAGE_RESOURCE": SQVResourceQuery on a display */ \
  X( 19, kQVReqCameraResource)            /* "MANAGE_RESOURCE": SQVResourceQuery on a camera */  \
  X( 20, kQVReqPairList)                  /* 16-byte pair entries (copy) */                      \
  X( 21, kQVReqDisplayLayout)            /* display layout record / its address */              \
  X( 22, kQVReqCorrectionParam)           /* correction parameters (colour state) */             \
  X( 23, kQVReqPresentRecord)             /* presentation start record (copy) */                 \
  X( 24, kQVReqDesktop)                   /* desktop layout record */                            \
  X( 25, kQVReqDesktopPtr)                /* its address */                                      \
  X( 26, kQVReqDisplayTopology)           /* display topology record */                          \
  X( 27, kQVReqDisplayValue)              /* int64 and display array */                          \
  X( 28, kQVReqDisplayValuePtr)           /* their address */                                    \
  X( 29, kQVReqServiceState)              /* GUI service state record */                         \
  X( 30, kQVReqFramePtr)                  /* display: frame pointer */                           \
  X( 31, kQVReqCalibSetEntries)           /* summaries of the calibration sets */                \
  X( 32, kQVReqCalibSet)                  /* copy out / add or replace */                        \
  X( 33, kQVReqCalibSetRemoveId)          /* remove by calibration number */                     \
  X( 34, kQVReqCalibSetRemoveIndex)       /* remove by index */                                  \
  X( 35, kQVReqImgBufferState)            /* SQVImgBufferState */                                \
  X( 36, kQVReqFrameTiming)              /* frame timing record */                              \
  X( 37, kQVReqInDevInfo)                /* input-device information (copy) */                  \
  X( 38, kQVReqInDevInfoPtr)             /* its address */                                      \
  X( 39, kQVReqInputRecord)              /* input record */                                     \
  X( 40, kQVReqBoardImage)                /* content board: post the producer's image */         \
  X( 41, kQVReqImgBuffer)                 /* pointer to the image buffer */                      \
  X( 42, kQVReqCurrentFrame)              /* SQVImgFrame */                                      \
  X( 43, kQVReqValidFrame)               /* current frame when valid, else null */              \
  X( 44, kQVReqImgFormat)                 /* SQVImgFormat */                                     \
  X( 45, kQVReqFrameIndex)                /* int32 */                                            \
  X( 46, kQVReqImgQuadruples)             /* 46 + 4i .. 49 + 4i: 35, 42, 44, 45 on buffer i */   \
  X( 78, kQVReqInputDef)                  /* index record on the input entries */                \
  X( 79, kQVReqOutputDef)                 /* index record on the output entries */               \
  X( 80, kQVReqCtrlA)                     /* first GUI control record (copy) */                  \
  X( 81, kQVReqCtrlB)                     /* second GUI control record (copy) */                 \
  X( 82, kQVReqCtrlBRef)                  /* second control record by address */                 \
  X( 83, kQVReqCtrlRecords)               /* install the control records */                      \
  X( 84, kQVReqRefValue)                  /* reference value record */                           \
  X( 85, kQVReqOptionsA)                  /* option record A */                                  \
  X( 86, kQVReqOptionsB)                  /* option record B */                                  \
  X( 88, kQVReqOptionsE)                  /* option record E */                                  \
  X( 89, kQVReqGeomCorrParam)             /* SQVGeomCorrParam */                                 \
  X( 90, kQVReqOptionsC)                  /* option record C */                                  \
  X( 91, kQVReqCaveParam)                 /* round-cave parameters */                            \
  X( 92, kQVReqCaveParam2)                /* the same record */                                  \
  X( 95, kQVReqCalibAgentParam)           /* calibration options of the agent */                 \
  X( 96, kQVReqModelRef)                  /* model reference */                                  \
  X( 97, kQVReqOptionsD)                  /* option record D */                                  \
  X( 98, kQVReqProgress)                  /* progress: range, value, step, position */           \
  X( 99, kQVReqWarpGrid)                  /* SQVWarpGrid (copy) */                               \
  X(100, kQVReqWarpGrid2)                 /* a second SQVWarpGrid (copy) */                      \
  X(102, kQVReqOutputRegion)              /* display: output region record */                    \
  X(103, kQVReqFrameExtra)                /* display: further frame values */                    \
  X(104, kQVReqCtrlRecord)                /* one control record by index */                      \
  X(105, kQVReqDisplayContent2)           /* display: second content (copy) */                   \
  X(106, kQVReqDisplayContent3)           /* display: third content (copy) */                    \
  X(107, kQVReqCtrlCount)                 /* number of control records */                        \
  X(108, kQVReqCalibSetPtr)               /* address of one set */                               \
  X(109, kQVReqDisplayContent2Use)        /* address of the second content, a change */          \
  X(110, kQVReqDisplayContent2Ptr)        /* its address */                                      \
  X(111, kQVReqDisplayContent3Use)        /* address of the third content, a change */           \
  X(112, kQVReqDisplayContent3Ptr)        /* its address */                                      \
  X(113, kQVReqCtrlRecordPtr)             /* address of one control record */                    \
  X(114, kQVReqDisplayContentPtr)         /* address of the main content */                      \
  X(115, kQVReqFrontendRequest)           /* front-end / behaviour request */                    \
  X(116, kQVReqBehaviourRequests)         /* queued behaviour requests */                        \
  X(117, kQVReqChangeMask)                /* uint32: read any, write owner */                    \
  X(118, kQVReqChangeBits)                /* OR bits into the change mask */                     \
  X(119, kQVReqChangedByOthers)           /* read and clear */                                   \
  X(120, kQVReqNotifyState)               /* interaction state */                                \
  X(121, kQVReqForgetAgent)               /* write; the buffer is the agent */                   \
  X(122, kQVReqAgentReport)               /* one agent report */                                 \
  X(123, kQVReqAgentReports)              /* queued agent reports */                             \
  X(124, kQVReqUserControl)               /* user-control record */                              \
  X(125, kQVReqSelectionA)               /* int32 selection A */                                \
  X(126, kQVReqPresentSelection)          /* int32 selection of the presenter */                 \
  X(127, kQVReqSelectionB)               /* int32 selection B */                                \
  X(128, kQVReqSubscriptionNode)          /* one subscription node */                            \
  X(129, kQVReqSubscriptionNodes)         /* the node list */                                    \
  X(130, kQVReqBoardSlots)                /* content board: slot entries (copy) */               \
  X(131, kQVReqIds)                       /* append ids */                                       \
  X(132, kQVReqIdsTaken)                  /* queued ids */                                       \
  X(133, kQVReqScatterList)               /* scatter entries (copy) */                           \
  X(134, kQVReqScatterParam)              /* scatter parameters */                               \
  X(135, kQVReqScaleParam)                /* plain part of the scale record */                   \
  X(136, kQVReqBlendParam)                /* SQVBlendParam */                                    \
  X(137, kQVReqMaskImageList)             /* write: copy in */                                   \
  X(138, kQVReqMaskImageListPtr)          /* read: pointer */                                    \
  X(139, kQVReqMaskImageListCopy)         /* mask-and-image list copied in / out */              \
  X(140, kQVReqMaskImageListCopyPtr)      /* its address */                                      \
  X(141, kQVReqViewRecord)                /* display: view record */                             \
  X(142, kQVReqViewRecordUse)             /* its address, a change */                            \
  X(143, kQVReqViewRecordPtr)             /* its address */                                      \
  X(144, kQVReqLevelParam)                /* level record */                                     \
  X(145, kQVReqPendingStartParam)         /* take the reader's pending record */                 \
  X(146, kQVReqPendingStartParams)        /* replace pending records */                          \
  X(147, kQVReqCurrentStartParam)         /* one current record */                               \
  X(148, kQVReqCurrentStartParams)        /* the current list */                                 \
  X(149, kQVReqCurrentStartParamsPtr)                                                            \
  X(150, kQVReqNewFrame)                  /* WriteFrame only */                                  \
  X(151, kQVReqDisplayList2)              /* second display list (copy) */                       \
  X(152, kQVReqContentTime)               /* 64-bit content time value */                        \
  X(153, kQVReqNetDisplays)               /* remote display descriptions */                      \
  X(154, kQVReqNetDisplaysPtr)            /* their address */                                    \
  X(155, kQVReqNetState)                  /* network calibration state */                        \
  X(156, kQVReqManualMP)                  /* SQVManualMPParam (copy) */                          \
  X(157, kQVReqManualMPPtr)               /* its address */                                      \
  X(158, kQVReqConnStates)                /* value and remote-core list (copy) */                \
  X(159, kQVReqConnStatesPtr)             /* read: their address; write: taken over */           \
  X(160, kQVReqNetSummary)                /* network summary (copy) */                           \
  X(161, kQVReqNetSummaryPtr)             /* its address */                                      \
  X(162, kQVReqNetCommand)                /* command node in / the first node out (node**) */    \
  X(163, kQVReqNetCommandsTaken)          /* every queued command node (list) */                 \
  X(164, kQVReqNetCommandsPtr)            /* address of the command queue */                     \
  X(165, kQVReqNetAnswer)                 /* answer node in / the reader's next one (node**) */  \
  X(166, kQVReqRemoteQuery)               /* remote-core query record */                         \
  X(167, kQVReqRemoteNotify)              /* remote notification (48 bytes) */                   \
  X(168, kQVReqRemoteNotifyPayload)       /* remote notification with payload */                 \
  X(169, kQVReqGUIDataDesc)               /* descriptor of a GUI data set */                     \
  X(170, kQVReqRemoteAlias)               /* int32 pair mapped through the aliases */            \
  X(171, kQVReqPrjMask)                   /* SQVPrjMask (copy) */                                \
  X(172, kQVReqPrjMaskPtr)                /* its address */                                      \
  X(173, kQVReqNotifyValue)               /* value of the last notification */                   \
  X(174, kQVReqNetOptions)                /* network options */                                  \
  X(175, kQVReqNativeWarpInfo)            /* native-warp information (copy) */                   \
  X(176, kQVReqNativeWarpInfoPtr)         /* its address */                                      \
  X(177, kQVReqIdList)                    /* int32 ids (copy) */                                 \
  X(178, kQVReqCalibStatus)               /* status record of a calibration run */               \
  X(179, kQVReqCalibSetEntry)             /* SQVCalibSetEntry (copy) */                          \
  X(180, kQVReqCalibSetEntryPtr)          /* its address */                                      \
  X(181, kQVReqModelList)                 /* model entries (copy) */                             \
  X(182, kQVReqModelListPtr)              /* their address */                                    \
  X(183, kQVReqModelMeasure)              /* 3D-model measurement record */                      \
  X(184, kQVReqModelMeasurePtr)           /* its address */                                      \
  X(185, kQVReqModelComputeParam)         /* SQVModelComputeParam */                             \
  X(186, kQVReqTreatValue)                /* int32 value of a 3D-model treatment */              \
  X(187, kQVReqTreatModel)                /* exchanged model (copy) */                           \
  X(188, kQVReqTreatModelPtr)             /* its address */                                      \
  X(189, kQVReqMeshSet)                   /* mesh set (deep copy) */                             \
  X(190, kQVReqMeshSetHead)               /* first 8 bytes of its plain part */                  \
  X(191, kQVReqIntrinsicState)            /* int32 state of the intrinsic step */                \
  X(192, kQVReqIntrinsicCalib)            /* intrinsic calibration record */                     \
  X(193, kQVReqExportValue)               /* a 64-bit value and an array */                      \
  X(194, kQVReqExportValuePtr)            /* their address */                                    \
  X(196, kQVReqContentFilesPtr)           /* address of the content-file list */                 \
  X(197, kQVReqContentFilesClear)         /* write null: empty the content-file list */          \
  X(198, kQVReqScriptHostState)          /* script host state (copy) */                         \
  X(199, kQVReqScriptHostStatePtr)       /* its address */                                      \
  X(200, kQVReqScriptTask)               /* script host task (copy) */                          \
  X(201, kQVReqScriptTaskPtr)            /* its address */                                      \
  X(202, kQVReqTreatPhase)                /* phase, step and step count */                       \
  X(203, kQVReqResultList)                /* result entries (copy) */                            \
  X(204, kQVReqResultListPtr)             /* their address */                                    \
  X(205, kQVReqDeviceSummary)             /* summary of the selected device */                   \
  X(206, kQVReqExtrapolation)             /* bubble mesh set (copy) */                           \
  X(207, kQVReqExtrapolationPtr)          /* its address */                                      \
  X(208, kQVReqInteraction)               /* interaction record of a step */                     \
  X(209, kQVReqInteractionPtr)            /* its address */                                      \
  X(210, kQVReqExtrapolateParam)          /* SQVExtrapolateParam */                              \
  X(211, kQVReqExtrapolateParamPtr)       /* its address */                                      \
  X(212, kQVReqExtrapolateResultPtr)      /* address of the extrapolation result */              \
  X(213, kQVReqEstimateValue)             /* a pointer and a 64-bit value */                     \
  X(214, kQVReqEstimateResult)            /* estimation result record */                         \
  X(215, kQVReqLogicalDisplays)           /* value and logical display list */                   \
  X(216, kQVReqLogicalDisplaysPtr)        /* their address */                                    \
  X(217, kQVReqAbstractDisplayOutput)    /* abstract display source: Direct3D output block */   \
  X(219, kQVReqDeltaAttached)             /* delta display: attached pointer */                  \
  X(220, kQVReqCalibSets)                 /* calibration-set entries (copy) */                   \
  X(221, kQVReqCalibSetsPtr)              /* their address */                                    \
  X(222, kQVReqAddedInteraction)          /* added-interaction record */                         \
  X(223, kQVReqAddedInteractionPtr)       /* its address */                                      \
  X(224, kQVReqGridNames)                 /* distinct names of the grids */                      \
  X(225, kQVReqBlacklevelSet)             /* SQVBlacklevelAdjustSet (copy in) */                 \
  X(226, kQVReqBlacklevelSetPtr)          /* its address */                                      \
  X(227, kQVReqWakeEvent)                 /* register / unregister an event */
// clang-format on

enum EQVDataSetRequest : uint32_t {
#define QV_DATASET_REQUEST_ENUMERATOR(code, name) name = code,
  QV_DATASET_REQUEST_LIST(QV_DATASET_REQUEST_ENUMERATOR)
#undef QV_DATASET_REQUEST_ENUMERATOR
};

// The range of the numbering.
inline constexpr uint32_t kQVReqFirst = 1;
inline constexpr uint32_t kQVReqLast = 227;

// The name of a request code ("kQVReqChangeMask"); null for codes without a
// row.
constexpr const char* QVDataSetRequestName(uint32_t code) {
  switch (code) {
#define QV_DATASET_REQUEST_CASE(code, name) \
  case code:                                \
    return #name;
    QV_DATASET_REQUEST_LIST(QV_DATASET_REQUEST_CASE)
#undef QV_DATASET_REQUEST_CASE
    default:
      return nullptr;
  }
}
