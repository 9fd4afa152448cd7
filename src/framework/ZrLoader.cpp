#include "framework/ZrLoader.h"

#include "framework/KyConsts.h"
#include "framework/ZrAccess.h"

namespace zemfa {

namespace {

std::unique_ptr<TZrLoaderColumn> NewLoaderColumn() {
    return std::make_unique<TZrLoaderColumn>();
}

} // namespace

TZrLoader::TZrLoader() = default;

TZrLoader::~TZrLoader() = default;

TZrTransaction* TZrLoader::GetTransaction() const {
    if (FTransaction != nullptr || FConnection == nullptr) return FTransaction;
    return FConnection->GetInternalTransaction();
}

TZrLoaderColumnClass TZrLoader::GetColumnClass() const {
    return &NewLoaderColumn;
}

TZrLoaderColumn& TZrLoader::AddColumn(const String& Name, uint16_t DataType, int32_t Size,
                                      int32_t Precision, int32_t Scale) {
    std::unique_ptr<TZrLoaderColumn> Column = GetColumnClass()();
    Column->SetName(Name);
    Column->SetDataType(DataType);
    Column->SetSize(Size);
    Column->SetPrecision(Precision);
    Column->SetScale(Scale);
    FColumns.push_back(std::move(Column));
    return *FColumns.back();
}

TZrLoaderColumn& TZrLoader::Columns(int32_t Index) const {
    if (Index < 0 || Index >= ColumnCount())
        throw EListError(Format(SLoaderColumnIndex, {Index, ColumnCount()}));
    return *FColumns[static_cast<size_t>(Index)];
}

bool TZrLoader::SetProp(int32_t /*Prop*/, const Variant& /*Value*/) {
    return false;
}

bool TZrLoader::GetProp(int32_t /*Prop*/, Variant& /*Value*/) {
    return false;
}

void TZrLoader::Prepare() {
    if (FConnection == nullptr) throw Exception(SConnectionNotDefined);
    if (!FConnection->GetConnected()) throw Exception(SConnectionNotConnected);
    if (FTableName.empty()) throw Exception(SLoaderNoTable);
    if (FColumns.empty()) throw Exception(SLoaderNoColumns);
    FLastRow = -1;
    FLoadedRows = 0;
    DoPrepare();
}

void TZrLoader::Prepare(int32_t /*RowCount*/) {
    TZrLoader::Prepare();
}

void TZrLoader::CheckPutColumnData(int32_t Col, int32_t Row) const {
    if (!IsPutColumnDataAllowed()) throw Exception(SLoaderNotPrepared);
    Columns(Col);
    // The current row or the next one: an earlier row may have been sent already, and a
    // skipped one would leave a gap that no batch covers.
    if (Row < 1 || Row < FLastRow + 1 || Row > FLastRow + 2)
        throw Exception(Format(SLoaderRowOrder, {Row, FLastRow + 1}));
}

void TZrLoader::PutColumnData(int32_t Col, int32_t Row, const Variant& Value) {
    CheckPutColumnData(Col, Row);
    PutCheckedColumnData(Col, Row, Value);
}

void TZrLoader::PutCheckedColumnData(int32_t Col, int32_t Row, const Variant& Value) {
    FLastRow = Row - 1;
    DoPutColumnData(Col, Row, Value);
}

void TZrLoader::Finish() {
    FLastRow = -1;
    FLoadedRows = 0;
}

void TZrLoader::Reset() {
    FLastRow = -1;
    FLoadedRows = 0;
}

} // namespace zemfa
