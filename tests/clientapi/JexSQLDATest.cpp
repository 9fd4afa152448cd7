// XSQLDA blocks and their entries, with the x86-64 layouts checked against the client's
// own header.
#include "clientapi/JexSQLDA.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "foundation/Marshal.h"

// The client header defines XSQLDA_LENGTH as a macro: take our values before it comes.
namespace ours {
// These copies are compile-time constants, so the static assertions below can compare them with
// the client's header after it is included.
constexpr int32_t HeaderSize = zemfa::XSQLDAHeaderSize;
constexpr int32_t VarSize = zemfa::XSQLVARSize(zemfa::vtGDS);
constexpr int32_t Length3 = zemfa::XSQLDA_LENGTH(3, zemfa::vtGDS);
// Zero entries give the bare header of 24 bytes; two entries of the second layout give 24 + 2 *
// 312 = 648.
constexpr int32_t Length0V2 = zemfa::XSQLDA_LENGTH(0, zemfa::vtGDS7);
constexpr int32_t Length2V2 = zemfa::XSQLDA_LENGTH(2, zemfa::vtGDS7);
constexpr char InfoEnd = zemfa::isc_info_end;
constexpr char InfoTruncated = zemfa::isc_info_truncated;
constexpr char InfoStmtType = zemfa::isc_info_sql_stmt_type;
constexpr char InfoGetPlan = zemfa::isc_info_sql_get_plan;
constexpr char InfoRecords = zemfa::isc_info_sql_records;
constexpr char InfoExplainPlan = zemfa::isc_info_sql_explain_plan;
constexpr char InfoSelectCount = zemfa::isc_info_req_select_count;
constexpr char InfoInsertCount = zemfa::isc_info_req_insert_count;
constexpr char InfoUpdateCount = zemfa::isc_info_req_update_count;
constexpr char InfoDeleteCount = zemfa::isc_info_req_delete_count;
// The assertion further down reads this array by position, 0 to 13. A type inserted or moved here
// must get the same place there.
constexpr uint16_t StmtTypes[] = {
    zemfa::stSelect,       zemfa::stInsert,     zemfa::stUpdate,     zemfa::stDelete,
    zemfa::stDDL,          zemfa::stGetSegment, zemfa::stPutSegment, zemfa::stExecProcedure,
    zemfa::stStartTrans,   zemfa::stCommit,     zemfa::stRollback,   zemfa::stSelectForUpdate,
    zemfa::stSetGenerator, zemfa::stSavepoint};
} // namespace ours

#include <ibase.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// ---- Layouts ----

static_assert(ours::VarSize == 160 && sizeof(::XSQLVAR) == 160);
// The header fields end at byte 20. The entries hold pointers and need 8-byte alignment, so the
// first one starts at 24.
static_assert(ours::HeaderSize == 24 && offsetof(::XSQLDA, sqlvar) == 24);
// Here XSQLDA_LENGTH is already the client's macro. Both ways must come to 24 + 3 * 160 = 504
// bytes.
static_assert(ours::Length3 == static_cast<int32_t>(XSQLDA_LENGTH(3)));
static_assert(sizeof(zemfa::XSQLVAR) == sizeof(::XSQLVAR));

