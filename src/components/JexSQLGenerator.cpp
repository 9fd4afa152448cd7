#include "components/JexSQLGenerator.h"

#include "clientapi/GDSCommand.h"
#include "foundation/JexParser.h"
#include "rtl/Assertions.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace zemfa {

namespace {

// The server's reserved words (sorted): a name spelled like one must be quoted.
constexpr std::string_view ReservedWords[] = {"ADD",
                                              "ADMIN",
                                              "ALL",
                                              "ALTER",
                                              "AND",
                                              "ANY",
                                              "AS",
                                              "AT",
                                              "AVG",
                                              "BEGIN",
                                              "BETWEEN",
                                              "BIGINT",
                                              "BIT_LENGTH",
                                              "BLOB",
                                              "BOOLEAN",
                                              "BOTH",
                                              "BY",
                                              "CASE",
                                              "CAST",
                                              "CHAR",
                                              "CHARACTER",
                                              "CHARACTER_LENGTH",
                                              "CHAR_LENGTH",
                                              "CHECK",
                                              "CLOSE",
                                              "COLLATE",
                                              "COLUMN",
                                              "COMMIT",
                                              "CONNECT",
                                              "CONSTRAINT",
                                              "CORR",
                                              "COUNT",
                                              "COVAR_POP",
                                              "COVAR_SAMP",
                                              "CREATE",
                                              "CROSS",
                                              "CURRENT",
                                              "CURRENT_CONNECTION",
                                              "CURRENT_DATE",
                                              "CURRENT_ROLE",
                                              "CURRENT_TIME",
                                              "CURRENT_TIMESTAMP",
                                              "CURRENT_TRANSACTION",
                                              "CURRENT_USER",
                                              "CURSOR",
                                              "DATE",
                                              "DAY",
                                              "DEC",
                                              "DECIMAL",
                                              "DECLARE",
                                              "DEFAULT",
                                              "DELETE",
                                              "DELETING",
                                              "DETERMINISTIC",
                                              "DISCONNECT",
                                              "DISTINCT",
                                              "DOUBLE",
                                              "DROP",
                                              "ELSE",
                                              "END",
                                              "ESCAPE",
                                              "EXECUTE",
                                              "EXISTS",
                                              "EXTERNAL",
                                              "EXTRACT",
                                              "FALSE",
                                              "FETCH",
                                              "FILTER",
                                              "FLOAT",
                                              "FOR",
                                              "FOREIGN",
                                              "FROM",
                                              "FULL",
                                              "FUNCTION",
                                              "GDSCODE",
                                              "GLOBAL",
                                              "GRANT",
                                              "GROUP",
                                              "HAVING",
                                              "HOUR",
                                              "IN",
                                              "INDEX",
                                              "INNER",
                                              "INSENSITIVE",
                                              "INSERT",
                                              "INSERTING",
                                              "INT",
                                              "INTEGER",
                                              "INTO",
                                              "IS",
                                              "JOIN",
                                              "LEADING",
                                              "LEFT",
                                              "LIKE",
                                              "LONG",
                                              "LOWER",
                                              "MAX",
                                              "MERGE",
                                              "MIN",
                                              "MINUTE",
                                              "MONTH",
                                              "NATIONAL",
                                              "NATURAL",
                                              "NCHAR",
                                              "NO",
                                              "NOT",
                                              "NULL",
                                              "NUMERIC",
                                              "OCTET_LENGTH",
                                              "OF",
                                              "OFFSET",
                                              "ON",
                                              "ONLY",
                                              "OPEN",
                                              "OR",
                                              "ORDER",
                                              "OUTER",
                                              "OVER",
                                              "PARAMETER",
                                              "PLAN",
                                              "POSITION",
                                              "POST_EVENT",
                                              "PRECISION",
                                              "PRIMARY",
                                              "PROCEDURE",
                                              "REAL",
                                              "RECORD_VERSION",
                                              "RECREATE",
                                              "RECURSIVE",
                                              "REFERENCES",
                                              "REGR_AVGX",
                                              "REGR_AVGY",
                                              "REGR_COUNT",
                                              "REGR_INTERCEPT",
                                              "REGR_R2",
                                              "REGR_SLOPE",
                                              "REGR_SXX",
                                              "REGR_SXY",
                                              "REGR_SYY",
                                              "RELEASE",
                                              "RETURN",
                                              "RETURNING_VALUES",
                                              "RETURNS",
                                              "REVOKE",
                                              "RIGHT",
                                              "ROLLBACK",
                                              "ROW",
                                              "ROWS",
                                              "ROW_COUNT",
                                              "SAVEPOINT",
                                              "SCROLL",
                                              "SECOND",
                                              "SELECT",
                                              "SENSITIVE",
                                              "SET",
                                              "SIMILAR",
                                              "SMALLINT",
                                              "SOME",
                                              "SQLCODE",
                                              "SQLSTATE",
                                              "START",
                                              "STDDEV_POP",
                                              "STDDEV_SAMP",
                                              "SUM",
                                              "TABLE",
                                              "THEN",
                                              "TIME",
                                              "TIMESTAMP",
                                              "TO",
                                              "TRAILING",
                                              "TRIGGER",
                                              "TRIM",
                                              "TRUE",
                                              "UNION",
                                              "UNIQUE",
                                              "UNKNOWN",
                                              "UPDATE",
                                              "UPDATING",
                                              "UPPER",
                                              "USER",
                                              "USING",
                                              "VALUE",
                                              "VALUES",
                                              "VARCHAR",
                                              "VARIABLE",
                                              "VARYING",
                                              "VAR_POP",
                                              "VAR_SAMP",
                                              "VIEW",
                                              "WHEN",
                                              "WHERE",
                                              "WHILE",
                                              "WITH",
                                              "YEAR"};

} // namespace

