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
class TKyDataSetService;

inline constexpr const char* SNoRowChanged =
    "The record was not found on the server: it was changed or deleted by another user";
// Argument: the server's message.
inline constexpr const char* SRecordNotLocked =
    "The record cannot be locked, another user may be changing it: %s";
inline constexpr const char* SLockRowNotFound =
    "The record cannot be locked: it was changed or deleted by another user";

// Made by the dataset's service; it keeps the fields it learned the keys of until the
// service resets it (the dataset closes, or its table or key fields change).
class TKyDataSetUpdater {
public:
    explicit TKyDataSetUpdater(TKyDataSetService& Service);
    virtual ~TKyDataSetUpdater();
    TKyDataSetUpdater(const TKyDataSetUpdater&) = delete;
    TKyDataSetUpdater& operator=(const TKyDataSetUpdater&) = delete;

    TKyDataSetService& Service() const { return FService; }
    TCustomKyDataSet& DataSet() const { return FDataSet; }

    // When a record is inserted, before the application fills it: a column the server
    // fills need not be given.
    virtual void PrepareAppend();
    // When an inserted record is posted.
    virtual void PerformAppend();
    // Runs the statement of that kind (insert, update or delete) for the current
    // record; raises when it changed no row. RETURNING outputs go into the record. A
    // transaction the post started is committed after it when the dataset and the
    // connection commit automatically.
    void PerformSQL(TStatementType Kind);
    // Locks the current record's row in the update transaction, which stays open to
    // hold the lock: the dataset's SQLLock, else the update object's lock statement,
    // else SELECT ... WITH LOCK by the key fields' old values. Raises when another
    // transaction holds the row or the row is gone.
    void PerformLock();

    // The value a default expression stands for; false when it is not a plain literal.
    virtual bool GetDefaultExpressionValue(const String& Text, Variant& Value);
    // The internal query for the service's own statements (keys, defaults, counts),
    // set up for that kind of statement.
    virtual TCustomKyDataSet& CheckUpdateQuery(TStatementType StatementType);
    // The first column of the first row of a SELECT run through the update query.
    Variant SelectDbValue(const String& OperationName, const String& SQL);
    // The generator, with the updating table's keys learned.
    TKySQLGenerator& Generator();
    // The updating table as it stands in SQL, and as the server spells it; raises when
    // it is not known.
    String TableName() const;
    String ExactTableName();

protected:
    // The statement for a change of that kind, and what its parameters stand for
    // (none: they are named after the fields); empty when there is nothing to send.
    virtual String GetUpdateStatement(TStatementType Kind, std::vector<TSQLGenParam>& Roles);
    // Whether the application gave the statement of that kind (no generated one runs).
    virtual bool HasCustomStatement(TStatementType Kind) const;
    // Learns the updating table's keys and identity into the generator's service.
    virtual void LearnTable(TKySQLGeneratorService& Service);
    // A dataset of the edited dataset's kind.
    virtual TComponentPtr<TCustomKyDataSet> CreateUpdateQuery();
    // Copies the dataset's settings that the update query needs.
    virtual void SetUpdateQueryOptions(TStatementType StatementType);
    TCustomKyDataSet* UpdateQuery() const { return FUpdateQuery.get(); }

private:
    void RunSQL(TStatementType Kind);
    void RunLock();
    // The lock statement and what its parameters stand for.
    String GetLockStatement(std::vector<TSQLGenParam>& Roles);
    TCustomKyDataSet& LockQuery();
    void FireUpdateExecute(bool After, TStatementType Kind, TParams& Params) const;
    static void EndStarted(TKyTransaction& Transaction) noexcept;
    void LearnKeys(TKySQLGeneratorService& Service);
    String ReadIdentity(const String& Table);
    TField* RowAddressField() const;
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

    TKyDataSetService& FService;
    TCustomKyDataSet& FDataSet;
    TKindCommand FCommands[3];
    TComponentPtr<TCustomKyDataSet> FUpdateQuery;
    // Runs lock statements (which lock the rows they fetch) in the update transaction.
    TComponentPtr<TCustomKyDataSet> FLockQuery;
    String FLockText;
    bool FLearned = false;
    // What the parameters of the statement being posted stand for.
    std::vector<TSQLGenParam> FRoles;
};

} // namespace zemfa
