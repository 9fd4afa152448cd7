/*
 * Holds pool limits to their lowest allowed values and copies the whole set to the pool's
 * parameters or to another options object.
 */
#include "dbaccess/KyPooling.h"

namespace zemfa {

namespace {

// Throws before the setter assigns, so a refused value leaves the old one in place: 0 is refused
// for MaxPoolSize (lowest 1) but accepted for MinPoolSize (lowest 0).
int32_t Checked(int32_t Value, int32_t Min, const char* Name) {
    if (Value < Min) throw EConvertError(Format(SInvalidPoolingOption, {Name}));
    return Value;
}

} // namespace

void TKyPoolingOptions::SetMaxPoolSize(int32_t Value) {
    FMaxPoolSize = Checked(Value, 1, "MaxPoolSize");
}

void TKyPoolingOptions::SetMinPoolSize(int32_t Value) {
    FMinPoolSize = Checked(Value, 0, "MinPoolSize");
}

void TKyPoolingOptions::SetConnectionLifetime(int32_t Value) {
    FConnectionLifetime = Checked(Value, 0, "ConnectionLifetime");
}

void TKyPoolingOptions::SetWaitTimeout(int32_t Value) {
    FWaitTimeout = Checked(Value, 0, "WaitTimeout");
}

void TKyPoolingOptions::WriteTo(TZrConnectionParameters& P) const {
    P.MaxPoolSize = FMaxPoolSize;
    P.MinPoolSize = FMinPoolSize;
    P.ConnectionLifetime = FConnectionLifetime;
    P.WaitTimeout = FWaitTimeout;
    P.Validate = FValidate;
}

void TKyPoolingOptions::AssignTo(TPersistent& Dest) const {
    auto* Other = dynamic_cast<TKyPoolingOptions*>(&Dest);
    if (Other == nullptr) {
        TPersistent::AssignTo(Dest);
        return;
    }
    // Copied without Checked, since the source's values are defaults or went through its setters.
    Other->FMaxPoolSize = FMaxPoolSize;
    Other->FMinPoolSize = FMinPoolSize;
    Other->FConnectionLifetime = FConnectionLifetime;
    Other->FWaitTimeout = FWaitTimeout;
    Other->FValidate = FValidate;
}

} // namespace zemfa
