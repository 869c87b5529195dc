/*
 * Checks the program from the outside in: its command line, the option lists in the help text,
 * README and manual page, whole headless runs, the scene validator, the level check and the test
 * harness. The command line tests go through `parse`, and the headless runs start from
 * `headlessOptions`. The three option lists are compared by reading each back into names and
 * values, with the help text as the reference. Tests that use the loader without a GameApp must
 * register the component types first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "app/command_line.hpp"
#include "app/game_app.hpp"
#include "app/harness.hpp"
#include "app/level_check.hpp"
#include "app/man_page.hpp"
#include "platform/core/log.hpp"
#include "platform/input/input.hpp"

using namespace ardun;

namespace {

// Builds an argv as main would get it, with the program name first. The arguments are taken by
// value because argv needs writable characters, and they live until the call returns.
bool parse(std::vector<std::string> args, AppOptions& o, std::string& error) {
    std::vector<char*> argv{const_cast<char*>("ardun")};
    for (auto& a : args) argv.push_back(a.data());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data(), o, error);
}

// Good command lines are read back field by field. Each bad one must be refused with a message
// holding the expected text.
TEST(CommandLine, AcceptsTheDocumentedFlagsAndNamesWhatIsWrong) {
    AppOptions o;
    std::string error;
    ASSERT_TRUE(
        parse({"--headless", "--scene", "HoverTest", "--frames", "30", "--prefs", "p.db",
               "--report", "json", "--size", "800x480", "--vehicle", "3", "--render-scale", "0.75"},
              o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.scene, "HoverTest");
    EXPECT_EQ(*o.frames, 30);
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.vehicle, 3);
    EXPECT_EQ(*o.renderScale, 0.75f);
    // The list of files ends at the next option, so "--headless" is not taken for a third file.
    // The options object is the one used above, which shows that a second parse can fill it
    // further.
    ASSERT_TRUE(parse({"--validate", "a.scene.json", "b.scene.json", "--headless"}, o, error));
    EXPECT_EQ(o.validateFiles, (std::vector<std::string>{"a.scene.json", "b.scene.json"}));
    // Without files, --validate is still a valid request and leaves the list empty.
    AppOptions none;
    ASSERT_TRUE(parse({"--validate"}, none, error));
    EXPECT_TRUE(none.validate);
    EXPECT_TRUE(none.validateFiles.empty());
    // Values may follow "=", and the last of a repeated option counts.
    AppOptions again;
    ASSERT_TRUE(parse({"--seconds=2.5", "--scene", "A", "--scene", "B", "--demo"}, again, error));
    EXPECT_EQ(*again.seconds, 2.5);
    EXPECT_EQ(again.scene, "B");
    // --demo alone turns on headless and autopilot as well.
    EXPECT_TRUE(again.demo && again.headless && again.autopilot);

    // Besides plain typing errors these cover values that a lenient number parser would let
    // through: "nan" and "inf", trailing text as in "800x600junk", and numbers too large for the
    // type, such as the twenty nines that do not fit in 64 bits. In "--scene --headless" the
    // second option must not be swallowed as the scene's name.
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"stray"}, "unknown option \"stray\""},
        {{"--frames", "ten"}, "--frames needs a whole number"},
        {{"--frames", "1e3"}, "--frames needs a whole number"},
        {{"--frames", "-1"}, "--frames needs a whole number"},
        {{"--frames", "99999999999999999999"}, "--frames needs a whole number"},
        {{"--seconds"}, "--seconds needs a value"},
        {{"--scene", "--headless"}, "--scene needs a value"},
        {{"--seconds", "nan"}, "--seconds needs a number of seconds"},
        {{"--seconds", "inf"}, "--seconds needs a number of seconds"},
        {{"--autopilot-throttle", "nan"}, "--autopilot-throttle needs a number from 0 to 1"},
        {{"--autopilot-throttle", "1.5"}, "--autopilot-throttle needs a number from 0 to 1"},
        {{"--render-scale", "0.1"}, "--render-scale needs a number from 0.25 to 1"},
        {{"--render-scale", "2"}, "--render-scale needs a number from 0.25 to 1"},
        {{"--report", "xml"}, "--report knows only \"json\""},
        {{"--size", "big"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "800x600junk"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "100x100"}, "--size needs WIDTHxHEIGHT"},
        {{"--vehicle", "6"}, "--vehicle needs a vehicle number from 1 to 5"},
        {{"--vehicle", "2.5"}, "--vehicle needs a vehicle number from 1 to 5"},
        {{"--headless=0"}, "headless"},
        {{"--frames", "1e30"}, "--frames needs a whole number"},
        {{"--size", "99999999999x600"}, "--size needs WIDTHxHEIGHT"},
    };
    // Fresh options each time, so that nothing from one bad line can affect the next.
    for (auto& [args, want] : bad) {
        AppOptions fresh;
        EXPECT_FALSE(parse(args, fresh, error));
        EXPECT_NE(error.find(want), std::string::npos) << error;
    }
}

// A headless run of `scene` on the source tree's data with a store in memory.
AppOptions headlessOptions(const std::string& scene) {
    AppOptions o;
    o.headless = true;
    o.scene = scene;
    o.prefsPath = ":memory:";
    o.dataDir = ARDUN_TEST_DATA;
    return o;
}

// An option's usage form ("--frames N", "-h,--help") split into its names and its value name.
std::pair<std::string, std::string> namesAndValue(const std::string& usage) {
    // Splits at the first space: "--frames N" gives "--frames" and "N", while "-h,--help" has no
    // space and gives an empty value. The names may still be a list with commas.
    const auto space = usage.find(' ');
    return {usage.substr(0, space), space == std::string::npos ? "" : usage.substr(space + 1)};
}

// Each option as "name -> value name" from the text of --help: "  --frames N    stop after...".
std::map<std::string, std::string> optionsInHelp() {
    std::map<std::string, std::string> out;
    std::istringstream lines(usageText());
    for (std::string line; std::getline(lines, line);) {
        // Only lines indented by exactly two spaces and a dash open an option; headings and
        // wrapped descriptions are passed over.
        if (line.rfind("  -", 0) != 0) continue;
        // The usage form ends at the first double space after the indent, so "  --frames N    stop
        // after" yields "--frames N". This relies on the help text keeping at least two spaces
        // before each description.
        const auto [names, value] = namesAndValue(line.substr(2, line.find("  ", 2) - 2));
        std::istringstream each(names);
        // Every spelling gets its own entry with the same value, so "-h,--help" becomes two.
        for (std::string name; std::getline(each, name, ',');) out[name] = value;
    }
    return out;
}

// The same from the README's option table, whose first column lists `--name VALUE` spans.
std::map<std::string, std::string> optionsInReadme() {
    std::ifstream in(std::string(ARDUN_TEST_DATA) + "/README.md");
    std::map<std::string, std::string> out;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // Any second-level heading opens or closes the section, so tables elsewhere in the README
        // are not read. A third-level heading does not end it.
        if (line.rfind("## ", 0) == 0) inSection = line == "## Command line";
        if (!inSection || line.rfind("| `", 0) != 0) continue;
        // Starts after the row's first bar and stops before the next one, leaving just the first
        // column.
        std::string cell = line.substr(1, line.find('|', 1) - 1);
        // A span left open ends the row (a "|" inside a span cuts the cell short).
        for (size_t open = cell.find('`'), close = 0;
             open != std::string::npos && (close = cell.find('`', open + 1)) != std::string::npos;
             open = cell.find('`', close + 1)) {
            // The text between the backticks has the same form as in the help, so both sides are
            // split by the same function and the maps can be compared directly.
            const auto [name, value] = namesAndValue(cell.substr(open + 1, close - open - 1));
            out[name] = value;
        }
    }
    return out;
}

TEST(CommandLine, TheReadmeListsExactlyTheOptionsOfHelp) {
    auto help = optionsInHelp();
    // Two empty maps would be equal, so this makes sure that options were really read from the
    // help text.
    EXPECT_GT(help.size(), 10u);
    EXPECT_EQ(optionsInReadme(), help);
}

// The manual page is written from the option table; every option of --help is on it, with
// its value, as roff writes them ("\fB\-\-frames\fR \fIN\fR").
TEST(CommandLine, TheManualPageListsEveryOptionOfHelp) {
    const std::string page = manPage("9.8.7");
    auto roff = [](std::string s) {
        // Puts a backslash before each hyphen, turning "--frames" into "\-\-frames". The step of 2
        // skips both the new backslash and its hyphen; a smaller one would find the same hyphen
        // again and never end.
        for (size_t at = 0; (at = s.find('-', at)) != std::string::npos; at += 2)
            s.insert(at, "\\");
        return s;
    };
    // The title line must be the very first thing on the page; section 6 is the one for games.
    EXPECT_EQ(page.rfind(".TH ARDUN 6 \"\" \"ardun 9.8.7\"", 0), 0u);
    for (const auto& [name, value] : optionsInHelp()) {
        std::string term = "\\fB" + roff(name) + "\\fR";
        EXPECT_NE(page.find(term), std::string::npos) << name;
        // A value in italics when it stands for something (N, FILE), bold when typed as is; the
        // brackets of an optional one outside.
        if (!value.empty()) {
            // For an optional value such as "[FILE]" the brackets are taken off, and the opening
            // one is looked for before the font change, as in "[\fIFILE".
            std::string bare = value, open;
            if (bare.front() == '[') {
                bare = bare.substr(1, bare.size() - 2);
                open = "[";
            }
            // Either font is accepted, because the help text does not say which kind of value it
            // is.
            const bool found =
                page.find(term + " " + open + "\\fI" + roff(bare)) != std::string::npos ||
                page.find(term + " " + open + "\\fB" + roff(bare)) != std::string::npos;
            EXPECT_TRUE(found) << name << " " << value;
        }
    }
}

// Anyone reading the report relies on its keys, so adding or dropping one has to be a deliberate
// change here too.
TEST(HeadlessRun, ReportHasExactlyTheDocumentedKeys) {
    AppOptions o = headlessOptions("HoverTest");
    o.frames = 30;
    o.reportJson = true;
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.start(error)) << error;
    app.stepFrames(30);
    auto j = nlohmann::json::parse(app.reportJson());
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    // The JSON library keeps object keys sorted, so this list must be in alphabetical order
    // whatever order the report is written in.
    EXPECT_EQ(keys, (std::vector<std::string>{"bodies", "frames", "game_time", "log", "prefs",
                                              "rescues", "run_time", "scene", "wall_time"}));
    EXPECT_EQ(j["scene"], "HoverTest");
    EXPECT_EQ(j["frames"], 30);
    ASSERT_FALSE(j["bodies"].empty());
    EXPECT_EQ(j["bodies"][0]["position"].size(), 3u);
    // Log capture is shared by the whole program, so it is set back for the tests that follow.
    debuglog::setCapture(false, true);
}

// A screenshot asked for and not written fails the run, with the reason.
TEST(HeadlessRun, AScreenshotThatCannotBeWrittenFailsTheRun) {
    AppOptions o = headlessOptions("HoverTest");
    o.frames = 2;
    // The folder does not exist, so writing the file must fail.
    o.screenshot = ::testing::TempDir() + "/no-such-folder/shot.png";
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.start(error)) << error;
    ::testing::internal::CaptureStderr();
    // The value run() returns is what tells a calling script that the run failed, even though the
    // game itself ran to the end.
    EXPECT_EQ(app.run(), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("screenshot not written"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(o.screenshot));
}

// Level1 opens on its objective panel with game time held at 0: nobody closes it here, and
// the run still ends on its own clock.
TEST(HeadlessRun, SecondsCountTheRunsOwnClockWhileTheGameIsFrozen) {
    AppOptions o = headlessOptions("Level1");
    o.seconds = 2;
    o.reportJson = true;
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.start(error)) << error;
    // If --seconds counted game time, this call would not come back, since the panel is never
    // closed.
    EXPECT_EQ(app.run(), 0);
    auto j = nlohmann::json::parse(app.reportJson());
    // The run's clock reaches the two seconds asked for, while game time may show no more than a
    // trace from the start.
    EXPECT_NEAR(j["run_time"].get<double>(), 2.0, 0.02);
    EXPECT_LT(j["game_time"].get<double>(), 0.05) << "the panel holds game time";
    debuglog::setCapture(false, true);
}

// The failure shows up at start(), before any frame is run, and the message repeats the name that
// was asked for.
TEST(HeadlessRun, MissingSceneIsAClearError) {
    AppOptions o = headlessOptions("NoSuchLevel");
    GameApp app(o);
    std::string error;
    EXPECT_FALSE(app.start(error));
    EXPECT_NE(error.find("no scene named \"NoSuchLevel\""), std::string::npos) << error;
}

// Scene files that once crashed the game: each is refused with one message naming the file
// and the place, or, when it is a sound file, checked without fault.
TEST(Validate, FilesThatOnceCrashedGetAClearMessage) {
    const std::string dir = std::string(ARDUN_TEST_DATA) + "/tests/fixtures/bad_input/";
    // The expected text is what follows the file's path in the message. A null marks the file that
    // must pass.
    const std::pair<const char*, const char*> cases[] = {
        {"scene_name_not_string.scene.json", ": name: expected a string"},
        {"scene_override_path_not_string.scene.json",
         ": Ground: overrides: an override's \"path\" is a string"},
        {"scene_number_overflow.scene.json",
         ": malformed JSON at line 1, column 37: number overflow parsing '1e400'"},
        {"scene_deep_children.scene.json", ": nested deeper than 100 levels at line 1, column "},
        {"scene_ref_vector_uaf.scene.json", nullptr},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        AppOptions o;
        o.validate = true;
        o.dataDir = ARDUN_TEST_DATA;
        // Full paths are given here, and the message is expected to repeat them exactly.
        o.validateFiles = {dir + file};
        ::testing::internal::CaptureStdout();
        const int rc = runValidate(o);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The file that must pass is told by the summary line and a return value of 0; the others
        // must return 1 with exactly one problem counted.
        if (!expected) {
            EXPECT_EQ(rc, 0);
            EXPECT_NE(out.find("1 file(s) checked, 0 problem(s)"), std::string::npos) << out;
            continue;
        }
        EXPECT_EQ(rc, 1);
        EXPECT_NE(out.find(dir + file + expected), std::string::npos) << out;
        EXPECT_NE(out.find("1 file(s) checked, 1 problem(s)"), std::string::npos) << out;
    }
}

// An enum field given a number the enum has no value for is refused, as a wrong name is.
TEST(Validate, EnumNumbersOutsideTheEnumAreRefused) {
    // No GameApp is started here to do this, and without it the loader would not know the type
    // "Image". The error would then be about the type and not about the shape.
    registerAllComponentTypes();
    SceneLoader loader(std::string(ARDUN_TEST_DATA) + "/scenes");
    // One number above the enum's range, one below it, and a name it does not have. The inner
    // quotes make the last one a JSON string.
    for (const char* value : {"99", "-1", "\"Hexagon\""}) {
        SCOPED_TRACE(value);
        std::vector<SceneLoadError> errors;
        EXPECT_EQ(loader.loadText(std::string("{\"objects\": [{\"name\": \"I\", \"components\": "
                                              "[{\"type\": \"Image\", \"shape\": ") +
                                      value + "}]}]}",
                                  "t.json", "T", errors),
                  nullptr);
        // Exactly one error, so the bad value is not reported a second time by a later stage of
        // loading.
        ASSERT_EQ(errors.size(), 1u);
        // The message gives the file, the object and the field in that order, so the place can be
        // found in a large scene.
        EXPECT_NE(errors[0].text().find("t.json: I: Image.shape: "), std::string::npos)
            << errors[0].text();
    }
}

// The untouched level is checked first. Only because it has no problems can the single one found
// later be put down to the missing waypoint.
TEST(LevelCheck, ALevelWithAWaypointTakenOutIsRefusedNamingIt) {
    registerAllComponentTypes();
    SceneLoader loader(std::string(ARDUN_TEST_DATA) + "/scenes");
    std::vector<SceneLoadError> errors;
    auto scene = loader.loadScene("Level1", errors);
    ASSERT_TRUE(scene) << (errors.empty() ? "" : errors[0].text());
    EXPECT_TRUE(checkRaceScene(*scene, "Level1").empty());
    // The same level with waypoint "7" gone.
    scene->findIncludingInactive("7")->name = "removed";
    // Renaming is enough to make the waypoint go missing, since the check looks for it by name.
    auto problems = checkRaceScene(*scene, "Level1");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].text().find("waypoint \"7\" is missing"), std::string::npos)
        << problems[0].text();
}

}  // namespace

namespace {

// Wrong names must come back as null or false and not stop the test, so scripts can probe for
// things that may not be there.
TEST(Harness, DrivesTheHeadlessGameAndReadsFields) {
    Harness h("HoverTest", ARDUN_TEST_DATA);
    ASSERT_TRUE(h.ok()) << h.error();
    // Gives the craft two seconds to settle before its fields and position are read.
    h.seconds(2);
    EXPECT_EQ(h.scene(), "HoverTest");
    EXPECT_EQ(h.field("Vehicle1", "OrvaHovercraftController", "canControl"), true);
    EXPECT_TRUE(h.field("Vehicle1", "OrvaHovercraftController", "noSuchField").is_null());
    EXPECT_FALSE(h.press("NoSuchButton"));
    EXPECT_FALSE(h.call("Vehicle1", "NoSuchHandler", "x"));
    // Holding the throttle moves the craft forward.
    float z0 = h.object("Vehicle1")->transform().position().z;
    // The override acts as a held key: it is set once and lasts through the two seconds that
    // follow.
    h.input().setAxisOverride("Vertical", 1);
    h.seconds(2);
    // The craft faces along +z in this scene, so forward motion shows in z alone; 5 units is far
    // more than it could drift while hovering.
    EXPECT_GT(h.object("Vehicle1")->transform().position().z, z0 + 5);
}

}  // namespace
