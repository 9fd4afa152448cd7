// Components over an embedded test database: the embedded engine checks no password,
// and SYSDBA owns the database.
#pragma once

#include "components/JexConnection.h"
#include "components/JexDataSet.h"

namespace zemfa::test {

inline TComponentPtr<TJexConnection> EmbeddedConnection(const String& Path,
                                                        const String& Charset = String()) {
    auto Connection = MakeComponent<TJexConnection>();
    Connection->SetDatabase(Path);
    Connection->SetUsername("SYSDBA");
    if (!Charset.empty()) Connection->Options().SetCharset(Charset);
    return Connection;
}

inline TComponentPtr<TJexQuery> QueryOn(TJexConnection& Connection) {
    auto Query = MakeComponent<TJexQuery>();
    Query->SetConnection(&Connection);
    return Query;
}

// The ID of each record the dataset shows, in its order, joined by commas.
inline String Ids(TDataSet& DataSet) {
    String Result;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
        Result += (Result.empty() ? "" : ",") + DataSet.FieldByName("ID")->AsString();
    return Result;
}

} // namespace zemfa::test
