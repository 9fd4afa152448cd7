// Every property the dataset components publish, by name and in published order, exists
// on its class and starts with its published default. C++ has no published-property
// metadata: each class's list is a table of checks here, and the metadata table that the
// form tools read (JexClassInfo) must name the same properties. Properties other work is
// still adding stand in a block of their own, checked only once the class has them.
#include "components/JexClassInfo.h"
#include "components/JexDataSet.h"
#include "components/JexMetaData.h"
#include "components/JexStoredProc.h"
#include "components/JexTable.h"
#include "components/JexUpdateSQL.h"
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <type_traits>
#include <vector>

namespace zemfa {
namespace {

// A property's value, read through its getter or, for an event kept as a public
// member, the member itself.
#define ZEMFA_READ(D, Name)                                                                        \
    [&]() -> decltype(auto) {                                                                      \
        if constexpr (requires { D.Name(); })                                                      \
            return D.Name();                                                                       \
        else                                                                                       \
            return (D.Name);                                                                       \
    }()

// The check of one published property of T: false when T does not have it.
template <class T> struct TPublished {
    const char* Name;
    std::function<bool(T&)> Check;
};

// What "empty" means for the kinds of published values: false, zero or the enumeration's
// first value, no text, no component, no handler, no items.
template <class V> void ExpectEmpty(const V& Value, const char* Name) {
    using U = std::remove_cvref_t<V>;
    if constexpr (std::is_same_v<U, bool>)
        EXPECT_FALSE(Value) << Name;
    else if constexpr (std::is_pointer_v<U>)
        EXPECT_EQ(Value, nullptr) << Name;
    else if constexpr (std::is_arithmetic_v<U> || std::is_enum_v<U>)
        EXPECT_EQ(Value, U{}) << Name;
    else if constexpr (requires { Value.empty(); })
        EXPECT_TRUE(Value.empty()) << Name;
    else if constexpr (requires { Value.Count(); })
        EXPECT_EQ(Value.Count(), 0) << Name;
    else if constexpr (requires { static_cast<bool>(Value); })
        EXPECT_FALSE(static_cast<bool>(Value)) << Name;
    else if constexpr (requires { Value == U{}; })
        EXPECT_TRUE(Value == U{}) << Name;
    else
        ADD_FAILURE() << Name << ": no way to tell its default";
}

// A property that must exist: the table does not compile without it.
#define ZEMFA_PUBLISHED(Name, Expectation)                                                         \
    {                                                                                              \
#Name, [](auto& D) {                                                                       \
            [[maybe_unused]] const char* Property = #Name;                                         \
            [[maybe_unused]] const auto& Value = ZEMFA_READ(D, Name);                              \
            Expectation;                                                                           \
            return true;                                                                           \
        }       \
    }
// A property still being added: checked once the class has it.
#define ZEMFA_PENDING(Name, Expectation)                                                           \
    {                                                                                              \
#Name, [](auto& D) {                                                                       \
            if constexpr (requires { D.Name(); } || requires { D.Name; }) {                        \
                [[maybe_unused]] const char* Property = #Name;                                     \
                [[maybe_unused]] const auto& Value = ZEMFA_READ(D, Name);                          \
                Expectation;                                                                       \
                return true;                                                                       \
            } else {                                                                               \
                return false;                                                                      \
            }                                                                                      \
        }       \
    }
// Expectations on Value, the property's value.
#define ZEMFA_EMPTY ExpectEmpty(Value, Property)
#define ZEMFA_IS(Expected) EXPECT_EQ(Value, Expected) << Property
// A value of the property's own enumeration, named without knowing its type.
#define ZEMFA_ENUM(Enumerator)                                                                     \
    EXPECT_EQ(Value, std::remove_cvref_t<decltype(Value)>::Enumerator) << Property
// An object property: the object exists (its own properties have their own defaults).
#define ZEMFA_OBJECT EXPECT_NE(&Value, nullptr) << Property

// The events every dataset publishes, by the class library's order; the ones the
// metadata component leaves out are in the editing block.
#define ZEMFA_OPEN_CLOSE_EVENTS                                                                    \
    ZEMFA_PUBLISHED(BeforeOpen, ZEMFA_EMPTY), ZEMFA_PUBLISHED(AfterOpen, ZEMFA_EMPTY),             \
        ZEMFA_PUBLISHED(BeforeClose, ZEMFA_EMPTY), ZEMFA_PUBLISHED(AfterClose, ZEMFA_EMPTY)
