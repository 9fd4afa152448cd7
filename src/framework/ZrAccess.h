// Client-API base classes of the data-access framework: what the connection and
// transaction of the client-API layer derive from and rely on.
#pragma once

#include "framework/ZrCommand.h"
#include "framework/ZrLinks.h"
#include "framework/ZrLoader.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zemfa {

class TZrConnection;
class TZrTransaction;
class TZrCommand;
class TZrMetaData;
class TZrMapRules;

// Raised by the framework's failover handling to ask for a reconnect.
ZEMFA_EXCEPTION_CLASS(EFailOver, Exception);

// Isolation levels of the framework's enumeration.
enum TZrIsolationLevel : uint8_t {
    ilReadCommitted = 0,
    ilReadUnCommitted = 1,
    ilRepeatableRead = 2,
    ilIsolated = 3,
    ilSnapshot = 4,
    ilCustom = 5
};

// Factories standing for class references.
using TZrCommandClass = std::unique_ptr<TZrCommand> (*)();
using TZrTransactionClass = std::unique_ptr<TZrTransaction> (*)();
using TZrMetaDataClass = std::unique_ptr<TZrMetaData> (*)();

class TZrConnection : public TObject {
public:
    TZrConnection() = default;
    TZrConnection(const TZrConnection&) = delete;
    TZrConnection& operator=(const TZrConnection&) = delete;
    ~TZrConnection() override;

    virtual TZrCommandClass GetCommandClass() const { return nullptr; }
    virtual TZrTransactionClass GetTransactionClass() const { return nullptr; }
    virtual TZrLoaderClass GetLoaderClass() const { return nullptr; }
    virtual TZrMetaDataClass GetMetaDataClass() const { return nullptr; }

    // The base part of connecting; the derived class attaches first.
    virtual void Connect(const String& ConnectString);
    virtual void Disconnect() = 0;
    virtual bool CheckIsValid() { return FIsValid; }
    virtual String GetServerVersion() = 0;
    virtual String GetServerVersionFull() = 0;
    virtual String GetClientVersion() = 0;
    virtual bool CanChangeDatabase() const { return true; }
    // Shares Source's attachment (nullptr: lets go of the shared one); the base has no
    // attachment to share and raises ENotSupportedException.
    virtual void AssignConnect(TZrConnection* Source);
    // The data-type map rules of the connection, which its record sets consult after
    // their own; nullptr when the connection keeps none.
    virtual TZrMapRules* MapRules() { return nullptr; }

    // Options and states by property id; true when the id was handled. The base
    // handles the user name, password, server, auto-commit and default sort type.
    virtual bool SetProp(int32_t Prop, const Variant& Value);
    virtual bool GetProp(int32_t Prop, Variant& Value);

    // The connection's own transaction, created on first use with this
    // connection in it.
    virtual TZrTransaction* GetInternalTransaction();
    // A command of GetCommandClass on this connection; raises without one.
    virtual std::unique_ptr<TZrCommand> CreateCommand();
    virtual void ReleaseCommand(std::unique_ptr<TZrCommand>& Command);
    // Runs SQL on the internal transaction, starting and committing it when it
    // was not active.
    virtual void ExecuteSQL(const String& SQL);

    const String& GetUsername() const { return FUsername; }
    virtual void SetUsername(const String& Value) { FUsername = Value; }
    const String& GetPassword() const { return FPassword; }
    virtual void SetPassword(const String& Value) { FPassword = Value; }
    const String& GetServer() const { return FServer; }
    virtual void SetServer(const String& Value) { FServer = Value; }

    bool GetConnected() const { return FConnected; }
    // Set while the connection owns the attachment it must detach.
    bool GetNativeConnection() const { return FNativeConnection; }
    bool GetIsValid() const { return FIsValid; }
    void SetIsValid(bool Value) { FIsValid = Value; }
    // Set by the framework to keep the cached server properties across a
    // disconnect and the following connect.
    bool GetKeepCachedProps() const { return FKeepCachedProps; }
    void SetKeepCachedProps(bool Value) { FKeepCachedProps = Value; }
    bool GetAutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool Value) { FAutoCommit = Value; }
    // Scaled numbers as BCD (at most 4 decimals) or as FMTBCD.
    bool GetEnableBCD() const { return FEnableBCD; }
    void SetEnableBCD(bool Value) { FEnableBCD = Value; }
    bool GetEnableFMTBCD() const { return FEnableFMTBCD; }
    void SetEnableFMTBCD(bool Value) { FEnableFMTBCD = Value; }

    // The component on whose behalf the connection works (handed to errors).
    TObject* GetComponent() const { return FComponent; }
    void SetComponent(TObject* Value) { FComponent = Value; }

    // The transactions, commands, record sets and values that refer to the connection.
    TZrLinks& Links() { return FLinks; }

