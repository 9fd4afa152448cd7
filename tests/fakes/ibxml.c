/* The XML library that sits beside the InterBase embedded client. */
#include "FakeCommon.h"

FAKE_DUMMY(isc_dsql_xml_fetch)
FAKE_DUMMY(isc_dsql_xml_fetch_all)
FAKE_DUMMY(isc_dsql_xml_buffer_fetch)
