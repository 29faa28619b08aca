// Test builders for the career's front end.
#include "kit/career.h"

#include <algorithm>
#include <map>

#include "game/shell.h"
#include "game/title.h"
#include "graphics/gfx.h"
#include "kit/lzw.h"
#include "kit/shell.h"
#include "machine/addresses.h"
#include "machine/archive.h"

namespace kit {

namespace {

namespace fs = std::filesystem;

// The range of the data segment that career_world saves as HQ.DAT, 18,056 bytes with the end left
// out. Some tables hold offsets counted from WORLD_START instead of addresses.
constexpr uint16_t WORLD_START = 0x6E54;
constexpr uint16_t WORLD_END = 0xB4DC;

// Overwrites two bytes in place, low byte first; b must already reach past at + 1.
void put_word(Bytes& b, size_t at, uint16_t w) {
    b[at] = static_cast<uint8_t>(w);
    b[at + 1] = static_cast<uint8_t>(w >> 8);
}

struct Name {
    uint16_t at;
    const char* text;
};
// The places are fixed and tightly packed: KNROSTER.DAT at 0A0Eh with its terminator ends right
// before "wb" at 0A1Bh. A longer name would run into the next one. All of them lie below
// WORLD_START, so HQ.DAT does not hold them.
constexpr Name NAMES[] = {
    {0x0A0B, "rb"},       {0x0A0E, "KNROSTER.DAT"}, {0x0A1B, "wb"},       {0x0A1F, "KNROSTER.DAT"},
    {0x0A2C, "HQ.DAT"},   {0x0A35, "HQ.PAL"},       {0x0A41, "OM.PIC"},   {0x0A49, "OB.PIC"},
    {0x0A51, "FOLD.PIC"}, {0x0A5B, "S0.PIC"},       {0x0A64, "S2.PIC"},   {0x0A6D, "S4.PIC"},
    {0x0A76, "HQS.PIC"},  {0x0A80, "S6.PIC"},       {0x0A89, "S8.PIC"},   {0x0A92, "S11.PIC"},
    {0x0A9B, "BOAT.PIC"}, {0x0AA4, "SHEET.PIC"},    {0x0AB6, "OVU.PIC"},  {0x0ABE, "OVL.PIC"},
    {0x0AC6, "MU0.PIC"},  {0x0ACE, "ML0.PIC"},      {0x0AD6, "MU1.PIC"},  {0x0ADE, "ML1.PIC"},
    {0x0AE6, "MU2.PIC"},  {0x0B1D, "OFF.PIC"},  {0x0AEE, "ML2.PIC"},  {0x0B26, "TH0.DAT"},  {0x0B2F, "TH1.DAT"},
    {0x0B38, "TH2.DAT"},
};

// A record list of one record at (column, row) ending the list.
void plant_records(uint16_t at, uint8_t column, uint8_t row, const std::string& text) {
    plant_ds(at, text_record(column, row, text, 0xAA));
}
// A two-part text: one list, then a second one.
void plant_speech(uint16_t at, const std::string& first, const std::string& second) {
    // The second list must follow the first without a gap, so both are joined and planted as one
    // block.
    Bytes b = text_record(1, 18, first, 0xAA);
    const Bytes rest = text_record(1, 19, second, 0xAA);
    b.insert(b.end(), rest.begin(), rest.end());
    plant_ds(at, b);
}

// State of the one key script that can run at a time: keys_in_turn resets it and feed advances it.
std::vector<uint8_t> g_keys;
size_t g_next = 0;
uint32_t g_gap = 24;
uint32_t g_last = 0;
void (*g_hook)(uint32_t) = nullptr;

// Hands over the next key only when the gap has passed since the last one and the game has emptied
// its key variable, so no key overwrites one still unread. The hook runs on each call, also after
// the keys have run out.
void feed(uint32_t tick) {
    if (g_next < g_keys.size() && tick - g_last >= g_gap && kn::ds_kbd_char.get() == 0) {
        kn::ds_kbd_char.set(g_keys[g_next++]);
        g_last = tick;
    }
    if (g_hook) g_hook(tick);
}

}  // namespace

void plant_career_names() {
    for (const Name& n : NAMES) plant_ds_string(n.at, n.text);
    plant_ds(kn::ds_special_name.off, roster_name(SPECIAL_NAME));
}

// The fourth number is the bottom row and the sixth the height: bottom 39 with height 40 starts at
// row 0. The last pair is the place of the picture's mark.
std::vector<TitlePicture> career_pictures() {
    std::vector<TitlePicture> p = {
        {"OFF.PIC", 5687, 0, 39, 320, 40, 10, 10},
        {"OM.PIC", 8090, 0, 89, 320, 50, 20, 60},
        {"OB.PIC", 7628, 0, 143, 320, 54, 30, 120},
        {"FOLD.PIC", 4055, 0, 199, 320, 160, FOLDER_MARK[0], FOLDER_MARK[1]},
        {"HQS.PIC", 2242, 240, 67, 72, 66, 250, 30},
        {"SHEET.PIC", 3623, 0, 39, 256, 40, 250, 38},
        {"OVU.PIC", 300, 40, 119, 240, 80, OVERVIEW_MARK[0], OVERVIEW_MARK[1]},
        {"OVL.PIC", 300, 40, 191, 240, 72, 60, 150},
        {"BOAT.PIC", 1944, 56, 186, 48, 40, 60, 170},
    };
    for (int t = 0; t < 3; ++t) {
        p.push_back({"MU" + std::to_string(t) + ".PIC", 300, 40, 119, 240, 80, THEATRE_MAP_MARK[0], THEATRE_MAP_MARK[1]});
        p.push_back({"ML" + std::to_string(t) + ".PIC", 300, 40, 191, 240, 72, 70, 150});
    }
    // Only these six pages have a picture. The list must match the page test in plant_career_data,
    // which gives the same pages no text. The mark's column, 40 + 5 * page, differs per page: 40
    // for page 0, 95 for page 11.
    const std::pair<int, uint16_t> specs[] = {{0, 7051}, {2, 11978}, {4, 10986}, {6, 11498}, {8, 5771}, {11, 11521}};
    for (const auto& [page, runs] : specs) {
        p.push_back({numbered("S", page, ".PIC"), runs, 32, 190, 256, 150, 40 + 5 * page, 100});
    }
    return p;
}

// Tables and texts of the front end, planted in memory at their places.
void plant_career_data() {
    for (int i = 0; i < 9; ++i) {
        plant_ds(static_cast<uint16_t>(kn::ds_title_tick_path + 2 * i),
                 {static_cast<uint8_t>(TICK_PATH[i][0]), static_cast<uint8_t>(TICK_PATH[i][1])});
    }
    plant_speech(0x73B4, "NAME", "PLEASE");
    plant_records(0x741A, 1, 18, "HQ");
    plant_records(0x743F, 1, 20, "SPECIAL");
    plant_records(0x747A, 1, 18, "WELCOME");
    plant_records(0x749D, 1, 20, "THEATRE");
    plant_records(0x74C0, 10, 19, "A B");
    plant_records(0x74D7, 10, 19, "A B C");
    {
        // The briefing's text, with the open-mission digit at DS:769C.
        Bytes b = {1, 20};
        while (b.size() < 0x769C - 0x7668) b.push_back('O');
        // The block holds 769Ch - 7668h = 52 bytes here, two for the position and fifty letters,
        // so the digit falls exactly on DS:769C.
        b.push_back('0');
        b.push_back(0xAA);
        const Bytes rest = text_record(1, 21, "GO", 0xAA);
        b.insert(b.end(), rest.begin(), rest.end());
        plant_ds(0x7668, b);
    }
    plant_speech(0x76C1, "NEW", "ROSTER");
    plant_speech(0x777B, "CALM", "DOWN");
    plant_speech(0x7858, "GOOD", "LUCK");
    plant_speech(0x7942, "PERSONNEL", "FILE");
    plant_speech(0x7A82, "ROSTER", "CHOOSE");
    for (int r = 0; r < 13; ++r) {
        std::string name = "RANK" + std::string(r < 10 ? "0" : "") + std::to_string(r);
        // Names lie 10 bytes apart with no terminator, so the padding must fill the field exactly.
        name.resize(10, ' ');
        plant_ds(static_cast<uint16_t>(kn::ds_rank_names + 10 * r), Bytes(name.begin(), name.end()));
        // The count of open missions is kept twice, as a character for the text and as a number:
        // rank 5 gives '4' here and 4 below. One digit is enough, since open_missions stops at 8.
        plant_ds(static_cast<uint16_t>(0x7BA7 + r), {static_cast<uint8_t>('0' + open_missions(r))});
        plant_ds(static_cast<uint16_t>(0x7BB4 + r), {static_cast<uint8_t>(open_missions(r))});
    }
    plant_records(0x7BC2, 1, 5, "MAP");
    // Each position is two words, x then y. The three items end at 7BF9h, right where the roster
    // records' positions begin.
    for (int i = 0; i < 3; ++i) {
        plant_ds_word(static_cast<uint16_t>(0x7BED + 4 * i), 80);
        plant_ds_word(static_cast<uint16_t>(0x7BED + 4 * i + 2), static_cast<uint16_t>(roster_menu_y(i)));
        plant_ds_word(static_cast<uint16_t>(0x7ED3 + 4 * i), 80);
        plant_ds_word(static_cast<uint16_t>(0x7ED3 + 4 * i + 2), static_cast<uint16_t>(150 + 10 * i));
    }
    for (int r = 0; r < 13; ++r) {
        plant_ds_word(static_cast<uint16_t>(0x7BF9 + 4 * r), 80);
        plant_ds_word(static_cast<uint16_t>(0x7BF9 + 4 * r + 2), static_cast<uint16_t>(roster_record_y(r)));
    }
    // Keypad 7, 8, 9, 4, 5, 6, 1, 2, 3: up and left one item back, down and right one forward.
    const Bytes steps = {0, 0xFF, 0, 0xFF, 0, 1, 0, 1, 0};
    // FFh is -1 as a signed byte; the corner keys and 5 do not move. The two copies lie back to
    // back, 9 bytes each.
    plant_ds(0x7EC1, steps);
    plant_ds(0x7ECA, steps);
    // The personnel statistics: successful missions and the 12 counters at column 30, rows 10-22.
    for (int k = 0; k < 13; ++k) {
        plant_ds(static_cast<uint16_t>(0x7EDF + 2 * k), {30, static_cast<uint8_t>(10 + k)});
        // The counters from B510h on lie past WORLD_END, so HQ.DAT does not contain them.
        plant_ds_word(static_cast<uint16_t>(kn::ds_personnel_stats + 2 * k), static_cast<uint16_t>(0xB510 + 2 * k));
    }
    // A zero word after the 13 addresses ends the list.
    plant_ds_word(static_cast<uint16_t>(kn::ds_personnel_stats + 26), 0);
    // The mission statistics: counters 0-9 in two rows of five.
    for (int k = 0; k < 10; ++k) {
        // Counter 7 goes to column 2 + 6 * 2 = 14 in row 23. Its value is the word at B52Ah + 14 =
        // B538h.
        plant_ds(static_cast<uint16_t>(kn::ds_mission_stat_positions + 2 * k),
                 {static_cast<uint8_t>(2 + 6 * (k % 5)), static_cast<uint8_t>(22 + k / 5)});
        plant_ds_word(static_cast<uint16_t>(kn::ds_mission_stats + 2 * k), static_cast<uint16_t>(0xB52A + 2 * k));
    }
    plant_ds_word(static_cast<uint16_t>(kn::ds_mission_stats + 20), 0);
    plant_records(0x9ED3, 1, 5, "OUTFIT");
    plant_speech(0x9EFE, "MISSION", "FOLDER");
    plant_ds(0x9F34, {'X'});
    plant_records(0x9F3D, 1, 24, "BYE");
    plant_speech(0x9F54, "SPECS", "BOAT");
    for (int t = 0; t < 3; ++t) {
        for (int m = 0; m < 8; ++m) {
            // Missions are numbered 0-23 across the theatres: theatre 1, mission 2 is 10.
            const int id = 8 * t + m;
            plant_ds(static_cast<uint16_t>(0xAD7F + id), {static_cast<uint8_t>(1 + m)});
            plant_ds_word(static_cast<uint16_t>(0xB293 + 2 * id), medal_bits_of(id));
            plant_ds(static_cast<uint16_t>(0xB2C3 + id), {promotion_of(id)});
            // The mission's text, then its daylight byte: day on even pages.
            const auto text = static_cast<uint16_t>(0x8000 + 16 * id);
            // Texts are 16 bytes apart, so the record and its daylight byte together must stay
            // within 16 bytes.
            Bytes b = text_record(1, 6, numbered("M", t) + std::to_string(m), 0xAA);
            b.push_back(m % 2 == 0 ? 1 : 0);
            plant_ds(text, b);
            // Stored relative to WORLD_START: the text of mission 0 at 8000h is entered as 11ACh.
            plant_ds_word(static_cast<uint16_t>(kn::ds_assignment_offsets + 16 * t + 2 * m),
                          static_cast<uint16_t>(text - WORLD_START));
            // The marker of theatre 1, mission 2 is at (120, 65).
            plant_ds(static_cast<uint16_t>(kn::ds_mission_markers + 2 * id),
                     {static_cast<uint8_t>(100 + 10 * m), static_cast<uint8_t>(60 + 5 * t)});
        }
        // The texts get areas of their own, missions from 8000h, briefings from 8200h and second
        // texts from 8300h. All lie inside the saved range, so they reach HQ.DAT too.
        const auto briefing = static_cast<uint16_t>(0x8200 + 32 * t);
        plant_speech(briefing, "BRIEF" + std::to_string(t), "ING");
        plant_ds_word(static_cast<uint16_t>(0xB311 + 2 * t), static_cast<uint16_t>(briefing - WORLD_START));
        const auto second = static_cast<uint16_t>(0x8300 + 16 * t);
        plant_records(second, 1, 7, "AREA" + std::to_string(t));
        plant_ds_word(static_cast<uint16_t>(0xB317 + 2 * t), static_cast<uint16_t>(second - WORLD_START));
        // 300 is also the run count that career_pictures gives the MU and ML pictures; change them
        // together.
        plant_ds_word(static_cast<uint16_t>(kn::ds_map_pair_counts + 4 * t), 300);
        plant_ds_word(static_cast<uint16_t>(kn::ds_map_pair_counts + 4 * t + 2), 300);
    }
    for (int r = 0; r < 4; ++r) {
        // Rows run from 80 to 96, then 104 to 120, up to 152 to 168, so there is a gap between
        // them and each edge fits in a byte.
        plant_ds(static_cast<uint16_t>(0xAD97 + r), {static_cast<uint8_t>(outfit_top(r))});
        plant_ds(static_cast<uint16_t>(0xAD9B + r), {static_cast<uint8_t>(outfit_bottom(r))});
    }
    plant_records(0xAD9F, 1, 6, "NIGHT");
    plant_records(0xADB0, 1, 6, "DAY");
    plant_records(0xADBF, 1, 8, "NIGHT");
    plant_records(0xADD0, 1, 8, "DAY");
    plant_records(0xADDF, 1, 9, "ROWS");
    plant_records(0xAEC5, 1, 5, "AFTER");
    plant_records(0xAEF0, 1, 17, "HQ");
    plant_records(0xAF2E, 1, 19, "LOST");
    plant_records(0xAFE0, 1, 19, "DISMISSED");
    plant_speech(0xB012, "PROMOTED", "CONGRATULATIONS");
    plant_speech(0xB135, "MEDAL", "WELL DONE");
    plant_speech(0xB1A4, "STATS", "MISSION");
    plant_records(kn::ds_text_B31E, 1, 9, "FIRST");
    // The same 300 as the run counts of OVU.PIC and OVL.PIC in career_pictures.
    plant_ds_word(0xB440, 300);
    plant_ds_word(0xB442, 300);
    for (int r = 0; r < 14; ++r) {
        const auto text = static_cast<uint16_t>(0x8400 + 8 * r);
        plant_records(text, 1, 20, numbered("P", r));
        // From here on the tables hold plain addresses, not offsets from WORLD_START. The texts
        // are 8 bytes apart and must fit in that.
        plant_ds_word(static_cast<uint16_t>(0xB456 + 2 * r), text);
    }
    for (int r = 0; r < 6; ++r) {
        const auto text = static_cast<uint16_t>(0x8480 + 8 * r);
        plant_records(text, 1, 19, numbered("R", r));
        plant_ds_word(static_cast<uint16_t>(0xB472 + 2 * r), text);
    }
    for (int p = 0; p < 17; ++p) {
        const bool picture = p == 0 || p == 2 || p == 4 || p == 6 || p == 8 || p == 11;
        const auto text = static_cast<uint16_t>(0x8500 + 8 * p);
        plant_records(text, 4, 10, numbered("T", p));
        // A zero word marks a page that has a picture instead of a text. The text is planted for
        // such a page as well, but nothing in this table points to it.
        plant_ds_word(static_cast<uint16_t>(0xB47E + 2 * p), picture ? 0 : text);
    }
    for (int s = 0; s < 4; ++s) {
        const auto text = static_cast<uint16_t>(0x8600 + 8 * s);
        plant_records(text, 1, 10, "SEA" + std::to_string(s));
        plant_ds_word(static_cast<uint16_t>(0xB4A0 + 2 * s), text);
    }
    // The last two bytes of the range up to WORLD_END.
    plant_ds(0xB4DA, {0, 0});
}

// Pads with blanks to 17 bytes and cuts a longer name to that length.
Bytes roster_name(const std::string& name) {
    Bytes b(name.begin(), name.end());
    b.resize(17, ' ');
    return b;
}

// A negative count means the true number of records; any other value is written as given, so a
// test can make a file whose count disagrees with its contents. Records past the 13th are dropped,
// and unused ones stay zero.
Bytes roster_file(const std::vector<RosterRecord>& records, int count, uint8_t constant) {
    Bytes f(ROSTER_BYTES, 0);
    put_word(f, 0, static_cast<uint16_t>(count < 0 ? records.size() : count));
    for (size_t r = 0; r < records.size() && r < 13; ++r) {
        const RosterRecord& rec = records[r];
        const size_t at = record_offset(r);
        const Bytes name = roster_name(rec.name);
        std::copy(name.begin(), name.end(), f.begin() + at);
        f[at + 20] = rec.rank;
        put_word(f, at + 21, rec.medals);
        put_word(f, at + 23, rec.successes);
        for (size_t i = 0; i < 12; ++i) put_word(f, at + 25 + 2 * i, rec.counters[i]);
    }
    // Fills the 50 bytes between the records and the check byte with a value that is not zero.
    for (size_t i = 652; i < 702; ++i) f[i] = 0x5A;
    // Must come last, since the check covers all 702 bytes before it.
    f[702] = roster_check(f, constant);
    return f;
}

// XORs the constant with bytes 0-701, so the check byte itself is left out and a change to one
// byte always shows. A shorter file is taken as far as it goes.
uint8_t roster_check(const Bytes& file, uint8_t constant) {
    uint8_t x = constant;
    for (size_t i = 0; i < 702 && i < file.size(); ++i) x ^= file[i];
    return x;
}

int roster_menu_y(int item) { return 50 + 10 * item; }
int roster_record_y(int r) { return 70 + 8 * r; }
// Two more missions than half the rank, rounded down: rank 0 opens 2, rank 5 opens 4 and rank 12
// reaches the limit of 8.
int open_missions(int rank) { return std::min(2 + rank / 2, 8); }
// Depends on the theatre only: 3, 4 or 5.
uint8_t promotion_of(int id) { return static_cast<uint8_t>(3 + id / 8); }
// One bit per mission within its theatre, so missions 2, 10 and 18 all give 0004h.
uint16_t medal_bits_of(int id) { return static_cast<uint16_t>(1u << (id % 8)); }
int outfit_top(int row) { return 80 + 24 * row; }
int outfit_bottom(int row) { return 96 + 24 * row; }

// A copy of what memory holds at the time of the call, so the data must be planted first.
Bytes career_world() { return read_ds(WORLD_START, WORLD_END - WORLD_START); }

// The order matters: names and data go into memory first, HQ.DAT is then saved from that memory,
// and the pictures must be on disk before the loads by name near the end.
void career_machine(kn::Machine machine, int mode, const fs::path& folder) {
    title_machine(machine, mode, folder);
    plant_career_names();
    for (int c = 0; c < 256; ++c) {
        // Classes are separate bits: 1 for capitals, 2 for small letters, 4 for digits and 0 for
        // the rest.
        const uint8_t cls = c >= 'A' && c <= 'Z' ? 1 : c >= 'a' && c <= 'z' ? 2 : c >= '0' && c <= '9' ? 4 : 0;
        plant_ds(static_cast<uint16_t>(kn::ds_char_classes + c), {cls});
    }
    plant_career_data();
    write_file(folder / "HQ.DAT", career_world());
    write_file(folder / "HQ.PAL", title_palette());
    for (const TitlePicture& p : career_pictures()) {
        // Encoded pictures are kept for the whole test run under their file name, so each is
        // encoded once. This holds only as long as a name always stands for the same picture.
        static std::map<std::string, Bytes> encoded;
        auto [it, fresh] = encoded.try_emplace(p.file);
        if (fresh) it->second = lzw_encode(title_picture_runs(p));
        write_file(folder / p.file, it->second);
    }
    for (int t = 0; t < 3; ++t) write_file(folder / ("TH" + std::to_string(t) + ".DAT"), Bytes(16, 0));
    // The blocks the office and the folders draw from, as the front end's start leaves them.
    kn::file_load_far(0x0A41, kn::ds_far_block_F5D0.get());
    // The addresses 0A41h, 0A49h and 0A51h are those of OM.PIC, OB.PIC and FOLD.PIC in NAMES.
    kn::file_load_far(0x0A49, kn::ds_far_block_F5D4.get());
    kn::file_load_far(0x0A51, kn::ds_far_block_F102.get());
    kn::gfx_set_copy_page(1);
    kn::ds_phase.set(kn::PHASE_FRONT_END);
    kn::ds_tick_mark_colour.set(77);
    kn::menu_cursor_init();
    kn::ds_cursor_colour_1.set(kn::ds_capture_colour_1.get());
    // Starts with an empty roster in memory, and no roster file is written here; a test that needs
    // one writes roster_file's bytes.
    for (uint16_t i = 0; i < kn::ds_roster.size; ++i) kn::ds_roster.set_byte(i, 0);
    kn::ds_hq_state.set(0);
    kn::ds_menu_debounce.set(0);
    kn::ds_commander.set_byte(0, 0);
}

// Starts a new script and forgets the old one. With the last tick at 0 and a gap of 24, three keys
// arrive at ticks 24, 48 and 72 at the earliest, later if the game is slow to read them. keys_at
// gets no keys of its own, only feed to call.
void keys_in_turn(const std::vector<uint8_t>& keys, uint32_t gap, void (*hook)(uint32_t)) {
    g_keys = keys;
    g_next = 0;
    g_gap = gap;
    g_last = 0;
    g_hook = hook;
    keys_at({}, feed);
}

// Counts the keys handed over; the last of them may still be unread by the game.
size_t keys_taken() { return g_next; }

}  // namespace kit
