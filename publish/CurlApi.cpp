#include "publish/CurlApi.h"

#ifdef ZR_HAVE_CURL
#include <dlfcn.h>

#include <mutex>

namespace zr {

const CurlApi* LoadCurl(std::string& error)
{
    static CurlApi api;
    static std::string loadError;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = ::dlerror();
            loadError = std::string("cannot load libcurl: ") + (why ? why : "not found");
            return;
        }
#define ZR_CURL_RESOLVE(name)                                                                                                              \
    api.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                                                               \
    if (!api.name) {                                                                                                                       \
        loadError = "libcurl has no " #name;                                                                                               \
        return;                                                                                                                            \
    }
        ZR_CURL_FUNCTIONS(ZR_CURL_RESOLVE)
#undef ZR_CURL_RESOLVE
        api.curl_global_init(CURL_GLOBAL_DEFAULT);
    });
    if (!loadError.empty()) {
        error = loadError;
        return nullptr;
    }
    return &api;
}

} // namespace zr
#endif
