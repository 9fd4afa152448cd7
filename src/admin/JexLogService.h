// Reads the server's log file.
#pragma once

#include "admin/JexControlAndQueryService.h"

namespace zemfa {

class TJexLogService : public TJexControlAndQueryService {
public:
    using TJexControlAndQueryService::TJexControlAndQueryService;

protected:
    void SetServiceStartOptions() override;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexLogService() override = default;
};

} // namespace zemfa
