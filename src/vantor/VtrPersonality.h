// One personality's controls: the dataset list and one list per field-type group, loaded
// from and saved to its section of the configuration file.
#pragma once

#include "vantor/VtrBindableControls.h"
#include "vantor/VtrConst.h"

#include <vector>

namespace zemfa {

class TVtrConfigurationService;
class XmlTextReader;
class XmlTextWriter;

inline constexpr const char* SInvalidArgsCountInAddGroup = "Invalid Args count in AddGroup";
inline constexpr const char* SUnknownFieldGroup =
    "TVtrPersonality.GetFieldGroupIndex: Unknown field group: ";

// A name the configuration file can hold as an element or attribute name.
bool IsXmlName(const String& Name);

struct TFieldGroup {
    String Name;
    int32_t Number = 0;
    TBindableControlInfoListRef List;
};

// The field-type groups in their order: numbers descending; of the two groups numbered
// 50, ftObject comes before ftMSXML (the order they are added in).
std::vector<TFieldGroup> MakeFieldGroups();

class TVtrPersonality {
public:
    // The service owns the personality and outlives it.
    TVtrPersonality(TVtrConfigurationService& Service, TPersonality Personality);

    TPersonality Personality() const { return FPersonality; }
    // "prVCL", "prCLR" or "prCLX".
    String SectionName() const { return PersonalityName(FPersonality); }

    // The control a dataset creates by default: for a SQL or script component (by class
    // ancestry) a new item of its own class, otherwise the dataset list's default.
    TBindableControlInfoRef GetDefaultDataSetBindClass(const String& ComponentClassName);
    // The default of the field type's group; empty when the type has no group.
    TBindableControlInfoRef GetDefaultFieldBindClass(int32_t FieldType);
    // The first group numbered FieldType; empty when there is none.
    TBindableControlInfoListRef GetFieldBindControlInfoList(int32_t FieldType) const;

    int32_t GetDataSetCtrlCount() const { return FDataSetBindControlList->GetCount(); }
    // 0 when the field type has no group.
    int32_t GetFieldCtrlCount(int32_t FieldType) const;
    int32_t FieldGroupCount() const { return int32_t(FGroups.size()); }
    String GetFieldGroup(int32_t Index) const;
    int32_t GetFieldGroupNumber(int32_t Index) const;
    TBindableControlInfoListRef GetDataSetBindCtrlInfoList() const {
        return FDataSetBindControlList;
    }
    TBindableControlInfoListRef GetFieldBindCtrlInfoList(int32_t Index) const;

    void DeleteDataSetInfo(const String& ClassName);
    void DeleteFieldInfo(int32_t GroupIndex, const String& ClassName);
    void AddDataSetInfo(const String& Caption, const String& ClassName);
    void AddFieldInfo(int32_t GroupIndex, const String& Caption, const String& ClassName);
    // A class name the list does not hold keeps the current default.
    void SetDefaultDataSetInfo(const String& ClassName);
    void SetDefaultFieldInfo(int32_t GroupIndex, const String& ClassName);

    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    // From the configuration file, and from the default content (then modified).
    void Load();
    void LoadDefault();
    // Reads the personality's section out of an XML text.
    void InternalLoad(const String& XmlText);
    // Ignoring case; an unknown name is an assertion failure (SUnknownFieldGroup + name).
    int32_t GetFieldGroupIndex(const String& Name) const;
    void InternalSave(XmlTextWriter& Writer);
    void Clear();

private:
    void LoadFieldGroup();
    void LoadFieldSection(XmlTextReader& Reader);

    TVtrConfigurationService& FConfigurationService;
    TPersonality FPersonality;
    bool FModified = false;
    TBindableControlInfoListRef FDataSetBindControlList;
    std::vector<TFieldGroup> FGroups;
};

} // namespace zemfa
