// TWeakComponent, the reference to a designed component that the component's
// destruction clears, is the class library's own now (rtl/Component.h): the component
// keeps its weak references itself. Kept for the units that include this name.
#pragma once

#include "rtl/Component.h"
