/*
 * Builds the manual page as one string of roff source. manPage() joins a title line, a fixed head,
 * one entry for each option from optionHelp(), and a fixed tail. Option names, values and help
 * texts are plain text and are escaped on the way in, while the head and tail are already roff and
 * are added as they stand.
 */
#include "app/man_page.hpp"

#include <cctype>

#include "app/command_line.hpp"

namespace ardun {

namespace {

// Text as roff shows it: backslashes and minus signs escaped, no line read as a request.
std::string roff(const std::string& text) {
    // For example, a\b-c comes out as a\eb\-c. Font codes such as \fB must be added after this
    // step, or their backslash would be escaped and printed.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A line that starts with a dot or an apostrophe is a roff request and would vanish from the
    // page. The \& prints nothing but makes the line start with something else.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

// A value as typed: a placeholder (one with capitals: N, FILE...) in italics, a literal word
// ("json") bold, the brackets of an optional one plain.
std::string optionValue(const std::string& value) {
    // "[N]" becomes a plain bracket, an italic N and a plain bracket, through one recursive call
    // on the inside. The size test leaves "[]" to be treated as a literal word.
    if (value.size() > 2 && value.front() == '[' && value.back() == ']')
        return "[" + optionValue(value.substr(1, value.size() - 2)) + "]";
    bool placeholder = false;
    // One capital anywhere is enough to make a placeholder. The cast is needed because isupper is
    // undefined for negative values, which a plain char can hold.
    for (char c : value) placeholder |= std::isupper(static_cast<unsigned char>(c)) != 0;
    return (placeholder ? "\\fI" : "\\fB") + roff(value) + "\\fR";
}

// "--frames" with "N": the names bold, then the value.
std::string optionTerm(const OptionHelp& o) {
    std::string term;
    std::string names = o.names;
    // For "-a,--bc" the first pass takes "-a" and moves to 3; the second finds no comma, takes the
    // rest up to 7 and moves to 8, past the end, which stops the loop. Names are not trimmed, so a
    // space after a comma would end up inside the bold text.
    for (size_t start = 0; start <= names.size();) {
        size_t comma = names.find(',', start);
        if (comma == std::string::npos) comma = names.size();
        if (!term.empty()) term += ", ";
        term += "\\fB" + roff(names.substr(start, comma - start)) + "\\fR";
        start = comma + 1;
    }
    if (!o.value.empty()) term += " " + optionValue(o.value);
    return term;
}

// Raw roff, so a new minus sign or backslash has to be escaped by hand. It must end with the
// OPTIONS heading, because the option entries follow directly. The paragraph on running without a
// display describes the test in main.cpp and has to change with it.
const char* kHead = R"(.SH NAME
ardun \- hover racing game on a desert moon
.SH SYNOPSIS
.B ardun
[\fIoptions\fR]
.SH DESCRIPTION
Ardun is a single\-player 3D hover racing game.
You drive a hover craft that floats on stabilizer thrusters against computer\-driven craft
around tracks of numbered waypoint gates: lap races, collect races, timed races and boss
races, with nitro, wrong\-way warnings and five vehicles to buy with the coins you win.
.PP
Without options the game opens a window.
With no display (neither \fBDISPLAY\fR nor \fBWAYLAND_DISPLAY\fR set) and nothing asked of a
window, it runs a headless demo race on autopilot and prints how it went.
.SS Controls
Arrows or WASD steer and drive, Shift boosts, Escape pauses or goes back, Enter presses the
screen's main button, F11 toggles full screen.
A game controller works too (left stick or d\-pad, A, Start, shoulders).
Mouse and touch press the on\-screen buttons.
.PP
The sound switch of the settings screen lasts until the game ends: every start is at full
volume.
.SH OPTIONS
)";

// The number of kept logs is written out here, so a change of kKeptEarlierRuns has to be repeated
// by hand.
const char* kTail = R"(.SH FILES
.TP
\fI$XDG_CONFIG_HOME/ardun/settings.json\fR (else \fI~/.config/ardun/settings.json\fR)
The window's size, position (where the desktop lets a program know it) and full\-screen state,
written when the player changes them; \fB\-\-size\fR and \fB\-\-fullscreen\fR win over it for
one run.
A damaged file is replaced by the defaults, with a line in the debug log.
.TP
\fI$XDG_STATE_HOME/ardun/ardun.log\fR (else \fI~/.local/state/ardun/ardun.log\fR)
The debug log of a game in a window.
The four runs before are kept as \fIardun.log.1\fR (the newest) to \fIardun.log.4\fR.
Headless runs and runs with \fB\-\-report\fR write their log to the standard error instead.
.TP
\fI$XDG_DATA_HOME/ardun/prefs.sqlite\fR (else \fI~/.local/share/ardun/prefs.sqlite\fR)
The career: coins, unlocked levels, owned vehicles.
A damaged file is moved aside as \fIprefs.sqlite.damaged\-TIME\fR and a fresh one started.
.TP
\fI$XDG_CACHE_HOME/ardun/\fR (else \fI~/.cache/ardun/\fR)
Navigation meshes and collision trees of the tracks, rebuilt when missing or damaged; deleting
them is always safe.
.TP
\fI../share/ardun/\fR beside the program (\fI/usr/share/ardun/\fR for \fI/usr/bin/ardun\fR)
The scene files, prefabs, tracks and their sounds and pictures.
.SH ENVIRONMENT
.TP
.B ARDUN_DATA_DIR
The data folder when \fB\-\-data\fR is not given.
.TP
.B ARDUN_THREADS
How many worker threads share the physics step's ray casts and collision detection (0 to 15;
0 keeps everything on one thread).
A race comes out the same with any number of them.
.TP
.B SDL_VIDEODRIVER
\fBoffscreen\fR renders without a display (screenshots on machines without one).
.SH EXIT STATUS
0 when the run ended normally, 1 when the game could not start or \fB\-\-validate\fR found
problems, 2 when the command line was wrong.
)";

}  // namespace

std::string manPage(const std::string& version) {
    // The date field is left empty, so the page depends only on the version and the option table.
    std::string page = ".TH ARDUN 6 \"\" \"ardun " + roff(version) + "\" \"Games\"\n";
    page += kHead;
    // .TP takes the next line as the term and what follows as its indented text, so the term must
    // stay on one line of its own.
    for (const OptionHelp& o : optionHelp())
        page += ".TP\n" + optionTerm(o) + "\n" + roff(o.help) + "\n";
    page += kTail;
    return page;
}

}  // namespace ardun
