#pragma once
// Record tests bring a written document through the framed form with its
// binary section and read it back, as a file would be saved and loaded.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/xml/Document.h"

struct Loaded {
  platform::xml::Document document;
  SQVXmlBinaryBlockMap map;
};

inline void FrameAndLoad(platform::xml::Document& document, const SQVXmlBinaryWriter& writer, Loaded& out) {
  std::string framed;
  int32_t error = -1;
  ASSERT_EQ(QVBuildFramedXml(framed, document, writer, &error), 1) << error;
  ASSERT_EQ(QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(framed.data()), framed.size(),
                                          out.document, out.map, &error),
            1)
      << error;
}
