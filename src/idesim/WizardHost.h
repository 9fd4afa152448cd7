// What the environment offers wizard libraries beyond the plug-in interfaces: the
// action services (open a project or file, reload a file), the project's save and the
// project group's close, the main menu's action-menu insertion, the message view, and
// the loading of the wizard libraries that the registry's "Experts" key names. A
// Windows library cannot be opened here, so the libraries the environment can load
// are registered by file name with their entry.
#pragma once

#include "idesim/SimIde.h"

namespace zemfa::ide {

class IWizardServices : public virtual IInterface {
public:
    virtual IServices& Services() = 0;

    // Action services.
    virtual bool OpenProject(const String& ProjName, bool NewProjGroup) = 0;
    virtual bool OpenFile(const String& FileName) = 0;
    virtual bool ReloadFile(const String& FileName) = 0;

    // The active project's save; false when no project is open or the save failed.
    virtual bool SaveProject(bool ChangeName, bool ForceSave) = 0;
    // Closes the project group with its project; true when none is open.
    virtual bool CloseProjectGroup() = 0;

    // The main menu's top-level items, in order.
    virtual std::vector<TMenuEntry>& MainMenuItems() = 0;
    // Inserts Item next to the item named Reference (searched depth-first), after it when
    // InsertAfter; as Reference's last (InsertAfter) or first child when InsertAsChild.
    // Raises EIdeError when Reference is not in the menu.
    virtual void AddActionMenu(const String& Reference, TMenuEntry Item, bool InsertAfter,
                               bool InsertAsChild) = 0;

    // A line of the message view.
    virtual void AddTitleMessage(const String& Text) = 0;
};

// The services handed to wizard libraries; nullptr until an entry assigns them.
IWizardServices* WizardServices();
void SetWizardServices(IWizardServices* Value);

// A wizard library's entry: it registers its wizards through RegisterProc and answers
// whether it initialised.
using TWizardRegisterProc = std::function<void(IWizard* Wizard)>;
using TWizardInitProc =
    std::function<bool(IWizardServices& Services, const TWizardRegisterProc& RegisterProc)>;

// Makes a library loadable under its file name ("jexmigwizard260.dll", any letter case);
// a second registration of the name replaces the first.
void RegisterWizardLibrary(const String& FileName, TWizardInitProc Init);

// The wizard services of a simulated environment; clears WizardServices() when it goes.
class TWizardHost : public TInterfacedObject, public IWizardServices {
public:
    explicit TWizardHost(TSimIde& Ide);
    ~TWizardHost() override;

    IServices& Services() override;
    bool OpenProject(const String& ProjName, bool NewProjGroup) override;
    bool OpenFile(const String& FileName) override;
    bool ReloadFile(const String& FileName) override;
    bool SaveProject(bool ChangeName, bool ForceSave) override;
    bool CloseProjectGroup() override;
    std::vector<TMenuEntry>& MainMenuItems() override;
    void AddActionMenu(const String& Reference, TMenuEntry Item, bool InsertAfter,
                       bool InsertAsChild) override;
    void AddTitleMessage(const String& Text) override;

    // Loads the libraries named by the values of <BaseKey>\Experts (current user) of the
    // registry file (the default one when empty), in value order. A library that is not
    // registered is reported in the message view and skipped. Returns the file names of
    // the libraries whose entry ran.
    std::vector<String> LoadExperts(const String& BaseKey, const String& RegistryFile = String());

    // Clicks the main menu item named Name as the environment's menu handling does: an
    // exception that escapes the click handler is shown as the environment's error
    // ("Unhandled exception: ...") in the message view and in the trace. False when it
    // escaped.
    bool ClickMenuItem(const String& Name);

    // The project's save fails while set (the user cancels the save, the disk refuses).
    void SetSaveRefused(bool Value) { FSaveRefused = Value; }
    const std::vector<String>& ReloadedFiles() const { return FReloaded; }
    const std::vector<String>& MessageView() const { return FMessages; }

private:
    TSimIde& FIde;
    bool FSaveRefused = false;
    std::vector<String> FReloaded;
    std::vector<String> FMessages;
};

} // namespace zemfa::ide