const TSQLInfo& TCustomJexSQLGenerator::SQLInfo() const {
    return JexSQLInfo();
}

void TCustomJexSQLGenerator::SetSQLDialect(int32_t Value) {
    if (Value < 1 || Value > 3) DatabaseError(Format("Invalid SQL dialect %d", {Value}));
    FSQLDialect = Value;
}

void TCustomJexSQLGenerator::SetServerVersion(bool IsFirebird, int32_t Major, int32_t Minor) {
    FIsFirebird = IsFirebird;
    FMajor = Major;
    FMinor = Minor;
}

bool TCustomJexSQLGenerator::VersionAtLeast(int32_t Major, int32_t Minor) const {
    return FIsFirebird && (FMajor > Major || (FMajor == Major && FMinor >= Minor));
}

bool TCustomJexSQLGenerator::Sequenced() const {
    return VersionAtLeast(2, 0) && KeyGeneratorField() != nullptr;
}

bool TCustomJexSQLGenerator::IsReservedWord(const String& UpperName) const {
    if (std::binary_search(std::begin(ReservedWords), std::end(ReservedWords),
                           std::string_view(UpperName)))
        return true;
    const TLexemList& Words = JexKeywordLexems();
    return Words.FindUpper(UpperName.data(), static_cast<int32_t>(UpperName.size())) >= 0 ||
           TKySQLGenerator::IsReservedWord(UpperName);
}

String TCustomJexSQLGenerator::GenIdText() const {
    return "GEN_ID(" + NormalizeStrValue(KeyGeneratorName()) + ", " +
           std::to_string(GeneratorStep()) + ")";
}

String TCustomJexSQLGenerator::GenerateGeneratorValueSQL() const {
    if (KeyGeneratorName().empty()) DatabaseError("The key generator has no name");
    return "SELECT " + GenIdText() + " FROM RDB$DATABASE";
}

// In post mode the key is made by the INSERT itself, unless the record has one.
String TCustomJexSQLGenerator::InsertValue(TField& Field) {
    if (GeneratorMode() == gmPost && Sequenced() && &Field == KeyGeneratorField() &&
        IsNullField(Field, false))
        return GenIdText();
    return TKySQLGenerator::InsertValue(Field);
}

String TCustomJexSQLGenerator::ReturningClause(TStatementType StatementType) {
    const bool Insert = StatementType == TStatementType::stInsert;
    // INSERT ... RETURNING came with Firebird 2.0, UPDATE ... RETURNING with 2.1.
    if (!VersionAtLeast(2, Insert ? 0 : 1)) return String();
    std::vector<TField*> Fields;
    const auto Add = [&Fields](TField* Field) {
        if (Field != nullptr && std::find(Fields.begin(), Fields.end(), Field) == Fields.end())
            Fields.push_back(Field);
    };
    if (Insert && Sequenced()) Add(KeyGeneratorField());
    if (Insert) Add(Service().IdentityField());
    // A new row is found again by its address only when the INSERT returns it.
    if (Insert)
        for (TField* Key : Service().GetKeyFields())
            if (Service().IsRowAddress(*Key)) Add(Key);
    if (Service().DMLRefresh())
        for (TField* Field : Service().WritableFields())
            Add(Field);
    String Columns;
    for (TField* Field : Fields) {
        Columns += Columns.empty() ? " RETURNING " : ", ";
        Columns += AddReturnParam(*Field);
    }
    return Columns;
}

} // namespace zemfa
