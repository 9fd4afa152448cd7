// Stores a dataset's posted and deleted records on the server: the application's
// insert, update and delete texts when it gave them, else the SQL generator's
// statements for the updating table and its key fields.
#pragma once

#include "dbaccess/KySQL.h"
#include "dbaccess/KySQLGenerator.h"

#include <memory>
#include <vector>

namespace zemfa {

class TCustomKyDataSet;

inline constexpr const char* SNoRowChanged =
    "The record was not found on the server: it was changed or deleted by another user";

// Lives from the dataset's open to its close: it keeps the fields it learned the keys of.
class TKyDataSetUpdater {
public:
    explicit TKyDataSetUpdater(TCustomKyDataSet& DataSet);
    ~TKyDataSetUpdater();
    TKyDataSetUpdater(const TKyDataSetUpdater&) = delete;
    TKyDataSetUpdater& operator=(const TKyDataSetUpdater&) = delete;

    // Before a record is inserted through a generated statement: a column the server
    // fills need not be given.
    void PrepareInsert();
    // Runs the statement of that kind (insert, update or delete) for the current
    // record; raises when it changed no row. RETURNING outputs go into the record. A
    // transaction the post started is committed after it when the dataset and the
    // connection commit automatically.
    void PerformSQL(TStatementType Kind);

private:
    void RunSQL(TStatementType Kind);
    static void EndStarted(TKyTransaction& Transaction) noexcept;
    TKySQLGenerator& Generator();
    void LearnKeys(TKySQLGeneratorService& Service);
    // The table's primary key columns ("A;B"), and its identity column.
    String ReadPrimaryKey(const String& Table, String& Identity) const;
    std::vector<String> ReadNames(const String& SQL, const String& Table) const;
    // The updating table as it stands in SQL, and as the server spells it.
    String TableName() const;
    String ExactTableName() const;
    bool AnyFieldModified();
    // The statement of one kind, kept prepared while its text stays the same.
    TCustomKySQL& Command(TStatementType Kind, const String& Text);
    void WriteParams(TCustomKySQL& Command, const std::vector<TSQLGenParam>& Roles) const;
    void ReadReturns(TCustomKySQL& Command, const std::vector<TSQLGenParam>& Roles) const;

    // One per kind (insert, update, delete), with the text it was given: posts that
    // alternate kinds or repeat one run without preparing again.
    struct TKindCommand {
        TComponentPtr<TCustomKySQL> Command;
        String Text;
    };

    TCustomKyDataSet& FDataSet;
    TKindCommand FCommands[3];
    std::unique_ptr<TKySQLGenerator> FGenerator;
};

} // namespace zemfa
