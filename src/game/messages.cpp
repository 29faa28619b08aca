// The mission's message line: crew messages and replies, the sequencing that ends a mission after
// a mission-ending message, the clock and heading readouts, and the digit printers.
#include "game/messages.h"

#include "game/boat.h"
#include "game/helpers.h"
#include "game/instruments.h"
#include "game/mission.h"
#include "game/projectiles.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "machine/addresses.h"

namespace kn {

namespace {

// Prints the mission's one-line messages, steps through their replies, and prints the clock and
// heading readouts. show_message prints a record and, by its kind, queues a reply or starts the
// ending; message_sequencer then counts a delay down once per simulation step before it shows the
// reply, blanks the line or ends the mission. The two share the state, delay, reply and
// identified-object fields in the data segment. The readouts are redrawn when their value changes,
// through printers that fill one shared three-character buffer.
constexpr uint8_t TEXT_END = 0x80;
constexpr uint8_t BLANK = ' ';
constexpr uint8_t MESSAGE_COLUMN = 6;
constexpr uint8_t STATE_IDLE = 0;
constexpr uint8_t STATE_REPLY = 1;
constexpr uint8_t STATE_ENDING = 2;
constexpr uint8_t DELAY_SHORT = 12;
constexpr uint8_t DELAY_ENDING = 30;
constexpr uint8_t MESSAGE_IDENTIFIED = 5;
constexpr uint8_t REPLY_AYE = 2;
constexpr uint8_t REPLY_IDENTIFYING = 5;
constexpr uint8_t REPLY_STATION_DEAD = 18;
constexpr uint8_t REPLY_DAMAGE = 38;
constexpr uint8_t TYPE_SHOWN_AS_57 = 60;

// Prints the text at 1919:offset (characters below 80h up to the first byte of 80h or more) at
// the text cursor. Each character goes through a local byte of the stack, as the character
// routine reads the data segment.
// Port: a text whose end byte never comes ran round the segment for ever; it stops after one
// segment's worth of characters.
void print_cs_text(uint16_t offset) {
    const StackLocal ch(2);
    uint16_t p = offset;
    for (uint32_t taken = 0; taken < 0x10000; ++taken, p = static_cast<uint16_t>(p + 1)) {
        const uint8_t c = seg_rd8(cs_tables_seg, p);
        if (c >= TEXT_END) return;
        ds_wr8(ch.offset, c);
        text_draw_char(ch.offset);
    }
}

uint8_t digit(uint16_t d) { return static_cast<uint8_t>('0' + d); }

// The three readout characters of 0-999: leading blanks in the hundreds and tens.
void fill_3digits(uint16_t v) {
    // Both callers pass a byte plus at most 256, so v stays at or below 511. 7 gives two blanks
    // and 7, 105 keeps its middle 0, and 0 still prints a 0 in the units.
    const uint16_t hundreds = v / 100;
    const uint16_t tens = (v / 10) % 10;
    ds_wr8(ds_readout_digits.off, hundreds == 0 ? BLANK : digit(hundreds));
    ds_wr8(static_cast<uint16_t>(ds_readout_digits.off + 1),
           hundreds == 0 && tens == 0 ? BLANK : digit(tens));
    ds_wr8(static_cast<uint16_t>(ds_readout_digits.off + 2), digit(v % 10));
}

// Leaves the hundreds byte of the buffer as it was, so what is printed next must start at the
// tens. tens and units have to be 0-9, or digit goes past '9'.
void fill_2digits(uint16_t tens, uint16_t units, bool blank_tens) {
    ds_wr8(static_cast<uint16_t>(ds_readout_digits.off + 1), blank_tens ? BLANK : digit(tens));
    ds_wr8(static_cast<uint16_t>(ds_readout_digits.off + 2), digit(units));
}

void print_tens_units() { print_chars(static_cast<uint16_t>(ds_readout_digits.off + 1), 2); }

}  // namespace

void show_message(uint8_t message) {
    // A pending ending turns away later messages, message 0 included, so nothing can replace its
    // text or restart its countdown.
    if (ds_message_state.get() == STATE_ENDING) return;
    ds_reply.set(0);
    const uint8_t row = ds_message_row.get();
    text_goto(row, MESSAGE_COLUMN);
    print_text(ds_blank_line, 0);
    ds_wr32(ds_readout_cache.off, 0xFFFFFFFF);
    text_goto(row, MESSAGE_COLUMN);
    if (message == 0) {
        ds_message_state.set(STATE_IDLE);
        return;
    }
    const uint16_t record = cs_messages.word(message);
    const uint8_t kind = seg_rd8(cs_tables_seg, record);
    print_cs_text(static_cast<uint16_t>(record + 1));
    switch (kind) {
    case 1:
    case 3:
        ds_reply.set(REPLY_AYE);
        break;
    case 2:
        if (knocked_out(ds_lamp_bow.get())) {
            // Forgetting the object keeps message_sequencer from going on to name it after the
            // reply.
            ds_identified.set(0);
            ds_reply.set(REPLY_STATION_DEAD);
        } else {
            ds_reply.set(REPLY_IDENTIFYING);
        }
        break;
    case 4:
        print_cs_text(cs_component_names.word(ds_hit_component.get()));
        // Of missions 0-7, the mask 6 is zero for 0 and 1, so outside practice the damage reply
        // follows in those two.
        if (ds_practice_mode.get() != 0 || (ds_mission.get() & 6) == 0) ds_reply.set(REPLY_DAMAGE);
        break;
    case 5: {
        const uint16_t object = ds_identified.get();
        uint8_t type = object == 0 ? 0 : object_type(object);
        if (type == TYPE_SHOWN_AS_57) type = 57;
        print_text(ds_world_a, ds_rd16(static_cast<uint16_t>(ds_type_names + 2 * type)));
        // Left set, it would make message_sequencer print the identification again after each
        // delay.
        ds_identified.set(0);
        break;
    }
    case 6:
        // Counted when the message appears, not when the mission ends. The ending state set below
        // turns away a repeat, so it is not counted twice.
        ds_mission_returns.set(bcd_inc(ds_mission_returns.get()));
        break;
    default:
        break;
    }
    // Lower kinds enter the reply state even with no reply queued; that is how a plain message
    // gets blanked after its delay.
    if (kind < 6) {
        ds_message_state.set(STATE_REPLY);
        ds_message_delay.set(DELAY_SHORT);
    } else {
        ds_message_state.set(STATE_ENDING);
        ds_message_delay.set(DELAY_ENDING);
    }
}

void show_message_page0(uint8_t message) {
    // The game's draw page too: the EGA characters go to the game's page.
    draw_page_select(0);
    show_message(message);
    draw_page_select(1);
}

void show_message_far(uint16_t message) { show_message(static_cast<uint8_t>(message)); }

void message_sequencer() {
    // The step that brings the delay to 0 does nothing more, so a delay of 12 acts on the 13th
    // call after the message and one of 30 on the 31st.
    const uint8_t delay = ds_message_delay.get();
    if (delay != 0) {
        ds_message_delay.set(static_cast<uint8_t>(delay - 1));
        return;
    }
    const uint8_t state = ds_message_state.get();
    if (state == STATE_ENDING) {
        end_mission();
    } else if (state == STATE_REPLY) {
        // show_message clears or replaces the reply, so the chain runs until a message queues
        // none. Then a waiting identified object is named, and last the line is blanked.
        const uint8_t reply = ds_reply.get();
        if (reply != 0) {
            show_message(reply);
        } else if (ds_identified.get() != 0) {
            show_message(MESSAGE_IDENTIFIED);
        } else {
            show_message(0);
        }
    }
}

void message_line_draw() {
    text_set_colours(static_cast<uint8_t>(ds_video_mode.get()) == GFX_MODE_CGA ? 2 : 4, 0);
    const Station station = current_station();
    uint8_t row = 0;
    uint8_t column = 0;
    if (ds_chase_on.get() != 0) {
        row = 78;
        column = 17;
    } else if (station == Station::bow) {
        if (ds_loadout_bow.get() != 0) {
            row = 100;
            column = 34;
        } else {
            row = 133;
            column = 17;
        }
    } else if (station == Station::midship || station == Station::stern) {
        row = 132;
        column = 32;
    } else if (station == Station::pilot) {
        const uint16_t look = ds_pilot_look.get();
        if (look == LOOK_LEFT || look == LOOK_AHEAD) {
            const uint8_t minutes = ds_clock_minutes.get();
            if (minutes != ds_readout_minutes.get()) {
                ds_readout_minutes.set(minutes);
                text_goto(176, look == LOOK_LEFT ? 15 : 2);
                // Hours are BCD but minutes plain binary: hours 14h and minutes 5 print as 14, the
                // separator and 05, the argument 1 asking for the leading zero.
                print_bcd_2digits(ds_clock_hours.get());
                print_colon();
                print_digits_tens(minutes, 1);
            }
        }
        row = 176;
        column = look == LOOK_LEFT ? 34 : look == LOOK_AHEAD ? 21 : 8;
    } else {
        return;
    }
    // view_heading adds or takes 40 steps for a sideways look, so the pilot's readout takes the
    // boat's own heading instead of the view angle.
    const uint8_t angle = station == Station::pilot ? ds_heading.byte(0) : ds_view_angle.get();
    const uint16_t heading = static_cast<uint16_t>((ds_view_substep.get() << 8) | angle);
    if (heading != ds_readout_heading.get()) {
        ds_readout_heading.set(heading);
        text_goto(row, column);
        heading_readout(heading);
    }
    text_set_colours(15, 0);
}

void heading_readout(uint16_t heading) {
    const uint8_t angle = static_cast<uint8_t>(heading);
    const uint16_t step = (heading >> 8) & 15;
    // Adding 16, half of a 32-step sector, centres the eight points on their directions. The byte
    // wraps: angle 15 gives 0, 16 gives 1 and 240 gives 0 again.
    const uint8_t point = static_cast<uint8_t>(static_cast<uint8_t>(angle + 16) >> 5);
    print_chars(static_cast<uint16_t>(ds_compass_points.off + 2 * point), 2);
    print_colon();
    // A turn is 2 * 256 * 64 = 32768 units, and 32768 / 91 is about 360. Angle 64 gives 8192 / 91
    // = 90; angle 255 with sub-step 7 gives 32752 / 91 = 359.
    const uint16_t degrees = static_cast<uint16_t>(2 * (angle * 64 + step * 8)) / 91;
    print_3digits(static_cast<uint8_t>(degrees), static_cast<uint8_t>(degrees >> 8));
}

void print_colon() { print_chars(ds_separator.off, 1); }

void print_bcd_2digits(uint8_t bcd) {
    fill_2digits(bcd >> 4, bcd & 15, bcd < 0x10);
    print_tens_units();
}

void print_3digits(uint8_t value, uint8_t high) {
    fill_3digits(static_cast<uint16_t>(value + (high != 0 ? 256 : 0)));
    print_chars(ds_readout_digits.off, 3);
}

void print_digits_hundreds(uint8_t value, uint8_t high) {
    fill_3digits(static_cast<uint16_t>(value + (high != 0 ? 256 : 0)));
    const uint8_t first = ds_scratch_B7E3.get();
    print_chars(static_cast<uint16_t>(ds_readout_digits.off + first), static_cast<int16_t>(3 - first));
}

void print_digits_tens(uint8_t value, uint8_t zero) {
    fill_2digits(value / 10, value % 10, value < 10 && zero == 0);
    print_tens_units();
}

}  // namespace kn
