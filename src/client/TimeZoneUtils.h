// Time-zone ids, names and offsets of a Firebird 4 client. The binding creates one per
// object-API wrapper of level ooVer4 through this constructor; the operations on zone ids,
// names and offsets are added here by the time-zone work.
#pragma once

namespace zemfa {

class TOOApi;

class TTimeZoneUtils {
public:
    explicit TTimeZoneUtils(TOOApi* OOApi);
    virtual ~TTimeZoneUtils();
    TTimeZoneUtils(const TTimeZoneUtils&) = delete;
    TTimeZoneUtils& operator=(const TTimeZoneUtils&) = delete;

    // The wrapper that owns this object.
    TOOApi* OOApi() const { return FOOApi; }

private:
    TOOApi* FOOApi;
};

} // namespace zemfa
