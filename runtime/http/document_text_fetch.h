// Connects the runtime's blocking document download to the host objects of runtime/base
// (project manager, resource handler), which cannot link the HTTP client themselves.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

// GET through CXmlHttpDownload: the status and the body decoded by its byte-order mark.
HRESULT FetchDocumentTextWithXmlHttp(std::u16string_view url, int* status, std::u16string* text);

// Makes FetchDocumentTextWithXmlHttp the process-wide document fetcher.
void InstallXmlHttpDocumentFetcher();
