// Quick start: finds the Firebird client library and prints its version.
#include <dlfcn.h>

#include <cstdio>

int main() {
    const char* names[] = {"libfbclient.so.2", "libfbclient.so"};
    for (const char* name : names) {
        void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!lib) continue;
        using GetVersion = void (*)(char*);
        auto get = reinterpret_cast<GetVersion>(dlsym(lib, "isc_get_client_version"));
        char version[256] = {};
        if (get) get(version);
        std::printf("Client library %s: %s\n", name, version);
        dlclose(lib);
        return 0;
    }
    std::fprintf(stderr, "Cannot load client library\n");
    return 1;
}
