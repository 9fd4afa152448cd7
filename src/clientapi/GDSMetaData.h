// Metadata requests answered from the RDB$ system tables of an InterBase or Firebird
// database.
#pragma once

#include "framework/ZrMetaData.h"

namespace zemfa {

class TGDSMetaData : public TZrMetaData {
public:
    static std::unique_ptr<TZrMetaData> Create();

protected:
    std::unique_ptr<TZrRecordSet> CreateRecordSet() override;
    TMemData* InternalGetMetaData(const String& MetaDataKind,
                                  const TStrings& Restrictions) override;
    void InternalGetMetaDataKindsList(TStringList& List) override;
    void InternalGetRestrictionsList(TStringList& List, const String& MetaDataKind) override;

    TMemData* GetTables(const TStrings& Restrictions) override;
    TMemData* GetColumns(const TStrings& Restrictions) override;
    TMemData* GetProcedures(const TStrings& Restrictions) override;
    TMemData* GetProcedureParameters(const TStrings& Restrictions) override;
    TMemData* GetIndexes(const TStrings& Restrictions) override;
    TMemData* GetIndexColumns(const TStrings& Restrictions) override;
    TMemData* GetConstraints(const TStrings& Restrictions) override;
    TMemData* GetConstraintColumns(const TStrings& Restrictions) override;
    TMemData* GetRoles(const TStrings& Restrictions) override;
    TMemData* GetGenerators(const TStrings& Restrictions);

    void CreateTablesFields();
    void CreateColumnsFields();
    void CreateProceduresFields();
    void CreateProcedureParametersFields();
    void CreateIndexesFields();
    void CreateIndexColumnsFields();
    void CreateConstraintsFields();
    void CreateConstraintColumnsFields();

    TMemData* CopyTablesData();
    TMemData* CopyColumnsData();
    TMemData* CopyProceduresData();
    TMemData* CopyProcedureParametersData();
    TMemData* CopyIndexesData();
    TMemData* CopyIndexColumnsData();
    TMemData* CopyConstraintsData();
    TMemData* CopyConstraintColumnsData();

private:
    // Firebird 3 and later: procedures have a package column.
    bool HasPackages();
    // Runs the query, copies its rows with Copy and closes it.
    TMemData* QueryAndCopy(const String& Template, const String& Where,
                           TMemData* (TGDSMetaData::*Copy)());
    // Walks the open query's rows: Row fills the row being built, which is then appended.
    template <class F> TMemData* CopyRows(F&& Row);
};

} // namespace zemfa
