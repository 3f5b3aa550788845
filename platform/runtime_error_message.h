// The text of a fatal run-time error, shared by every system's reporting.
#pragma once

#include <cstddef>
#include <cstdint>

struct RuntimeErrorMessage {
  char text[34];
  static constexpr std::size_t kLength = 33;  // without the terminating zero
};

// "Runtime error NNN at XXXX:YYYY." CR LF for error `code` at code offset
// `offset`, shown as a PC-style segment:offset pair. Built in place without
// library calls, so that it serves from a signal or exception handler.
inline RuntimeErrorMessage FormatRuntimeError(int code, std::uintptr_t offset) {
  RuntimeErrorMessage message = {"Runtime error 000 at 0000:0000.\r\n"};
  char* text = message.text;
  const unsigned segment = unsigned(offset >> 16) & 0xffff;
  const unsigned within = unsigned(offset) & 0xffff;
  static const char kHex[] = "0123456789ABCDEF";
  text[14] = char('0' + code / 100 % 10);
  text[15] = char('0' + code / 10 % 10);
  text[16] = char('0' + code % 10);
  for (int i = 0; i < 4; ++i) {
    text[21 + i] = kHex[(segment >> (12 - 4 * i)) & 15];
    text[26 + i] = kHex[(within >> (12 - 4 * i)) & 15];
  }
  return message;
}
