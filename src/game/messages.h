// The message line of a mission: one-line crew messages from the message table of the loaded
// image, the queued replies and the end of the mission after a mission-ending message; the clock
// and heading readouts of the stations; and the digit printers of the readouts and instruments.
#pragma once

#include <cstdint>

namespace kn {

// Prints message n (0 only blanks the line) and sets the message line's sequencing; nothing while
// a mission-ending message is pending.
void show_message(uint8_t message);
// The same on display page 0, then draw page 1 again.
void show_message_page0(uint8_t message);
// show_message with the low byte.
void show_message_far(uint16_t message);
// One simulation step of the message line.
void message_sequencer();
// The clock and heading readouts of the station.
void message_line_draw();
// Compass point and degrees of the heading word: the low byte the angle (256 a turn), the high
// byte's low four bits the sub-step (eighths of an angle step).
void heading_readout(uint16_t heading);

// ---- Digit printers: each fills ds_readout_digits (hundreds, tens, units) and prints part of it.
// Prints the separator.
void print_colon();
// A BCD byte as two characters, the tens blank below 10.
void print_bcd_2digits(uint8_t bcd);
// value + 256 when `high` is set, as three characters with leading blanks.
void print_3digits(uint8_t value, uint8_t high);
// As print_3digits, from the digit DS:B7E3 selects (0 hundreds, 1 tens).
void print_digits_hundreds(uint8_t value, uint8_t high);
// A value below 100: the tens (blank below 10 unless `zero` is set), then the units.
void print_digits_tens(uint8_t value, uint8_t zero);

}  // namespace kn
