// The checksum that run records name files by: SHA-256, as sha256sum prints it.
#pragma once

#include <string>
#include <string_view>

namespace stakka {

// SHA-256 of bytes in lower-case hex (64 characters); empty if the digest cannot be made.
std::string sha256Text(std::string_view bytes);

// Whether text is a checksum as sha256Text writes one.
bool isSha256Text(std::string_view text);

}  // namespace stakka
