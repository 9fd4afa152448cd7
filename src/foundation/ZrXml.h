// The system's own small XML reader and writer, and the XML dialect of the lexer.
#pragma once

#include "foundation/XmlParser.h"
#include "foundation/XmlTextReader.h"
#include "foundation/XmlTextWriter.h"
