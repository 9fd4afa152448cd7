/*
 * Reads and writes connection and transaction properties by numeric id through SetProp and
 * GetProp, without opening a connection, and compares the results with the typed getters. The
 * boolean results tell whether an id was accepted, while a value out of range raises instead. The
 * variant type that comes back is part of the contract and may differ from the type that was put
 * in. Parameter texts are split into lines on the way in and joined with line breaks on the way
 * out. One property is kept in a process-wide variable, so its test has to put the value back
 * before it ends.
 */
#include "clientapi/JexClasses.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

TEST(ConnectionProps, RoundTripsAndTypes) {
    TGDSConnection C;
    Variant V;
    EXPECT_TRUE(C.GetProp(pidPort, V));
    EXPECT_EQ(V.AsString(), "3050");
    EXPECT_TRUE(C.GetProp(pidIPVersion, V));
    EXPECT_EQ(V.VarType(), varByte);
    EXPECT_EQ(V.AsInteger(), ivIPBoth);
    EXPECT_TRUE(C.GetProp(pidSQLDialect, V));
    EXPECT_EQ(V.AsInteger(), 3);
    // While the width is to be asked from the server, the byte 0.
    EXPECT_TRUE(C.GetProp(pidCharLength, V));
    EXPECT_EQ(V.VarType(), varByte);
    EXPECT_EQ(V.AsInteger(), 0);
    // Setting an explicit width also ends the asking of the server, and from then on the value
    // reads back as a word, not a byte. Setting 0 further down turns the asking on again.
    EXPECT_TRUE(C.SetProp(pidCharLength, Variant(int32_t(2))));
    EXPECT_TRUE(C.GetProp(pidCharLength, V));
    EXPECT_EQ(V.VarType(), varWord);
    EXPECT_EQ(V.AsInteger(), 2);
    EXPECT_FALSE(C.GetQueryCharLength());
    EXPECT_TRUE(C.SetProp(pidCharLength, Variant(int32_t(0))));
    EXPECT_TRUE(C.GetQueryCharLength());
    EXPECT_EQ(C.GetCharLength(), 0);

    const struct {
        int32_t Prop;
        const char* Text;
    } Strings[] = {{pidDatabase, "/db/x.fdb"},
                   {pidCharset, "WIN1252"},
                   {pidRole, "R"},
                   {pidClientLibrary, "libfbclient.so.2"},
                   {pidUsername, "ANNA"},
                   {pidServer, "host"},
                   {pidServerPublicFile, "p"},
                   {pidClientPassPhrase, "pp"}};
    for (const auto& S : Strings) {
        EXPECT_TRUE(C.SetProp(S.Prop, Variant(S.Text)));
        EXPECT_TRUE(C.GetProp(S.Prop, V));
        EXPECT_EQ(V.AsString(), S.Text) << S.Prop;
    }
    EXPECT_EQ(C.SSLOptions().ClientPassPhrase(), "pp");
    // A byte goes in and an integer comes out; callers that look at VarType must not expect the
    // type they stored.
    EXPECT_TRUE(C.SetProp(pidProtocol, Variant(uint8_t(2))));
    EXPECT_EQ(C.GetProtocol(), _SPX);
    EXPECT_TRUE(C.GetProp(pidProtocol, V));
    EXPECT_EQ(V.VarType(), varInteger);
    EXPECT_THROW(C.SetProp(pidProtocol, Variant(uint8_t(4))), EJexError);
    EXPECT_THROW(C.SetProp(pidIPVersion, Variant(uint8_t(3))), EJexError);
    // The refused value 4 has not disturbed the protocol set before: the range is checked before
    // the field is written.
    EXPECT_EQ(C.GetProtocol(), _SPX);
}

