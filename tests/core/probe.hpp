// A component that writes every callback it gets to a shared journal.
#pragma once

#include <string>
#include <vector>

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"

namespace ardun::test {

// The vector is a static inside an inline function, so each test source that includes this header
// writes to the same one. Entries pile up until a test clears them.
inline std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

class Probe : public Component {
  public:
    std::string label = "p";
    int ticks = 0;
    Ref<SceneObject> other;
    std::vector<Ref<SceneObject>> others;
    std::vector<float> numbers;

    // Code that works by string, such as Invoke("Tick") or a scene file's "label", finds these
    // members by the names given here.
    static void describe(TypeBuilder<Probe>& t) {
        t.field("label", &Probe::label)
            .field("ticks", &Probe::ticks)
            .field("other", &Probe::other)
            .field("others", &Probe::others)
            .field("numbers", &Probe::numbers)
            .method("Tick", &Probe::Tick)
            .method("Note", &Probe::Note)
            .handler("Press", &Probe::Press);
    }
    void Awake() override { note("Awake"); }
    void OnEnable() override { note("OnEnable"); }
    void Start() override { note("Start"); }
    void Update() override { note("Update"); }
    void OnDisable() override { note("OnDisable"); }
    void OnDestroy() override { note("OnDestroy"); }
    void Tick() { ++ticks; }
    void Note() { note("Note"); }
    void Press(std::string which) { note("Press " + which); }

    // The label is read at the moment of the call, so an Awake that runs before a test sets the
    // label is logged as "p.Awake".
    void note(const std::string& what) { journal().push_back(label + "." + what); }
};

inline void registerProbe() { registerComponent<Probe>("Probe"); }

// Frames at 60 Hz.
inline void frames(Runtime& rt, int n) {
    for (int i = 0; i < n; ++i) rt.runFrame(1.0f / 60.0f);
}

}  // namespace ardun::test
