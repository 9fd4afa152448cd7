// The published-property metadata of the library's components and of the framework
// classes they descend from, for the tools that read and convert forms.
#pragma once

namespace zemfa {

// Registers every class of the table (TypInfo.h); safe to call more than once and from
// several threads.
void RegisterJexClassInfo();

} // namespace zemfa
