// Instantiates a text form through the class registry: components by class name,
// their properties from the form's values, references between components by name
// resolved once the whole form is read.
#pragma once

#include "rtl/Component.h"
#include "rtl/FormFiles.h"
#include "widgets/Controls.h"

#include <functional>
#include <optional>

namespace zemfa::ide {

class TDesignRoot;

// Sets property Name of Instance from a form value; Resolve finds a component of the
// form by name (nullptr when absent). Returns false when the setter does not know the
// property.
using TPropertySetter =
    std::function<bool(TComponent& Instance, const String& Name, const TFormValue& Value,
                       const std::function<TComponent*(const String&)>& Resolve)>;

// Finds "Module.Name", a component of another form or data module (nullptr when absent).
using TLinkResolver = std::function<TComponent*(const String& Path)>;
// The form file of the project's frame of that class; nothing when there is none.
using TFrameSource = std::function<std::optional<TFormObject>(const String& FrameClass)>;

// A link of Instance's property Prop to Target ("Module.Name"), a component that is not
// there, kept by name.
using TBrokenLink =
    std::function<void(TComponent& Instance, const String& Prop, const String& Target)>;

// What a form links to outside its own file. With Broken set, a link to a component of
// another module that is not there (renamed, deleted) does not stop the load: the form
// keeps it by name (KeptLink), unassigned, and Broken reports it.
struct TFormContext {
    TLinkResolver Links;
    TFrameSource Frames;
    TBrokenLink Broken;
};

// A frame placed on a form ("inline" in the form's file): a control of the frame's
// class that owns the components of the frame's own file, so that two frames of a form
// may hold components of the same name.
class TInlineFrame : public TSimControl {
public:
    explicit TInlineFrame(TComponent* AOwner) : TSimControl(AOwner) {}
    String ClassName() const override { return FFrameClass; }
    void SetFrameClass(const String& Value) { FFrameClass = Value; }

private:
    String FFrameClass = "TFrame";
};

// Adds a setter tried before the built-in ones (widgets, plug-ins).
void RegisterPropertySetter(TPropertySetter Setter);

// Registers the library's components, fields and data sources for creation by name;
// safe to call more than once.
void RegisterDesignClasses();

// Fills Root (already made) with the form's children and properties. Properties no
// setter knows are kept in the component's design-time property bag. Links to names
// that are not Root's go to Context.Links; an inline object of a class that is not
// registered is a frame of Context.Frames.
void LoadForm(TDesignRoot& Root, const TFormObject& Form, const TFormContext& Context = {});

// Sets one property of a component of Root from its text form ("'text'", "True", "12",
// a component name, "(...)" lists as a form file writes them).
void SetPropertyText(TDesignRoot& Root, TComponent& Instance, const String& Name,
                     const String& ValueText, const TLinkResolver& Outside = {});
// The text of a property for dumps: known properties read back, others from the bag;
// "" when unset. A link into another form or data module reads "Module.Name", a link
// kept by name reads that name.
String GetPropertyText(const TComponent& Instance, const String& Name);

// How a form file names Target from From: its name within the same frame or form,
// "Frame.Name" inside a frame of the form, "Module.Name" in another form or data module.
String LinkName(const TComponent& From, const TComponent* Target);
// The links Instance holds, by property (Connection, MasterSource, a control's
// DataSource ...), to components that are there.
std::vector<std::pair<String, TComponent*>> ComponentLinks(const TComponent& Instance);
// Whether the two values read as the same (a string of either width, an integer of any
// size).
bool SameFormValue(const TFormValue& A, const TFormValue& B);
// Whether Name is a link property of Instance that names nothing now, not even by a
// kept name.
bool IsClearedLink(const TComponent& Instance, const String& Name);
// The properties a form file stores for Instance, as the form's values read back from the
// component (links by LinkName, kept links by their names). Nested objects (fields,
// child controls, frames) are the writer's.
std::vector<TFormProperty> FormProperties(const TComponent& Instance);

} // namespace zemfa::ide
