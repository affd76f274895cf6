// The local database's reading of request bodies on hand-made bodies, well-formed and not.
#include "formats/request_body_reader.h"

#include <gtest/gtest.h>

#include "formats/request_body.h"
#include "testing/request_body_bytes.h"

using formats::LocalRequestBody;
using formats::ReadLocalRequestBody;

namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

TEST(LocalRequestBody, ReadsControlParametersAndImages) {
  const std::string image =
      "\xFFG0000000003\xFF"
      "abc";
  const std::string body = requesttest::Body("Save(I:A=ds)", "a=1,b=2", {image, image});
  LocalRequestBody request;
  ASSERT_TRUE(ReadLocalRequestBody(Bytes(body), &request));
  EXPECT_EQ(request.control, "Save(I:A=ds)\r");
  EXPECT_EQ(request.parameters, "a=1,b=2\r");  // the value's length counts the closing CR
  ASSERT_TRUE(request.has_images);
  EXPECT_EQ(request.image_count, 2);
  EXPECT_EQ(std::string(request.images.begin(), request.images.begin() + 32), image + image);

  // Without a LF the whole value is the control text; a LF at its start stays in it.
  ASSERT_TRUE(ReadLocalRequestBody(Bytes(requesttest::Body("S(O:A=b)", "", {})), &request));
  EXPECT_EQ(request.control, "S(O:A=b)\r");
  EXPECT_EQ(request.parameters, "");
  EXPECT_FALSE(request.has_images);  // an envelope without images carries no table
  ASSERT_TRUE(ReadLocalRequestBody(Bytes(requesttest::Body("\nS()", "", {})), &request));
  EXPECT_EQ(request.control, "\nS()\r");
}

TEST(LocalRequestBody, RefusesBodiesOfAnotherShapeOrWithLyingLengths) {
  const std::string good = requesttest::Body("S(I:A=b)", "", {"\xFFG0000000000\xFF"});
  const size_t control_length = good.find('\xFF') + 1;
  const size_t dataset_length = good.find('\xFF', good.find("dataset")) + 1;
  auto patched = [&](size_t at, std::string_view bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"empty", ""},
      {"first line not the delimiter", "x" + good},
      {"no name", good.substr(0, 60)},
      {"first part not control", patched(good.find("control"), "contro_")},
      {"control length zero", patched(control_length, "0000000000")},
      {"control length past the end", patched(control_length, "0000099999")},
      {"control length not digits", patched(control_length, "00000x0010")},
      {"no second delimiter", good.substr(0, good.find("--", 10))},
      {"compressed dataset part", requesttest::Body("S(I:A=b)", "", {}, "compressdataset")},
      {"dataset length past the end", patched(dataset_length, "0000099999")},
      {"no envelope", patched(dataset_length + 11, "X")},
      {"envelope header past the end", patched(dataset_length + 12, "0000099999")},
      {"image count not digits", patched(dataset_length + 34, "000000000x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalRequestBody request;
    EXPECT_FALSE(ReadLocalRequestBody(Bytes(c.body), &request));
  }
}

// The control searches the body rather than reading it part by part: what follows the dataset
// part (a closing delimiter, the NUL the caller adds, or nothing) does not matter, and part
// names need only begin with "control" and "dataset".
TEST(LocalRequestBody, SearchesThePartsAndIgnoresWhatFollowsThem) {
  const std::string good = requesttest::Body("S(I:A=b)", "", {});
  const std::string closing = "--" + std::string(requesttest::kBoundary) + "--\r\n";
  ASSERT_NE(good.rfind(closing), std::string::npos);
  const std::string open = good.substr(0, good.rfind(closing));
  std::string renamed = good;
  renamed.replace(renamed.find("\"control\""), 9, "\"controls\"");
  for (const std::string& body : {good + std::string(1, '\0'), good + "x", open, renamed}) {
    LocalRequestBody request;
    ASSERT_TRUE(ReadLocalRequestBody(Bytes(body), &request));
    EXPECT_EQ(request.control, "S(I:A=b)\r");
  }
}

TEST(LocalRequestBody, ReadsWhatTheTransactionControlsWriterWrites) {
  const std::string image =
      "\xFFG0000000003\xFF"
      "abc";
  for (bool standard_cd : {true, false}) {
    SCOPED_TRACE(standard_cd);
    formats::CMultipartRequest writer(formats::BodyLayout::kFixed);
    ASSERT_TRUE(writer.AddPart("control", "Save(I:A=ds)\r\na=1", standard_cd));
    ASSERT_TRUE(writer.AddPart("dataset", requesttest::Envelope({image}), standard_cd));
    writer.Close();
    LocalRequestBody request;
    ASSERT_TRUE(ReadLocalRequestBody(writer.Bytes(), &request));
    EXPECT_EQ(request.control, "Save(I:A=ds)\r");
    EXPECT_EQ(request.parameters, "a=1\r");
    ASSERT_TRUE(request.has_images);
    EXPECT_EQ(request.image_count, 1);
    EXPECT_EQ(std::string(request.images.begin(), request.images.begin() + 16), image);
  }
}
