// ctest-labels: embedded
// The server accepts every SELECT that the clause functions produce in the lexer's
// tests: each is prepared (SET PLANONLY) by isql-fb on an embedded database.
#include "ParserClauseCases.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace zemfa {
namespace {

constexpr const char* IsqlPath = "/usr/bin/isql-fb";

struct TIsqlResult {
    int ExitCode = -1;
    std::string Output;
};

// Runs isql-fb on Script against Database; arguments go to the program as they are,
// never through a shell.
TIsqlResult RunIsql(const test::EmbeddedDatabase& Database, const std::string& Script) {
    const std::string ScriptPath = Database.Dir().File("script.sql");
    const std::string OutputPath = Database.Dir().File("output.txt");
    std::ofstream(ScriptPath, std::ios::binary) << Script;

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&Actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> Args{IsqlPath,   "-q",   "-b", "-user",    "SYSDBA",
                                  "-charset", "UTF8", "-i", ScriptPath, Database.Path()};
    std::vector<char*> Argv;
    for (std::string& Arg : Args)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);

    TIsqlResult Result;
    pid_t Child = 0;
    const int Error = posix_spawn(&Child, IsqlPath, &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0) {
        Result.Output = std::string("cannot start ") + IsqlPath + ": " + strerror(Error);
        return Result;
    }
    int Status = 0;
    while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    std::ifstream Output(OutputPath, std::ios::binary);
    std::ostringstream Text;
    Text << Output.rdbuf();
    Result.Output = Text.str();
    return Result;
}

// A statement for isql: on its own line, closed by a terminator on the next one so
// that a trailing line comment cannot swallow it.
std::string Statement(std::string SQL, const std::string& Macro) {
    if (!Macro.empty())
        for (size_t At = SQL.find(Macro); At != std::string::npos; At = SQL.find(Macro, At))
            SQL.erase(At, Macro.size());
    const size_t Last = SQL.find_last_not_of(" \t\r\n");
    const bool Terminated = Last != std::string::npos && SQL[Last] == ';';
    return SQL + (Terminated ? "\n" : "\n;\n");
}

class ClauseFunctionsOnServer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access(IsqlPath, X_OK), 0) << IsqlPath << " is missing (firebird3.0-utils)";
        for (const char* Table : test::ClauseCaseTables)
            Database.Execute(Table);
    }

    // isql-fb checks the clauses on it.
    test::EmbeddedDatabase Database{"clauses.fdb", 8192, test::Linger::None};
};

TEST_F(ClauseFunctionsOnServer, AcceptsEveryProducedSelect) {
    std::string Script = "SET PLANONLY ON;\n";
    for (const test::TClauseCase& Case : test::ClauseCases()) {
        // The input first, so that a case cannot pass on SQL that was never valid.
        Script += "-- " + std::string(Case.Name) + "\n";
        if (Case.ValidInput) Script += Statement(Case.SQL, Case.Macro);
        Script += Statement(test::RunClauseCase(Case), Case.Macro);
    }
    const TIsqlResult Result = RunIsql(Database, Script);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Output << "\n---- script ----\n" << Script;
    EXPECT_EQ(Result.Output.find("Statement failed"), std::string::npos) << Result.Output;
    EXPECT_NE(Result.Output.find("PLAN"), std::string::npos) << Result.Output;
}

// A clause added to SQL that ends in a line comment filters and sorts for real.
TEST_F(ClauseFunctionsOnServer, AddedClausesTakeEffectBeforeATrailingComment) {
    Database.Execute("INSERT INTO T1 (A) VALUES (1)");
    Database.Execute("INSERT INTO T1 (A) VALUES (2)");
    const TSQLParserClass Jex = TJexParser::Class();
    const String SQL = "SELECT A FROM T1-- note";
    ASSERT_EQ(Database.QueryValue(SQL), "1");
    EXPECT_EQ(Database.QueryValue(_SetWhere(SQL, "A = 2", Jex, true)), "2");
    EXPECT_EQ(Database.QueryValue(_SetWhere(SQL, "A = 2", Jex, false)), "2");
    EXPECT_EQ(Database.QueryValue(_SetOrderBy(SQL, "A DESC", Jex)), "2");
}

// The check would catch a broken statement.
TEST_F(ClauseFunctionsOnServer, ReportsARejectedSelect) {
    const TIsqlResult Result =
        RunIsql(Database, "SET PLANONLY ON;\nSELECT * FROM T1 WHERE (A = 1) AND (B = 2;\n");
    EXPECT_NE(Result.ExitCode, 0);
    EXPECT_NE(Result.Output.find("Statement failed"), std::string::npos) << Result.Output;
}

} // namespace
} // namespace zemfa
