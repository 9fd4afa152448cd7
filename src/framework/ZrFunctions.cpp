#include "framework/ZrFunctions.h"

namespace zemfa {

bool CompareMethods(const TMethod& Method1, const TMethod& Method2) {
    return Method1 == Method2;
}

std::shared_ptr<TEvent> CreateEvent(bool InitialState) {
    return std::make_shared<TEvent>(true, InitialState);
}

} // namespace zemfa
