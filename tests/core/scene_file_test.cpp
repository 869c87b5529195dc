/*
 * Feeds scene, prefab and build list JSON to a SceneLoader and checks the objects that come out,
 * or the exact wording of the errors. Most tests pass inline text to loadText, which returns a
 * scene or null and puts its problems in a vector; others go through the Runtime, which reaches
 * the loader once SetUp has installed it, or through validateFile, which checks a file on disk.
 * Probe and Rack are the components the texts fill in, so their fields show whether values and
 * references arrived. Error vectors are cleared by hand between loads that share one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/scene_loader.hpp"
#include "probe.hpp"

using namespace ardun;
using namespace ardun::test;

namespace {

struct SceneFiles : ::testing::Test {
    Runtime rt;
    SceneLoader loader{TEST_SCENES_DIR};
    void SetUp() override {
        registerProbe();
        journal().clear();
        // After this the Runtime's own calls (loadSceneNow, loadScene, instantiate) get their
        // scenes and prefabs from the test folder. The loader is a member, so it lives as long as
        // the test does.
        loader.install(rt);
    }
};

TEST_F(SceneFiles, LoadsObjectsPrefabsOverridesAndReferences) {
    std::string error;
    // An assertion that stops the test, because what follows reads the scene this load should have
    // put in place.
    ASSERT_TRUE(rt.loadSceneNow("First", &error)) << error;
    Scene& s = rt.scene();
    EXPECT_EQ(s.buildIndex(), 0);
    SceneObject* hub = s.find("Hub");
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->tag, "Hub");
    // The hub is turned so that its forward direction lies along x. The turn is computed in
    // floats, hence the tolerance.
    EXPECT_NEAR(hub->transform().forward().x, 1.0f, 1e-5);
    auto* hp = hub->getComponent<Probe>();
    // A path works as a reference target too: the hub, outside the prefab, points at the nose
    // within one placement of it.
    EXPECT_EQ(hp->other.get(), s.find("Left/Nose"));
    EXPECT_EQ(hp->numbers, (std::vector<float>{1, 2.5f}));
    // Each placement has its own copy, and references inside a prefab stay inside it.
    auto* left = s.find("Left")->getComponent<Probe>();
    EXPECT_EQ(left->label, "craft");
    EXPECT_EQ(left->other.get(), s.find("Left")->findChild("Nose"));
    // The second placement overrides the label and points its reference out of the prefab, at the
    // scene's hub. The first placement above must show none of this.
    auto* right = s.find("Right")->getComponent<Probe>();
    EXPECT_EQ(right->label, "right");
    EXPECT_EQ(right->other.get(), hub);
    // The nose is switched off here, yet findChild still returns it; the lookup by name on the
    // scene skips inactive objects.
    EXPECT_FALSE(s.find("Right")->findChild("Nose")->activeSelf());
    EXPECT_EQ(s.find("Right")->tag, "Player");
    // This is the world position, so it includes where the craft around the nose was placed.
    EXPECT_NEAR(s.find("Right")->findChild("Nose")->transform().position().x, 5.0f, 1e-5);
}

TEST_F(SceneFiles, PlacesOnePartOfAPrefab) {
    std::vector<SceneLoadError> errors;
    // "part" picks a child of the prefab by name. The name and position given beside it apply to
    // that child, which then stands at the top of the scene.
    auto scene = loader.loadText(
        "{\"objects\": [{\"prefab\": \"Craft\", \"part\": \"Nose\", \"name\": \"Model\", "
        "\"position\": [1, 0, 0]}]}",
        "t.json", "T", errors);
    ASSERT_TRUE(scene) << errors.front().text();
    ASSERT_EQ(scene->objects().size(), 1u);  // the nose alone, without the craft around it
    SceneObject& model = *scene->objects().front();
    EXPECT_EQ(model.name, "Model");
    // The craft's Probe sits on its root, which was not brought along, so the model has none.
    EXPECT_EQ(model.getComponent<Probe>(), nullptr);
    EXPECT_NEAR(model.transform().localPosition().x, 1.0f, 1e-5);
}

TEST_F(SceneFiles, LoadByBuildIndexAndInstantiatePrefab) {
    // The call only asks for the load; the frame that follows carries it out, so the scene's name
    // is checked after that frame.
    rt.loadScene(1);
    frames(rt, 1);
    EXPECT_EQ(rt.activeSceneName(), "Second");
    SceneObject* o = rt.instantiate("Craft", {0, 3, 0}, Quat::identity());
    ASSERT_TRUE(o);
    // The reference is bound within the new copy, as it is for a prefab placed by a scene file.
    EXPECT_EQ(o->getComponent<Probe>()->other.get(), o->findChild("Nose"));
    // The nose takes its height from the root, which was put at y = 3.
    EXPECT_NEAR(o->findChild("Nose")->transform().position().y, 3.0f, 1e-5);
    // The entry reads "craft" and not the default "p", which proves that fields are filled in
    // before Awake runs. A Probe added by addComponent wakes first and gets its label later.
    EXPECT_EQ(journal().front(), "craft.Awake");
}

struct BadCase {
    const char* text;
    const char* expected;  // must appear in the one error message
};

// Each text holds a single mistake, so a second message would mean that one problem set off
// another.
TEST_F(SceneFiles, EachProblemGivesOneClearMessageAndNoScene) {
    // Positions count from 1: in the first text the 28th character is the second comma. Indexes
    // count from 0: in [0, -1e300, 0] the bad value is "number 1". Sizes fail at two stages. 1e300
    // fits a double, so it parses and is refused only when stored in a float, with object and
    // field named. 1e400 does not even fit a double, so the parser stops there and can give just
    // line and column; on the second line of its text the number starts at column 15.
    const BadCase cases[] = {
        {"{\"objects\": [ {\"name\": \"A\",, } ]}", "t.json: malformed JSON at line 1, column 28"},
        {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Nope\"}]}]}",
         "t.json: A: Nope: unknown component type \"Nope\""},
        {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Probe\", \"tix\": 1}]}]}",
         "t.json: A: Probe.tix: unknown field"},
        {"{\"objects\": [{\"name\": \"A\", \"children\": [{\"name\": \"B\", \"components\": "
         "[{\"type\": \"Probe\", \"ticks\": \"x\"}]}]}]}",
         "t.json: A/B: Probe.ticks: expected a whole number (field type int)"},
        {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Probe\", \"other\": "
         "\"@ghost\"}]}]}",
         "t.json: A: Probe.other: dangling reference @ghost"},
        {"{\"objects\": [{\"id\": \"x\", \"name\": \"A\"}, {\"id\": \"x\", \"name\": \"B\"}]}",
         "t.json: B: id: duplicate id \"x\""},
        {"{\"objects\": [{\"prefab\": \"LoopA\"}]}", "prefab cycle: LoopA -> LoopB -> LoopA"},
        {"{\"objects\": [{\"prefab\": \"../secret\"}]}", "not a valid prefab name"},
        {"{\"objects\": [{\"name\": \"A\", \"positon\": [0, 0, 0]}]}",
         "t.json: A: positon: unknown object key"},
        {"{\"objects\": [{\"name\": \"A\", \"position\": [0, 0]}]}",
         "t.json: A: position: expected a list of 3 numbers"},
        {"{\"objects\": [{\"name\": \"A\", \"position\": [0, -1e300, 0]}]}",
         "t.json: A: position: number 1 is beyond a float's range"},
        {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Probe\", \"numbers\": "
         "[1, 1e300]}]}]}",
         "t.json: A: Probe.numbers: element 1: number beyond the field's range"},
        {"{\"objects\": [{\"name\": 5}]}", "t.json: name: expected a string"},
        {"{\"objects\": [{\"prefab\": \"Craft\", \"overrides\": [{\"path\": 5}]}]}",
         "t.json: Craft: overrides: an override's \"path\" is a string"},
        {"{\"objects\": [{\"name\": \"A\",\n \"position\": [1e400, 0, 0]}]}",
         "t.json: malformed JSON at line 2, column 15: number overflow parsing '1e400'"},
        {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Probe\", \"ticks\": "
         "-1e999}]}]}",
         "number overflow parsing '-1e999'"},
        {"{\"objects\": [{\"prefab\": \"Craft\", \"part\": \"Tail\"}]}",
         "Craft: part: prefab \"Craft\" has no child \"Tail\""},
    };
    for (const auto& c : cases) {
        std::vector<SceneLoadError> errors;
        auto scene = loader.loadText(c.text, "t.json", "T", errors);
        EXPECT_EQ(scene, nullptr) << c.text;
        ASSERT_EQ(errors.size(), 1u) << c.text;
        // A search for part of the text, since some cases give only the piece that matters and
        // leave out the path in front of it.
        EXPECT_NE(errors[0].text().find(c.expected), std::string::npos)
            << "got: " << errors[0].text() << "\nwanted: " << c.expected;
    }
    EXPECT_TRUE(journal().empty());  // nothing half-loaded ran
}

// Objects nested past any sane depth are refused with the place they go too deep, before
// anything is built; below that depth they load.
TEST_F(SceneFiles, NestingIsBoundedAndSaysWhere) {
    // Each level adds one brace and one bracket, and the outer object and its list add two more.
    // So 40 levels nest 82 deep and pass, while 60 levels nest 122 deep and fail.
    auto nested = [](int levels) {
        std::string text = "{\"objects\": [";
        for (int i = 0; i < levels; ++i) text += "{\"children\": [";
        for (int i = 0; i < levels; ++i) text += "]}";
        return text + "]}";
    };
    std::vector<SceneLoadError> errors;
    EXPECT_NE(loader.loadText(nested(40), "t.json", "T", errors), nullptr);
    EXPECT_TRUE(errors.empty());
    // Both depths give the same message because the check stops at the first bracket too many. The
    // opening text is 13 characters and each level adds 14, so 49 levels end at column 13 + 49 *
    // 14 = 699 with 100 brackets open, and the brace at column 700 is the 101st. The 20000 levels
    // show that depth is bounded before it can use up the stack.
    for (int levels : {60, 20000}) {
        errors.clear();
        EXPECT_EQ(loader.loadText(nested(levels), "t.json", "T", errors), nullptr);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text(), "t.json: nested deeper than 100 levels at line 1, column 700");
    }
    // Brackets inside strings and comments are not nesting.
    errors.clear();
    // The name holds 200 brackets and the comment 200 braces, either of which would pass the limit
    // of 100 if counted. The line break ends the comment, so the last brace still closes the outer
    // object.
    const std::string quiet = "{\"objects\": [{\"name\": \"" + std::string(200, '[') + "\"}] // " +
                              std::string(200, '{') + "\n}";
    EXPECT_NE(loader.loadText(quiet, "t.json", "T", errors), nullptr);
    EXPECT_TRUE(errors.empty()) << errors[0].text();
}

// An extend or override that sets a reference field again replaces what the first setting
// bound: a list made longer or shorter, or a reference cleared.
TEST_F(SceneFiles, ReferencesSetAgainReplaceTheFirstSetting) {
    // The first setting is written on the object itself, the second in an "extend" of the same
    // object further down the text.
    struct Case {
        const char *first, *second;
        std::vector<std::string> expected;  // the targets' names, "" for none
    };
    const Case cases[] = {
        {"\"others\": [\"@a\"]",
         "\"others\": [\"@a\", \"@b\", \"@a\", \"@b\", \"@a\", \"@b\", \"@a\"]",
         {"A", "B", "A", "B", "A", "B", "A"}},
        {"\"others\": [\"@a\", \"@b\"]", "\"others\": [null]", {""}},
        {"\"others\": [\"@a\", \"@b\"]", "\"others\": [\"@b\"]", {"B"}},
        {"\"other\": \"@a\"", "\"other\": null", {""}},
        {"\"other\": \"@a\"", "\"other\": \"@b\"", {"B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        // A and B come first with ids "a" and "b", then P with the first setting, then the entry
        // that extends P. Both settings name the type Probe, and the second must reach the
        // component already there.
        const std::string text =
            std::string(
                "{\"objects\": [{\"id\": \"a\", \"name\": \"A\"}, {\"id\": \"b\", \"name\": "
                "\"B\"},") +
            "{\"id\": \"p\", \"name\": \"P\", \"components\": [{\"type\": \"Probe\", " + c.first +
            "}]}, {\"extend\": \"@p\", \"components\": [{\"type\": \"Probe\", " + c.second +
            "}]}]}";
        std::vector<SceneLoadError> errors;
        auto scene = loader.loadText(text, "t.json", "T", errors);
        ASSERT_NE(scene, nullptr) << (errors.empty() ? "" : errors[0].text());
        // The scene was never handed to the Runtime, so nothing in it has woken; the search that
        // includes inactive objects finds P regardless.
        const Probe* probe = scene->findIncludingInactive("P")->getComponent<Probe>();
        // Targets are compared by name. A null entry becomes "", so the list [null] gives one
        // empty name, which differs from an empty list.
        std::vector<std::string> got;
        // The text "other" with its closing quote does not contain "others", so this tells the
        // list field from the single one. Looking at the first setting is enough, as both settings
        // of a case use the same field.
        if (std::string(c.first).find("others") != std::string::npos)
            for (const auto& r : probe->others) got.push_back(r ? r->name : "");
        else
            got.push_back(probe->other ? probe->other->name : "");
        EXPECT_EQ(got, c.expected);
    }
    // An override setting a prefab's reference list again, longer.
    std::vector<SceneLoadError> errors;
    // The override has no "path" and lands on the Crew object itself. Its "@a" is an id of the
    // scene, not of the prefab, and the same target may be listed many times.
    auto scene = loader.loadText(
        "{\"objects\": [{\"id\": \"a\", \"name\": \"A\"}, {\"prefab\": \"Crew\", "
        "\"overrides\": [{\"components\": [{\"type\": \"Probe\", \"others\": [\"@a\", "
        "\"@a\", \"@a\", \"@a\", \"@a\", \"@a\"]}]}]}]}",
        "t.json", "T", errors);
    ASSERT_NE(scene, nullptr) << (errors.empty() ? "" : errors[0].text());
    const Probe* crew = scene->findIncludingInactive("Crew")->getComponent<Probe>();
    // Checked before the loop, which would pass without looking at anything if the list were
    // empty.
    ASSERT_EQ(crew->others.size(), 6u);
    for (const auto& r : crew->others) EXPECT_EQ(r ? r->name : "", "A");
}

TEST_F(SceneFiles, ValidateReportsEveryProblemInAFile) {
    // validateFile reads from disk, so the broken text is written out first and closed before the
    // check.
    std::string path = ::testing::TempDir() + "/broken.scene.json";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(
        "{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Probe\", \"tix\": 1, "
        "\"other\": \"@none\"}]}, {\"name\": \"B\", \"tag\": 3}]}",
        f);
    std::fclose(f);
    auto errors = loader.validateFile(path);
    // Unlike the single-mistake cases, this file has three problems, and a bad field must not hide
    // those after it. The order matters too: the dangling reference of A is listed after the tag
    // of B, although it stands earlier in the file, so references are reported after the fields
    // and keys.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].text(), path + ": A: Probe.tix: unknown field");
    EXPECT_EQ(errors[1].text(), path + ": B: tag: expected a string");
    EXPECT_EQ(errors[2].text(), path + ": A: Probe.other: dangling reference @none");
    // Scenes and prefabs both go through validateFile, and a sound file of either kind gives an
    // empty list.
    EXPECT_TRUE(loader.validateFile(std::string(TEST_SCENES_DIR) + "/First.scene.json").empty());
    EXPECT_TRUE(
        loader.validateFile(std::string(TEST_SCENES_DIR) + "/prefabs/Craft.prefab.json").empty());
}

TEST_F(SceneFiles, APrefabNamesTheIdsItNeedsAndAStarOverridesEveryMatchingChild) {
    const std::string fleet = std::string(TEST_SCENES_DIR) + "/prefabs/Fleet.prefab.json";
    // The ships refer to "@hub", which the prefab does not define. Checked alone it still passes;
    // the last bad case below shows that placing it in a scene without a hub fails.
    EXPECT_TRUE(loader.validateFile(fleet).empty()) << loader.validateFile(fleet).front().text();

    std::vector<SceneLoadError> errors;
    auto scene = loader.loadText(
        R"({"objects": [{"id": "hub", "name": "Hub"},
                        {"prefab": "Fleet", "overrides": [
                          {"path": "Ship*", "components": [{"type": "Probe", "label": "ship"}]}]}]})",
        "t.json", "T", errors);
    ASSERT_TRUE(scene) << errors.front().text();
    // "Ship*" must reach both ships with the label, and leave alone the reference to the hub that
    // the override does not mention.
    for (const char* ship : {"Ship1", "Ship2"}) {
        auto* probe = scene->findIncludingInactive(ship)->getComponent<Probe>();
        EXPECT_EQ(probe->label, "ship") << ship;
        EXPECT_EQ(probe->other.get(), scene->findIncludingInactive("Hub")) << ship;
    }
    // Tender does not match the pattern, so it keeps the label from the prefab.
    EXPECT_EQ(scene->findIncludingInactive("Tender")->getComponent<Probe>()->label, "tender");

    // A pattern that matches nothing is an error rather than an override without effect. An id or
    // name is refused with a pattern because several children would end up sharing it.
    const BadCase bad[] = {
        {R"({"objects": [{"id": "hub"}, {"prefab": "Fleet", "overrides": [{"path": "Boat*"}]}]})",
         "no child \"Boat*\" in the prefab"},
        {R"({"objects": [{"id": "hub"}, {"prefab": "Fleet",
             "overrides": [{"path": "Ship*", "name": "Ship"}]}]})",
         "an override of several children sets no id or name"},
        {R"({"objects": [{"prefab": "Fleet"}]})", "dangling reference @hub"},
    };
    for (const auto& c : bad) {
        errors.clear();
        EXPECT_EQ(loader.loadText(c.text, "t.json", "T", errors), nullptr) << c.text;
        // More than one message is allowed here, as both ships lack their hub in the last case.
        // Only the first is compared.
        ASSERT_FALSE(errors.empty()) << c.text;
        EXPECT_NE(errors.front().text().find(c.expected), std::string::npos)
            << errors.front().text();
    }
}

// The build list and prefabs are read as scenes are: a number out of range is the file's
// clear message, not an abort.
TEST_F(SceneFiles, BuildListAndPrefabNumbersOutOfRangeAreClearErrors) {
    // The process id in the folder name keeps test processes that run side by side out of each
    // other's files.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("ardun-range-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "prefabs");
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the loader opens the file.
    std::ofstream(dir / "build_list.json") << "{\"scenes\": [\"A\", 1e400]}";
    std::ofstream(dir / "prefabs" / "Far.prefab.json")
        << "{\"object\": {\"name\": \"F\", \"scale\": [1, 1, -2e308]}}";
    SceneLoader ranged(dir.string());
    std::string error;
    // A list that cannot be read comes back empty with the error set, and the message starts with
    // the file's path. The bad number begins at column 18.
    EXPECT_TRUE(ranged.readBuildList(error).empty());
    EXPECT_EQ(error, (dir / "build_list.json").string() +
                         ": malformed JSON at line 1, column 18: number overflow parsing '1e400'");
    std::vector<SceneLoadError> errors;
    // The scene text itself is fine; the fault lies in the prefab it names. The column, 42, is the
    // minus sign of -2e308 in the prefab file, a value just beyond the largest double of about
    // 1.8e308.
    EXPECT_EQ(ranged.loadText("{\"objects\": [{\"prefab\": \"Far\"}]}", "t.json", "T", errors),
              nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text().find("malformed JSON at line 1, column 42: number overflow"),
              std::string::npos)
        << errors[0].text();
    std::filesystem::remove_all(dir);
}

TEST_F(SceneFiles, MissingSceneIsAClearError) {
    std::string error;
    // Failure is told by the return value and the text, so a caller needs no exception handling
    // for a name that does not exist.
    EXPECT_FALSE(rt.loadSceneNow("Nowhere", &error));
    EXPECT_NE(error.find("no scene named \"Nowhere\""), std::string::npos) << error;
}

// A file that is not one, or never ends, is refused by name before it is read whole.
TEST_F(SceneFiles, FoldersAndEndlessDevicesAreRefused) {
    // /dev/zero never reports an end, so without the limit of 16 MiB the read would not finish.
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/zero", "/dev/zero: longer than 16 MiB"},
        {TEST_SCENES_DIR, ": is a folder, not a file"},
        {"/nonexistent/a.scene.json", "/nonexistent/a.scene.json: cannot open file"},
    };
    for (const auto& [path, expected] : cases) {
        const auto errors = loader.validateFile(path);
        ASSERT_EQ(errors.size(), 1u) << path;
        EXPECT_NE(errors[0].text().find(expected), std::string::npos) << errors[0].text();
    }
    std::string error;
    nlohmann::json j;
    EXPECT_FALSE(readJsonFile("/dev/zero", j, error));
    // readJsonFile gives the bare reason; the path in the messages above is put in front by its
    // caller.
    EXPECT_EQ(error, "longer than 16 MiB");
}

}  // namespace

namespace {

// Builds numbered children from its data while the file loads, like a track does.
class Rack : public ardun::Component {
  public:
    int slots = 0;
    static void describe(ardun::TypeBuilder<Rack>& t) { t.field("slots", &Rack::slots); }
    // Called once the fields hold their values, and before references are bound, since a reference
    // may point at the children made here. A text returned becomes the load error for this
    // component; an empty one means success.
    std::string OnFieldsRead() override {
        if (slots < 0) return "slots must not be negative";
        // Names count from 1, so three slots give "1", "2" and "3", and "@rack/2" is the second.
        // With zero slots the loop makes none.
        for (int i = 1; i <= slots; ++i)
            gameObject().scene()->createObject(std::to_string(i), &gameObject());
        return {};
    }
};

TEST_F(SceneFiles, ChildrenBuiltFromDataCanBeReferenced) {
    registerComponent<Rack>("Rack");
    std::vector<SceneLoadError> errors;
    auto scene = loader.loadText(
        "{\"objects\": [{\"id\": \"rack\", \"name\": \"Rack\", \"components\": [{\"type\": "
        "\"Rack\", \"slots\": 3}]}, {\"name\": \"P\", \"components\": [{\"type\": \"Probe\", "
        "\"other\": \"@rack/2\"}]}]}",
        "t.json", "T", errors);
    ASSERT_TRUE(scene) << (errors.empty() ? "" : errors[0].text());
    // P's reference goes through the rack's id and then the name of a child that stands nowhere in
    // the JSON.
    auto* p = scene->findIncludingInactive("P")->getComponent<Probe>();
    EXPECT_EQ(p->other.get(), scene->findIncludingInactive("Rack")->findChild("2"));
    errors.clear();
    // Objects built from data can be given components and children later in the file.
    scene = loader.loadText(
        "{\"objects\": [{\"id\": \"rack\", \"name\": \"Rack\", \"components\": [{\"type\": "
        "\"Rack\", \"slots\": 2}]}, {\"extend\": \"@rack/1\", \"tag\": \"Slot\", "
        "\"components\": [{\"type\": \"Probe\", \"label\": \"one\"}], \"children\": "
        "[{\"name\": \"Bolt\"}]}]}",
        "t.json", "T", errors);
    ASSERT_TRUE(scene) << (errors.empty() ? "" : errors[0].text());
    // The tag, the component and the child named "Bolt" all come from the "extend" entry; the
    // rack's data made just the bare object.
    SceneObject* one = scene->findIncludingInactive("Rack")->findChild("1");
    EXPECT_EQ(one->tag, "Slot");
    EXPECT_EQ(one->getComponent<Probe>()->label, "one");
    EXPECT_TRUE(one->findChild("Bolt"));
    errors.clear();
    EXPECT_FALSE(
        loader.loadText("{\"objects\": [{\"extend\": \"@nope\"}]}", "t.json", "T", errors));
    ASSERT_EQ(errors.size(), 1u);
    // An "extend" looks among what was built before it in the file, so it has to stand after its
    // target.
    EXPECT_EQ(errors[0].text(), "t.json: extend: nothing built earlier answers to @nope");
    errors.clear();
    EXPECT_FALSE(
        loader.loadText("{\"objects\": [{\"name\": \"R\", \"components\": [{\"type\": "
                        "\"Rack\", \"slots\": -1}]}]}",
                        "t.json", "T", errors));
    ASSERT_EQ(errors.size(), 1u);
    // The message names the object and the component but no field, because the text comes from
    // OnFieldsRead as a whole.
    EXPECT_EQ(errors[0].text(), "t.json: R: Rack: slots must not be negative");
}

}  // namespace
