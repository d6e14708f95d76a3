// OpenSSL's digest.
#include "stakka/experiment/Checksum.h"

#include <openssl/evp.h>

#include <array>

namespace stakka {

std::string sha256Text(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        // Empty can never pass for a checksum, since isSha256Text wants 64 characters.
        return {};
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so byte 0x0a gives "0a" and the 32 bytes give 64 characters.
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 0xf];
    }
    return text;
}

bool isSha256Text(std::string_view text) {
    // Upper-case hex is refused, as sha256Text never writes it.
    return text.size() == 64 &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace stakka
