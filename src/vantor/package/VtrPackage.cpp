// The tool window's package as a shared library. Its exports are defined in the vantor
// layer (vantor/VtrExports.h); the link keeps them and the version script hides
// everything else, so that the package's copy of the library meets no other copy.
#include "vantor/VtrExports.h"