// Equal sizes would not reveal two fields of the same width that changed places, so each offset is
// compared on its own. The field name becomes the message of a failed assertion.
#define SAME_OFFSET(Field)                                                                         \
    static_assert(offsetof(zemfa::XSQLVAR, Field) == offsetof(::XSQLVAR, Field), #Field)
SAME_OFFSET(sqltype);
SAME_OFFSET(sqlscale);
SAME_OFFSET(sqlsubtype);
SAME_OFFSET(sqllen);
SAME_OFFSET(sqldata);
SAME_OFFSET(sqlind);
SAME_OFFSET(sqlname_length);
SAME_OFFSET(sqlname);
SAME_OFFSET(relname_length);
SAME_OFFSET(relname);
SAME_OFFSET(ownname_length);
SAME_OFFSET(ownname);
SAME_OFFSET(aliasname_length);
SAME_OFFSET(aliasname);
#undef SAME_OFFSET
static_assert(offsetof(zemfa::XSQLDA, version) == offsetof(::XSQLDA, version));
static_assert(offsetof(zemfa::XSQLDA, sqldaid) == offsetof(::XSQLDA, sqldaid));
static_assert(offsetof(zemfa::XSQLDA, sqldabc) == offsetof(::XSQLDA, sqldabc));
static_assert(offsetof(zemfa::XSQLDA, sqln) == offsetof(::XSQLDA, sqln));
static_assert(offsetof(zemfa::XSQLDA, sqld) == offsetof(::XSQLDA, sqld));

// Statement information items and statement types.
static_assert(ours::InfoEnd == isc_info_end && ours::InfoTruncated == isc_info_truncated);
static_assert(ours::InfoStmtType == isc_info_sql_stmt_type);
static_assert(ours::InfoGetPlan == isc_info_sql_get_plan);
static_assert(ours::InfoRecords == isc_info_sql_records);
static_assert(ours::InfoExplainPlan == isc_info_sql_explain_plan);
static_assert(ours::InfoSelectCount == isc_info_req_select_count);
static_assert(ours::InfoInsertCount == isc_info_req_insert_count);
static_assert(ours::InfoUpdateCount == isc_info_req_update_count);
static_assert(ours::InfoDeleteCount == isc_info_req_delete_count);
static_assert(ours::StmtTypes[0] == isc_info_sql_stmt_select &&
              ours::StmtTypes[1] == isc_info_sql_stmt_insert &&
              ours::StmtTypes[2] == isc_info_sql_stmt_update &&
              ours::StmtTypes[3] == isc_info_sql_stmt_delete &&
              ours::StmtTypes[4] == isc_info_sql_stmt_ddl &&
              ours::StmtTypes[5] == isc_info_sql_stmt_get_segment &&
              ours::StmtTypes[6] == isc_info_sql_stmt_put_segment &&
              ours::StmtTypes[7] == isc_info_sql_stmt_exec_procedure &&
              ours::StmtTypes[8] == isc_info_sql_stmt_start_trans &&
              ours::StmtTypes[9] == isc_info_sql_stmt_commit &&
              ours::StmtTypes[10] == isc_info_sql_stmt_rollback &&
              ours::StmtTypes[11] == isc_info_sql_stmt_select_for_upd &&
              ours::StmtTypes[12] == isc_info_sql_stmt_set_generator &&
              ours::StmtTypes[13] == isc_info_sql_stmt_savepoint);

// The InterBase 7 entry in natural alignment: the pointers move to 16 and 24.
static_assert(sizeof(zemfa::XSQLVAR_V2) == 312);
// The precision is an additional 16-bit field that the first layout lacks, so the fields behind it
// lie further on than there.
static_assert(offsetof(zemfa::XSQLVAR_V2, sqlprecision) == 4);
static_assert(offsetof(zemfa::XSQLVAR_V2, sqllen) == 8);
static_assert(offsetof(zemfa::XSQLVAR_V2, sqldata) == 16);
static_assert(offsetof(zemfa::XSQLVAR_V2, sqlind) == 24);
// The pointer at 24 ends at 32, and the two-byte name length comes before the name. The alias
// starts at 244 and its 68 bytes close the entry at 312.
static_assert(offsetof(zemfa::XSQLVAR_V2, sqlname) == 34);
static_assert(offsetof(zemfa::XSQLVAR_V2, aliasname) == 244);
static_assert(ours::Length0V2 == 24 && ours::Length2V2 == 24 + 2 * 312);

using zemfa::TSQLDA;
using zemfa::TSQLVARAccessor;

// Without a block the getters answer null or zero instead of reading through the pointer.
// Allocating zero entries still makes a header with its version set, and asking for entry 0 must
// raise because nothing lies behind that header.
TEST(JexSQLDATest, AllocZeroGivesHeaderOnly) {
    TSQLDA Da(nullptr, zemfa::vtGDS7);
    EXPECT_EQ(Da.GetXSQLDA(), nullptr);
    EXPECT_EQ(Da.Sqln(), 0);
    Da.AllocSQLDA(0);
    ASSERT_NE(Da.GetXSQLDA(), nullptr);
    EXPECT_EQ(Da.Version(), 2);
    EXPECT_EQ(Da.Sqln(), 0);
    EXPECT_EQ(Da.Sqld(), 0);
    EXPECT_EQ(Da.VarCount(), 0);
    EXPECT_THROW(Da.Vars(0), zemfa::EListError);
}

TEST(JexSQLDATest, HeaderAndEntriesWhereTheClientReadsThem) {
    TSQLDA Da(nullptr, zemfa::vtGDS);
    Da.AllocSQLDA(3);
    // The same memory is read through the client's own struct, so a setter that wrote to a wrong
    // offset would show up here.
    auto* Raw = reinterpret_cast<::XSQLDA*>(Da.GetXSQLDA());
    EXPECT_EQ(Raw->version, SQLDA_VERSION1);
    EXPECT_EQ(Raw->sqln, 3);
    EXPECT_EQ(Raw->sqld, 3);
    // Only the count in use drops to 2; three entries stay allocated. Entry 2 is still reached
    // below, so the index check goes by the allocated entries and not by sqld.
    Da.Sqld(2);
    Da.Sqldabc(77);
    EXPECT_EQ(Raw->sqld, 2);
    EXPECT_EQ(Raw->sqldabc, 77);
    EXPECT_EQ(Da.SqldaID(), "");

    int16_t Indicator = 0;
    char Data[8];
    TSQLVARAccessor& V = Da.Vars(2);
    // The lowest bit of the type marks a nullable column. The raw field holds SQL_LONG + 1 = 497,
    // while the getter strips the bit and returns 496, leaving the flag to IsNullable.
    V.sqltype(SQL_LONG + 1);
    V.sqlscale(-2);
    V.sqlsubtype(1);
    V.sqllen(4);
    V.sqldata(Data);
    V.sqlind(&Indicator);
    EXPECT_EQ(Raw->sqlvar[2].sqltype, SQL_LONG + 1);
    EXPECT_EQ(Raw->sqlvar[2].sqlscale, -2);
    EXPECT_EQ(Raw->sqlvar[2].sqlsubtype, 1);
    EXPECT_EQ(Raw->sqlvar[2].sqllen, 4);
    EXPECT_EQ(Raw->sqlvar[2].sqldata, Data);
    EXPECT_EQ(Raw->sqlvar[2].sqlind, &Indicator);
    EXPECT_EQ(V.sqltype(), SQL_LONG);
    EXPECT_TRUE(V.IsNullable());
    EXPECT_THROW(Da.Vars(3), zemfa::EListError);
    EXPECT_THROW(Da.Vars(-1), zemfa::EListError);
}

TEST(JexSQLDATest, SameCountKeepsWhatTheClientWrote) {
    TSQLDA Da(nullptr, zemfa::vtGDS);
    Da.AllocSQLDA(2);
    zemfa::XSQLDA* Block = Da.GetXSQLDA();
    Da.Vars(1).sqllen(42);
    // Asking for the count already allocated must be a no-op: the pointer stays the same and the
    // length 42 written into entry 1 survives.
    Da.AllocSQLDA(2);
    EXPECT_EQ(Da.GetXSQLDA(), Block);
    EXPECT_EQ(Da.Vars(1).sqllen(), 42);
    // A negative count is ignored and leaves the block of two entries in place, whereas a
    // different valid count changes the allocation.
    Da.AllocSQLDA(-1);
    EXPECT_EQ(Da.Sqln(), 2);
    Da.AllocSQLDA(1);
    EXPECT_EQ(Da.Sqln(), 1);
    EXPECT_EQ(Da.Vars(0).sqllen(), 0);
    Da.FreeSQLDA();
    EXPECT_EQ(Da.GetXSQLDA(), nullptr);
    EXPECT_EQ(Da.VarCount(), 0);
}

TEST(JexSQLDATest, PrecisionOnlyInTheSecondLayout) {
    TSQLDA Old(nullptr, zemfa::vtGDS);
    Old.AllocSQLDA(1);
    // The first layout has no place for a precision. The setter must drop the value rather than
    // overwrite a neighbouring field, so subtype and scale are checked to be still zero.
    Old.Vars(0).sqlprecision(18);
    EXPECT_EQ(Old.Vars(0).sqlprecision(), 0);
    EXPECT_EQ(Old.Vars(0).sqlsubtype(), 0);
    EXPECT_EQ(Old.Vars(0).sqlscale(), 0);

    TSQLDA New(nullptr, zemfa::vtGDS7);
    New.AllocSQLDA(2);
    TSQLVARAccessor& V = New.Vars(1);
    V.sqlprecision(18);
    // The length is unsigned: read as a signed 16-bit number, 60000 would come back as -5536.
    V.sqllen(60000);
    EXPECT_EQ(V.sqlprecision(), 18);
    EXPECT_EQ(V.sqllen(), 60000);
    // Entry 1 starts at 24 + 312 = 336, so the precision is read from byte 340 of the block and
    // the length from byte 344.
    const char* Entry = reinterpret_cast<const char*>(New.GetXSQLDA()) + 24 + 312;
    EXPECT_EQ(zemfa::Marshal::ReadInt16(Entry, 4), 18);
    EXPECT_EQ(zemfa::Marshal::ReadUInt16(Entry, 8), 60000);
}

TEST(JexSQLDATest, NamesRoundTripAndStayInsideTheirField) {
    TSQLDA Da(nullptr, zemfa::vtGDS);
    Da.AllocSQLDA(2);
    TSQLVARAccessor& V = Da.Vars(0);
    const std::string Name31(31, 'N');
    V.sqlname(Name31);
    EXPECT_EQ(V.sqlname_length(), 31);
    EXPECT_EQ(V.sqlname(), Name31);
    V.relname("T1");
    V.ownname("SYSDBA");
    V.aliasname("ALIAS");
    EXPECT_EQ(V.relname(), "T1");
    EXPECT_EQ(V.ownname(), "SYSDBA");
    EXPECT_EQ(V.aliasname(), "ALIAS");
    EXPECT_EQ(V.aliasname_length(), 5);

    // 31 ASCII letters and a two-byte letter do not fit 32 bytes: the letter is left out.
    V.aliasname(std::string(31, 'A') + "\xC3\xA9");
    // The text has 31 + 2 = 33 bytes. Cutting at 32 would leave half a letter, so the cut moves
    // back to 31.
    EXPECT_EQ(V.aliasname_length(), 31);
    EXPECT_EQ(V.aliasname(), std::string(31, 'A'));
    // The next entry is untouched by a long name.
    V.aliasname(std::string(100, 'Z'));
    // The alias is the last field of an entry. Entry 0 ends at 24 + 160 = 184, where the type of
    // entry 1 begins, so a 33rd byte would change that type.
    EXPECT_EQ(V.aliasname_length(), 32);
    EXPECT_EQ(Da.Vars(1).sqltype(), 0);

    // A length the client wrote beyond the field is cut to the field.
    auto* Raw = reinterpret_cast<::XSQLDA*>(Da.GetXSQLDA());
    // All 32 bytes are filled and no terminator follows, so the reader can rely neither on a zero
    // byte nor on the stated length of 500.
    std::memset(Raw->sqlvar[0].relname, 'R', 32);
    Raw->sqlvar[0].relname_length = 500;
    EXPECT_EQ(V.relname(), std::string(32, 'R'));
}

TEST(JexSQLDATest, RelAliasNameIsKeptBesideTheEntry) {
    TSQLDA Da(nullptr, zemfa::vtGDS);
    Da.AllocSQLDA(1);
    // The client's entry has no field for this name, so it must be stored outside the block, and
    // relname has to stay empty.
    Da.Vars(0).RelAliasName("X");
    EXPECT_EQ(Da.Vars(0).RelAliasName(), "X");
    EXPECT_EQ(Da.Vars(0).relname(), "");
}

TEST(JexSQLDATest, NamesDecodeUtf8WithUnicodeConnection) {
    // It is never connected; only its Unicode setting matters here. Being declared before the
    // block, it also outlives the block that was given its address.
    zemfa::TGDSConnection Connection;
    Connection.SetUseUnicode(true);
    TSQLDA Da(&Connection, zemfa::vtGDS);
    Da.AllocSQLDA(1);
    Da.Vars(0).sqlname("Z\xC3\xA9");
    // The length counts bytes, not characters: one for Z and two for the accented letter.
    EXPECT_EQ(Da.Vars(0).sqlname_length(), 3);
    EXPECT_EQ(Da.Vars(0).sqlname(), "Z\xC3\xA9");
}

} // namespace
