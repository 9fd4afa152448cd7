// The component framework: connection, transaction and SQL command components with
// their options, parameters and map rules.
#pragma once

#include "dbaccess/KyConnection.h"
#include "dbaccess/KyFieldTypes.h"
#include "dbaccess/KyMapRules.h"
#include "dbaccess/KyMessages.h"
#include "dbaccess/KyParams.h"
#include "dbaccess/KySQL.h"
#include "dbaccess/KyTransaction.h"
#include "dbaccess/ZrConnectionString.h"
#include "dbaccess/ZrServerEnumerator.h"
