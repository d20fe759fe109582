#pragma once
// A library loaded when it is first needed (libmosquitto, libcurl), and its
// functions found by name: a program that never publishes or mails does not
// load them, nor the TLS libraries they bring along.
#ifndef _WIN32
#include <dlfcn.h>

#include <string>
#include <utility>
#include <vector>

namespace zr {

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

} // namespace zr
#endif
