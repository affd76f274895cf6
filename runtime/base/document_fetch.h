// The blocking text download that the project manager and the resource handler use. The
// runtime's client lives above this folder, so the host installs it here at start-up
// (InstallXmlHttpDocumentFetcher in runtime/convert); tests install their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/com/types.h"

// Fetches the URL: S_OK with the HTTP status and the decoded text, or a failure.
using DocumentTextFetcher =
    std::function<HRESULT(std::u16string_view url, int* status, std::u16string* text)>;

// Replaces the process-wide fetcher (null: none, every fetch fails).
void SetDocumentTextFetcher(DocumentTextFetcher fetcher);

// S_OK with the text when the fetch succeeded with a status from 200 to 299;
// INET_E_DOWNLOAD_FAILURE otherwise (no fetcher, no answer, or an error status).
HRESULT FetchDocumentText(std::u16string_view url, std::u16string* text);
