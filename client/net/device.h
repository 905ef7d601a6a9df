// The device id that every log-in and registration carries, by which the server knows
// a machine across accounts and addresses. Two salted SHA-256 halves of 32 hexadecimal
// digits joined by a dot:
//   - the machine half, from the machine's id (never sent in the clear);
//   - the install half, from a random id made once and kept in two copies, the file
//     device.id in the local application-data folder and the per-user value DeviceId;
//     either copy restores the other.
// The machine half is empty when the machine id cannot be read (the id then starts with
// the dot), and the whole id is empty when nothing could be worked out.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "client/platform/paths.h"
#include "core/seam.h"

namespace ks2::client::net::device {

namespace fs = std::filesystem;

inline constexpr std::string_view GAME_NAME = paths::GAME_NAME;
// Put in front of every hashed input.
inline constexpr std::string_view SALT = "qz7-orlentu-hashkp-k5|";
// The hexadecimal digits kept of each digest.
inline constexpr std::size_t PART_HEX = 32;
// Where the per-user copy of the install id lives.
inline constexpr std::string_view REG_KEY = "Software\\Kestrun II Thessil";
inline constexpr std::string_view REG_VALUE = "DeviceId";
static_assert(REG_KEY.ends_with(GAME_NAME));

// The id, worked out once a run; never fails. In a development run the environment's
// KS2_DEVICE_ID (even empty), trimmed and lower-cased, stands in for it, so one machine
// can pose as several; a player build ignores it.
std::string device_id();

// The first PART_HEX digits of SHA-256(SALT, kind, "|", raw trimmed and lower-cased).
std::string _hash(std::string_view kind, std::string_view raw);
// The machine's id, or the empty text.
std::string _machine_guid();
// "<local application data>/Kestrun II Thessil/device.id", worked out afresh.
fs::path _id_file();
// The file's and the per-user value's copy of the install id, trimmed and lower-cased,
// or the empty text (missing, unreadable, or holding bytes outside ASCII).
std::string _read_file();
std::string _read_reg();
// Store a copy; failures are ignored.
void _write_file(std::string_view value);
void _write_reg(std::string_view value);
// The install id, made and stored when neither copy holds one; missing or malformed
// copies are repaired.
std::string _install_id();

// Forgets the id worked out in this run (tests only).
KS2_TEST_SEAM void testing_reset();

}  // namespace ks2::client::net::device
