// Creating the input, output and interface agents of a scheduler agent:
// naming, registration, linking and activation of new agents; sharing a
// device that "MANAGE_RESOURCE" records as held; the failures on the way;
// and the replacement of GUI transceivers by name. Real scheduler and input
// agents with their threads, and the real resource data set.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/records/datasets/QVDS_LimitedResources.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVIAPParams.h"
#include "core/runtime/scheduling/QVInputAgentFactory.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/records/datasets/QVDisplayResources.h"
#include "core/runtime/scheduling/QVResourceQuery.h"
#include "core/runtime/scheduling/tests/QVSchedulerTestSupport.h"

namespace {

constexpr uint32_t kPatienceMs = 30'000;

// What the test input agents do, shared with every agent the classes make.
struct QVInputKnobs {
  std::atomic<int32_t> createError{0};
  std::atomic<int> activateResult{1};
  std::atomic<int> constructed{0};
  std::atomic<int> creates{0};
  std::atomic<int> deleted{0};
};

template <class Base>
class QVTestInputT final : public QVTestAgentT<Base> {
 public:
  template <typename... A>
  explicit QVTestInputT(std::shared_ptr<QVInputKnobs> knobs, A... args)
      : QVTestAgentT<Base>(args...), knobs_(std::move(knobs)) {
    knobs_->constructed.fetch_add(1);
  }
  ~QVTestInputT() override { knobs_->deleted.fetch_add(1); }

  int OnCreate(CQVParam* param) override {
    knobs_->creates.fetch_add(1);
    if (const int32_t e = knobs_->createError.load(); e != 0) {
      param->error = e;
      return -1;
    }
    return 1;
  }
  int OnActivate(uint32_t*, int64_t, int64_t) override { return knobs_->activateResult.load(); }

