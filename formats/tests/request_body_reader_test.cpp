// The request body reader: bodies the writer made read back part by part in both layouts, and
// each kind of departure from the layout is refused with its reason.
#include "formats/request_body_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using formats::BodyLayout;
using formats::CMultipartRequest;

std::span<const uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
std::string Text(std::span<const uint8_t> v) { return std::string(v.begin(), v.end()); }

TEST(RequestBodyReader, ReadsWhatTheWriterWrote) {
  const std::string binary = "x\r\n--lantern27&pebbles&orchids&walrus&maple&19990715--\r\n\xFF";
  for (BodyLayout layout : {BodyLayout::kCounted, BodyLayout::kFixed}) {
    CMultipartRequest body(layout);
    body.AddPart("control", "SVC(I:a=ds)", true);
    body.AddPart("dataset", binary, false);
    body.AddPart("none", nullptr, 0, true);
    body.Close();
    std::string error;
    const auto read = formats::ReadRequestBody(body.Bytes(), layout, &error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->parts.size(), 3u);
    EXPECT_EQ(read->parts[0].name, "control");
    EXPECT_TRUE(read->parts[0].standard_cd);
    EXPECT_EQ(Text(read->parts[0].value), "SVC(I:a=ds)");
    EXPECT_FALSE(read->parts[1].standard_cd);
    EXPECT_EQ(Text(read->Find("dataset")->value), binary);
    EXPECT_TRUE(read->parts[2].value.empty());
    EXPECT_EQ(read->parts[2].is_null, layout == BodyLayout::kFixed);
    EXPECT_EQ(read->Find("other"), nullptr);
  }
  std::string error;
  const std::string closing = "--lantern27&pebbles&orchids&walrus&maple&19990715--\r\n";
  const auto empty = formats::ReadRequestBody(Span(closing), BodyLayout::kFixed, &error);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->parts.empty());
}

TEST(RequestBodyReader, RefusesDepartures) {
  const std::string delimiter = "--lantern27&pebbles&orchids&walrus&maple&19990715";
  const std::string head = delimiter + "\r\nContent-Disposition: form-data;name=\"p\"\r\n\r\n";
  const std::string closing = delimiter + "--\r\n";
  struct Case {
    std::string body;
    BodyLayout layout;
    std::string reason;
  };
  const Case cases[] = {
      {"", BodyLayout::kCounted, "no delimiter"},
      {closing + "x", BodyLayout::kCounted, "bytes after the closing delimiter"},
      {head +
           "\xFF"
           "5\xFF"
           "abc\r\n" +
           closing,
       BodyLayout::kCounted, "no line end after the value"},
      {head + "\xFF"
              "99\xFF"
              "abc",
       BodyLayout::kCounted, "value shorter than its length"},
      {head + "\xFF"
              "013\xFF",
       BodyLayout::kFixed, "length text not ten digits"},
      {head + "\xFF"
              "12345678901\xFF",
       BodyLayout::kCounted, "bad length text"},
      {head + "\xFF"
              "9999999999\xFF",
       BodyLayout::kCounted, "length beyond the largest value"},
      {head + "\xFF"
              "1a\xFF",
       BodyLayout::kCounted, "bad length text"},
      {head + "\xFF"
              "03\xFF",
       BodyLayout::kCounted, "bad length text"},
      {head + "\xFF\xFF", BodyLayout::kCounted, "empty length text"},
      {head + "3\xFF", BodyLayout::kCounted, "no length block"},
      {delimiter + "\r\nContent-Disposition: form-data;name=\"\"\r\n\r\n", BodyLayout::kCounted,
       "bad part name"},
      {delimiter + "\r\nContent-Disposition: form-data;name=\"" + std::string(300, 'n') + "\"",
       BodyLayout::kCounted, "bad part name"},
      {delimiter + "\r\nContent-Disposition: form-data=name=\"p\"", BodyLayout::kCounted,
       "no disposition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string error;
    EXPECT_FALSE(formats::ReadRequestBody(Span(c.body), c.layout, &error));
    EXPECT_EQ(error, c.reason);
  }
  // At most kMaxRequestParts parts.
  CMultipartRequest many(BodyLayout::kCounted);
  for (size_t i = 0; i <= formats::kMaxRequestParts; ++i) many.AddPart("p", "", true);
  many.Close();
  std::string error;
  EXPECT_FALSE(formats::ReadRequestBody(many.Bytes(), BodyLayout::kCounted, &error));
  EXPECT_EQ(error, "too many parts");
}

}  // namespace
