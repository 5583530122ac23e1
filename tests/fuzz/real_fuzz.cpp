// The six-byte real under libFuzzer. The first 6 bytes of the input are decoded and must
// encode back to themselves, hold a value of the 48-bit range that every rounding keeps, and
// change only the sign bit when negated. The next 10 bytes, when present, are any 80-bit
// pattern (NaNs with payloads, infinities, unnormals, denormals): the real made from it must
// equal an integer reference rounding of that pattern, or raise the overflow it predicts.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "real.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::uint8_t* bytes, std::size_t size) {
  std::fprintf(stderr, "real fuzz: %s\n  bytes:", what);
  for (std::size_t i = 0; i < size; ++i) std::fprintf(stderr, " %02x", bytes[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

// The 48-bit value nearest the 80-bit pattern, ties away from zero, from its fields alone;
// nothing for an overflow. The FPU turns infinities, NaNs and unnormals (a top exponent, or an
// integer bit of 0 under a non-zero exponent) into a NaN, which overflows; any exponent field
// of 0 is far below 2^-128 and gives 0.
std::optional<double> ReferenceRound(const std::array<std::uint8_t, 10>& pattern) {
  std::uint64_t significand = 0;
  std::memcpy(&significand, pattern.data(), 8);
  const unsigned field = (pattern[8] | (pattern[9] << 8)) & 0x7FFF;
  const bool negative = (pattern[9] & 0x80) != 0;
  if (field == 0x7FFF || (field != 0 && (significand >> 63) == 0)) return std::nullopt;
  if (field == 0) return 0.0;
  std::uint64_t kept = significand >> 24;
  if ((significand & 0xFFFFFF) >= 0x800000) ++kept;
  int exponent = static_cast<int>(field) - 16383;  // |value| = significand / 2^63 * 2^exponent
  if (kept == std::uint64_t{1} << 40) {
    kept >>= 1;
    ++exponent;
  }
  if (exponent >= Real48::MaxExponent) return std::nullopt;
  if (exponent < Real48::MinExponent) return 0.0;
  const double magnitude = std::ldexp(static_cast<double>(kept), exponent - 39);
  return negative ? -magnitude : magnitude;
}

void CheckSixBytes(const std::uint8_t* data) {
  std::array<std::uint8_t, 6> bytes{};
  std::memcpy(bytes.data(), data, bytes.size());
  const Real48 value = Real48::Decode(bytes);
  const double decoded = value.ToDouble();
  if (bytes[0] == 0) {
    if (decoded != 0) Fail("an exponent byte of 0 decoded to a number", data, 6);
    return;
  }
  if (value.Encode() != bytes) Fail("decoding and encoding changed the bytes", data, 6);
  const double magnitude = std::fabs(decoded);
  if (!(magnitude >= std::ldexp(1.0, Real48::MinExponent) &&
        magnitude < std::ldexp(1.0, Real48::MaxExponent))) {
    Fail("decoded outside the 48-bit range", data, 6);
  }
  if (Real48::Round(decoded) != decoded ||
      Real48(static_cast<long double>(value)).ToDouble() != decoded) {
    Fail("a decoded value did not survive rounding", data, 6);
  }
  std::array<std::uint8_t, 6> negated = bytes;
  negated[5] ^= 0x80;
  if (Real48(-static_cast<long double>(value)).Encode() != negated)
    Fail("negation changed more than the sign", data, 6);
}

void CheckPattern(const std::uint8_t* data) {
  std::array<std::uint8_t, 10> pattern{};
  std::memcpy(pattern.data(), data, pattern.size());
  long double wide = 0;
  std::memcpy(&wide, pattern.data(), pattern.size());
  const std::optional<double> expected = ReferenceRound(pattern);
  try {
    const Real48 value(wide);
    if (!expected) Fail("no overflow where the reference overflows", data, 10);
    if (value.ToDouble() != *expected) Fail("rounded unlike the reference", data, 10);
    if (Real48::Decode(value.Encode()).ToDouble() != value.ToDouble())
      Fail("the six bytes lost the value", data, 10);
  } catch (const EFloatError& e) {
    if (expected) Fail("an error where the reference gives a value", data, 10);
    if (e.Kind() != TFloatErrorKind::Overflow) Fail("an error other than the overflow", data, 10);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 6) CheckSixBytes(data);
  if (size >= 16) CheckPattern(data + 6);
  return 0;
}
