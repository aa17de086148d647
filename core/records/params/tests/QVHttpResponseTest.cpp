// The HTTP response record: set-up, reset and clean-up of its plain part and
// byte arrays, and the status and content tables its receiver uses.

#include "core/records/params/QVHttpResponse.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void ExpectEmpty(const SQVHttpResponse& r) {
  EXPECT_EQ(r.bComplete, 0);
  EXPECT_EQ(r.iStatus, 0u);
  EXPECT_EQ(r.iStatusIndex, 0u);
  EXPECT_EQ(r.qContentLength, 0u);
  EXPECT_EQ(r.tContent, 0);
  EXPECT_EQ(r.plainSize, SQVHttpResponse::kPlainSize);
  for (const CQVArrayT<uint8_t>* a : {&r.chunk, &r.head, &r.body, &r.boundary}) {
    EXPECT_EQ(a->buffer, nullptr);
    EXPECT_EQ(a->count, 0u);
    EXPECT_EQ(a->capacity, 0u);
    EXPECT_EQ(a->byteCapacity, 0u);
    EXPECT_EQ(a->elementSize, 1u);
  }
}

// A record as a receive leaves it: every field set, every array holding
// bytes.
void Fill(SQVHttpResponse& r) {
  r.bComplete = 1;
  r.iStatus = 404;
  r.iStatusIndex = 6;
  r.qContentLength = 2;
  r.tContent = kQVHttpContentTextPlain;
  for (CQVArrayT<uint8_t>* a : {&r.chunk, &r.head, &r.body, &r.boundary}) {
    ASSERT_EQ(a->SetCount(3), 1);
    std::memcpy(a->buffer, "ok", 3);
  }
}

TEST(QVHttpResponseTest, InitGivesAnEmptyRecordAndFreesHeldMemory) {
  SQVHttpResponse r;
  ExpectEmpty(r);
  Fill(r);
  EXPECT_EQ(r.Init(), &r);
  ExpectEmpty(r);
}

// Under ASan a second free of any array would be reported.
TEST(QVHttpResponseTest, ReleaseTwiceOrOnAFreshRecordLeavesItEmpty) {
  SQVHttpResponse fresh;
  fresh.Init();
  fresh.Release();
  ExpectEmpty(fresh);

  SQVHttpResponse used;
  Fill(used);
  used.Release();
  ExpectEmpty(used);
  used.Release();
  ExpectEmpty(used);
  // It can be filled again.
  Fill(used);
  EXPECT_EQ(used.body.count, 3u);
}

TEST(QVHttpResponseTest, ResetKeepsTheMemoryForTheNextRequest) {
  SQVHttpResponse r;
  Fill(r);
  const uint8_t* body = r.body.buffer;
  r.Reset();
  EXPECT_EQ(r.bComplete, 0);
  EXPECT_EQ(r.iStatus, 0u);
  EXPECT_EQ(r.qContentLength, 0u);
  EXPECT_EQ(r.tContent, 0);
  EXPECT_EQ(r.plainSize, SQVHttpResponse::kPlainSize);
  for (const CQVArrayT<uint8_t>* a : {&r.chunk, &r.head, &r.body, &r.boundary}) {
    EXPECT_EQ(a->count, 0u);
    EXPECT_NE(a->buffer, nullptr);
    EXPECT_GE(a->capacity, 3u);
  }
  EXPECT_EQ(r.body.buffer, body);
}

TEST(QVHttpResponseTest, StatusTable) {
  const uint32_t table[] = {204, 200, 201, 202, 301, 400, 404, 500, 503};
  for (uint32_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(table[i]);
    EXPECT_EQ(QVHttpStatusIndex(table[i]), i);
    EXPECT_EQ(QVHttpStatusAt(i), table[i]);
  }
  for (uint32_t other : {0u, 100u, 302u, 403u, 502u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(QVHttpStatusIndex(other), kQVHttpStatusOther);
  }
  EXPECT_EQ(QVHttpStatusAt(9), 0u);
}

TEST(QVHttpResponseTest, ContentKindTable) {
  struct Case {
    const char* header;
    int32_t kind;
  };
  const Case cases[] = {
      {"text/plain", 1},
      {"text/plain; charset=utf-8", 1},
      {"Text/HTML", 2},
      {"  text/html  ", 2},
      {"text/json", 3},
      {"application/json", 3},
      {"application/x-www-form-urlencoded", 5},
      {"application/octet-stream", 6},
      {"multipart/form-data; boundary=xyz", 7},
      {"image/png", 8},
      {"IMAGE/jpeg", 8},
      {"image/", 0},
      {"text/csv", 0},
      {"text/plainer", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(QVHttpContentKind(c.header), c.kind);
  }
  for (int32_t kind = 0; kind <= 8; ++kind) EXPECT_EQ(QVHttpContentIsText(kind), kind >= 1 && kind <= 3);
}

}  // namespace
