/*
 * Wraps libmosquitto as a struct of function pointers, one per name in ZR_MOSQUITTO_FUNCTIONS, so
 * callers write api.mosquitto_publish(...) the same way whether the library was linked in or found
 * at run time. The one name list is expanded twice: here into typed pointer members, and by the
 * loader into address assignments or name-and-slot lookup entries. That way the struct and the
 * loader cannot list different functions. All of it is compiled only when ZR_HAVE_MOSQUITTO is
 * defined, with the declarations from mosquitto.h.
 */
#pragma once
// libmosquitto, loaded when publishing starts: a command that never publishes
// does not pay, at every start, for loading it and the TLS libraries it
// brings along. The Windows build links it in (ZR_LINKED_NET_LIBRARIES).
#ifdef ZR_HAVE_MOSQUITTO
#include <mosquitto.h>

#include <string>

// Every function the publisher calls.
#define ZR_MOSQUITTO_FUNCTIONS(X)                                                                                                          \
    X(mosquitto_lib_init)                                                                                                                  \
    X(mosquitto_strerror)                                                                                                                  \
    X(mosquitto_connack_string)                                                                                                            \
    X(mosquitto_new)                                                                                                                       \
    X(mosquitto_destroy)                                                                                                                   \
    X(mosquitto_int_option)                                                                                                                \
    X(mosquitto_void_option)                                                                                                               \
    X(mosquitto_connect_callback_set)                                                                                                      \
    X(mosquitto_disconnect_callback_set)                                                                                                   \
    X(mosquitto_username_pw_set)                                                                                                           \
    X(mosquitto_will_set)                                                                                                                  \
    X(mosquitto_tls_set)                                                                                                                   \
    X(mosquitto_connect_async)                                                                                                             \
    X(mosquitto_reconnect_async)                                                                                                           \
    X(mosquitto_disconnect)                                                                                                                \
    X(mosquitto_publish)                                                                                                                   \
    X(mosquitto_subscribe)                                                                                                                 \
    X(mosquitto_unsubscribe)                                                                                                               \
    X(mosquitto_message_callback_set)                                                                                                      \
    X(mosquitto_log_callback_set)                                                                                                          \
    X(mosquitto_socket)                                                                                                                    \
    X(mosquitto_want_write)                                                                                                                \
    X(mosquitto_loop_read)                                                                                                                 \
    X(mosquitto_loop_write)                                                                                                                \
    X(mosquitto_loop_misc)

namespace zr {

// A table made here has every pointer null; only the loader fills one, so calls should go through
// the table LoadMosquitto returns.
struct MosquittoApi {
// decltype(&::name) takes each member's type from the function's declaration in mosquitto.h, so
// the compiler checks every call through it. For example, X(mosquitto_socket) becomes a member
// mosquitto_socket of type int(*)(mosquitto*), set to nullptr.
#define ZR_MOSQUITTO_POINTER(name) decltype(&::name) name = nullptr;
    // Adding a function takes one X(...) line in the list: the member, its lookup name string and
    // its address assignment all follow from it.
    ZR_MOSQUITTO_FUNCTIONS(ZR_MOSQUITTO_POINTER)
#undef ZR_MOSQUITTO_POINTER
};

// Loaded and initialised once; nullptr (and `error` set) when the library
// or one of its functions is not there.
const MosquittoApi* LoadMosquitto(std::string& error);

} // namespace zr
#endif
