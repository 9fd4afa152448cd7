/* An InterBase embedded client ("libibtogo.so"): a version text without "firebird", so
   the version comes from the major and minor numbers; isc_interprete but no
   fb_interpret; the XML library beside it is opened. */
#include "FakeCommon.h"
#include "FakeMessages.h"

static void fake_reset_more(void) {}

FAKE_VERSION_EXPORTS("LI-V14.0.0.1 InterBase", 14, 0)
FAKE_MESSAGE_EXPORTS

FAKE_DUMMY(isc_attach_database)
FAKE_DUMMY(isc_rollback_retaining)
FAKE_DUMMY(isc_array_gen_sdl)
FAKE_DUMMY(isc_array_gen_sdl2)
FAKE_DUMMY(isc_start_savepoint)
FAKE_DUMMY(isc_dsql_batch_execute)
