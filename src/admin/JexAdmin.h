// The administration components over the server's Services interface.
#pragma once

#include "admin/JexAdminConsts.h"
#include "admin/JexService.h"
#include "admin/JexServiceBlocks.h"