 private:
  std::shared_ptr<QVInputKnobs> knobs_;
};

using QVTestInput = QVTestInputT<CQVActiveAgent>;
using QVTestTransceiver = QVTestInputT<CQVPassiveAgent>;

constexpr int32_t kInputCodes[] = {2, 4, 5, 6, 7, 8, 9, 10, 11};

// The members of the creation family.
enum class QVMember {
  kGUITransceiver,
  kDshCamera,
  kCanonCamera,
  kNdiCamera,
  kImgDisplay,
  kDxDisplay,
  kDeltaDisplay,
  kDesktopGrab,
  kFileLoader
};

struct QVMemberInfo {
  QVMember member;
  const char* label;
  int32_t typeCode;
  // Null: named from the given name.
  const char* typeName;
  bool activated;
  bool errorOut;
  // The resource request of its device (0: none), and the device of that
  // kind the tests use.
  uint32_t request;
  int32_t device;
};

// "MANAGE_RESOURCE" below numbers displays D0, D1 as 0, 1 and cameras
// cam/a, cam/b as 2, 3.
constexpr int32_t kDisplay = 1;
constexpr int32_t kCamera = 3;

const QVMemberInfo kMembers[] = {
    {QVMember::kGUITransceiver, "GUI transceiver", 9, nullptr, true, true, 0, -1},
    {QVMember::kDshCamera, "DirectShow camera", 6, "IA_DSH_CAM", true, true, 19, kCamera},
    {QVMember::kCanonCamera, "Canon camera", 7, "IA_CANON_CAM", true, false, 19, kCamera},
    {QVMember::kNdiCamera, "NDI camera", 8, "IA_NDI_CAM", true, false, 19, kCamera},
    {QVMember::kImgDisplay, "image display", 2, "IA_IMG_DISP", true, false, 18, kDisplay},
    {QVMember::kDxDisplay, "Direct3D display", 4, "DX_Projektor", true, true, 18, kDisplay},
    {QVMember::kDeltaDisplay, "remote display", 5, "DELTA_Projektor", true, false, 18, kDisplay},
    {QVMember::kDesktopGrab, "desktop grab", 10, "IA_IMG_DESKGRAB", false, false, 18, kDisplay},
    {QVMember::kFileLoader, "file loader", 11, "IA_FILE_LOADER", false, false, 0, -1},
};

// The transceiver's name; the others are named from their type.
const char* NameFor(QVMember m) { return m == QVMember::kGUITransceiver ? "IA_GUICTRL_TEST" : nullptr; }

const QVMemberInfo& Info(QVMember m) {
  for (const QVMemberInfo& i : kMembers) {
    if (i.member == m) return i;
  }
  return kMembers[0];
}

struct QVCreation {
  QVMember member;
  bool share = false;
  int32_t device = -1;
  CQVEntity* source = nullptr;
  // The Direct3D display's choice.
  int32_t holderWanted = 1;
  // The transceiver's name, or the Direct3D display's explicit name.
  const char* name = nullptr;
  bool nullParam = false;
};

struct QVOutcome {
  int result = -100;
  int32_t id = -100;
  // Stays -100 for members without an error out.
  int32_t error = -100;
  // The instance number the parameter was given (-1 when none was drawn).
  int32_t paramId = -1;
  CQVEntityRef<CQVAgent> agent;
};

// Runs one creation on the creator's thread.
QVOutcome CreateIn(QVTestScheduler* creator, const QVCreation& c) {
  QVOutcome o;
  creator->Call([&](QVTestScheduler& s) {
    switch (c.member) {
      case QVMember::kGUITransceiver:
        o.result = s.CreateGUITransceiver(&o.agent, c.name, &o.error, kPatienceMs);
        if (o.agent) o.paramId = o.agent->id;
        break;
      case QVMember::kDshCamera:
      case QVMember::kCanonCamera:
      case QVMember::kNdiCamera: {
        CQVIAP_Camera p;
        p.bShareDevice = c.share ? 1 : 0;
        if (c.device >= 0) p.captureModes.Append()->iDevice = c.device;
        CQVIAP_Camera* const param = c.nullParam ? nullptr : &p;
        if (c.member == QVMember::kDshCamera) {
          o.result = QVCreateDshCameraAgent(&s, &o.id, param, c.source, &o.error, kPatienceMs);
        } else if (c.member == QVMember::kCanonCamera) {
          o.result = s.CreateCanonCameraAgent(&o.id, param, c.source, kPatienceMs);
        } else {
          o.result = s.CreateNdiCameraAgent(&o.id, param, c.source, kPatienceMs);
        }
        o.paramId = p.id;
        break;
      }
      case QVMember::kImgDisplay: {
        CQVIAP_ImgDisplay p;
        p.bDisplayResource = c.share ? 1 : 0;
        p.display.fOutOptions = c.share ? 1 : 0;
        p.display.iDisplay = c.device;
        o.result = s.CreateImgDisplayAgent(&o.id, c.nullParam ? nullptr : &p, c.source, kPatienceMs);
        o.paramId = p.id;
        break;
      }
      case QVMember::kDxDisplay: {
        CQVIAP_DxDisplay p;
        p.bDisplayResource = c.share ? 1 : 0;
        p.display.fOutOptions = c.share ? 1 : 0;
        p.display.iDisplay = c.device;
        o.result = s.CreateDxDisplayAgent(&o.id, c.nullParam ? nullptr : &p, c.source, c.holderWanted,
                                          &o.error, kPatienceMs, c.name);
        o.paramId = p.id;
        break;
      }
      case QVMember::kDeltaDisplay: {
        CQVIAP_DeltaDisplay p;
        p.bDisplayResource = c.share ? 1 : 0;
        p.iDisplay = c.device;
        o.result = s.CreateDeltaDisplayAgent(&o.id, c.nullParam ? nullptr : &p, c.source, kPatienceMs);
        o.paramId = p.id;
        break;
      }
      case QVMember::kDesktopGrab: {
        CQVIAP_ImgDesktopGrab p;
        p.bDisplayResource = c.share ? 1 : 0;
        p.iDisplay = c.device;
        o.result = s.CreateDesktopGrabAgent(&o.id, c.nullParam ? nullptr : &p, c.source, kPatienceMs);
        o.paramId = p.id;
        break;
      }
      case QVMember::kFileLoader: {
        CQVIAP_FileLoader p;
        o.result = s.CreateFileLoaderAgent(&o.id, c.nullParam ? nullptr : &p, kPatienceMs);
        o.paramId = p.id;
        break;
      }
    }
    return 0;
  });
  return o;
}

// Input registry services whose registry of input agents is not ready.
class QVUnreadyInputsServices final : public CQVCoreServices {
 public:
  explicit QVUnreadyInputsServices(std::shared_ptr<CQVCoreServices> base) : base_(std::move(base)) {}
  int NextInstanceNumber(SQVCoreState* core, int32_t* number, uint32_t timeoutMs) override {
    return base_->NextInstanceNumber(core, number, timeoutMs);
  }
  SQVEntityRegistry* DataSetRegistry(SQVCoreState* core) override { return base_->DataSetRegistry(core); }
  SQVEntityRegistry* EntityRegistry(SQVCoreState*) override { return &unready_; }

 private:
  std::shared_ptr<CQVCoreServices> base_;
  SQVEntityRegistry unready_;
};

class QVSchedulerAgentInputsTest : public QVSchedulerTest {
 protected:
  void SetUp() override {
    QVSchedulerTest::SetUp();
    knobs_ = std::make_shared<QVInputKnobs>();
    for (int32_t code : kInputCodes) {
      auto knobs = knobs_;
      ASSERT_EQ(QVSetInputAgentClass(code,
                                     [knobs, code]() -> CQVEntityRef<CQVAgent> {
                                       if (code == kQVTypeGUITransceiver)
                                         return QVNewEntity<QVTestTransceiver>(knobs);
                                       return QVNewEntity<QVTestInput>(knobs, code);
                                     }),
                1);
    }
    creator_ = MakeScheduler("SA_MULTICALIB_1", kQVTypeMultiCalib);
    other_ = MakeScheduler("SA_PRESENTER_1", kQVTypePresenter);
    resourceOwner_ = Make(QVNewEntity<QVTestActiveAgent>(30), "ResourceOwner", /*start=*/false);
    MakeResources();
  }
  void TearDown() override {
    QVSchedulerTest::TearDown();
    resources_.Reset();
    for (int32_t code : kInputCodes) QVSetInputAgentClass(code, nullptr);
  }

