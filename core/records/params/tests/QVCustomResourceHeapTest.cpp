// The custom resource list when the core heap cannot give a new entry: the
// list stays as it was.

#include <gtest/gtest.h>

#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVCustomResource.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/records/params/tests/QVHeapFailure.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

TEST(CustomResourceListHeap, AFailedAppendLeavesTheListAsItWas) {
  SQVDeviceDesc device;
  platform::text::CopyText(device.uidStr, u"cam-9");
  SQVCalibSetEntry set;
  set.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibDisplayCompound);
  set.compoundID = 8;

  using Add = int (*)(SQVCustomResourceList&, int32_t*, const SQVDeviceDesc&, const SQVCalibSetEntry&);
  const Add adds[] = {
      [](SQVCustomResourceList& l, int32_t* at, const SQVDeviceDesc& d, const SQVCalibSetEntry&) {
        return l.AddFromDevice(at, &d, kQVCustomResCamera);
      },
      [](SQVCustomResourceList& l, int32_t* at, const SQVDeviceDesc&, const SQVCalibSetEntry& s) {
        return l.AddFromCalibSet(at, &s);
      },
      [](SQVCustomResourceList& l, int32_t* at, const SQVDeviceDesc&, const SQVCalibSetEntry&) {
        return l.AddById(at, 4, kQVCustomResPresenter);
      },
  };
  for (const Add add : adds) {
    SQVCustomResourceList list;
    int32_t at = -1;
    // Five spare slots: fill them so that the next entry needs memory.
    for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(list.AddById(&at, 100 + i, kQVCustomResDisplay), 1);
    ASSERT_EQ(list.entries.capacity, list.entries.count);
    list.bFilled = 0;
    at = 7;
    int rc = 0;
    {
      qv_test::SQVHeapFailureGuard guard(0);
      rc = add(list, &at, device, set);
    }
    ASSERT_TRUE(qv_test::HeapFailureHappened());
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(at, -1);
    EXPECT_EQ(list.entries.count, 5u);
    EXPECT_EQ(list.bFilled, 0);
  }
}

TEST(CustomResourceListHeap, ReadingFailsWhenTheListCannotGrow) {
  platform::xml::Document doc;
  platform::xml::Node n = doc.AppendElement("qelvar").AppendElement("nuvexa");
  for (int i = 0; i < 6; ++i) n.AppendElement("CostumResourceParam");
  SQVCustomResourceList list;
  int rc = 0;
  {
    // The first array of five slots is given; growing past it is not.
    qv_test::SQVHeapFailureGuard guard(1);
    rc = QVReadCostumResourceParamXml(&list, doc.AsNode(), SQVXmlBinaryBlockMap{}, nullptr);
  }
  ASSERT_TRUE(qv_test::HeapFailureHappened());
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(list.entries.count, 5u);
  EXPECT_EQ(list.bFilled, 0);
}

}  // namespace
