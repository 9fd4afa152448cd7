// The client-API connection: one attachment to a database through the shared
// client-library object.
#pragma once

#include "client/GDS.h"
#include "clientapi/GDSDatabaseInfo.h"
#include "clientapi/GDSSSLOptions.h"
#include "clientapi/JexDataTypeMap.h"
#include "clientapi/JexDatabaseName.h"
#include "framework/ZrAccess.h"
#include "rtl/Classes.h"

#include <array>
#include <memory>
#include <vector>

namespace zemfa {

class TGDSTransaction;
class TGDSRecordSet;
class TCustomJexArray;

// A status vector of the client API.
using TStatusVector = std::array<ISC_STATUS, ISC_STATUS_LENGTH>;

// The error of a status vector, with the secrets of every given connection masked
// in its texts: the one error path of connections and transactions.
EJexError StatusError(TGDS& GDS, ISC_STATUS* Vector,
                      const std::vector<const TGDSConnection*>& Connections);

class TGDSConnection : public TZrConnection, public TTimeZoneConnection {
public:
    TGDSConnection();
    ~TGDSConnection() override;

    TZrCommandClass GetCommandClass() const override;
    TZrTransactionClass GetTransactionClass() const override;
    TZrLoaderClass GetLoaderClass() const override;
    // TGDSMetaData.
    TZrMetaDataClass GetMetaDataClass() const override;
    bool CanChangeDatabase() const override { return false; }
    // The array value object for the internal data type 37; other types raise
    // "Invalid object type".
    std::unique_ptr<TCustomJexArray> CreateObject(int32_t DataType, TGDSTransaction* Transaction);

    // Attaches; nothing happens while connected. A failure leaves the connection
    // detached with its handle 0.
    void Connect(const String& ConnectString) override;
    // Detaches; nothing happens while detached.
    void Disconnect() override;
    void Ping();
    // Source must be a Firebird connection (or nullptr); another kind raises
    // EArgumentException.
    void AssignConnect(TZrConnection* Source) override;
    bool CheckIsValid() override;

    // Creates the database that the connection names and stays attached to it; the
    // parameter lines are the statement's clauses (see BuildCreateDatabaseSQL).
    void CreateDatabase();
    // Deletes the attached database; the connection is detached afterwards.
    void DropDatabase();
    // Has an InterBase server dump the database into FileName and the further files
    // (names, or names each followed by its size in pages). Firebird has no online dump.
    void OnlineDump(const String& FileName, bool Overwrite,
                    const std::vector<Variant>& AdditionalDumpFiles);

    // The options and states of the property-id table; other ids go to the base.
    bool SetProp(int32_t Prop, const Variant& Value) override;
    bool GetProp(int32_t Prop, Variant& Value) override;

    void SetUsername(const String& Value) override;
    void SetPassword(const String& Value) override;

    String GetServerVersion() override;
    String GetServerVersionFull() override;
    String GetClientVersion() override;
    int32_t GetMajorServerVersion();
    int32_t GetMinorServerVersion();
    bool IsFBServer();
    bool IsFB4Server();
    bool IsFB5Server();
    bool IsClientFB3() const;
    // The character set UTF8 exists on the server: the client is Firebird 2.0 or
    // later, which is known before attaching and talks to Firebird servers.
    bool HasUtf8Charset() const;

    isc_db_handle GetDatabaseHandle() const { return *FDatabaseHandle; }
    // Adopts an attachment made elsewhere (0 drops it without detaching).
    void SetDatabaseHandle(isc_db_handle Handle);
    // The cell the client library writes the attachment handle into.
    isc_db_handle* DatabaseHandleCell() const { return FDatabaseHandle.get(); }
    // Counts the attachments made or adopted: a transaction started under another count
    // belongs to an attachment that is gone.
    uint64_t AttachmentNumber() const { return FAttachmentNumber; }
    // The attach text named a server; false for an adopted attachment, which is not known.
    bool AttachedThroughNetwork() const { return FThroughNetwork; }
    ISC_STATUS* StatusVector() const { return FStatusVector->data(); }
    TGDS* GDS() const { return FGDS; }
    TGDSDatabaseInfo& DatabaseInfo() const { return *FDatabaseInfo; }
    TGDSSSLOptions& SSLOptions() const { return *FSSLOptions; }

