// The object-interface wrapper: DECFLOAT and INT128 conversions through a fake Firebird 4
// client, version gating against the real Firebird 3 client, and per-thread status.
#include "client/FakeClientLib.h"
#include "client/JexCall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <thread>

using namespace zemfa;
using zemfa::test::TFakeClientLib;

namespace {

// Holds the fake client for one test. The TGDS objects are locals of the test bodies, so they are
// gone before the fake is released.
class OOApiTest : public ::testing::Test {
protected:
    // Loads the fake with a util interface of the given version.
    std::unique_ptr<TGDS> LoadFake(unsigned UtilVersion) {
        // The version is set through the handle the fixture already holds, before TGDS opens the
        // same library by its path, so the new object finds the requested interface from its first
        // look.
        FFake.Function<void (*)(unsigned)>("fake_set_util_version")(UtilVersion);
        return std::make_unique<TGDS>(FFake.Path());
    }
    int ConversionCalls() const { return FFake.Function<int (*)()>("fake_conversion_calls")(); }
    int LiveStatuses() const { return FFake.Function<int (*)()>("fake_live_statuses")(); }

    TFakeClientLib FFake{"fakefb4"};
};

// The two type codes select the value size: 8 bytes for the first and 16 for the second, as the
// size test below checks.
constexpr uint32_t Dec16 = 32760;
constexpr uint32_t Dec34 = 32762;

// Status objects are made on demand, so every query has to cope with a thread that has none yet
// and answer "no error" instead of failing.
TEST_F(OOApiTest, NothingIsReportedBeforeTheFirstCall) {
    auto GDS = LoadFake(4);
    TOOApi* Api = GDS->OOApi();
    ASSERT_NE(Api, nullptr);
    EXPECT_FALSE(Api->InErrorState());
    EXPECT_EQ(Api->GetStatusVector(), nullptr);
    EXPECT_EQ(Api->GetErrorCode(), 0);
    // The casts pick the overload, since a bare nullptr would fit both pointer types.
    EXPECT_EQ(Api->GetErrorCode(static_cast<const intptr_t*>(nullptr)), 0);
    EXPECT_EQ(Api->GetErrorCode(static_cast<const IStatus*>(nullptr)), 0);

    // An object without a client behind it also has no status to report through, so a conversion
    // raises an exception instead of entering the error state.
    TOOApi Detached;
    EXPECT_EQ(Detached.Version(), ooNotSupported);
    EXPECT_FALSE(Detached.InErrorState());
    EXPECT_EQ(Detached.MasterIntf(), nullptr);
    EXPECT_THROW(Detached.SQLDecFloatToStr("", Dec16), EJexError);
}

TEST_F(OOApiTest, DecFloatValuesTravelInTheirOwnSize) {
    auto GDS = LoadFake(4);
    TOOApi* Api = GDS->OOApi();
    struct TCase {
        uint32_t Type;
        const char* Text;
        size_t Size;
    };
    for (const TCase& Case : {TCase{Dec16, "12345678", 8}, TCase{Dec34, "0123456789abcdef", 16},
                              TCase{Dec16, "-1.5E+3", 8}}) {
        SCOPED_TRACE(Case.Text);
        unsigned char Buffer[32];
        // The filler makes both faults visible: the byte at index Size must keep 0xAA, or the call
        // wrote too far, and no byte before it may keep 0xAA, or the call wrote too little. This
        // relies on the fake never producing 0xAA inside the values used here.
        std::memset(Buffer, 0xAA, sizeof Buffer);
        Api->StrToSQLDecFloat(Case.Type, AnsiString(Case.Text), Buffer);
        EXPECT_FALSE(Api->InErrorState());
        EXPECT_EQ(Buffer[Case.Size], 0xAA) << "written past the value";
        EXPECT_EQ(std::count(Buffer, Buffer + Case.Size, 0xAA), 0) << "the whole value written";
        EXPECT_EQ(Api->SQLDecFloatToStr(Buffer, Case.Type), Case.Text);
        EXPECT_FALSE(Api->InErrorState());
    }
}

TEST_F(OOApiTest, OtherTypeCodesWriteNothing) {
    auto GDS = LoadFake(4);
    unsigned char Buffer[16];
    std::memset(Buffer, 0xAA, sizeof Buffer);
    // A type code that is neither of the two DECFLOAT codes is dropped before the client is
    // reached, which the call counter confirms.
    GDS->OOApi()->StrToSQLDecFloat(SQL_INT64, AnsiString("1"), Buffer);
    for (unsigned char Byte : Buffer)
        EXPECT_EQ(Byte, 0xAA);
    EXPECT_EQ(ConversionCalls(), 0);
}

TEST_F(OOApiTest, Int128WithScale) {
    auto GDS = LoadFake(4);
    TOOApi* Api = GDS->OOApi();
    struct TCase {
        const char* Text;
        int32_t Scale;
        int64_t Low;
    };
    // The scale is a power of ten, so "123.45" at scale -2 is stored as the integer 12345 and
    // "-0.05" as -5. Converting back must restore the leading zero and the sign.
    for (const TCase& Case :
         {TCase{"123.45", -2, 12345}, TCase{"-0.05", -2, -5}, TCase{"987654321", 0, 987654321}}) {
        SCOPED_TRACE(Case.Text);
        unsigned char Buffer[16] = {};
        Api->StrToInt128(Case.Scale, AnsiString(Case.Text), Buffer);
        ASSERT_FALSE(Api->InErrorState());
        int64_t Low;
        // The low half comes first in memory. For a small negative number it holds the same two's
        // complement value as the whole, so -5 can be compared as 64 bits.
        std::memcpy(&Low, Buffer, 8);
        EXPECT_EQ(Low, Case.Low);
        EXPECT_EQ(Api->Int128ToStr(Buffer, Case.Scale), Case.Text);
    }
}

TEST_F(OOApiTest, ARejectedValueStaysInErrorUntilTheNextCall) {
    auto GDS = LoadFake(4);
    TOOApi* Api = GDS->OOApi();
    unsigned char Buffer[8] = {};
    Api->StrToSQLDecFloat(Dec16, AnsiString("bad"), Buffer);
    ASSERT_TRUE(Api->InErrorState());
    // Asked twice on purpose: reading the state must not clear it.
    EXPECT_TRUE(Api->InErrorState());
    ASSERT_NE(Api->GetStatusVector(), nullptr);
    // Element 0 of a status vector is the argument kind and element 1 the error code. GetErrorCode
    // gives a different number, -999, so the two are not interchangeable.
    EXPECT_EQ(Api->GetStatusVector()[1], 335545142);
    EXPECT_EQ(Api->GetErrorCode(), -999);
    // Each conversion starts from a clean status, so a later success removes the earlier error.
    Api->StrToSQLDecFloat(Dec16, AnsiString("1"), Buffer);
    EXPECT_FALSE(Api->InErrorState());
}

// Methods that a Firebird 4 client adds are only called when the util version has them.
TEST_F(OOApiTest, ConversionsNeedTheirInterfaceVersion) {
    struct TCase {
        unsigned UtilVersion;
        bool DecFloat;
        bool Int128;
    };
    for (const TCase& Case :
         {TCase{2, false, false}, TCase{3, true, false}, TCase{4, true, true}}) {
        SCOPED_TRACE(Case.UtilVersion);
        auto GDS = LoadFake(Case.UtilVersion);
        TOOApi* Api = GDS->OOApi();
        // The fake keeps counting from one case to the next, so each case compares against the
        // count at its start.
        const int CallsBefore = ConversionCalls();
        unsigned char Buffer[16] = {};
        Api->StrToSQLDecFloat(Dec34, AnsiString("1"), Buffer);
        EXPECT_EQ(Api->InErrorState(), !Case.DecFloat);
        // The type differs from the one written above, which does no harm: the buffer has room for
        // the larger value, and only the error state is looked at.
        Api->SQLDecFloatToStr(Buffer, Dec16);
        EXPECT_EQ(Api->InErrorState(), !Case.DecFloat);
        Api->StrToInt128(0, AnsiString("1"), Buffer);
        EXPECT_EQ(Api->InErrorState(), !Case.Int128);
        if (!Case.Int128) {
            EXPECT_EQ(Api->GetStatusVector()[1], isc_interface_version_too_old);
        }
        Api->Int128ToStr(Buffer, 0);
        EXPECT_EQ(Api->InErrorState(), !Case.Int128);
        // The flags count as 0 or 1. Version 3 gives 2 * 1 + 2 * 0 = 2 calls and version 4 gives
        // 4, so a refused conversion never reaches the client.
        EXPECT_EQ(ConversionCalls() - CallsBefore, 2 * Case.DecFloat + 2 * Case.Int128);
    }
}

TEST_F(OOApiTest, TheFirebird3ClientReportsFirebird4ConversionsAsErrors) {
    TGDS GDS("libfbclient.so.2");
    TOOApi* Api = GDS.OOApi();
    ASSERT_NE(Api, nullptr);
    // The rest of the test depends on a client with the older interface; with a newer one
    // installed it stops here.
    ASSERT_EQ(Api->UtilIntf()->Version(), IUtil::VERSION_FB3);
    unsigned char Buffer[16] = {};
    Api->StrToSQLDecFloat(Dec16, AnsiString("1.5"), Buffer);
    ASSERT_TRUE(Api->InErrorState());
    // A conversion that fails returns an empty string, so callers have to look at the error state
    // to tell failure from a result.
    EXPECT_EQ(Api->SQLDecFloatToStr(Buffer, Dec34), "");
    EXPECT_TRUE(Api->InErrorState());
    EXPECT_EQ(Api->Int128ToStr(Buffer, -2), "");
    ASSERT_TRUE(Api->InErrorState());
    EXPECT_NE(Api->GetErrorCode(), 0);

    // The client words the error like any other.
    int32_t Number = 0;
    std::string Messages, SqlText;
    // The stored vector goes through the same message routine as errors of the classic calls.
    // Number returns the code from the vector, not the code passed in.
    GDS.GetIBError(Api->GetErrorCode(), true, Number, Api->GetStatusVector(), Messages, SqlText);
    EXPECT_EQ(Number, isc_interface_version_too_old);
    EXPECT_NE(Messages.find("4"), std::string::npos) << Messages;
}

TEST_F(OOApiTest, EachThreadHasItsOwnStatus) {
    auto GDS = LoadFake(4);
    TOOApi* Api = GDS->OOApi();
    // The latches fix the order. The first lets the good call start only after the bad one has
    // failed, and the second makes the failing thread wait for the good call before it looks at
    // its own state again.
    std::latch Failed(2), Succeeded(2);
    // Both start as the opposite of what is expected, so a thread that never stored its result
    // fails the test.
    bool FailingSeesError = false, SucceedingSeesError = true;
    std::thread Failing([&] {
        unsigned char Buffer[8] = {};
        Api->StrToSQLDecFloat(Dec16, AnsiString("bad"), Buffer);
        Failed.arrive_and_wait();
        Succeeded.arrive_and_wait();
        FailingSeesError = Api->InErrorState();
    });
    std::thread Succeeding([&] {
        unsigned char Buffer[8] = {};
        Failed.arrive_and_wait();
        // Cleared a shared status, this call would erase the other thread's error.
        Api->StrToSQLDecFloat(Dec16, AnsiString("1"), Buffer);
        SucceedingSeesError = Api->InErrorState();
        Succeeded.arrive_and_wait();
    });
    // The results are plain variables, so they may be read only after both threads have been
    // joined.
    Failing.join();
    Succeeding.join();
    EXPECT_TRUE(FailingSeesError);
    EXPECT_FALSE(SucceedingSeesError);
    EXPECT_FALSE(Api->InErrorState()) << "the main thread made no call";
    // Asking for the state on the main thread created no status, and the two made by the threads
    // outlive them; the library object owns them until it is destroyed.
    EXPECT_EQ(LiveStatuses(), 2);
    // The status objects go back to the client with the library object.
    GDS.reset();
    EXPECT_EQ(LiveStatuses(), 0);
}

TEST_F(OOApiTest, StatementInterfaceOfAClassicHandle) {
    auto GDS = LoadFake(4);
    TOOApi* Api = GDS->OOApi();
    ISC_STATUS_ARRAY Status = {};
    isc_stmt_handle Handle = 7;
    // Starts at -1 so that the 0 below shows the call wrote it.
    intptr_t ErrorCode = -1;
    IStatement* Statement = Api->GetStatementIntf(Status, &Handle, ErrorCode);
    EXPECT_EQ(ErrorCode, 0);
    ASSERT_NE(Statement, nullptr);
    EXPECT_EQ(static_cast<void*>(Api->GetMessageMetadataIntf(Statement)),
              FFake.Function<void* (*)()>("fake_metadata")());

    // No statement: no client call, no status made.
    const int Statuses = LiveStatuses();
    EXPECT_EQ(Api->GetMessageMetadataIntf(nullptr), nullptr);
    EXPECT_EQ(LiveStatuses(), Statuses);

    // From here the fake refuses the request with this code. The wrapper passes it on through
    // ErrorCode and returns null, without raising.
    FFake.Function<void (*)(ISC_STATUS)>("fake_set_statement_result")(335544326);
    EXPECT_EQ(Api->GetStatementIntf(Status, &Handle, ErrorCode), nullptr);
    EXPECT_EQ(ErrorCode, 335544326);
}

TEST_F(OOApiTest, TheFirebird3ClientHasNoStatementInterfaceEntryPoint) {
    TGDS GDS("libfbclient.so.2");
    ISC_STATUS_ARRAY Status = {};
    isc_stmt_handle Handle = 0;
    intptr_t ErrorCode = 0;
    // Lacking the entry point is reported by an exception, unlike a refusal by the client, which
    // comes back in ErrorCode.
    EXPECT_THROW(GDS.OOApi()->GetStatementIntf(Status, &Handle, ErrorCode), EJexError);
}

} // namespace
