// The client-API layer in one include: connection, transaction, commands and record
// sets, blobs, arrays, the loader, events, database information, parameter blocks,
// attach strings and the unit's settings, with the client-library binding below them,
// and what a program needs to use them: shared references to blobs and arrays, and the
// date and time helpers for DATE, TIME and TIMESTAMP values.
#pragma once

#include "client/JexCall.h"
#include "clientapi/GDSAlerter.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSDatabaseInfo.h"
#include "clientapi/GDSLoader.h"
#include "clientapi/GDSMetaData.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSSSLOptions.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexArray.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexDPB.h"
#include "clientapi/JexDatabaseName.h"
#include "clientapi/JexGlobals.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexProps.h"
#include "clientapi/JexSQLDA.h"
#include "clientapi/JexTPB.h"
#include "framework/SharedRef.h"
#include "rtl/DateUtils.h"
