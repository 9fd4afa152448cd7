// The client-API layer: connection, transaction, database information, parameter
// blocks, attach strings and the unit's settings.
#pragma once

#include "clientapi/GDSAlerter.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSDatabaseInfo.h"
#include "clientapi/GDSSSLOptions.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexArray.h"
#include "clientapi/JexDPB.h"
#include "clientapi/JexDatabaseName.h"
#include "clientapi/JexGlobals.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexProps.h"
#include "clientapi/JexSQLDA.h"
#include "clientapi/JexTPB.h"
