/*
 * Checks how client errors are raised, classified and worded. RaiseError has to throw an exception
 * that carries only its message, with the codes at zero and the SQL text empty. IsFatalError is
 * run over a table of status codes to separate a lost connection or handle from errors a caller
 * can survive. The message constants are then put through Format with arguments of the types they
 * take.
 */
#include "client/JexError.h"
#include "client/JexConsts.h"
#include "framework/KyConsts.h"

#include <gtest/gtest.h>
#include <ibase.h>

namespace zemfa {
namespace {

TEST(JexErrorTest, RaiseErrorRaisesTheLibrarysError) {
    try {
        RaiseError("Something went wrong");
        FAIL() << "no exception";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), "Something went wrong");
        EXPECT_EQ(E.ErrorCode(), 0);
        EXPECT_EQ(E.ErrorNumber(), 0);
        EXPECT_EQ(E.SQLErrorMsg(), "");
    }
    // An empty message still raises, and a handler for the general database exception catches it.
    EXPECT_THROW(RaiseError(""), EDatabaseError);
}

TEST(JexErrorTest, FatalErrorsAreThoseThatEndTheAttachment) {
    struct Case {
        ISC_STATUS Code;
        bool Fatal;
    };
    // Conflicts and failed statements leave the attachment usable, so they must not count as
    // fatal; neither may 0 or a negative code.
    const Case Cases[] = {
        {isc_network_error, true},
        {isc_net_read_err, true},
        {isc_net_write_err, true},
        {isc_lost_db_connection, true},
        {isc_conn_lost, true},
        {isc_shutdown, true},
        {isc_att_shutdown, true},
        {isc_net_server_shutdown, true},
        {isc_bad_db_handle, true},
        {isc_bad_trans_handle, true},
        {isc_deadlock, false},
        {isc_lock_conflict, false},
        {isc_unique_key_violation, false},
        {isc_dsql_error, false},
        {0, false},
        {-1, false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(IsFatalError(static_cast<int32_t>(C.Code)), C.Fatal) << C.Code;
}

TEST(JexErrorTest, MessagesFormatWithTheirArguments) {
    EXPECT_EQ(Format(SBadTimeZoneOffset, {"+", 5, 30}), "Invalid time zone offset +05:30");
    // Where only the absence of an exception is checked, the point is that the placeholders of the
    // message match the number and types of the arguments.
    EXPECT_NO_THROW(Format(SBadTimeSpecification, {25, 61, 61, 10000}));
    EXPECT_NO_THROW(Format(SBadTimeZoneID, {65000}));
    EXPECT_NO_THROW(Format(SBadTimeZoneName, {"Mars/Base"}));
    EXPECT_NO_THROW(Format(SDPBConstantNotSupported, {"isc_dpb_x"}));
    EXPECT_NO_THROW(Format(SDPBConstantUnknown, {"isc_dpb_x"}));
    EXPECT_NO_THROW(Format(STPBConstantNotSupported, {"isc_tpb_x"}));
    EXPECT_NO_THROW(Format(STPBConstantUnknown, {"isc_tpb_x"}));
    EXPECT_EQ(Format(SEventNameTooLong, {"E", 64, 63}),
              "Event name \"E\" has 64 characters; at most 63 are allowed");
    EXPECT_NO_THROW(Format(SInvalidArgument, {"PageSize"}));
    EXPECT_NO_THROW(Format(SUnknownParamDataType, {"P1"}));
}

} // namespace
} // namespace zemfa
