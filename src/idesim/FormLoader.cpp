#include "idesim/FormLoader.h"

#include "components/JexConnection.h"
#include "components/JexDataSet.h"
#include "components/JexDataSource.h"
#include "components/JexFields.h"
#include "components/JexSQL.h"
#include "components/JexStoredProc.h"
#include "components/JexTable.h"
#include "components/JexTransaction.h"
#include "components/JexUpdateSQL.h"
#include "idesim/SimIde.h"
#include "rtl/DBFields.h"
#include "rtl/FieldTypeNames.h"
#include "rtl/Streaming.h"
#include "rtl/SysUtils.h"
#include "widgets/DBCtrls.h"

#include <cstdio>
#include <functional>
#include <optional>

namespace zemfa::ide {

namespace {

using TResolver = std::function<TComponent*(const String&)>;

std::vector<TPropertySetter>& ExtraSetters() {
    static std::vector<TPropertySetter> Setters;
    return Setters;
}

TFieldType FieldTypeOf(const TFormValue& Value) {
    if (Value.Type != TValueType::vaIdent) return static_cast<TFieldType>(Value.Int);
    for (int32_t I = 0; I < FieldTypeEnumCount; ++I)
        if (SameText(Value.Str, FieldTypeEnumNames[I])) return static_cast<TFieldType>(I);
    throw EIdeError(Format("Unknown field type %s", {Value.Str}));
}

String QuoteText(const String& S) {
    String Result = "'";
    for (char C : S) {
        if (C == '\'') Result += '\'';
        Result += C;
    }
    return Result + "'";
}

String ValueText(const TFormValue& Value) {
    switch (Value.Type) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
        return std::to_string(Value.Int);
    case TValueType::vaExtended:
    case TValueType::vaSingle:
    case TValueType::vaCurrency:
    case TValueType::vaDate: {
        char Buffer[64];
        std::snprintf(Buffer, sizeof Buffer, "%.10Lg", Value.Float);
        return Buffer;
    }
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaWString:
        return QuoteText(Value.Str);
    case TValueType::vaIdent:
        return Value.Str;
    case TValueType::vaFalse:
        return "False";
    case TValueType::vaTrue:
        return "True";
    case TValueType::vaNil:
        return "nil";
    case TValueType::vaSet: {
        String Result = "[";
        for (size_t I = 0; I < Value.Set.size(); ++I)
            Result += (I ? ", " : "") + Value.Set[I];
        return Result + "]";
    }
    case TValueType::vaList: {
        String Result = "(";
        for (size_t I = 0; I < Value.List.size(); ++I)
            Result += (I ? " " : "") + ValueText(Value.List[I]);
        return Result + ")";
    }
    case TValueType::vaCollection:
        return "<" + std::to_string(Value.Items.size()) + " items>";
    default:
        return String();
    }
}

bool IsBoolean(const TFormValue& Value) {
    return Value.Type == TValueType::vaTrue || Value.Type == TValueType::vaFalse;
}

bool IsText(const TFormValue& Value) {
    switch (Value.Type) {
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaWString:
        return true;
    default:
        return false;
    }
}

bool IsInteger(const TFormValue& Value) {
    switch (Value.Type) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
        return true;
    default:
        return false;
    }
}

// Lines of a string list value ("(...)" of strings), or one text.
String LinesText(const TFormValue& Value) {
    if (IsText(Value)) return Value.Str;
    if (Value.Type != TValueType::vaList) throw EIdeError("A list of strings is expected");
    String Text;
    for (const TFormValue& Line : Value.List)
        Text += Line.Str + "\n";
    return Text;
}

// A component named by an identifier or a string value; nil clears.
template <class T>
T* LinkOf(const TFormValue& Value, const TResolver& Resolve, const String& PropName) {
    if (Value.Type == TValueType::vaNil) return nullptr;
    const String Name = Value.Str;
    if (Name.empty()) return nullptr;
    TComponent* Target = Resolve(Name);
    if (Target == nullptr) throw EIdeError(Format("%s: no component named %s", {PropName, Name}));
    T* Typed = dynamic_cast<T*>(Target);
    if (Typed == nullptr)
        throw EIdeError(Format("%s: %s is a %s", {PropName, Name, Target->ClassName()}));
    return Typed;
}

