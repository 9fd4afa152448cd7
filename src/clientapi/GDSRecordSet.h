// The client-API record set: prepares and describes a statement's result columns into
// field descriptors, and fetches the rows in blocks straight into the framework's record
// buffers, converting what the record keeps in another form than the wire.
#pragma once

#include "clientapi/GDSCommand.h"
#include "clientapi/JexDataTypeMap.h"
#include "clientapi/JexFieldDesc.h"
#include "clientapi/JexFieldTypes.h"
#include "framework/ObjectTypes.h"
#include "framework/ZrRecordSet.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zemfa {

class TGDSRecordSet : public TZrRecordSet {
public:
    // Fetches 25 rows per block.
    TGDSRecordSet();
    ~TGDSRecordSet() override;

    // ---- Command, connection, transaction ----
    void CreateCommand() override;
    void SetCommand(std::unique_ptr<TZrCommand> Value) override;
    void SetConnection(TZrConnection* Value) override;
    TGDSCommand* GetGDSCommand() const { return FGDSCommand; }
    TGDSConnection* GetGDSConnection() const { return FGDSConnection; }
    // The connection's client-library object.
    TGDS* GetGDS() const;
    TGDSTransaction* GetTransaction() const;
    void* GetGCHandle() { return this; }
    // Raises the server's error for a status of 1 or more.
    void Check(ISC_STATUS Status);

    // Connection values, cached so that they outlive the connection.
    bool GetIsFBConnection();
    int32_t GetMinorServerVersion();
    int32_t GetMajorServerVersion();
    bool GetUseUnicode();
    int32_t GetCharLength();
    int32_t GetSQLDialect();
    void Disconnect() override;

    // ---- Description ----
    TSQLDA* GetFieldXSQLDA() const { return FFieldXSQLDA.get(); }
    // The distinct tables of the top-level columns (with OnlyIntFields only of integer
    // columns), unquoted, each in apostrophes, joined by ", ".
    String GetTableNames(bool OnlyIntFields);
    // A record set for a system-table query in this record set's transaction.
    std::unique_ptr<TGDSRecordSet> CreateRecordset(const String& SQL);
    // Marks the computed columns of tables read-only.
    void GetExtFieldsInfo();
    TDetectedFieldType DetectFieldType(const String& FieldName, int32_t DBType, int32_t DBLength,
                                       int16_t DBScale, bool IsDbKey, int32_t CharsetID,
                                       int32_t CharLength, bool HasTable);
    bool GetHasFlatUnicodeFields() const { return FHasFlatUnicodeFields; }

    // ---- Data-type map rules ----
    TJexMapRules& GetMapRules() { return FMapRules; }
    TZrMapRules* MapRules() override { return &FMapRules; }
    // The first rule of: this record set's by field name, the connection's by field name,
    // this record set's by database type, the connection's by database type; null for
    // none.
    const TZrMapRule* GetMapRule(const String& FieldName, int32_t DBType, int32_t DBLength,
                                 int32_t DBScale, int32_t CharsetID) const;
    // The converter that fetches the column as its rule's data type; null without a rule
    // or for an encrypted field. A rule whose data type the column cannot be fetched as
    // raises EDatabaseError, unless the rule ignores errors or its rule set ignores
    // invalid rules.
    const TZrFetchConverter* GetMapFetchConverter(const String& FieldName, int32_t DBType,
                                                  int32_t DBLength, int32_t DBScale,
                                                  int32_t CharsetID);
    const TZrOnDemandConverter* GetMapOnDemandConverter(TFieldDesc& Field,
                                                        const TZrMapRule*& Rule) override;
    // The relation aliases of a statement-information reply (select, describe variables):
    // SetAlias gets the 0-based column and its alias. Reads nothing past Size bytes.
    static void ParseRelationAliases(const char* Reply, int32_t Size,
                                     const std::function<void(int32_t, const String&)>& SetAlias);
    // The tables and aliases of the SQL text's FROM lists, for servers that do not
    // report relation aliases.
    void FillTablesAliases();

