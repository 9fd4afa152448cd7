// The connection pool: the parameter set that identifies a pooled connection, the pool
// of one parameter set, and the pool managers of the libraries with their pools.
#pragma once

#include "framework/ZrAccess.h"
#include "rtl/Classes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zemfa {

class TZrConnectionPoolManager;

// Makes a client-API connection of a library's class.
using TZrConnectorClass = std::unique_ptr<TZrConnection> (*)();

// Argument: the wait in milliseconds.
inline constexpr const char* SPoolWaitTimeout =
    "No pooled connection became free within %d ms: every connection of the pool is in use";
inline constexpr const char* SPoolConnectorClassMissing = "The pool has no connection class";

// What a pooled connection is made with. Two objects that are Equals may hand out each
// other's connections, so Equals covers every setting that changes the attachment.
class TZrConnectionParameters : public TPersistent {
public:
    TZrConnectionParameters() = default;
    TZrConnectionParameters(const TZrConnectionParameters&) = delete;
    TZrConnectionParameters& operator=(const TZrConnectionParameters&) = delete;

    // A new object of the same class with the settings of a fresh one.
    virtual std::unique_ptr<TZrConnectionParameters> Create() const;
    std::unique_ptr<TZrConnectionParameters> Clone() const;

    // The base handles the user name, password and server.
    virtual bool SetProp(int32_t Prop, const Variant& Value);
    virtual bool Equals(const TZrConnectionParameters& Other) const;
    // Name=value lines, each ended by a carriage return; no secret is shown.
    virtual String ConnectParamsToString() const;

    // At most this many connections exist at once (in use and idle).
    int32_t MaxPoolSize = 100;
    // Kept for the pooling options; the pool does not pre-fill.
    int32_t MinPoolSize = 0;
    // Milliseconds since the attach after which a connection is not reused; 0: no limit.
    int32_t ConnectionLifetime = 0;
    // Milliseconds a caller waits for a free connection when the pool is full; the
    // caller's own, not part of the pool key.
    int32_t WaitTimeout = 15000;
    // A connection is checked with a round trip to the server before it is reused.
    bool Validate = true;
    String Username;
    String Password;
    String Server;

protected:
    void AssignTo(TPersistent& Dest) const override;
};

// The connections of one parameter set. Thread-safe: any thread may take and give back
// connections; a connection is used by one thread at a time.
class TZrLocalConnectionPool {
public:
    TZrLocalConnectionPool(const TZrConnectionPoolManager& Manager,
                           const TZrConnectionParameters& Parameters);
    virtual ~TZrLocalConnectionPool();
    TZrLocalConnectionPool(const TZrLocalConnectionPool&) = delete;
    TZrLocalConnectionPool& operator=(const TZrLocalConnectionPool&) = delete;

    const TZrConnectionParameters& ConnectionParameters() const { return *FParameters; }
    const TZrConnectionPoolManager& Manager() const { return FManager; }

    // An idle connection that passes the checks, else a new connected one; waits while
    // the pool is full and raises SPoolWaitTimeout when none comes within WaitTimeout ms.
    std::unique_ptr<TZrConnection> GetConnection(int32_t WaitTimeout);
    // Back to the idle ones, or dropped when broken, too old or cleared meanwhile.
    void PutConnection(std::unique_ptr<TZrConnection> Connection) noexcept;
    // Drops the idle connections; the ones in use are dropped when they come back, and one
    // being checked for reuse meanwhile is not handed out.
    void Clear() noexcept;

    int32_t IdleCount() const;
    // Connections in use and idle.
    int32_t ConnectionCount() const;

protected:
    virtual TZrConnectorClass GetConnectorClass() const = 0;
    // Configures a new connection before it connects; the base sets the login and server.
    virtual void InitConnectorParams(TZrConnection& Connector);
    // Runs on every idle connection handed out again, after the checks.
    virtual void PrepareReuse(TZrConnection& /*Connector*/) {}

private:
    using TClock = std::chrono::steady_clock;
    struct TEntry {
        TZrConnection* Connection;
        TClock::time_point Created;
        uint64_t Generation;
    };

    std::unique_ptr<TZrConnection> NewConnection();
    std::unique_ptr<TZrConnection> Reuse(std::unique_ptr<TZrConnection> C);
    // An idle connection that passed the checks, or null when none is left.
    std::unique_ptr<TZrConnection> TakeIdle(std::unique_lock<std::mutex>& Lock);
    bool Expired(const TEntry& Entry) const;
    std::vector<TEntry>::iterator FindEntry(const TZrConnection* Connection);
    // Forgets the connection and frees its place; the caller destroys it unlocked.
    void Forget(const TZrConnection* Connection);
    static void Drop(std::unique_ptr<TZrConnection> Connection) noexcept;

    const TZrConnectionPoolManager& FManager;
    std::unique_ptr<TZrConnectionParameters> FParameters;
    mutable std::mutex FLock;
    std::condition_variable FFreed;
    // Every connection of the pool, with its attach time; places reserved for
    // connections being made count in FReserved.
    std::vector<TEntry> FEntries;
    int32_t FReserved = 0;
    // Idle connections, the last given back last.
    std::vector<std::unique_ptr<TZrConnection>> FIdle;
    uint64_t FGeneration = 0;
};

// A library's pool manager: one constant object per library stands for the class. The
// framework keeps the managers under the indexes it assigns, and for each one pool per
// parameter set that Equals tells apart.
class TZrConnectionPoolManager {
public:
    virtual ~TZrConnectionPoolManager() = default;

    virtual int32_t GetPoolManagerIndex() const = 0;
    virtual void SetPoolManagerIndex(int32_t Value) const = 0;
    virtual std::unique_ptr<TZrLocalConnectionPool>
    CreateConnectionPool(const TZrConnectionParameters& Parameters) const = 0;

    // The pool of Parameters, made on first use; kept until the process ends.
    std::shared_ptr<TZrLocalConnectionPool>
    GetConnectionPool(const TZrConnectionParameters& Parameters) const;
    // Drops the connections of every pool of the manager.
    static void Clear(const TZrConnectionPoolManager& Manager) noexcept;
};

// A connection taken from a pool for a component's connected period: given back when
// released or destroyed.
class TZrPooledConnection {
public:
    TZrPooledConnection() = default;
    ~TZrPooledConnection() { Release(); }
    TZrPooledConnection(const TZrPooledConnection&) = delete;
    TZrPooledConnection& operator=(const TZrPooledConnection&) = delete;

    // Takes a connection of the pool of Parameters, giving back the one held before.
    void Acquire(const TZrConnectionPoolManager& Manager,
                 const TZrConnectionParameters& Parameters);
    void Release() noexcept;
    TZrConnection* Connection() const { return FConnection.get(); }

private:
    std::shared_ptr<TZrLocalConnectionPool> FPool;
    std::unique_ptr<TZrConnection> FConnection;
};

} // namespace zemfa
