// The hello's reader (proto/requests/hello.h) over arbitrary bytes: it never throws, reads
// nothing under its four bytes, and what it reads writes again into a body that reads the same.
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "proto/requests/hello.h"

using namespace ks2;
namespace rq = proto::requests;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const auto hello = rq::read_hello(body);
  check(!hello == (size < rq::HELLO_SIZE));
  if (hello) check(rq::read_hello(core::ByteView(rq::hello_body(*hello))) == hello);
  return 0;
}
