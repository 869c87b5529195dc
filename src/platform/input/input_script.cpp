/*
 * Turns script text into a list of input actions sorted by time. loadFile() reads the file within
 * a size bound and hands the text to parse(), which cuts it into lines, strips comments and splits
 * what is left into words. parse() checks the time itself and leaves the words after it to
 * parseAction(). A bad line fails alone: its error is appended to the caller's list and parsing
 * goes on, so callers must look at that list as well as at the result.
 */
#include "platform/input/input_script.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/core/text_file.hpp"

namespace ardun {

namespace {

// 1,048,576 bytes; the TooLong message in loadFile() spells this out as 1 MiB, so change both
// together.
constexpr size_t kMaxScriptBytes = size_t(1) << 20;

// The words are views into the line, valid only while the script text lives. A carriage return
// counts as space, so files with Windows line ends split the same way.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Trailing space leaves i == start at the end of the line; without this check it would add
        // an empty word and upset the word counts in parseAction().
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word must be a number: "2.0s" stops before its end and fails. from_chars accepts "inf"
// and "nan", so isfinite() turns those away.
bool parseNumber(std::string_view word, double& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

bool isKnownAxis(std::string_view name) { return name == "Vertical" || name == "Horizontal"; }

// Fills `a` from the words after "at TIME"; returns "" or what was wrong.
std::string parseAction(const std::vector<std::string_view>& w, InputAction& a) {
    // `first` is the index of X, and Y must be the last word: "at 6 tap 640 400" has 5 words,
    // which fits first = 3. Callers make sure that w[first - 1] exists, since the error text
    // quotes it.
    auto position = [&](size_t first) -> std::string {
        double x = 0, y = 0;
        if (w.size() != first + 2)
            return "expected X Y after \"" + std::string(w[first - 1]) + "\"";
        if (!parseNumber(w[first], x) || !parseNumber(w[first + 1], y))
            return "bad position \"" + std::string(w[first]) + " " + std::string(w[first + 1]) +
                   "\"";
        a.position = {static_cast<float>(x), static_cast<float>(y)};
        return "";
    };
    // parse() has already made sure that there are at least three words.
    std::string_view verb = w[2];
    if (verb == "press" || verb == "release") {
        if (w.size() != 4) return "expected one key name after \"" + std::string(verb) + "\"";
        bool press = verb == "press";
        // Keys are tried before controller buttons. The "Pad" prefix keeps the two apart: "A" is a
        // key, "PadA" a button.
        if (auto key = keyFromName(w[3])) {
            a.kind = press ? InputAction::Kind::PressKey : InputAction::Kind::ReleaseKey;
            a.key = *key;
        } else if (auto button = padButtonFromName(w[3])) {
            a.kind =
                press ? InputAction::Kind::PressPadButton : InputAction::Kind::ReleasePadButton;
            a.padButton = *button;
        } else {
            return "unknown key \"" + std::string(w[3]) + "\"";
        }
        return "";
    }
    if (verb == "tap") {
        a.kind = InputAction::Kind::Tap;
        return position(3);
    }
    if (verb == "pointer") {
        if (w.size() < 4) return "expected down, move or up after \"pointer\"";
        if (w[3] == "down")
            a.kind = InputAction::Kind::PointerPress;
        else if (w[3] == "move")
            a.kind = InputAction::Kind::PointerMove;
        else if (w[3] == "up")
            a.kind = InputAction::Kind::PointerRelease;
        else
            return "expected down, move or up after \"pointer\", got \"" + std::string(w[3]) + "\"";
        return position(4);
    }
    if (verb == "axis") {
        if (w.size() != 5) return "expected \"axis NAME VALUE\" or \"axis NAME clear\"";
        // Axis names are matched with exact case, unlike key names.
        if (!isKnownAxis(w[3])) return "unknown axis \"" + std::string(w[3]) + "\"";
        a.axis = std::string(w[3]);
        if (w[4] == "clear") {
            a.kind = InputAction::Kind::ClearAxis;
            return "";
        }
        double v = 0;
        if (!parseNumber(w[4], v) || v < -1 || v > 1)
            return "axis value must be a number from -1 to 1 or \"clear\", got \"" +
                   std::string(w[4]) + "\"";
        a.kind = InputAction::Kind::SetAxis;
        a.value = static_cast<float>(v);
        return "";
    }
    return "unknown action \"" + std::string(verb) + "\" (press, release, tap, pointer, axis)";
}

}  // namespace

std::string InputScriptError::text() const {
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

InputScript InputScript::parse(std::string_view text, std::vector<InputScriptError>& errors) {
    InputScript script;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // A '#' starts a comment even inside a word: "press Up#x" leaves "press Up".
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        auto w = splitWords(line);
        // Blank and comment lines were counted above, so reported line numbers match the file.
        if (w.empty()) continue;
        auto fail = [&](std::string message) { errors.push_back({lineNo, std::move(message)}); };
        if (w[0] != "at") {
            fail("expected \"at TIME ACTION\", got \"" + std::string(w[0]) + "\"");
            continue;
        }
        double time = 0;
        if (w.size() < 2 || !parseNumber(w[1], time) || time < 0) {
            fail("expected a time in seconds (0 or more) after \"at\"");
            continue;
        }
        if (w.size() < 3) {
            fail("missing action after the time");
            continue;
        }
        InputAction a;
        a.time = time;
        a.line = lineNo;
        std::string error = parseAction(w, a);
        if (!error.empty()) {
            fail(std::move(error));
            continue;
        }
        script.actions_.push_back(std::move(a));
    }
    // Lines may stand in any order in the file. The sort must be stable, or a press and a release
    // at the same time could swap.
    std::stable_sort(script.actions_.begin(), script.actions_.end(),
                     [](const InputAction& x, const InputAction& y) { return x.time < y.time; });
    return script;
}

std::optional<InputScript> InputScript::loadFile(const std::string& path,
                                                 std::vector<InputScriptError>& errors) {
    // No script of a few thousand lines comes near the bound.
    std::string text;
    switch (readTextFile(path, kMaxScriptBytes, text)) {
        case TextRead::Ok:
            break;
        case TextRead::CannotOpen:
        case TextRead::Failed:
            errors.push_back(
                {0, "cannot read input script \"" + path + "\": " + std::strerror(errno)});
            return std::nullopt;
        case TextRead::Folder:
            errors.push_back({0, "input script \"" + path + "\" is a folder, not a file"});
            return std::nullopt;
        case TextRead::TooLong:
            errors.push_back({0, "input script \"" + path + "\" is longer than 1 MiB"});
            return std::nullopt;
    }
    // Bad lines still give a script here; nullopt only means that the text could not be read.
    return parse(text, errors);
}

}  // namespace ardun