TEST(ConnectionProps, UnknownAndBaseIds) {
    TGDSConnection C;
    // V starts with a value so that the check below can show that reading an unknown id empties
    // the variant and does not leave the old 5 in it.
    Variant V = 5;
    EXPECT_FALSE(C.SetProp(9999, Variant(1)));
    EXPECT_FALSE(C.GetProp(9999, V));
    EXPECT_TRUE(V.IsEmpty());
    // The database dialect is read-only through the connection's own handler.
    EXPECT_FALSE(C.SetProp(pidDBSQLDialect, Variant(1)));
    EXPECT_TRUE(C.GetProp(pidDBSQLDialect, V));
    EXPECT_EQ(V.AsInteger(), 3);
    EXPECT_TRUE(C.SetProp(pidAutoCommit, Variant(false)));
    EXPECT_FALSE(C.GetAutoCommit());
}

TEST(ConnectionProps, ParameterLines) {
    TGDSConnection C;
    // Semicolons and line breaks separate the lines except inside single or double quotes, blanks
    // around a line are dropped and empty pieces are skipped. The text here holds five separators
    // outside quotes or less, but only three lines remain, because the trailing semicolons enclose
    // nothing but blanks.
    EXPECT_TRUE(C.SetProp(pidDatabaseParams,
                          Variant(" num_buffers=100;lc_messages='a;b'\nprocess_name=\"x;y\";; ")));
    ASSERT_EQ(C.GetParams().Count(), 3);
    EXPECT_EQ(C.GetParams()[1], "lc_messages='a;b'");
    EXPECT_EQ(C.GetParams()[2], "process_name=\"x;y\"");
    Variant V;
    EXPECT_TRUE(C.GetProp(pidDatabaseParams, V));
    EXPECT_EQ(V.AsString(), "num_buffers=100\nlc_messages='a;b'\nprocess_name=\"x;y\"");
    // An empty text removes the lines set before; it is not ignored.
    C.SetProp(pidDatabaseParams, Variant(""));
    EXPECT_EQ(C.GetParams().Count(), 0);
}

TEST(ConnectionProps, ForceUsingDefaultPortIsProcessWide) {
    TGDSConnection C;
    C.SetProp(pidForceUsingDefaultPort, Variant(true));
    EXPECT_TRUE(ForceUsingDefaultPort);
    Variant V;
    C.GetProp(pidForceUsingDefaultPort, V);
    EXPECT_TRUE(V.AsBoolean());
    // The variable outlives this connection, so it is set back to false for tests that run later
    // in the same process.
    C.SetProp(pidForceUsingDefaultPort, Variant(false));
    EXPECT_FALSE(ForceUsingDefaultPort);
}

TEST(TransactionProps, ParameterLinesNeedTheCustomLevel) {
    TGDSTransaction Tr;
    // The call reports success although the lines are not taken: outside ilCustom the id is known
    // but its value is dropped. The level therefore has to be set before the parameters, as the
    // next lines do.
    EXPECT_TRUE(Tr.SetProp(pidTransactionParams, Variant("nowait;write")));
    EXPECT_EQ(Tr.GetParams().Count(), 0);
    EXPECT_TRUE(Tr.SetProp(pidIsolationLevel, Variant(uint8_t(ilCustom))));
    EXPECT_TRUE(Tr.SetProp(pidTransactionParams, Variant(" nowait;write ")));
    EXPECT_EQ(Tr.GetParams().Count(), 2);
    Variant V;
    EXPECT_TRUE(Tr.GetProp(pidTransactionParams, V));
    EXPECT_EQ(V.AsString(), "nowait\nwrite");
    EXPECT_TRUE(Tr.GetProp(pidIsolationLevel, V));
    EXPECT_EQ(V.VarType(), varByte);
    EXPECT_EQ(V.AsInteger(), ilCustom);
    EXPECT_TRUE(Tr.SetProp(pidTransactionReadOnly, Variant(true)));
    EXPECT_TRUE(Tr.GetReadOnly());
    EXPECT_FALSE(Tr.SetProp(9999, Variant(1)));
    EXPECT_FALSE(Tr.GetProp(9999, V));
    EXPECT_TRUE(Tr.CanRestoreAfterFailover() == false);
    // Only the level changes here; the transaction stays read-only. Leaving ilCustom is enough for
    // it to count as restorable.
    Tr.SetIsolationLevel(ilReadCommitted);
    EXPECT_TRUE(Tr.CanRestoreAfterFailover());
}

} // namespace
} // namespace zemfa