    // ---- Answers to the framework ----
    int32_t GetBufferSize(uint16_t DataType, int32_t Length) const override;
    TFieldDescFactory GetFieldDescType() const override { return &TJexFieldDesc::Create; }
    bool IsObjectDataType(uint16_t DataType) const override;
    // The name suffix of element ItemIndex (from 0) of an array type: "[low bound + index]".
    String GetArrayFieldName(const TObjectType& ObjectType, int32_t ItemIndex) const;
    bool IsSharedObjectDataType(uint16_t DataType) const override;
    void InitRecordSize() override;
    void CreateComplexField(void* RecBuf, TFieldDesc& Field) override;
    void FreeComplexField(void* RecBuf, TFieldDesc& Field) override;
    void CopyComplexField(const void* Source, void* Dest, TFieldDesc& Field) override;
    bool GetNull(TFieldDesc& Field, const void* RecBuf) override;
    void SetNull(TFieldDesc& Field, void* RecBuf, bool Value) override;
    // Blobs other than memos of text columns read as their content's text.
    void GetDataAsVariant(const void* DataBuf, int32_t DataLen, uint16_t DataType,
                          uint16_t SubDataType, bool HasParent, bool IsFixed, Variant& Value,
                          bool UseRollback) override;
    // Firebird 2 and later sort nulls first in ascending order like the record store;
    // other servers put them last, so an ascending sort inverts the null order.
    TCompareOptions GetSortOptions(const TSortColumn& SortColumn) override;
    // Time-zone values against another time-zone value, a text (8-bit or UTF-16, ValueLen
    // characters) or a local date-time: by the moment, then by zone id. A time-zone value
    // without an object or value is null.
    int32_t InternalCompareFieldValue(const void* ValuePtr, int32_t ValueLen, uint16_t ValueType,
                                      const void* DataBuf, int32_t DataLen, uint16_t DataType,
                                      bool HasParent, bool IsFixed,
                                      TCompareOptions Options) override;

    // ---- Fetching ----
    void ExecFetch(bool DisableInitFields) override;
    void ExecCommand(int32_t Iters = 1, int32_t Offset = 0) override;
    bool RowsReturn() override;
    void FetchAll() override;
    void SetToEnd() override;
    void Reopen() override;
    bool NeedUnPrepareAfterFetch() const override { return FAutoClose; }
    // Bytes of the field's slot in each row of the fetch buffer.
    int32_t GetComplexFldOffset(const TJexFieldDesc& Field);

    // ---- Options ----
    bool SetProp(int32_t Prop, const Variant& Value) override;
    bool GetProp(int32_t Prop, Variant& Value) override;

protected:
    void InternalPrepare() override;
    void InternalUnPrepare() override;
    void InternalClose() override;
    void CreateFieldDescs() override;
    void AllocFetchBuffer() override;
    void InitBlock(TBlockHeader* Block) override;
    void FetchBlock(TBlockHeader* Block, bool FetchBack, int32_t& RowsFetched) override;
    // Without value objects to create in each record, every row lands in one staged
    // record and is copied whole into its place.
    bool FetchFillsRecords() const override { return FObjectFields.empty(); }
    void DetectIdentityField() override;
    void CommandLinkGone(bool ConnectionGone) noexcept override;

private:
    // What the fetch does to a value right after the client wrote it.
    enum TFetchFixup : uint8_t { fxNone, fxFloat, fxBoolean, fxBoolInt32, fxBoolInt64 };
    // The conversions ConvertRecord makes without the call through the column's
    // converter: 8-bit VARYING text in the record, time stamps, scaled integers as
    // doubles, and VARYING text into the string heap as it is or as UTF-16.
    enum TFetchInline : uint8_t {
        fiNone,
        fiVarText,
        fiTimeStamp,
        fiScaledFloat,
        fiExtString,
        fiExtWideString
    };
    // One fetched column of a block: where the client writes it and how it is converted.
    // Everything but Data and Indicator is planned once per opened cursor.
    struct TFetchColumn {
        TJexFieldDesc* Field;
        TSQLVARAccessor* Var;
        int16_t SQLType;
        uint16_t SQLLen;
        int16_t SQLScale;
        bool Nullable;
        TFetchFixup Fixup;
        TFetchInline Inline;
        int32_t SlotOffset; // in a fetch-buffer row, or -1
        int32_t SlotWidth;
        int32_t DataOffset;  // of the client's target in a record (no slot) or a row
        int32_t NullOffset;  // of the byte with the null flag in a record
        uint8_t NullMask;    // the null flag's bit in it
        int32_t ValueOffset; // of the field's slot in a record
        int32_t MaxLen;      // bytes of 8-bit text the record's slot keeps
        int32_t LenOffset;   // of the value length in a record
        uint8_t* Data;       // the client's target in the current record or row
        int16_t Indicator;   // the client's null indicator of the row, -1 for null
        int64_t DataStep;    // record stride or fetch-buffer row width
        // The entry's data pointer, written for every row.
        uint8_t* DataCell;
        // What PrepareBlock does with each fetched value; null for none.
        void (TGDSRecordSet::*Convert)(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    };
    using TConvertProc = decltype(TFetchColumn::Convert);

