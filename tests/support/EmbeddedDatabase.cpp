/*
 * Ties the life of a database file to an object; a failed drop is reported and not thrown, since
 * an exception leaving a destructor ends the program.
 */
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <exception>

namespace zemfa::test {

EmbeddedDatabase::EmbeddedDatabase(const std::string& Name, int PageSize, Linger Keep)
    : FPath(FDir.File(Name)) {
    CreateDatabase(FPath, Login(), PageSize, Keep);
}

EmbeddedDatabase::~EmbeddedDatabase() {
    try {
        DropDatabase(FPath, Login());
    } catch (const std::exception& E) {
        ADD_FAILURE() << "cannot drop the test database " << FPath << ": " << E.what();
    }
}

} // namespace zemfa::test
