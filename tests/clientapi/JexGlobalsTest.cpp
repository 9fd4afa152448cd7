/*
 * Checks the library's global defaults, the counted start and end of its shared objects, and the
 * name tables for connection, transaction and SSL parameters. Start and end calls have to be
 * paired, since the objects live from the first start to the last end.
 */
#include "clientapi/JexGlobals.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

TEST(JexGlobals, DefaultSettings) {
    EXPECT_EQ(IntegerPrecision, 10);
    EXPECT_EQ(BcdPrecision, 18);
    EXPECT_EQ(BcdInt128Precision, 38);
    EXPECT_EQ(FloatPrecision, 16);
    EXPECT_FALSE(DisableReturningKeyword);
    EXPECT_FALSE(ForceUsingDefaultPort);
    EXPECT_FALSE(CutOffParams);
}

TEST(JexGlobals, OnlyFirstStartAndLastEndAct) {
    // The program's own start has run already.
    ASSERT_TRUE(JexClassesInitialized());
    TCriticalSection* const Global = GlobalCS;
    ASSERT_NE(Global, nullptr);
    ASSERT_NE(EventsCS, nullptr);
    // A nested start must leave the existing lock in place: a new object would no longer exclude
    // threads still holding the old one.
    JexClassesInitialization();
    EXPECT_EQ(GlobalCS, Global);
    // Pairs with the start just above; the program's own start still counts, so nothing is
    // released.
    JexClassesFinalization();
    EXPECT_EQ(GlobalCS, Global);
    EXPECT_TRUE(JexClassesInitialized());
}

TEST(JexGlobals, NameTables) {
    EXPECT_EQ(DPBConstantNames[0], "cdd_pathname");
    EXPECT_EQ(DPBConstantNames[76], "utf8_filename");
    EXPECT_EQ(DPBConstantNames[84], "sys_encrypt_password");
    EXPECT_EQ(DPBConstantNames[90], "session_time_zone");
    EXPECT_EQ(DPBConstantNames[94], "decfloat_traps");
    // The listed numbers count from 1 while the array counts from 0, hence the "- 1": number 84 is
    // entry 83, which is empty, and entry 84 belongs to number 85.
    for (const int Empty : {78, 79, 80, 81, 82, 83, 84, 86, 87, 88, 89, 90, 92})
        EXPECT_TRUE(DPBConstantNames[Empty - 1].empty()) << Empty;
    EXPECT_EQ(TPBConstantNames[14], "read_committed");
    EXPECT_EQ(TPBConstantNames[21], "lock_timeout");
    EXPECT_EQ(SSLParamNames[4], "clientPassPhrase");
}

} // namespace
} // namespace zemfa
