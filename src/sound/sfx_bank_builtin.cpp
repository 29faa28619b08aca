// The built-in text of the FM effect bank: the written form of the built-in bank, read over the
// per-effect tables at start (data/sfx.ini holds the same text).
#include "sound/sfx_fm.h"

namespace kn {

// Supplies the default bank as text in the same format that a user's file has. sfx_bank_defaults
// fills the bank from the constant tables, wraps this string in a stream and hands it to
// sfx_bank_parse, so defaults and user settings pass through the same reader and the same clamps.
// All 25 sections carry all eleven keys, which means that the values here decide the defaults and
// those in the tables are overwritten. A default is therefore changed here, and in the tables too
// if sfx_bank_tables alone is to give the same bank.
const std::string& sfx_builtin_text() {
    // The string is built at the first call and kept. In a raw literal everything up to the
    // closing delimiter is content, line breaks included, so a note placed inside must be a line
    // that starts with "#" or ";", which the parser skips. The layout matches what sfx_bank_text
    // writes, so its output for a changed bank can take the place of this text. The number in the
    // brackets selects the patch, not the place of the section. In a bend the order of points with
    // equal times matters: "14:2115 14:170" jumps down just after 14 ms.
    static const std::string text = R"sfx(# Kestrun: the AdLib sound effects (edit with kestrun_sfx_editor).
# An operator is: attack decay sustain release multiple level waveform ksl tremolo vibrato
# sustained ksr (the OPL2's fields). output = adlib | speaker | silent. notes = own, or the
# driver program 0-12 whose notes it plays. bend = the pitch bend, ms:cents points after the
# effect starts (or none).

[0]  # Key click
output = adlib
modulator = 15 10 15 15 3 34 0 0 0 0 1 0
carrier = 15 11 15 12 1 0 0 0 0 0 0 0
feedback = 4
connection = fm
transpose = 0
volume = 90
retrigger = 0
jitter = 0
notes = own
bend = none

[1]  # Twin .50s
output = adlib
modulator = 15 5 6 6 5 4 0 0 0 0 1 0
carrier = 15 6 10 7 1 0 0 0 0 0 0 0
feedback = 7
connection = fm
transpose = 0
volume = 100
retrigger = 0
jitter = 300
notes = own
bend = none

[2]  # M60
output = adlib
modulator = 15 6 6 7 7 6 0 0 0 0 1 0
carrier = 15 7 11 8 1 4 0 0 0 0 0 0
feedback = 7
connection = fm
transpose = 0
volume = 85
retrigger = 0
jitter = 250
notes = own
bend = none

[3]  # Minigun
output = adlib
modulator = 15 7 6 9 6 6 0 0 0 0 1 0
carrier = 15 8 11 10 1 2 0 0 0 0 0 0
feedback = 7
connection = fm
transpose = 0
volume = 100
retrigger = 0
jitter = 250
notes = own
bend = none

[4]  # Objective
output = adlib
modulator = 12 3 4 6 1 26 0 0 0 0 1 0
carrier = 14 8 3 6 1 0 0 0 0 0 1 0
feedback = 5
connection = fm
transpose = 0
volume = 80
retrigger = 0
jitter = 0
notes = own
bend = none

[5]  # Ramming
output = speaker
modulator = 0 10 7 10 2 8 0 0 0 0 1 0
carrier = 15 7 3 6 1 0 0 0 0 0 1 0
feedback = 6
connection = fm
transpose = -28
volume = 100
retrigger = 0
jitter = 625
notes = own
bend = 0:-4230 0:4800 19:-2745 33:230

[6]  # Engine
output = adlib
modulator = 12 0 5 8 2 40 0 0 0 0 1 0
carrier = 7 0 4 8 0 1 0 0 0 0 1 0
feedback = 6
connection = fm
transpose = 15
volume = 60
retrigger = 0
jitter = 444
notes = own
bend = none

[7]  # Heavy hit
output = adlib
modulator = 15 3 4 4 1 0 0 0 0 0 1 0
carrier = 15 5 3 4 1 0 0 0 0 0 1 0
feedback = 7
connection = fm
transpose = 0
volume = 100
retrigger = 0
jitter = 600
notes = own
bend = none

[8]  # Explosion
output = adlib
modulator = 15 3 4 3 1 0 0 0 0 0 1 0
carrier = 15 3 3 3 1 0 0 0 0 0 1 0
feedback = 7
connection = fm
transpose = 0
volume = 100
retrigger = 0
jitter = 500
notes = own
bend = none

[9]  # Light hit
output = adlib
modulator = 15 9 15 4 7 0 2 0 0 0 1 0
carrier = 15 9 8 7 11 0 1 0 0 0 1 0
feedback = 2
connection = fm
transpose = 3
volume = 100
retrigger = 1
jitter = 716
notes = own
bend = none

[10]  # Incoming
output = adlib
modulator = 15 12 0 2 11 0 3 0 0 0 1 0
carrier = 14 12 0 8 1 4 0 0 0 0 1 0
feedback = 7
connection = fm
transpose = -34
volume = 100
retrigger = 0
jitter = 534
notes = own
bend = none

[11]  # Incoming 2
output = adlib
modulator = 7 12 15 6 0 0 2 0 0 0 1 0
carrier = 9 4 3 6 0 3 0 0 0 0 1 0
feedback = 5
connection = fm
transpose = 0
volume = 80
retrigger = 0
jitter = 0
notes = own
bend = none

[12]  # Silence
output = silent
modulator = 15 4 4 6 1 20 0 0 0 0 1 0
carrier = 15 4 4 6 1 0 0 0 0 0 1 0
feedback = 0
connection = fm
transpose = 0
volume = 100
retrigger = 0
jitter = 0
notes = own
bend = none

[13]  # Soldier killed
output = adlib
modulator = 10 13 7 5 1 22 0 0 0 0 1 0
carrier = 9 0 2 8 3 0 0 0 0 1 1 0
feedback = 7
connection = fm
transpose = -32
volume = 100
retrigger = 0
jitter = 166
notes = own
bend = none

[14]  # Impact: metal
output = adlib
modulator = 8 7 15 6 8 12 2 0 0 1 1 0
carrier = 15 0 1 6 11 0 2 0 0 0 0 0
feedback = 7
connection = fm
transpose = 0
volume = 158
retrigger = 0
jitter = 0
notes = own
bend = 14:2115 14:170

[15]  # Impact: wood
output = adlib
modulator = 9 8 15 9 1 10 0 0 0 0 1 0
carrier = 11 8 15 9 1 0 0 0 0 0 0 0
feedback = 6
connection = fm
transpose = -36
volume = 47
retrigger = 0
jitter = 200
notes = own
bend = 9:-1600 11:800 15:2345 16:400

[16]  # Impact: bridge
output = adlib
modulator = 15 4 3 7 15 0 2 0 0 0 1 0
carrier = 15 7 3 6 12 3 0 0 0 0 0 0
feedback = 4
connection = fm
transpose = 36
volume = 47
retrigger = 0
jitter = 847
notes = own
bend = 9:-4800 24:2230 31:-800 36:-2055 44:1315 53:230 66:-685 77:1030 93:345 113:685 138:570

[17]  # Grenade launcher
output = adlib
modulator = 10 10 10 3 8 14 0 0 0 0 1 0
carrier = 12 7 15 7 1 0 2 0 0 0 0 0
feedback = 4
connection = fm
transpose = -5
volume = 90
retrigger = 0
jitter = 120
notes = own
bend = none

[18]  # Mortar
output = adlib
modulator = 15 5 8 6 1 10 2 0 0 0 1 0
carrier = 12 8 15 6 0 0 0 0 0 0 0 0
feedback = 5
connection = fm
transpose = -12
volume = 100
retrigger = 0
jitter = 200
notes = own
bend = none

[19]  # Impact: tree
output = adlib
modulator = 8 9 15 9 1 2 0 0 0 0 1 0
carrier = 11 9 15 8 1 0 2 2 0 0 0 0
feedback = 5
connection = fm
transpose = -30
volume = 57
retrigger = 0
jitter = 120
notes = own
bend = 0:4800 14:-3085 18:3655 22:-1370 23:4800 26:4800 31:-1370 34:4800 40:-3655 43:4230 51:-3770 59:4800 61:-3655 98:-4800

[20]  # Impact: stone
output = adlib
modulator = 15 11 15 10 3 5 0 0 0 0 1 0
carrier = 15 8 15 9 1 0 0 0 0 0 0 0
feedback = 7
connection = fm
transpose = -12
volume = 84
retrigger = 0
jitter = 400
notes = own
bend = 9:-4800 14:4230 17:-4800 17:-3770 24:-4230 34:2170 80:-4230

[21]  # Impact: sandbags
output = adlib
modulator = 6 11 15 10 2 0 2 0 0 0 1 0
carrier = 9 11 15 3 0 0 0 0 0 0 0 0
feedback = 7
connection = fm
transpose = -36
volume = 74
retrigger = 0
jitter = 300
notes = own
bend = 6:-1945 14:1945 23:400 27:-1030

[22]  # Impact: flesh
output = adlib
modulator = 10 13 7 5 1 11 0 0 0 0 1 0
carrier = 9 0 2 8 0 7 0 0 0 1 1 0
feedback = 7
connection = fm
transpose = -32
volume = 100
retrigger = 0
jitter = 166
notes = 9
bend = none

[23]  # Grenade impact
output = adlib
modulator = 15 5 6 5 1 0 0 0 0 0 1 0
carrier = 15 5 8 5 1 0 0 0 0 0 0 0
feedback = 7
connection = fm
transpose = 0
volume = 100
retrigger = 0
jitter = 450
notes = own
bend = none

[24]  # Mortar impact
output = adlib
modulator = 15 3 4 4 1 0 0 0 0 0 1 0
carrier = 15 4 6 4 1 0 0 0 0 0 0 0
feedback = 7
connection = fm
transpose = -5
volume = 100
retrigger = 0
jitter = 500
notes = own
bend = none
)sfx";
    // The reference stays valid after the return because the string is static; with a plain local
    // it would dangle. Callers share this one string and cannot change it through the const
    // reference. The string stream in sfx_bank_defaults works on its own copy, so one reading does
    // not affect the next.
    return text;
}

}  // namespace kn
