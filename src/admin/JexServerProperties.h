// What the service manager tells about the server: configuration values and file
// locations, databases in use, versions, and the database aliases of servers that
// have them.
#pragma once

#include "admin/JexService.h"

#include <memory>
#include <set>
#include <vector>

namespace zemfa {

enum TJexPropertyOption : uint8_t { poDatabase, poConfigParameters, poVersion, poDBAlias };
using TJexPropertyOptions = std::set<TJexPropertyOption>;

struct TJexConfigParams {
    std::vector<int32_t> ConfigFileValue;
    std::vector<int32_t> ConfigFileKey;
    String BaseLocation;
    String LockFileLocation;
    String MessageFileLocation;
    String SecurityDatabaseLocation;
};

struct TJexDatabaseInfo {
    int32_t NoOfAttachments = 0;
    int32_t NoOfDatabases = 0;
    std::vector<String> DbName;
};

struct TJexVersionInfo {
    String ServerVersion;
    String ServerImplementation;
    int32_t ServiceVersion = 0;
};

struct TJexAliasInfo {
    String Alias;
    String DBPath;
};

// True when the server version text Version is at least Minimum, comparing the
// dot-separated numbers from the first digit on. Raises SNoVersionInfo for an empty
// Version. The numbers end where the version's digits and dots end, so the product
// name after them ("... Firebird 3.0") is not taken for a part.
bool ServerVersionAtLeast(const String& Version, const String& Minimum);

class TJexServerProperties : public TCustomJexService {
public:
    explicit TJexServerProperties(TComponent* Owner) : TCustomJexService(Owner) {}

    const TJexPropertyOptions& Options() const { return FOptions; }
    void SetOptions(const TJexPropertyOptions& Value) { FOptions = Value; }
    const TJexConfigParams& ConfigParams() const { return FConfigParams; }
    const TJexDatabaseInfo& DatabaseInfo() const { return FDatabaseInfo; }
    const TJexVersionInfo& VersionInfo() const { return FVersionInfo; }
    int32_t AliasCount() const { return static_cast<int32_t>(FAliasInfoList.size()); }
    // Raises EListError for an index outside the list.
    const TJexAliasInfo& AliasInfo(int32_t Index) const;

    void Fetch();
    void FetchConfigParams();
    void FetchDatabaseInfo();
    void FetchVersionInfo();
    // Aliases are InterBase's: on Firebird each of these raises "not supported".
    void FetchAliasInfo();
    void AddAlias(const String& Alias, const String& DBPath);
    void DeleteAlias(const String& Alias);

protected:
    void DoServerChange() override;

private:
    void CheckAliasesSupported();

    TJexPropertyOptions FOptions;
    TJexConfigParams FConfigParams;
    TJexDatabaseInfo FDatabaseInfo;
    TJexVersionInfo FVersionInfo;
    std::vector<TJexAliasInfo> FAliasInfoList;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexServerProperties() override = default;
};

} // namespace zemfa