#define ZEMFA_EDIT_EVENTS                                                                          \
    ZEMFA_PUBLISHED(BeforeInsert, ZEMFA_EMPTY), ZEMFA_PUBLISHED(AfterInsert, ZEMFA_EMPTY),         \
        ZEMFA_PUBLISHED(BeforeEdit, ZEMFA_EMPTY), ZEMFA_PUBLISHED(AfterEdit, ZEMFA_EMPTY),         \
        ZEMFA_PUBLISHED(BeforePost, ZEMFA_EMPTY), ZEMFA_PUBLISHED(AfterPost, ZEMFA_EMPTY),         \
        ZEMFA_PUBLISHED(BeforeCancel, ZEMFA_EMPTY), ZEMFA_PUBLISHED(AfterCancel, ZEMFA_EMPTY),     \
        ZEMFA_PUBLISHED(BeforeDelete, ZEMFA_EMPTY), ZEMFA_PUBLISHED(AfterDelete, ZEMFA_EMPTY)
#define ZEMFA_SCROLL_EVENTS                                                                        \
    ZEMFA_PUBLISHED(BeforeScroll, ZEMFA_EMPTY), ZEMFA_PUBLISHED(AfterScroll, ZEMFA_EMPTY)

// Of a query, a table and a procedure alike, in their published order; each list adds
// its own around them.
template <class T> std::vector<TPublished<T>> DataSetEvents() {
    return {ZEMFA_OPEN_CLOSE_EVENTS, ZEMFA_EDIT_EVENTS, ZEMFA_SCROLL_EVENTS,
            ZEMFA_PUBLISHED(OnNewRecord, ZEMFA_EMPTY)};
}

// ---- The published lists, in published order ----

