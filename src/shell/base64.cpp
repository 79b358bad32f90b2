/*
 * Turns bytes into padded Base64 text and back, three bytes to four symbols at a time through one
 * 24-bit number. The decode table is built at compile time from the encoder's alphabet, so the two
 * directions cannot disagree. Decoding is strict: line breaks, spaces and misplaced padding are
 * refused with a FILE error, and no partial output is returned.
 */
#include "shell/base64.h"

#include <array>
#include <cstdint>

namespace zolvira {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Has the top two bits set, which no symbol value (0 to 63) has. '=' keeps this entry too, so
// padding anywhere but at the end fails as a bad symbol.
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = MakeDecodeTable();

AppError BadSymbol(std::size_t offset) {
  return MakeError("FILE", "invalid base64 symbol at offset " + std::to_string(offset));
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols, no bytes give an empty
  // text.
  std::string out((n + 2) / 3 * 4, '\0');
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  // A lone byte 0x4D becomes 0x4D0000, whose top two sextets are 19 and 16: "TQ==".
  if (const std::size_t rest = n - i; rest > 0) {
    std::uint32_t v = std::uint32_t{in[i]} << 16;
    if (rest == 2) v |= std::uint32_t{in[i + 1]} << 8;
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  const std::size_t n = text.size();
  if (n % 4 != 0) return MakeError("FILE", "invalid base64 length " + std::to_string(n));
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());

  std::size_t padding = 0;
  if (n >= 4 && in[n - 1] == '=') padding = in[n - 2] == '=' ? 2 : 1;

  // "TQ==" gives 4 / 4 * 3 - 2 = 1 byte.
  std::string out(n / 4 * 3 - padding, '\0');
  char* o = out.data();
  const std::size_t full = padding > 0 ? n - 4 : n;  // groups without padding
  for (std::size_t i = 0; i < full; i += 4) {
    const std::uint8_t a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]], d = kDecode[in[i + 3]];
    // One test covers the group; the loop then finds the first bad symbol for the message.
    if (((a | b | c | d) & 0xC0) != 0) {  // a valid symbol is below 64
      for (std::size_t k = i; k < i + 4; ++k)
        if (kDecode[in[k]] == kInvalid) return BadSymbol(k);
    }
    const std::uint32_t v = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    *o++ = static_cast<char>(v >> 16);
    *o++ = static_cast<char>(v >> 8);
    *o++ = static_cast<char>(v);
  }
  if (padding > 0) {
    const std::size_t i = n - 4;
    const std::size_t symbols = 4 - padding;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < symbols; ++k) {
      const std::uint8_t s = kDecode[in[i + k]];
      if (s == kInvalid) return BadSymbol(i + k);
      v |= std::uint32_t{s} << (18 - 6 * k);
    }
    // Bits below the last whole byte must be zero, or two texts would decode to the same bytes.
    const std::uint32_t spare = padding == 2 ? (v & 0xFFFF) : (v & 0xFF);
    // "TR==" gives v = 0x4D1000, so spare is 0x1000 and offset 1 is reported.
    if (spare != 0) return MakeError("FILE", "invalid base64 trailing bits at offset " + std::to_string(i + symbols - 1));
    *o++ = static_cast<char>(v >> 16);
    if (padding == 1) *o++ = static_cast<char>(v >> 8);
  }
  return out;
}

}  // namespace zolvira
