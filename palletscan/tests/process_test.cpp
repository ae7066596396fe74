// The shared library as an outside application sees it: its exported symbols, and the probe
// program run in a folder of its own, inside a private mount namespace whose root is a scratch
// copy, so that "/pallet_settings.json" can be given (or be absent) without touching the
// machine's own root.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "expected_defaults.h"
#include "scratch_dir.h"

using qzpl_test::readFile;
using qzpl_test::ScratchDir;
using qzpl_test::writeFile;

namespace fs = std::filesystem;

namespace {

// Mounts a tmpfs over the scratch root, binds every entry of the real root into it (except a
// real "/pallet_settings.json" and "/userdata", the folder of the calibration image, which get
// scratch stand-ins), adds the given settings file and runs the command there.
constexpr const char* kScratchRootScript = R"SH(
set -e
root=$1; work=$2; settings=$3; shift 3
mount --make-rprivate /
mount -t tmpfs qzpl-root "$root"
for entry in /*; do
  name=${entry#/}
  case "$name" in pallet_settings.json|userdata) continue;; esac
  if [ -L "$entry" ]; then ln -s "$(readlink "$entry")" "$root/$name"
  elif [ -d "$entry" ]; then mkdir "$root/$name"; mount --rbind "$entry" "$root/$name"
  elif [ -f "$entry" ]; then : > "$root/$name"; mount --bind "$entry" "$root/$name"
  fi
done
mkdir "$root/userdata"
if [ -n "$settings" ]; then cp "$settings" "$root/pallet_settings.json"; fi
exec chroot "$root" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$work" "$@"
)SH";

// Outcome of one probe run in its private root.
struct ProbeRun {
    // Stays -1 unless the child exited normally; a run ended by a signal keeps -1.
    int exitCode = -1;
    std::string out;  // standard output and error
    std::string log;  // the library's log file
};

// Runs the probe with the commands in a fresh working folder that holds only the given files.
ProbeRun runProbe(const std::vector<std::string>& commands, const std::string& palletSettings,
                  const std::vector<std::pair<std::string, std::string>>& files = {{"logconfig.json", R"({"filename": "qzpl.log"})"}})
{
    // Recorded before the run, so the end can check that the host's own root file is unchanged.
    const bool rootHadSettings = fs::exists("/pallet_settings.json");
    // Three scratch folders: the probe's working folder, the mount point for the tmpfs root, and
    // an outside folder for the settings copy and the captured output.
    ScratchDir work("qzpl-work"), root("qzpl-root"), outside("qzpl-settings");
    for (const auto& [name, text] : files)
        writeFile(work.path() / name, text);
    std::string settingsPath;
    // An empty text passes an empty settings path, so the script copies nothing and the scratch
    // root has no settings file.
    if (!palletSettings.empty()) {
        settingsPath = (outside.path() / "pallet_settings.json").string();
        writeFile(settingsPath, palletSettings);
    }
    const std::string outPath = (outside.path() / "out.txt").string();

    // timeout ends a hung run after 120 seconds. unshare makes a mount namespace with the caller
    // mapped to root, so the script may mount and chroot. After the script come its $0, then root,
    // work and settings, then the probe and its commands.
    std::vector<std::string> args = {"/usr/bin/timeout", "120", "unshare", "--mount", "--map-root-user", "--fork",
                                     "/bin/sh", "-c", kScratchRootScript, "sh", root.path().string(),
                                     work.path().string(), settingsPath, PALLETSCAN_PROBE};
    args.insert(args.end(), commands.begin(), commands.end());
    std::vector<char*> argv;
    // args outlives execv, so these pointers stay valid; std::string::data returns a writable
    // pointer on a non-const string.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    ProbeRun run;
    const pid_t pid = ::fork();
    // In the child, output and errors both go to out.txt. If execv returns, the child exits with
    // 127 without running the parent's cleanup.
    if (pid == 0) {
        const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readFile(outPath);
    // The log is qzpl.log when the logger config names it. Otherwise it is every file under logs
    // joined together; with neither, the log is empty.
    if (fs::exists(work.path() / "qzpl.log"))
        run.log = readFile(work.path() / "qzpl.log");
    else if (fs::exists(work.path() / "logs"))
        for (const auto& entry : fs::directory_iterator(work.path() / "logs"))
            run.log += readFile(entry.path());
    // The scratch root's settings file lived on the namespace's tmpfs only.
    EXPECT_EQ(fs::exists("/pallet_settings.json"), rootHadSettings);
    return run;
}

// The text between "probe: parameters<<" and ">>" of the run's output.
std::string parameterText(const ProbeRun& run)
{
    // The first ">>\n" after the opening marker ends the text. A missing marker or end gives an
    // empty string, which fails any comparison with a non-empty expectation.
    const std::string open = "probe: parameters<<";
    const std::size_t from = run.out.find(open);
    const std::size_t to = run.out.find(">>\n", from);
    if (from == std::string::npos || to == std::string::npos)
        return {};
    return run.out.substr(from + open.size(), to - from - open.size());
}

// Number of log file lines at the level (spdlog's name) whose text starts with the prefix.
int logLines(const ProbeRun& run, const std::string& level, const std::string& prefix)
{
    std::istringstream lines(run.log);
    std::string line;
    int n = 0;
    // Level names as spdlog prints them, such as info, warning or critical, each followed by the
    // message.
    const std::string marker = "] [" + level + "] ";
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(marker);
        // A line counts only if the prefix starts right after the level marker, not anywhere in
        // it.
        n += at != std::string::npos && line.compare(at + marker.size(), prefix.size(), prefix) == 0;
    }
    return n;
}

std::string describe(const ProbeRun& run)
{
    // Streamed after a failed assertion, so the failure shows the exit code, the output and the
    // log together.
    return "exit " + std::to_string(run.exitCode) + "\n--- output\n" + run.out + "--- log\n" + run.log;
}

}  // namespace

TEST(Exports, OnlyTheInterfaceAndTheLocatorClasses)
{
    std::set<std::string> exported;
    // -C demangles the names. If popen fails, exported stays empty, and every expected name is
    // then reported missing.
    if (FILE* pipe = ::popen("nm -D --defined-only -C " PALLETSCAN_LIBRARY, "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string text(line);
            text.erase(text.find_last_not_of("\n") + 1);
            const std::size_t first = text.find(' ');
            const std::size_t second = text.find(' ', first + 1);
            // Lines with fewer than two spaces carry no name after the address and type, and are
            // skipped.
            if (second == std::string::npos)
                continue;
            std::string name = text.substr(second + 1);
            // Cutting at the first parenthesis drops parameter lists, so overloads and constructor
            // variants collapse into one entry.
            name = name.substr(0, name.find('('));
            // erase from the tag onward removes the [abi:cxx11] marker and anything after it.
            const std::size_t tag = name.find("[abi:cxx11]");
            if (tag != std::string::npos)
                name.erase(tag);
            exported.insert(name);
        }
        ::pclose(pipe);
    }
    const std::set<std::string> expected = {
        "QZPL_CreateLocator", "QZPL_SetParameters", "QZPL_SetInputCloud", "QZPL_LocatePallet",
        "QZPL_GetResult2D", "QZPL_GetParameters", "QZPL_GetVersion", "QZPL_DestroyLocator",
        "QZPL_SetInputImage", "QZPL_SetLogProc",
        "vtable for PalletLocator", "vtable for PointSetLocator", "typeinfo for PalletLocator",
        "typeinfo for PointSetLocator", "typeinfo name for PalletLocator", "typeinfo name for PointSetLocator",
        "PalletLocator::PalletLocator", "PalletLocator::~PalletLocator", "PointSetLocator::PointSetLocator",
        "PointSetLocator::~PointSetLocator", "PointSetLocator::run",
        "PalletLocator::total_idx_", "PalletLocator::save_idx_",
        "PalletLocator::getAlgResult", "PalletLocator::getEulers", "PalletLocator::getGroundY",
        "PalletLocator::getHomoMatrix", "PalletLocator::getInputCloud", "PalletLocator::getXyzCopy",
        "PalletLocator::getInstallRot", "PalletLocator::getOrientation", "PalletLocator::getPalletPose",
        "PalletLocator::getResult2D", "PalletLocator::getResultLocal", "PalletLocator::getRotateMatrix",
        "PalletLocator::getTranslation", "PalletLocator::getApiPose", "PalletLocator::getPoseInForklift",
        "PalletLocator::getVersion", "PalletLocator::getFullVersion", "PalletLocator::setDebugLevel",
        "PalletLocator::setGroundY", "PalletLocator::setInstallOrientation", "PalletLocator::setPitch",
        "PalletLocator::setRotateMatrix", "PalletLocator::setTransVector",
        "PalletLocator::setInput", "PalletLocator::computeGround",
        "PalletLocator::updatePara", "PalletLocator::getParamObj", "PalletLocator::getFullParamObj",
        "PalletLocator::getParamStr", "PalletLocator::exportDefaultSettings", "PalletLocator::dumpExternalPara",
        "xyz2depth", "xyz2colordepth", "loadPgmFile", "loadTextFile", "getAveragePoint", "computeBezierTrace",
        "detectChessBoard", "RegionGrow", "RegionGrow2",
        "PalletLocator::generateResultImage", "PointSetLocator::saveLog", "create_rotating_folder",
        "PointSetLocator::detect", "PointSetLocator::filterByRadius", "PointSetLocator::searchQuadLegs",
        "PointSetLocator::searchTwoLegs", "PointSetLocator::searchTriLegs", "PointSetLocator::searchByHole",
    };
    // Both differences are checked: a missing export fails, and so does any extra one.
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), exported.begin(), exported.end(), std::back_inserter(missing));
    std::set_difference(exported.begin(), exported.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "unexpected: " << ::testing::PrintToString(extra);
}

// A new locator in an empty folder, without any settings file, not even the logger's.
TEST(Process, EmptyFolderGivesTheDefaults)
{
    // The empty file list leaves out even logconfig.json, so the library runs with its default
    // logger.
    const ProbeRun run = runProbe({"version", "create", "get", "destroy"}, "", {});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_NE(run.out.find("probe: version [0.6.2_@Dec  4 2023]\n"), std::string::npos) << describe(run);
    EXPECT_NE(run.out.find("probe: handle ok\n"), std::string::npos) << describe(run);
    EXPECT_EQ(parameterText(run), kDefaultParameterText) << describe(run);
    EXPECT_NE(run.out.find("probe: destroyed yes\n"), std::string::npos) << describe(run);
    EXPECT_EQ(logLines(run, "warning", "[default] loading exception: "), 1) << describe(run);
    EXPECT_EQ(logLines(run, "info", "Version: 0.6.2_@Dec  4 2023; X Client=none"), 1) << describe(run);
    // The missing "/pallet_settings.json" fails as an empty text.
    EXPECT_EQ(logLines(run, "warning", "[json.exception.parse_error.101]"), 1) << describe(run);
    // Without a net_type key, no network start is logged.
    EXPECT_EQ(logLines(run, "info", "Started net type: "), 0) << describe(run);
}

TEST(Process, RootSettingsFileIsApplied)
{
    // net_type is not a table key, so it is reported among the remaining keys, yet it still starts
    // network mode.
    const ProbeRun run = runProbe({"create", "get"}, R"({"net_type": 2, "ground_y": -150, "R": [1, 2, 3]})");
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    // The document is printed with an indentation of 2 and applied as that text.
    EXPECT_NE(run.out.find("{\n  \"R\": [\n    1,\n    2,\n    3\n  ],\n  \"ground_y\": -150,\n  \"net_type\": 2\n}\n"),
              std::string::npos)
        << describe(run);
    const nlohmann::json now = nlohmann::json::parse(parameterText(run));
    EXPECT_EQ(now["ground_y"], -150);
    // The integer angles come back as doubles.
    EXPECT_EQ(now["R"], nlohmann::json::parse("[1.0, 2.0, 3.0]"));
    EXPECT_EQ(logLines(run, "info", "ground_y -100 --> -150"), 1) << describe(run);
    EXPECT_EQ(logLines(run, "warning", R"(Remaining keys: {"net_type":2})"), 1) << describe(run);
    EXPECT_EQ(logLines(run, "info", "Started net type: 2"), 1) << describe(run);
    EXPECT_EQ(logLines(run, "info", "Net work, ndc moode started!"), 1) << describe(run);
}

TEST(Process, BrokenRootSettingsKeepTheDefaults)
{
    // A text cut off after a key fails to parse, and every default stays in place.
    const ProbeRun run = runProbe({"create", "get"}, R"({"ground_y": )");
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_NE(run.out.find("probe: handle ok\n"), std::string::npos) << describe(run);
    EXPECT_EQ(parameterText(run), kDefaultParameterText) << describe(run);
    EXPECT_EQ(logLines(run, "warning", "[json.exception.parse_error.101]"), 1) << describe(run);
}

// Printed with indentation before it is applied, a settings file of 100,000 levels would take
// the process down; it is refused as a broken file instead.
TEST(Process, DeepRootSettingsAreRefused)
{
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    // The prefix before the brackets is 24 bytes and the object is level 1, so the 64th bracket,
    // at byte 88, would open level 65.
    const ProbeRun run = runProbe({"create", "get"}, R"({"ground_y": -150, "x": )" + deep + "}");
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(parameterText(run), kDefaultParameterText) << describe(run);
    EXPECT_EQ(logLines(run, "warning",
                       "[json.exception.parse_error.101] parse error at byte 88: nesting deeper than 64 levels"),
              1)
        << describe(run);
}

TEST(Process, ParametersThroughTheInterface)
{
    // The set: command passes its text to the parameter interface: 45.9 becomes 45, true becomes
    // 1, and fork_space is reported as an unknown key.
    const ProbeRun run = runProbe(
        {"create", R"(set:{"ground_y":-120,"min_leg":45.9,"two_leg":true,"fork_space":600})", "get", "destroy"}, "");
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const nlohmann::json now = nlohmann::json::parse(parameterText(run));
    EXPECT_EQ(now["ground_y"], -120);
    EXPECT_EQ(now["min_leg"], 45);
    EXPECT_EQ(now["two_leg"], 1);
    EXPECT_EQ(logLines(run, "info", "ground_y -100 --> -120"), 1) << describe(run);
    EXPECT_EQ(logLines(run, "warning", R"(Remaining keys: {"fork_space":600})"), 1) << describe(run);
}

// The two lines of the extern command are written in UTF-8, like every other line.
TEST(Process, ExternCommandLinesAreUtf8)
{
    // Without a frame, extern_cmd 1 finds a 0 x 0 cloud copy and writes no calibration image.
    const ProbeRun run = runProbe({"create", R"(set:{"extern_cmd":0})", R"(set:{"extern_cmd":1})",
                                   "exists:/userdata/cat.png"},
                                  "");
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    // The expected lines are compared byte for byte as UTF-8 prefixes of the log lines.
    EXPECT_EQ(logLines(run, "info", "\xe5\xa4\x96\xe9\x83\xa8\xe5\x91\xbd\xe4\xbb\xa4\xe8\xbe\x93\xe5\x85\xa5"
                                    "\xef\xbc\x9a extern_cmd = 0"),
              1)
        << describe(run);
    EXPECT_EQ(logLines(run, "info", "\xe8\xbf\x90\xe8\xa1\x8c\xe5\x86\x85\xe9\x83\xa8\xe5\xa4\x96\xe5\x8f\x82"
                                    "\xe6\xa0\x87\xe5\xae\x9a\xef\xbc\x81"),
              1)
        << describe(run);
    EXPECT_EQ(logLines(run, "warning", "xyz cp size: [0 x 0]"), 1) << describe(run);
    EXPECT_NE(run.out.find("probe: /userdata/cat.png absent\n"), std::string::npos) << describe(run);
}

// With a frame, the extern command saves it as an image cloud for the camera's calibration.
TEST(Process, ExternCommandSavesTheFrame)
{
    // After a 640 by 480 frame has been given, the cloud copy has that size and the image file
    // appears under /userdata.
    const ProbeRun run =
        runProbe({"create", "frame:640x480:1500", R"(set:{"extern_cmd":1})", "exists:/userdata/cat.png"}, "");
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(logLines(run, "warning", "xyz cp size: [640 x 480]"), 1) << describe(run);
    EXPECT_NE(run.out.find("probe: /userdata/cat.png present\n"), std::string::npos) << describe(run);
}

TEST(Process, FramesAreCheckedAndColoured)
{
    // The 1280 by 720 frame is refused with a critical line, and locate returns -1. The 640 by 480
    // frame then gives a three-channel result image whose 640 times 480 = 307200 pixels all share
    // one colour.
    const ProbeRun run = runProbe({"create", "frame:1280x720:1200", "locate", "frame:640x480:1200", "result2d", "locate",
                                   "destroy"},
                                  "");
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(logLines(run, "critical", "Invalid input image size: [1280 x 720]"), 1) << describe(run);
    EXPECT_NE(run.out.find("probe: status -1\n"), std::string::npos) << describe(run);
    EXPECT_NE(run.out.find("probe: result2d 0 640x480 channels 3\nprobe: colour 120,135,2 x 307200\nprobe: status"),
              std::string::npos)
        << describe(run);
}

// A log file that cannot be opened loses the lines, never the caller's process.
TEST(Process, UnopenableLogIsNoFailure)
{
    // The log path lies under /proc, where no folder can be created. The run must still exit 0 and
    // apply the parameter.
    const ProbeRun run =
        runProbe({"create", R"(set:{"ground_y":-120})", "get", "destroy"}, "",
                 {{"logconfig.json", R"({"filename": "/proc/qzpl-no-such-folder/x.log"})"}});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(nlohmann::json::parse(parameterText(run))["ground_y"], -120) << describe(run);
}