void LoadFieldDefs(TFieldDefs& Defs, const TFormValue& Value) {
    if (Value.Type != TValueType::vaCollection)
        throw EIdeError("FieldDefs: a collection is expected");
    Defs.Clear();
    for (const TFormItem& Item : Value.Items) {
        TFieldDef* Def = Defs.AddFieldDef();
        for (const TFormProperty& Prop : Item.Props) {
            if (SameText(Prop.Name, "Name"))
                Def->SetName(Prop.Value.Str);
            else if (SameText(Prop.Name, "DataType"))
                Def->SetDataType(FieldTypeOf(Prop.Value));
            else if (SameText(Prop.Name, "Size"))
                Def->SetSize(static_cast<int32_t>(Prop.Value.Int));
            else if (SameText(Prop.Name, "Precision"))
                Def->SetPrecision(static_cast<int32_t>(Prop.Value.Int));
            else if (SameText(Prop.Name, "Attributes")) {
                TFieldAttributes Attributes = 0;
                for (const String& Flag : Prop.Value.Set) {
                    if (SameText(Flag, "faRequired")) Attributes |= faRequired;
                    if (SameText(Flag, "faReadonly")) Attributes |= faReadonly;
                    if (SameText(Flag, "faUnNamed")) Attributes |= faUnNamed;
                    if (SameText(Flag, "faFixed")) Attributes |= faFixed;
                }
                Def->SetAttributes(Attributes);
            } else if (SameText(Prop.Name, "ChildDefs"))
                LoadFieldDefs(Def->ChildDefs(), Prop.Value);
        }
    }
}

bool SetConnectionLink(TComponent& Instance, const TFormValue& Value, const TResolver& Resolve) {
    auto* Connection = LinkOf<TCustomKyConnection>(Value, Resolve, "Connection");
    if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&Instance)) {
        DataSet->SetConnection(Connection);
        return true;
    }
    if (auto* Sql = dynamic_cast<TCustomKySQL*>(&Instance)) {
        Sql->SetConnection(Connection);
        return true;
    }
    return false;
}

bool SetSqlText(TComponent& Instance, const TFormValue& Value) {
    if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&Instance)) {
        DataSet->SQL().SetText(LinesText(Value));
        return true;
    }
    if (auto* Sql = dynamic_cast<TCustomKySQL*>(&Instance)) {
        Sql->SQL().SetText(LinesText(Value));
        return true;
    }
    return false;
}

bool SetBound(TSimControl& Control, const String& Name, int32_t Value) {
    if (SameText(Name, "Left"))
        Control.SetLeft(Value);
    else if (SameText(Name, "Top"))
        Control.SetTop(Value);
    else if (SameText(Name, "Width"))
        Control.SetWidth(Value);
    else if (SameText(Name, "Height"))
        Control.SetHeight(Value);
    else
        return false;
    return true;
}

// Controls keep their published values in their own bag; names of components become
// references.
bool SetControlProperty(TSimControl& Control, const String& Name, const TFormValue& Value,
                        const TResolver& Resolve) {
    if (IsInteger(Value) && SetBound(Control, Name, static_cast<int32_t>(Value.Int))) return true;
    switch (Value.Type) {
    case TValueType::vaIdent:
        if (TComponent* Target = Resolve(Value.Str)) {
            Control.SetComponentProp(Name, Target);
            return true;
        }
        Control.SetProp(Name, Variant(Value.Str));
        return true;
    case TValueType::vaNil:
        Control.SetComponentProp(Name, nullptr);
        return true;
    case TValueType::vaTrue:
    case TValueType::vaFalse:
        Control.SetProp(Name, Variant(Value.Type == TValueType::vaTrue));
        return true;
    default:
        if (IsInteger(Value)) {
            Control.SetProp(Name, Variant(Value.Int));
            return true;
        }
        if (IsText(Value)) {
            Control.SetProp(Name, Variant(Value.Str));
            return true;
        }
        return false;
    }
}

// A published property of the live datasets: how a form's value sets it and how its
// current value reads back as text.
struct TLiveProp {
    const char* Name;
    std::function<bool(TComponent&, const TFormValue&)> Set;
    std::function<std::optional<String>(TComponent&)> Get;
};

template <class C>
TLiveProp TextProp(const char* Name, const String& (C::*Get)() const,
                   void (C::*Set)(const String&)) {
    return {Name,
            [Set](TComponent& I, const TFormValue& V) {
                auto* Self = dynamic_cast<C*>(&I);
                if (Self == nullptr) return false;
                (Self->*Set)(LinesText(V));
                return true;
            },
            [Get](TComponent& I) -> std::optional<String> {
                auto* Self = dynamic_cast<C*>(&I);
                if (Self == nullptr) return std::nullopt;
                return (Self->*Get)();
            }};
}

