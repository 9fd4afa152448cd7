// The form parser of this library's replacers: IBX and FIBPlus property rules on top of
// the base rules, and "AutoCommit = True" for converted BDE and IBX datasets.
#pragma once

#include "migwizard/FormParser.h"

namespace zemfa {

class TJexFormParser : public TFormParser {
public:
    TJexFormParser() = default;

    String MakeObject(int32_t Level) override;

protected:
    void ProcessProperty(const String& PropName, const String& PropValue) override;
};

} // namespace zemfa
