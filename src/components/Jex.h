// The public components: connection, transaction, SQL command, query, stored procedure,
// table, field encryption, the library's field classes and the array value, with the
// date and time helpers for their values.
#pragma once

#include "components/JexArrayComponent.h"
#include "components/JexCharsets.h"
#include "components/JexComponentMessages.h"
#include "components/JexConnection.h"
#include "components/JexConnectionPool.h"
#include "components/JexConnectionString.h"
#include "components/JexDataSet.h"
#include "components/JexDataSource.h"
#include "components/JexDumpProcessor.h"
#include "components/JexEncryption.h"
#include "components/JexFieldTypeMap.h"
#include "components/JexFields.h"
#include "components/JexMetaData.h"
#include "components/JexParams.h"
#include "components/JexSQL.h"
#include "components/JexSQLMonitor.h"
#include "components/JexServices.h"
#include "components/JexStoredProc.h"
#include "components/JexTable.h"
#include "components/JexTransaction.h"
#include "components/JexUpdateSQL.h"
#include "rtl/DateUtils.h"
