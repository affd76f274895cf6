// The built-in mapping table (resource 206) and the static data script (208): the table
// compiles cleanly and its telling entries hold what the converter needs to write them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "runtime/base/sys_helper.h"
#include "runtime/convert/decode.h"
#include "runtime/convert/map_compiler.h"
#include "runtime/convert/map_table.h"

extern const plat::ResourceModule kResourceModule_runtime_convert;

namespace {

std::string Resource(int id) {
  DWORD size = 0;
  auto data = CSysHelper::LoadKorvaneResource(&kResourceModule_runtime_convert, id, &size);
  return data ? std::string(data.get(), size) : std::string();
}

class BuiltinTable : public ::testing::Test {
 public:
  CPathTree& tree() { return *table_.Tree(); }
  std::u16string Variable(std::u16string_view name) {
    const WCHAR* v = FindPlexMapString(tree(), u"/PLEXOS/_VARIABLE", name);
    return v ? v : u"";
  }

 protected:
  void SetUp() override {
    const std::string text = Resource(CSysHelper::kBuiltInPlexMap);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(table_.CreateRoots(), 0);
    CPlexMapCompiler compiler;
    ASSERT_EQ(compiler.Attach(table_.Tree().get()), kMapAttachOk);
    ASSERT_EQ(compiler.CompileText(text.data(), text.size()), 0) << compiler.FormatError();
  }
  PlexMapElement* Element(const char16_t* path) {
    return PlexMapElementOf(tree(), tree().FindPath(path));
  }
  CPlexMapTable table_;
};

// Variables of a DECODE in the table: the root's attributes first, then the table's.
struct Lookup {
  BuiltinTable* test;
  std::map<std::u16string, std::u16string> root;
  static void Resolve(void* user, DecodeOperand* record, CDecodeEvaluator* evaluator) {
    auto* self = static_cast<Lookup*>(user);
    const std::u16string name(record->View());
    auto it = self->root.find(name);
    evaluator->SetText(record, it != self->root.end() ? it->second : self->test->Variable(name));
  }
};

TEST_F(BuiltinTable, IsAsciiAndOpensWithItsSyntaxComment) {
  const std::string text = Resource(CSysHelper::kBuiltInPlexMap);
  for (unsigned char c : text) ASSERT_LT(c, 0x80);
  EXPECT_EQ(text.rfind("#", 0), 0u);
  EXPECT_NE(text.find("Plexos Mapping table Syntex Version 2.0"), std::string::npos);
}

TEST_F(BuiltinTable, DefineEntries) {
  auto define = [&](const char16_t* name) {
    const WCHAR* v = FindPlexMapString(tree(), u"/PLEXOS/DEFINE", name);
    return std::u16string(v ? v : u"<none>");
  };
  EXPECT_EQ(define(u"STYLE_ELEMENT"), u"style");
  EXPECT_EQ(define(u"STYLE_ATTRNAME"), u"class");
  EXPECT_EQ(define(u"_UNICODE_PAGE"), u"@/Decode[$componentset == 'unicode', 1, 0]");
  EXPECT_EQ(define(u"ZORF_LAP_PREFIX"), u"<comment id=CMMT_ZORFDIS_ID>");
  const std::u16string suffix = define(u"ZORF_LAP_SUFFIX");
  EXPECT_EQ(suffix.rfind(u"</comment>", 0), 0u);
  EXPECT_NE(suffix.find(u"ZorfObjectUnLappedFnc(window.CMMT_ZORFDIS_ID)"), std::u16string::npos);
  const std::u16string prefix = define(u"PLEXO_PREFIX");
  EXPECT_NE(prefix.find(u"window.external.GetFrame(window)"), std::u16string::npos);
  EXPECT_NE(prefix.find(u"function _include(nUrl) {}\r\n"), std::u16string::npos);
  EXPECT_NE(define(u"PLEXO_SUFFIX").find(u"__Plexos_AutoRunProcedure_OnLoadCompleted__"),
            std::u16string::npos);
}

TEST_F(BuiltinTable, ClassIdentifierVariables) {
  struct Case {
    std::u16string_view name, value;
  };
  const Case kCases[] = {{u"cls_u_bind", u"2F98EA90-EAE1-4ab5-AE89-DA073D824589"},
                         {u"cls_u_dataset", u"AF989B7C-8AC3-40bc-B749-EB335BDFD190"},
                         {u"cls_u_imageset", u"9F0AA341-1D10-4b18-B70B-6AA49CE7F5D6"},
                         {u"cls_u_logicaltr", u"223216F6-B9FE-406d-9ED6-143FCE3A07B8"},
                         {u"cls_u_combo", u"BB4533A0-85E0-4657-9BF2-E8E7B100D47E"},
                         {u"cls_u_filecontrol", u"5C32688E-CEBE-419d-9C63-0704A2331EEC"},
                         {u"cls_u_grid", u"71E7ACA0-EF63-4055-9894-229B056E9C31"},
                         {u"cls_u_maskedit", u"D7779973-9954-464e-9708-DA774CA50E13"},
                         {u"cls_u_menu", u"31538FAB-8051-4cfa-ACA4-B2668718B6F8"},
                         {u"cls_u_mgrid", u"B1405FE9-DEF8-4679-A3BC-C05F1330CDDD"},
                         {u"cls_u_radio", u"F73C0958-D8FE-43a5-9BB0-0F651C5A2BCC"},
                         {u"cls_u_report", u"9683681E-FAD6-45f1-86B3-FD60C7101BC9"},
                         {u"cls_u_tab", u"90CAA259-71ED-42cb-BEB8-95281CCF9E58"},
                         {u"cls_u_textarea", u"1455BE02-C41B-4115-B21C-32380507DC8F"},
                         {u"cls_u_tree", u"C1781C5C-0C32-40f2-8927-46FE4BCB5B87"},
                         {u"cls_u_security", u"435AF13B-56F6-422E-944B-74ECC15D2372"},
                         {u"scroll_yes", u"yes"},
                         {u"scroll_no", u"no"},
                         {u"scroll_auto", u"auto"}};
  for (const Case& c : kCases) EXPECT_EQ(Variable(c.name), c.value);
}

TEST_F(BuiltinTable, UnicodePageDecodes) {
  CDecodeEvaluator decode;
  const WCHAR* page = FindPlexMapString(tree(), u"/PLEXOS/DEFINE", u"_UNICODE_PAGE");
  ASSERT_TRUE(page);
  for (const auto& [set, expected] : {std::pair{u"unicode", 1.0}, std::pair{u"ansi", 0.0}}) {
    Lookup lookup{this, {{u"componentset", set}}};
    VARIANT v;
    ASSERT_EQ(decode.Evaluate(std::u16string_view(page).substr(2), &Lookup::Resolve, &lookup, &v),
              S_OK);
    ASSERT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, expected);
  }
}

