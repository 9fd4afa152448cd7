// Reads the statistics of one database: header, data and index pages, record
// versions, system relations, chosen tables.
#pragma once

#include "admin/JexControlAndQueryService.h"

#include <set>

namespace zemfa {

enum TJexStatOption : uint8_t {
    soDataPages,
    soDbLog,
    soHeaderPages,
    soIndexPages,
    soSystemRelations,
    soRecordVersions,
    soStatTables
};
using TJexStatOptions = std::set<TJexStatOption>;

class TJexStatisticalService : public TJexControlAndQueryService {
public:
    using TJexControlAndQueryService::TJexControlAndQueryService;

    const TJexStatOptions& Options() const { return FOptions; }
    void SetOptions(const TJexStatOptions& Value) { FOptions = Value; }
    // The tables soStatTables asks for, as the server's command line names them.
    const String& TableNames() const { return FTableNames; }
    void SetTableNames(const String& Value) { FTableNames = Value; }

protected:
    void SetServiceStartOptions() override;

private:
    TJexStatOptions FOptions;
    String FTableNames;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexStatisticalService() override = default;
};

} // namespace zemfa
