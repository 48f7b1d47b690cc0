/*
 * Recovers the package key of an agile-encrypted workbook from its XML description and a password,
 * then decrypts the package with it. Expat callbacks collect the attributes of two elements into a
 * Description, and cipherOf checks each set and turns it into a Cipher. agileEncryptionKey spins
 * the password into a hash, derives one key per purpose from it, proves the password against the
 * verifier and only then unwraps the package key. agileDecrypt uses that key on each segment with
 * an IV of its own. Damaged input throws, while an unsupported scheme or a password that does not
 * match gives an empty result.
 */
#include "platform/sheets/crypto/AgileEncryption.h"

#include "platform/sheets/ReadError.h"
#include "platform/sheets/crypto/AesDecryption.h"
#include "platform/sheets/crypto/DefaultPassword.h"
#include "platform/sheets/xls/XlsErrors.h"
#include "platform/sheets/xlsx/XmlPart.h"
#include "platform/text/Utf.h"

#include <expat.h>
#include <nettle/base64.h>
#include <nettle/nettle-meta.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <string>

namespace sheets::crypto {

namespace {

constexpr std::string_view kPasswordKeyEncryptor = "http://schemas.microsoft.com/office/2006/keyEncryptor/password";
constexpr std::size_t kSegmentBytes = 4096;

// The block keys that tell the keys derived from one spun hash apart.
constexpr std::uint8_t kVerifierInputBlock[] = {0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79};
constexpr std::uint8_t kVerifierValueBlock[] = {0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E};
constexpr std::uint8_t kKeyValueBlock[] = {0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6};

using Attributes = std::map<std::string, std::string, std::less<>>;

// The attributes of <keyData> and of the password's <encryptedKey>, all the description holds
// that decryption needs.
struct Description {
    Attributes keyData;
    Attributes passwordKey;
    bool inPasswordEncryptor = false;
    bool doctype = false;
};

// Expat calls this for each opening tag. The encryptor flag is set anew at each keyEncryptor, so
// an encryptedKey counts only if the latest one named the password scheme.
void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** pairs)
{
    auto& description = *static_cast<Description*>(data);
    const std::string_view element = xlsx::localName(name);
    const xlsx::XmlAttributes attributes(pairs);
    Attributes* target = nullptr;
    if (element == "keyData")
        target = &description.keyData;
    else if (element == "keyEncryptor") {
        const char* uri = attributes.find("uri");
        description.inPasswordEncryptor = uri && uri == kPasswordKeyEncryptor;
    }
    else if (element == "encryptedKey" && description.inPasswordEncryptor)
        target = &description.passwordKey;
    // The first matching element that has attributes wins; later ones are ignored rather than
    // mixed in.
    if (target && target->empty())
        attributes.forEach([&](std::string_view key, const char* value) { target->emplace(key, value); });
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<Description*>(data)->doctype = true;
}

Description parseDescription(ByteView xml)
{
    Description description;
    // The parser holds a raw pointer to description, which is declared first and so outlives it.
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                             &XML_ParserFree);
    if (!parser)
        throw ReadError(u"There is not enough memory for the XML parser.");
    XML_SetUserData(parser.get(), &description);
    XML_SetStartElementHandler(parser.get(), &onStart);
    XML_SetStartDoctypeDeclHandler(parser.get(), &onDoctype);
    // A document type could declare entities; no encryption description has one.
    const bool parsed = xml.size() <= INT32_MAX &&
                        XML_Parse(parser.get(), reinterpret_cast<const char*>(xml.data()), static_cast<int>(xml.size()),
                                  XML_TRUE) == XML_STATUS_OK;
    if (!parsed || description.doctype)
        xls::throwDamaged("its encryption description is not well-formed XML");
    return description;
}

const std::string& attribute(const Attributes& attributes, std::string_view name)
{
    const auto found = attributes.find(name);
    if (found == attributes.end())
        xls::throwDamaged("its encryption description lacks the attribute " + std::string(name));
    return found->second;
}

std::uint32_t number(const Attributes& attributes, std::string_view name)
{
    const std::string& text = attribute(attributes, name);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits that fit 32 bits: "100000" passes, while "100k", "-1" and an
    // empty value are refused.
    if (error != std::errc() || end != text.data() + text.size())
        xls::throwDamaged("its encryption description has a malformed " + std::string(name));
    return value;
}

Bytes base64(const Attributes& attributes, std::string_view name)
{
    const std::string& text = attribute(attributes, name);
    base64_decode_ctx context;
    base64_decode_init(&context);
    // The buffer has room for the longest result the text could give and is then cut to the length
    // the decoder reports: 24 characters ending in "==" leave 16 bytes.
    Bytes out(BASE64_DECODE_LENGTH(text.size()));
    std::size_t length = out.size();
    if (!base64_decode_update(&context, &length, out.data(), text.size(), text.data()) ||
        !base64_decode_final(&context))
        xls::throwDamaged("its encryption description has a malformed " + std::string(name));
    out.resize(length);
    return out;
}

// The cipher parameters agile encryption shares between its key data and its key encryptors;
// only AES in CBC mode is read.
struct Cipher {
    const nettle_hash* hash;
    std::size_t keyBytes, blockSize, hashSize;
    Bytes salt;
};

