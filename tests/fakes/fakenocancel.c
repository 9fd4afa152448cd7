/* An old client: no fb_cancel_operation (the free-statement call stands in for it), no
   isc_rollback_retaining and no isc_get_client_version, so its version is the guess 5. */
#include "FakeCommon.h"
#include "FakeMessages.h"

FAKE_LAST_CALL_EXPORT
FAKE_FREE_STATEMENT_EXPORT

FAKE_EXPORT void fake_reset(void);
void fake_reset(void) {
    FakeLastCall[0] = '\0';
}

FAKE_DUMMY(isc_attach_database)
FAKE_DUMMY(isc_detach_database)
