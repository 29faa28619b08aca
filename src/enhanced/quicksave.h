// The quicksave: two saves of the whole emulated PC per mission, kept in quicksave.sav so that a
// mission cut short by quitting can be resumed at the next start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kn {

// The file's 44-byte header, little-endian.
struct QuicksaveHeader {
    char magic[4];          // "KNQS"
    uint32_t version;       // 1
    uint32_t exe_hash;      // FNV-1a of KN.EXE
    uint32_t memory_size;   // 0x110000
    uint32_t state_size;    // the host's machine state
    uint16_t kind;          // 2 career mission, 1 practice
    uint16_t key;
    uint16_t theatre, mission, practice;
    uint16_t video_mode;    // 0x13
    uint16_t vga_start;
    uint16_t speaker_divisor;
    uint8_t saves_left;
    uint8_t hours, minutes, seconds;  // the mission clock (hours BCD)
    uint8_t adlib_music;
    uint8_t speaker_gate;
    uint16_t reserved;
};
static_assert(sizeof(QuicksaveHeader) == 44);

// A quicksave in memory.
struct QuicksaveRecord {
    std::unique_ptr<uint8_t[]> memory;  // 0x110000 bytes
    uint16_t key = 0;
    uint8_t dac[768] = {};
    uint16_t vga_start = 0;
    uint16_t speaker_divisor = 0;
    uint8_t speaker_gate = 0;
    std::vector<uint8_t> state;
    uint8_t hours = 0, minutes = 0, seconds = 0;
    uint16_t kind = 2;
    uint16_t theatre = 0, mission = 0, practice = 0;
};

void quicksave_install();
void quicksave_on_mission_start();
void quicksave_on_mission_end();
uint16_t quicksave_on_mission_pass(uint16_t key);
uint16_t quicksave_on_resume(uint16_t* key);
void quicksave_request_save();
void quicksave_request_load();
bool quicksave_in_mission();
int quicksave_saves_left();
bool quicksave_have();
std::string quicksave_time();
void quicksave_set_note(void (*hook)(const char*));
void quicksave_set_after_load(void (*hook)());
bool quicksave_prompt(std::string& text);
void quicksave_answer(bool resume);

// Steps open for tests.
std::string quicksave_path();
bool quicksave_read(QuicksaveHeader& header, QuicksaveRecord* record);
void quicksave_restore();
void quicksave_adopt(QuicksaveRecord& record);
std::string quicksave_describe(const QuicksaveRecord& record);
// Back to the state at start (tests).
void quicksave_reset();

}  // namespace kn
