#include "components/JexDataSet.h"

#include "components/JexFields.h"
#include "components/JexSQLGenerator.h"
#include "components/JexUpdateSQL.h"

namespace zemfa {

TCustomJexDataSet::TCustomJexDataSet(TComponent* Owner) : TCustomKyDataSet(Owner) {}

std::unique_ptr<TKyDataSetOptions> TCustomJexDataSet::CreateOptions() {
    return std::make_unique<TJexDataSetOptions>(this);
}

void TCustomJexDataSet::SetIRecordSet(std::unique_ptr<TZrRecordSet> Value) {
    TCustomKyDataSet::SetIRecordSet(std::move(Value));
    if (TGDSRecordSet* RecordSet = GetIRecordSet()) Options().PushTo(*RecordSet);
}

void TCustomJexDataSet::CheckCompressBlobMode() const {
    const TCompressBlobMode Mode = Options().CompressBlobMode();
    if (!Options().CacheBlobs() && (Mode == cbClient || Mode == cbClientServer))
        throw Exception(SCannotCompressNotCached);
}

void TCustomJexDataSet::InternalOpen() {
    CheckCompressBlobMode();
    TCustomKyDataSet::InternalOpen();
}

void TCustomJexDataSet::InternalExecute() {
    CheckCompressBlobMode();
    TCustomKyDataSet::InternalExecute();
}

TJexUpdateSQL* TCustomJexDataSet::UpdateObject() const {
    return dynamic_cast<TJexUpdateSQL*>(GetUpdateObject());
}

void TCustomJexDataSet::SetUpdateObject(TJexUpdateSQL* Value) {
    TCustomKyDataSet::SetUpdateObject(Value);
}

int64_t TCustomJexDataSet::RowsFetched() const {
    return GetIRecordSet() != nullptr ? GetIRecordSet()->GetRowsFetched() : 0;
}

TComponentPtr<TCustomKySQL> TCustomJexDataSet::CreateCommand() {
    return TComponentPtr<TCustomKySQL>(MakeComponent<TJexSQL>().release());
}

std::unique_ptr<TKyEncryption> TCustomJexDataSet::CreateEncryption() {
    return std::make_unique<TJexEncryption>();
}

std::unique_ptr<TKySQLGenerator> TCustomJexDataSet::CreateSQLGenerator() {
    auto Generator = std::make_unique<TCustomJexSQLGenerator>();
    if (TJexConnection* Jex = Connection()) {
        Generator->SetSQLDialect(Jex->SQLDialect());
        Generator->SetServerVersion(Jex->IsFirebirdConnection(), Jex->GetMajorServerVersion(),
                                    Jex->GetMinorServerVersion());
    }
    return Generator;
}

TFieldClass TCustomJexDataSet::GetFieldClass(TFieldType FieldType) const {
    if (TFieldClass Class = JexFieldClass(FieldType)) return Class;
    return TCustomKyDataSet::GetFieldClass(FieldType);
}

} // namespace zemfa
