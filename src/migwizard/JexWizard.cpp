/*
 * Keeps the source list, the chosen index and the enabled state of the list in step. A selection
 * stores the index, rewrites the replace button's caption and refreshes the controls;
 * GetWizardMode later reads that index unless restore is checked.
 */
#include "migwizard/JexWizard.h"

namespace zemfa {

TJexWizardForm::TJexWizardForm() {
    cbReplaceComponents.Items = {"BDE", "IBX", "FIBPlus"};
    cbReplaceComponents.Text = cbReplaceComponents.Items.front();
}

// A disabled list refuses the choice just as a bad index does, so in restore mode the previous
// source stays.
bool TJexWizardForm::SelectSource(int32_t Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= cbReplaceComponents.Items.size()) return false;
    if (!cbReplaceComponents.Enabled) return false;
    FSourceIndex = Index;
    cbReplaceComponents.Text = cbReplaceComponents.Items[static_cast<size_t>(Index)];
    rbModeReplace.Caption = Format("Replace %s components", {cbReplaceComponents.Text});
    UpdateActions();
    return true;
}

bool TJexWizardForm::SelectSource(const String& Name) {
    const auto& Items = cbReplaceComponents.Items;
    for (size_t I = 0; I < Items.size(); ++I) {
        if (SameText(Items[I], Name)) return SelectSource(static_cast<int32_t>(I));
    }
    return false;
}

// Each showing resets the source to index 0. The enabled state is put back last, because
// SelectSource needs the list enabled and refreshes it through UpdateActions.
void TJexWizardForm::FormShow() {
    TWizardForm::FormShow();
    rbModeRestore.Checked = !rbModeReplace.Checked;
    UpdateActions();
    // The list is chosen while it may be disabled (restore mode): the program's choice.
    const bool Enabled = cbReplaceComponents.Enabled;
    cbReplaceComponents.Enabled = true;
    SelectSource(0);
    cbReplaceComponents.Enabled = Enabled;
}

int32_t TJexWizardForm::GetWizardMode() const {
    return rbModeRestore.Checked ? WizardModeRestore : FSourceIndex;
}

void TJexWizardForm::SetLabel2Caption(const String& /*ASourceName*/,
                                      const String& /*AProductName*/) {
    Label2.Caption = "Wizard facilitates converting your application to Zemfa. It replaces BDE, "
                     "IBX and FibPlus components to corresponding Zemfa components. You may need "
                     "to make some changes manually to compile your application successfully.";
}

void TJexWizardForm::UpdateActions() {
    TWizardForm::UpdateActions();
    cbReplaceComponents.Enabled = !rbModeRestore.Checked;
}

} // namespace zemfa
