// Reads the server's log file.
#pragma once

#include "admin/JexControlAndQueryService.h"

namespace zemfa {

class TJexLogService : public TJexControlAndQueryService {
public:
    using TJexControlAndQueryService::TJexControlAndQueryService;

protected:
    void SetServiceStartOptions() override;
};

} // namespace zemfa