protected:
    virtual void InitCommandProp(TZrCommand& Command);
    // First in the most derived destructor: what refers to the connection ends its work
    // on it (an active transaction rolls back) and forgets it.
    void UnlinkAll() noexcept { FLinks.NotifyAll(); }
    // Rolls back every active transaction on the connection, dropping errors.
    void RollbackTransactions() noexcept;

    bool FConnected = false;
    bool FNativeConnection = true;
    bool FIsValid = true;
    bool FKeepCachedProps = false;
    bool FAutoCommit = true;
    bool FEnableBCD = false;
    bool FEnableFMTBCD = false;
    uint8_t FDefaultSortType = 0;
    String FUsername;
    String FPassword;
    String FServer;
    TObject* FComponent = nullptr;
    // Before the internal transaction, which unlinks itself when it goes.
    TZrLinks FLinks;
    std::unique_ptr<TZrTransaction> FInternalTransaction;
};

// The connections of a transaction, in the order they were added; not owned.
class TZrConnections {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TZrConnection* Items(int32_t Index) const;
    int32_t IndexOf(const TZrConnection* Connection) const;
    void Add(TZrConnection* Connection) { FItems.push_back(Connection); }
    void Remove(const TZrConnection* Connection);

private:
    std::vector<TZrConnection*> FItems;
};

class TZrTransaction : public TObject, public TZrLinkHolder {
public:
    TZrTransaction() = default;
    ~TZrTransaction() override;
    TZrTransaction(const TZrTransaction&) = delete;
    TZrTransaction& operator=(const TZrTransaction&) = delete;

    // False when the connection is in the list already.
    virtual bool AddConnection(TZrConnection* Connection);
    virtual bool RemoveConnection(TZrConnection* Connection);
    virtual bool GetInTransaction() const = 0;
    // Whether a transaction is active, as far as this object knows.
    virtual bool DetectInTransaction() const { return GetInTransaction(); }
    virtual void AssignConnect(TZrTransaction* Source);
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // The server's number of the active transaction.
    virtual int64_t GetMultiTransactionID() = 0;
    virtual void CommitRetaining() = 0;
    virtual void RollbackRetaining() = 0;
    virtual void Savepoint(const String& Name) = 0;
    virtual void ReleaseSavepoint(const String& Name) = 0;
    virtual void RollbackToSavepoint(const String& Name) = 0;
    virtual void Reset() = 0;
    virtual bool CanRestoreAfterFailover() const = 0;

    // The base handles the isolation level and the read-only flag.
    virtual bool SetProp(int32_t Prop, const Variant& Value);
    virtual bool GetProp(int32_t Prop, Variant& Value);

    const TZrConnections& Connections() const { return FConnections; }
    uint8_t GetIsolationLevel() const { return FIsolationLevel; }
    bool GetReadOnly() const { return FReadOnly; }
    // Set by StartTransaction: this object began the active transaction itself.
    bool GetNativeTransaction() const { return FNativeTransaction; }
    TObject* GetComponent() const { return FComponent; }
    void SetComponent(TObject* Value) { FComponent = Value; }

    // Raise unless a transaction is active / while one is.
    void CheckActive() const;
    void CheckInactive() const;

    // Ends an active transaction without committing anything: rolls back what this
    // object began and drops a handle it cannot end. Never throws.
    void RollbackQuietly() noexcept;
    // The commands and values that refer to the transaction.
    TZrLinks& Links() { return FLinks; }
    // One of the connections goes: the transaction rolls back and forgets it.
    void LinkGone(TZrLink& Link) noexcept override;

protected:
    // First in the most derived destructor: what refers to the transaction lets go of
    // it, then an active transaction is rolled back (never committed).
    void UnlinkAll() noexcept;

    TZrConnections FConnections;
    uint8_t FIsolationLevel = ilReadCommitted;
    bool FReadOnly = false;
    bool FNativeTransaction = false;
    TObject* FComponent = nullptr;

private:
    // One per entry of FConnections, in the same order.
    std::vector<std::unique_ptr<TZrLink>> FConnectionLinks;
    TZrLinks FLinks;
};

} // namespace zemfa
