// The mission's key commands: the pass's key through the key tables of the loaded image to its
// handler, the handlers themselves, and the panel switches and crew replies they share.
//
// Handlers are named by the code offset the tables hold; each takes the pass word and returns the
// word the pass goes on with (unchanged unless said otherwise).
#pragma once

#include <cstdint>

namespace kn {

// Runs the handler of ds_key: characters through the key table, F1-F10 at stations 1-4 through
// the F-key table, anything else the station's controls.
uint16_t key_dispatch(uint16_t key);
// Runs the handler at code offset `handler`; an offset that names no handler is a fatal error.
uint16_t key_handler_run(uint16_t handler, uint16_t key);

// A key without a command: the station's controls.
void key_default();
uint16_t key_f10_fire_at_will(uint16_t key);
uint16_t key_f9_identify(uint16_t key);
uint16_t key_minus_control_rate(uint16_t key);
uint16_t key_f1_panel(uint16_t key);
uint16_t key_f3_panel(uint16_t key);
uint16_t key_f2_panel(uint16_t key);
uint16_t key_f5_branch_left(uint16_t key);
uint16_t key_f6_branch_right(uint16_t key);
uint16_t key_f4_reverse_course(uint16_t key);
uint16_t key_f8_faster(uint16_t key);
uint16_t key_f7_slower(uint16_t key);
uint16_t key_m_map(uint16_t key);
uint16_t key_period_assignment(uint16_t key);
uint16_t key_z_pilot_left(uint16_t key);
uint16_t key_x_pilot_ahead(uint16_t key);
uint16_t key_c_pilot_right(uint16_t key);
// The pilot station with the look `look` (0 left, 1 ahead, 2 right), unless refused.
uint16_t key_pilot_station(uint8_t look, uint16_t key);
uint16_t key_v_bow(uint16_t key);
uint16_t key_n_midship(uint16_t key);
uint16_t key_b_stern(uint16_t key);
uint16_t key_slash_damage_report(uint16_t key);
uint16_t key_plus_time_compression(uint16_t key);
uint16_t key_tab_return_to_base(uint16_t key);
uint16_t key_comma_chase_view(uint16_t key);
uint16_t key_d_detail(uint16_t key);
// The answer for a knocked-out station: message 18 at stations 1-4.
void station_dead_reply();

// Toggles the panel switch of the record at byte offset `record` of the switch records and sets
// its lamps; the lamp routine's value, or 255 for a switch without a lamp.
uint16_t panel_switch_toggle(uint16_t record);
// Toggles engine e's (0 or 1) switch and starts or stops the engine.
void engine_switch(uint8_t engine);
// Queues the pilot's reply to an order.
void pilot_command_reply();

}  // namespace kn