// Writes a dataset element's start records as the converter does for a desc in start mode:
// literal records bare, "$*name" records per attribute, values quoted and followed by SPACE.
std::u16string WriteObjectElement(
    BuiltinTable* test, CPathTree& tree, PlexMapElement* e,
    const std::vector<std::pair<std::u16string, std::u16string>>& attrs, Lookup* lookup) {
  struct Record {
    std::u16string text;
    WCHAR assign;
    std::u16string value;
  };
  const PlexMapDesc* start = PlexMapDescOf(tree, e->start);
  std::vector<Record> records;
  for (const PlexMapTextItem& item : start->texts) {
    if (item.text == u"$*name") {
      for (const auto& [name, value] : attrs) records.push_back({name, item.assign, value});
    } else {
      records.push_back({item.text, item.assign, item.value.value_or(u"")});
    }
  }
  CDecodeEvaluator decode;
  for (PathTreeNode* node : e->descs) {
    const PlexMapDesc* d = PlexMapDescOf(tree, node);
    if (!d->target || d->target->rfind(u"./!", 0) != 0) continue;
    for (Record& r : records) {
      if (r.text != d->target->substr(3)) continue;
      for (const PlexMapTextItem& item : d->texts) {
        VARIANT v;
        EXPECT_EQ(
            decode.Evaluate(std::u16string_view(item.text).substr(2), &Lookup::Resolve, lookup, &v),
            S_OK);
        if (v.vt == VT_BSTR) r.value += plat::BstrView(v.bstrVal);
        VariantClear(&v);
      }
    }
  }
  std::u16string out;
  for (const Record& r : records) {
    out += r.text;
    if (r.assign || !r.value.empty()) {
      out += r.assign;
      out += start->open_quote;
      out += r.value;
      out += start->close_quote;
      out += start->space.value_or(u"");
    }
  }
  for (const PlexMapTextItem& item : PlexMapDescOf(tree, e->end)->texts) out += item.text;
  (void)test;
  return out;
}

