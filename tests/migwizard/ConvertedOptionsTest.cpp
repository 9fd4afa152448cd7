// ctest-labels: embedded
// A FIBPlus dataset converted by the wizard, loaded from its form and run on the embedded
// engine, stores what the original stored: its options become options that act.
#include "migwizard/JexFormParser.h"

#include "components/JexDataSet.h"
#include "idesim/FormLoader.h"
#include "idesim/IdeIntf.h"
#include "idesim/SimIde.h"
#include "migwizard/JexReplacer.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

// The dataset as its form gives it (Options: its option lines), converted to the
// library's class.
String Converted(const String& Options) {
    RegisterJexClasses();
    TJexFormParser Parser;
    Parser.SetNewClassName("TJexQuery");
    const String Text = "object Notes: TpFIBDataSet\r\n"
                        "  SelectSQL.Strings = (\r\n"
                        "    'SELECT * FROM NOTES')\r\n" +
                        Options + "end";
    int32_t Pos = 0;
    if (!Parser.ParseString(Text, "<object>", Pos)) return String();
    return Parser.MakeObject(1);
}

// What the converted dataset does: the note an empty text stores, what a row without a
// name gets, and whether the computed column can be written.
std::string RunConverted(const test::EmbeddedDatabase& Db, const String& Form) {
    ide::RegisterDesignClasses();
    TComponentPtr<ide::TDesignRoot> Root = MakeComponent<ide::TDesignRoot>();
    ide::LoadForm(*Root, ReadFormText("object Form1: TForm1\n" + Form + "\nend\n"));
    auto* Notes = dynamic_cast<TJexQuery*>(ide::FindComponentByName(Root.get(), "Notes"));
    if (Notes == nullptr) return "no dataset in " + Form;
    Db.Execute("DELETE FROM NOTES");
    TComponentPtr<TJexConnection> Connection = test::EmbeddedConnection(Db.Path(), "UTF8");
    Notes->SetConnection(Connection.get());
    Notes->Open();
    Notes->Insert();
    Notes->FieldByName("ID")->SetAsInteger(1);
    Notes->FieldByName("NAME")->SetAsString("one");
    Notes->FieldByName("NOTE")->SetAsString("");
    Notes->Post();
    std::string Result = "note " + Db.QueryValue("SELECT NOTE FROM NOTES").value_or("null");
    Notes->Insert();
    Notes->FieldByName("ID")->SetAsInteger(2);
    try {
        Notes->Post();
        Result += ", name " + Db.QueryValue("SELECT NAME FROM NOTES WHERE ID = 2").value_or("");
    } catch (const EDatabaseError& E) {
        Notes->Cancel();
        Result += ", " + E.Message();
    }
    Result += Notes->FieldByName("LONGER")->ReadOnly() ? ", read-only" : ", writable";
    Notes->Close();
    Notes->SetConnection(nullptr);
    return Result;
}

// FIBPlus stores an empty text as NULL with poEmptyStrToNull, marks NOT NULL fields
// required with poSetRequiredFields and computed ones read-only with poSetReadOnlyFields;
// the converted dataset does the same, with the options in a set or one by one.
TEST(ConvertedOptionsTest, ConvertedFibOptionsStoreWhatTheOriginalStored) {
    test::EmbeddedDatabase Db("converted.fdb");
    Db.Execute("CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT NULL, "
               "NOTE VARCHAR(20), LONGER COMPUTED BY (NAME || '!'))");
    Db.Execute("CREATE TRIGGER NOTES_NAME FOR NOTES BEFORE INSERT AS BEGIN "
               "IF (NEW.NAME IS NULL) THEN NEW.NAME = 'by trigger'; END");
    struct TCase {
        const char* Options;
        const char* Expected;
    };
    const TCase Cases[] = {
        {"  Options = [poEmptyStrToNull, poSetRequiredFields, poSetReadOnlyFields]\r\n",
         "note null, Field 'NAME' must have a value, read-only"},
        {"  poEmptyStrToNull = True\r\n  poSetRequiredFields = False\r\n"
         "  poSetReadOnlyFields = False\r\n",
         "note null, name by trigger, writable"},
        {"  poEmptyStrToNull = False\r\n", "note , Field 'NAME' must have a value, read-only"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Options);
        EXPECT_EQ(RunConverted(Db, Converted(C.Options)), C.Expected);
    }
}

} // namespace
} // namespace zemfa
