// Bindable-control lists and personalities: where items go, which is the default, the
// order of the field-type groups and a section's load and save.
#include "VtrTestSupport.h"

#include "foundation/XmlTextWriter.h"
#include "rtl/DB.h"
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

// Joins the captions in list order, so one string comparison checks contents and order together;
// an empty list gives an empty string.
std::string Captions(const TBindableControlInfoList& List) {
    std::string text;
    for (int32_t i = 0; i < List.GetCount(); ++i)
        text += (i ? "," : "") + List.GetItem(i)->GetCaption();
    return text;
}

TBindableControlInfoListRef ListOf(std::initializer_list<const char*> Captions) {
    auto list = MakeSharedObject<TBindableControlInfoList>();
    // Class names are derived from the captions, "Grid" becoming "TGrid", while pseudo-controls
    // keep their bare names. Add chooses the place, so the list may end up in another order than
    // the arguments.
    for (const char* caption : Captions)
        list->Add(NewControlInfo(IsPseudoControl(caption) ? String(caption) : String("T") + caption,
                                 caption));
    return list;
}

TEST(VtrBindableControlListTest, AddGoesBeforeThePseudoControls) {
    struct TCase {
        std::vector<const char*> Start;
        const char* Expected;
        int32_t Position;
    };
    const std::vector<TCase> cases = {{{"A"}, "A,New", 1},
                                      {{"A", "None"}, "A,New,None", 1},
                                      {{"A", "None", "Details"}, "A,New,Details,None", 1},
                                      {{"A", "B"}, "A,B,New", 2},
                                      {{}, "New", 0}};
    for (const TCase& c : cases) {
        auto list = MakeSharedObject<TBindableControlInfoList>();
        // Built through Add, as a load builds them.
        for (const char* caption : c.Start)
            list->Add(NewControlInfo(caption, caption));
        SCOPED_TRACE(c.Expected);
        // Add returns the index at which the item landed: from A, None, Details the list holds
        // A,Details,None, and New goes to 1.
        EXPECT_EQ(list->Add(NewControlInfo("TNew", "New")), c.Position);
        EXPECT_EQ(Captions(*list), c.Expected);
    }
    // None then Details, as a load adds them: Details ends up before None.
    auto list = ListOf({"A", "None", "Details"});
    EXPECT_EQ(Captions(*list), "A,Details,None");
    list->Add(NewControlInfo("TB", "B"));
    EXPECT_EQ(Captions(*list), "A,B,Details,None");
}

TEST(VtrBindableControlListTest, DefaultRules) {
    auto list = ListOf({"A", "B", "C", "None"});
    // Nothing set: the first item is adopted and stays.
    EXPECT_EQ(list->DefaultItem().Get(), nullptr);
    // DefaultItem only reads, while GetDefaultItem picks the first item when none is set and
    // stores it. An earlier call of the second would hide the null state checked above.
    EXPECT_EQ(list->GetDefaultItem()->GetCaption(), "A");
    EXPECT_EQ(list->DefaultItem()->GetCaption(), "A");

    // A separate object of a listed class: the listed item moves to 0 and is the default.
    list->SetDefaultItem(NewControlInfo("tc", "other"));
    EXPECT_EQ(Captions(*list), "C,A,B,None");
    EXPECT_EQ(list->DefaultItem().Get(), list->GetItem(0).Get());

    // Pseudo-controls and empty class names leave the order alone.
    for (const char* name : {"None", "details", ""}) {
        // The default need not be in the list: neither "details" nor an empty class name is listed
        // here, yet each becomes the default.
        list->SetDefaultItem(NewControlInfo(name, name));
        EXPECT_EQ(Captions(*list), "C,A,B,None");
        EXPECT_EQ(list->DefaultItem()->GetClassName(), name);
    }

    // Deleting the default leaves none; the next ask adopts the first remaining item.
    list->SetDefaultItem(NewControlInfo("TB", "B"));
    list->Delete(String("tb"));
    EXPECT_EQ(list->DefaultItem().Get(), nullptr);
    EXPECT_EQ(list->GetDefaultItem()->GetCaption(), "C");
    list->Delete(0);
    EXPECT_EQ(list->DefaultItem().Get(), nullptr);
    list->Clear();
    // An empty list has nothing to adopt and answers null, while access by index throws even for
    // 0.
    EXPECT_EQ(list->GetDefaultItem().Get(), nullptr);
    EXPECT_THROW(list->GetItem(0), EListError);
}

