#include "platform/sheets/crypto/XorObfuscation.h"

#include <string>

namespace sheets::crypto {

namespace {

constexpr std::uint8_t kPad[15] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                   0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};

constexpr std::uint16_t kInitialCode[15] = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                            0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};

constexpr std::uint16_t kXorMatrix[105] = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF,
    0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40,
    0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A,
    0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0,
    0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10,
    0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC,
    0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};

// Each character as one byte: its low byte, or its high byte when the low one is zero.
std::string passwordBytes(std::u16string_view password)
{
    std::string bytes;
    for (const char16_t c : password)
        bytes.push_back(static_cast<char>((c & 0xFF) ? (c & 0xFF) : (c >> 8)));
    return bytes;
}

// The bit shifted out at the bottom returns at the top: 0xBB and 0x9D give 0x26, which becomes
// 0x13.
std::uint8_t xorRotateRight(std::uint8_t a, std::uint8_t b)
{
    const auto value = static_cast<std::uint8_t>(a ^ b);
    return static_cast<std::uint8_t>(value >> 1 | value << 7);
}

} // namespace

std::uint16_t xorPasswordVerifier(std::u16string_view password)
{
    std::string bytes = passwordBytes(password);
    // The length goes in front and the loop runs from the back, so it is mixed in last.
    bytes.insert(bytes.begin(), static_cast<char>(bytes.size()));
    std::uint16_t verifier = 0;
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        // Rotates left within 15 bits: bit 14 comes back as bit 0 and bit 15 stays clear. For "a"
        // the value goes from 0x61 to 0xC2, then 0xC3 with the length 1, and ends as 0xCE88.
        const std::uint16_t carry = (verifier & 0x4000) ? 1 : 0;
        verifier = static_cast<std::uint16_t>(((verifier << 1) & 0x7FFF) | carry);
        verifier ^= static_cast<std::uint8_t>(*it);
    }
    return verifier ^ 0xCE4B;
}

std::uint16_t xorKey(std::u16string_view password)
{
    const std::string bytes = passwordBytes(password);
    // Needs 1 to 15 characters, as an empty or longer password would index outside the table.
    std::uint16_t key = kInitialCode[bytes.size() - 1];
    // Starts at the matrix's last entry, 104, and uses seven entries per character, so 15
    // characters end exactly at entry 0. The last character therefore has the same entries
    // whatever the length.
    int element = 0x68;
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        auto c = static_cast<std::uint8_t>(*it);
        // Tests bits 6 down to 0; the top bit has no effect. For "a" (0x61) entries 104, 103 and
        // 98 turn 0xE1F0 into 0x9D77.
        for (int bit = 0; bit < 7; ++bit) {
            if (c & 0x40)
                key ^= kXorMatrix[element];
            c = static_cast<std::uint8_t>(c << 1);
            --element;
        }
    }
    return key;
}

std::array<std::uint8_t, 16> xorArray(std::u16string_view password)
{
    const std::string bytes = passwordBytes(password);
    const std::uint16_t key = xorKey(password);
    const auto high = static_cast<std::uint8_t>(key >> 8), low = static_cast<std::uint8_t>(key & 0xFF);
    std::array<std::uint8_t, 16> out{};
    std::size_t index = bytes.size();
    // Odd places take the key's high byte and even places the low one. An odd length leaves half a
    // pair, so the first pad byte completes it and the loop below can go on in pairs.
    if (index % 2 == 1) {
        out[index] = xorRotateRight(kPad[0], high);
        --index;
        out[index] = xorRotateRight(static_cast<std::uint8_t>(bytes.back()), low);
    }
    while (index > 0) {
        --index;
        out[index] = xorRotateRight(static_cast<std::uint8_t>(bytes[index]), high);
        --index;
        out[index] = xorRotateRight(static_cast<std::uint8_t>(bytes[index]), low);
    }
    // The pad fills the rest from the end, two bytes at a time, down to its first byte.
    index = 15;
    // Place i gets pad byte i minus the length. With 3 characters, places 15 to 4 take pad bytes
    // 12 to 1, byte 0 being placed already; with 4, they take 11 to 0.
    for (int pad = 15 - static_cast<int>(bytes.size()); pad > 0; pad -= 2) {
        out[index--] = xorRotateRight(kPad[pad], high);
        out[index--] = xorRotateRight(kPad[pad - 1], low);
    }
    return out;
}

} // namespace sheets::crypto
