#include "publish/MosquittoApi.h"

#ifdef ZR_HAVE_MOSQUITTO
#include "publish/SharedLibrary.h"

namespace zr {

const MosquittoApi* LoadMosquitto(std::string& error)
{
    return LoadOnce<MosquittoApi>(
        [](MosquittoApi& api, std::string& why) {
#define ZR_FUNCTION_ENTRY(name) {#name, reinterpret_cast<void**>(&api.name)},
            if (LoadFunctions("libmosquitto.so.1", {ZR_MOSQUITTO_FUNCTIONS(ZR_FUNCTION_ENTRY)}, why))
                api.mosquitto_lib_init();
#undef ZR_FUNCTION_ENTRY
        },
        error);
}

} // namespace zr
#endif
