// Test builders for the stations: crack table, page-1 sheet, frame pieces, report texts, pictures.
#include "kit/stations.h"

#include "kit/lzw.h"
#include "kit/pixels.h"
#include "machine/memory.h"

namespace kit {

// The offset p counts bytes, not records; the three bytes land at p, p + 1 and p + 2.
void plant_crack_record(uint16_t p, uint8_t b1, uint8_t b2, uint8_t b3) {
    plant_cs(kn::cs_crack_table.seg, static_cast<uint16_t>(kn::cs_crack_table.off + p), {b1, b2, b3});
}

// The sum wraps modulo 256. Before any masking, a step right adds 5, or 12 across an 8-pixel
// boundary, and a step down adds 3, or 14 across a 4-row boundary.
uint8_t sheet_colour(int x, int y) { return static_cast<uint8_t>(x * 5 + y * 3 + (x >> 3) * 7 + (y >> 2) * 11 + 1); }

void plant_station_sheet(int mode, uint16_t page1_seg) {
    for (int y = 0; y < 40; ++y)
        for (int x = 256; x < 320; ++x)
            page_put(mode, page1_seg, x, y, static_cast<uint8_t>(sheet_colour(x, y) & colour_mask(mode)));
}

// States are 16 pixels apart, the width of the widest type, so pictures never overlap. The last
// one, type 3 in state 3, starts at x 240 and still fits the byte that the picture table gives it.
PanelPicture lamp_picture(int type, int state) { return {64 * type + 16 * state, 100, 8 * (1 + type % 2), 3 + type}; }
PanelPicture switch_picture(int type, int state) { return {64 * type + 16 * state, 130, 8 * (1 + type % 2), 3 + type}; }

void plant_panel_tables() {
    for (int i = 0; i < 30; ++i) {
        // The pair is stored row first, then column. Lamp 13 lies at row 2, column 21, and has
        // type 1.
        plant_ds(static_cast<uint16_t>(kn::ds_lamp_positions.off + 2 * i),
                 {static_cast<uint8_t>(lamp_row(i)), static_cast<uint8_t>(lamp_column(i))});
        plant_ds(static_cast<uint16_t>(kn::ds_lamp_types.off + i), {static_cast<uint8_t>(i % 4)});
    }
    for (int i = 0; i < 17; ++i) {
        plant_ds(static_cast<uint16_t>(kn::ds_switch_positions.off + 2 * i),
                 {static_cast<uint8_t>(switch_row(i)), static_cast<uint8_t>(switch_column(i))});
        plant_ds(static_cast<uint16_t>(kn::ds_switch_types.off + i), {static_cast<uint8_t>(i % 4)});
    }
    for (int t = 0; t < 4; ++t) {
        // Size depends on the type alone, so state 0 stands for all four states.
        const PanelPicture l = lamp_picture(t, 0);
        const PanelPicture w = switch_picture(t, 0);
        plant_ds(static_cast<uint16_t>(kn::ds_lamp_sizes.off + 2 * t), {static_cast<uint8_t>(l.w), static_cast<uint8_t>(l.h)});
        plant_ds(static_cast<uint16_t>(kn::ds_switch_sizes.off + 2 * t), {static_cast<uint8_t>(w.w), static_cast<uint8_t>(w.h)});
        for (int s = 0; s < 4; ++s) {
            const PanelPicture lp = lamp_picture(t, s);
            const PanelPicture sp = switch_picture(t, s);
            // Four states of two bytes make 8 bytes a type: type 2 in state 3 is at +22 and holds
            // (176, 100).
            plant_ds(static_cast<uint16_t>(kn::ds_lamp_pictures.off + 8 * t + 2 * s),
                     {static_cast<uint8_t>(lp.x), static_cast<uint8_t>(lp.y)});
            plant_ds(static_cast<uint16_t>(kn::ds_switch_pictures.off + 8 * t + 2 * s),
                     {static_cast<uint8_t>(sp.x), static_cast<uint8_t>(sp.y)});
        }
    }
}

uint8_t panel_colour(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + (x >> 3) * 5 + 2); }

