// The configuration service as far as the dataset list uses it; the configuration
// unit replaces this header.
#pragma once

#include "framework/SharedRef.h"
#include "rtl/Classes.h"

#include <map>

namespace zemfa {

class TVtrPreferences {
public:
    String GetValueByName(const String& Name) const {
        auto It = FValues.find(Name);
        return It == FValues.end() ? String() : It->second;
    }
    void SetValueByName(const String& Name, const String& Value) { FValues[Name] = Value; }

private:
    std::map<String, String> FValues;
};

class TVtrConfigurationService : public TSharedObject {
public:
    TVtrPreferences& GetPreferences() { return FPreferences; }
    void SetAcitvePersonality(int32_t Personality) { FActivePersonality = Personality; }
    int32_t GetActivePersonality() const { return FActivePersonality; }

private:
    TVtrPreferences FPreferences;
    int32_t FActivePersonality = 0;
};

} // namespace zemfa