  // "MANAGE_RESOURCE" with two displays and two cameras, open and registered.
  void MakeResources() {
    resources_ = QVNewEntity<CQVDS_LimitedResources>();
    CQVDataSetCreateParam p;
    p.core = QVTestCore();
    QVNextInstanceNumber(p.core, &p.id, 0);
    p.SetName(kQVResourceDataSetName);
    p.pOwner = resourceOwner_.Get();
    ASSERT_EQ(resources_->Create(&p), 1) << p.error;
    SQVDisplayResourceList displays;
    for (const char16_t* name : {u"D0", u"D1"}) {
      auto* d = new SQVDisplayResource;
      std::memcpy(d->desc.strDisplayName, name, 3 * sizeof(char16_t));
      d->desc.tDeviceClass = 2;
      displays.PushBack(d);
    }
    ASSERT_EQ(resources_->Write(kQVReqDisplayResources, &displays, resourceOwner_.Get()), 1);
    SQVCameraResourceList cameras;
    for (const char16_t* path : {u"c/a", u"c/b"}) {
      auto* c = new SQVCameraResource;
      std::memcpy(c->desc.wszPath, path, 4 * sizeof(char16_t));
      cameras.PushBack(c);
    }
    ASSERT_EQ(resources_->Write(kQVReqCameraResources, &cameras, resourceOwner_.Get()), 1);
    ASSERT_NE(resources_->FindDisplay(kDisplay), nullptr);
    ASSERT_NE(resources_->FindCamera(kCamera), nullptr);
    int32_t e = 0;
    ASSERT_EQ(resources_->Open(&e), 1) << e;
    ASSERT_EQ(QVDataSetRegistry(QVTestCore())->Register(resources_.Get(), &e, kPatienceMs), 1) << e;
  }

  // The agent registers its device as a display or camera agent does.
  void Hold(uint32_t request, int32_t resource, CQVAgent* holder) {
    SQVResourceQuery q;
    q.tOp = kQVResOpRegister;
    q.iResource = resource;
    q.agent = holder;
    SQVDisplayResourceData display;
    auto camera = std::make_unique<SQVCameraResourceData>();
    q.data = request == kQVReqDisplayResource ? static_cast<void*>(&display) : static_cast<void*>(camera.get());
    ASSERT_EQ(resources_->Lock(holder, 1, kPatienceMs), 1);
    EXPECT_EQ(resources_->Write(request, &q, holder), 1);
    resources_->Unlock(holder, nullptr, 0, 0, 0);
  }

  void Unhold(QVMember member, CQVAgent* holder) {
    SQVResourceQuery q;
    q.tOp = kQVResOpUnregister;
    q.iResource = Info(member).device;
    q.agent = holder;
    ASSERT_EQ(resources_->Lock(holder, 1, kPatienceMs), 1);
    EXPECT_EQ(resources_->Write(Info(member).request, &q, holder), 1);
    resources_->Unlock(holder, nullptr, 0, 0, 0);
  }

  // An agent of the member made by the other scheduler agent, then recorded
  // in "MANAGE_RESOURCE" as the holder of its device.
  CQVEntityRef<CQVAgent> MakeHolder(QVMember member) {
    const QVMemberInfo& info = Info(member);
    const QVOutcome made = CreateIn(other_.Get(), {.member = member, .device = info.device});
    EXPECT_EQ(made.result, 1) << info.label;
    CQVEntityRef<CQVAgent> holder;
    EXPECT_EQ(InputRegistry()->FindById(&holder, made.paramId, nullptr, kPatienceMs), 1);
    if (holder) Hold(info.request, info.device, holder.Get());
    return holder;
  }

  // The agents registered in the core's registry of input agents.
  std::vector<CQVEntityRef<CQVAgent>> Registered() {
    std::vector<CQVEntityRef<CQVAgent>> out;
    SQVEntityRegistry* r = InputRegistry();
    const CQVHold hold(r->lock, 0, kPatienceMs);
    EXPECT_TRUE(hold.Held());
    for (CQVEntity* e = r->list.first; e != nullptr; e = e->next) {
      out.emplace_back(static_cast<CQVAgent*>(e));
    }
    return out;
  }
  CQVEntityRef<CQVAgent> RegisteredById(int32_t id) {
    for (auto& a : Registered()) {
      if (a->id == id) return a;
    }
    return {};
  }