TEST(VtrBindableControlListTest, LookupsAndAssign) {
    auto list = ListOf({"Grid", "Edit", "None", "Details"});
    // A search by name ignores case, while a search by item compares the class name exactly.
    EXPECT_EQ(list->IndexOf(String("TEDIT")), 1);
    EXPECT_EQ(list->IndexOf(*NewControlInfo("TEDIT", "")), -1); // exact case
    EXPECT_EQ(list->IndexOf(*NewControlInfo("TEdit", "")), 1);
    EXPECT_EQ(list->ItemByClassName("tgrid")->GetCaption(), "Grid");
    EXPECT_EQ(list->ItemByClassName("TMissing").Get(), nullptr);
    // Deleting an unknown class changes nothing and raises no error.
    list->Delete(String("TMissing"));
    EXPECT_EQ(list->GetCount(), 4);

    list->SetDefaultItem(NewControlInfo("TEdit", ""));
    auto copy = MakeSharedObject<TBindableControlInfoList>();
    copy->Assign(*list);
    EXPECT_EQ(Captions(*copy), "Edit,Grid,Details,None");
    EXPECT_EQ(copy->GetItem(0).Get(), list->GetItem(0).Get()); // the same objects
    EXPECT_EQ(copy->DefaultItem().Get(), list->DefaultItem().Get());
    // PutItems writes the new values into the object at index 1 instead of replacing it. Both
    // lists share that object, so the original list shows TDBGrid too.
    copy->PutItems(1, *NewControlInfo("TDBGrid", "DBGrid"));
    EXPECT_EQ(list->GetItem(1)->GetClassName(), "TDBGrid");
}

TEST(VtrFieldGroupTest, GroupsAreSortedByNumberDescendingAndStably) {
    const std::vector<TFieldGroup> groups = MakeFieldGroups();
    ASSERT_EQ(groups.size(), 60u);
    std::string head;
    for (size_t i = 0; i < 12; ++i)
        head += groups[i].Name + " " + std::to_string(groups[i].Number) + ",";
    // ftObject and ftMSXML share the number 50, so only the stable sort settles their order, and a
    // look-up by number that takes the first match depends on it.
    EXPECT_EQ(
        head,
        "ftXML 108,ftNumber 107,ftTimeStampLTZ 106,ftTimeStampTZ 105,ftIntervalDS 104,"
        "ftIntervalYM 103,ftBFile 100,ftSingle 51,ftObject 50,ftMSXML 50,ftTimeStampOffset 49,"
        "ftStream 48,");
    EXPECT_EQ(groups.back().Name, "ftUnknown");
    // The rtl's named field types carry the same numbers as the groups of their names.
    const std::pair<const char*, TFieldType> named[] = {
        {"ftString", ftString}, {"ftFixedChar", ftFixedChar}, {"ftOraClob", ftOraClob},
        {"ftGuid", ftGuid},     {"ftWideMemo", ftWideMemo},   {"ftSingle", ftSingle}};
    for (const auto& [name, number] : named) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&N = name](const TFieldGroup& G) { return G.Name == N; });
        ASSERT_NE(it, groups.end()) << name;
        EXPECT_EQ(it->Number, number) << name;
    }
    // Stable on every build: 100 runs give the same order.
    for (int i = 0; i < 100; ++i) {
        const auto again = MakeFieldGroups();
        for (size_t g = 0; g < groups.size(); ++g)
            ASSERT_EQ(again[g].Name, groups[g].Name);
    }
}

class VtrPersonalityTest : public ::testing::Test {
protected:
    // The service comes from the environment and the personality from the service, so the order of
    // these declarations must stay.
    test::TVtrTestEnvironment FEnv;
    TVtrConfigurationService& FService = FEnv.StartService();
    TVtrPersonality& FVcl = FService.GetPersonality(prVCL);

    // Loads a prVCL section holding the given dataset and field-section bodies.
    void LoadSection(const std::string& DataSetAttrs, const std::string& Fields = "") {
        // The section tag is written in lower case and still has to load as prVCL, so tag names
        // are matched without regard to case.
        FVcl.InternalLoad("<Vantor><CustomizeSection><prvcl>\r\n<DatasetSection " + DataSetAttrs +
                          " />\r\n<FieldSection>\r\n" + Fields +
                          "</FieldSection>\r\n</prvcl></CustomizeSection></Vantor>");
    }
    std::string SavedSection() {
        TMemoryStream stream;
        {
            StreamWriter out(stream, TEncoding::UTF8());
            XmlTextWriter writer(out);
            FVcl.InternalSave(writer);
            // The inner block ends both writers before the stream is read, so that no text is
            // still held in a buffer.
            writer.Close();
        }
        return std::string(stream.Memory(), stream.Memory() + stream.Size());
    }
};

