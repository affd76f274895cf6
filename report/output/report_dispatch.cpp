// IDispatch of the report control: the IReportU members by name and dispid.
#include "platform/com/dispatch_adapter.h"
#include "report/output/report_control.h"

namespace {

using Self = CLuReportU;
using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::OptionalArgs;
using plat::disp::Prop;
using plat::disp::StrictText;

#define TEXT_PROP(name)                                                 \
  {                                                                     \
    u## #name, DISPID_Report_##name, kProp,                             \
        Prop<&Self::get_##name, &Self::put_##name, false, OptionalArgs> \
  }
#define BOOL_PROP(name) \
  { u## #name, DISPID_Report_##name, kProp, Prop<&Self::get_##name, &Self::put_##name, true> }
#define NUM_PROP(name) \
  { u## #name, DISPID_Report_##name, kProp, Prop<&Self::get_##name, &Self::put_##name> }

const plat::DispMember<Self> kMembers[] = {
    TEXT_PROP(Format),
    {u"Print", DISPID_Report_Print, kMethod, Method<&Self::Print>},
    TEXT_PROP(DetailDataID),
    TEXT_PROP(MasterDataID),
    BOOL_PROP(BandRectDispFlag),
    BOOL_PROP(Landscape),
    TEXT_PROP(PaperSize),
    TEXT_PROP(SuppressColumns),
    BOOL_PROP(NullRecordFlag),
    {u"ErrorCode", DISPID_Report_ErrorCode, kGet, Get<&Self::get_ErrorCode>},
    {u"ErrorMsg", DISPID_Report_ErrorMsg, kGet, Get<&Self::get_ErrorMsg>},
    NUM_PROP(MargineX),
    NUM_PROP(MargineY),
    NUM_PROP(PaperWidth),
    NUM_PROP(PaperLength),
    {u"Preview", DISPID_Report_Preview, kMethod, Method<&Self::Preview>},
    TEXT_PROP(BandColumn),
    TEXT_PROP(BandSelection),
    BOOL_PROP(ImagSyncFlag),
    BOOL_PROP(PrintSetupDlgFlag),
    NUM_PROP(PreviewZoom),
    TEXT_PROP(Background),
    {u"Version", DISPID_Report_Version, kGet, Get<&Self::get_Version>},
    BOOL_PROP(AllowBandOversize),
    BOOL_PROP(DisablePrintBtn),
    BOOL_PROP(EnglishUI),
    NUM_PROP(RecCount),
    NUM_PROP(PreviewOption),
    TEXT_PROP(PrinterName),
    BOOL_PROP(FixPaperSize),
    BOOL_PROP(PrintMargine),
    TEXT_PROP(PreviewCaption),
    BOOL_PROP(Transparent),
    {u"SaveToFile", DISPID_Report_SaveToFile, kMethod, Method<&Self::SaveToFile, OptionalArgs>},
    TEXT_PROP(SaveToFileENV),
    BOOL_PROP(SaveToFileShowButton),
    NUM_PROP(NumberOfCopy),
    BOOL_PROP(EnableFontFace),
    {u"TotalPage", DISPID_Report_TotalPage, kGet, Get<&Self::get_TotalPage>},
    {u"RealPrintWidth", DISPID_Report_RealPrintWidth, kGet, Get<&Self::get_RealPrintWidth>},
    {u"RealPrintHeight", DISPID_Report_RealPrintHeight, kGet, Get<&Self::get_RealPrintHeight>},
    {u"GetColumnStrMaxWidth", DISPID_Report_GetColumnStrMaxWidth, kMethod,
     Get<&Self::GetColumnStrMaxWidth, false, OptionalArgs>},
    {u"CalcStringLength", DISPID_Report_CalcStringLength, kMethod,
     Get<&Self::CalcStringLength, false, OptionalArgs>},
    BOOL_PROP(BandSizeCheckingMode),
    BOOL_PROP(UserPaperSPrint),
};

#undef TEXT_PROP
#undef BOOL_PROP
#undef NUM_PROP

}  // namespace

std::span<const plat::DispMember<CLuReportU>> CLuReportU::DispMembers() { return kMembers; }