TEST_F(BuiltinTable, DatasetTellingEntry) {
  PlexMapElement* dataset = Element(u"/PLEXOS/DESCRIPTION/model/ludataset");
  ASSERT_TRUE(dataset && dataset->start && dataset->end);
  Lookup lookup{this, {{u"componentset", u"unicode"}}};
  EXPECT_EQ(
      WriteObjectElement(this, tree(), dataset, {{u"id", u"ds1"}, {u"dataid", u"q.do"}}, &lookup),
      u"<object classid=\"CLSID:AF989B7C-8AC3-40bc-B749-EB335BDFD190\" id=\"ds1\" "
      u"dataid=\"q.do\" ></object>");
  // Property and ref children write one PARAM per attribute; the style PARAMs come after all
  // children.
  const PlexMapElement* property = Element(u"/PLEXOS/DESCRIPTION/model/ludataset/property");
  ASSERT_TRUE(property && property->use_link);
  const PlexMapElement* used = PlexMapElementOf(tree(), property->use_link);
  ASSERT_EQ(used->descs.size(), 1u);
  const PlexMapDesc* repeat = PlexMapDescOf(tree(), used->descs[0]);
  EXPECT_EQ(repeat->type, kDescRepeat);
  EXPECT_EQ(repeat->open_quote, u'"');
  ASSERT_EQ(repeat->texts.size(), 5u);
  EXPECT_EQ(repeat->texts[1].value, u"$*name");
  EXPECT_EQ(repeat->texts[3].value, u"$*value");
  EXPECT_TRUE(Element(u"/PLEXOS/DESCRIPTION/model/ludataset/ref"));
  const PlexMapDesc* style = PlexMapDescOf(tree(), dataset->descs[1]);
  EXPECT_EQ(style->type, kDescStyle);
  EXPECT_TRUE(style->placement && !style->before && !style->placement_name);
  // The local database adaptor names its own class.
  const PlexMapElement* localdb = Element(u"/PLEXOS/DESCRIPTION/model/lulocaldb");
  ASSERT_TRUE(localdb && localdb->start);
  EXPECT_EQ(PlexMapDescOf(tree(), localdb->start)->texts[1].value,
            u"CLSID:46DE705F-D294-4688-A12D-5E06FEFDEE2C");
  EXPECT_TRUE(Element(u"/PLEXOS/DESCRIPTION/model/lubinder")->islast);
}

TEST_F(BuiltinTable, GridFormatEntry) {
  PlexMapElement* format = Element(u"/PLEXOS/DESCRIPTION/components/lugrid/format");
  ASSERT_TRUE(format && format->notext);
  // format -> /define/column (a jump) -> /define/repeat/column.
  PlexMapElement* link = Element(u"/PLEXOS/DESCRIPTION/components/lugrid/format/column");
  ASSERT_TRUE(link && link->use_link);
  PlexMapElement* top = PlexMapElementOf(tree(), link->use_link);
  ASSERT_TRUE(top && top->jump);
  PlexMapElement* column = PlexMapElementOf(tree(), top->jump);
  ASSERT_TRUE(column);
  EXPECT_EQ(column->name, u"column");
  EXPECT_EQ(PlexMapDescOf(tree(), column->start)->texts[0].text, u"<C>");
  EXPECT_EQ(PlexMapDescOf(tree(), column->end)->texts[0].text, u"</C>");
  ASSERT_EQ(column->descs.size(), 2u);
  const PlexMapDesc* style = PlexMapDescOf(tree(), column->descs[0]);
  const PlexMapDesc* array = PlexMapDescOf(tree(), column->descs[1]);
  EXPECT_EQ(style->type, kDescStyle);
  EXPECT_EQ(array->type, kDescArray);
  EXPECT_EQ(array->open_quote, kSingleAutoQuote);
  EXPECT_EQ(array->space, u" ");
  EXPECT_TRUE(array->list && array->invert);
  EXPECT_EQ(tree().FindChild(column->descs[1], u"class", nullptr), kPathFound);
  // The format PARAM wraps the records.
  EXPECT_EQ(PlexMapDescOf(tree(), format->start)->texts[0].text,
            u"<param name=\"Format\" value=\"");
  EXPECT_EQ(PlexMapDescOf(tree(), format->end)->texts[0].text, u"\">");
  // Groups nest: a group holds columns and groups.
  for (const char16_t* path :
       {u"/PLEXOS/define/repeat/group/column", u"/PLEXOS/define/repeat/group/group",
        u"/PLEXOS/define/repeat/group/xgroup"}) {
    EXPECT_TRUE(Element(path)) << std::string(path,
                                              path + std::char_traits<char16_t>::length(path));
  }
}

TEST_F(BuiltinTable, EventsAndStaticScript) {
  PlexMapElement* event = Element(u"/PLEXOS/DESCRIPTION/events/event");
  ASSERT_TRUE(event && event->start);
  const PlexMapDesc* target = PlexMapDescOf(tree(), event->descs[0]);
  EXPECT_EQ(target->target, u"./!event");
  EXPECT_EQ(target->texts[0].text, u"$eventname");
  const std::string script = Resource(CSysHelper::kDefaultScript);
  EXPECT_NE(script.find("function _korvane_static_instance_print(_reference_static_instance_id, "
                        "_target_dataset_id)"),
            std::string::npos);
  for (const char* part : {"SetDataHeader(", "ImportData(", "ResetStatus()", "head-define",
                           "\"_korvane_static_instance_print : event error(\" + e + \")\""}) {
    EXPECT_NE(script.find(part), std::string::npos) << part;
  }
}

}  // namespace