template <class C>
TLiveProp BoolProp(const char* Name, bool (C::*Get)() const, void (C::*Set)(bool)) {
    return {Name,
            [Set](TComponent& I, const TFormValue& V) {
                auto* Self = dynamic_cast<C*>(&I);
                if (Self == nullptr) return false;
                if (!IsBoolean(V)) throw EConvertError("True or False expected");
                (Self->*Set)(V.Type == TValueType::vaTrue);
                return true;
            },
            [Get](TComponent& I) -> std::optional<String> {
                auto* Self = dynamic_cast<C*>(&I);
                if (Self == nullptr) return std::nullopt;
                return String((Self->*Get)() ? "True" : "False");
            }};
}

template <class C>
TLiveProp IntProp(const char* Name, int32_t (C::*Get)() const, void (C::*Set)(int32_t)) {
    return {Name,
            [Set](TComponent& I, const TFormValue& V) {
                auto* Self = dynamic_cast<C*>(&I);
                if (Self == nullptr) return false;
                if (!IsInteger(V)) throw EConvertError("An integer expected");
                (Self->*Set)(static_cast<int32_t>(V.Int));
                return true;
            },
            [Get](TComponent& I) -> std::optional<String> {
                auto* Self = dynamic_cast<C*>(&I);
                if (Self == nullptr) return std::nullopt;
                return std::to_string((Self->*Get)());
            }};
}

// The datasets' published properties that their live components hold (beside the
// links, SQL, field definitions and state, which have setters of their own).
const std::vector<TLiveProp>& LiveProps() {
    using DS = TCustomKyDataSet;
    static const std::vector<TLiveProp> Props = {
        TextProp<TCustomJexTable>("TableName", &TCustomJexTable::TableName,
                                  &TCustomJexTable::SetTableName),
        TextProp<TCustomJexTable>("OrderFields", &TCustomJexTable::OrderFields,
                                  &TCustomJexTable::SetOrderFields),
        TextProp<TJexStoredProc>("StoredProcName", &TJexStoredProc::StoredProcName,
                                 &TJexStoredProc::SetStoredProcName),
        TextProp<DS>("MasterFields", &DS::MasterFields, &DS::SetMasterFields),
        TextProp<DS>("DetailFields", &DS::DetailFields, &DS::SetDetailFields),
        TextProp<DS>("KeyFields", &DS::KeyFields, &DS::SetKeyFields),
        TextProp<DS>("UpdatingTable", &DS::UpdatingTable, &DS::SetUpdatingTable),
        TextProp<DS>("FilterSQL", &DS::FilterSQL, &DS::SetFilterSQL),
        TextProp<TCustomJexDataSet>("KeyGenerator", &TCustomJexDataSet::KeyGenerator,
                                    &TCustomJexDataSet::SetKeyGenerator),
        IntProp<TCustomJexDataSet>("GeneratorStep", &TCustomJexDataSet::GeneratorStep,
                                   &TCustomJexDataSet::SetGeneratorStep),
        IntProp<DS>("FetchRows", &DS::FetchRows, &DS::SetFetchRows),
        BoolProp<DS>("FetchAll", &DS::FetchAll, &DS::SetFetchAll),
        BoolProp<DS>("UniDirectional", &DS::UniDirectional, &DS::SetUniDirectional),
        BoolProp<DS>("AutoCommit", &DS::AutoCommit, &DS::SetAutoCommit),
        BoolProp<DS>("LocalUpdate", &DS::LocalUpdate, &DS::SetLocalUpdate),
        BoolProp<DS>("DMLRefresh", &DS::DMLRefresh, &DS::SetDMLRefresh),
        BoolProp<DS>("ParamCheck", &DS::ParamCheck, &DS::SetParamCheck),
        BoolProp<DS>("Debug", &DS::Debug, &DS::SetDebug),
        TextProp<DS>("SQLInsert", &DS::SQLInsert, &DS::SetSQLInsert),
        TextProp<DS>("SQLUpdate", &DS::SQLUpdate, &DS::SetSQLUpdate),
        TextProp<DS>("SQLDelete", &DS::SQLDelete, &DS::SetSQLDelete),
        TextProp<DS>("SQLRefresh", &DS::SQLRefresh, &DS::SetSQLRefresh),
        TextProp<DS>("SQLLock", &DS::SQLLock, &DS::SetSQLLock),
        TextProp<DS>("SQLRecCount", &DS::SQLRecCount, &DS::SetSQLRecCount),
    };
    return Props;
}

