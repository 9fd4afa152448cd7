/*
 * Keeps database connections open for reuse, grouped by manager and by equal parameter sets. A
 * component calls Acquire, which finds or makes the pool in a process-wide registry and takes an
 * idle connection or attaches a new one; Release hands it back. In a pool, FEntries counts the
 * connections in use and idle, FIdle owns just the idle ones, and FReserved holds places for those
 * still connecting, all guarded by FLock. Slow server calls such as connecting, validating and
 * disconnecting run with that lock released, so state is checked again afterwards. Clearing raises
 * a generation number that makes older connections unusable.
 */
#include "framework/ZrConnectionPool.h"

#include "framework/ZrProps.h"
#include "rtl/Assertions.h"

#include <algorithm>
#include <atomic>

namespace zemfa {

// ---- TZrConnectionParameters ----

std::unique_ptr<TZrConnectionParameters> TZrConnectionParameters::Create() const {
    return std::make_unique<TZrConnectionParameters>();
}

std::unique_ptr<TZrConnectionParameters> TZrConnectionParameters::Clone() const {
    // Create is virtual so that the copy has the class of the source. A descendant with settings
    // of its own must override it along with AssignTo and Equals, or pools would be keyed without
    // those settings.
    std::unique_ptr<TZrConnectionParameters> Copy = Create();
    Copy->Assign(*this);
    return Copy;
}

void TZrConnectionParameters::AssignTo(TPersistent& Dest) const {
    auto* Other = dynamic_cast<TZrConnectionParameters*>(&Dest);
    if (Other == nullptr) {
        TPersistent::AssignTo(Dest);
        return;
    }
    Other->MaxPoolSize = MaxPoolSize;
    Other->MinPoolSize = MinPoolSize;
    Other->ConnectionLifetime = ConnectionLifetime;
    Other->WaitTimeout = WaitTimeout;
    Other->Validate = Validate;
    Other->Username = Username;
    Other->Password = Password;
    Other->Server = Server;
}

bool TZrConnectionParameters::SetProp(int32_t Prop, const Variant& Value) {
    switch (Prop) {
    case pidUsername:
        Username = Value.AsString();
        return true;
    case pidPassword:
        Password = Value.AsString();
        return true;
    case pidServer:
        Server = Value.AsString();
        return true;
    default:
        return false;
    }
}

bool TZrConnectionParameters::Equals(const TZrConnectionParameters& Other) const {
    // The server is compared without regard to case, the login exactly: "DB1" and "db1" share a
    // pool, while users "Ann" and "ann" get separate ones.
    return MaxPoolSize == Other.MaxPoolSize && MinPoolSize == Other.MinPoolSize &&
           ConnectionLifetime == Other.ConnectionLifetime && Validate == Other.Validate &&
           Username == Other.Username && Password == Other.Password &&
           SameText(Server, Other.Server);
}

String TZrConnectionParameters::ConnectParamsToString() const {
    return "Username=" + Username + "\rServer=" + Server + "\r";
}

// ---- TZrLocalConnectionPool ----

TZrLocalConnectionPool::TZrLocalConnectionPool(const TZrConnectionPoolManager& Manager,
                                               const TZrConnectionParameters& Parameters)
    : FManager(Manager), FParameters(Parameters.Clone()) {}

TZrLocalConnectionPool::~TZrLocalConnectionPool() {
    Clear();
}

void TZrLocalConnectionPool::InitConnectorParams(TZrConnection& Connector) {
    Connector.SetProp(pidUsername, Variant(FParameters->Username));
    Connector.SetProp(pidPassword, Variant(FParameters->Password));
    Connector.SetServer(FParameters->Server);
}

// Needs FLock, as it reads FGeneration. Age counts from the attach, not from the last use: with a
// lifetime of 60000, a connection attached 60 seconds ago is expired even if it was busy all
// along.
bool TZrLocalConnectionPool::Expired(const TEntry& Entry) const {
    if (Entry.Generation != FGeneration) return true;
    if (FParameters->ConnectionLifetime <= 0) return false;
    return TClock::now() - Entry.Created >=
           std::chrono::milliseconds(FParameters->ConnectionLifetime);
}

std::vector<TZrLocalConnectionPool::TEntry>::iterator
TZrLocalConnectionPool::FindEntry(const TZrConnection* Connection) {
    return std::find_if(FEntries.begin(), FEntries.end(),
                        [Connection](const TEntry& E) { return E.Connection == Connection; });
}

// Call with FLock held. The wake-up lets one waiter in GetConnection use the place that has come
// free.
void TZrLocalConnectionPool::Forget(const TZrConnection* Connection) {
    const auto It = FindEntry(Connection);
    if (It != FEntries.end()) FEntries.erase(It);
    FFreed.notify_one();
}

void TZrLocalConnectionPool::Drop(std::unique_ptr<TZrConnection> Connection) noexcept {
    try {
        Connection->Disconnect();
    } catch (...) {
        // A broken attachment has nothing left to detach.
    }
    Connection.reset();
}

std::unique_ptr<TZrConnection>
TZrLocalConnectionPool::TakeIdle(std::unique_lock<std::mutex>& Lock) {
    while (!FIdle.empty()) {
        // The connection given back last is taken first, so the ones at the front stay idle
        // longest and may expire there.
        std::unique_ptr<TZrConnection> C = std::move(FIdle.back());
        FIdle.pop_back();
        const auto It = FindEntry(C.get());
        bool Usable = It != FEntries.end() && !Expired(*It) && C->GetConnected();
        if (Usable && FParameters->Validate) {
            // A round trip: not under the lock.
            Lock.unlock();
            Usable = C->CheckIsValid();
            Lock.lock();
            // A clear meanwhile: the connection belongs to the emptied pool.
            const auto Again = FindEntry(C.get());
            // The entry is looked up again because FEntries may have changed while unlocked, which
            // invalidates the earlier iterator.
            Usable = Usable && Again != FEntries.end() && !Expired(*Again);
        }
        if (Usable) return C;
        Forget(C.get());
        Lock.unlock();
        Drop(std::move(C));
        Lock.lock();
    }
    return nullptr;
}

std::unique_ptr<TZrConnection> TZrLocalConnectionPool::NewConnection() {
    const TZrConnectorClass Class = GetConnectorClass();
    if (Class == nullptr) DatabaseError(SPoolConnectorClassMissing);
    std::unique_ptr<TZrConnection> C = Class();
    InitConnectorParams(*C);
    C->Connect(String());
    return C;
}

std::unique_ptr<TZrConnection> TZrLocalConnectionPool::GetConnection(int32_t WaitTimeout) {
    std::unique_lock Lock(FLock);
    // A maximum below 1 is taken as 1, otherwise every caller would wait for a place that cannot
    // exist.
    const int32_t Max = std::max<int32_t>(FParameters->MaxPoolSize, 1);
    const int32_t Wait = std::max<int32_t>(WaitTimeout, 0);
    // Fixed once before the loop, so a caller that is woken but loses the connection to another
    // thread does not start its wait afresh.
    const auto Deadline = TClock::now() + std::chrono::milliseconds(Wait);
    const auto Full = [this, Max] {
        // Places being connected count too: with Max 3, two entries and one reservation, 2 + 1 >=
        // 3 means full. An idle connection ends the wait whatever the count.
        return FIdle.empty() && static_cast<int32_t>(FEntries.size()) + FReserved >= Max;
    };
    for (;;) {
        if (std::unique_ptr<TZrConnection> C = TakeIdle(Lock)) {
            Lock.unlock();
            return Reuse(std::move(C));
        }
        if (!Full()) break;
        // The wait fails only if the pool is still full at the deadline. Otherwise the loop tries
        // the idle connections again and, finding none, leaves to make a new one.
        if (!FFreed.wait_until(Lock, Deadline, [&Full] { return !Full(); }))
            DatabaseError(Format(SPoolWaitTimeout, {Wait}));
    }
    // The place is reserved before unlocking; without it, several threads could pass the check
    // above together and exceed the maximum.
    ++FReserved;
    // Read before connecting: if Clear moves the generation from 4 to 5 meanwhile, the entry is
    // stored with 4 and the connection is dropped when it comes back.
    const uint64_t Generation = FGeneration;
    Lock.unlock();
    std::unique_ptr<TZrConnection> C;
    try {
        C = NewConnection();
    } catch (...) {
        Lock.lock();
        // A failed attach must return its place and wake a waiter, or the pool would shrink by one
        // for good.
        --FReserved;
        FFreed.notify_one();
        throw;
    }
    Lock.lock();
    --FReserved;
    FEntries.push_back({C.get(), TClock::now(), Generation});
    return C;
}

std::unique_ptr<TZrConnection> TZrLocalConnectionPool::Reuse(std::unique_ptr<TZrConnection> C) {
    try {
        PrepareReuse(*C);
    } catch (...) {
        // The connection still has its entry, so it goes back through the normal path, which keeps
        // or drops it and frees it for others either way.
        PutConnection(std::move(C));
        throw;
    }
    return C;
}

void TZrLocalConnectionPool::PutConnection(std::unique_ptr<TZrConnection> Connection) noexcept {
    if (!Connection) return;
    // Done before the connection becomes idle, since from then on another thread may take it.
    Connection->SetComponent(nullptr);
    std::unique_lock Lock(FLock);
    const auto It = FindEntry(Connection.get());
    const bool Keep = It != FEntries.end() && !Expired(*It) && Connection->GetConnected() &&
                      Connection->GetIsValid();
    if (Keep) {
        FIdle.push_back(std::move(Connection));
        FFreed.notify_one();
        return;
    }
    Forget(Connection.get());
    Lock.unlock();
    Drop(std::move(Connection));
}

void TZrLocalConnectionPool::Clear() noexcept {
    std::vector<std::unique_ptr<TZrConnection>> Idle;
    {
        std::lock_guard Guard(FLock);
        // Connections in use keep their entries, and so their places, but no longer match the
        // generation; PutConnection drops them on return.
        ++FGeneration;
        Idle.swap(FIdle);
        for (const auto& C : Idle) {
            const auto It = FindEntry(C.get());
            if (It != FEntries.end()) FEntries.erase(It);
        }
        // Several places may have come free at once, so all waiters are woken. With five entries
        // of which three are idle, two remain.
        FFreed.notify_all();
    }
    for (auto& C : Idle)
        Drop(std::move(C));
}

int32_t TZrLocalConnectionPool::IdleCount() const {
    std::lock_guard Guard(FLock);
    return static_cast<int32_t>(FIdle.size());
}

int32_t TZrLocalConnectionPool::ConnectionCount() const {
    std::lock_guard Guard(FLock);
    return static_cast<int32_t>(FEntries.size()) + FReserved;
}

// ---- The managers and their pools ----

namespace {

// The position of an element in the registry's list is the index its manager stores, so elements
// must not be removed or reordered.
struct TManagerPools {
    const TZrConnectionPoolManager* Manager;
    // Shared with the components holding a connection of a pool, which may outlive the
    // registry at exit.
    std::vector<std::shared_ptr<TZrLocalConnectionPool>> Pools;
};

struct TPoolRegistry {
    TPoolRegistry();
    ~TPoolRegistry();
    std::mutex Lock;
    std::vector<TManagerPools> Managers;
};

// Cleared when the registry goes at exit: later clears find nothing to do.
std::atomic<bool> RegistryAlive{false};

TPoolRegistry::TPoolRegistry() {
    RegistryAlive = true;
}

TPoolRegistry::~TPoolRegistry() {
    // The destructor body runs before the members are destroyed, so the flag is already down when
    // the pools go.
    RegistryAlive = false;
}

TPoolRegistry& Registry() {
    static TPoolRegistry R;
    return R;
}

// The caller holds the registry's lock. A negative index marks a manager not yet registered. The
// reference returned is good only until another manager is added.
TManagerPools& ManagerPools(TPoolRegistry& R, const TZrConnectionPoolManager& Manager) {
    int32_t Index = Manager.GetPoolManagerIndex();
    if (Index < 0) {
        Index = static_cast<int32_t>(R.Managers.size());
        R.Managers.push_back({&Manager, {}});
        Manager.SetPoolManagerIndex(Index);
    }
    return R.Managers.at(static_cast<size_t>(Index));
}

} // namespace

std::shared_ptr<TZrLocalConnectionPool>
TZrConnectionPoolManager::GetConnectionPool(const TZrConnectionParameters& Parameters) const {
    TPoolRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    TManagerPools& M = ManagerPools(R, *this);
    for (const auto& Pool : M.Pools)
        if (Pool->ConnectionParameters().Equals(Parameters)) return Pool;
    // Search and creation share one lock, so two threads asking for equal parameters cannot end up
    // with two pools.
    M.Pools.push_back(CreateConnectionPool(Parameters));
    return M.Pools.back();
}

void TZrConnectionPoolManager::Clear(const TZrConnectionPoolManager& Manager) noexcept {
    // The flag is also down before the first pool is requested, so an early clear does not build
    // the registry.
    if (!RegistryAlive) return;
    TPoolRegistry& R = Registry();
    std::vector<std::shared_ptr<TZrLocalConnectionPool>> Pools;
    {
        std::lock_guard Guard(R.Lock);
        const int32_t Index = Manager.GetPoolManagerIndex();
        if (Index < 0 || static_cast<size_t>(Index) >= R.Managers.size()) return;
        // Copying the shared pointers keeps the pools alive once the lock is released.
        Pools = R.Managers[static_cast<size_t>(Index)].Pools;
    }
    // Detaching takes round trips: not under the registry's lock.
    for (const auto& Pool : Pools)
        Pool->Clear();
}

// ---- TZrPooledConnection ----

void TZrPooledConnection::Acquire(const TZrConnectionPoolManager& Manager,
                                  const TZrConnectionParameters& Parameters) {
    // Giving back first lets a full pool hand the same connection out again instead of waiting for
    // it. If a later step throws, the object simply holds nothing.
    Release();
    std::shared_ptr<TZrLocalConnectionPool> Pool = Manager.GetConnectionPool(Parameters);
    // The caller's own timeout is passed, since the pool may have been made from an equal set with
    // a different one.
    FConnection = Pool->GetConnection(Parameters.WaitTimeout);
    FPool = std::move(Pool);
}

void TZrPooledConnection::Release() noexcept {
    // Moving leaves FConnection null and FPool is then reset, so a second Release does nothing.
    if (FPool) FPool->PutConnection(std::move(FConnection));
    FPool.reset();
    FConnection.reset();
}

} // namespace zemfa
