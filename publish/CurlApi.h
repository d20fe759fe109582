#pragma once
// libcurl, loaded when mailing starts: a program that never mails does not
// load it and the TLS libraries it brings along.
#ifdef ZR_HAVE_CURL
#include <curl/curl.h>

#include <string>

#define ZR_CURL_FUNCTIONS(X)                                                                                                               \
    X(curl_global_init)                                                                                                                    \
    X(curl_easy_init)                                                                                                                      \
    X(curl_easy_setopt)                                                                                                                    \
    X(curl_easy_perform)                                                                                                                   \
    X(curl_easy_cleanup)                                                                                                                   \
    X(curl_easy_strerror)                                                                                                                  \
    X(curl_slist_append)                                                                                                                   \
    X(curl_slist_free_all)

namespace zr {

struct CurlApi {
#define ZR_CURL_POINTER(name) decltype(&::name) name = nullptr;
    ZR_CURL_FUNCTIONS(ZR_CURL_POINTER)
#undef ZR_CURL_POINTER
};

// Loaded and initialised once; nullptr (and `error` set) when it is not there.
const CurlApi* LoadCurl(std::string& error);

} // namespace zr
#endif