  // A copy of the creator's input link entry for that agent id (agent id -1
  // when there is none), read on the creator's thread.
  static SQVLinkEntry LinkOf(QVTestScheduler* s, int32_t agentId) {
    SQVLinkEntry copy;
    s->Call([&](QVTestScheduler& self) {
      const int64_t i = self.links.FindInputIndex(agentId);
      if (i >= 0) copy = self.links.inputs[static_cast<uint64_t>(i)];
      return 0;
    });
    return copy;
  }
  static uint64_t LinkCount(QVTestScheduler* s) {
    uint64_t n = 0;
    s->Call([&](QVTestScheduler& self) {
      n = self.links.inputs.count;
      return 0;
    });
    return n;
  }

  // A subscription of the creator to "MANAGE_RESOURCE"; it wants no
  // notifications.
  CQVIO_Subscribe* Subscribe(bool open = true) {
    CQVIO_Subscribe* sub = nullptr;
    creator_->Call([&](QVTestScheduler& self) {
      SQVSubscribeOptions o;
      int32_t e = 0;
      EXPECT_EQ(self.subscriptions.Subscribe(resources_.Get(), &o, 0, &e, &sub), 1) << e;
      if (open && sub != nullptr) {
        EXPECT_EQ(sub->Open(&e), 1) << e;
      }
      return 0;
    });
    return sub;
  }

  std::shared_ptr<QVInputKnobs> knobs_;
  CQVEntityRef<QVTestScheduler> creator_;
  CQVEntityRef<QVTestScheduler> other_;
  CQVEntityRef<QVTestActiveAgent> resourceOwner_;
  CQVEntityRef<CQVDS_LimitedResources> resources_;
};

// ---------------------------------------------------------------------------
// New agents

TEST_F(QVSchedulerAgentInputsTest, EveryMemberNamesRegistersLinksAndActivatesANewAgent) {
  struct Case {
    QVMember member;
    // Share flag set on a free device, or clear while another agent holds
    // the device (no query then, so no sharing).
    bool share;
    bool deviceHeld;
  };
  const Case cases[] = {
      {QVMember::kGUITransceiver, false, false}, {QVMember::kDshCamera, false, true},
      {QVMember::kDshCamera, true, false},       {QVMember::kCanonCamera, false, true},
      {QVMember::kCanonCamera, true, false},     {QVMember::kNdiCamera, true, false},
      {QVMember::kImgDisplay, false, true},      {QVMember::kImgDisplay, true, false},
      {QVMember::kDxDisplay, false, true},       {QVMember::kDxDisplay, true, false},
      {QVMember::kDeltaDisplay, false, true},    {QVMember::kDeltaDisplay, true, false},
      {QVMember::kDesktopGrab, false, true},     {QVMember::kDesktopGrab, true, false},
      {QVMember::kFileLoader, false, false},
  };
  for (const Case& c : cases) {
    const QVMemberInfo& info = Info(c.member);
    SCOPED_TRACE(std::string(info.label) + (c.share ? ", sharing a free device" : ", not sharing"));
    CQVEntityRef<CQVAgent> holder;
    if (c.deviceHeld) holder = MakeHolder(c.member);
    const int constructedBefore = knobs_->constructed.load();
    const QVOutcome o = CreateIn(creator_.Get(), {.member = c.member,
                                                  .share = c.share,
                                                  .device = info.device,
                                                  .source = resources_.Get(),
                                                  .name = NameFor(c.member)});
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(knobs_->constructed.load(), constructedBefore + 1) << "a new agent";
    if (info.errorOut) {
      EXPECT_EQ(o.error, kQVErrNone);
    }
    const CQVEntityRef<CQVAgent> made = RegisteredById(o.paramId);
    ASSERT_TRUE(made) << "registered in the core's registry of input agents";
    EXPECT_NE(made.Get(), holder.Get());
    const std::string base = info.typeName != nullptr ? info.typeName : "IA_GUICTRL_TEST";
    EXPECT_EQ(std::string(made->name), base + "_" + std::to_string(o.paramId));
    EXPECT_EQ(made->typeCode, info.typeCode);
    EXPECT_EQ(made->LifeState(), 2);
    EXPECT_TRUE(made->ThreadAlive());
    EXPECT_EQ(made->GetOwner(kPatienceMs), creator_.Get());
    if (c.member == QVMember::kGUITransceiver) {
      EXPECT_EQ(o.agent.Get(), made.Get());
    } else {
      EXPECT_EQ(o.id, made->id);
    }
    if (info.activated) {
      EXPECT_EQ(made->Activation(), 2);
    } else {
      EXPECT_TRUE(QVEventually([&] { return made->Activation() == 1; })) << "running, never activated";
    }
    const SQVLinkEntry entry = LinkOf(creator_.Get(), made->id);
    EXPECT_EQ(entry.agent, made.Get());
    EXPECT_EQ(entry.ownerFlag, 1);
    EXPECT_EQ(entry.resourceIndex, info.device) << "the device index (-1 without device)";
    if (holder) {
      EXPECT_EQ(LinkOf(creator_.Get(), holder->id).agentId, -1) << "the holder is left alone";
      Unhold(c.member, holder.Get());
    }
  }
}

TEST_F(QVSchedulerAgentInputsTest, FileLoaderWithoutParameterFails) {
  const int constructedBefore = knobs_->constructed.load();
  const QVOutcome o = CreateIn(creator_.Get(), {.member = QVMember::kFileLoader, .nullParam = true});
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.id, -1);
  EXPECT_EQ(knobs_->constructed.load(), constructedBefore);
  EXPECT_TRUE(Registered().empty());
}