// A string list's lines may come as "Name.Strings".
const TLiveProp* FindLiveProp(String Name) {
    constexpr std::string_view Lines = ".Strings";
    if (Name.size() > Lines.size() && SameText(Name.substr(Name.size() - Lines.size()), Lines))
        Name.resize(Name.size() - Lines.size());
    for (const TLiveProp& Prop : LiveProps())
        if (SameText(Prop.Name, Name)) return &Prop;
    return nullptr;
}

// The setters of the properties the library's classes model.
bool SetBuiltIn(TComponent& Instance, const String& Name, const TFormValue& Value,
                const TResolver& Resolve) {
    if (SameText(Name, "Connection")) return SetConnectionLink(Instance, Value, Resolve);
    if (SameText(Name, "SQL.Strings") || SameText(Name, "SQL")) return SetSqlText(Instance, Value);
    if (auto* Source = dynamic_cast<TDataSource*>(&Instance); Source && SameText(Name, "DataSet")) {
        Source->SetDataSet(LinkOf<TDataSet>(Value, Resolve, Name));
        return true;
    }
    if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&Instance);
        DataSet && SameText(Name, "MasterSource")) {
        DataSet->SetMasterSource(LinkOf<TDataSource>(Value, Resolve, Name));
        return true;
    }
    if (const TLiveProp* Prop = FindLiveProp(Name); Prop != nullptr && Prop->Set(Instance, Value))
        return true;
    if (auto* DataSet = dynamic_cast<TDataSet*>(&Instance)) {
        if (SameText(Name, "FieldDefs")) {
            LoadFieldDefs(DataSet->FieldDefs(), Value);
            return true;
        }
        if (SameText(Name, "Active")) {
            if (!IsBoolean(Value)) throw EConvertError("True or False expected");
            DataSet->SetActive(Value.Type == TValueType::vaTrue);
            return true;
        }
    }
    if (auto* Connection = dynamic_cast<TCustomKyConnection*>(&Instance);
        Connection && SameText(Name, "Connected")) {
        if (!IsBoolean(Value)) throw EConvertError("True or False expected");
        Connection->SetConnected(Value.Type == TValueType::vaTrue);
        return true;
    }
    // The live connection opens the database the form names (a data preview, say); the
    // text stays a design property too, as the form file wrote it.
    if (auto* Connection = dynamic_cast<TJexConnection*>(&Instance);
        Connection && SameText(Name, "Database") && IsText(Value))
        Connection->SetDatabase(Value.Str);
    if (auto* Control = dynamic_cast<TSimControl*>(&Instance))
        return SetControlProperty(*Control, Name, Value, Resolve);
    if (auto* Field = dynamic_cast<TField*>(&Instance)) {
        if (SameText(Name, "FieldName") && IsText(Value)) {
            Field->SetFieldName(Value.Str);
            return true;
        }
        if (SameText(Name, "Size") && IsInteger(Value)) {
            Field->SetSize(static_cast<int32_t>(Value.Int));
            return true;
        }
        if (SameText(Name, "Index") && IsInteger(Value)) {
            Field->SetIndex(static_cast<int32_t>(Value.Int));
            return true;
        }
    }
    return false;
}

void ApplyProperty(TComponent& Instance, const TFormProperty& Prop, const TResolver& Resolve) {
    try {
        for (const TPropertySetter& Setter : ExtraSetters())
            if (Setter(Instance, Prop.Name, Prop.Value, Resolve)) return;
        if (SetBuiltIn(Instance, Prop.Name, Prop.Value, Resolve)) return;
    } catch (const EIdeError&) {
        throw;
    } catch (const Exception& E) {
        throw EIdeError(Format("%s.%s: %s", {ComponentName(&Instance), Prop.Name, E.Message()}));
    }
    SetDesignProperty(&Instance, Prop.Name, ValueText(Prop.Value));
}

// Active and Connected wait until every link of the form is set.
bool IsStateProperty(const String& Name) {
    return SameText(Name, "Active") || SameText(Name, "Connected");
}

struct TPendingProps {
    TComponent* Instance;
    const std::vector<TFormProperty>* Props;
};

class TFormBuilder {
public:
    explicit TFormBuilder(TDesignRoot& Root) : FRoot(Root) {}

