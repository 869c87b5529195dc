/*
 * Turns the program's arguments into AppOptions by way of a single table. Each row pairs an
 * option's spelling and help with a function that checks a value and stores it; makeParser
 * registers the rows with CLI11 and wraps those functions so that a refusal becomes a parse error.
 * parseCommandLine hands such errors to the caller as text. optionHelp and usageText draw on the
 * same rows, so parsing and help can't drift apart.
 */
#include "app/command_line.hpp"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace ardun {

namespace {

// What an option does with its value: "" when it took it, otherwise what the value should have
// been ("needs a whole number"); the error names the option and the value around that text.
using Apply = std::function<std::string(AppOptions&, const std::string&)>;

struct OptionRow {
    const char* names;  // "--frames", or "-h,--help" for more than one spelling
    // How --help writes the value: "" for a flag, "[FILE...]" for any number of values
    // (the option is then applied once per value, or once with "" when none follow).
    const char* value;
    const char* help;
    Apply apply;
    bool emptyAllowed = false;  // an empty value ("") means something of its own
};

template <class Field>
Apply setFlag(Field AppOptions::*field) {
    // Captures which member to set, not an object, so one table can fill whichever AppOptions is
    // handed to apply.
    return [field](AppOptions& o, const std::string&) {
        o.*field = true;
        return std::string();
    };
}

Apply setText(std::string AppOptions::*field) {
    return [field](AppOptions& o, const std::string& v) {
        o.*field = v;
        return std::string();
    };
}

// True when the whole text is one number that fits Number. from_chars stops at the first character
// it can't use, so "12x" reads as 12 but ends early and is refused, as are "", " 5" and "+5"; a
// number too large for the type fails through ec. A minus sign passes, which leaves negatives to
// the callers' range checks.
template <class Number>
bool parseWhole(const std::string& s, Number& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// A whole number from `lo` to `hi`, written in digits (no fractions, exponents or spaces).
template <class Field>
Apply wholeNumber(Field AppOptions::*field, long lo, long hi, const char* need) {
    // A refused value leaves the field as it was. The need text is kept as a bare pointer, so it
    // has to be a string literal or live as long as the table.
    return [=](AppOptions& o, const std::string& v) -> std::string {
        long n = 0;
        if (!parseWhole(v, n) || n < lo || n > hi) return need;
        o.*field = static_cast<Field>(n);
        return "";
    };
}

// A finite number from `lo` to `hi`: "nan" and "inf" are refused.
template <class Field>
Apply number(Field AppOptions::*field, double lo, double hi, const char* need) {
    return [=](AppOptions& o, const std::string& v) -> std::string {
        double x = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
        // from_chars reads "nan" as a number, and NaN is neither below lo nor above hi, so without
        // isfinite it would pass the range test.
        if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(x) || x < lo ||
            x > hi)
            return need;
        o.*field = static_cast<Field>(x);
        return "";
    };
}

// WIDTHxHEIGHT exactly, at least 160x120.
std::string setWindowSize(AppOptions& o, const std::string& v) {
    const char* need = "needs WIDTHxHEIGHT of at least 160x120, for example 1280x800";
    auto x = v.find_first_of("xX");
    int w = 0, h = 0;
    // "1280x800" splits at index 4 into "1280" and "800". "1280x800x2" fails because its second
    // part is "800x2", and "1280x" fails on its empty half. Both halves are checked before either
    // is stored.
    if (x == std::string::npos || !parseWhole(v.substr(0, x), w) ||
        !parseWhole(v.substr(x + 1), h) || w < 160 || h < 120)
        return need;
    o.width = w;
    o.height = h;
    o.sizeGiven = true;
    return "";
}

std::string setReport(AppOptions& o, const std::string& v) {
    if (v != "json") return "knows only \"json\"";
    o.reportJson = true;
    return "";
}

std::string setDemo(AppOptions& o, const std::string& v) {
    // Empty is a plain --demo: the row's value starts with a bracket, so makeParser lets ""
    // through.
    if (!v.empty() && v != "career") return "knows only \"career\"";
    o.demo = o.headless = o.autopilot = true;
    if (v == "career") o.demoCareer = o.autopilotMenus = true;
    return "";
}

std::string setQuality(AppOptions& o, const std::string& v) {
    if (v != "low" && v != "high") return "knows only \"low\" and \"high\"";
    o.lowQuality = v == "low";
    return "";
}

std::string setAutopilot(AppOptions& o, const std::string&) {
    o.autopilot = o.autopilotMenus = true;
    return "";
}

std::string addValidateFile(AppOptions& o, const std::string& file) {
    o.validate = true;
    // With no file named the list stays empty, which runValidate takes as a request to check the
    // scene and prefab files it finds under scenes/.
    if (!file.empty()) o.validateFiles.push_back(file);
    return "";
}

std::string setFeed(AppOptions& o, const std::string& v) {
    // Fills the optional even for "", so an empty address differs from an option that was not
    // given; GameApp::start replaces the setting whenever the optional is filled.
    o.feedUrl = v;
    return "";
}

constexpr double kNoLimit = std::numeric_limits<double>::max();

// Every option of the game, in the order --help lists them. An option is one row.
const std::vector<OptionRow>& optionTable() {
    // Built on the first call and kept until exit. The parser's callbacks hold references to these
    // rows, so they must not move or go away while a parser exists.
    static const std::vector<OptionRow> rows = {
        {"-h,--help", "", "show this text and exit", setFlag(&AppOptions::help)},
        {"--version", "", "print the version and exit", setFlag(&AppOptions::version)},
        {"--stats", "", "print a career summary from the local race record and exit",
         setFlag(&AppOptions::stats)},
        {"--headless", "", "run without window, sound or reminders, on a virtual 60 Hz clock",
         setFlag(&AppOptions::headless)},
        {"--scene", "NAME", "start in scene NAME instead of the first of the build list",
         setText(&AppOptions::scene)},
        {"--frames", "N", "stop after N frames",
         wholeNumber(&AppOptions::frames, 0, LONG_MAX, "needs a whole number")},
        {"--seconds", "S", "stop after S seconds of the run's own clock (paused time counts)",
         number(&AppOptions::seconds, 0, kNoLimit, "needs a number of seconds")},
        {"--prefs", "PATH", "preference store file (default $XDG_DATA_HOME/ardun/prefs.sqlite)",
         setText(&AppOptions::prefsPath)},
        {"--validate", "[FILE...]",
         "check scene files (default: every file under scenes/) and exit", addValidateFile},
        {"--report", "json", "print one JSON object with the run's results at exit", setReport},
        {"--demo", "[career]",
         "headless demo race of the selected level, result printed at the end; \"career\": "
         "from start-up through the menus and every race, a line per race",
         setDemo},
        {"--autopilot", "",
         "drive the player's car, and press through the menus, with the ordinary controls",
         setAutopilot},
        {"--autopilot-throttle", "F", "never open the throttle wider than F (0..1) on autopilot",
         number(&AppOptions::autopilotThrottle, 0, 1, "needs a number from 0 to 1")},
        {"--seed", "N",
         "vary the computer drivers by N (target speed within 5 %, start order); without it "
         "every race is the same to the bit",
         wholeNumber(&AppOptions::seed, 0, 4294967295L,
                     "needs a whole number from 0 to 4294967295")},
        {"--vehicle", "K", "drive vehicle K (1..5) when starting a race scene directly",
         wholeNumber(&AppOptions::vehicle, 1, 5, "needs a vehicle number from 1 to 5")},
        {"--touch", "", "behave as on a phone (touch controls instead of the keyboard)",
         setFlag(&AppOptions::touch)},
        {"--fullscreen", "", "start in full screen (F11 toggles; kept for next time)",
         setFlag(&AppOptions::fullscreen)},
        {"--size", "WxH", "window size in points (default: the last one, else 1280x800)",
         setWindowSize},
        {"--quality", "LEVEL",
         "effects for the machine: \"low\" (no shadows, fewer particles) or \"high\" (default)",
         setQuality},
        {"--screenshot", "FILE", "write a PNG of the final frame",
         setText(&AppOptions::screenshot)},
        {"--debug-draw", "", "draw debug lines (AI rays and paths)",
         setFlag(&AppOptions::debugDraw)},
        {"--input", "FILE", "play a scripted input file (lines like \"at 2.0 press Up\")",
         setText(&AppOptions::inputScript)},
        {"--log", "FILE", "write the debug log to FILE, appending (\"-\": the terminal)",
         setText(&AppOptions::logFile)},
        {"--verbose", "", "show the debug log on the terminal as well",
         setFlag(&AppOptions::verbose)},
        {"--data", "DIR",
         "folder that holds scenes/ (default: installed data, else the source tree)",
         setText(&AppOptions::dataDir)},
        {"--feed", "URL", "cross-promotion feed address for this run (\"\": no promotion)", setFeed,
         true},
    };
    return rows;
}

// Lists an option as its names and the value as the table writes it.
class UsageFormatter : public CLI::Formatter {
  public:
    // The stock formatter would also append details such as how many values an option takes, which
    // the table's own value text already shows.
    std::string make_option_opts(const CLI::Option* opt) const override {
        return opt->get_type_name().empty() ? "" : " " + opt->get_type_name();
    }
};

std::string longName(const char* names) {
    std::string n = names;
    // "-h,--help" has its comma at 2 and gives "--help". With no comma rfind returns npos, and
    // npos + 1 wraps to 0, so the whole name is kept.
    return n.substr(n.rfind(',') + 1);
}

// The parser of the table, writing into `o`; it refers to `o` and to the table's rows.
std::unique_ptr<CLI::App> makeParser(AppOptions& o) {
    auto cli = std::make_unique<CLI::App>(
        "Ardun: a hover racing game. Without options it opens a window (or, with no display,\n"
        "runs a headless demo race and prints its result).\n",
        "ardun");
    // --help is a row of the table like any other; unknown arguments are reported after the
    // parse, naming the first.
    cli->set_help_flag();
    cli->allow_extras();
    // Options copy these defaults when they are added, so they must be set before the loop. With
    // TakeLast a repeated option counts by its last value: --frames 10 --frames 20 stops after 20.
    cli->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Refuses --headless=false. The flag callback below ignores the number it is passed, so
    // without this the flag would be switched on.
    cli->option_defaults()->disable_flag_override();
    auto formatter = std::make_shared<UsageFormatter>();
    formatter->column_width(26);
    cli->formatter(formatter);
    for (const OptionRow& row : optionTable()) {
        std::string value = row.value;
        if (value.empty()) {
            cli->add_flag_function(
                row.names, [&o, &row](std::int64_t) { row.apply(o, ""); }, row.help);
            continue;
        }
        bool many = value.front() == '[';
        auto take = [&o, &row, many, name = longName(row.names)](const std::string& v) {
            // A bare --scene arrives here as "" and gets this wording, unless the row takes an
            // empty value or a list.
            if (v.empty() && !many && !row.emptyAllowed)
                throw CLI::ValidationError(name + " needs a value");
            std::string need = row.apply(o, v);
            // For example, --frames ten ends as: --frames needs a whole number, not "ten".
            if (!need.empty())
                throw CLI::ValidationError(fmt::format("{} {}, not \"{}\"", name, need, v));
        };
        CLI::Option* opt = many ? cli->add_option_function<std::vector<std::string>>(
                                      row.names,
                                      [take](const std::vector<std::string>& vs) {
                                          for (const auto& v : vs) take(v);
                                      },
                                      row.help)
                                : cli->add_option_function<std::string>(row.names, take, row.help);
        // The minimum of 0 leaves a missing value to the check in take; -1 sets no upper limit.
        opt->type_name(value)->expected(0, many ? -1 : 1);
    }
    return cli;
}

}  // namespace

// On false, the options may already be partly filled: callbacks write into them during the parse,
// and an unknown option is noticed after the known ones have been applied.
bool parseCommandLine(int argc, char** argv, AppOptions& o, std::string& error) {
    auto cli = makeParser(o);
    try {
        cli->parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    if (!cli->remaining().empty()) {
        error = "unknown option \"" + cli->remaining().front() + "\" (see ardun --help)";
        return false;
    }
    return true;
}

std::vector<OptionHelp> optionHelp() {
    std::vector<OptionHelp> out;
    for (const OptionRow& row : optionTable()) out.push_back({row.names, row.value, row.help});
    return out;
}

std::string usageText() {
    // The parser's callbacks need an object to refer to; help() runs none of them, so nothing is
    // written here.
    AppOptions unused;
    return makeParser(unused)->help();
}

}  // namespace ardun
