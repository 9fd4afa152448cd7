/*
 * Turns a message, a feature name or a source position into the matching exception; none of these
 * functions returns.
 */
#include "rtl/Assertions.h"

namespace zemfa {

void DatabaseError(const String& Msg) {
    throw EDatabaseError(Msg);
}

void FeatureNotSupported(const String& Feature) {
    throw ENotSupportedException(Format(SFeatureNotSupported, {Feature}));
}

void Abort() {
    throw EAbort("Operation aborted");
}

void AssertErrorHandler(const String& Message, const char* File, int32_t Line) {
    // The unit is the file name without its folder.
    const std::string_view Path(File == nullptr ? "" : File);
    // "src/rtl/CaseFold.cpp" gives "CaseFold.cpp"; a path without '/' is kept whole.
    const size_t Slash = Path.find_last_of('/');
    const std::string_view Unit = Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
    throw EAssertionFailed(Message + " (" + String(Unit) + ", line " + IntToStr(Line) + ")");
}

} // namespace zemfa
