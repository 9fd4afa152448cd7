/* A version 6 client: isc_rollback_retaining but no isc_get_client_version, no cancel
   and no free-statement call, and few other entry points. */
#include "FakeCommon.h"

FAKE_DUMMY(isc_rollback_retaining)
FAKE_DUMMY(isc_decode_sql_date)
FAKE_DUMMY(isc_attach_database)
