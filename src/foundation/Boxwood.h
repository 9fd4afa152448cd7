// Utility classes of the foundation: unmanaged memory, byte conversion, text builders,
// the memory stream, encodings, exceptions and the cancellation token.
#pragma once

#include "foundation/AnsiStringBuilder.h"
#include "foundation/BitConverter.h"
#include "foundation/BoxwoodExceptions.h"
#include "foundation/Buffer.h"
#include "foundation/CancellationToken.h"
#include "foundation/Encoding.h"
#include "foundation/Marshal.h"
#include "foundation/MemoryStream.h"
#include "foundation/WideStringBuilder.h"
