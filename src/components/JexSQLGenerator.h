// The SQL generator of the library's datasets: the server's identifier rules, keys
// that the INSERT takes from a generator and returns, and rows addressed by DB_KEY.
#pragma once

#include "dbaccess/KySQLGenerator.h"

namespace zemfa {

class TCustomJexSQLGenerator : public TKySQLGenerator {
public:
    using TKySQLGenerator::TKySQLGenerator;

    const TSQLInfo& SQLInfo() const override;

    // Dialect 3 quotes names in double quotes; dialects 1 and 2 have no quoted names,
    // so a name that would need them is refused.
    int32_t SQLDialect() const { return FSQLDialect; }
    void SetSQLDialect(int32_t Value);
    // The server the statements are for; until it is known nothing newer than the
    // oldest server's syntax is written.
    void SetServerVersion(bool IsFirebird, int32_t Major, int32_t Minor);
    // Whether the INSERT produces the key from the generator and returns it (the
    // dataset asks the generator for an INSERT only when it has no insert text of its
    // own).
    bool Sequenced() const;

    // "SELECT GEN_ID(name, step) FROM RDB$DATABASE": the next value of the key
    // generator.
    String GenerateGeneratorValueSQL() const;

protected:
    bool IsReservedWord(const String& UpperName) const override;
    bool CanQuote() const override { return FSQLDialect >= 3; }
    String InsertValue(TField& Field) override;
    String ReturningClause(TStatementType StatementType) override;
    String LockClause() const override { return " FOR UPDATE WITH LOCK"; }

private:
    bool VersionAtLeast(int32_t Major, int32_t Minor) const;
    String GenIdText() const;

    int32_t FSQLDialect = 3;
    bool FIsFirebird = false;
    int32_t FMajor = 0;
    int32_t FMinor = 0;
};

} // namespace zemfa
