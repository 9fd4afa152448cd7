// The public components: connection, transaction and SQL command.
#pragma once

#include "components/JexCharsets.h"
#include "components/JexComponentMessages.h"
#include "components/JexConnection.h"
#include "components/JexConnectionString.h"
#include "components/JexParams.h"
#include "components/JexSQL.h"
#include "components/JexSQLMonitor.h"
#include "components/JexTransaction.h"
