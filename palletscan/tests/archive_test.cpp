// The archive step: the judgement of each frame, the failure-streak thinning, the counters, the
// folder rotation and the set's header file.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "archive_rules.h"
#include "palletscan/point_set_locator.h"
#include "palletscan/rotating_folder.h"
#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;
using qzpl_test::readFile;
using qzpl_test::writeFile;

namespace fs = std::filesystem;

namespace {

// The archive counter, which only the locator classes may touch.
struct Counters : PalletLocator {
    using PalletLocator::save_idx_;
};

// Sets both process-wide counters for a test and puts them back afterwards, so that other
// tests keep counting from where they were.
class CountersAt {
public:
    CountersAt(unsigned int frameIndex, unsigned int slots)
        : frame_(PalletLocator::total_idx_.load()), slots_(Counters::save_idx_.load())
    {
        PalletLocator::total_idx_ = frameIndex;
        Counters::save_idx_ = slots;
    }
    ~CountersAt()
    {
        PalletLocator::total_idx_ = frame_;
        Counters::save_idx_ = slots_;
    }

private:
    unsigned int frame_, slots_;
};

// A frame index that is a multiple of every thinning interval and of the rate report's 60.
constexpr unsigned int kBase = 1200000000u;

PalletLocator::Pallet_Pose pose(float x, float height, float yaw, float z = 2000.f)
{
    PalletLocator::Pallet_Pose p;
    p.x = x;
    p.height = height;
    p.yaw = yaw;
    p.z = z;
    return p;
}

}  // namespace

