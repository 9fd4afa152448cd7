// Reads the server's log file.
#pragma once

#include "admin/JexControlAndQueryService.h"

namespace zemfa {

// The server writes the log file out at once: its lines, of any length, are cut from
// the raw output.
class TJexLogService : public TJexControlAndQueryService {
public:
    explicit TJexLogService(TComponent* Owner) : TJexControlAndQueryService(Owner) {
        SetLinesFromRawOutput(true);
    }

protected:
    void SetServiceStartOptions() override;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexLogService() override = default;
};

} // namespace zemfa