// Fills the whole page, so a station sheet planted earlier in the same segment is replaced.
void plant_panel_sheet(int mode, uint16_t page1_seg) {
    write_page(mode, page1_seg, pattern_map(mode, panel_colour));
}

std::pair<int, int> needle_point(int k) {
    // This test must come first: RESERVE_CENTRE is -1 and would otherwise pass k < 26 and give
    // (-1, -1).
    if (k == RESERVE_CENTRE) return {20, 12};
    if (k < 26) return {k, 2 * k + 1};
    if (k == 26) return {32, 16};
    // The circle's points fill a grid 16 wide: entry 47 is point 20 and gives (5, 2).
    const int n = k - 27;
    return {n % 16 + 1, n / 16 + 1};
}

void plant_needle_points() {
    // Starting at -1 puts the reserve centre at +0 through the k + 1 below; 156 pairs are written
    // in all.
    for (int k = RESERVE_CENTRE; k < 27 + 128; ++k) {
        const auto [x, y] = needle_point(k);
        plant_cs(kn::cs_needle_points.seg, static_cast<uint16_t>(kn::cs_needle_points.off + 2 * (k + 1)),
                 {static_cast<uint8_t>(x), static_cast<uint8_t>(y)});
    }
}

void plant_gauge_positions() {
    for (int look = 0; look < 3; ++look)
        for (int k = 0; k < 6; ++k)
            plant_ds_word(static_cast<uint16_t>(kn::ds_gauge_positions.off + 12 * look + 2 * k), GAUGE_X[look][k]);
}

// The first two tables are indexed by helm picture and the last two by look. They share one loop
// only because each has three entries.
void plant_helm_tables() {
    for (int i = 0; i < 3; ++i) {
        plant_ds(static_cast<uint16_t>(kn::ds_helm_piece_x.off + i), {HELM_PIECE_X[i]});
        plant_ds(static_cast<uint16_t>(kn::ds_helm_x.off + i), {HELM_X[i]});
        plant_ds(static_cast<uint16_t>(kn::ds_helm_piece_at.off + i), {HELM_PIECE_AT[i]});
        plant_ds(static_cast<uint16_t>(kn::ds_helm_at.off + i), {HELM_AT[i]});
    }
}

// Each row adds 37 + 16 = 53 modulo 256. As 53 is odd, no two rows of a piece are equal, so a
// shifted or repeated row shows up in a comparison.
uint8_t frame_row(int piece, int k) { return static_cast<uint8_t>(0x5B * (piece + 1) + 37 * k + (k << 4) + 1); }

// Pieces 0 and 2 adjoin exactly (F348h + 45 = F375h), as do 1 and 3, so a larger row count would
// spill into the neighbour.
void plant_frame_bitmaps() {
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < FRAME_PIECES[i].rows; ++k)
            plant_ds(static_cast<uint16_t>(FRAME_PIECES[i].off + k), {frame_row(i, k)});
}

void plant_code_font() {
    // The font begins at code 32, so the glyph of 'A' (65) starts at 8 x 33 = 264.
    for (int c = 32; c < 128; ++c)
        for (int k = 0; k < 8; ++k)
            kn::seg_wr8(kn::cs_font.seg, static_cast<uint16_t>(kn::cs_font.off + 8 * (c - 32) + k), static_cast<uint8_t>(c));
}

