// The wizard's thin layer over the environment: the active project, its save and
// units, the project group's close, opening and reloading files, and the insertion of
// the product's menu with the wizard's item. Every call takes the services the entry
// was given; without them the queries answer "no project".
#pragma once

#include "idesim/WizardHost.h"

namespace zemfa {

// The product's top-level menu as a design-time package describes it: the component
// name of its main-menu item, its caption, and the caption used instead when another
// top-level item already bears the caption (empty: no alternative).
struct TKyProductMenu {
    String Name;
    String Caption;
    String AltCaption;
};

// The caption without accelerators ("&&" stays one "&").
String StripHotkey(const String& Caption);

class TIDEUtils {
public:
    static ide::TIntf<ide::IModuleServices> GetModuleServices();
    static ide::TIntf<ide::IProject> GetActiveProject();
    static String GetProjectName();
    static bool SaveProject();
    static bool CloseProject();
    static bool OpenProject(const String& ProjName);
    static bool OpenFile(const String& FileName);
    static bool ReloadFile(const String& FileName);
    static int32_t GetUnitCount();
    static String GetUnitName(int32_t Ind);
    static void AddWizard(const TKyProductMenu& MainMenu, const String& Caption, const String& Name,
                          std::function<void()> ClickEvent);
    // Brings the source of every module of the active project that has a form to the
    // front, so that no form designer stays open during a conversion.
    static void HideProjectForms();
    // A line of the environment's message view; nothing without services.
    static void AddMessage(const String& Text);
};

} // namespace zemfa
