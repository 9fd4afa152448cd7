// The framework's update object: statements by kind (insert, modify, delete, lock,
// refresh), or commands of the application's own per kind, that a dataset runs in
// place of the statements it would generate.
#pragma once

#include "dbaccess/KySQL.h"
#include "dbaccess/KySQLGenerator.h"

namespace zemfa {

class TCustomKyDataSet;

inline constexpr const char* SUpdateObjectDataSetClass =
    "The update object cannot serve a dataset of this kind";
// Argument: the statement kind's number.
inline constexpr const char* SUpdateObjectNoKind = "An update object holds no statement of kind %d";

// Class references: whether a dataset is of the class, and the maker of a command.
using TKyDataSetClass = bool (*)(const TCustomKyDataSet& DataSet);
using TKySQLClass = TComponentPtr<TCustomKySQL> (*)();

template <class T> bool IsDataSetOf(const TCustomKyDataSet& DataSet) {
    return dynamic_cast<const T*>(&DataSet) != nullptr;
}

// The texts run with parameters named after the dataset's fields (old values as
// OLD_<field>, RETURNING outputs as RET_<field>), on the dataset's connection and
// transaction. A kind's command of the application's (its "object") wins over the text.
class TCustomKyUpdateSQL : public TComponent {
public:
    explicit TCustomKyUpdateSQL(TComponent* Owner);
    ~TCustomKyUpdateSQL() override;
    void BeforeDestruction() override;

    // The dataset it serves; the same link as the dataset's UpdateObject.
    TCustomKyDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TCustomKyDataSet* Value);

    // stInsert, stUpdate, stDelete, stLock and stRefresh hold a text and an object; other
    // kinds read as empty and raise when set.
    const String& SQL(TStatementType Kind) const;
    void SetSQL(TStatementType Kind, const String& Value);
    const String& InsertSQL() const { return SQL(TStatementType::stInsert); }
    void SetInsertSQL(const String& Value) { SetSQL(TStatementType::stInsert, Value); }
    const String& ModifySQL() const { return SQL(TStatementType::stUpdate); }
    void SetModifySQL(const String& Value) { SetSQL(TStatementType::stUpdate, Value); }
    const String& DeleteSQL() const { return SQL(TStatementType::stDelete); }
    void SetDeleteSQL(const String& Value) { SetSQL(TStatementType::stDelete, Value); }
    const String& LockSQL() const { return SQL(TStatementType::stLock); }
    void SetLockSQL(const String& Value) { SetSQL(TStatementType::stLock, Value); }
    const String& RefreshSQL() const { return SQL(TStatementType::stRefresh); }
    void SetRefreshSQL(const String& Value) { SetSQL(TStatementType::stRefresh, Value); }

    TCustomKySQL* GetObject(TStatementType Kind) const;
    void SetObject(TStatementType Kind, TCustomKySQL* Value);
    TCustomKySQL* InsertObject() const { return GetObject(TStatementType::stInsert); }
    void SetInsertObject(TCustomKySQL* Value) { SetObject(TStatementType::stInsert, Value); }
    TCustomKySQL* ModifyObject() const { return GetObject(TStatementType::stUpdate); }
    void SetModifyObject(TCustomKySQL* Value) { SetObject(TStatementType::stUpdate, Value); }
    TCustomKySQL* DeleteObject() const { return GetObject(TStatementType::stDelete); }
    void SetDeleteObject(TCustomKySQL* Value) { SetObject(TStatementType::stDelete, Value); }
    TCustomKySQL* LockObject() const { return GetObject(TStatementType::stLock); }
    void SetLockObject(TCustomKySQL* Value) { SetObject(TStatementType::stLock, Value); }
    TCustomKySQL* RefreshObject() const { return GetObject(TStatementType::stRefresh); }
    void SetRefreshObject(TCustomKySQL* Value) { SetObject(TStatementType::stRefresh, Value); }

    // The command holding a kind's text, made through SQLClass on first use and owned
    // here; nullptr for a kind without a text.
    TCustomKySQL* GetSQLComponent(TStatementType Kind);
    // What DataSet runs for a kind: the kind's object, else its text's command, bound
    // to the dataset's connection and transaction; nullptr: nothing given.
    TCustomKySQL* StatementFor(TStatementType Kind, const TCustomKyDataSet& DataSet);

    virtual TKyDataSetClass DataSetClass() const;
    virtual TKySQLClass SQLClass() const;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TCustomKyDataSet;
    static constexpr size_t KindCount = 5;
    // The slot of a kind; raises for a kind without one.
    static size_t Slot(TStatementType Kind);
    static bool HasSlot(TStatementType Kind);
    // The dataset's side of the link.
    void LinkDataSet(TCustomKyDataSet* Value);

    TCustomKyDataSet* FDataSet = nullptr;
    String FSQL[KindCount];
    TCustomKySQL* FObjects[KindCount] = {};
    TComponentPtr<TCustomKySQL> FSQLComponents[KindCount];
};

} // namespace zemfa
