/*
 * Hashes with SHA-256, converts bytes to and from Base64 and hex, and checks RSA PKCS#1 v1.5
 * signatures, with OpenSSL doing the cryptography. A key given as XML passes through KeyXmlReader,
 * then the strict Base64 decoder, and ends in FromModulusExponent, which builds the OpenSSL key
 * that the verifier uses. Malformed keys and failed OpenSSL calls raise CryptoError, while a
 * signature that does not match is an ordinary false result.
 */
#include "base/crypto.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <array>

namespace platform {
namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value is the character's index in kBase64Alphabet. The padding sign also gives -1, so the
// decoder has to deal with it before calling this.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Takes the text of the first error on OpenSSL's queue and clears the queue.
std::string OpenSslMessage(const char* what) {
  unsigned long code = ERR_get_error();
  std::string message = what;
  if (code != 0) {
    std::array<char, 256> buffer{};
    ERR_error_string_n(code, buffer.data(), buffer.size());
    message += " (";
    message += buffer.data();
    message += ")";
  }
  // Errors left on the queue would otherwise turn up in the message of a later, unrelated failure.
  ERR_clear_error();
  return message;
}

struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* bld) const { OSSL_PARAM_BLD_free(bld); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// True for an empty array as well.
bool AllZero(const Bytes& bytes) {
  for (auto b : bytes)
    if (b != 0) return false;
  return true;
}

// A tiny reader for the RSAKeyValue element: enough XML for a key that a person pastes into a
// setting, and nothing more (no entities, no CDATA, no DTD).
class KeyXmlReader {
 public:
  explicit KeyXmlReader(std::string_view text) : text_(text) {}

  // A value whose element is absent stays nullopt, and the caller decides whether that is an
  // error. Other child elements are skipped, provided they hold plain text only.
  void Read(std::optional<std::string>& modulus, std::optional<std::string>& exponent) {
    SkipMisc();
    if (!Consume('<')) Fail();
    std::string root = ReadName();
    // A namespace prefix is ignored here, so ds:RSAKeyValue is accepted, but the end tag must
    // repeat the full name with its prefix.
    if (LocalName(root) != "RSAKeyValue")
      throw CryptoError("Key XML root element must be RSAKeyValue.");
    if (SkipAttributes()) return;  // <RSAKeyValue/>: no values
    while (true) {
      SkipMisc();
      if (StartsWith("</")) {
        pos_ += 2;
        if (ReadName() != root) Fail();
        SkipSpace();
        if (!Consume('>')) Fail();
        break;
      }
      if (!Consume('<')) Fail();
      std::string name = ReadName();
      std::string value;
      // An empty element such as <Modulus/> leaves value empty but still fills the slot. It
      // decodes to no bytes, and FromModulusExponent then refuses it.
      if (!SkipAttributes()) {
        // The text runs to the next "<", which must open the matching end tag, so a comment or
        // child element inside a value fails.
        auto end = text_.find('<', pos_);
        if (end == std::string_view::npos) Fail();
        value = std::string(text_.substr(pos_, end - pos_));
        pos_ = end;
        if (!StartsWith("</")) Fail();
        pos_ += 2;
        if (ReadName() != name) Fail();
        SkipSpace();
        if (!Consume('>')) Fail();
      }
      std::string local = LocalName(name);
      if (local == "Modulus" || local == "Exponent") {
        auto& slot = local == "Modulus" ? modulus : exponent;
        // Tests whether the slot is filled, not whether its text is empty, so a repeat after an
        // empty element is refused too.
        if (slot) throw CryptoError("Key XML has more than one " + local + " element.");
        slot = std::move(value);
      }
    }
    SkipMisc();
    if (pos_ != text_.size()) Fail();
  }

 private:
  [[noreturn]] static void Fail() { throw CryptoError("Key XML is malformed."); }

  static std::string LocalName(const std::string& name) {
    auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
  }
  // Relies on pos_ never passing the end of the text, since substr throws beyond it; at the end
  // itself it yields an empty view.
  bool StartsWith(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
  bool Consume(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  // White space, the XML declaration and comments.
  void SkipMisc() {
    while (true) {
      SkipSpace();
      if (StartsWith("<?")) {
        auto end = text_.find("?>", pos_);
        if (end == std::string_view::npos) Fail();
        pos_ = end + 2;
      } else if (StartsWith("<!--")) {
        // The search starts after the four opening characters, so their dashes cannot count as
        // part of the closing mark, as they would in "<!-->".
        auto end = text_.find("-->", pos_ + 4);
        if (end == std::string_view::npos) Fail();
        pos_ = end + 3;
      } else {
        return;
      }
    }
  }
  std::string ReadName() {
    std::size_t start = pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (IsSpace(c) || c == '>' || c == '/' || c == '<' || c == '=' || c == '"' || c == '\'')
        break;
      ++pos_;
    }
    // Also catches text that ends inside a tag, where no name character is left to read.
    if (pos_ == start) Fail();
    return std::string(text_.substr(start, pos_ - start));
  }
  // Skips the attributes of a start tag and its ">". True for an empty-element tag ("/>").
  bool SkipAttributes() {
    while (true) {
      SkipSpace();
      if (Consume('>')) return false;
      if (StartsWith("/>")) {
        pos_ += 2;
        return true;
      }
      ReadName();
      SkipSpace();
      if (!Consume('=')) Fail();
      SkipSpace();
      if (pos_ >= text_.size()) Fail();
      char quote = text_[pos_];
      if (quote != '"' && quote != '\'') Fail();
      // Looks for the same quotation mark that opened the value, so a ">" or the other kind of
      // quote inside it does not end the tag.
      auto end = text_.find(quote, pos_ + 1);
      if (end == std::string_view::npos) Fail();
      pos_ = end + 1;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

Bytes DecodeXmlBase64(const std::string& value, const char* what) {
  // Keys are often wrapped over several lines, and the strict decoder refuses white space, so it
  // is removed first.
  std::string compact;
  for (char c : value)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  auto bytes = DecodeBase64Strict(compact);
  if (!bytes) throw CryptoError(std::string(what) + " is not valid Base64.");
  return *bytes;
}

}  // namespace

struct Sha256Hasher::Impl {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx{EVP_MD_CTX_new()};
  void Start() {
    // A context that could not be allocated is reported here, on construction, so the other
    // methods can use ctx unchecked.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
      throw CryptoError(OpenSslMessage("SHA-256 failed."));
  }
};

Sha256Hasher::Sha256Hasher() : impl_(std::make_unique<Impl>()) { impl_->Start(); }
Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::Update(std::string_view data) {
  if (EVP_DigestUpdate(impl_->ctx.get(), data.data(), data.size()) != 1)
    throw CryptoError(OpenSslMessage("SHA-256 failed."));
}

Bytes Sha256Hasher::Finish() {
  Bytes digest(kSha256ByteLength);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(impl_->ctx.get(), digest.data(), &length) != 1 || length != digest.size())
    throw CryptoError(OpenSslMessage("SHA-256 failed."));
  // Finalising ends the digest, so a new one is started and the same hasher can take another
  // message.
  impl_->Start();
  return digest;
}

Bytes Sha256(std::string_view data) {
  Sha256Hasher hasher;
  hasher.Update(data);
  return hasher.Finish();
}

// Gives nullopt for a length that is not a multiple of four, a character outside the alphabet or
// misplaced padding. Empty text is valid and gives no bytes.
std::optional<Bytes> DecodeBase64Strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      if (c == '=') {
        // Padding only at the very end, one or two characters, nothing after it.
        if (!last || k < 2) return std::nullopt;
        ++padding;
        v[k] = 0;
        continue;
      }
      if (padding > 0) return std::nullopt;
      v[k] = Base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits, and each padding sign drops one byte from the end. "TWE="
    // has the values 19, 22, 4 and 0, which make 0x4D6100, so 0x4D and 0x61 are written and the
    // last byte is left out.
    std::uint32_t group =
        (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
        (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::string EncodeBase64(const Bytes& bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 = 2 groups, or 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    // Missing bytes count as zero bits in the group. The single byte 0x4D gives the indexes 19 and
    // 16, then two padding signs: "TQ==".
    out += i + 1 < bytes.size() ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64Alphabet[group & 63] : '=';
  }
  return out;
}

bool FixedTimeEquals(const Bytes& left, const Bytes& right) {
  // Different lengths already make diff nonzero, so a shared prefix cannot pass as equal. The loop
  // has no early exit, which keeps its time independent of where the first difference lies.
  std::size_t diff = left.size() ^ right.size();
  const std::size_t n = left.size() < right.size() ? left.size() : right.size();
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<std::size_t>(left[i] ^ right[i]);
  return diff == 0;
}

std::string ToHexLower(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Owns the key. The pointer is a plain one because EVP_PKEY_fromdata writes through its address,
// and EVP_PKEY_free accepts null if the import fails before that.
struct RsaPublicKey::Impl {
  EVP_PKEY* key = nullptr;
  ~Impl() { EVP_PKEY_free(key); }
};

RsaPublicKey::RsaPublicKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A moved-from key holds no Impl, so it may only be assigned to or destroyed.
RsaPublicKey::RsaPublicKey(RsaPublicKey&&) noexcept = default;
RsaPublicKey& RsaPublicKey::operator=(RsaPublicKey&&) noexcept = default;
RsaPublicKey::~RsaPublicKey() = default;

// Both numbers are unsigned with the most significant byte first: the exponent bytes 01 00 01 mean
// 65537.
RsaPublicKey RsaPublicKey::FromModulusExponent(const Bytes& modulus, const Bytes& exponent) {
  if (modulus.empty() || AllZero(modulus)) throw CryptoError("RSA modulus is empty.");
  if (exponent.empty() || AllZero(exponent)) throw CryptoError("RSA exponent is empty.");
  std::unique_ptr<BIGNUM, BnFree> n(
      BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
  std::unique_ptr<BIGNUM, BnFree> e(
      BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!n || !e || !bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1) {
    throw CryptoError(OpenSslMessage("RSA key parameters could not be built."));
  }
  // The builder only refers to n and e until this call copies them, so both must still be alive
  // here.
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  auto impl = std::make_unique<Impl>();
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &impl->key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1 ||
      impl->key == nullptr) {
    throw CryptoError(OpenSslMessage("RSA public key could not be imported."));
  }
  return RsaPublicKey(std::move(impl));
}

RsaPublicKey RsaPublicKey::FromXml(std::string_view xml) {
  std::optional<std::string> modulus;
  std::optional<std::string> exponent;
  KeyXmlReader(xml).Read(modulus, exponent);
  // A missing element is told apart from an empty one, which fails later with a different message.
  if (!modulus) throw CryptoError("Key XML has no Modulus element.");
  if (!exponent) throw CryptoError("Key XML has no Exponent element.");
  return FromModulusExponent(DecodeXmlBase64(*modulus, "Modulus"),
                             DecodeXmlBase64(*exponent, "Exponent"));
}

int RsaPublicKey::Bits() const { return EVP_PKEY_get_bits(impl_->key); }

bool RsaPublicKey::VerifyPkcs1Sha256Digest(const Bytes& digest, const Bytes& signature) const {
  // A digest of the wrong length is a caller's mistake and throws, whereas a signature of the
  // wrong length is merely invalid input and gives false.
  if (digest.size() != kSha256ByteLength) throw CryptoError("SHA-256 digest must be 32 bytes.");
  // An RSA signature is as long as the modulus in whole bytes: 256 for a 2048-bit key.
  if (signature.size() != static_cast<std::size_t>(EVP_PKEY_get_size(impl_->key))) return false;
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->key, nullptr));
  // Naming the digest type makes OpenSSL require the SHA-256 identifier inside the padding. The
  // data passed to the verify call is the finished digest, which is not hashed again.
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1) {
    throw CryptoError(OpenSslMessage("RSA verifier could not be set up."));
  }
  int result =
      EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size());
  // 0 and negative results both mean the signature is not a valid one for this digest.
  ERR_clear_error();
  // Compares with 1 because a negative result would count as true in a plain condition.
  return result == 1;
}

}  // namespace platform
