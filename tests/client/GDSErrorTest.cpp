// ctest-labels: embedded
// A failed call of the real client through the bound entry points, turned into texts.
#include "client/JexCall.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace zemfa;

namespace {

TEST(GDSError, AttachToAMissingFileGivesTheServersMessages) {
    test::TempDir Folder;
    const std::string Path = Folder.File("missing.fdb");
    TGDS* GDS = GDSList.GetGDS("");
    // A database parameter block with the user name only: no password for the embedded engine.
    const std::string User = "SYSDBA";
    std::string Dpb{char(1), char(28), char(User.size())};
    Dpb += User;
    ISC_STATUS_ARRAY Status = {};
    isc_db_handle Handle = 0;
    const ISC_STATUS Result = GDS->isc_attach_database(Status, 0, Path.c_str(), &Handle,
                                                       static_cast<short>(Dpb.size()), Dpb.data());
    ASSERT_NE(Result, 0);
    EXPECT_EQ(Handle, 0u);

    const int32_t SqlCode = GDS->isc_sqlcode(Status);
    int32_t ErrorNumber = 0;
    std::string Messages, SqlText;
    const ISC_STATUS* Vector = Status;
    GDS->GetIBError(SqlCode, true, ErrorNumber, Vector, Messages, SqlText);
    EXPECT_EQ(Vector, Status);
    EXPECT_EQ(ErrorNumber, 335544344);
    EXPECT_EQ(SqlCode, -902);
    // The I/O error names the file; the operating system's reason follows on its own line.
    EXPECT_NE(Messages.find("I/O error during \"open\" operation for file"), std::string::npos)
        << Messages;
    EXPECT_NE(Messages.find(Path), std::string::npos) << Messages;
    EXPECT_NE(Messages.find('\r'), std::string::npos) << Messages;
    EXPECT_FALSE(SqlText.empty());
    GDSList.Clear();
}

} // namespace
