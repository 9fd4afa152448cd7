// Pooling of InterBase/Firebird connections: the parameter set that decides which pooled
// connections are interchangeable, the pool that makes and configures them, and the
// library's pool manager.
#pragma once

#include "clientapi/GDSSSLOptions.h"
#include "clientapi/JexDatabaseName.h"
#include "framework/ZrConnectionPool.h"
#include "framework/ZrVio.h"

#include <memory>

namespace zemfa {

class TJexConnectionParameters : public TZrConnectionParameters {
public:
    TJexConnectionParameters();
    ~TJexConnectionParameters() override;

    std::unique_ptr<TZrConnectionParameters> Create() const override;
    bool SetProp(int32_t Prop, const Variant& Value) override;
    // Every setting that changes the attachment or how its data reads takes part,
    // the SSL options, EnableMemos and CharLength included; DBParams lines compare by
    // name and value ignoring case, spaces and order. Neither operand changes.
    bool Equals(const TZrConnectionParameters& Other) const override;
    // The password and the SSL pass phrase never show.
    String ConnectParamsToString() const override;

    String Database;
    String Port;
    _TJexProtocol Protocol = _TCP;
    // Null only when a caller drops it: such a set never matches one with SSL options.
    std::unique_ptr<TGDSSSLOptions> SSLOptions;
    TIPVersion IPVersion = ivIPv4;
    TStringList DBParams;
    String Charset;
    int32_t SQLDialect = 0;
    bool UseUnicode = false;
    String Role;
    bool TrustedAuthentication = false;
    bool NoDBTriggers = false;
    bool WireCompression = false;
    bool EnableJexTimeStampTZ = false;
    String ClientLibrary;
    bool SimpleNumericMap = false;
    bool EnableMemos = false;
    // Bytes per character, 0 to 6; 0 leaves it to the character set.
    uint8_t CharLength = 0;

protected:
    void AssignTo(TPersistent& Dest) const override;

private:
    bool SameAttachment(const TJexConnectionParameters& Other) const;
};

class TJexLocalConnectionPool : public TZrLocalConnectionPool {
public:
    using TZrLocalConnectionPool::TZrLocalConnectionPool;

protected:
    TZrConnectorClass GetConnectorClass() const override;
    void InitConnectorParams(TZrConnection& Connector) override;
    // Settings a component may change on a live connection come back to the pool's.
    void PrepareReuse(TZrConnection& Connector) override;

private:
    const TJexConnectionParameters& Parameters() const;
};

class TJexConnectionPoolManager : public TZrConnectionPoolManager {
public:
    // The object that stands for the class.
    static const TJexConnectionPoolManager& Instance();

    int32_t GetPoolManagerIndex() const override;
    void SetPoolManagerIndex(int32_t Value) const override;
    std::unique_ptr<TZrLocalConnectionPool>
    CreateConnectionPool(const TZrConnectionParameters& Parameters) const override;
};

// The DBParams lines in a form that compares equal exactly when the lines match: each
// line as lower-case "name=value" trimmed around the parts (a line without "=" whole),
// sorted.
std::vector<String> CanonicalDBParams(const TStrings& Lines);

} // namespace zemfa
