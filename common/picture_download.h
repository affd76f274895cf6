// The download of a picture that a page names, shared by the grids. One rule for every
// picture: it is taken only from an http, https or page-relative URL; the URL must have the
// page's security id before anything is sent, and the data the first-chunk origin rule of
// the family (which judges the URL a redirect ended at) before any byte is kept; the body is
// bounded in bytes; the bytes are decoded by the platform's picture decoder; a failure gives
// no picture and is not reported. What the controls ask differently is the request's:
// cookies, headers, the bounds, and whether the page thread waits for the picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/url_loader.h"
#include "platform/com/types.h"
#include "platform/gdi/picture.h"

namespace plat::web {
class ClientSite;
}

struct PictureRequest {
  std::u16string url;                // as the page names it; relative to the page
  bool send_cookies = true;          // the page's cookies go with the request
  std::vector<std::string> headers;  // extra request headers, each "Name: value"
  ULONGLONG max_bytes = 0;           // the largest body taken
  DWORD timeout_ms = 0;              // the whole download; 0 takes the platform's bound
};

// True for an http, https or page-relative URL: a scheme is the text before a ":" that comes
// before any "/", "?" or "#".
bool IsPictureUrlAllowed(std::u16string_view url);

// Starts the asynchronous download into `loader`; its owner repaints when it ends, with a
// picture or without one. Refused before anything is sent (E_ACCESSDENIED, the loader left
// idle): a URL of another scheme, a site without a page URL to judge the origin by, a URL
// of another security id than the page's.
HRESULT StartPictureDownload(CUrlLoader* loader, const PictureRequest& request,
                             IUrlLoaderOwner* owner, UINT code_page,
                             plat::web::ClientSite* site);

// The waited form: starts the download as above and runs the calling thread's message loop
// until it ends, at most the request's time bound (which it needs) and a second more, after
// which the download is aborted. S_OK with the picture, or a failure without one.
HRESULT DownloadPicture(const PictureRequest& request, UINT code_page,
                        plat::web::ClientSite* site, IPicture** picture);