std::vector<TPublished<TJexQuery>> QueryProperties() {
    using T = TJexQuery;
    std::vector<TPublished<T>> List = {
        ZEMFA_PUBLISHED(UpdatingTable, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(KeyFields, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(KeyGenerator, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(GeneratorMode, ZEMFA_IS(gmPost)),
        ZEMFA_PUBLISHED(GeneratorStep, ZEMFA_IS(1)),
        ZEMFA_PUBLISHED(SQLInsert, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(SQLDelete, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(SQLUpdate, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(SQLRecCount, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(LocalUpdate, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Encryption, EXPECT_TRUE(Value.FieldList().empty())),
        ZEMFA_PUBLISHED(Connection, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(ParamCheck, ZEMFA_IS(true)),
        ZEMFA_PUBLISHED(Transaction, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(SQL, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Debug, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Macros, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Params, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(FetchRows, ZEMFA_IS(25)),
        ZEMFA_PUBLISHED(FetchAll, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(ReadOnly, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(UniDirectional, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(CachedUpdates, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(AutoCommit, ZEMFA_IS(true)),
        ZEMFA_PUBLISHED(Options, ZEMFA_OBJECT),
        ZEMFA_PUBLISHED(BeforeExecute, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(AfterExecute, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(OnUpdateError, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(OnUpdateRecord, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(UpdateObject, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Active, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(IndexFieldNames, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(OnGetBlobData, ZEMFA_EMPTY),
    };
    for (auto& Event : DataSetEvents<T>())
        List.push_back(std::move(Event));
    return List;
}

std::vector<TPublished<TJexStoredProc>> StoredProcProperties() {
    using T = TJexStoredProc;
    std::vector<TPublished<T>> List = {
        ZEMFA_PUBLISHED(StoredProcName, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(SQLInsert, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(SQLDelete, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(SQLUpdate, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(SQLRecCount, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(LocalUpdate, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Encryption, EXPECT_TRUE(Value.FieldList().empty())),
        ZEMFA_PUBLISHED(Connection, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Transaction, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(ParamCheck, ZEMFA_IS(true)),
        ZEMFA_PUBLISHED(SQL, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Debug, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Params, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(FetchRows, ZEMFA_IS(25)),
        ZEMFA_PUBLISHED(FetchAll, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(ReadOnly, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(UniDirectional, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(CachedUpdates, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(AutoCommit, ZEMFA_IS(true)),
        ZEMFA_PUBLISHED(Options, ZEMFA_OBJECT),
        ZEMFA_PUBLISHED(BeforeExecute, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(AfterExecute, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(OnUpdateError, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(OnUpdateRecord, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(UpdateObject, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Active, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(IndexFieldNames, ZEMFA_EMPTY),
    };
    for (auto& Event : DataSetEvents<T>())
        List.push_back(std::move(Event));
    return List;
}

// Neither SQL nor Params: the table writes its own statement.
std::vector<TPublished<TJexTable>> TableProperties() {
    using T = TJexTable;
    std::vector<TPublished<T>> List = {
        ZEMFA_PUBLISHED(TableName, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(OrderFields, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(ReadOnly, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(KeyFields, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(KeyGenerator, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(GeneratorMode, ZEMFA_IS(gmPost)),
        ZEMFA_PUBLISHED(GeneratorStep, ZEMFA_IS(1)),
        ZEMFA_PUBLISHED(LocalUpdate, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Encryption, EXPECT_TRUE(Value.FieldList().empty())),
        ZEMFA_PUBLISHED(Connection, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Transaction, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Debug, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(FetchRows, ZEMFA_IS(25)),
        ZEMFA_PUBLISHED(FetchAll, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(UniDirectional, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(CachedUpdates, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(AutoCommit, ZEMFA_IS(true)),
        ZEMFA_PUBLISHED(Options, ZEMFA_OBJECT),
        ZEMFA_PUBLISHED(OnUpdateError, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(OnUpdateRecord, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(UpdateObject, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Active, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(IndexFieldNames, ZEMFA_EMPTY),
    };
    for (auto& Event : DataSetEvents<T>())
        List.push_back(std::move(Event));
    return List;
}

std::vector<TPublished<TJexMetaData>> MetaDataProperties() {
    return {
        ZEMFA_PUBLISHED(Active, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(IndexFieldNames, ZEMFA_EMPTY),
        ZEMFA_OPEN_CLOSE_EVENTS,
        ZEMFA_SCROLL_EVENTS,
        ZEMFA_PUBLISHED(MetaDataKind, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Restrictions, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Connection, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(Transaction, ZEMFA_EMPTY),
    };
}

// The framework's statements and commands by kind, republished unchanged.
std::vector<TPublished<TJexUpdateSQL>> UpdateSQLProperties() {
    return {
        ZEMFA_PUBLISHED(InsertSQL, ZEMFA_EMPTY),    ZEMFA_PUBLISHED(ModifySQL, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(DeleteSQL, ZEMFA_EMPTY),    ZEMFA_PUBLISHED(LockSQL, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(RefreshSQL, ZEMFA_EMPTY),   ZEMFA_PUBLISHED(InsertObject, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(ModifyObject, ZEMFA_EMPTY), ZEMFA_PUBLISHED(DeleteObject, ZEMFA_EMPTY),
    };
}

// ---- Properties other work is adding ----
// Filters, master/detail and refresh, record locking, local order and views, calculated
// fields and aggregates, the update transaction and the dataset events: each is checked
// as soon as its class has it.

template <class T> std::vector<TPublished<T>> PendingDataSetProperties() {
    return {
        ZEMFA_PENDING(AggregatesActive, ZEMFA_EMPTY),
        ZEMFA_PENDING(Aggregates, ZEMFA_EMPTY),
        ZEMFA_PENDING(DMLRefresh, ZEMFA_EMPTY),
        ZEMFA_PENDING(SQLRefresh, ZEMFA_EMPTY),
        ZEMFA_PENDING(SQLLock, ZEMFA_EMPTY),
        ZEMFA_PENDING(DataTypeMap, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(SmartFetch, ZEMFA_OBJECT),
        ZEMFA_PENDING(UpdateTransaction, ZEMFA_EMPTY),
        ZEMFA_PENDING(MasterFields, ZEMFA_EMPTY),
        ZEMFA_PENDING(DetailFields, ZEMFA_EMPTY),
        ZEMFA_PENDING(MasterSource, ZEMFA_EMPTY),
        ZEMFA_PENDING(FilterSQL, ZEMFA_EMPTY),
        ZEMFA_PENDING(LockMode, ZEMFA_ENUM(lmNone)),
        ZEMFA_PENDING(RefreshOptions, ZEMFA_EMPTY),
        ZEMFA_PENDING(LocalConstraints, ZEMFA_IS(true)),
        ZEMFA_PENDING(ObjectView, ZEMFA_EMPTY),
        ZEMFA_PENDING(BeforeUpdateExecute, ZEMFA_EMPTY),
        ZEMFA_PENDING(AfterUpdateExecute, ZEMFA_EMPTY),
        ZEMFA_PENDING(AutoCalcFields, ZEMFA_IS(true)),
        ZEMFA_PENDING(Constraints, ZEMFA_EMPTY),
        ZEMFA_PUBLISHED(FieldOptions, ZEMFA_OBJECT),
        ZEMFA_PENDING(Filtered, ZEMFA_EMPTY),
        ZEMFA_PENDING(Filter, ZEMFA_EMPTY),
        ZEMFA_PENDING(FilterOptions, ZEMFA_EMPTY),
        ZEMFA_PENDING(BeforeFetch, ZEMFA_EMPTY),
        ZEMFA_PENDING(AfterFetch, ZEMFA_EMPTY),
        ZEMFA_PENDING(OnCalcFields, ZEMFA_EMPTY),
        ZEMFA_PENDING(OnDeleteError, ZEMFA_EMPTY),
        ZEMFA_PENDING(OnEditError, ZEMFA_EMPTY),
        ZEMFA_PENDING(OnFilterRecord, ZEMFA_EMPTY),
        ZEMFA_PENDING(OnPostError, ZEMFA_EMPTY),
        ZEMFA_PENDING(AfterRefresh, ZEMFA_EMPTY),
        ZEMFA_PENDING(BeforeRefresh, ZEMFA_EMPTY),
        ZEMFA_PENDING(CheckMode, ZEMFA_ENUM(cmException)),
    };
}

// What the query's list has and the others' lists leave out: a procedure publishes
// no aggregates, master/detail, FilterSQL, fetch events nor CheckMode, and a table no
// SQLRefresh or SQLLock and no update-execute events.
const std::vector<String> NotOnStoredProc = {
    "AggregatesActive", "Aggregates", "DMLRefresh",  "MasterFields", "DetailFields",
    "MasterSource",     "FilterSQL",  "BeforeFetch", "AfterFetch",   "CheckMode"};
const std::vector<String> NotOnTable = {"SQLRefresh",         "SQLLock",     "BeforeUpdateExecute",
                                        "AfterUpdateExecute", "BeforeFetch", "AfterFetch"};

template <class T> std::vector<TPublished<T>> PendingMetaDataProperties() {
    return {
        ZEMFA_PENDING(Filtered, ZEMFA_EMPTY),
        ZEMFA_PENDING(Filter, ZEMFA_EMPTY),
        ZEMFA_PENDING(FilterOptions, ZEMFA_EMPTY),
        ZEMFA_PENDING(OnFilterRecord, ZEMFA_EMPTY),
    };
}

template <class T> std::vector<TPublished<T>> PendingUpdateSQLProperties() {
    return {
        ZEMFA_PENDING(LockObject, ZEMFA_EMPTY),
        ZEMFA_PENDING(RefreshObject, ZEMFA_EMPTY),
    };
}

// Runs every check on a new component; the names of pending properties the class does
// not have yet go to Missing. A published one it lacks would not have compiled.
template <class T>
void CheckDefaults(const std::vector<TPublished<T>>& Published,
                   const std::vector<TPublished<T>>& Pending, const std::vector<String>& Skip,
                   std::vector<String>& Missing) {
    auto Component = MakeComponent<T>();
    std::vector<String> Seen;
    for (const auto& Entry : Published) {
        SCOPED_TRACE(Entry.Name);
        EXPECT_TRUE(Entry.Check(*Component));
        Seen.push_back(Entry.Name);
    }
    for (const auto& Entry : Pending) {
        if (std::find(Skip.begin(), Skip.end(), Entry.Name) != Skip.end()) continue;
        SCOPED_TRACE(Entry.Name);
        if (!Entry.Check(*Component)) Missing.push_back(Entry.Name);
        Seen.push_back(Entry.Name);
    }
    // A name listed twice is a slip in the tables.
    std::sort(Seen.begin(), Seen.end());
    EXPECT_EQ(std::adjacent_find(Seen.begin(), Seen.end()), Seen.end());
}

// Prints the pending names a class does not have yet, so that the run shows what is
// left; they fail nothing until their class has them.
void ReportMissing(const char* Class, const std::vector<String>& Missing) {
    if (Missing.empty()) return;
    String Names;
    for (const String& Name : Missing)
        Names += (Names.empty() ? "" : ", ") + Name;
    std::cout << Class << " does not publish yet: " << Names << "\n";
    ::testing::Test::RecordProperty(String(Class) + ".missing", Names);
}

TEST(JexPublishedPropertiesTest, TheQueryPublishesItsListWithItsDefaults) {
    std::vector<String> Missing;
    CheckDefaults(QueryProperties(), PendingDataSetProperties<TJexQuery>(), {}, Missing);
    ReportMissing("TJexQuery", Missing);
}

TEST(JexPublishedPropertiesTest, TheStoredProcedurePublishesItsListWithItsDefaults) {
    std::vector<String> Missing;
    CheckDefaults(StoredProcProperties(), PendingDataSetProperties<TJexStoredProc>(),
                  NotOnStoredProc, Missing);
    ReportMissing("TJexStoredProc", Missing);
}

TEST(JexPublishedPropertiesTest, TheTablePublishesItsListWithItsDefaults) {
    std::vector<String> Missing;
    CheckDefaults(TableProperties(), PendingDataSetProperties<TJexTable>(), NotOnTable, Missing);
    ReportMissing("TJexTable", Missing);
}

TEST(JexPublishedPropertiesTest, TheMetaDataAndUpdateObjectsPublishTheirListsWithTheirDefaults) {
    std::vector<String> Missing;
    CheckDefaults(MetaDataProperties(), PendingMetaDataProperties<TJexMetaData>(), {}, Missing);
    ReportMissing("TJexMetaData", Missing);
    Missing.clear();
    CheckDefaults(UpdateSQLProperties(), PendingUpdateSQLProperties<TJexUpdateSQL>(), {}, Missing);
    ReportMissing("TJexUpdateSQL", Missing);
}

// The metadata table that the form tools read names the same properties as the lists
// above (published and pending alike: the table describes what the class publishes once
// complete). Order is the table's own concern; this compares the names.
template <class T>
void ExpectTableNames(const char* Class, const std::vector<TPublished<T>>& Published,
                      const std::vector<TPublished<T>>& Pending, const std::vector<String>& Skip) {
    RegisterJexClassInfo();
    const TClassInfo* Info = FindClassInfo(Class);
    ASSERT_NE(Info, nullptr) << Class;
    std::vector<String> Listed;
    for (const auto* List : {&Published, &Pending})
        for (const auto& Entry : *List)
            if (std::find(Skip.begin(), Skip.end(), Entry.Name) == Skip.end())
                Listed.push_back(Entry.Name);
    std::vector<String> InTable;
    for (const TPublishedProp& Prop : Info->Published)
        InTable.push_back(Prop.Name);
    std::sort(Listed.begin(), Listed.end());
    std::sort(InTable.begin(), InTable.end());
    EXPECT_EQ(InTable, Listed) << Class;
}

TEST(JexPublishedPropertiesTest, TheMetadataTableNamesTheSameProperties) {
    ExpectTableNames("TJexQuery", QueryProperties(), PendingDataSetProperties<TJexQuery>(), {});
    ExpectTableNames("TJexStoredProc", StoredProcProperties(),
                     PendingDataSetProperties<TJexStoredProc>(), NotOnStoredProc);
    ExpectTableNames("TJexTable", TableProperties(), PendingDataSetProperties<TJexTable>(),
                     NotOnTable);
    ExpectTableNames("TJexMetaData", MetaDataProperties(),
                     PendingMetaDataProperties<TJexMetaData>(), {});
    ExpectTableNames("TJexUpdateSQL", UpdateSQLProperties(),
                     PendingUpdateSQLProperties<TJexUpdateSQL>(), {});
}

} // namespace
} // namespace zemfa
