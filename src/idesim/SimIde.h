// The simulated development environment: projects loaded from a ".dpr" and its units'
// text forms, open modules with form editors and designers, notifiers, component
// editors, the dataset designer, palette, menus, wizards, help calls and packages.
// Everything runs on the caller's thread; time moves only through Tick.
#pragma once

#include "idesim/FormLoader.h"
#include "idesim/IdeIntf.h"
#include "rtl/FormFiles.h"
#include "widgets/Timers.h"

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zemfa::ide {

ZEMFA_EXCEPTION_CLASS(EIdeError, Exception);

inline constexpr const char* SPersonalityPascal = "Delphi.Personality";
inline constexpr const char* SPersonalityCpp = "CPlusPlusBuilder.Personality";

// A design-time form or data module: the root of a module's components. Its class is
// the form's own ("TForm1"); Ancestor names the class it inherits from ("TForm", or the
// inherited form's class).
class TDesignRoot : public TComponent {
public:
    explicit TDesignRoot(TComponent* AOwner) : TComponent(AOwner) {}
    String ClassName() const override { return FFormClass; }
    const String& FormClass() const { return FFormClass; }
    void SetFormClass(const String& Value) { FFormClass = Value; }
    const String& AncestorClass() const { return FAncestorClass; }
    void SetAncestorClass(const String& Value) { FAncestorClass = Value; }
    // An inherited form: its file holds what it changes of its ancestor's.
    bool IsInherited() const { return FInherited; }
    void SetInherited(bool Value) { FInherited = Value; }
    // Told of each component of the form that goes while the form stays, however it is
    // freed.
    std::function<void(TComponent*)> OnComponentRemoved;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    String FFormClass = "TForm";
    String FAncestorClass = "TForm";
    bool FInherited = false;
};

// The designer's icon of a non-visual component: a drag over the icon is over this, not
// over the form.
class TComponentContainer : public TComponent {
public:
    TComponentContainer(TComponent* AOwner, TComponent* Item) : TComponent(AOwner), FItem(Item) {}
    String ClassName() const override { return "TComponentContainer"; }
    TComponent* Item() const { return FItem; }

private:
    TComponent* FItem;
};

// Where a drag over a form is: the component (or icon) under the point, the point in its
// client coordinates, and the form's designer.
struct TDropPlace {
    TObject* Target = nullptr;
    int32_t X = 0;
    int32_t Y = 0;
    IDesigner* Designer = nullptr;
    // Keeps an icon's container alive while the place is used.
    TComponentPtr<TComponentContainer> Container;
};

// A plug-in package. Loading runs Load (its units' initialisations), then Register;
// unloading runs Unregister, drops the wizards it registered, then Unload (its units'
// finalisations).
struct TPackage {
    String FileName;
    std::function<void()> Register;
    std::function<void()> Unregister;
    std::function<void()> Load = {};
    std::function<void()> Unload = {};
};

// One entry of the environment's trace: what it sent to whom, at which virtual time.
struct TIdeEvent {
    int64_t Time = 0;
    String Text;
};

class TSimModule;
class TSimProject;
class TSimServices;

class TSimIde {
public:
    TSimIde();
    ~TSimIde();
    TSimIde(const TSimIde&) = delete;
    TSimIde& operator=(const TSimIde&) = delete;

    // The environment's services (also IdeServices() while this object lives).
    IServices& Services();

    // Raises EIdeError unless Value is empty or an existing folder.
    void SetRootDirectory(const String& Value);
    const String& RootDirectory() const;

    // ---- Projects and files ----

    // Loads the project and makes it the active one (notification 9). Another open
    // project is closed first (notification 2).
    void OpenProject(const String& DprPath, const String& Personality = SPersonalityPascal);
    void CloseProject();
    TIntf<IProject> ActiveProject();
    // Opens a unit (".pas") or its form (".dfm") of the active project; names are the
    // project's (case-insensitive) or paths relative to its folder.
    TIntf<IModule> OpenFile(const String& FileName);
    void CloseFile(const String& FileName);
    // Renames a module's file (module notifiers hear ModuleRenamed).
    void RenameFile(const String& OldName, const String& NewName);
    // Makes the form's designer the active one (form notifiers hear FormActivated).
    void ActivateForm(const String& FormName);
    // Writes the module's form file as the designer holds it (in the file's own form,
    // text or binary); SaveAll writes every open module's.
    void SaveFile(const String& FileName);
    void SaveAll();
    // The text form file of an open form as saving it would write it.
    String FormFileText(const String& FormName);

    // ---- Components, by "Form.Name" paths ----

    // The root of an open form, or nullptr.
    TComponent* FindForm(const String& FormName);
    // "Form" gives the root, "Form.Name" a component of it, "Form.Frame.Name" a component
    // of a frame on it; raises EIdeError when absent.
    TComponent* FindComponentPath(const String& Path);
    // Creates a component of a registered class on the form, named Name (a fresh name
    // when empty), with the properties given as "Name=Value" text.
    TComponent* InsertComponent(const String& FormName, const String& ClassName, const String& Name,
                                const std::vector<String>& Props = {});
    // Deletes the components in one designer operation (ItemDeleted for each).
    void DeleteComponents(const std::vector<String>& Paths);
    void RenameComponent(const String& Path, const String& NewName);
    // Sets one property from its text form (as a form file writes it).
    void SetProperty(const String& Path, const String& PropName, const String& Value);
    // Selects the components in their form's designer; an empty list clears the
    // selection of the active designer.
    void Select(const std::vector<String>& Paths);

    // ---- Time ----

    // Milliseconds of the clock since the environment started (or since SetClock).
    int64_t Now() const;
    // Advances the clock, which fires the timers that fall due.
    void Tick(int64_t Milliseconds);
    // The clock the environment advances; TClock::Default() unless set.
    TClock& Clock() const;
    void SetClock(TClock& Value);
    // Or time kept by the caller: Advance moves it, Now reads it (both set or neither).
    void SetClockHandler(std::function<void(int64_t Milliseconds)> Advance,
                         std::function<int64_t()> Now);

    // ---- Packages ----

    void LoadPackage(TPackage Package);
    void UnloadPackage(const String& FileName);

    // ---- Palette ----

    // Adds a component item to a palette group (made when new); Icon empty gives the
    // item no icon, else IconSize x IconSize pixels.
    void AddPaletteItem(const String& Group, const String& ClassName, const String& Package,
                        std::vector<uint32_t> Icon = {}, int32_t IconSize = 16);
    // Packages the palette services were asked to load, in order.
    const std::vector<String>& LoadedPalettePackages() const;

    // ---- Drag and drop on a designer ----

    // TargetPath "Form" hit-tests (X, Y) in form coordinates: a non-visual component's
    // icon (28 x 28 at its Left, Top) first, then the deepest visible control, else the
    // form; "Form.Name" names a component, with (X, Y) in its client coordinates.
    // Raises EIdeError when the form is not open or the component absent.
    TDropPlace FindDropPlace(const String& TargetPath, int32_t X, int32_t Y);
    // Asks the drop target registered for the drag object's class whether it accepts the
    // drop there (false without one), and the drag object for its cursor.
    bool DragOver(TDragObject& Source, const String& TargetPath, int32_t X, int32_t Y);
    // Moves there and drops when the target accepts; the drag object hears Finished
    // either way. Returns whether it dropped. What the target raises reaches the
    // caller, as it would reach the environment.
    bool DragDrop(TDragObject& Source, const String& TargetPath, int32_t X, int32_t Y);
    // The cursor the drag object asked for at the last move.
    TCursor DragCursor() const;

    // ---- Scripted dialogs ----

    // The next "New Field" dialog answers OK and creates field FieldName of the dataset
    // (false: Cancel).
    void QueueNewFieldAnswer(bool Ok, const String& FieldName = String());
    // The New Field answers no dialog took, as "ok NAME" or "cancel", in queue order.
    std::vector<String> UnusedNewFieldAnswers() const;

    // ---- Records ----

    const std::vector<TIdeEvent>& Events() const;
    void ClearEvents();
    void AddEvent(const String& Text);
    // Help calls "Namespace|Topic", in order.
    const std::vector<String>& HelpCalls() const;
    std::vector<TMenuEntry>& MainMenu();
    // Without a main menu the services answer GetMainMenu with nullptr.
    void SetMainMenuAvailable(bool Value);
    const std::vector<TAboutBoxEntry>& AboutBox() const;
    const std::vector<String>& DockableForms() const;
    // Text dumps for scripts and tests.
    String DumpProject();
    String DumpForm(const String& FormName);
    String DumpSelection();

private:
    // Loads the components of the project form whose class is AncestorClass (and its
    // own ancestors) into Root, marked as coming from the ancestor.
    void LoadAncestor(TDesignRoot& Root, const String& AncestorClass);
    // The unit and the form file of the project's form or frame of that class: the open
    // form as the designer holds it, else its file.
    std::optional<std::pair<String, TFormObject>> FindProjectForm(const String& FormClass);
    // The form that class makes: its file over its ancestors' for an inherited form.
    std::optional<TFormObject> EffectiveForm(const String& FormClass);
    // The project's frames, for forms that place them.
    TFrameSource ProjectFrames();
    // Force closes the module even when a notifier cancels or reopens it.
    void CloseModule(const String& FileName, bool Force);
    // The drag over Place: the registered target (into Target) asked, the cursor set.
    bool MoveDrag(TDragObject& Source, const TDropPlace& Place, int32_t X, int32_t Y,
                  TIntf<IDragTarget>& Target);

    TIntf<TSimServices> FServices;
};

} // namespace zemfa::ide
