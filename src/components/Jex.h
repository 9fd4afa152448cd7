// The public components: connection, transaction, SQL command and field encryption.
#pragma once

#include "components/JexCharsets.h"
#include "components/JexComponentMessages.h"
#include "components/JexConnection.h"
#include "components/JexConnectionPool.h"
#include "components/JexConnectionString.h"
#include "components/JexEncryption.h"
#include "components/JexParams.h"
#include "components/JexSQL.h"
#include "components/JexSQLMonitor.h"
#include "components/JexTransaction.h"
