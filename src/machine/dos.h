// DOS services of the emulated PC (memory arena, file handles) and the DOS game's C run-time.
#pragma once

#include <cstdint>
#include <string>

#include "machine/memory.h"

namespace kn {

// ---- DOS error codes, as the DOS game expects them.
inline constexpr uint16_t DOS_INVALID_HANDLE = 6;
inline constexpr uint16_t DOS_ARENA_DAMAGED = 7;
inline constexpr uint16_t DOS_NO_MEMORY = 8;
inline constexpr uint16_t DOS_INVALID_BLOCK = 9;

// ---- The memory arena: memory control blocks of one paragraph from segment 3B73h up to A000h.
// An MCB holds its type ('M' followed by another, 'Z' the last), its owner (0 free, 8 taken)
// and its block's size in paragraphs; the block's data start at the MCB's segment + 1.
inline constexpr uint16_t ARENA_FIRST_MCB = 0x3B73;
inline constexpr uint16_t ARENA_END = 0xA000;
inline constexpr uint8_t MCB_MIDDLE = 'M';
inline constexpr uint8_t MCB_LAST = 'Z';
inline constexpr uint16_t MCB_OWNER_FREE = 0;
inline constexpr uint16_t MCB_OWNER_TAKEN = 8;

// Lays the arena down as one free last block (MCB at 3B73h, size 648Ch). Called once at start.
void dos_heap_init();
// First fit: the data segment of a new block of `paragraphs` and error 0, or 0 with error 7
// (damaged arena) or 8 (not enough memory). Free neighbours are merged on the way. `error` may
// be null.
uint16_t dos_alloc(uint16_t paragraphs, uint16_t* error);
// Frees the block whose data start at `segment`: 0, or 9 when it is not a block of the arena.
// Neighbours are not merged here.
uint16_t dos_free(uint16_t segment);
// Bytes of the arena block whose data start at `segment` (its MCB's size times 16), or 0 when
// segment - 1 is no memory control block of the arena.
uint32_t dos_block_bytes(uint16_t segment);

// ---- File handles 5-19, each owning a file of the game folder (0-4 are DOS's own and are never
// given out). Handles are signed; -1 is a failed open.
inline constexpr int16_t DOS_FIRST_HANDLE = 5;
inline constexpr int16_t DOS_LAST_HANDLE = 19;

// The host path of the game folder's file a DOS name stands for (a drive and the folders in
// front of it dropped; see host_game_path): empty when there is none, or a folder holds the name.
std::string dos_host_path(const char* name, bool create);
// The path a DOS name of the game folder stands for, for messages: the folder, then the name's
// file part.
std::string dos_folder_path(const char* name);
// Opens `name` (a drive and folders in front are dropped) in the game folder with the host
// mode string `mode` ("rb", "r+b", "wb", ...); `create` lets a missing file be made. The
// lowest free handle, or -1.
int16_t dos_open_name(const char* name, const char* mode, bool create);
// The same for a NUL-terminated name in the data segment.
int16_t dos_open(uint16_t name_offset, const char* mode, bool create);
int16_t dos_open_read(uint16_t name_offset);
// Renames the game folder's file `from` to `to` (names as for dos_open_name), replacing a file of
// that name in one step: true when done; else both files stay as they were.
bool dos_rename(const char* from, const char* to);
// Deletes the game folder's file `name`: true when done.
bool dos_remove(const char* name);
// Reads up to `count` bytes to the linear address of `buffer`, never past the end of kn::mem.
// The count read, or 6 when the handle is not open (dos_read_handle also tells through `ok`).
uint16_t dos_read(FarPtr buffer, uint16_t count, int16_t handle);
uint16_t dos_read_handle(int16_t handle, FarPtr buffer, uint16_t count, bool* ok);
// Writes up to `count` bytes from the linear address of `buffer`: the count that reached the
// file; as dos_read_handle.
uint16_t dos_write_handle(int16_t handle, FarPtr buffer, uint16_t count, bool* ok);
// Seeks to high * 65536 + low: 1, or 0 for a bad handle or a failed seek.
uint16_t dos_seek(int16_t handle, uint16_t low, uint16_t high);
// Seeks from the start (0), the current position (1) or the end (2): the new position or -1.
int32_t dos_lseek(int16_t handle, int32_t offset, uint8_t origin);
int32_t dos_tell(int16_t handle);
// The low 16 bits of the file's size (FFFFh when unknown or for a bad handle); the file is left
// positioned at its start.
uint16_t dos_file_size(int16_t handle);
void dos_close(int16_t handle);
// Closes the handle's file and frees the handle; false when none was open or the close failed.
bool dos_close_handle(int16_t handle);
// Closes every open handle (also done when the process exits).
void dos_close_all();
// Whether the handle is one of 5-19 with an open file.
bool dos_handle_open(int16_t handle);
// The host path of an open handle's file; empty for a handle not open.
std::string dos_handle_path(int16_t handle);
// What went wrong with the files since the last open began, as one line naming the file and the
// host's reason ("cannot open /games/kn/ARC: not found", "cannot write /games/kn/KNROSTER.DAT:
// disk full"); empty when nothing failed. A failure noted by the layers above (a file the game
// cannot take) stands there too until the next open.
const std::string& dos_file_failure();
void dos_note_failure(const std::string& text);
// Moves up to `count` bytes between the handle's file and kn::mem from linear `lin` on, never
// past the end of kn::mem; files are unbuffered. The bytes moved, for a write those that reached
// the file (0 for a handle not open).
uint32_t dos_transfer(int16_t handle, uint32_t lin, uint32_t count, bool write);

// ---- The C run-time. Offsets are data-segment offsets, strings NUL-terminated there.
// Stream entries: 8 bytes from DS:E324 up to the offset in DS:E43C (three words the run-time
// keeps, a flags byte: 01h read, 02h write, 80h both; then the DOS handle, FFh for none).
inline constexpr uint16_t STREAM_ENTRY_BYTES = 8;
inline constexpr uint8_t STREAM_READ = 0x01;
inline constexpr uint8_t STREAM_WRITE = 0x02;
inline constexpr uint8_t STREAM_BOTH = 0x80;
inline constexpr uint8_t STREAM_IN_USE = STREAM_READ | STREAM_WRITE | STREAM_BOTH;
inline constexpr uint16_t STREAM_FLAGS = 6;   // offsets inside an entry
inline constexpr uint16_t STREAM_HANDLE = 7;

// A free stream entry, cleared; 0 when none is free.
uint16_t crt_getstream();
// Opens a file for a mode string "r", "w" or "a", each with "+" and "b" as they come: the
// stream's offset, or 0.
uint16_t crt_fopen(uint16_t name, uint16_t mode);
// The number of whole items read or written (for a write, whole items that reached the file).
uint16_t crt_fread(uint16_t buffer, uint16_t size, uint16_t count, uint16_t stream);
uint16_t crt_fwrite(uint16_t buffer, uint16_t size, uint16_t count, uint16_t stream);
uint16_t crt_stream_transfer(uint16_t buffer, uint16_t size, uint16_t count, uint16_t stream,
                             bool write);
// 0, or -1 when the stream is not an open stream or closing its file failed (the stream and
// its handle are freed either way).
int16_t crt_fclose(uint16_t stream);
// A far block of `bytes` (at most 65,520) from the arena as segment:0000, or null.
FarPtr crt_fmalloc(uint16_t bytes);
// Frees a block of crt_fmalloc; null and pointers outside the arena are ignored.
void crt_ffree(FarPtr p);
uint16_t crt_strcpy(uint16_t destination, uint16_t source);
// -1, 0 or 1 over at most n characters, by unsigned byte values.
int16_t crt_strncmp(uint16_t left, uint16_t right, uint16_t n);
// Closes every handle and ends the DOS game with `code`.
[[noreturn]] void crt_exit(int16_t code);
// The run-time's generator: seed = seed * 1103515245 + 12345 at ds_random_seed; (seed >> 16) & 7FFFh.
uint16_t random();
// Where the game loads the world data block whose inner offsets are relative to it.
uint16_t world_a_base();

// The NUL-terminated string at DS:off (offsets wrapping in the segment; at most 65,535 bytes).
std::string ds_string(uint16_t off);

}  // namespace kn
