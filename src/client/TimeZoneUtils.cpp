#include "client/TimeZoneUtils.h"

namespace zemfa {

TTimeZoneUtils::TTimeZoneUtils(TOOApi* OOApi) : FOOApi(OOApi) {}

TTimeZoneUtils::~TTimeZoneUtils() {
    FOOApi = nullptr;
}

} // namespace zemfa