// ---------------------------------------------------------------------------
// Sharing a held device

TEST_F(QVSchedulerAgentInputsTest, AHeldDeviceIsLinkedInsteadOfCreatingASecondAgent) {
  struct Case {
    QVMember member;
    bool throughSubscription;
  };
  const Case cases[] = {
      {QVMember::kDshCamera, false},    {QVMember::kDshCamera, true},    {QVMember::kCanonCamera, false},
      {QVMember::kNdiCamera, true},     {QVMember::kDxDisplay, false},   {QVMember::kDxDisplay, true},
      {QVMember::kDeltaDisplay, false}, {QVMember::kDesktopGrab, false},
  };
  CQVIO_Subscribe* const subscription = Subscribe();
  ASSERT_NE(subscription, nullptr);
  for (const Case& c : cases) {
    const QVMemberInfo& info = Info(c.member);
    SCOPED_TRACE(std::string(info.label) + (c.throughSubscription ? " through a subscription" : ""));
    const CQVEntityRef<CQVAgent> holder = MakeHolder(c.member);
    ASSERT_TRUE(holder);
    const size_t registeredBefore = Registered().size();
    const int constructedBefore = knobs_->constructed.load();
    CQVEntity* const source = c.throughSubscription ? static_cast<CQVEntity*>(subscription)
                                                    : static_cast<CQVEntity*>(resources_.Get());
    const QVOutcome o = CreateIn(
        creator_.Get(), {.member = c.member, .share = true, .device = info.device, .source = source});
    // The holder belongs to the other scheduler agent: no control, so 0 for
    // every member.
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.id, holder->id);
    if (info.errorOut) {
      EXPECT_EQ(o.error, kQVErrNone);
    }
    EXPECT_EQ(knobs_->constructed.load(), constructedBefore) << "no second agent";
    EXPECT_EQ(Registered().size(), registeredBefore);
    const SQVLinkEntry entry = LinkOf(creator_.Get(), holder->id);
    EXPECT_EQ(entry.agent, holder.Get());
    EXPECT_EQ(entry.ownerFlag, 0);
    EXPECT_EQ(entry.resourceIndex, info.device);
    EXPECT_EQ(holder->GetOwner(kPatienceMs), other_.Get()) << "its life and control are unchanged";
    Unhold(c.member, holder.Get());
  }
}

TEST_F(QVSchedulerAgentInputsTest, OnlyDisplaysTellWhetherTheCreatorControlsTheSharedHolder) {
  struct Case {
    QVMember member;
    // What sharing a device whose holder the creator controls returns.
    int result;
  };
  const Case cases[] = {{QVMember::kDxDisplay, 1},
                        {QVMember::kDeltaDisplay, 1},
                        {QVMember::kDshCamera, 0},
                        {QVMember::kCanonCamera, 0},
                        {QVMember::kDesktopGrab, 0}};
  for (const Case& c : cases) {
    const QVMemberInfo& info = Info(c.member);
    SCOPED_TRACE(info.label);
    const QVOutcome first = CreateIn(creator_.Get(), {.member = c.member, .device = info.device});
    ASSERT_EQ(first.result, 1);
    const CQVEntityRef<CQVAgent> held = RegisteredById(first.id);
    ASSERT_TRUE(held);
    Hold(info.request, info.device, held.Get());
    const uint64_t links = LinkCount(creator_.Get());
    const int constructedBefore = knobs_->constructed.load();
    const QVOutcome again =
        CreateIn(creator_.Get(),
                 {.member = c.member, .share = true, .device = info.device, .source = resources_.Get()});
    EXPECT_EQ(again.result, c.result);
    EXPECT_EQ(again.id, held->id);
    if (info.errorOut) {
      EXPECT_EQ(again.error, kQVErrNone);
    }
    EXPECT_EQ(knobs_->constructed.load(), constructedBefore);
    EXPECT_EQ(LinkCount(creator_.Get()), links) << "an agent already linked is not linked twice";
    EXPECT_EQ(LinkOf(creator_.Get(), held->id).ownerFlag, 1);
    Unhold(c.member, held.Get());
  }
}

