/*
 * Builds the migration expert from three shared replacers and hands it to the environment on load.
 * The replacers and the last expert sit in function-local statics made on first use, so a later
 * load reuses the same replacers but puts a new expert in the place of the old one.
 */
#include "migwizard/MigWizardLibrary.h"

#include "migwizard/JexWizard.h"

namespace zemfa {

namespace {

ide::TIntf<TCompReplaceExpert>& LoadedExpert() {
    static ide::TIntf<TCompReplaceExpert> Expert;
    return Expert;
}

} // namespace

const TKyProductMenu& ZemfaProductMenu() {
    static const TKyProductMenu Menu{"ZemfaMenu", "&Zemfa", "Ze&mfa Components"};
    return Menu;
}

TJexReplacers& MigWizardReplacers() {
    static TJexReplacers Replacers;
    return Replacers;
}

TCompReplaceExpert* MigWizardExpert() {
    return LoadedExpert().Get();
}

bool InitWizard(ide::IWizardServices& Services, const ide::TWizardRegisterProc& RegisterProc) {
    try {
        if (ide::WizardServices() == nullptr) ide::SetWizardServices(&Services);
        TJexReplacers& Replacers = MigWizardReplacers();
        // A load starts from the options' defaults, as the library's initialisation does.
        Replacers.Options() = TReplaceOptions(Replacers.Options().SourceName());
        // Replacer 0 comes in through the constructor and so is the default; the registrations
        // after it take indexes 1 and 2.
        ide::TIntf<TCompReplaceExpert> Expert = TCompReplaceExpert::Create(
            [] { return std::unique_ptr<TWizardForm>(new TJexWizardForm); }, "Zemfa",
            ZemfaProductMenu(), &Replacers.Replacer(0));
        Expert->RegisterReplacer(&Replacers.Replacer(1));
        Expert->RegisterReplacer(&Replacers.Replacer(2));
        // Stored before RegisterProc runs, so MigWizardExpert already answers with the new expert
        // during that call.
        LoadedExpert() = Expert;
        RegisterProc(Expert.Get());
    } catch (const std::exception& E) {
        Services.AddTitleMessage(E.what());
    }
    return true;
}

void RegisterMigWizardLibrary() {
    ide::RegisterWizardLibrary(SMigWizardLibrary, InitWizard);
}

} // namespace zemfa
