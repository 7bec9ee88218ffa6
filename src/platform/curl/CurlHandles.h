#pragma once

#include <QByteArray>
#include <curl/curl.h>
#include <memory>

namespace platform {

// Owning handles of the libcurl objects the FTP and mail clients use.
struct CurlEasyCleanup
{
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct CurlMultiCleanup
{
    void operator()(CURLM *m) const { curl_multi_cleanup(m); }
};
struct CurlListCleanup
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct CurlUrlCleanup
{
    void operator()(CURLU *u) const { curl_url_cleanup(u); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;
using CurlList = std::unique_ptr<curl_slist, CurlListCleanup>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;

// Adds a line to a libcurl string list; false (the list unchanged) when there is no memory.
bool appendLine(CurlList &list, const QByteArray &line);

// libcurl's process-wide set-up, done once, before any thread makes a handle.
void initialiseCurl();

} // namespace platform