    TJexFieldDesc& JexField(int32_t Index) const;
    void SetCommandType();
    void DescribeDefineFieldDesc(TJexFieldDesc& Field, TSQLVARAccessor& Var, int32_t Index,
                                 const TMessageMetadata* Meta);
    TZrTableInfo* TableInfoFor(const String& TableName, const String& RelAlias);
    // The steps of DescribeDefineFieldDesc that depend on the column's type family.
    void DescribeServerType(TJexFieldDesc& Field, TSQLVARAccessor& Var, const String& FieldName,
                            const String& TableName);
    void DescribeTextColumn(TJexFieldDesc& Field, TSQLVARAccessor& Var, const String& FieldName);
    void DefineTextVar(TJexFieldDesc& Field, TSQLVARAccessor& Var, int16_t SQLType);
    void PromoteToExtType(TJexFieldDesc& Field);
    int32_t FieldBufferSize(const TJexFieldDesc& Field, int16_t SQLType) const;
    void DefineClientVar(const TJexFieldDesc& Field, TSQLVARAccessor& Var, int16_t SQLType);
    // A column fetched through a map rule: the type, length and scale of the value the
    // server is asked for.
    TDetectedFieldType DetectMappedFieldType(const TZrFetchConverter& Converter,
                                             const TZrMapRule& Rule, int32_t DBLength,
                                             int16_t DBScale, int32_t CharLength, bool HasTable);
    void DefineMappedVar(TJexFieldDesc& Field, TSQLVARAccessor& Var, bool AsText);
    // Characters of the text form of a non-text column.
    int32_t MappedTextLength(int32_t DBType, int32_t DBLength, int16_t DBScale, bool HasTable);
    // The rule set that holds Rule: this record set's or the connection's.
    const TJexMapRules& RuleSetOf(const TZrMapRule& Rule) const;
    void ReadMessageMetadata(std::vector<std::unique_ptr<TMessageMetadata>>& Meta);
    void ReadRelationAliases();
    void GetBlobCharset(TJexFieldDesc& Field, const String& TableName);
    void FillFieldsDomainNames(bool OnlyIntFields);
    void DetectBooleanIntFields();
    TFieldTypeSettings FieldTypeSettings();
    // UTF-16 units a character of the field can take: 2 when it may lie outside the
    // Basic Multilingual Plane.
    // UTF-16 units a character of the field may take: two above U+FFFF, which a
    // character set of four bytes holds, and so does NONE, its bytes read as UTF-8.
    static int32_t WideUnitsPerChar(const TJexFieldDesc& Field) {
        return Field.GetCharLength() >= 4 || Field.GetCharsetID() == 0 ? 2 : 1;
    }
    void PlanColumns();
    void AimColumns(TBlockHeader* Block);
    // The next row into the aimed entries; false at the end of the cursor.
    bool FetchRow(TGDS& GDS, unsigned short Dialect);
    void FetchInPlace(TBlockHeader* Block, int32_t Rows, int32_t& RowsFetched);
    void FetchStaged(TBlockHeader* Block, int32_t Rows, int32_t& RowsFetched);
    static void FixUp(TFetchColumn& Column);
    // The row's null indicators into the record's null flags.
    void StoreNullFlags(uint8_t* Rec);
    void PrepareBlock(TBlockHeader* Block, int32_t RowsFetched);
    // The converters over one record; Slots is its row of the fetch buffer.
    void ConvertRecord(uint8_t* Rec, uint8_t* Slots);
    // Fetched values into the record, one converter per type family, chosen once per
    // column. Slot is the value's place in the fetch buffer, or null.
    static TConvertProc ValueConverter(const TFetchColumn& Column);
    void ConvertString(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void ConvertExtString(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void ConvertWideString(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void ConvertExtWideString(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void StoreWideText(const TFetchColumn& Column, uint8_t* Rec, const uint8_t* Slot);
    void ConvertBytes(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void ConvertObjectId(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void ConvertMemo(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void ConvertScaledBcd(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void ConvertScaledFloat(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void ConvertDateTime(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void ConvertFB4Number(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void ConvertTimeZone(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    // Text fetched for a map rule that ignores errors, into the field's data type.
    void ConvertMappedText(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot);
    void MarkBlobs(TBlockHeader* Block, int32_t RowsFetched);
    // ARRAY columns: their type, their value objects and the reading after a fetch.
    void DescribeArrayColumn(TJexFieldDesc& Field, const String& TableName);
    TCustomJexArray* CreateArrayValue(const TJexFieldDesc& Field, bool Connected);
    void ReadFetchedArray(void* Handle);
    void CloseCursor(ISC_STATUS& Status);

    bool FAutoClose = false;
    std::unique_ptr<TSQLDA> FFieldXSQLDA;
    bool FFieldsAsString = false;
    bool FComplexArrayFields = false;
    bool FDeferredBlobRead = false;
    bool FDeferredArrayRead = false;
    bool FHasFlatUnicodeFields = false;
    bool FIsFBConnection = false;
    int32_t FMinorServerVersion = 0;
    int32_t FMajorServerVersion = 0;
    bool FUseUnicode = false;
    int32_t FCharLength = 0;
    int32_t FSQLDialect = 3;
    bool FBooleanDomainFields = false;
    bool FSetDomainNames = false;
    bool FExtFieldsInfoRecordSet = false;
    TGDSCommand* FGDSCommand = nullptr;
    TGDSConnection* FGDSConnection = nullptr;
    bool FAliasesFromServer = false;
    TJexMapRules FMapRules;

    // Fetch state: the columns of the current block and the fetch-buffer layout.
    std::vector<TFetchColumn> FColumns;
    bool FColumnsPlanned = false;
    std::vector<TFetchColumn*> FFixupColumns;   // with a fix-up or an indicator to set
    std::vector<TFetchColumn*> FConvertColumns; // those with a converter
    std::vector<TFetchColumn*> FBlobColumns;    // server blobs and arrays, read after the fetch
    std::vector<int32_t> FSlotOffsets;          // by field index; -1 for no slot
    // The fetch-buffer bytes that every new block clears in each row: offset, count.
    std::vector<std::pair<int32_t, int32_t>> FSlotClears;
    // The complex fields that a new block's records create: all but heap text and bytes.
    std::vector<TFieldDesc*> FObjectFields;
    int32_t FRowWidth = 0;
    // The record a staged fetch writes each row into: cleared once per cursor, and
    // every fetched entry is written whole by each row.
    std::vector<uint64_t> FStage;
    std::vector<char16_t> FScratch; // UTF-16 text kept outside the record
};

} // namespace zemfa
