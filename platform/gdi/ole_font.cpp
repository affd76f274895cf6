// The font object: a description (face, size, weight, style, charset), its drawing-layer
// font made on demand, and its properties by dispatch.
#include "platform/gdi/ole_font.h"

#include <array>
#include <cmath>
#include <span>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/gdi/dc.h"

namespace plat::gdi {
namespace {

constexpr std::u16string_view kDefaultFace = u"MS Sans Serif";
constexpr LONGLONG kDefaultSize = 8 * 10000;
constexpr int kLogicalDpi = 96;

struct FontState {
  std::u16string face;
  LONGLONG size = kDefaultSize;  // points * 10000
  SHORT weight = FW_NORMAL;
  SHORT charset = DEFAULT_CHARSET;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  friend bool operator==(const FontState&, const FontState&) = default;
};

class FontObject : public ComObject<DispatchImpl<FontObject, IFontDisp>, IFont> {
 public:
  explicit FontObject(FontState state) : state_(std::move(state)) {}
  ~FontObject() override { DropHandle(); }

  const FontState& state() const { return state_; }

  // IFont
  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = AllocBstr(state_.face);
    return S_OK;
  }
  HRESULT put_Name(BSTR name) override {
    if (!name) return E_INVALIDARG;
    return Change([&] { state_.face = std::u16string(BstrView(name)); });
  }
  HRESULT get_Size(CY* size) override {
    if (!size) return E_POINTER;
    size->int64 = state_.size;
    return S_OK;
  }
  HRESULT put_Size(CY size) override {
    if (size.int64 <= 0) return E_INVALIDARG;
    return Change([&] { state_.size = size.int64; });
  }
  HRESULT get_Bold(BOOL* bold) override { return Flag(bold, state_.weight >= FW_BOLD); }
  HRESULT put_Bold(BOOL bold) override {
    return Change([&] { state_.weight = bold ? FW_BOLD : FW_NORMAL; });
  }
  HRESULT get_Italic(BOOL* italic) override { return Flag(italic, state_.italic); }
  HRESULT put_Italic(BOOL italic) override {
    return Change([&] { state_.italic = italic != 0; });
  }
  HRESULT get_Underline(BOOL* underline) override { return Flag(underline, state_.underline); }
  HRESULT put_Underline(BOOL underline) override {
    return Change([&] { state_.underline = underline != 0; });
  }
  HRESULT get_Strikethrough(BOOL* strike) override { return Flag(strike, state_.strikethrough); }
  HRESULT put_Strikethrough(BOOL strike) override {
    return Change([&] { state_.strikethrough = strike != 0; });
  }
  HRESULT get_Weight(SHORT* weight) override {
    if (!weight) return E_POINTER;
    *weight = state_.weight;
    return S_OK;
  }
  HRESULT put_Weight(SHORT weight) override {
    return Change([&] { state_.weight = weight; });
  }
  HRESULT get_Charset(SHORT* charset) override {
    if (!charset) return E_POINTER;
    *charset = state_.charset;
    return S_OK;
  }
  HRESULT put_Charset(SHORT charset) override {
    return Change([&] { state_.charset = charset; });
  }
  HRESULT get_hFont(HFONT* font) override {
    if (!font) return E_POINTER;
    if (!handle_) {
      LOGFONTW lf;
      // The em height in pixels at the logical resolution, negative: a character height.
      lf.lfHeight = -static_cast<LONG>(
          std::lround(static_cast<double>(state_.size) * kLogicalDpi / (72.0 * 10000)));
      lf.lfWeight = state_.weight;
      lf.lfItalic = state_.italic;
      lf.lfUnderline = state_.underline;
      lf.lfStrikeOut = state_.strikethrough;
      lf.lfCharSet = static_cast<BYTE>(state_.charset);
      size_t n = std::min<size_t>(state_.face.size(), LF_FACESIZE - 1);
      state_.face.copy(lf.lfFaceName, n);
      handle_ = CreateFontIndirectW(&lf);
    }
    *font = handle_;
    return handle_ ? S_OK : E_FAIL;
  }
  HRESULT Clone(IFont** copy) override {
    if (!copy) return E_POINTER;
    *copy = MakeComObject<FontObject>(state_).Detach();
    return S_OK;
  }
  HRESULT IsEqual(IFont* other) override {
    auto* font = dynamic_cast<FontObject*>(other);
    if (!other) return E_POINTER;
    return font && font->state_ == state_ ? S_OK : S_FALSE;
  }
  HRESULT SetRatio(LONG logical, LONG himetric) override {
    return logical && himetric ? S_OK : E_FAIL;
  }
  HRESULT QueryTextMetrics(TEXTMETRICW* metrics) override {
    if (!metrics) return E_POINTER;
    HFONT font = nullptr;
    HRESULT hr = get_hFont(&font);
    if (FAILED(hr)) return hr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    BOOL ok = GetTextMetricsW(dc, metrics);
    SelectObject(dc, old);
    DeleteDC(dc);
    return ok ? S_OK : E_FAIL;
  }
  HRESULT AddRefHfont(HFONT font) override { return font == handle_ && font ? S_OK : S_FALSE; }
  HRESULT ReleaseHfont(HFONT font) override { return font == handle_ && font ? S_OK : S_FALSE; }
  HRESULT SetHdc(HDC) override { return S_OK; }