TEST(ArchiveRules, KindOfFrame)
{
    using qzpl::ArchiveKind;
    struct Case {
        const char* name;
        unsigned int frameIndex;
        int lastStatus;
        PalletLocator::Pallet_Pose last;
        int status;
        PalletLocator::Pallet_Pose now;
        ArchiveKind kind;
    };
    const unsigned int later = qzpl::kFirstFrameIndex + 7;
    const Case cases[] = {
        {"first index, whatever the outcome", qzpl::kFirstFrameIndex, 0, pose(0, 0, 0), 0, pose(0, 0, 0), ArchiveKind::FirstFrame},
        {"x moved exactly 50 mm", later, 0, pose(0, 300, 10), 0, pose(50, 300, 10), ArchiveKind::Unchanged},
        {"x moved 50.5 mm", later, 0, pose(0, 300, 10), 0, pose(50.5f, 300, 10), ArchiveKind::PoseChanged},
        {"height moved 50.5 mm", later, 0, pose(0, 300, 10), 0, pose(0, 249.5f, 10), ArchiveKind::PoseChanged},
        {"yaw 10.0 to 11.6 degrees", later, 0, pose(0, 300, 10.f), 0, pose(0, 300, 11.6f), ArchiveKind::PoseChanged},
        {"yaw 10.0 to 11.5 degrees", later, 0, pose(0, 300, 10.f), 0, pose(0, 300, 11.5f), ArchiveKind::Unchanged},
        {"only the distance moved", later, 0, pose(0, 300, 10, 2000), 0, pose(0, 300, 10, 1500), ArchiveKind::Unchanged},
        {"found, then failed", later, 0, pose(0, 0, 0), -5, pose(0, 0, 0), ArchiveKind::Lost},
        {"the constructor's frame after a run", later, 0, pose(0, 0, 0), -100, pose(0, 0, 0), ArchiveKind::Lost},
        {"failed, then found far away", later, -2, pose(0, 0, 0), 0, pose(900, 0, 30), ArchiveKind::Regained},
        {"failed, then found unchanged", later, -2, pose(0, 0, 0), 0, pose(0, 0, 0), ArchiveKind::Regained},
        {"failed twice", later, -2, pose(0, 0, 0), -20, pose(0, 0, 0), ArchiveKind::StillFailing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qzpl::archiveKind(c.frameIndex, c.lastStatus, c.last, c.status, c.now), c.kind) << c.name;
}

TEST(ArchiveRules, FailureStreakInterval)
{
    const std::pair<int, unsigned int> cases[] = {{1, 1},       {6, 1},       {7, 4},        {24, 4},
                                                  {25, 24},     {240, 24},    {241, 240},    {1200, 240},
                                                  {1201, 1200}, {12000, 1200}, {12001, 12000}, {2000000000, 12000}};
    for (const auto& [streak, interval] : cases)
        EXPECT_EQ(qzpl::failureInterval(streak), interval) << "streak " << streak;
}

// create_rotating_folder with a keep count, on a folder tree laid out before the call.
class RotatingFolder : public ::testing::Test {
protected:
    qzpl_test::InScratchDir dir_;
};

TEST_F(RotatingFolder, NoFolderYetMakesOneSilently)
{
    create_rotating_folder("pngs", 1);
    EXPECT_TRUE(fs::is_directory("pngs"));
    EXPECT_FALSE(fs::exists("pngs_1"));
    EXPECT_EQ(qzpl_test::loggedLines().size(), 0u) << logDump();
}

TEST_F(RotatingFolder, CurrentSetReplacesTheOlderGeneration)
{
    fs::create_directories("pngs_1/deep/deeper");
    writeFile("pngs_1/deep/deeper/old.txt", "old");
    fs::create_directory("pngs");
    writeFile("pngs/current.txt", "current");

    create_rotating_folder("pngs", 1);
    EXPECT_TRUE(fs::is_directory("pngs"));
    EXPECT_TRUE(fs::is_empty("pngs"));
    EXPECT_EQ(readFile("pngs_1/current.txt"), "current");
    EXPECT_FALSE(fs::exists("pngs_1/deep"));
    EXPECT_EQ(countLogged(qzpl::kInfo, "rename pngs -> pngs_1"), 1) << logDump();
}

TEST_F(RotatingFolder, GenerationsShiftByOne)
{
    for (const char* name : {"pngs", "pngs_1", "pngs_2"}) {
        fs::create_directory(name);
        writeFile(fs::path(name) / "mark", name);
    }
    create_rotating_folder("pngs", 2);
    EXPECT_TRUE(fs::is_empty("pngs"));
    EXPECT_EQ(readFile("pngs_1/mark"), "pngs");
    EXPECT_EQ(readFile("pngs_2/mark"), "pngs_1");
    EXPECT_FALSE(fs::exists("pngs_3"));
    EXPECT_EQ(countLogged(qzpl::kInfo, "rename pngs_1 -> pngs_2"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "rename pngs -> pngs_1"), 1) << logDump();
}

TEST_F(RotatingFolder, NoKeepOnlyEnsuresTheFolder)
{
    fs::create_directory("pngs");
    writeFile("pngs/kept", "kept");
    create_rotating_folder("pngs", 0);
    EXPECT_EQ(readFile("pngs/kept"), "kept");
    EXPECT_EQ(countLogged(qzpl::kInfo, "pngs existed!"), 1) << logDump();

    // A plain file of that name gives way to the folder.
    writeFile("other", "file");
    create_rotating_folder("other", -3);
    EXPECT_TRUE(fs::is_directory("other"));
}

TEST_F(RotatingFolder, MissingParentsAreMade)
{
    create_rotating_folder("a/b/pngs", 1);
    EXPECT_TRUE(fs::is_directory("a/b/pngs"));
}

// The archive step as the constructor and every run take it.
class Archive : public ::testing::Test {
protected:
    qzpl_test::InScratchDir dir_;
};

TEST_F(Archive, FirstFrameOfTheProcessStartsASet)
{
    fs::create_directory("pngs");
    writeFile("pngs/previous-set.txt", "x");
    const CountersAt fresh(qzpl::kFirstFrameIndex, 0);
    PointSetLocator locator;
    EXPECT_EQ(countLogged(qzpl::kWarning, "Index: 1000000000. save_idx_=0, interval=1"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "Create a new File!!!  save_idx_=0"), 1) << logDump();
    EXPECT_EQ(readFile("pngs_1/previous-set.txt"), "x");
    const std::string header = readFile("pngs/CLIENT_none.txt");
    EXPECT_EQ(header.rfind("none\n//////\nstart index: 1000000000\n{\n  \"R\": [", 0), 0u) << header;
    EXPECT_EQ(Counters::save_idx_, 1u);
    EXPECT_EQ(PalletLocator::total_idx_, qzpl::kFirstFrameIndex + 1);
}

TEST_F(Archive, LaterLocatorArchivesWithoutANewSet)
{
    const CountersAt later(kBase + 100, 3);
    PointSetLocator locator;
    EXPECT_EQ(countLogged(qzpl::kWarning, "Index: 1200000100. save_idx_=3, interval=1"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "Create a new File!!!"), 0) << logDump();
    EXPECT_FALSE(fs::exists("pngs"));
    EXPECT_EQ(Counters::save_idx_, 4u);
}

// Frames without input fail one after another: the first six are archived, then only those
// whose frame index is a multiple of 4, then of 24.
TEST_F(Archive, FailureStreakIsThinnedOut)
{
    const CountersAt counters(kBase + 1000, 7);
    PointSetLocator locator;  // frame 1000: kind 3, archived
    std::vector<unsigned int> archived;
    for (int run = 0; run < 40; ++run) {
        qzpl_test::clearLog();
        const unsigned int index = PalletLocator::total_idx_;
        locator.run();
        if (countLogged(qzpl::kWarning, "Index: ") == 1)
            archived.push_back(index - kBase);
    }
    // The constructor's frame was the streak's first; the runs are its frames 2 to 41.
    const std::vector<unsigned int> expected = {1001, 1002, 1003, 1004, 1005, 1008, 1012, 1016, 1020, 1032};
    EXPECT_EQ(archived, expected);
    EXPECT_EQ(Counters::save_idx_, 7u + 1u + expected.size());
}

TEST_F(Archive, FiveHundredthSlotStartsTheNextSet)
{
    const CountersAt counters(kBase + 2001, 498);
    PointSetLocator locator;  // slot 499; frame 2001
    locator.run();            // slot 500: the next archived frame starts a set
    EXPECT_EQ(countLogged(qzpl::kInfo, "Create a new File!!!"), 0) << logDump();
    EXPECT_EQ(Counters::save_idx_, 500u);
    locator.run();
    EXPECT_EQ(countLogged(qzpl::kInfo, "Create a new File!!!  save_idx_=500"), 1) << logDump();
    EXPECT_NE(readFile("pngs/CLIENT_none.txt").find("start index: 1200002003\n"), std::string::npos);
    locator.run();
    EXPECT_EQ(countLogged(qzpl::kInfo, "Create a new File!!!"), 1) << logDump();
}

TEST_F(Archive, FourHundredthSlotIsNoSetBoundary)
{
    const CountersAt counters(kBase + 3001, 398);
    PointSetLocator locator;
    locator.run();
    locator.run();
    EXPECT_EQ(Counters::save_idx_, 401u);
    EXPECT_EQ(countLogged(qzpl::kInfo, "Create a new File!!!"), 0) << logDump();
}

// The client name comes from outside: it names the header file only in a safe form, inside
// the archive folder, while the header's first line keeps it as given.
TEST_F(Archive, ClientNameStaysInsideTheArchiveFolder)
{
    fs::create_directories("work/deeper");
    fs::current_path("work/deeper");
    const CountersAt counters(kBase + 4001, 5);
    PointSetLocator locator;
    locator.updatePara(R"({"x-client":"../../escaped"})");
    Counters::save_idx_ = 0;
    locator.run();
    EXPECT_EQ(readFile("pngs/CLIENT__._.._escaped.txt").rfind("../../escaped\n//////\n", 0), 0u);
    EXPECT_FALSE(fs::exists(dir_.path() / "CLIENT_escaped.txt"));
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
        files += entry.path().filename().string().rfind("CLIENT_", 0) == 0;
    EXPECT_EQ(files, 1u);
    fs::current_path(dir_.path());
}

TEST_F(Archive, LongClientNameIsCutInTheNameAndTheParameterText)
{
    const CountersAt counters(kBase + 5001, 5);
    PointSetLocator locator;
    const std::string client(2000, 'c');
    locator.updatePara(("{\"x-client\":\"" + client + "\"}").c_str());
    Counters::save_idx_ = 0;
    locator.run();
    const std::string header = readFile("pngs/CLIENT_" + std::string(64, 'c') + ".txt");
    const std::string start = client + "\n//////\nstart index: 1200005002\n";
    ASSERT_EQ(header.rfind(start, 0), 0u) << header.substr(0, 100);
    // The parameter text is what fits into the locator's 1024-char buffer.
    EXPECT_EQ(header.size() - start.size(), 1023u + 1u);
}
