// The pooling options of a connection component: the limits its pooled connections
// are kept within.
#pragma once

#include "framework/ZrConnectionPool.h"
#include "rtl/Classes.h"

namespace zemfa {

// Argument: the option's name.
inline constexpr const char* SInvalidPoolingOption = "The pooling option %s is out of range";

class TKyPoolingOptions : public TPersistent {
public:
    // At least 1.
    int32_t MaxPoolSize() const { return FMaxPoolSize; }
    void SetMaxPoolSize(int32_t Value);
    int32_t MinPoolSize() const { return FMinPoolSize; }
    void SetMinPoolSize(int32_t Value);
    // Milliseconds since the attach after which a pooled connection is not reused; 0
    // keeps it for ever.
    int32_t ConnectionLifetime() const { return FConnectionLifetime; }
    void SetConnectionLifetime(int32_t Value);
    // Milliseconds a connect waits for a free connection of a full pool.
    int32_t WaitTimeout() const { return FWaitTimeout; }
    void SetWaitTimeout(int32_t Value);
    // A pooled connection is checked with a round trip before it is reused.
    bool Validate() const { return FValidate; }
    void SetValidate(bool Value) { FValidate = Value; }

    // Copies the options into the pool parameters.
    void WriteTo(TZrConnectionParameters& P) const;

protected:
    void AssignTo(TPersistent& Dest) const override;

private:
    int32_t FMaxPoolSize = 100;
    int32_t FMinPoolSize = 0;
    int32_t FConnectionLifetime = 0;
    int32_t FWaitTimeout = 15000;
    bool FValidate = true;
};

} // namespace zemfa