// Empty means a cipher or hash that is not supported; a missing or malformed attribute throws
// instead. keyBits and blockSize are parsed before the support check, so bad numbers throw even
// beside an unknown hash.
std::optional<Cipher> cipherOf(const Attributes& attributes)
{
    const nettle_hash* hash = hashByName(attribute(attributes, "hashAlgorithm"));
    const std::uint32_t keyBits = number(attributes, "keyBits");
    const std::uint32_t blockSize = number(attributes, "blockSize");
    if (!hash || attribute(attributes, "cipherAlgorithm") != "AES" ||
        attribute(attributes, "cipherChaining") != "ChainingModeCBC" ||
        (keyBits != 128 && keyBits != 192 && keyBits != 256) || blockSize != kAesBlockBytes)
        return std::nullopt;
    Cipher cipher{hash, keyBits / 8, blockSize, number(attributes, "hashSize"), base64(attributes, "saltValue")};
    // agileEncryptionKey takes the first 16 salt bytes as an IV, so a shorter salt would be read
    // past its end. The hash size must be the digest's own, as it decides how much of the verifier
    // hash is kept.
    if (cipher.salt.size() < kAesBlockBytes || cipher.hashSize != hash->digest_size)
        xls::throwDamaged("its encryption description has a malformed salt or hash size");
    return cipher;
}

// A hash cut to, or padded with 0x36 to, the length a key or an IV needs.
Bytes fitted(Bytes bytes, std::size_t length)
{
    // A 20-byte SHA-1 digest made into a 32-byte key gains twelve 0x36 bytes; a 64-byte SHA-512
    // digest made into a 16-byte key loses its last 48.
    bytes.resize(length, 0x36);
    return bytes;
}

Bytes decrypted(ByteView key, ByteView encrypted, ByteView iv, std::size_t keep)
{
    Bytes out(encrypted.begin(), encrypted.end());
    // The value must be whole blocks, since aesDecrypt would leave a partial one encrypted. It may
    // be longer than keep: a 20-byte hash fills 32 bytes, and the 12 bytes of padding are cut off
    // after decryption.
    if (out.size() < keep || out.size() % kAesBlockBytes != 0)
        xls::throwDamaged("its encryption description has a value of the wrong length");
    aesDecrypt(key, out, iv);
    out.resize(keep);
    return out;
}

} // namespace

std::optional<AgilePackageKey> agileEncryptionKey(ByteView description, std::u16string_view password)
{
    const Description parsed = parseDescription(description);
    if (parsed.passwordKey.empty() || parsed.keyData.empty())
        return std::nullopt;
    const std::optional<Cipher> keyData = cipherOf(parsed.keyData);
    const std::optional<Cipher> passwordKey = cipherOf(parsed.passwordKey);
    if (!keyData || !passwordKey)
        return std::nullopt;
    // The count comes from the file and sets how long spunHash runs, so it is checked before any
    // hashing.
    const std::uint32_t spinCount = number(parsed.passwordKey, "spinCount");
    if (spinCount > kMaxSpinCount)
        throw ReadError(u"The workbook is over a limit: its encryption asks for " +
                        text::fromUtf8(std::to_string(spinCount)) + u" rounds of hashing, more than " +
                        text::fromUtf8(std::to_string(kMaxSpinCount)) + u".");

    // The password's element names its own hash and key size, which may differ from those of the
    // key data. The derivation uses the former, the package the latter.
    const nettle_hash& hash = *passwordKey->hash;
    const Bytes spun = spunHash(hash, passwordKey->salt, utf16le(password), spinCount);
    // The costly spun hash is computed once; each purpose then needs only one more digest, of that
    // hash followed by its block key.
    const auto keyFor = [&](ByteView block) { return fitted(digest(hash, {spun, block}), passwordKey->keyBytes); };
    const ByteView iv(passwordKey->salt.data(), passwordKey->blockSize);

    // The description holds a random input and its hash, both encrypted under password-derived
    // keys. A different password decrypts them to bytes that do not belong together, so the
    // comparison below fails.
    const Bytes verifierInput = decrypted(keyFor(kVerifierInputBlock), base64(parsed.passwordKey, "encryptedVerifierHashInput"),
                                          iv, passwordKey->salt.size());
    const Bytes verifierHash = decrypted(keyFor(kVerifierValueBlock), base64(parsed.passwordKey, "encryptedVerifierHashValue"),
                                         iv, passwordKey->hashSize);
    if (digest(hash, {verifierInput}) != verifierHash)
        return std::nullopt;
    // The password-derived key only unwraps this value; the result is the key for the package
    // itself, so its length comes from keyData.
    Bytes key = decrypted(keyFor(kKeyValueBlock), base64(parsed.passwordKey, "encryptedKeyValue"), iv, keyData->keyBytes);
    return AgilePackageKey{std::move(key), keyData->salt, keyData->hash, keyData->blockSize};
}

void agileDecrypt(const AgilePackageKey& key, std::span<std::uint8_t> data)
{
    // Each segment starts a new CBC chain whose IV is the digest of the salt and the segment's
    // number, counted from 0. 10,000 bytes make segments of 4096, 4096 and 1808. As 4096 is a
    // multiple of the block size, only the last can end in a partial block.
    for (std::size_t start = 0, segment = 0; start < data.size(); start += kSegmentBytes, ++segment) {
        const Bytes iv = fitted(digest(*key.hash, {key.salt, littleEndian32(static_cast<std::uint32_t>(segment))}),
                                key.blockSize);
        aesDecrypt(key.key, data.subspan(start, std::min(kSegmentBytes, data.size() - start)), iv);
    }
}

} // namespace sheets::crypto
