/*
 * Builds the libmosquitto function table once. Linked builds take each listed function's address
 * directly; the others look each name up in libmosquitto.so.1. mosquitto_lib_init runs only after
 * the table is filled, in loaded builds only when LoadFunctions reports success.
 */
#include "publish/MosquittoApi.h"

#ifdef ZR_HAVE_MOSQUITTO
#include "publish/SharedLibrary.h"

namespace zr {

const MosquittoApi* LoadMosquitto(std::string& error)
{
    return LoadOnce<MosquittoApi>(
        [](MosquittoApi& api, [[maybe_unused]] std::string& why) {
#ifdef ZR_LINKED_NET_LIBRARIES
#define ZR_FUNCTION_ADDRESS(name) api.name = &::name;
            ZR_MOSQUITTO_FUNCTIONS(ZR_FUNCTION_ADDRESS)
#undef ZR_FUNCTION_ADDRESS
            api.mosquitto_lib_init();
#else
#define ZR_FUNCTION_ENTRY(name) {#name, reinterpret_cast<void**>(&api.name)},
            if (LoadFunctions("libmosquitto.so.1", {ZR_MOSQUITTO_FUNCTIONS(ZR_FUNCTION_ENTRY)}, why))
                api.mosquitto_lib_init();
#undef ZR_FUNCTION_ENTRY
#endif
        },
        error);
}

} // namespace zr
#endif
