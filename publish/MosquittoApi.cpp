#include "publish/MosquittoApi.h"

#ifdef ZR_HAVE_MOSQUITTO
#include "publish/SharedLibrary.h"

#include <mutex>

namespace zr {

const MosquittoApi* LoadMosquitto(std::string& error)
{
    static MosquittoApi api;
    static std::string loadError;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
#define ZR_FUNCTION_ENTRY(name) {#name, reinterpret_cast<void**>(&api.name)},
        if (LoadFunctions("libmosquitto.so.1", {ZR_MOSQUITTO_FUNCTIONS(ZR_FUNCTION_ENTRY)}, loadError))
            api.mosquitto_lib_init();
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
