// The wizard dialog of this library: a source-library list (BDE, IBX, FIBPlus) beside the
// replace button, whose index is the wizard mode of a replace, and a fixed description.
#pragma once

#include "migwizard/Wizard.h"

namespace zemfa {

class TJexWizardForm : public TWizardForm {
public:
    TJexWizardForm();

    // The drop-down list; its items match the replacer indexes 0, 1, 2.
    TWizCombo cbReplaceComponents;
    int32_t ReplaceComponentsIndex() const { return FSourceIndex; }
    // Choosing a source library; False (nothing changes) for an index outside the list.
    bool SelectSource(int32_t Index);
    // By name, any letter case.
    bool SelectSource(const String& Name);

    void FormShow() override;
    int32_t GetWizardMode() const override;
    void SetLabel2Caption(const String& ASourceName, const String& AProductName) override;

protected:
    void UpdateActions() override;

private:
    int32_t FSourceIndex = 0;
};

} // namespace zemfa
