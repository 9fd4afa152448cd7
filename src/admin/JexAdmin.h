// The administration components over the server's Services interface.
#pragma once

#include "admin/JexAdminConsts.h"
#include "admin/JexBackupService.h"
#include "admin/JexConfigService.h"
#include "admin/JexControlAndQueryService.h"
#include "admin/JexLogService.h"
#include "admin/JexSecurityService.h"
#include "admin/JexServerProperties.h"
#include "admin/JexService.h"
#include "admin/JexServiceBlocks.h"
#include "admin/JexStatisticalService.h"
#include "admin/JexTraceService.h"
#include "admin/JexValidationService.h"