TEST_F(QVSchedulerAgentInputsTest, AHeldDisplayIsRefusedWhenTheHolderIsNotWanted) {
  struct Case {
    QVMember member;
    int32_t holderWanted;
  };
  const Case cases[] = {{QVMember::kImgDisplay, 1}, {QVMember::kDxDisplay, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Info(c.member).label);
    const CQVEntityRef<CQVAgent> holder = MakeHolder(c.member);
    ASSERT_TRUE(holder);
    const size_t registeredBefore = Registered().size();
    const int constructedBefore = knobs_->constructed.load();
    const QVOutcome o = CreateIn(creator_.Get(), {.member = c.member,
                                                  .share = true,
                                                  .device = kDisplay,
                                                  .source = resources_.Get(),
                                                  .holderWanted = c.holderWanted});
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.id, -1);
    if (Info(c.member).errorOut) {
      EXPECT_EQ(o.error, kQVErrRegisterEntity);
    }
    EXPECT_EQ(knobs_->constructed.load(), constructedBefore);
    EXPECT_EQ(Registered().size(), registeredBefore);
    EXPECT_EQ(LinkOf(creator_.Get(), holder->id).agentId, -1);
    Unhold(c.member, holder.Get());
  }
}

// The data set names its holder by a plain pointer; one that has left the
// registry (or been replaced there) is never linked.
TEST_F(QVSchedulerAgentInputsTest, AHolderNoLongerRegisteredIsNotLinked) {
  const QVMemberInfo& info = Info(QVMember::kDxDisplay);
  const CQVEntityRef<CQVAgent> holder = MakeHolder(QVMember::kDxDisplay);
  ASSERT_TRUE(holder);
  ASSERT_EQ(InputRegistry()->Unregister(holder.Get(), nullptr, kPatienceMs), 1);
  const int constructedBefore = knobs_->constructed.load();
  const QVOutcome o = CreateIn(
      creator_.Get(),
      {.member = QVMember::kDxDisplay, .share = true, .device = info.device, .source = resources_.Get()});
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.error, kQVErrRegisterEntity);
  EXPECT_EQ(knobs_->constructed.load(), constructedBefore);
  EXPECT_EQ(LinkCount(creator_.Get()), 0u);
  Unhold(QVMember::kDxDisplay, holder.Get());
}

TEST_F(QVSchedulerAgentInputsTest, AFailedDeviceCheckMakesNoAgent) {
  auto notCreated = QVNewEntity<CQVDS_LimitedResources>();
  CQVIO_Subscribe* const closed = Subscribe(/*open=*/false);
  ASSERT_NE(closed, nullptr);
  struct Case {
    const char* what;
    QVCreation creation;
    // -100: the member has no error out.
    int32_t error;
  };
  const Case cases[] = {
      {"share flag without source", {.member = QVMember::kDxDisplay, .share = true, .device = kDisplay}, 5},
      {"camera share flag without source",
       {.member = QVMember::kDshCamera, .share = true, .device = kCamera},
       5},
      {"camera share flag without device",
       {.member = QVMember::kDshCamera, .share = true, .device = -1, .source = resources_.Get()},
       5},
      {"no parameter", {.member = QVMember::kDxDisplay, .nullParam = true}, 5},
      {"source is an agent",
       {.member = QVMember::kDxDisplay, .share = true, .device = kDisplay, .source = other_.Get()},
       13},
      {"resource data set not created",
       {.member = QVMember::kDxDisplay, .share = true, .device = kDisplay, .source = notCreated.Get()},
       18},
      {"display not in the data set",
       {.member = QVMember::kDxDisplay, .share = true, .device = 9, .source = resources_.Get()},
       49},
      {"subscription not open",
       {.member = QVMember::kDshCamera, .share = true, .device = kCamera, .source = closed},
       49},
      {"camera share flag without source (no error out)",
       {.member = QVMember::kCanonCamera, .share = true, .device = kCamera},
       -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int constructedBefore = knobs_->constructed.load();
    const QVOutcome o = CreateIn(creator_.Get(), c.creation);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.id, -1);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(knobs_->constructed.load(), constructedBefore);
  }
  EXPECT_TRUE(Registered().empty());
  EXPECT_EQ(LinkCount(creator_.Get()), 0u);
}

// ---------------------------------------------------------------------------
// Names

TEST_F(QVSchedulerAgentInputsTest, AnExplicitDisplayNameIsUsedAsIsAndRegisteredOnce) {
  const QVOutcome first = CreateIn(
      creator_.Get(), {.member = QVMember::kDxDisplay, .device = kDisplay, .name = "STD_RTT_DISPLAY"});
  ASSERT_EQ(first.result, 1);
  const CQVEntityRef<CQVAgent> made = RegisteredById(first.id);
  ASSERT_TRUE(made);
  EXPECT_STREQ(made->name, "STD_RTT_DISPLAY");
  const int deletedBefore = knobs_->deleted.load();
  const QVOutcome second =
      CreateIn(other_.Get(), {.member = QVMember::kDxDisplay, .device = kDisplay, .name = "STD_RTT_DISPLAY"});
  EXPECT_EQ(second.result, -1);
  EXPECT_EQ(second.error, kQVErrAgentRevoke) << "the name is registered already";
  EXPECT_EQ(second.id, -1);
  EXPECT_NE(second.paramId, first.paramId) << "an instance number is drawn every time";
  EXPECT_EQ(Registered().size(), 1u);
  EXPECT_EQ(LinkCount(other_.Get()), 0u);
  EXPECT_TRUE(QVEventually([&] { return knobs_->deleted.load() == deletedBefore + 1; }))
      << "the second is deleted";
  EXPECT_TRUE(made->ThreadAlive()) << "the first is untouched";
}

