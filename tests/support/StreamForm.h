/*
 * Writes a value to an in-memory log and spells the pending bytes as hex, or builds a value from
 * such hex.
 */
#pragma once

// The stream form of single values, spelt in hexadecimal.

#include <Kiv/Kiv.h>

#include <string>

namespace Testing {

template <class T>
std::string streamFormOf(T const& value) {
  Kiv::Ptr<Kiv::NboAttrLog::Out> const out = new Kiv::NboAttrLog::Out;
  out << value;
  std::string hex;
  for (char const byte : out->pending()) hex += Kiv::format("%02x", Kiv::U8(byte)).view();
  return hex;
}

template <class T>
T fromStreamForm(std::string const& hex) {
  std::string bytes;
  // Two digits make one byte: "0aff" gives 0x0a, then 0xff.
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  Kiv::NboAttrLog::In in(bytes);
  return T(&in, Kiv::StreamBogon());
}

}  // namespace Testing
