// The wizard library as the environment loads it: its file name, its entry, and the
// conversion engines that live while it is loaded.
#pragma once

#include "migwizard/JexReplacer.h"
#include "migwizard/ReplaceExpert.h"

namespace zemfa {

inline constexpr const char* SMigWizardLibrary = "jexmigwizard260.dll";

// The product's top-level menu in the environment's main menu.
const TKyProductMenu& ZemfaProductMenu();

// The entry the environment calls on loading the library: assigns the wizard services
// when none are, creates the expert with the BDE replacer, registers the IBX and
// FIBPlus replacers and hands the expert to RegisterProc. An exception is reported in
// the environment's message view; the answer is always true.
bool InitWizard(ide::IWizardServices& Services, const ide::TWizardRegisterProc& RegisterProc);

// Makes the library loadable by the simulated environment under SMigWizardLibrary.
void RegisterMigWizardLibrary();

// The expert of the last load (empty before), and the engines with their options.
TCompReplaceExpert* MigWizardExpert();
TJexReplacers& MigWizardReplacers();

} // namespace zemfa
