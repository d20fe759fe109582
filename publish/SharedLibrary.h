#pragma once
// A library loaded when it is first needed (libmosquitto, libcurl), and its
// functions found by name: a program that never publishes or mails does not
// load them, nor the TLS libraries they bring along. Where they are linked
// in (Windows), the table is filled with their addresses instead.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#ifndef ZR_LINKED_NET_LIBRARIES
#include <dlfcn.h>
#endif

namespace zr {

#ifndef ZR_LINKED_NET_LIBRARIES

// Opens `soname` and fills every (name, pointer) from it; false with why.
inline bool LoadFunctions(const char* soname, const std::vector<std::pair<const char*, void**>>& functions, std::string& error)
{
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        error = std::string("cannot load ") + soname + ": " + (why ? why : "not found");
        return false;
    }
    for (const auto& [name, pointer] : functions) {
        *pointer = ::dlsym(library, name);
        if (!*pointer) {
            error = std::string(soname) + " has no " + name;
            return false;
        }
    }
    return true;
}
#endif

// One table of functions per program, loaded at its first use by `fill`
// (which says why it failed in its second argument); nullptr with why.
template <class Api, class Fill>
const Api* LoadOnce(Fill fill, std::string& error)
{
    static Api api;
    static std::string loadError;
    static std::once_flag loaded;
    std::call_once(loaded, [&] { fill(api, loadError); });
    if (!loadError.empty()) {
        error = loadError;
        return nullptr;
    }
    return &api;
}

} // namespace zr