TEST_F(QVSchedulerAgentInputsTest, NamesThatDoNotFitAreRefusedBeforeCreateRuns) {
  const std::string fits(71, 'N');
  const std::string tooLong(72, 'N');
  // Fits alone, but not with "_<instance number>".
  const std::string noRoomForSuffix(70, 'T');
  struct Case {
    const char* what;
    QVMember member;
    const char* name;
    int result;
  };
  const Case cases[] = {
      {"display name of 71 characters", QVMember::kDxDisplay, fits.c_str(), 1},
      {"display name of 72 characters", QVMember::kDxDisplay, tooLong.c_str(), -1},
      {"transceiver name of 72 characters", QVMember::kGUITransceiver, tooLong.c_str(), -1},
      {"transceiver name without room for its suffix", QVMember::kGUITransceiver, noRoomForSuffix.c_str(),
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int createsBefore = knobs_->creates.load();
    const size_t registeredBefore = Registered().size();
    const QVOutcome o = CreateIn(creator_.Get(), {.member = c.member, .device = kDisplay, .name = c.name});
    EXPECT_EQ(o.result, c.result);
    if (c.result == 1) {
      EXPECT_EQ(o.error, kQVErrNone);
      const CQVEntityRef<CQVAgent> made = RegisteredById(o.id);
      ASSERT_TRUE(made);
      EXPECT_EQ(std::string(made->name), fits);
    } else {
      EXPECT_EQ(o.error, kQVErrParamMismatch);
      EXPECT_EQ(knobs_->creates.load(), createsBefore) << "Create never ran";
      EXPECT_EQ(Registered().size(), registeredBefore);
    }
  }
}

// ---------------------------------------------------------------------------
// Failures after the device check

TEST_F(QVSchedulerAgentInputsTest, AnActivationNotAnsweredWith1LeavesTheAgentRegisteredAndLinked) {
  knobs_->activateResult = -1;
  for (const QVMemberInfo& info : kMembers) {
    if (!info.activated) continue;
    SCOPED_TRACE(info.label);
    const QVOutcome o = CreateIn(
        creator_.Get(), {.member = info.member, .device = info.device, .name = NameFor(info.member)});
    EXPECT_EQ(o.result, -1);
    if (info.errorOut) {
      EXPECT_EQ(o.error, kQVErrAgentActivation);
    }
    EXPECT_FALSE(o.agent) << "no agent handed out";
    if (info.member != QVMember::kGUITransceiver) {
      EXPECT_EQ(o.id, -1);
    }
    // The transceiver's instance number is not handed out: it is the newest
    // registered agent.
    CQVEntityRef<CQVAgent> made;
    for (auto& a : Registered()) {
      if (a->typeCode == info.typeCode && (!made || a->id > made->id)) made = a;
    }
    ASSERT_TRUE(made);
    if (info.member != QVMember::kGUITransceiver) {
      EXPECT_EQ(made->id, o.paramId);
    }
    EXPECT_TRUE(made->ThreadAlive());
    EXPECT_NE(made->Activation(), 2);
    EXPECT_EQ(LinkOf(creator_.Get(), made->id).agent, made.Get());
  }
}

TEST_F(QVSchedulerAgentInputsTest, ACreateRefusalReportsTheAgentsErrorAndLeavesNothing) {
  knobs_->createError = 3;
  for (const QVMemberInfo& info : kMembers) {
    SCOPED_TRACE(info.label);
    const int deletedBefore = knobs_->deleted.load();
    const QVOutcome o = CreateIn(
        creator_.Get(), {.member = info.member, .device = info.device, .name = NameFor(info.member)});
    EXPECT_EQ(o.result, -1);
    if (info.errorOut) {
      EXPECT_EQ(o.error, kQVErrWrongParamContainer) << "the parameter's error";
    }
    EXPECT_EQ(knobs_->deleted.load(), deletedBefore + 1) << "the agent object is deleted";
  }
  EXPECT_TRUE(Registered().empty());
  EXPECT_EQ(LinkCount(creator_.Get()), 0u);
}

TEST_F(QVSchedulerAgentInputsTest, ACreationWithoutRegisteredClassFailsCleanly) {
  QVSetInputAgentClass(kQVTypeDxDisplay, nullptr);
  const QVOutcome o = CreateIn(creator_.Get(), {.member = QVMember::kDxDisplay, .device = kDisplay});
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.error, kQVErrCreateAgent);
  EXPECT_TRUE(Registered().empty());
  EXPECT_EQ(QVSetInputAgentClass(3, [] { return CQVEntityRef<CQVAgent>(); }), 0)
      << "not a class created here";
}