// Works only with the font of plant_code_font, since it rebuilds each code from the cell's bottom
// pixel row, leftmost pixel as bit 7. 'A' (41h) shows as foreground in pixels 1 and 7.
std::string text_row(uint16_t seg, int row, uint8_t fg, uint8_t bg) {
    std::string out;
    for (int col = 0; col < 40; ++col) {
        uint8_t code = 0;
        bool ours = true;
        for (int i = 0; i < 8; ++i) {
            const uint8_t p = linear_pixel(seg, 8 * col + i, 8 * row + 7);
            if (p == fg)
                code = static_cast<uint8_t>(code | (0x80 >> i));
            else if (p != bg)
                ours = false;
        }
        // An untouched background cell gives code 0 and so a dot, while a drawn space gives 20h
        // and stays a space. A drawn full stop looks like a skipped cell and is dropped at the end
        // of the row as well.
        out += ours && code >= 32 ? static_cast<char>(code) : '.';
    }
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

// The title, leak and lamp-3 lists go to fixed addresses; the report list, status records and
// status texts are reached through offsets, which are set here too.
void plant_damage_report(const std::vector<StatusRecord>& status, bool terminated) {
    plant_ds(kn::ds_report_title, text_record(0, 0, "REPORT", 0xAA));
    plant_ds(REPORT_TEXT, text_record(0, 2, "HULL", 0xAA));
    kn::ds_report_text.set(REPORT_TEXT);
    Bytes records;
    for (const StatusRecord& r : status) records.insert(records.end(), {r.column, r.row, r.lamp});
    if (terminated) records.insert(records.end(), {0, 0, 0});
    // The records have the 256 bytes up to REPORT_STATUS_TEXTS: 84 of them plus the terminator
    // take 255. The texts are planted afterwards and would overwrite a longer list.
    plant_ds(REPORT_STATUS, records);
    kn::ds_report_status.set(REPORT_STATUS);
    const char* texts[8] = {"S0", "S1", "S2", "S3", "L0", "L1", "L2", "L3"};
    for (uint16_t i = 0; i < 8; ++i) {
        // Each text has an 8-byte place and uses three of them. "L2" is text 6, at 6230h, with its
        // offset in word 6 of the table.
        const uint16_t at = static_cast<uint16_t>(REPORT_STATUS_TEXTS + 8 * i);
        Bytes text(texts[i], texts[i] + 2);
        text.push_back(0x80);
        plant_ds(at, text);
        plant_ds_word(static_cast<uint16_t>(kn::ds_report_status_texts.off + 2 * i), at);
    }
    plant_ds(kn::ds_report_leaks_none, text_record(0, 20, "DRY", 0xAA));
    plant_ds(kn::ds_report_leaks_one, text_record(0, 20, "DRIP", 0xAA));
    plant_ds(kn::ds_report_leaks_many, text_record(0, 20, "SINKING", 0xAA));
    plant_ds(kn::ds_report_lamp3_out, text_record(0, 22, "ENGINE OUT", 0xAA));
    plant_ds(kn::ds_report_lamp3_ok, text_record(0, 22, "ENGINE OK", 0xAA));
}

void plant_assignment_texts() {
    plant_ds(kn::ds_assignment_title, text_record(0, 0, "ORDERS", 0xAA));
    plant_ds(kn::ds_assignment_text.off, text_record(0, 3, "GO NORTH", 0xAA));
    plant_ds(kn::ds_text_B31E, text_record(0, 5, "TAKE CARE", 0xAA));
}

// The pair count is the number of (colour, length) runs, neither pixels nor encoded bytes. It is a
// 16-bit word, so a picture must stay within 65535 runs.
void plant_picture(kn::DsFar block, kn::FarPtr at, kn::DsWord pairs, const PictureRuns& runs) {
    plant_far(at, lzw_encode(picture_runs(runs)));
    block.set(at);
    pairs.set(static_cast<uint16_t>(runs.size()));
}

uint8_t station_picture_colour(int x, int y) {
    // Unsigned arithmetic makes the products wrap without undefined behaviour. Dividing x by 4
    // first gives four neighbouring pixels one colour: x 100 to 103 always agree.
    const unsigned h = static_cast<unsigned>((x / 4) * 2654435761u + static_cast<unsigned>(y) * 40503u);
    return STATION_PICTURE_COLOURS[(h >> 13) % 10];
}

namespace {
// Runs of `count` pixels of one colour (at most 255 a run).
void add_runs(PictureRuns& runs, uint8_t colour, int count) {
    // A run length is one byte, so 600 pixels become runs of 255, 255 and 90. A count of zero adds
    // nothing.
    while (count > 0) {
        const int n = count > 255 ? 255 : count;
        runs.emplace_back(colour, static_cast<uint8_t>(n));
        count -= n;
    }
}
}  // namespace

void plant_station_pictures(int upper_bottom) {
    PictureRuns upper;
    // Rows are emitted from the bottom one up to row 0, at 80 runs a row. Equal neighbouring
    // groups are not merged, so a bottom row of 111 gives 112 x 80 = 8960 pairs.
    for (int y = upper_bottom; y >= 0; --y)
        for (int x = 0; x < 320; x += 4) add_runs(upper, station_picture_colour(x, y), 4);
    PictureRuns plain;
    add_runs(plain, 1, 320 * 112);
    plant_picture(kn::ds_far_block_F5C6, kn::FarPtr(0x7000, 0), kn::ds_pairs_EEA4, upper);
    // The other two upper blocks point at the same encoded data and copy its pair count, so
    // plant_picture must have run first.
    kn::ds_far_block_F5CC.set(kn::FarPtr(0x7000, 0));
    kn::ds_pairs_EED0.set(kn::ds_pairs_EEA4.get());
    kn::ds_far_block_F616.set(kn::FarPtr(0x7000, 0));
    kn::ds_pairs_EE9A.set(kn::ds_pairs_EEA4.get());
    plant_picture(kn::ds_far_block_F5BE, kn::FarPtr(0x7C00, 0), kn::ds_pairs_EE9E, plain);
    for (const auto& [block, pairs] : {std::pair{kn::ds_far_block_F5C2, kn::ds_pairs_EED4},
                                       std::pair{kn::ds_far_block_F5D0, kn::ds_pairs_EED8}}) {
        block.set(kn::FarPtr(0x7C00, 0));
        pairs.set(kn::ds_pairs_EE9E.get());
    }
    const struct {
        kn::DsFar block;
        kn::DsWord pairs;
        int width;
    } strips[] = {{kn::ds_far_block_F0FC, kn::ds_pairs_F136, 104}, {kn::ds_far_block_F102, kn::ds_pairs_F138, 104},
                  {kn::ds_far_block_F63C, kn::ds_pairs_F100, 112}, {kn::ds_far_block_F622, kn::ds_pairs_F0FA, 104},
                  {kn::ds_far_block_F61E, kn::ds_pairs_F0F8, 104}};
    uint16_t at = 0;
    for (const auto& strip : strips) {
        PictureRuns runs;
        add_runs(runs, 1, strip.width * 200);
        plant_picture(strip.block, kn::FarPtr(0x7800, at), strip.pairs, runs);
        at = static_cast<uint16_t>(at + 0x1000);
    }
}

// The three places are 16 KiB apart, which bounds the encoded size of the first two. Two of them,
// 7000:0000 and 7800:0000, are also used by plant_station_pictures, so the set planted last is the
// one that holds.
void plant_map_pictures(const PictureRuns& map, const PictureRuns& upper, const PictureRuns& lower) {
    plant_picture(kn::ds_far_block_F5BA, kn::FarPtr(0x7000, 0), kn::ds_map_pairs, map);
    plant_picture(kn::ds_far_block_F612, kn::FarPtr(0x7400, 0), kn::ds_map_pairs_F0E6, upper);
    plant_picture(kn::ds_far_block_F61A, kn::FarPtr(0x7800, 0), kn::ds_map_pairs_F0EC, lower);
}

// Uses 7C00:0000, which plant_station_pictures writes too, so the two sets cannot be kept in
// memory together.
void plant_report_picture(const PictureRuns& runs) {
    plant_picture(kn::ds_far_block_F5E4, kn::FarPtr(0x7C00, 0), kn::ds_report_pairs, runs);
}

}  // namespace kit
