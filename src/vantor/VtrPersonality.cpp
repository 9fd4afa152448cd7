/*
 * Holds the controls that can be bound to datasets and to field types, and moves them between
 * memory and one section of an XML text. A load rebuilds the groups from the field type table,
 * finds the personality's section and fills the lists from attributes; a save writes the same
 * layout back. Edits go straight into the lists and raise FModified, which loading and saving
 * clear. The pseudo controls are added on load and left out on save. Group indexes refer to the
 * sorted group order, and there are no groups until the first load.
 */
#include "vantor/VtrPersonality.h"

#include "foundation/XmlTextReader.h"
#include "foundation/XmlTextWriter.h"
#include "rtl/Assertions.h"
#include "rtl/FieldTypeNames.h"
#include "rtl/TypInfo.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrResources.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>

namespace zemfa {

namespace {

// Groups of field types that the class library does not number; ftMSXML shares 50 with
// ftObject.
constexpr std::initializer_list<const char*> ExtraGroupArgs = {
    "ftBFile",        "100", "ftIntervalYM", "103", "ftIntervalDS", "104", "ftTimeStampTZ", "105",
    "ftTimeStampLTZ", "106", "ftNumber",     "107", "ftXML",        "108", "ftMSXML",       "50",
};

// Reads the arguments as pairs of name and number, so the 16 strings above give 8 groups. The list
// reference stays empty until MakeFieldGroups fills it in.
void AddGroups(std::vector<TFieldGroup>& Groups, std::initializer_list<const char*> Args) {
    // With an odd count the loop would read a missing number and step past the end.
    if (Args.size() % 2 != 0) AssertErrorHandler(SInvalidArgsCountInAddGroup, __FILE__, __LINE__);
    for (auto it = Args.begin(); it != Args.end(); it += 2)
        Groups.push_back({*it, zemfa::StrToInt(*(it + 1)), {}});
}

// An attribute describes one control, its name being the caption and its value the class:
// DBEdit="TDBEdit" adds class TDBEdit with caption DBEdit. DefaultClass is the exception and sets
// the list's default without adding an entry.
void LoadAttributes(XmlTextReader& Reader, TBindableControlInfoList& List) {
    for (int32_t i = 0; i < Reader.GetAttributeCount(); ++i) {
        const String name = Reader.GetAttributeName(i);
        const String value = Reader.GetAttributeValue(i);
        if (SameText(name, "DefaultClass")) {
            // The caption is the class name without its first letter, so TDBGrid gives DBGrid. An
            // empty value has no letter to drop and is used as it is.
            List.SetDefaultItem(NewControlInfo(value, value.empty() ? value : value.substr(1)));
        } else {
            List.Add(NewControlInfo(value, name));
        }
    }
}

// A self-closing element counts as a start because it carries attributes too, but no end element
// follows it.
bool IsStartElement(const XmlTextReader& Reader) {
    return Reader.GetNodeType() == ntStartElement || Reader.GetNodeType() == ntClosedElement;
}

// An attribute name that the file can hold; other captions are not written.
bool IsXmlNameText(const String& Name) {
    if (Name.empty()) return false;
    // The character is made unsigned first, since isalpha is undefined for negative values. Bytes
    // from 0x80 up pass, so non-ASCII letters are accepted: DBEdit is a valid name, 2Grid and My
    // Grid are not.
    const auto first = uint8_t(Name[0]);
    if (!(std::isalpha(first) || first == '_' || first >= 0x80)) return false;
    return std::all_of(Name.begin(), Name.end(), [](char c) {
        const auto b = uint8_t(c);
        return std::isalnum(b) || b == '_' || b == '-' || b == '.' || b >= 0x80;
    });
}

// Writes the controls as attributes in the form LoadAttributes reads. DefaultNeedsControls holds
// back the default of a list from which no control was written; field groups ask for that, the
// dataset list does not.
void WriteListAttributes(XmlTextWriter& Writer, const TBindableControlInfoList& List,
                         bool DefaultNeedsControls) {
    bool hasControls = false;
    for (int32_t i = 0; i < List.GetCount(); ++i) {
        const TBindableControlInfoRef item = List.GetItem(i);
        // Only what is written counts: the file must load back as it was saved.
        if (IsPseudoControl(item->GetCaption()) || !IsXmlNameText(item->GetCaption())) continue;
        hasControls = true;
        Writer.WriteAttributeString(item->GetCaption(), item->GetClassName());
    }
    const TBindableControlInfoRef& def = List.DefaultItem();
    // A field group holding nothing but pseudo controls therefore gets no attributes, while a
    // dataset list in the same state still records its default.
    if (def && (hasControls || !DefaultNeedsControls))
        Writer.WriteAttributeString("DefaultClass", def->GetClassName());
}

} // namespace

bool IsXmlName(const String& Name) {
    return IsXmlNameText(Name);
}

std::vector<TFieldGroup> MakeFieldGroups() {
    std::vector<TFieldGroup> groups;
    // The position in the name table is the field type's number.
    for (int32_t i = 0; i < FieldTypeEnumCount; ++i)
        groups.push_back({FieldTypeEnumNames[i], i, {}});
    AddGroups(groups, ExtraGroupArgs);
    // Stable, so of the two groups numbered 50 ftObject (added first) stays before ftMSXML.
    std::stable_sort(groups.begin(), groups.end(), [](const TFieldGroup& A, const TFieldGroup& B) {
        // Larger numbers go first, so ftXML with 108 leads and the type numbered 0 comes last.
        return A.Number > B.Number;
    });
    for (auto& group : groups) {
        // A separate list for each group keeps an edit in one field type from showing up in
        // another.
        group.List = MakeSharedObject<TBindableControlInfoList>();
        group.List->SetGroupName(group.Name);
    }
    return groups;
}

TVtrPersonality::TVtrPersonality(TVtrConfigurationService& Service, TPersonality Personality)
    : FConfigurationService(Service), FPersonality(Personality),
      FDataSetBindControlList(MakeSharedObject<TBindableControlInfoList>()) {}

TBindableControlInfoRef
TVtrPersonality::GetDefaultDataSetBindClass(const String& ComponentClassName) {
    // These components stand for themselves: the result carries the component's own class and an
    // empty caption, and the dataset list is not consulted.
    if (InheritsFrom(ComponentClassName, "TCustomKySQL") ||
        InheritsFrom(ComponentClassName, "TKyScript"))
        return NewControlInfo(ComponentClassName, "");
    return FDataSetBindControlList->GetDefaultItem();
}

TBindableControlInfoRef TVtrPersonality::GetDefaultFieldBindClass(int32_t FieldType) {
    TBindableControlInfoListRef list = GetFieldBindControlInfoList(FieldType);
    return list ? list->GetDefaultItem() : TBindableControlInfoRef();
}

TBindableControlInfoListRef TVtrPersonality::GetFieldBindControlInfoList(int32_t FieldType) const {
    // The first match wins, so 50 gives the list of ftObject. The list of ftMSXML is reached by
    // index instead.
    for (const auto& group : FGroups)
        if (group.Number == FieldType) return group.List;
    return {};
}

int32_t TVtrPersonality::GetFieldCtrlCount(int32_t FieldType) const {
    TBindableControlInfoListRef list = GetFieldBindControlInfoList(FieldType);
    return list ? list->GetCount() : 0;
}

String TVtrPersonality::GetFieldGroup(int32_t Index) const {
    // An index of -1 or one equal to the count raises EListError before the vector is touched.
    // With no groups loaded, that holds for any index.
    if (Index < 0 || Index >= FieldGroupCount()) throw EListError(Format(SListIndexError, {Index}));
    return FGroups[size_t(Index)].Name;
}

int32_t TVtrPersonality::GetFieldGroupNumber(int32_t Index) const {
    if (Index < 0 || Index >= FieldGroupCount()) throw EListError(Format(SListIndexError, {Index}));
    return FGroups[size_t(Index)].Number;
}

TBindableControlInfoListRef TVtrPersonality::GetFieldBindCtrlInfoList(int32_t Index) const {
    if (Index < 0 || Index >= FieldGroupCount()) throw EListError(Format(SListIndexError, {Index}));
    return FGroups[size_t(Index)].List;
}

void TVtrPersonality::DeleteDataSetInfo(const String& ClassName) {
    FDataSetBindControlList->Delete(ClassName);
    FModified = true;
}

void TVtrPersonality::DeleteFieldInfo(int32_t GroupIndex, const String& ClassName) {
    // A bad group index raises inside the lookup, so the flag on the next line stays as it was.
    GetFieldBindCtrlInfoList(GroupIndex)->Delete(ClassName);
    FModified = true;
}

void TVtrPersonality::AddDataSetInfo(const String& Caption, const String& ClassName) {
    FDataSetBindControlList->Add(NewControlInfo(ClassName, Caption));
    FModified = true;
}

void TVtrPersonality::AddFieldInfo(int32_t GroupIndex, const String& Caption,
                                   const String& ClassName) {
    GetFieldBindCtrlInfoList(GroupIndex)->Add(NewControlInfo(ClassName, Caption));
    FModified = true;
}

namespace {

// An unlisted class name keeps the current default rather than clearing it.
void SetListedDefault(TBindableControlInfoList& List, const String& ClassName) {
    TBindableControlInfoRef item = List.ItemByClassName(ClassName);
    if (item) List.SetDefaultItem(std::move(item));
}

} // namespace

void TVtrPersonality::SetDefaultDataSetInfo(const String& ClassName) {
    SetListedDefault(*FDataSetBindControlList, ClassName);
    FModified = true;
}

void TVtrPersonality::SetDefaultFieldInfo(int32_t GroupIndex, const String& ClassName) {
    SetListedDefault(*GetFieldBindCtrlInfoList(GroupIndex), ClassName);
    FModified = true;
}

void TVtrPersonality::Load() {
    InternalLoad(FConfigurationService.ReadConfigText());
}

void TVtrPersonality::LoadDefault() {
    // InternalLoad ends by clearing FModified, so the flag has to be raised after it; otherwise
    // the default content would not count as a change to save.
    InternalLoad(VtrResourceText(ResDefaultConfig));
    FModified = true;
}

void TVtrPersonality::LoadFieldGroup() {
    Clear();
    // The groups get new list objects, so a list reference taken before a load no longer belongs
    // to this personality.
    FGroups = MakeFieldGroups();
}

// Expects pairs of nodes: a group element, then the element that carries its controls, as in
// ftString followed by CtrlClassNames. It consumes the end tag of FieldSection, and InternalLoad
// goes on behind it.
void TVtrPersonality::LoadFieldSection(XmlTextReader& Reader) {
    while (Reader.Read()) {
        if (Reader.GetNodeType() == ntEndElement && Reader.GetName() == "FieldSection") return;
        if (!IsStartElement(Reader)) continue;
        const String group = Reader.GetName();
        auto it = std::find_if(FGroups.begin(), FGroups.end(),
                               [&](const TFieldGroup& G) { return SameText(G.Name, group); });
        // The node after the group element is taken as its control element whatever its name. It
        // is consumed for an unknown group too, so its attributes are passed over and the loop
        // goes on.
        if (!Reader.Read()) return;
        if (it == FGroups.end() || !IsStartElement(Reader)) continue;
        LoadAttributes(Reader, *it->List);
        // The pseudo control is not stored in the file, so it is added back here for a group that
        // has a control element.
        it->List->Add(NewControlInfo(SCtrlNone, SCtrlNone));
    }
}

// Replaces the whole content. A text without the personality's section leaves the dataset list and
// the group lists empty.
void TVtrPersonality::InternalLoad(const String& XmlText) {
    LoadFieldGroup();
    const String section = SectionName();
    FDataSetBindControlList->Clear();
    XmlTextReader reader(XmlText, true);
    bool inSection = false;
    while (reader.Read()) {
        const XmlNodeType type = reader.GetNodeType();
        if (!inSection) {
            // Nodes are skipped until the section's start element turns up, so sections of other
            // personalities before it have no effect.
            inSection = IsStartElement(reader) && SameText(reader.GetName(), section);
            continue;
        }
        // Stops at the section's end, which keeps the sections after it out of these lists.
        if (type == ntEndElement && SameText(reader.GetName(), section)) break;
        if (!IsStartElement(reader)) continue;
        if (reader.GetName() == "DatasetSection") {
            LoadAttributes(reader, *FDataSetBindControlList);
            FDataSetBindControlList->Add(NewControlInfo(SCtrlNone, SCtrlNone));
            FDataSetBindControlList->Add(NewControlInfo(SCtrlDetails, SCtrlDetails));
        } else if (reader.GetName() == "FieldSection" && type == ntStartElement) {
            // Entered for an element with a separate end tag only. A self-closing one has no end
            // for the inner loop to stop at, and it would read on into what follows.
            LoadFieldSection(reader);
        }
    }
    FModified = false;
}

int32_t TVtrPersonality::GetFieldGroupIndex(const String& Name) const {
    for (size_t i = 0; i < FGroups.size(); ++i)
        if (SameText(FGroups[i].Name, Name)) return int32_t(i);
    // The handler does not return, so an unknown name yields no index.
    AssertErrorHandler(SUnknownFieldGroup + Name, __FILE__, __LINE__);
}

// Writes every group, even one without controls, as a group element around a CtrlClassNames
// element: the pairing LoadFieldSection depends on. The calling code opens and closes the document
// around the section.
void TVtrPersonality::InternalSave(XmlTextWriter& Writer) {
    Writer.WriteStartElement(SectionName());
    Writer.WriteStartElement("DatasetSection");
    WriteListAttributes(Writer, *FDataSetBindControlList, false);
    Writer.WriteEndElement();
    Writer.WriteStartElement("FieldSection");
    for (const auto& group : FGroups) {
        Writer.WriteStartElement(group.Name);
        Writer.WriteStartElement("CtrlClassNames");
        WriteListAttributes(Writer, *group.List, true);
        Writer.WriteEndElement();
        Writer.WriteFullEndElement();
    }
    // Writes a separate end tag, the node at which LoadFieldSection stops.
    Writer.WriteFullEndElement();
    Writer.WriteFullEndElement();
    FModified = false;
}

void TVtrPersonality::Clear() {
    // The dataset list is left alone; InternalLoad clears that one itself.
    FGroups.clear();
}

} // namespace zemfa
