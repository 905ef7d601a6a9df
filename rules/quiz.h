// The errand quiz: the question file, the answer key, the code scheme that lets a question
// ride in an errand's parcel slot (question i travels as BASE + i), and the judgement of an
// answer.
//
// Where the files live:
// - The question file, wednesday_questions.json, is read by both sides: the program's data
//   folder, until the client's content sync saves the server's copy and repoints it
//   (set_questions_path). It is one of the content sync's files.
// - The answer key, wednesday_answers.json, lives on the game server alone: in the server's
//   data folder, or at KS2_QUIZ_ANSWERS_PATH. It is never part of the client's install nor of
//   the content sync's files (rules/npcsync FILES does not name it), and `correct` runs only
//   in the game server: the client sends the player's pick, never a verdict.
//
// Both files are cached by path and read again when their version (modification time to the
// nanosecond, and size, asked of rules/common/filewatch, which a server running the file
// watcher answers from its table without a query of the disk) moves; a missing file, or
// one whose contents do not parse, holds no rows. A question row that cannot be asked (not
// an object, or choices that are not a list) is left out in its place, said once for the
// reading: the others keep their numbers. A file that cannot be opened for a moment
// keeps the rows read before and is tried again at the next call. Safe from any thread
// (the cache is guarded).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::quiz {

inline constexpr std::string_view QUESTIONS_FILE = "wednesday_questions.json";
inline constexpr std::string_view ANSWERS_FILE = "wednesday_answers.json";
inline constexpr std::string_view ANSWERS_ENV = "KS2_QUIZ_ANSWERS_PATH";
inline constexpr std::int64_t BASE = 1000000;

// The question file in use: the one set_questions_path named, else the data folder's.
std::filesystem::path questions_path();
// Repoints the question file (the content sync's saved copy) and empties the cache; an
// empty path goes back to the data folder's.
void set_questions_path(std::filesystem::path path);
// The answer key: KS2_QUIZ_ANSWERS_PATH when set and not empty, else the data folder's.
std::filesystem::path answers_path();

// The question rows (a JSON list; empty when the file is missing or unreadable).
KS2_BY_DESIGN core::Json questions();
// The number of question rows (0 when the file is missing or unreadable).
std::int64_t count();
// Whether the value (a whole number, a real cut toward zero, or decimal text) is a question code.
bool is_code(const core::Json& value);
std::int64_t code(std::int64_t index);
// The question a code or a bare index names, or nothing (also for a row left out).
std::optional<core::Json> question(const core::Json& value);
// Why the bytes cannot be read as a question file at all; nothing for bytes that read (the
// client's content sync asks it of the server's copy before it keeps it).
std::optional<std::string> questions_trouble(std::string_view bytes);
// Whether `pick`, counted from 1, is the right choice of the question (server only).
bool correct(const core::Json& value, const core::Json& pick);

namespace testing {
void reset();
}  // namespace testing

}  // namespace ks2::rules::quiz