    int32_t GetLastError() const { return FLastError; }
    void SetLastError(int32_t Value) { FLastError = Value; }
    uint16_t GetCharLength() const { return FCharLength; }
    // Bytes per character of a character-set id; Name is the object measured.
    uint16_t GetCharLength(int32_t CharsetId, const String& Name);
    int32_t GetMaxSQLLength();
    TStringList& GetParams() const { return *FParams; }
    void SetParams(const TStrings& Value);

    // Raises the server's error for a status of 1 or more.
    void Check(ISC_STATUS Status);
    // Raises the error of the status vector. An error after which the attachment no
    // longer exists marks the connection lost first: its handle is released quietly
    // and it reports itself detached, so that Connect attaches again.
    virtual void JexError(ISC_STATUS* StatusVector, bool UseFlag, TObject* Component);
    // Error text with the SSL pass phrase masked.
    String HideSecrets(const String& Text) const;

    // Options (the property ids of the connection set these).
    const String& GetDatabase() const { return FDatabase; }
    void SetDatabase(const String& Value) { FDatabase = Value; }
    const String& GetPort() const { return FPort; }
    void SetPort(const String& Value) { FPort = Value; }
    _TJexProtocol GetProtocol() const { return FProtocol; }
    void SetProtocol(_TJexProtocol Value) { FProtocol = Value; }
    TIPVersion GetIPVersion() const { return FIPVersion; }
    void SetIPVersion(TIPVersion Value) { FIPVersion = Value; }
    const String& GetCharset() const { return FCharset; }
    // A change re-reads the character-set parameters at once while connected; a
    // failure restores the old set.
    void SetCharset(const String& Value);
    const String& GetRole() const { return FRole; }
    void SetRole(const String& Value);
    int32_t GetSQLDialect() const { return FSQLDialect; }
    // 1, 2 or 3; other values raise.
    void SetSQLDialect(int32_t Value);
    int32_t GetDBSQLDialect() const { return FDBSQLDialect; }
    // 0 asks the server.
    void SetCharLength(uint16_t Value);
    bool GetQueryCharLength() const { return FQueryCharLength; }
    bool GetUseUnicode() const { return FUseUnicode; }
    void SetUseUnicode(bool Value);
    const String& GetClientLibrary() const { return FClientLibrary; }
    void SetClientLibrary(const String& Value);
    bool GetTrustedAuthentication() const { return FTrustedAuthentication; }
    void SetTrustedAuthentication(bool Value);
    bool GetNoDBTriggers() const { return FNoDBTriggers; }
    void SetNoDBTriggers(bool Value);
    bool GetWireCompression() const { return FWireCompression; }
    void SetWireCompression(bool Value);
    bool GetEnableMemos() const { return FEnableMemos; }
    void SetEnableMemos(bool Value) { FEnableMemos = Value; }
    bool GetOptimizedNumerics() const { return FOptimizedNumerics; }
    void SetOptimizedNumerics(bool Value) { FOptimizedNumerics = Value; }
    bool GetEnableLargeint() const { return FEnableLargeint; }
    void SetEnableLargeint(bool Value) { FEnableLargeint = Value; }
    bool GetSimpleNumericMap() const { return FSimpleNumericMap; }
    void SetSimpleNumericMap(bool Value) { FSimpleNumericMap = Value; }
    bool GetEnableJexTimeStampTZ() const { return FEnableJexTimeStampTZ; }
    void SetEnableJexTimeStampTZ(bool Value) { FEnableJexTimeStampTZ = Value; }
    // The parameter lines as one text split at ";" (see the property 1040).
    void SetDatabaseParams(const String& Value);
    String GetDatabaseParams() const;
    bool GetDatabaseReadOnly();

    // The server's time zones, one line "id=name" each (Firebird 4).
    void GetTimeZoneNamesList(TStrings& List);
    // The UTC offset in minutes of a zone at a UTC moment, as the server reports it; 0
    // when detached.
    int32_t GetEffectiveOffset(const String& ZoneName, TDateTime UTCMoment) override;
    // Registers the connection as the one the time-zone utilities ask for region offsets;
    // it unregisters when it disconnects, loses its library or goes.
    void RegisterForTimeZone(TTimeZoneUtils& Utils);
    void UnregisterForTimeZone();
    TGDSRecordSet* GetOffsetRecordSet() const { return FOffsetRecordSet.get(); }

