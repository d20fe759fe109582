#include "publish/CurlApi.h"

#ifdef ZR_HAVE_CURL
#include "publish/SharedLibrary.h"

#include <mutex>

namespace zr {

const CurlApi* LoadCurl(std::string& error)
{
    static CurlApi api;
    static std::string loadError;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
#define ZR_FUNCTION_ENTRY(name) {#name, reinterpret_cast<void**>(&api.name)},
        if (LoadFunctions("libcurl.so.4", {ZR_CURL_FUNCTIONS(ZR_FUNCTION_ENTRY)}, loadError))
            api.curl_global_init(CURL_GLOBAL_DEFAULT);
#undef ZR_FUNCTION_ENTRY
    });
    if (!loadError.empty()) {
        error = loadError;
        return nullptr;
    }
    return &api;
}

} // namespace zr
#endif
