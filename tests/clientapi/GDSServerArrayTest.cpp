// ctest-labels: server
#include "clientapi/JexArray.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexClasses.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexProps.h"
#include "framework/SharedRef.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zemfa {
namespace {

using test::ServerTest;

// Needs nothing beyond the server's address and login from ServerTest; the database is created and
// dropped by the test itself.
class GDSServerArrayTest : public ServerTest {};

// Over TCP the slice calls travel with the descriptor the client built: a slice that is
// not one run in storage order lands on its own elements only.
TEST_F(GDSServerArrayTest, SliceWrittenAndReadOverTheWire) {
    // The process id keeps test processes that run at the same time from using the same file.
    const String Path = Server.DataDir + "/array-" + std::to_string(getpid()) + ".fdb";
    auto C = std::make_unique<TGDSConnection>();
    C->SetUsername(Server.User);
    C->SetPassword(Server.Password);
    C->SetServer(Server.Host);
    C->SetPort(std::to_string(Server.Port));
    C->SetDatabase(Path);
    C->CreateDatabase();
    ASSERT_TRUE(C->GetConnected());
    {
        // Lives in an inner block, so the transaction and all that uses it are gone before the
        // database is dropped.
        TGDSTransaction Tr;
        Tr.AddConnection(C.get());
        Tr.StartTransaction();
        Tr.ExecuteImmediate("CREATE TABLE T (ID INTEGER, A INTEGER[1:3, 0:3])");
        // The table has to be committed before the array and the insert can use it.
        Tr.Commit();
        Tr.StartTransaction();
        TSharedRef<TCustomJexArray> Array(new TCustomJexArray(C.get(), &Tr, "T", "A"));
        Array->GetArrayInfo();
        Array->SetCached(true);
        // Bounds come as pairs of low and high: rows 1 to 3, columns 0 to 3. Each value tells its
        // own place, 23 being row 2, column 3, so a misplaced element shows at once.
        Variant Whole = VarArrayCreate({1, 3, 0, 3}, varInteger);
        for (int32_t I = 1; I <= 3; ++I)
            for (int32_t J = 0; J <= 3; ++J)
                VarArrayPut(Whole, Variant(I * 10 + J), {I, J});
        Array->SetItems(Whole);
        Array->WriteArray();
        Array->SetCached(true);
        // Rows 2 to 3 and columns 1 to 2. Stored row by row with four columns, these are the
        // offsets 5, 6, 9 and 10: two runs with a gap of two elements that must stay as they were.
        Variant Slice = VarArrayCreate({2, 3, 1, 2}, varInteger);
        for (int32_t I = 2; I <= 3; ++I)
            for (int32_t J = 1; J <= 2; ++J)
                VarArrayPut(Slice, Variant(-(I * 10 + J)), {I, J});
        Array->SetItemsSlice(Slice);
        Array->WriteArraySlice(std::vector<int32_t>{2, 3, 1, 2});
        TGDSCommand Insert;
        Insert.SetConnection(C.get());
        Insert.SetTransaction(&Tr);
        // The row stores only a reference to the array, so the elements are written first and in
        // the same transaction as the insert.
        Insert.SetSQL("INSERT INTO T (ID, A) VALUES (1, :A)");
        Insert.Params()[0]->SetDataType(dtJexArray);
        Insert.Params()[0]->SetItemObject(0, Array.Get());
        Insert.Params()[0]->SetIsBound(true);
        Insert.Execute();
        // The check below uses an attachment of its own and sees the row only after the commit.
        Tr.Commit();
        const std::string Url = Server.ConnectionString(Path);
        for (int32_t I = 1; I <= 3; ++I)
            for (int32_t J = 0; J <= 3; ++J) {
                const bool Inside = I >= 2 && J >= 1 && J <= 2;
                EXPECT_EQ(test::QueryValue(Url,
                                           "SELECT A[" + std::to_string(I) + "," +
                                               std::to_string(J) + "] FROM T",
                                           Server.Login()),
                          std::to_string(Inside ? -(I * 10 + J) : I * 10 + J))
                    << I << "," << J;
            }
        // Read back uncached, a slice of two rows and two columns.
        Tr.StartTransaction();
        {
            TGDSRecordSet Rs;
            Rs.SetConnection(C.get());
            Rs.SetTransaction(&Tr);
            // Set before Open, so that the array object made for the row is uncached from the
            // start.
            Rs.GetCommand()->SetProp(pidCacheArrays, false);
            Rs.SetSQL("SELECT A FROM T");
            Rs.Open();
            ASSERT_TRUE(Rs.GetNextRecord(nullptr));
            const TFieldDesc& Field = Rs.Fields()[0];
            // The slot holds a handle to the array object, not its elements. No reference is taken
            // here, so Read may be used only while the record set keeps the row.
            auto* Read = static_cast<TCustomJexArray*>(TSharedObject::FromHandle(
                ReadSlotPtr(Rs.GetFieldSlot(Field, Rs.GetCurrentRecord()))));
            ASSERT_NE(Read, nullptr);
            // Takes in row 1, which the slice left alone, and row 2, which it overwrote. The
            // result keeps the array's own indexes, so it is read from 1,1 and not from 0,0.
            const Variant Got = Read->GetItemsSlice(std::vector<int32_t>{1, 2, 1, 2});
            EXPECT_EQ(VarArrayGet(Got, {1, 1}).AsInteger(), 11);
            EXPECT_EQ(VarArrayGet(Got, {1, 2}).AsInteger(), 12);
            EXPECT_EQ(VarArrayGet(Got, {2, 1}).AsInteger(), -21);
            EXPECT_EQ(VarArrayGet(Got, {2, 2}).AsInteger(), -22);
        }
        Tr.Commit();
    }
    C->DropDatabase();
}

} // namespace
} // namespace zemfa
