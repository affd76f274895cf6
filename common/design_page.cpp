// The property pages' shared pieces: the swatch colour text and the page's peer lists.
#include "common/design_page.h"

#include "interfaces/dataset.h"
#include "interfaces/image_set.h"
#include "platform/com/bstr.h"
#include "platform/web/page.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/dialog.h"

namespace {

template <class Peer>
std::vector<PagePeer> PeersOf(IOleClientSite* site) {
  std::vector<PagePeer> peers;
  plat::web::ClientSite* page_site = plat::web::ClientSite::FromSite(site);
  plat::web::Document* document = page_site ? page_site->GetDocument() : nullptr;
  if (!document) return peers;
  for (size_t i = 0; i < document->ElementCount(); ++i) {
    plat::web::Element* element = document->Item(i);
    if (!element || element->Id().empty()) continue;
    plat::CComPtr<Peer> peer = plat::ComQuery<Peer>(element->Object());
    if (!peer) continue;
    plat::CComBSTR data_id;
    peer->get_DataID(&data_id);
    peers.push_back({element->Id(), std::u16string(data_id.view())});
  }
  return peers;
}

char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }

bool Contains(std::u16string_view haystack, std::u16string_view needle, bool fold_case) {
  if (needle.size() > haystack.size()) return false;
  for (size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
    size_t i = 0;
    while (i < needle.size() && (fold_case ? Folded(haystack[at + i]) == Folded(needle[i])
                                           : haystack[at + i] == needle[i])) {
      ++i;
    }
    if (i == needle.size()) return true;
  }
  return false;
}

}  // namespace

std::u16string DlgItemColorText(COLORREF colour) {
  if (colour > 0xFFFFFF) return {};
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text = u"#";
  for (int shift : {0, 8, 16}) {  // red, green, blue
    const unsigned byte = (colour >> shift) & 0xFF;
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

void SetDlgItemColor(HWND dialog, int id, COLORREF colour) {
  if (colour > 0xFFFFFF) return;
  const std::u16string text = DlgItemColorText(colour);
  SetDlgItemTextW(dialog, id, text.c_str());
}

bool ChooseDesignColor(HWND owner, COLORREF start, COLORREF* chosen) {
  static COLORREF custom[16] = {};
  CHOOSECOLORW choose;
  choose.hwndOwner = owner;
  choose.rgbResult = start;
  choose.lpCustColors = custom;
  choose.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorW(&choose)) return false;
  if (chosen) *chosen = choose.rgbResult;
  return true;
}

std::vector<PagePeer> HostPageDataSets(IOleClientSite* site) { return PeersOf<IDataSetU>(site); }

std::vector<PagePeer> HostPageImageSets(IOleClientSite* site) { return PeersOf<IImageSetU>(site); }

int FindPeerByDataId(std::span<const PagePeer> peers, std::u16string_view text, bool fold_case) {
  for (size_t i = 0; i < peers.size(); ++i) {
    if (Contains(peers[i].data_id, text, fold_case)) return static_cast<int>(i);
  }
  return -1;
}
