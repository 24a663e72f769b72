// A commit the database refuses because another program is reading it: the
// transaction says so, takes its changes back and leaves nothing locked,
// and an editing operation leaves the store and the document's memory as
// they were.
#include <functional>
#include <string>

#include "SystemDocSnapshot.h"
#include "config/StoreTransaction.h"
#include "platform/db/Database.h"

namespace config_test {
namespace {

using platform::db::Database;

// How long a write waits for the reader's lock: short, since the reader
// holds it for the whole attempt.
constexpr int kBusyMilliseconds = 20;

// Another program reading the database: a transaction of its own, begun with
// a read, holds a shared lock until Release. A writer may take its reserved
// lock meanwhile, but no commit can complete.
class ReadingConnection {
public:
    explicit ReadingConnection(const std::filesystem::path& file) : m_Database(file, Database::OpenMode::ReadOnly)
    {
        m_Database.Execute("BEGIN; SELECT count(*) FROM CFGWARDLINE;");
    }
    ~ReadingConnection() { Release(); }
    void Release()
    {
        if (m_Database.InTransaction())
            m_Database.Execute("ROLLBACK");
    }

private:
    Database m_Database;
};

CCfgNet Network(const std::string& name)
{
    CCfgNet network;
    network.SetName(name);
    network.SetDescription("added while another program reads");
    return network;
}

class StoreCommitTest : public StoreFileTest {
protected:
    void SetUp() override
    {
        StoreFileTest::SetUp();
        m_Store = OpenStore();
        m_Store->SetBusyTimeout(kBusyMilliseconds);
    }
    // True when another connection can take the write lock at once, as it
    // can only when this store holds no transaction open.
    bool Writable() { return Sqlite(m_File, "BEGIN IMMEDIATE; ROLLBACK;").status == 0; }

    std::unique_ptr<CConfig> m_Store;
};

TEST_F(StoreCommitTest, ACommitRefusedByAReaderFailsTakesEverythingBackAndReleasesTheFile)
{
    const std::string before = Dump(m_File);
    {
        ReadingConnection reader(m_File);
        StoreTransaction transaction(*m_Store);
        ASSERT_TRUE(transaction.IsOpen()) << m_Store->GetErrorText();
        ASSERT_TRUE(m_Store->SaveNetwork(Network("LAN"))) << m_Store->GetErrorText();
        EXPECT_FALSE(transaction.Commit());
        EXPECT_NE(m_Store->GetErrorText().find("locked"), std::string::npos);
        reader.Release();
        EXPECT_TRUE(Writable());
    }
    EXPECT_EQ(Dump(m_File), before);

    // The store works on: the next transaction commits.
    StoreTransaction again(*m_Store);
    ASSERT_TRUE(again.IsOpen()) << m_Store->GetErrorText();
    ASSERT_TRUE(m_Store->SaveNetwork(Network("WAN")));
    EXPECT_TRUE(again.Commit()) << m_Store->GetErrorText();
    EXPECT_EQ(Sqlite(m_File, "SELECT NETWORKNAME FROM CFGNETWORK;").output, "WAN\n");
}

TEST_F(StoreCommitTest, BothStepsOfARefusedCommitAreTakenBackAndTheFirstIsBlamed)
{
    const std::string before = Dump(m_File);
    ReadingConnection reader(m_File);
    const char* failed = StoreInOneTransaction(
        *m_Store, "first", [&] { return m_Store->SaveNetwork(Network("LAN")); }, "second",
        [&] { return m_Store->SaveNetwork(Network("WAN")); });
    EXPECT_STREQ(failed, "first");
    reader.Release();
    EXPECT_TRUE(Writable());
    EXPECT_EQ(Dump(m_File), before);
}

// ---- Editing operations of the document --------------------------------------

struct CommitCase {
    const char* name;
    std::function<bool(CWardlineSystemDoc&)> run;
    const char* tag;
};

void PrintTo(const CommitCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedCommitTest : public SystemDocTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(RefusedCommitTest, LeavesStoreAndMemoryAsTheyWereAndSaysWhy)
{
    Sql("INSERT INTO CFGNETWORK (NETWORKNAME, Description) VALUES ('Net1', 'first');"
        "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Quiet');");
    // The document's store waits its usual two seconds for the reader
    // before the commit gives up.
    ASSERT_TRUE(Load());
    const std::string store = Dump(DatabaseFile());
    const std::string memory = MemorySnapshot(*m_Doc, *m_Fakes);
    Messages().Clear();

    ReadingConnection reader(DatabaseFile());
    EXPECT_FALSE(GetParam().run(*m_Doc));
    reader.Release();

    EXPECT_EQ(Sqlite(DatabaseFile(), "BEGIN IMMEDIATE; ROLLBACK;").status, 0) << "the document holds the file";
    EXPECT_EQ(Dump(DatabaseFile()), store);
    EXPECT_EQ(MemorySnapshot(*m_Doc, *m_Fakes), memory);
    EXPECT_EQ(Messages().m_DatabaseErrorTags, std::vector<std::string>{GetParam().tag});
    ASSERT_EQ(Messages().m_Texts.size(), 1u);
    EXPECT_NE(Messages().m_Texts[0].find("locked"), std::string::npos) << Messages().m_Texts[0];
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RefusedCommitTest,
    ::testing::Values(
        CommitCase{"CreateLogGroup", [](CWardlineSystemDoc& doc) { return doc.CreateLogGroup("Ops") != nullptr; },
                   "CreateLogGroup"},
        CommitCase{"CreateNetwork",
                   [](CWardlineSystemDoc& doc) { return doc.CreateNewNetworkQuiet("Net2") != nullptr; },
                   "CreateNewNetworkQuiet"}),
    [](const ::testing::TestParamInfo<CommitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace config_test
