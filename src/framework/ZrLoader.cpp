/*
 * Runs the checks and row counting of a bulk load and leaves the sending to the Do methods.
 * Prepare must succeed first; each value then passes the order check, moves FLastRow and reaches
 * DoPutColumnData.
 */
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
    // The class reference comes from a virtual method, so a derived loader gets its own column
    // type here. The returned reference survives later additions, as the list holds pointers.
    std::unique_ptr<TZrLoaderColumn> Column = GetColumnClass()();
    Column->SetName(Name);
    Column->SetDataType(DataType);
    Column->SetSize(Size);
    Column->SetPrecision(Precision);
    Column->SetScale(Scale);
    FColumns.push_back(std::move(Column));
    return *FColumns.back();
}

void TZrLoader::RaiseColumnIndex(int32_t Index) const {
    throw EListError(Format(SLoaderColumnIndex, {Index, ColumnCount()}));
}

void TZrLoader::RaiseNotPrepared() {
    throw Exception(SLoaderNotPrepared);
}

void TZrLoader::RaiseRowOrder(int32_t Row) const {
    // FLastRow counts from 0 and Row from 1, so FLastRow + 1 is the current row: after row 3,
    // FLastRow is 2 and the message gets 3.
    throw Exception(Format(SLoaderRowOrder, {Row, FLastRow + 1}));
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
    // With -1 here, row 1 is the only one accepted first; row 2 exceeds -1 + 2 and raises.
    FLastRow = -1;
    FLoadedRows = 0;
    DoPrepare();
}

void TZrLoader::Prepare(int32_t /*RowCount*/) {
    // The qualified call runs these checks even if a derived loader overrides the plain Prepare;
    // DoPrepare still dispatches virtually.
    TZrLoader::Prepare();
}

void TZrLoader::PutColumnData(int32_t Col, int32_t Row, const Variant& Value) {
    CheckPutColumnData(Col, Row);
    PutCheckedColumnData(Col, Row, Value);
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
