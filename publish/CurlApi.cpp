/*
 * Builds the libcurl function table once and initialises libcurl with CURL_GLOBAL_DEFAULT. Linked
 * builds take each listed function's address directly; the others look each name up in
 * libcurl.so.4 and initialise only when LoadFunctions reports success.
 */
#include "publish/CurlApi.h"

#ifdef ZR_HAVE_CURL
#include "publish/SharedLibrary.h"

namespace zr {

const CurlApi* LoadCurl(std::string& error)
{
    return LoadOnce<CurlApi>(
        [](CurlApi& api, [[maybe_unused]] std::string& why) {
#ifdef ZR_LINKED_NET_LIBRARIES
#define ZR_FUNCTION_ADDRESS(name) api.name = &::name;
            ZR_CURL_FUNCTIONS(ZR_FUNCTION_ADDRESS)
#undef ZR_FUNCTION_ADDRESS
            api.curl_global_init(CURL_GLOBAL_DEFAULT);
#else
#define ZR_FUNCTION_ENTRY(name) {#name, reinterpret_cast<void**>(&api.name)},
            if (LoadFunctions("libcurl.so.4", {ZR_CURL_FUNCTIONS(ZR_FUNCTION_ENTRY)}, why))
                api.curl_global_init(CURL_GLOBAL_DEFAULT);
#undef ZR_FUNCTION_ENTRY
#endif
        },
        error);
}

} // namespace zr
#endif
