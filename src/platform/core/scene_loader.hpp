// Scene files: JSON (comments allowed) listing objects with name, tag, active flag,
// transform, components with their field values, and children. Fields refer to other
// objects or components as "@id" or "@id/child/path". Prefabs are templates in
// scenes/prefabs/<name>.prefab.json, placed with {"prefab": "<name>", ...} and changed per
// placement with "overrides"; {"prefab": "<name>", "part": "Body"} places only that child of
// it (a vehicle's looks without its physics). {"extend": "@id/child", ...} adds components or
// children to an object built earlier in the file (such as one a track component built from its
// data). The build list is scenes/build_list.json.
//
//   {
//     "objects": [
//       {"id": "sm", "name": "StartManager",
//        "components": [{"type": "StartManager", "AiLevel": true, "Three": "@three"}]},
//       {"prefab": "Hovercraft", "id": "car", "name": "Vehicle1", "position": [0, 2, 0],
//        "overrides": [{"path": "", "components": [{"type": "OrvaHovercraftController",
//                                                  "canControl": false}]}]}
//     ]
//   }
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/core/runtime.hpp"

namespace ardun {

struct SceneLoadError {
    std::string file;
    std::string objectPath;  // "Root/Child", empty for file-level problems
    std::string field;       // "Component.field" or an object key, may be empty
    std::string message;
    std::string text() const;
};

class SceneLoader {
  public:
    explicit SceneLoader(std::string scenesDir);
    ~SceneLoader();
    SceneLoader(SceneLoader&&) noexcept;
    SceneLoader& operator=(SceneLoader&&) noexcept;

    const std::string& scenesDir() const { return dir_; }
    std::string scenePath(const std::string& sceneName) const;
    std::string prefabPath(const std::string& prefabName) const;
    bool sceneExists(const std::string& sceneName) const;

    // Builds the scene without bringing it to life; null (and errors) on any problem.
    std::unique_ptr<Scene> loadScene(const std::string& sceneName,
                                     std::vector<SceneLoadError>& errors);
    std::unique_ptr<Scene> loadFile(const std::string& path, const std::string& sceneName,
                                    std::vector<SceneLoadError>& errors);
    std::unique_ptr<Scene> loadText(const std::string& text, const std::string& fileLabel,
                                    const std::string& sceneName,
                                    std::vector<SceneLoadError>& errors);
    // Adds a prefab instance to a scene (not yet alive); null on problems.
    SceneObject* instantiatePrefab(Scene& scene, const std::string& prefab, SceneObject* parent,
                                   std::vector<SceneLoadError>& errors);

    // Checks a scene or prefab file: every problem, with file, object path and field.
    std::vector<SceneLoadError> validateFile(const std::string& path);

    // scenes/build_list.json: {"scenes": ["Splash", "Start", ...]}
    std::vector<std::string> readBuildList(std::string& error) const;

    // The scenes folder of the load in progress (empty outside loads), for components that
    // read further data files while they are built.
    static const std::string& loadingScenesDir();
    // Letters, digits, '_' and '-' only: names that become file names and cannot leave their
    // folder.
    static bool isPlainName(const std::string& name);

    // Makes `rt` load scenes and prefabs from this loader (and sets its build list).
    void install(Runtime& rt);

  private:
    friend class LoadSession;
    const nlohmann::json* prefabJson(const std::string& name, std::string& error);

    // Prefab files read so far, by name; held apart so this header needs no JSON definitions.
    struct PrefabCache;

    std::string dir_;
    std::unique_ptr<PrefabCache> prefabCache_;
};

// Reads a JSON file with comments; on failure returns false with "line L, column C: ...".
bool readJsonFile(const std::string& path, nlohmann::json& out, std::string& error);
bool parseJsonText(const std::string& text, nlohmann::json& out, std::string& error);

}  // namespace ardun
