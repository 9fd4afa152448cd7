#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace zemfa;

TEST(ExceptionFamily, CarriesMessageAndClassName) {
    try {
        throw EJexError(-902, 335544344, "I/O error", "Unsuccessful execution");
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "I/O error");
        EXPECT_STREQ(e.ClassName(), "EJexError");
        const auto& jex = dynamic_cast<const EJexError&>(e);
        EXPECT_EQ(jex.ErrorCode(), -902);
        EXPECT_EQ(jex.ErrorNumber(), 335544344);
    }
    EXPECT_STREQ(EConvertError("x").ClassName(), "EConvertError");
}
