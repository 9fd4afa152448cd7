/*
 * Fills a buffer from getrandom in a loop, since one call may deliver fewer bytes than asked or be
 * interrupted by a signal; other errors raise.
 */
#include "crypto/ZrRandom.h"

#include "rtl/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace zemfa {

void SecureRandomBytes(uint8_t* Buffer, size_t Count) {
    size_t Done = 0;
    while (Done < Count) {
        const ssize_t Got = getrandom(Buffer + Done, Count - Done, 0);
        if (Got < 0) {
            if (errno == EINTR) continue;
            throw Exception(String("The system random source failed: ") + std::strerror(errno));
        }
        Done += size_t(Got);
    }
}

} // namespace zemfa