TEST_F(QVSchedulerAgentInputsTest, RegistryAndNameFailuresAreReported) {
  struct Case {
    const char* what;
    QVMember member;
    const char* name;
    bool registryReady;
    int32_t error;
  };
  const Case cases[] = {
      {"transceiver, registry not ready", QVMember::kGUITransceiver, "IA_GUICTRL_X", false, 12},
      {"transceiver without name", QVMember::kGUITransceiver, nullptr, true, 5},
      {"transceiver with empty name", QVMember::kGUITransceiver, "", true, 5},
      {"display, registry not ready", QVMember::kDxDisplay, nullptr, false, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int constructedBefore = knobs_->constructed.load();
    const int deletedBefore = knobs_->deleted.load();
    if (!c.registryReady) QVSetCoreServices(std::make_shared<QVUnreadyInputsServices>(services_));
    const QVOutcome o = CreateIn(creator_.Get(), {.member = c.member, .device = kDisplay, .name = c.name});
    QVSetCoreServices(services_);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, c.error);
    // Whatever was constructed is deleted again.
    EXPECT_EQ(knobs_->constructed.load() - constructedBefore, knobs_->deleted.load() - deletedBefore);
  }
  EXPECT_TRUE(Registered().empty());
  EXPECT_EQ(LinkCount(creator_.Get()), 0u);
}

// ---------------------------------------------------------------------------
// GUI transceivers

TEST_F(QVSchedulerAgentInputsTest, ATransceiverRegisteredUnderExactlyTheNameIsReplaced) {
  const auto older = MakeCreatedTransceiver("IA_GUICTRL_TEST", other_.Get());
  int32_t e = -1;
  ASSERT_EQ(Link(other_.Get(), older.Get(), 0, &e), 1) << e;
  ASSERT_TRUE(older->ThreadAlive());

  const QVOutcome first =
      CreateIn(creator_.Get(), {.member = QVMember::kGUITransceiver, .name = "IA_GUICTRL_TEST"});
  ASSERT_EQ(first.result, 1);
  EXPECT_EQ(first.error, kQVErrNone) << "an older transceiver was replaced";
  EXPECT_FALSE(older->ThreadAlive());
  EXPECT_EQ(older->LifeState(), 0) << "stopped and deleted";
  EXPECT_EQ(std::string(first.agent->name), "IA_GUICTRL_TEST_" + std::to_string(first.agent->id));

  // Its own name carries the instance number: the plain name finds nothing
  // and a second one is made beside it.
  const QVOutcome second =
      CreateIn(creator_.Get(), {.member = QVMember::kGUITransceiver, .name = "IA_GUICTRL_TEST"});
  ASSERT_EQ(second.result, 1);
  EXPECT_EQ(second.error, kQVErrNone) << "not found (22) is overwritten by the success";
  EXPECT_TRUE(first.agent->ThreadAlive());
  std::vector<CQVAgent*> listed;
  for (auto& a : Registered()) listed.push_back(a.Get());
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_NE(std::find(listed.begin(), listed.end(), first.agent.Get()), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), second.agent.Get()), listed.end());
  EXPECT_EQ(first.agent->kind, CQVAgent::kKindInput);
  EXPECT_EQ(first.agent->typeCode, kQVTypeGUITransceiver);
}

// ---------------------------------------------------------------------------
// Type names

TEST(QVAgentTypeNamesTest, EveryCodeHasItsTypeNameAndTheTransceiverNone) {
  struct Case {
    int32_t code;
    const char* name;
  };
  const Case cases[] = {{1, "IA_OS_INFO"},
                        {2, "IA_IMG_DISP"},
                        {4, "DX_Projektor"},
                        {5, "DELTA_Projektor"},
                        {6, "IA_DSH_CAM"},
                        {7, "IA_CANON_CAM"},
                        {8, "IA_NDI_CAM"},
                        {9, nullptr},
                        {10, "IA_IMG_DESKGRAB"},
                        {11, "IA_FILE_LOADER"},
                        {14, "IDLE"},
                        {17, "SA_GUIService"},
                        {26, nullptr},
                        {34, "SA_CAMBASEDCALIB"},
                        {47, "PA_MEASURE_RCC"},
                        {52, "PA_QVCORR_SC"},
                        {54, "PA_MANAGEDS_IDLE"},
                        {59, "PA_GEOMCORRDATASRCSEL_MC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const char* name = QVAgentTypeName(c.code);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    }
  }
  // Names fit an entity's name with room for "_<instance number>"; kinds
  // follow the code ranges.
  for (const SQVAgentTypeName& row : QVAgentTypeNames()) {
    EXPECT_LT(std::strlen(row.name), 40u) << row.name;
    EXPECT_EQ(row.kind == 1, QVIsSchedulerAgentType(row.typeCode)) << row.name;
    EXPECT_EQ(row.kind == 2, row.typeCode >= 37) << row.name;
  }
}

}  // namespace
