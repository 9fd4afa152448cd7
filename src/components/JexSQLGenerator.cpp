/*
 * Supplies the server's side of the statements that TKySQLGenerator builds: reserved words,
 * generator calls and the RETURNING clause. The dialect and server version set beforehand steer
 * it, and VersionAtLeast decides which newer syntax may appear. InsertValue and ReturningClause
 * both rely on Sequenced, so a key made inside an INSERT is also returned by that INSERT.
 */
#include "components/JexSQLGenerator.h"

#include "clientapi/GDSCommand.h"
#include "foundation/JexReservedWords.h"
#include "rtl/Assertions.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace zemfa {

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
    // The numbers count for Firebird only; another server fails whatever its version. Firebird 3.0
    // passes (2, 1) by its major number, 2.5 by its minor, and 2.0 fails.
    return FIsFirebird && (FMajor > Major || (FMajor == Major && FMinor >= Minor));
}

bool TCustomJexSQLGenerator::Sequenced() const {
    // Below 2.0 ReturningClause writes nothing, so a key made by the INSERT would not come back to
    // the record.
    return VersionAtLeast(2, 0) && KeyGeneratorField() != nullptr;
}

bool TCustomJexSQLGenerator::IsReservedWord(const String& UpperName) const {
    return IsJexReservedWord(UpperName) || TKySQLGenerator::IsReservedWord(UpperName);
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
    // One field can be generator key, identity and refresh field at once; it is listed only at its
    // first place, and a missing field (null) is skipped.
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
        for (TField* Field : Service().RefreshFields())
            Add(Field);
    String Columns;
    for (TField* Field : Fields) {
        // The leading space lets the clause follow the statement directly; with no fields the text
        // stays empty.
        Columns += Columns.empty() ? " RETURNING " : ", ";
        Columns += AddReturnParam(*Field);
    }
    return Columns;
}

} // namespace zemfa
