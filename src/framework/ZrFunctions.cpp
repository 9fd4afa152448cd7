#include "framework/ZrFunctions.h"

#include <algorithm>

#include <unistd.h>

namespace zemfa {

bool CompareMethods(const TMethod& Method1, const TMethod& Method2) {
    return Method1 == Method2;
}

int32_t GetMaxDevider(int32_t Count, int32_t Limit) {
    if (Count < 1 || Limit < 1) return 1;
    if (Limit >= Count) return Count;
    // Divisors come in pairs around the square root: walk the small ones, answer with
    // the larger partner where it fits.
    int32_t Best = 1;
    for (int32_t D = 1; int64_t{D} * D <= Count; ++D) {
        if (Count % D != 0) continue;
        if (D <= Limit) Best = std::max(Best, D);
        if (Count / D <= Limit) Best = std::max(Best, Count / D);
    }
    return Best;
}

bool IsMainThread() {
    // Linux gives the main thread the process id as its thread id.
    return gettid() == getpid();
}

std::shared_ptr<TEvent> CreateEvent(bool InitialState) {
    return std::make_shared<TEvent>(true, InitialState);
}

} // namespace zemfa