    void Build(const TFormObject& Form) {
        FPending.push_back({&FRoot, &Form.Props});
        for (const TFormObject& Child : Form.Children)
            AddObject(Child, &FRoot);
        const TResolver Resolve = [this](const String& Name) -> TComponent* {
            if (SameText(Name, ComponentName(&FRoot))) return &FRoot;
            return FindComponentByName(&FRoot, Name);
        };
        for (bool States : {false, true})
            for (const TPendingProps& Entry : FPending)
                for (const TFormProperty& Prop : *Entry.Props)
                    if (IsStateProperty(Prop.Name) == States)
                        ApplyProperty(*Entry.Instance, Prop, Resolve);
    }

private:
    TComponent* MakeObject(const TFormObject& Object) {
        if (Object.Keyword == TFormKeyword::fkInherited ||
            Object.Keyword == TFormKeyword::fkInlineInherited) {
            TComponent* Existing = FindComponentByName(&FRoot, Object.Name);
            if (Existing == nullptr)
                throw EIdeError(Format("%s: the ancestor has no component %s",
                                       {ComponentName(&FRoot), Object.Name}));
            return Existing;
        }
        if (FindComponentByName(&FRoot, Object.Name) != nullptr)
            throw EIdeError(Format("%s: a component named %s already exists",
                                   {ComponentName(&FRoot), Object.Name}));
        TComponentFactory Factory = GetClass(Object.ClassName);
        if (!Factory)
            throw EIdeError(Format("%s: class %s of %s is not registered",
                                   {ComponentName(&FRoot), Object.ClassName, Object.Name}));
        TComponent* Instance = Factory(&FRoot);
        SetComponentName(Instance, Object.Name);
        return Instance;
    }

    void AddObject(const TFormObject& Object, TComponent* Parent) {
        const bool New =
            Object.Keyword == TFormKeyword::fkObject || Object.Keyword == TFormKeyword::fkInline;
        TComponent* Instance = MakeObject(Object);
        if (New) Attach(*Instance, Parent);
        FPending.push_back({Instance, &Object.Props});
        for (const TFormObject& Child : Object.Children)
            AddObject(Child, Instance);
    }

    // Fields below a dataset belong to it; other children below a component name it
    // as their parent.
    static void Attach(TComponent& Instance, TComponent* Parent) {
        auto* Field = dynamic_cast<TField*>(&Instance);
        if (Field != nullptr) {
            if (auto* ParentField = dynamic_cast<TObjectField*>(Parent)) {
                Field->SetParentField(ParentField);
                return;
            }
            if (auto* DataSet = dynamic_cast<TDataSet*>(Parent)) {
                Field->SetDataSet(DataSet);
                return;
            }
        }
        auto* Control = dynamic_cast<TSimControl*>(&Instance);
        auto* ParentControl = dynamic_cast<TSimControl*>(Parent);
        if (Control != nullptr && ParentControl != nullptr)
            Control->SetParent(ParentControl);
        else if (dynamic_cast<TDesignRoot*>(Parent) == nullptr)
            SetDesignProperty(&Instance, "Parent", ComponentName(Parent));
    }

    TDesignRoot& FRoot;
    std::vector<TPendingProps> FPending;
};

template <class T> void RegisterDesignClass(const char* Name) {
    if (!GetClass(Name)) RegisterClass(Name, ComponentFactoryOf<T>());
}

TFormValue ParseValueText(const String& Text) {
    const TFormObject Holder =
        ReadFormText("object Holder: THolder\n  Value = " + Text + "\nend\n");
    if (Holder.Props.size() != 1) throw EIdeError(Format("Bad property value: %s", {Text}));
    return Holder.Props.front().Value;
}

} // namespace

void RegisterPropertySetter(TPropertySetter Setter) {
    ExtraSetters().push_back(std::move(Setter));
}

