// The PlexMap reader with the mapping tables' class table: events in order, chunked feeding,
// quotations, comments, positions and the bounds on nesting and carried tokens.
#include "runtime/convert/map_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/convert/map_compiler.h"

namespace {

// Records every event as a short line: kind, sub-kind and texts.
struct Recorder {
  std::vector<std::string> events;
  int stop_at = -1;  // answer 7 at this event index
  int stop_line = 0;
  int stop_column = 0;

  static int Callback(CPlexMapReader* reader, unsigned char, int kind, int sub_kind,
                      std::string_view t1, std::string_view t2, void* user) {
    auto* self = static_cast<Recorder*>(user);
    std::string line = std::to_string(kind) + "." + std::to_string(sub_kind);
    if (!t1.empty() || !t2.empty()) line += " [" + std::string(t1) + "]";
    if (!t2.empty()) line += " [" + std::string(t2) + "]";
    if (kind == kMapEventStatementEnd) return kMapGoOn;  // not recorded: only ";" raises it
    self->events.push_back(line);
    if (static_cast<int>(self->events.size()) - 1 == self->stop_at) {
      self->stop_line = reader->Line();
      self->stop_column = reader->Column();
      reader->SetErrorText("stopped");
      return kMapStop7;
    }
    return kMapGoOn;
  }
};

std::vector<std::string> Read(const std::vector<std::string>& chunks, bool finish = false) {
  Recorder rec;
  auto reader = CPlexMapReader::Create(kPlexMapTableClasses, &Recorder::Callback, &rec);
  for (const std::string& c : chunks) EXPECT_EQ(reader->Feed(c.data(), c.size(), false), 1);
  if (finish) reader->Finish();
  return rec.events;
}

using Events = std::vector<std::string>;

TEST(MapReader, ListWithAndWithoutTrailingCommaGiveTheSameNames) {
  // The last name reaches the compiler through the close event in the first form.
  EXPECT_EQ(Read({"list=(a,b)"}), (Events{"2.1 [list]", "3.0", "1.0 [a]", "4.2 [b] [list]"}));
  EXPECT_EQ(Read({"list=(a,b,)"}),
            (Events{"2.1 [list]", "3.0", "1.0 [a]", "1.0 [b]", "4.2 [] [list]"}));
  EXPECT_EQ(Read({"text=(\"x\")"}), (Events{"2.1 [text]", "3.0", "4.2 [x] [text]"}));
  EXPECT_EQ(Read({"text=(\"x\",)"}), (Events{"2.1 [text]", "3.0", "1.0 [x]", "4.2 [] [text]"}));
}

TEST(MapReader, AssignmentsValuesAndSeparators) {
  struct Case {
    const char* text;
    Events events;
  };
  const Case kCases[] = {
      // Blanks around "=" separate nothing; a blank after the value ends it.
      // The "," that ends a value is taken with it.
      {"a = b ,", {"2.0 [a] [b]", "1.0"}},
      {"a=b;", {"2.0 [a] [b]"}},
      // A second "=" or ":" stays in the value, so URLs need no quotes.
      {"u=http://x/y=1,", {"2.0 [u] [http://x/y=1]"}},
      // Two words separated by a blank are two items.
      {"a b,", {"1.0 [a]", "1.0 [b]"}},
      // Quotation protects every special byte; its quotes are not part of the word.
      {"t=\"a,b=(c);#d\",", {"2.0 [t] [a,b=(c);#d]"}},
      // A ")" after a value closes the group with the value already taken.
      {"g=(k=v)", {"2.1 [g]", "3.0", "2.0 [k] [v]", "4.2 [] [g]"}},
      // An anonymous group closes with sub-kind 0.
      {"(a)", {"3.0", "4.0 [a]"}},
      // A line end drops nothing but itself; statements go on across lines.
      {"a=1,\r\nb=2,", {"2.0 [a] [1]", "2.0 [b] [2]"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read({c.text}), c.events);
  }
}

TEST(MapReader, WordSplitAcrossChunksIsJoined) {
  EXPECT_EQ(Read({"name=val", "ue;"}), (Events{"2.0 [name] [value]"}));
  EXPECT_EQ(Read({"na", "me=value;"}), (Events{"2.0 [name] [value]"}));
  EXPECT_EQ(Read({"t=\"a b", " c\","}), (Events{"2.0 [t] [a b c]"}));
  // A blank at the end of a chunk is decided by the first byte of the next one.
  EXPECT_EQ(Read({"a ", "b,"}), Read({"a b,"}));
  // Byte by byte gives the same events as one piece.
  const std::string text = "define=(x=\"#0D#0A\", y = 2; l=(a,b)) # note ; z";
  std::vector<std::string> bytes;
  for (char c : text) bytes.emplace_back(1, c);
  EXPECT_EQ(Read(bytes, true), Read({text}, true));
}

TEST(MapReader, QuotationIsCutAtALineEnd) {
  EXPECT_EQ(Read({"x=\"abc\r\ndef\","}), (Events{"2.0 [x] [abc]"}));
  EXPECT_EQ(Read({"x=\"abc\ndef\",y=1,"}), (Events{"2.0 [x] [abc]", "2.0 [y] [1]"}));
}

TEST(MapReader, CommentRunsToTheNextSemicolonAcrossLines) {
  EXPECT_EQ(Read({"# a=(b,c)\r\n d=e ;f=g;"}), (Events{"2.0 [f] [g]"}));
  EXPECT_EQ(Read({"a=1, # x \"q\" ; b=2,"}), (Events{"2.0 [a] [1]", "2.0 [b] [2]"}));
  // "#" inside a quotation is text.
  EXPECT_EQ(Read({"s=\"#0D#0A\","}), (Events{"2.0 [s] [#0D#0A]"}));
}

TEST(MapReader, PositionCountsBytesAndLines) {
  Recorder rec;
  rec.stop_at = 0;
  auto reader = CPlexMapReader::Create(kPlexMapTableClasses, &Recorder::Callback, &rec);
  // Two double-byte characters (949) then ",": the column counts four bytes for them.
  const std::string text = "a\n\xB0\xA1\xB0\xA1,";
  EXPECT_EQ(reader->Feed(text.data(), text.size(), false), kMapStop7);
  EXPECT_EQ(rec.stop_line, 2);
  EXPECT_EQ(rec.stop_column, 6);
  EXPECT_EQ(reader->ErrorText(), "stopped");
  // The stop raised the error event and later feeds keep the result.
  EXPECT_EQ(rec.events.back(), "11.0");
  EXPECT_EQ(reader->Feed("x,", 2, false), kMapStop7);
}

TEST(MapReader, DeepNestingStopsInsteadOfPairingWrongGroups) {
  Recorder rec;
  auto reader = CPlexMapReader::Create(kPlexMapTableClasses, &Recorder::Callback, &rec);
  std::string text;
  for (int i = 0; i < 30; ++i) text += "g=(";
  EXPECT_EQ(reader->Feed(text.data(), text.size(), false), kMapStop7);
  EXPECT_EQ(reader->ErrorText(), "Nesting Too Deep.");
}

TEST(MapReader, CarriedTokenIsBounded) {
  Recorder rec;
  auto reader = CPlexMapReader::Create(kPlexMapTableClasses, &Recorder::Callback, &rec);
  const std::string fits(kMapCarryMaximum, 'w');
  EXPECT_EQ(reader->Feed(fits.data(), fits.size(), false), 1);
  EXPECT_EQ(reader->Feed("w", 1, false), kMapCarryError);
  // A long word inside one chunk is no problem.
  Recorder rec2;
  auto reader2 = CPlexMapReader::Create(kPlexMapTableClasses, &Recorder::Callback, &rec2);
  const std::string whole = std::string(10000, 'v') + ",";
  EXPECT_EQ(reader2->Feed(whole.data(), whole.size(), false), 1);
  ASSERT_EQ(rec2.events.size(), 1u);
  EXPECT_EQ(rec2.events[0].size(), 10000u + 6);
}

TEST(MapReader, FinishRaisesThePendingWord) {
  EXPECT_EQ(Read({"a=(b"}, true), (Events{"2.1 [a]", "3.0", "1.0 [b]"}));
  EXPECT_EQ(Read({"a=(b"}, false), (Events{"2.1 [a]", "3.0"}));
}

}  // namespace
