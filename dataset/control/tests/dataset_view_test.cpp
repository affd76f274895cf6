// The dataset control's standard control interfaces: its interface map, the design-time
// picture drawn through IViewObject, its HIMETRIC extent, and the stream save and load of
// the whole property map.
#include <gtest/gtest.h>

#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"

namespace {

using plat::CComPtr;
using plat::CComVariant;

template <class I>
bool Answers(IUnknown* object) {
  return static_cast<bool>(plat::ComQuery<I>(object));
}

TEST(DataSetView, AnswersTheInterfacesOfItsMap) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  IUnknown* unknown = static_cast<IDataSetU*>(ds.get());
  EXPECT_TRUE(Answers<IDataSetU>(unknown));
  EXPECT_TRUE(Answers<IDispatch>(unknown));
  EXPECT_TRUE(Answers<IDataSetUBuf>(unknown));
  EXPECT_TRUE(Answers<IViewObjectEx>(unknown));
  EXPECT_TRUE(Answers<IViewObject2>(unknown));
  EXPECT_TRUE(Answers<IViewObject>(unknown));
  EXPECT_TRUE(Answers<IOleInPlaceObjectWindowless>(unknown));
  EXPECT_TRUE(Answers<IOleInPlaceObject>(unknown));
  EXPECT_TRUE(Answers<IOleWindow>(unknown));
  EXPECT_TRUE(Answers<IOleInPlaceActiveObject>(unknown));
  EXPECT_TRUE(Answers<IOleControl>(unknown));
  EXPECT_TRUE(Answers<IOleObject>(unknown));
  EXPECT_TRUE(Answers<IPersistStreamInit>(unknown));
  EXPECT_TRUE(Answers<IPersist>(unknown));
  EXPECT_TRUE(Answers<ISupportErrorInfo>(unknown));
  EXPECT_TRUE(Answers<IConnectionPointContainer>(unknown));
  EXPECT_TRUE(Answers<ISpecifyPropertyPages>(unknown));
  EXPECT_TRUE(Answers<IQuickActivate>(unknown));
  EXPECT_TRUE(Answers<IPersistStorage>(unknown));
  EXPECT_TRUE(Answers<IDataObject>(unknown));
  EXPECT_TRUE(Answers<IProvideClassInfo>(unknown));
  EXPECT_TRUE(Answers<IProvideClassInfo2>(unknown));
  EXPECT_TRUE(Answers<IPersistPropertyBag>(unknown));
  EXPECT_TRUE(Answers<IObjectSafety>(unknown));
  EXPECT_EQ(plat::ComQuery<ISupportErrorInfo>(unknown)->InterfaceSupportsErrorInfo(IID_IDataSetU), S_OK);
  GUID events;
  ASSERT_EQ(plat::ComQuery<IProvideClassInfo2>(unknown)->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  EXPECT_EQ(events, DIID__IDataSetUEvents);
  // Both notification points are found through the one container.
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(plat::ComQuery<IConnectionPointContainer>(unknown)->FindConnectionPoint(
                plat::iid_of<IPropertyNotifySink>(), &point),
            S_OK);
  point.Release();
  EXPECT_EQ(plat::ComQuery<IConnectionPointContainer>(unknown)->FindConnectionPoint(
                DIID__IDataSetUEvents, &point),
            S_OK);
}

TEST(DataSetView, DrawsItsDesignPictureStretchedOverTheRectangle) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  auto view = plat::ComQuery<IViewObject2>(static_cast<IDataSetU*>(ds.get()));
  SIZEL extent;
  ASSERT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &extent), S_OK);
  EXPECT_EQ(extent.cx, 741);  // 28 pixels at 96 dpi
  EXPECT_EQ(extent.cy, 741);

  plat::gdi::Surface surface(56, 56, plat::gdi::Backend::kRaster);
  HDC dc = surface.CreateDC();
  RECTL bounds{0, 0, 56, 56};  // twice the picture's size
  ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr,
                       nullptr, 0),
            S_OK);
  // The picture's header row (rows 4 to 8 from the top, columns 3 to 24) lands doubled.
  EXPECT_EQ(GetPixel(dc, 20, 12), RGB(0x30, 0x60, 0xC0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(GetPixel(dc, 5, 20), RGB(0x40, 0x40, 0x40));  // the frame's left edge
  DeleteDC(dc);
}

TEST(DataSetView, StreamSaveWritesTheWholeMapAndLoadResets) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  plat::CComBSTR id(u"people");
  ds->put_DataID(id);
  ds->put_TimeOut(5000);
  auto persist = plat::ComQuery<IPersistStreamInit>(static_cast<IDataSetU*>(ds.get()));
  CComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ASSERT_EQ(persist->Save(stream, TRUE), S_OK);

  auto copy = plat::MakeComObject<CLuDataSetU>();
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(plat::ComQuery<IPersistStreamInit>(static_cast<IDataSetU*>(copy.get()))->Load(stream), S_OK);
  BSTR got = nullptr;
  copy->get_DataID(&got);
  // The load that the stream load starts rewrites DataID to its request URL.
  EXPECT_EQ(plat::BstrView(got), u"people?X-UIClient=P40/D");
  SysFreeString(got);
  LONG timeout = 0;
  copy->get_TimeOut(&timeout);
  EXPECT_EQ(timeout, 5000);
}

}  // namespace
