/*
 * Converts between UTF-16 and CP932 through iconv, with a shortcut for pure ASCII in both
 * directions. Other text goes to this thread's encoder or decoder, whose convert loop grows the
 * output as needed and asks a callback what to do with input iconv refuses. The callbacks differ
 * by direction: encoding skips a whole character, decoding a single byte.
 */
#include "platform/text/Cp932.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace text {
namespace {

constexpr char16_t kDecodeDefault = u'\u30FB';
constexpr char kEncodeDefault = '?';

// One converter per direction, opened once: iconv_open costs more than a short conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        // iconv_open reports failure as -1, not null. Throwing here also keeps the destructor from
        // closing a descriptor that was never opened.
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in place of the output buffer; calls onInvalid(in, inLeft) for each sequence
    // iconv refuses, which returns how many input bytes to skip and what to emit instead.
    template <typename OnInvalid>
    void convert(const char* in, size_t inLeft, std::string& out, OnInvalid onInvalid)
    {
        // The descriptor outlives each call, so state left by an earlier conversion must be
        // cleared first.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        size_t used = 0;
        // Only a first guess, as E2BIG doubles it: 3 input bytes get 22 output bytes.
        out.resize(inLeft * 2 + 16);
        while (inLeft > 0) {
            // Worked out anew on each pass, because a resize may have moved the buffer.
            char* outPtr = out.data() + used;
            size_t outLeft = out.size() - used;
            const size_t rc = iconv(m_cd, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
            used = out.size() - outLeft;
            if (rc != static_cast<size_t>(-1))
                break;
            // iconv has already moved in and inLeft past what it converted, and used counts its
            // output, so the retry goes on from there.
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else { // EILSEQ or EINVAL (a sequence cut off at the end)
                // The callback must skip at least one byte, or the loop would not end, and at most
                // inLeft, or the subtraction would wrap.
                const auto [skip, replacement] = onInvalid(in, inLeft);
                in += skip;
                inLeft -= skip;
                if (out.size() - used < replacement.size())
                    out.resize(out.size() * 2 + replacement.size());
                out.replace(used, replacement.size(), replacement);
                used += replacement.size();
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        out.resize(used);
    }

private:
    iconv_t m_cd;
};

Converter& encoder()
{
    // One per thread, as a descriptor carries conversion state that two threads must not share.
    // Naming the byte order keeps iconv from adding a byte order mark.
    thread_local Converter converter("CP932", "UTF-16LE");
    return converter;
}

Converter& decoder()
{
    thread_local Converter converter("UTF-16LE", "CP932");
    return converter;
}

bool isAscii(std::string_view bytes)
{
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

std::string toAnsi(std::u16string_view utf16)
{
    std::string out;
    bool ascii = true;
    for (char16_t c : utf16)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) // most IDs and student numbers: skip iconv entirely
        return std::string(utf16.begin(), utf16.end());
    encoder().convert(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2, out,
                      [](const char* in, size_t left) {
                          // A surrogate pair is one character and so one "?".
                          size_t skip = 2;
                          // iconv stops at the start of the refused character. Bytes 3D D8 00 DE
                          // give unit 0xD83D and next 0xDE00, a pair, so all four are skipped for
                          // one "?".
                          if (left >= 4) {
                              const auto lo = static_cast<unsigned char>(in[0]);
                              const auto hi = static_cast<unsigned char>(in[1]);
                              const char16_t unit = static_cast<char16_t>(lo | (hi << 8));
                              const auto lo2 = static_cast<unsigned char>(in[2]);
                              const auto hi2 = static_cast<unsigned char>(in[3]);
                              const char16_t next = static_cast<char16_t>(lo2 | (hi2 << 8));
                              if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000)
                                  skip = 4;
                          }
                          if (skip > left)
                              skip = left;
                          return std::pair<size_t, std::string>(skip, std::string(1, kEncodeDefault));
                      });
    return out;
}

std::u16string fromAnsi(std::string_view ansi)
{
    std::u16string result;
    if (isAscii(ansi)) {
        result.reserve(ansi.size());
        for (char c : ansi)
            result.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        return result;
    }
    std::string out;
    // Skipping one byte gives the byte after a bad lead byte its own chance: 81 20 becomes U+30FB
    // and a space.
    decoder().convert(ansi.data(), ansi.size(), out, [](const char*, size_t) {
        // Low byte first, as the decoder's output is UTF-16LE: FB 30.
        const char replacement[2] = {static_cast<char>(kDecodeDefault & 0xFF),
                                     static_cast<char>(kDecodeDefault >> 8)};
        return std::pair<size_t, std::string>(1, std::string(replacement, 2));
    });
    result.resize(out.size() / 2);
    // Joins byte pairs whatever the host's byte order: 42 30 becomes 0x3042.
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                          (static_cast<unsigned char>(out[2 * i + 1]) << 8));
    return result;
}

} // namespace text
