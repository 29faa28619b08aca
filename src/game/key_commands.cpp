// The mission's key commands: the key tables of the loaded image, the 25 handlers, the panel
// switches and engines they toggle, and the crew pilot's replies to orders.
#include "game/key_commands.h"

#include "game/controls.h"
#include "game/helpers.h"
#include "game/instruments.h"
#include "game/messages.h"
#include "game/mission.h"
#include "game/projectiles.h"
#include "game/routes.h"
#include "game/shell.h"
#include "host/host.h"
#include "machine/addresses.h"

namespace kn {

namespace {

// Switch records, by their byte offset in the switch records.
constexpr uint16_t RECORD_BOW_F3 = 0x02;
constexpr uint16_t RECORD_F3_SECOND = 0x04;
constexpr uint16_t RECORD_MIDSHIP_F3 = 0x06;
// engine_switch adds 2 for the second engine, so that engine's record must follow directly at
// 0x0A.
constexpr uint16_t RECORD_ENGINE_1 = 0x08;
constexpr uint16_t RECORD_PILOT_F1 = 0x0C;
constexpr uint16_t RECORD_MIDSHIP_F2 = 0x0E;
constexpr uint16_t RECORD_MIDSHIP_F1 = 0x10;
constexpr uint16_t RECORD_BOW_F1 = 0x12;
constexpr uint16_t RECORD_BOW_F2_B = 0x14;
constexpr uint16_t RECORD_BOW_F2_A = 0x16;
constexpr uint16_t RECORD_STERN_F3 = 0x18;
constexpr uint16_t RECORD_STERN_F2 = 0x1A;
constexpr uint16_t RECORD_STERN_F1 = 0x1C;

constexpr uint8_t SWITCH_COMPRESSION = 11;
constexpr uint8_t SWITCH_CONTROL_RATE = 12;
// Bit 7 of a record's first byte: the switch drives two neighbouring lamps in opposite states. The
// other seven bits are the switch number.
constexpr uint8_t TWO_LAMPS = 0x80;
constexpr uint8_t NO_LAMP = 255;
// Lamp states sent when the switch's bit 0 becomes set (3) or clear (0). They differ in both state
// bits.
constexpr uint8_t LAMP_OFF = 3;
constexpr uint8_t LAMP_ON = 0;

// Messages and replies.
constexpr uint8_t MSG_IDENTIFY = 4;
constexpr uint8_t MSG_FIRE_AT_WILL_ON = 6;
constexpr uint8_t MSG_RETURN_TO_BASE = 7;
constexpr uint8_t MSG_FIRE_AT_WILL_OFF = 9;
constexpr uint8_t MSG_STATION_DEAD = 18;
constexpr uint8_t MSG_NOT_IN_PRACTICE = 25;
constexpr uint8_t MSG_NOT_IN_PILOT_PRACTICE = 27;
constexpr uint8_t MSG_FASTER = 28;
constexpr uint8_t MSG_REVERSE = 30;
constexpr uint8_t MSG_BRANCH_LEFT = 32;
constexpr uint8_t MSG_BRANCH_RIGHT = 35;
constexpr uint8_t MSG_CHASE_VIEW = 37;
// First of three messages: the new compression step 0 to 2 is added to it.
constexpr uint8_t MSG_COMPRESSION = 44;
constexpr uint8_t MSG_SLOWER = 48;
// First of two messages: the new detail value 0 or 1 is added to it.
constexpr uint8_t MSG_DETAIL = 54;
constexpr uint8_t REPLY_MOVING = 2;
constexpr uint8_t REPLY_AT_THE_WHEEL = 33;
constexpr uint8_t REPLY_STANDING = 36;
constexpr uint8_t REPLY_ENGINE_LIMIT = 50;
constexpr uint8_t STATE_ENDING = 2;

constexpr uint8_t SPEED_IDLE = 8;
constexpr uint8_t SPEED_STEP = 15;

constexpr uint16_t PRACTICE_GUNNERY = 1;
constexpr uint16_t PRACTICE_GRENADE = 2;
constexpr uint16_t PRACTICE_PILOT = 3;

constexpr uint8_t CENTRE_COLUMN_LEFT = 68;

bool demonstration() { return ds_demo_mode.get() != 0; }
uint16_t practice() { return ds_practice_mode.get(); }

void go_to_station(Station s) {
    // The chase flag must go too, since pilot_reply and the panel drawing test it before the
    // station and would go on acting as in the chase view.
    set_station(s);
    ds_chase_on.set(0);
}

void message_at_crew_station(uint8_t message) {
    if (at_crew_station()) show_message(message);
}

// The three-way switches of the time compression and the control rate: the picture 1-3 of the
// switch's step code 0-2, 0 for the codes 2 and 3.
void three_way_switch(uint8_t switch_byte, uint8_t number) {
    // The next state follows from the switch's own byte, in the cycle 0, 1, 2, 0. A byte of 0x11
    // with number 11 gives the word 0x020B, a PANEL_SET to state 2. A locked switch keeps its
    // state.
    const uint8_t code = switch_byte & 3;
    const uint8_t picture = code >= 2 ? 0 : static_cast<uint8_t>(code + 1);
    switch_draw(static_cast<uint16_t>((picture << 8) | number));
}

// The pilot's reply to an order.
uint8_t pilot_reply() {
    // The order of the tests decides the reply. A player at the pilot's station is answered first,
    // so a lost pilot or the boat's speed counts only when the player is elsewhere or in the chase
    // view.
    if (ds_chase_on.get() == 0 && current_station() == Station::pilot) return REPLY_AT_THE_WHEEL;
    if (knocked_out(ds_lamp_pilot.get())) return MSG_STATION_DEAD;
    if (ds_speed.get() != 0) return REPLY_MOVING;
    return REPLY_STANDING;
}

bool engine_may_switch(DsWord reserve, DsByte pair_a) {
    return reserve.get() != 0 && !knocked_out(pair_a.get());
}

}  // namespace

// The character comes from ds_key; the argument only passes through to the handler and back to the
// caller. Character 0, unknown keys and function keys pressed away from a crew station all go to
// the controls.
uint16_t key_dispatch(uint16_t key) {
    const uint8_t c = ds_key.get();
    uint16_t handler = 0;
    if (c >= 1 && c <= KEY_LAST_CHARACTER) {
        handler = cs_key_handlers.word(c);
    } else if (c >= KEY_F1 && c <= KEY_F10 && at_crew_station()) {
        handler = ds_fkey_handlers.word(static_cast<uint16_t>(c - KEY_F1));
    } else {
        controls_poll();
        return key;
    }
    return key_handler_run(handler, key);
}

// The two key tables hold handler offsets, and this switch turns each into a call. A new offset in
// a table needs a case here, or pressing its key ends in host_fatal.
uint16_t key_handler_run(uint16_t handler, uint16_t key) {
    switch (handler) {
    case 0x03C7: key_default(); return key;
    case 0x043C: return key_f10_fire_at_will(key);
    case 0x0465: return key_f9_identify(key);
    case 0x0503: return key_minus_control_rate(key);
    case 0x0520: return key_f1_panel(key);
    case 0x056B: return key_f3_panel(key);
    case 0x05AE: return key_f2_panel(key);
    case 0x0649: return key_f5_branch_left(key);
    case 0x0658: return key_f6_branch_right(key);
    case 0x0667: return key_f4_reverse_course(key);
    case 0x06A9: return key_f8_faster(key);
    case 0x06EE: return key_f7_slower(key);
    case 0x074A: return key_m_map(key);
    case 0x0756: return key_period_assignment(key);
    case 0x0762: return key_z_pilot_left(key);
    case 0x0769: return key_x_pilot_ahead(key);
    case 0x0770: return key_c_pilot_right(key);
    case 0x07C0: return key_v_bow(key);
    case 0x07F6: return key_n_midship(key);
    case 0x0833: return key_b_stern(key);
    case 0x0871: return key_slash_damage_report(key);
    case 0x087D: return key_plus_time_compression(key);
    case 0x08BE: return key_tab_return_to_base(key);
    case 0x090D: return key_comma_chase_view(key);
    case 0x0930: return key_d_detail(key);
    default:
        host_fatal("key_dispatch: 0919:%04X is not a key handler", handler);
    }
}

void key_default() { controls_poll(); }

uint16_t key_f10_fire_at_will(uint16_t key) {
    if (!at_crew_station()) return key;
    // Read before the change, because the message depends on the old state and the flag is stored
    // after it.
    const bool was_on = ds_fire_at_will.get() != 0;
    show_message(was_on ? MSG_FIRE_AT_WILL_OFF : MSG_FIRE_AT_WILL_ON);
    ds_fire_at_will.set(was_on ? 0 : 1);
    return key;
}

uint16_t key_f9_identify(uint16_t key) {
    // Columns are compared with one fixed window, so a side look shifts them by LOOK_OFFSET first.
    // The sum is cut to a signed byte, and negative offsets are rejected below.
    uint8_t look = 0;
    if (current_station() == Station::pilot) {
        const uint16_t l = ds_pilot_look.get();
        look = l == LOOK_RIGHT ? LOOK_OFFSET : l == LOOK_LEFT ? static_cast<uint8_t>(-LOOK_OFFSET) : 0;
    }
    uint16_t identified = 0;
    uint16_t candidate = 0;
    // Signed bounds, so that an empty list starts at -1 and is skipped when the first index is 0.
    const int32_t first = ds_visible_first.gets();
    for (int32_t e = static_cast<int32_t>(ds_visible_count.get()) - 1; e >= first; --e) {
        const uint16_t entry = static_cast<uint16_t>(e);
        const auto offset = static_cast<int8_t>(ds_rd8(static_cast<uint16_t>(ds_visible_column.off + entry)) -
                                                CENTRE_COLUMN_LEFT + look);
        const uint16_t test =
            static_cast<uint16_t>((static_cast<uint8_t>(offset) << 3) +
                                  ds_rd8(static_cast<uint16_t>(ds_visible_sector.off + entry)));
        // Keeps the 16 columns from 68 on, as offset x 8 plus a sector of 0 to 7 is at most 127.
        // Column 75 in the ahead look gives 56 plus the sector; column 84 gives at least 128 and
        // is passed over.
        if (offset < 0 || test > 127) continue;
        const uint16_t object = ds_rd16(static_cast<uint16_t>(ds_visible_objects.off + 2 * entry));
        // The returned word is thus the last object met inside the window, which need not be the
        // one identified.
        key = object;
        const uint8_t type = object_type(object);
        // True for object words from 72 up whose distance has a nonzero high byte, that is 256 or
        // more.
        const bool near_enough =
            object >= 72 && (ds_rd16(static_cast<uint16_t>(ds_visible_distance.off + 2 * entry)) >> 8) != 0;
        // Types 1 to 39 win at once, even over a candidate found earlier in the walk.
        if (type >= 1 && type <= 39 && near_enough) {
            identified = object;
            break;
        }
        if ((type >= 40 && type <= 56 && near_enough) || type == 60) {
            // Only the first object of the second rank is kept, and the walk goes on in case one
            // of the first rank follows.
            if (candidate == 0) candidate = object;
        } else if (type == 57) {
            // Type 57 ends the search, so entries behind it can't be picked; a candidate found
            // before it still counts.
            break;
        }
    }
    // Stores 0 when nothing qualified, which also clears the result of an earlier press.
    ds_identified.set(identified != 0 ? identified : candidate);
    show_message(MSG_IDENTIFY);
    return key;
}

uint16_t key_minus_control_rate(uint16_t key) {
    if (at_crew_station()) three_way_switch(ds_switch_control_rate.get(), SWITCH_CONTROL_RATE);
    return key;
}

uint16_t key_f1_panel(uint16_t key) {
    switch (current_station()) {
    case Station::bow: panel_switch_toggle(RECORD_BOW_F1); break;
    case Station::midship: panel_switch_toggle(RECORD_MIDSHIP_F1); break;
    case Station::stern: panel_switch_toggle(RECORD_STERN_F1); break;
    case Station::pilot:
        // Toggled first, because the test below must see the main switch's new bit.
        panel_switch_toggle(RECORD_PILOT_F1);
        // With the main switch set, every engine whose switch is off (bit 0 set) is started.
        if ((ds_switch_main.get() & 1) != 0) {
            for (uint8_t e = 0; e < 2; ++e) {
                if ((ds_rd8(static_cast<uint16_t>(ds_switch_engine_1.off + e)) & 1) == 0) continue;
                engine_switch(e);
                // The caller gets back the number of the last engine switched instead of its own
                // word.
                key = e;
            }
        }
        break;
    default: return key;
    }
    // The main and gun switches force the pictures of lamps whose own bytes did not change, so
    // toggling one switch calls for a redraw of them all.
    panel_redraw_all(key);
    return key;
}

uint16_t key_f3_panel(uint16_t key) {
    uint16_t record = 0;
    switch (current_station()) {
    case Station::pilot: panel_switch_toggle(RECORD_F3_SECOND); return key;
    case Station::bow: record = RECORD_BOW_F3; break;
    case Station::midship: record = RECORD_MIDSHIP_F3; break;
    case Station::stern: record = RECORD_STERN_F3; break;
    default: return key;
    }
    if ((panel_switch_toggle(record) & 0xFF) == 1) panel_switch_toggle(RECORD_F3_SECOND);
    return key;
}

uint16_t key_f2_panel(uint16_t key) {
    switch (current_station()) {
    case Station::bow:
        panel_switch_toggle(RECORD_BOW_F2_A);
        panel_switch_toggle(RECORD_BOW_F2_B);
        break;
    case Station::midship: panel_switch_toggle(RECORD_MIDSHIP_F2); break;
    case Station::stern: panel_switch_toggle(RECORD_STERN_F2); break;
    case Station::pilot:
        // Only while the main switch is off (bit 0 set), read as F1 and the instruments read it.
        if ((ds_switch_main.get() & 1) == 0) break;
        // Each engine is judged alone, by its reserve and its lamp, so one may switch while the
        // other stays as it is. The engine loop of F1 makes neither test.
        if (engine_may_switch(ds_engine_reserve_1, ds_lamp_pair_D508)) engine_switch(0);
        if (engine_may_switch(ds_engine_reserve_2, ds_lamp_pair_D509)) engine_switch(1);
        break;
    default: break;
    }
    return key;
}

uint16_t key_f5_branch_left(uint16_t key) {
    ds_branch.set(1);
    show_message(MSG_BRANCH_LEFT);
    pilot_command_reply();
    return key;
}

uint16_t key_f6_branch_right(uint16_t key) {
    ds_branch.set(2);
    show_message(MSG_BRANCH_RIGHT);
    pilot_command_reply();
    return key;
}

uint16_t key_f4_reverse_course(uint16_t key) {
    show_message(MSG_REVERSE);
    ds_route_direction.set(static_cast<uint8_t>(ds_route_direction.get() ^ 1));
    const uint64_t p = route_point(ds_route_point.get(), ds_route_cell.get());
    const auto byte3 = static_cast<uint8_t>(p >> 24);
    const auto byte4 = static_cast<uint8_t>(p >> 32);
    const auto link = static_cast<uint8_t>(p >> 40);
    // A link byte with bit 7 set is followed directly: the present point becomes the previous one
    // and the old previous point, joined with byte 3, gives the new target. With byte 3 = 0x03 and
    // a previous point of 0x07 the word is 0x0307. Without the bit, route_advance finds the way.
    if ((link & 0x80) != 0) {
        ds_route_link.set(link);
        // Saved before the next line overwrites it, since the target is worked out from the old
        // value.
        const uint8_t previous = ds_route_previous.get();
        ds_route_previous.set(ds_route_point.get());
        ds_route_target.set(static_cast<uint32_t>(
            route_point(static_cast<uint16_t>((byte3 << 8) | previous), ds_route_cell.get())));
        ds_route_mode.set(1);
    } else if (route_advance(static_cast<uint16_t>((link << 8) | byte4),
                             static_cast<uint16_t>((byte3 << 8) | ds_route_point.get()),
                             ds_route_cell.get()) <= 0xFEFF) {
        pilot_command_reply();
    }
    return key;
}

uint16_t key_f8_faster(uint16_t key) {
    show_message(MSG_FASTER);
    // The raised speed is kept apart from the capped one, because the reply depends on whether the
    // request went over the limit. From 100 with limits 110 and 142, s is 115 and 110 is ordered.
    const auto s = static_cast<uint8_t>(ds_ordered_speed.get() + SPEED_STEP);
    const uint8_t limit_1 = ds_throttle_limits.byte(0);
    uint8_t ordered = s;
    if (limit_1 < ordered) ordered = limit_1;
    if (ds_throttle_limits.byte(1) < ordered) ordered = ds_throttle_limits.byte(1);
    ds_ordered_speed.set(ordered);
    uint8_t r = 0;
    // While a message is ending its reply is not replaced by a fresh one, though the limit test
    // below may still change it.
    if (ds_message_state.get() == STATE_ENDING) {
        r = ds_reply.get();
    } else {
        r = pilot_reply();
        ds_message_state.set(1);
        ds_reply.set(r);
    }
    // Only limit 0 decides the reply, while both limits cap the speed. An order within it turns
    // the standing reply into the moving one, as the boat is about to get under way.
    const bool over_limit = limit_1 < s;
    if (r == REPLY_STANDING || (over_limit && r == REPLY_MOVING))
        ds_reply.set(over_limit ? REPLY_ENGINE_LIMIT : REPLY_MOVING);
    return key;
}

uint16_t key_f7_slower(uint16_t key) {
    const uint8_t speed = ds_ordered_speed.get();
    // The lower bound of 24 keeps the result above idle: 24 gives 9, and 23 drops straight to 8.
    // Speeds above 142 also go to idle.
    ds_ordered_speed.set(speed >= 24 && speed <= 142 ? static_cast<uint8_t>(speed - SPEED_STEP) : SPEED_IDLE);
    show_message(MSG_SLOWER);
    pilot_command_reply();
    // Comes after pilot_command_reply so that it replaces whatever reply was chosen there,
    // including that of a lost pilot.
    if (ds_ordered_speed.get() == SPEED_IDLE) ds_reply.set(REPLY_STANDING);
    return key;
}

uint16_t key_m_map(uint16_t key) {
    go_to_station(Station::map);
    return key;
}

uint16_t key_period_assignment(uint16_t key) {
    go_to_station(Station::assignment);
    return key;
}

uint16_t key_z_pilot_left(uint16_t key) { return key_pilot_station(LOOK_LEFT, key); }
uint16_t key_x_pilot_ahead(uint16_t key) { return key_pilot_station(LOOK_AHEAD, key); }
uint16_t key_c_pilot_right(uint16_t key) { return key_pilot_station(LOOK_RIGHT, key); }

// Serves the three look keys. Gunnery and grenade practice bar the pilot's station except in the
// demonstration, which lifts the limit; pilot practice passes. The look is stored before the
// station changes and stays untouched when the move is refused.
uint16_t key_pilot_station(uint8_t look, uint16_t key) {
    if ((practice() == PRACTICE_GUNNERY || practice() == PRACTICE_GRENADE) && !demonstration()) {
        message_at_crew_station(MSG_NOT_IN_PRACTICE);
    } else if (knocked_out(ds_lamp_pilot.get())) {
        station_dead_reply();
    } else {
        ds_pilot_look.set(look);
        go_to_station(Station::pilot);
    }
    return key;
}

uint16_t key_v_bow(uint16_t key) {
    // Gunnery practice is allowed here, and unlike at the other stations the demonstration makes
    // no exception.
    if (practice() == PRACTICE_GRENADE) {
        message_at_crew_station(MSG_NOT_IN_PRACTICE);
    } else if (practice() == PRACTICE_PILOT) {
        message_at_crew_station(MSG_NOT_IN_PILOT_PRACTICE);
    } else if (knocked_out(ds_lamp_bow.get())) {
        station_dead_reply();
    } else {
        go_to_station(Station::bow);
    }
    return key;
}

uint16_t key_n_midship(uint16_t key) {
    const uint16_t p = practice();
    // All three practices bar the midship gun, so only the message differs between them.
    if (!demonstration() && p >= PRACTICE_GUNNERY && p <= PRACTICE_PILOT) {
        message_at_crew_station(p == PRACTICE_PILOT ? MSG_NOT_IN_PILOT_PRACTICE : MSG_NOT_IN_PRACTICE);
    } else if (knocked_out(ds_lamp_midship.get())) {
        station_dead_reply();
    } else {
        go_to_station(Station::midship);
    }
    return key;
}

uint16_t key_b_stern(uint16_t key) {
    const uint16_t p = practice();
    // Grenade practice is missing from this test on purpose of the range: it is the one practice
    // that may use the stern.
    if (!demonstration() && (p == PRACTICE_GUNNERY || p == PRACTICE_PILOT)) {
        message_at_crew_station(p == PRACTICE_PILOT ? MSG_NOT_IN_PILOT_PRACTICE : MSG_NOT_IN_PRACTICE);
    } else if (knocked_out(ds_lamp_stern.get())) {
        station_dead_reply();
    } else {
        go_to_station(Station::stern);
    }
    return key;
}

uint16_t key_slash_damage_report(uint16_t key) {
    go_to_station(Station::damage);
    return key;
}

uint16_t key_plus_time_compression(uint16_t key) {
    if (!at_crew_station()) return key;
    const uint8_t now = ds_time_compression.get();
    // Cycles 0, 1, 2, 0, and any value above 2 also returns to 0.
    const uint8_t t = now >= 2 ? 0 : static_cast<uint8_t>(now + 1);
    ds_time_compression.set(t);
    if (t == 1 || t == 2) {
        // A flag byte in world A (its offset is world A's first word). The key only sets the
        // bit; the enemies' step flips it.
        const auto flag = static_cast<uint16_t>(ds_world_a + ds_rd16(ds_world_a));
        ds_wr8(flag, static_cast<uint8_t>(ds_rd8(flag) | 0x20));
    }
    show_message(static_cast<uint8_t>(MSG_COMPRESSION + t));
    // The switch steps on from its own byte and not from t, so picture and setting agree only as
    // long as both advance together.
    three_way_switch(ds_switch_compression.get(), SWITCH_COMPRESSION);
    return key;
}

uint16_t key_tab_return_to_base(uint16_t key) {
    if (!at_crew_station()) return key;
    show_message(MSG_RETURN_TO_BASE);
    ds_message_delay.set(6);
    // The AND is 2 when both lamps have bit 1 set and at least one has bit 0 clear: 2 with 2 or 2
    // with 3, but not 3 with 3. Both engines must pass for the boat to count as disabled.
    const bool engines_dead = (ds_lamp_pair_D506.get() & ds_lamp_pair_D508.get() & 3) == 2 &&
                              (ds_lamp_pair_D507.get() & ds_lamp_pair_D509.get() & 3) == 2;
    if (ds_flooding.get() > 15 || engines_dead) {
        ds_end_reason.set(2);
        // A packed-BCD count that stops at 9999. Each press that meets the condition adds one.
        ds_mission_returns.set(bcd_inc(ds_mission_returns.get()));
    }
    return key;
}

uint16_t key_comma_chase_view(uint16_t key) {
    if (ds_chase_on.get() != 0) return key;
    // set_station is used directly because go_to_station would also clear the chase flag. Once the
    // flag is set below, the panel pictures are no longer drawn, and a later station key clears it
    // again.
    set_station(Station::bow);
    ds_chase_heading.set(ds_view_angle.get());
    show_message(MSG_CHASE_VIEW);
    ds_chase_on.set(1);
    ds_view_rebuild.set(1);
    return key;
}

uint16_t key_d_detail(uint16_t key) {
    if (!at_crew_station()) return key;
    const auto detail = static_cast<uint8_t>(ds_detail.byte(0) ^ 1);
    ds_detail.set_byte(0, detail);
    // The limit follows the new value, 22 for detail 1 and 255 for detail 0, and the rebuild flag
    // is raised so the view is made again with it.
    ds_detail_limit.set(detail == 1 ? 22 : 255);
    ds_view_rebuild.set(1);
    show_message(static_cast<uint8_t>(MSG_DETAIL + detail));
    return key;
}

void station_dead_reply() { message_at_crew_station(MSG_STATION_DEAD); }

uint16_t panel_switch_toggle(uint16_t record) {
    const uint8_t sw = cs_switch_records.byte(record);
    const uint8_t lamp = cs_switch_records.byte(static_cast<uint16_t>(record + 1));
    const uint8_t number = sw & 0x7F;
    // Flips only bit 0 of the stored byte. The station bits that travel along are masked out by
    // set_state: 0x10 gives 0x11, and the switch ends as state 1 with its own station bits. The
    // lamps below follow this value even when the switch itself is locked.
    const auto now = static_cast<uint8_t>(ds_rd8(static_cast<uint16_t>(ds_switches.off + number)) ^ 1);
    switch_draw(static_cast<uint16_t>((now << 8) | number));
    const bool off = (now & 1) != 0;
    if ((sw & TWO_LAMPS) != 0) {
        indicator_draw(static_cast<uint16_t>(lamp + ((off ? LAMP_OFF : LAMP_ON) << 8)));
        return indicator_draw(static_cast<uint16_t>(static_cast<uint8_t>(lamp + 1) + ((off ? LAMP_ON : LAMP_OFF) << 8)));
    }
    if (lamp == NO_LAMP) return NO_LAMP;
    return indicator_draw(static_cast<uint16_t>(lamp + ((off ? LAMP_OFF : LAMP_ON) << 8)));
}

void engine_switch(uint8_t engine) {
    panel_switch_toggle(static_cast<uint16_t>(RECORD_ENGINE_1 + 2 * engine));
    // Read after the toggle, which may have changed lamps. The lock bit is included, so a locked
    // engine lamp gives 4 or more and the engine's state stays as it is.
    const uint8_t lamp = ds_rd8(static_cast<uint16_t>(ds_lamp_engine_1.off + engine)) & 7;
    if (lamp == 3) indicator_draw(static_cast<uint16_t>((engine + 1) | 0x200));
    if (lamp == 3 || lamp == 0) {
        const uint16_t at = static_cast<uint16_t>(ds_engine_state.off + engine);
        const auto running = static_cast<uint8_t>(ds_rd8(at) & 0xFC);
        if (running != 0) {
            // Inverting swaps the two halves of the byte's range: 100 becomes 155. The two low
            // bits were masked off, so they come out set.
            ds_wr8(at, static_cast<uint8_t>(~running));
        } else {
            // For a state byte of 0 to 3 the start value depends on the switch's new bit: 127 when
            // it is clear, 128 when it is set.
            ds_wr8(at, static_cast<uint8_t>(127 + (ds_rd8(static_cast<uint16_t>(ds_switch_engine_1.off + engine)) & 1)));
        }
    }
}

void pilot_command_reply() {
    const uint8_t r = pilot_reply();
    // A message that is ending keeps its reply; otherwise state and reply are set together.
    if (ds_message_state.get() == STATE_ENDING) return;
    ds_message_state.set(1);
    ds_reply.set(r);
}

}  // namespace kn