  // IFontDisp
  static std::span<const DispMember<FontObject>> DispMembers() {
    using Self = FontObject;
    using disp::Prop;
    static const std::array<DispMember<Self>, 8> kMembers = {{
        {u"Name", DISPID_FONT_NAME, disp::kProp, Prop<&Self::DispName, &Self::DispPutName>},
        {u"Size", DISPID_FONT_SIZE, disp::kProp, Prop<&Self::DispSize, &Self::DispPutSize>},
        {u"Bold", DISPID_FONT_BOLD, disp::kProp, Prop<&Self::DispBold, &Self::DispPutBold, true>},
        {u"Italic", DISPID_FONT_ITALIC, disp::kProp,
         Prop<&Self::DispItalic, &Self::DispPutItalic, true>},
        {u"Underline", DISPID_FONT_UNDER, disp::kProp,
         Prop<&Self::DispUnderline, &Self::DispPutUnderline, true>},
        {u"Strikethrough", DISPID_FONT_STRIKE, disp::kProp,
         Prop<&Self::DispStrike, &Self::DispPutStrike, true>},
        {u"Weight", DISPID_FONT_WEIGHT, disp::kProp, Prop<&Self::DispWeight, &Self::DispPutWeight>},
        {u"Charset", DISPID_FONT_CHARSET, disp::kProp,
         Prop<&Self::DispCharset, &Self::DispPutCharset>},
    }};
    return kMembers;
  }

 private:
  template <class F>
  HRESULT Change(F change) {
    change();
    DropHandle();
    return S_OK;
  }
  void DropHandle() {
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
  }
  static HRESULT Flag(BOOL* out, bool value) {
    if (!out) return E_POINTER;
    *out = value ? TRUE : FALSE;
    return S_OK;
  }
  static HRESULT Bool(SHORT* out, bool value) {
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  HRESULT DispName(BSTR* out) { return get_Name(out); }
  HRESULT DispPutName(BSTR name) { return put_Name(name); }
  HRESULT DispSize(VARIANT* out) {
    out->vt = VT_CY;
    out->cyVal.int64 = state_.size;
    return S_OK;
  }
  HRESULT DispPutSize(VARIANT value) {
    CComVariant size;
    HRESULT hr = VariantChangeType(&size, &value, 0, VT_CY);
    return FAILED(hr) ? hr : put_Size(size.cyVal);
  }
  HRESULT DispBold(SHORT* out) { return Bool(out, state_.weight >= FW_BOLD); }
  HRESULT DispPutBold(SHORT value) { return put_Bold(value != 0); }
  HRESULT DispItalic(SHORT* out) { return Bool(out, state_.italic); }
  HRESULT DispPutItalic(SHORT value) { return put_Italic(value != 0); }
  HRESULT DispUnderline(SHORT* out) { return Bool(out, state_.underline); }
  HRESULT DispPutUnderline(SHORT value) { return put_Underline(value != 0); }
  HRESULT DispStrike(SHORT* out) { return Bool(out, state_.strikethrough); }
  HRESULT DispPutStrike(SHORT value) { return put_Strikethrough(value != 0); }
  HRESULT DispWeight(LONG* out) {
    *out = state_.weight;
    return S_OK;
  }
  HRESULT DispPutWeight(LONG value) { return put_Weight(static_cast<SHORT>(value)); }
  HRESULT DispCharset(LONG* out) {
    *out = state_.charset;
    return S_OK;
  }
  HRESULT DispPutCharset(LONG value) { return put_Charset(static_cast<SHORT>(value)); }

  FontState state_;
  HFONT handle_ = nullptr;
};

}  // namespace

CComPtr<IFont> CreateFontObject(std::u16string_view face, double points, SHORT charset) {
  FontState state;
  state.face = face.empty() ? std::u16string(kDefaultFace) : std::u16string(face);
  state.size = points > 0 ? std::llround(points * 10000) : kDefaultSize;
  state.charset = charset;
  return CComPtr<IFont>(static_cast<IFont*>(MakeComObject<FontObject>(std::move(state)).get()));
}

}  // namespace plat::gdi

HRESULT OleCreateFontIndirect(const FONTDESC* description, REFIID iid, void** font) {
  if (!font) return E_POINTER;
  *font = nullptr;
  if (!description) return E_POINTER;
  plat::gdi::FontState state;
  state.face = description->lpstrName && *description->lpstrName
                   ? std::u16string(description->lpstrName)
                   : std::u16string(plat::gdi::kDefaultFace);
  if (description->cySize.int64 > 0) state.size = description->cySize.int64;
  state.weight = description->sWeight;
  state.charset = description->sCharset;
  state.italic = description->fItalic != 0;
  state.underline = description->fUnderline != 0;
  state.strikethrough = description->fStrikethrough != 0;
  auto object = plat::MakeComObject<plat::gdi::FontObject>(std::move(state));
  return object->QueryInterface(iid, font);
}