TEST_F(VtrPersonalityTest, DataSetSectionLoadsAndSaves) {
    LoadSection(
        R"(DBGrid="TDBGrid" ZrDBGrid="TZrDBGrid" DBCtrlGrid="TDBCtrlGrid" DefaultClass="TDBGrid")");
    TBindableControlInfoListRef list = FVcl.GetDataSetBindCtrlInfoList();
    // Details and None are added by the load, not read from the XML, and a save leaves them out
    // again, as checked below.
    EXPECT_EQ(Captions(*list), "DBGrid,ZrDBGrid,DBCtrlGrid,Details,None");
    EXPECT_EQ(list->DefaultItem().Get(), list->GetItem(0).Get());
    const std::string saved = SavedSection();
    EXPECT_NE(
        saved.find(
            R"(<DatasetSection DBGrid="TDBGrid" ZrDBGrid="TZrDBGrid" DBCtrlGrid="TDBCtrlGrid" DefaultClass="TDBGrid" />)"),
        std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("None"), std::string::npos);
    EXPECT_EQ(saved.find("Details"), std::string::npos);

    LoadSection(R"(DBGrid="TDBGrid" ZrDBGrid="TZrDBGrid" DefaultClass="TZrDBGrid")");
    // The second load replaces the first list, so DBCtrlGrid is gone. The default moves to the
    // front, ahead of DBGrid, which came first in the section.
    EXPECT_EQ(Captions(*FVcl.GetDataSetBindCtrlInfoList()), "ZrDBGrid,DBGrid,Details,None");

    // A new dataset control goes before "Details".
    FVcl.AddDataSetInfo("MyGrid", "TMyGrid");
    EXPECT_EQ(Captions(*FVcl.GetDataSetBindCtrlInfoList()), "ZrDBGrid,DBGrid,MyGrid,Details,None");
    EXPECT_TRUE(FVcl.Modified());
}

TEST_F(VtrPersonalityTest, FieldSectionLoadsKnownGroupsOnly) {
    // Holds a known group, an unknown name that is skipped, and a known name in another case.
    // Unlike the dataset list, a loaded field group gets None but no Details.
    LoadSection("DBGrid=\"TDBGrid\"",
                "<ftString>\r\n<CtrlClassNames DBEdit=\"TDBEdit\" DBMemo=\"TDBMemo\" "
                "DefaultClass=\"TDBMemo\" />\r\n</ftString>\r\n"
                "<ftNoSuch>\r\n<CtrlClassNames DBEdit=\"TDBEdit\" />\r\n</ftNoSuch>\r\n"
                "<FTMSXML>\r\n<CtrlClassNames DBMemo=\"TDBMemo\" />\r\n</FTMSXML>\r\n");
    const int32_t str = FVcl.GetFieldGroupIndex("FTSTRING");
    EXPECT_EQ(Captions(*FVcl.GetFieldBindCtrlInfoList(str)), "DBMemo,DBEdit,None");
    FVcl.AddFieldInfo(str, "DBText", "TDBText");
    EXPECT_EQ(Captions(*FVcl.GetFieldBindCtrlInfoList(str)), "DBMemo,DBEdit,DBText,None");
    EXPECT_EQ(FVcl.GetDefaultFieldBindClass(ftString)->GetClassName(), "TDBMemo");
    // None is counted too: DBMemo, DBEdit, DBText and None make 4. A type without a group gives 0
    // and null, not an error.
    EXPECT_EQ(FVcl.GetFieldCtrlCount(ftString), 4);
    EXPECT_EQ(FVcl.GetFieldCtrlCount(999), 0);
    EXPECT_EQ(FVcl.GetDefaultFieldBindClass(999).Get(), nullptr);
    // Type 50 finds the first group numbered 50, ftObject, which this file left empty.
    EXPECT_EQ(FVcl.GetFieldBindControlInfoList(50)->GroupName(), "ftObject");
    EXPECT_EQ(FVcl.GetFieldCtrlCount(50), 0);
    // ftMSXML also has the number 50 but sorts after ftObject, so it is reached by its name here.
    EXPECT_EQ(Captions(*FVcl.GetFieldBindCtrlInfoList(FVcl.GetFieldGroupIndex("ftMSXML"))),
              "DBMemo,None");

    try {
        FVcl.GetFieldGroupIndex("ftNoSuch");
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        // Only the start of the message is fixed: rfind with position 0 can match nowhere but at
        // the beginning.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "TVtrPersonality.GetFieldGroupIndex: Unknown field group: ftNoSuch", 0),
                  0u)
            << e.what();
    }

    // The default of a group is written only when the group has controls.
    FVcl.GetFieldBindCtrlInfoList(FVcl.GetFieldGroupIndex("ftGuid"))
        ->GetDefaultItem(); // adopts "None"
    const std::string saved = SavedSection();
    const size_t guid = saved.find("<ftGuid>");
    ASSERT_NE(guid, std::string::npos);
    EXPECT_EQ(saved.substr(guid, saved.find("</ftGuid>") - guid),
              "<ftGuid>\r\n<CtrlClassNames>\r\n</CtrlClassNames>\r\n");
    EXPECT_NE(
        saved.find(
            R"(<CtrlClassNames DBMemo="TDBMemo" DBEdit="TDBEdit" DBText="TDBText" DefaultClass="TDBMemo" />)"),
        std::string::npos);
}

