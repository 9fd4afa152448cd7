#include "vantor/VtrResources.h"

#include "rtl/SysUtils.h"
#include "vantor/VtrConst.h"

namespace zemfa {

namespace {

// Each resource file holds its text as one raw string literal, the opening line's break
// included.
String ResourceBody(const char* Literal) {
    String text(Literal);
    if (!text.empty() && text.front() == '\n') text.erase(0, 1);
    return text;
}

} // namespace

const String& VtrResourceText(int32_t Id) {
    static const String defaultConfig = ResourceBody(
#include "vantor/res/DefaultConfig.cfg.inc"
    );
    static const String optionsTree = ResourceBody(
#include "vantor/res/OptionsTree.xml.inc"
    );
    if (Id == ResDefaultConfig) return defaultConfig;
    if (Id == ResOptionsTree) return optionsTree;
    throw EArgumentOutOfRangeException(Format("Resource %d not found", {Id}));
}

} // namespace zemfa
