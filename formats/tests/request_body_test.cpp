// The transaction request body: parts in both length layouts and both disposition forms as
// golden bytes, null and empty values, the closing-only body, and every body read back by the
// independent Python reader.
#include "formats/request_body.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/request_body_check.h"

namespace {

using formats::BodyLayout;
using formats::CMultipartRequest;

const std::string kDelimiter = "--lantern27&pebbles&orchids&walrus&maple&19990715\r\n";
const std::string kClosing = "--lantern27&pebbles&orchids&walrus&maple&19990715--\r\n";

std::string Text(const CMultipartRequest& body) {
  return std::string(body.Bytes().begin(), body.Bytes().end());
}

TEST(RequestBody, HelloWorldPartInBothLayouts) {
  for (BodyLayout layout : {BodyLayout::kCounted, BodyLayout::kFixed}) {
    CMultipartRequest body(layout);
    ASSERT_TRUE(body.AddPart("control", "HELLO,WORLD!", true));
    const std::string length = layout == BodyLayout::kCounted ? "12" : "0000000013";
    EXPECT_EQ(Text(body), kDelimiter + "Content-Disposition: form-data;name=\"control\"\r\n\r\n" +
                              "\xFF" + length + "\xFF" + "HELLO,WORLD!\r\n");
    body.Close();
    const int l = static_cast<int>(layout);
    EXPECT_EQ(testkit::ReadRequestBodyWithPython(body.Bytes(), l),
              "part control standard=1 null=" + std::string(l ? "0" : "-") +
                  " length=12 hex=48454c4c4f2c574f524c4421\nclosed\n");
  }
}

TEST(RequestBody, DatasetPartOf300BytesWithTheColonForm) {
  std::string value(300, '\0');
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i * 7);
  for (BodyLayout layout : {BodyLayout::kCounted, BodyLayout::kFixed}) {
    CMultipartRequest body(layout);
    ASSERT_TRUE(body.AddPart("dataset", value, false));
    const std::string length = layout == BodyLayout::kCounted ? "300" : "0000000301";
    const std::string expected = kDelimiter +
                                 "Content-Disposition: form-data:name=\"dataset\"\r\n\r\n\xFF" +
                                 length + "\xFF" + value + "\r\n";
    EXPECT_EQ(Text(body), expected);
    EXPECT_EQ(body.Length(), layout == BodyLayout::kCounted ? 407u : 414u);
  }
}

TEST(RequestBody, NullEmptyNamelessAndClosingOnly) {
  struct Case {
    BodyLayout layout;
    bool null_value;
    std::string length_text;
  };
  const Case cases[] = {{BodyLayout::kCounted, true, "0"},
                        {BodyLayout::kCounted, false, "0"},
                        {BodyLayout::kFixed, true, "0000000000"},
                        {BodyLayout::kFixed, false, "0000000001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length_text + (c.null_value ? " null" : " empty"));
    CMultipartRequest body(c.layout);
    const uint8_t none = 0;
    ASSERT_TRUE(body.AddPart("p", c.null_value ? nullptr : &none, 0, true));
    EXPECT_EQ(Text(body), kDelimiter + "Content-Disposition: form-data;name=\"p\"\r\n\r\n\xFF" +
                              c.length_text + "\xFF\r\n");
    body.Close();
    const std::string null = c.layout == BodyLayout::kCounted ? "-" : c.null_value ? "1" : "0";
    EXPECT_EQ(testkit::ReadRequestBodyWithPython(body.Bytes(), static_cast<int>(c.layout)),
              "part p standard=1 null=" + null + " length=0 hex=\nclosed\n");
  }
  CMultipartRequest body(BodyLayout::kFixed);
  EXPECT_FALSE(body.AddPart("", "value", true));
  EXPECT_EQ(body.Length(), 0u);
  body.Close();
  EXPECT_EQ(Text(body), kClosing);
  EXPECT_EQ(body.Length(), 53u);
  EXPECT_EQ(testkit::ReadRequestBodyWithPython(body.Bytes(), 1), "closed\n");
}

TEST(RequestBody, ValuesCarryTheBoundaryLineEndsAnd0xFF) {
  const std::string value = "a\r\n" + kClosing + "\xFF\xFF" + kDelimiter;
  for (BodyLayout layout : {BodyLayout::kCounted, BodyLayout::kFixed}) {
    CMultipartRequest body(layout);
    ASSERT_TRUE(body.AddPart("legacy", value, false));
    ASSERT_TRUE(body.AddPart("second", "x", true));
    body.Close();
    const std::string read =
        testkit::ReadRequestBodyWithPython(body.Bytes(), static_cast<int>(layout));
    const std::string hex =
        testkit::HexText({reinterpret_cast<const uint8_t*>(value.data()), value.size()});
    const std::string null = layout == BodyLayout::kCounted ? "-" : "0";
    EXPECT_EQ(read, "part legacy standard=0 null=" + null +
                        " length=" + std::to_string(value.size()) + " hex=" + hex +
                        "\npart second standard=1 null=" + null + " length=1 hex=78\nclosed\n");
  }
}

}  // namespace