void RegisterDesignClasses() {
    RegisterDesignClass<TJexConnection>("TJexConnection");
    RegisterDesignClass<TJexTransaction>("TJexTransaction");
    RegisterDesignClass<TJexQuery>("TJexQuery");
    RegisterDesignClass<TJexTable>("TJexTable");
    RegisterDesignClass<TJexStoredProc>("TJexStoredProc");
    RegisterDesignClass<TJexSQL>("TJexSQL");
    RegisterDesignClass<TJexUpdateSQL>("TJexUpdateSQL");
    RegisterDesignClass<TJexDataSource>("TJexDataSource");
    RegisterDesignClass<TDataSource>("TDataSource");
    RegisterDesignClass<TStringField>("TStringField");
    RegisterDesignClass<TWideStringField>("TWideStringField");
    RegisterDesignClass<TSmallintField>("TSmallintField");
    RegisterDesignClass<TIntegerField>("TIntegerField");
    RegisterDesignClass<TLargeintField>("TLargeintField");
    RegisterDesignClass<TFloatField>("TFloatField");
    RegisterDesignClass<TBCDField>("TBCDField");
    RegisterDesignClass<TFMTBCDField>("TFMTBCDField");
    RegisterDesignClass<TBooleanField>("TBooleanField");
    RegisterDesignClass<TDateField>("TDateField");
    RegisterDesignClass<TTimeField>("TTimeField");
    RegisterDesignClass<TDateTimeField>("TDateTimeField");
    RegisterDesignClass<TSQLTimeStampField>("TSQLTimeStampField");
    RegisterDesignClass<TBlobField>("TBlobField");
    RegisterDesignClass<TMemoField>("TMemoField");
    RegisterDesignClass<TWideMemoField>("TWideMemoField");
    RegisterDesignClass<TBytesField>("TBytesField");
    RegisterDesignClass<TADTField>("TADTField");
    RegisterFieldClasses();
    RegisterWidgetClasses();
}

void LoadForm(TDesignRoot& Root, const TFormObject& Form) {
    TFormBuilder(Root).Build(Form);
}

void SetPropertyText(TDesignRoot& Root, TComponent& Instance, const String& Name,
                     const String& ValueText) {
    const TFormValue Value = ParseValueText(ValueText);
    const TResolver Resolve = [&Root](const String& Target) -> TComponent* {
        if (SameText(Target, ComponentName(&Root))) return &Root;
        return FindComponentByName(&Root, Target);
    };
    ApplyProperty(Instance, TFormProperty{Name, Value}, Resolve);
}

String GetPropertyText(const TComponent& Instance, const String& Name) {
    auto* Self = const_cast<TComponent*>(&Instance);
    if (SameText(Name, "Name")) return ComponentName(Self);
    if (SameText(Name, "Connection")) {
        if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(Self))
            return ComponentName(DataSet->GetConnection());
        if (auto* Sql = dynamic_cast<TCustomKySQL*>(Self))
            return ComponentName(Sql->GetConnection());
    }
    if (SameText(Name, "SQL")) {
        if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(Self)) return DataSet->SQL().Text();
        if (auto* Sql = dynamic_cast<TCustomKySQL*>(Self)) return Sql->SQL().Text();
    }
    if (auto* Source = dynamic_cast<TDataSource*>(Self); Source && SameText(Name, "DataSet"))
        return ComponentName(Source->DataSet());
    if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(Self);
        DataSet && SameText(Name, "MasterSource"))
        return ComponentName(DataSet->MasterSource());
    if (auto* DataSet = dynamic_cast<TDataSet*>(Self); DataSet && SameText(Name, "Active"))
        return DataSet->Active() ? "True" : "False";
    if (auto* Connection = dynamic_cast<TCustomKyConnection*>(Self);
        Connection && SameText(Name, "Connected"))
        return Connection->Connected() ? "True" : "False";
    if (const TLiveProp* Prop = FindLiveProp(Name))
        if (std::optional<String> Text = Prop->Get(*Self)) return *Text;
    if (auto* Field = dynamic_cast<TField*>(Self); Field && SameText(Name, "FieldName"))
        return Field->FieldName();
    if (auto* Field = dynamic_cast<TField*>(Self); Field && SameText(Name, "Index"))
        return std::to_string(Field->Index());
    if (auto* Control = dynamic_cast<TSimControl*>(Self)) {
        if (SameText(Name, "Left")) return std::to_string(Control->Left());
        if (SameText(Name, "Top")) return std::to_string(Control->Top());
        if (SameText(Name, "Width")) return std::to_string(Control->Width());
        if (SameText(Name, "Height")) return std::to_string(Control->Height());
        if (SameText(Name, "Parent")) return ComponentName(Control->Parent());
        if (Control->HasProp(Name)) {
            if (TComponent* Target = Control->GetComponentProp(Name)) return ComponentName(Target);
            return VarToStr(Control->GetProp(Name));
        }
    }
    return DesignProperty(Self, Name);
}

} // namespace zemfa::ide
