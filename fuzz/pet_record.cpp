// The pet row and the pet list body from any bytes: never more rows than the count or the
// body holds, never more than nine stones a row, and the name at most two bytes of text
// per byte of its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/bytes.h"
#include "rules/pets/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2;
  const core::ByteView bytes(data, size);
  const auto check = [](const rules::pets::Pet& pet) {
    if (pet.stones.size() > static_cast<std::size_t>(rules::petres::MAX_STONES)) std::abort();
    if (pet.name.size() > 2 * rules::pets::NAME_FIELD) std::abort();
    if (pet.name.find('\0') != std::string::npos) std::abort();
  };
  const auto [active, pets] = rules::pets::read_list_body(bytes);
  if (size < 8 && (active != 0 || !pets.empty())) std::abort();
  if (size >= 8) {
    if (pets.size() > core::load_u32(data + 4) || pets.size() > (size - 8) / rules::pets::PET_RECORD)
      std::abort();
  }
  for (const auto& pet : pets) check(pet);
  if (const auto pet = rules::pets::read_record(bytes)) {
    check(*pet);
    if (size < rules::pets::PET_RECORD) std::abort();
    (void)pet->as_record();
  }
  return 0;
}
