// Quick start: loads the default Firebird client library through the binding and prints
// which file it opened and its version.
#include "client/JexCall.h"

#include <cstdio>

int main() {
    using namespace zemfa;
    try {
        FirebirdDatabaseDetected = true;
        TGDS* GDS = GDSList.GetGDS("");
        char Text[256] = {};
        GDS->isc_get_client_version(Text);
        std::printf("Firebird client library %s, version %s (%lld)\n", GDS->GDSDLL.c_str(), Text,
                    static_cast<long long>(GDS->ClientVersion().Version));
        return 0;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
}
