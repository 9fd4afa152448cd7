/*
 * Maps the keywords of a connection string to the property ids under which their values are set;
 * the base class does the parsing and composing with this table.
 */
#include "components/JexConnectionString.h"

#include "clientapi/JexProps.h"

namespace zemfa {

// The table is built on the first call and returned by reference, so it stays valid for later
// callers. User name, password, server and auto commit have no case in
// TJexConnectionParameters::SetProp, which passes those ids to its base class.
const std::vector<TConnectionStringKeyword>& TJexConnectionStringBuilder::Keywords() const {
    // Password and pass phrase are read from a text but never composed into one.
    static const std::vector<TConnectionStringKeyword> Table = {
        {"User ID", pidUsername},
        {"Password", pidPassword, true},
        {"Server", pidServer},
        {"Database", pidDatabase},
        {"Port", pidPort, false, true},
        {"Protocol", pidProtocol},
        {"IP Version", pidIPVersion},
        {"Charset", pidCharset},
        {"Role", pidRole},
        {"SQL Dialect", pidSQLDialect},
        {"Use Unicode", pidUseUnicode},
        {"Client Library", pidClientLibrary},
        {"Wire Compression", pidWireCompression},
        {"Enable TimeStampTZ", pidEnableJexTimeStampTZ},
        {"Auto Commit", pidAutoCommit},
        {"SSL Enabled", pidSSLEnabled},
        {"SSL Server Public File", pidServerPublicFile},
        {"SSL Server Public Path", pidServerPublicPath},
        {"SSL Client Cert File", pidClientCertFile},
        {"SSL Client Pass Phrase File", pidClientPassPhraseFile},
        {"SSL Client Pass Phrase", pidClientPassPhrase, true},
    };
    return Table;
}

} // namespace zemfa