    uint16_t GetCharsetId() const { return FCharsetId; }
    uint16_t GetDBCharsetId() const { return FDBCharsetId; }
    uint16_t GetDBCharLength() const { return FDBCharLength; }
    // The character-set facts of this connection's database and character set are kept
    // for the process: a later connect to the same database takes them without asking.
    bool CharsetFactsKept() const;
    // Forgets every kept fact of every database.
    static void ForgetCharsetFacts();
    bool GetParamsChanged() const { return FParamsChanged; }
    // Data-type map rules of every record set of this connection; a record set's own
    // rules come first.
    TJexMapRules& GetMapRules() { return FMapRules; }
    TZrMapRules* MapRules() override { return &FMapRules; }
    const TJexMapRules& GetMapRules() const { return FMapRules; }

protected:
    void InitCommandProp(TZrCommand& Command) override;

private:
    struct TFlagProp {
        int32_t Prop;
        bool TGDSConnection::*Field;
        bool Readable;
    };
    static const TFlagProp* FindFlagProp(int32_t Prop);

    void InitGDS();
    void CreateDPB();
    void Attach(const String& AttachString);
    void CheckClientSQLDialect();
    // Reads the dialect and the database's creation stamp in one request; the stamp with
    // the attach text names the database whose character-set facts are kept.
    void ReadAttachInfo(const String& AttachString);
    // The Firebird version from the attach request's reply (its item, length and value).
    void KeepFirebirdVersion(const TBytes& Item);
    String CharsetFactsKey() const;
    void DropCharsetFacts();
    // Reads the character-set id and bytes per character of the attachment.
    void GetDatabaseParameters();
    void FlushProps();
    void GDSNotification();
    void UnbindGDS();
    void CheckInactive() const;
    void DetachQuietly();
    void BindGDSWhenNeeded();
    String AttachString() const;
    void MarkLost();
    // Refuses attach texts that the client would cut or misread.
    void CheckAttachText(const String& AttachString) const;

    std::unique_ptr<isc_db_handle> FDatabaseHandle;
    uint64_t FAttachmentNumber = 0;
    bool FThroughNetwork = false;
    TBytes FDPB;
    TJexMapRules FMapRules;
    int32_t FDPBLength = 0;
    std::unique_ptr<TStatusVector> FStatusVector;
    int32_t FLastError = 0;
    TGDS* FGDS = nullptr;
    String FDatabase;
    _TJexProtocol FProtocol = _TCP;
    TIPVersion FIPVersion = ivIPBoth;
    String FPort = "3050";
    String FRole;
    int32_t FDBSQLDialect = 3;
    int32_t FSQLDialect = 3;
    bool FReadOnly = false;
    bool FReadOnlyCached = false;
    bool FIsFBServerCached = false;
    bool FIsFBServer = false;
    bool FOptimizedNumerics = false;
    bool FEnableLargeint = false;
    bool FEnableMemos = false;
    bool FSimpleNumericMap = false;
    bool FTrustedAuthentication = false;
    bool FNoDBTriggers = false;
    bool FWireCompression = false;
    bool FEnableJexTimeStampTZ = false;
    std::unique_ptr<TGDSSSLOptions> FSSLOptions;
    String FCharset;
    uint16_t FCharsetId = 0;
    uint16_t FDBCharsetId = 0;
    uint16_t FCharLength = 0;
    uint16_t FDBCharLength = 0;
    bool FQueryCharLength = true;
    // The attach text and creation stamp of the attached database; empty when unknown.
    String FDatabaseIdentity;
    bool FUseUnicode = false;
    String FClientLibrary;
    std::unique_ptr<TStringList> FParams;
    bool FParamsChanged = true;
    std::unique_ptr<TGDSDatabaseInfo> FDatabaseInfo;
    int32_t FMajorServerVersion = 0;
    int32_t FMinorServerVersion = -1;
    String FServerVersion;
    String FServerVersionFull;
    // The record set of the time-zone offset query, made on first use.
    std::unique_ptr<TGDSRecordSet> FOffsetRecordSet;
    // The utilities this connection is registered with for region offsets.
    TTimeZoneUtils* FTimeZoneUtils = nullptr;
};

} // namespace zemfa