TEST_F(VtrPersonalityTest, SetDefaultOfAnUnlistedClassKeepsTheDefault) {
    LoadSection(R"(DBGrid="TDBGrid" ZrDBGrid="TZrDBGrid" DefaultClass="TZrDBGrid")");
    // An unlisted class is ignored and the old default stays. A listed one, found without regard
    // to case, becomes the default and moves to the front.
    FVcl.SetDefaultDataSetInfo("TNotListed");
    EXPECT_EQ(FVcl.GetDataSetBindCtrlInfoList()->GetDefaultItem()->GetClassName(), "TZrDBGrid");
    FVcl.SetDefaultDataSetInfo("tdbgrid");
    EXPECT_EQ(FVcl.GetDataSetBindCtrlInfoList()->GetDefaultItem()->GetClassName(), "TDBGrid");
    EXPECT_EQ(Captions(*FVcl.GetDataSetBindCtrlInfoList()), "DBGrid,ZrDBGrid,Details,None");
    const int32_t group = FVcl.GetFieldGroupIndex("ftString");
    FVcl.SetDefaultFieldInfo(group, "TNotListed");
    // No default was set before, so ignoring the unlisted class leaves null. The plain getter is
    // used so that the question itself sets nothing.
    EXPECT_EQ(FVcl.GetFieldBindCtrlInfoList(group)->DefaultItem().Get(), nullptr);
    FVcl.DeleteDataSetInfo("TDBGrid");
    EXPECT_EQ(FVcl.GetDataSetBindCtrlInfoList()->DefaultItem().Get(), nullptr);
}

TEST_F(VtrPersonalityTest, SqlAndScriptComponentsCreateThemselves) {
    // The registered parents drive the result: TVtrTestSQL descends from TCustomKySQL and so is
    // its own bind class, TKyScript gets an item with an empty caption, and TJexQuery gets the
    // grid of the configuration.
    RegisterClassInfo({"TCustomKySQL", "TComponent", {}});
    RegisterClassInfo({"TVtrTestSQL", "TCustomKySQL", {}});
    RegisterClassInfo({"TKyScript", "TComponent", {}});
    EXPECT_EQ(FVcl.GetDefaultDataSetBindClass("TVtrTestSQL")->GetClassName(), "TVtrTestSQL");
    EXPECT_EQ(FVcl.GetDefaultDataSetBindClass("TKyScript")->GetCaption(), "");
    EXPECT_EQ(FVcl.GetDefaultDataSetBindClass("TJexQuery")->GetClassName(), "TDBGrid");
}

TEST_F(VtrPersonalityTest, MissingSectionGivesEmptyLists) {
    // Only another personality's section is present. The 60 groups exist even so, without
    // controls, and a load does not count as a modification.
    FVcl.InternalLoad("<Vantor><CustomizeSection><prCLR><DatasetSection A=\"TA\" "
                      "/></prCLR></CustomizeSection></Vantor>");
    EXPECT_EQ(FVcl.GetDataSetCtrlCount(), 0);
    EXPECT_EQ(FVcl.FieldGroupCount(), 60);
    EXPECT_EQ(FVcl.GetFieldCtrlCount(ftString), 0);
    EXPECT_FALSE(FVcl.Modified());
}

} // namespace
} // namespace zemfa
