/*
 * Turns the strings of BIFF records into UTF-16. The two read functions take the count and the
 * data from a ContinuedReader, so a string may cross record borders. Strings with a flags byte are
 * copied as they are stored, while byte strings go through CodePageDecoder, which keeps one iconv
 * converter open between calls. The code page has to be set before the strings that depend on it
 * are decoded, as text already appended is not converted again.
 */
#include "platform/sheets/xls/BiffText.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace sheets::xls {

namespace {

constexpr std::uint16_t kUtf16CodePage = 1200;
const auto kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string iconvName(std::uint16_t codePage)
{
    switch (codePage) {
    case 367:   // US-ASCII
    case 32769: // the "ANSI" of Windows 3.1
        return "CP1252";
    case 10000:
    case 32768: return "MACINTOSH";
    case 65001: return "UTF-8";
    default: return "CP" + std::to_string(codePage);
    }
}

} // namespace

CodePageDecoder::~CodePageDecoder()
{
    close();
}

void CodePageDecoder::close()
{
    if (m_converter)
        iconv_close(static_cast<iconv_t>(m_converter));
    m_converter = nullptr;
}

void CodePageDecoder::setCodePage(std::uint16_t codePage)
{
    if (codePage == m_codePage)
        return;
    // The open converter belongs to the old code page. The next append() that needs one opens it
    // for the new page.
    close();
    m_codePage = codePage;
}

void CodePageDecoder::open()
{
    iconv_t cd = iconv_open("UTF-16LE", iconvName(m_codePage).c_str());
    if (cd == kNoConverter)
        cd = iconv_open("UTF-16LE", "CP1252");
    if (cd == kNoConverter)
        cd = iconv_open("UTF-16LE", "ISO-8859-1");
    // iconv_open reports failure as -1, not null. Null is stored instead, so that one test of
    // m_converter covers both "not opened yet" and "none to be had".
    m_converter = cd == kNoConverter ? nullptr : cd;
}

void CodePageDecoder::append(std::string_view bytes, std::u16string& out)
{
    // ASCII bytes are widened one by one without a converter; an empty string takes this path too.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Code page 1200 in an 8-bit string can only mean the low bytes of UTF-16, as in BIFF8.
    if (ascii || m_codePage == kUtf16CodePage) {
        const std::size_t start = out.size();
        out.resize(start + bytes.size());
        std::transform(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(start),
                       [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
        return;
    }
    if (!m_converter)
        open();
    if (!m_converter) {
        out.append(bytes.size(), u'\uFFFD');
        return;
    }
    const auto cd = static_cast<iconv_t>(m_converter);
    // Puts the converter back in its initial state, so nothing left from an earlier string affects
    // this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Four bytes of output per input byte leave room for a surrogate pair each.
    m_buffer.resize(bytes.size() * 4 + 4);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = m_buffer.data();
    std::size_t outLeft = m_buffer.size();
    while (inLeft > 0) {
        // iconv moves the pointers and counts itself, so after an error they stand at the byte
        // that failed. In code page 932 the bytes 41 81 give "A", then EINVAL for the lone lead
        // byte; the rest is dropped and one U+FFFD written, which makes produced 2.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break; // E2BIG cannot happen: every byte gives at most one UTF-16 pair
        // A byte the code page lacks, or a lead byte without its trail byte.
        const std::size_t skip = errno == EILSEQ ? 1 : inLeft;
        in += skip;
        inLeft -= skip;
        // U+FFFD with its low byte first, to match the converter's UTF-16LE output.
        if (outLeft >= 2) {
            *outPtr++ = static_cast<char>(0xFD);
            *outPtr++ = static_cast<char>(0xFF);
            outLeft -= 2;
        }
    }
    const std::size_t produced = (m_buffer.size() - outLeft) / 2;
    const auto* u = reinterpret_cast<const unsigned char*>(m_buffer.data());
    const std::size_t start = out.size();
    out.resize(start + produced);
    for (std::size_t i = 0; i < produced; ++i)
        out[start + i] = static_cast<char16_t>(u[2 * i] | u[2 * i + 1] << 8);
}

void readUnicodeString(ContinuedReader& in, int lengthBytes, std::u16string& out)
{
    constexpr std::uint8_t kHighByte = 0x01, kPhonetic = 0x04, kRichText = 0x08;
    out.clear();
    const std::size_t count = lengthBytes == 1 ? in.u8() : in.u16();
    const std::uint8_t flags = in.u8();
    // The sizes of both trailing blocks stand before the characters, so they must be read now
    // although the blocks come last.
    const std::uint32_t runs = (flags & kRichText) ? in.u16() : 0;
    const std::uint32_t phoneticBytes = (flags & kPhonetic) ? in.u32() : 0;
    in.appendCharacters(count, (flags & kHighByte) != 0, out);
    // Leaves the reader at the byte after the string, where a next string in the same record
    // begins. A run takes 4 bytes: 2 runs and 10 phonetic bytes skip 18. The sum is made in 64
    // bits, as phoneticBytes alone can fill 32.
    in.skip(4ull * runs + phoneticBytes);
}

void readByteString(ContinuedReader& in, int lengthBytes, CodePageDecoder& decoder, std::string& scratch,
                    std::u16string& out)
{
    out.clear();
    scratch.clear();
    const std::size_t count = lengthBytes == 1 ? in.u8() : in.u16();
    // The bytes are gathered before decoding, so a double-byte character split between two records
    // reaches the decoder whole.
    in.appendBytes(count, scratch);
    decoder.append(scratch, out);
}

} // namespace sheets::xls
