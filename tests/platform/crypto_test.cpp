/*
 * Checks hashing, strict Base64, byte comparison and RSA signature verification against known
 * answers and freshly generated keys. The RSA tests take keys and signatures from the development
 * server's signer, so the signing and the verifying side are held to the same format. Bad input
 * ends in one of two ways: undecodable text and wrong signatures give an empty or false result,
 * while a malformed key or a digest of the wrong length throws CryptoError.
 */
#include "base/crypto.h"

#include <gtest/gtest.h>

#include "devserver/manifest_signer.h"

namespace platform {
namespace {

// A plain literal ends at its first zero byte here, so bytes containing zeros must come in as a
// std::string with its own length.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Crypto, Sha256KnownDigests) {
  EXPECT_EQ(ToHexLower(Sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(ToHexLower(Sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256(B("abc")), Sha256("abc"));
}

TEST(Crypto, Sha256InPartsIsTheDigestOfTheWhole) {
  Sha256Hasher hasher;
  hasher.Update("a");
  // An empty part between two others must leave the digest unchanged.
  hasher.Update("");
  hasher.Update("bc");
  EXPECT_EQ(ToHexLower(hasher.Finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The hasher starts afresh after Finish; a million "a" is the standard long test vector.
  const std::string block(1000, 'a');
  // 1000 blocks of 1000 bytes give the million, fed to the hasher that has already finished one
  // digest.
  for (int i = 0; i < 1000; ++i) hasher.Update(block);
  EXPECT_EQ(ToHexLower(hasher.Finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Crypto, StrictBase64) {
  struct Case {
    // A std::string can hold a zero byte: "AQAB" decodes to 01 00 01 and needs its length given as
    // 3, and one refused text ends in a zero byte.
    std::string text;
    // Empty when the text has to be refused, which differs from "" decoding to no bytes.
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"AQAB", std::string("\x01\x00\x01", 3)},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zg", std::nullopt},  // padding required
      {"Zg=", std::nullopt},
      {"Z===", std::nullopt},
      {"====", std::nullopt},
      {"Zg==Zg==", std::nullopt},  // nothing after the padding
      {"Zg=a", std::nullopt},
      {"Zm9v====", std::nullopt},
      {"Zm 9v", std::nullopt},  // no white space inside
      {" Zm9v", std::nullopt},
      {"Zm9v\n", std::nullopt},
      {"-_8=", std::nullopt},  // not the URL alphabet
      {std::string("Zm9\0", 4), std::nullopt},
  };
  for (const auto& c : cases) {
    auto decoded = DecodeBase64Strict(c.text);
    if (c.bytes) {
      ASSERT_TRUE(decoded) << c.text;
      EXPECT_EQ(*decoded, B(*c.bytes)) << c.text;
      // Encoding the result must give back the same characters, so each accepted text is also the
      // form the encoder writes.
      EXPECT_EQ(EncodeBase64(*decoded), c.text);
    } else {
      EXPECT_FALSE(decoded) << c.text;
    }
  }
}

// Only the answers are checked here, not the time taken.
TEST(Crypto, FixedTimeEquals) {
  EXPECT_TRUE(FixedTimeEquals(B("abc"), B("abc")));
  EXPECT_TRUE(FixedTimeEquals(B(""), B("")));
  EXPECT_FALSE(FixedTimeEquals(B("abc"), B("abd")));
  EXPECT_FALSE(FixedTimeEquals(B("abc"), B("ab")));  // a prefix is not equal
  EXPECT_FALSE(FixedTimeEquals(B(""), B("a")));
  EXPECT_FALSE(FixedTimeEquals(B("xbc"), B("abc")));
}

TEST(Crypto, RsaPkcs1Sha256DigestVerification) {
  auto signer = devserver::ManifestSigner::Generate(2048);
  auto record = signer.PublicKey();
  RsaPublicKey key = RsaPublicKey::FromModulusExponent(*DecodeBase64Strict(*record.modulusBase64),
                                                       *DecodeBase64Strict(*record.exponentBase64));
  EXPECT_EQ(key.Bits(), 2048);
  // A 2048-bit key gives a 256-byte signature, which is why index 100 and the 256-byte filler
  // below fit.
  Bytes signature = *DecodeBase64Strict(signer.SignCanonicalText("hello"));
  EXPECT_TRUE(key.VerifyPkcs1Sha256Digest(Sha256("hello"), signature));
  EXPECT_FALSE(key.VerifyPkcs1Sha256Digest(Sha256("hellO"), signature));
  Bytes flipped = signature;
  flipped[100] ^= 1;
  EXPECT_FALSE(key.VerifyPkcs1Sha256Digest(Sha256("hello"), flipped));
  Bytes shorter(signature.begin(), signature.end() - 1);
  EXPECT_FALSE(key.VerifyPkcs1Sha256Digest(Sha256("hello"), shorter));
  // The length is right, but 256 bytes of 0xff form a number larger than a 2048-bit modulus can
  // be.
  EXPECT_FALSE(key.VerifyPkcs1Sha256Digest(Sha256("hello"), Bytes(256, 0xff)));
  // A SHA-256 digest has 32 bytes. Another length is a mistake by the caller and throws, while a
  // signature that does not match just gives false.
  EXPECT_THROW(key.VerifyPkcs1Sha256Digest(B("short"), signature), CryptoError);

  RsaPublicKey fromXml = RsaPublicKey::FromXml(signer.PublicKeyXml());
  EXPECT_TRUE(fromXml.VerifyPkcs1Sha256Digest(Sha256("hello"), signature));
}

TEST(Crypto, RsaKeyXmlForms) {
  auto record = devserver::ManifestSigner::Generate(1024).PublicKey();
  const std::string m = *record.modulusBase64;
  // The second form has its children in the other order, an extra empty element and line breaks
  // inside the modulus. The strict decoder refuses white space, so the key reader has to remove it
  // first. The third uses a namespace prefix.
  const std::string accepted[] = {
      "<RSAKeyValue><Modulus>" + m + "</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- key -->\n<RSAKeyValue "
      "xmlns=\"http://www.w3.org/2000/09/xmldsig#\">\n  <Exponent>AQAB</Exponent>\n  <Modulus>\n   "
      " " +
          m.substr(0, 40) + "\n    " + m.substr(40) + "\n  </Modulus>\n  <P/>\n</RSAKeyValue>\n",
      "<ds:RSAKeyValue><ds:Modulus>" + m +
          "</ds:Modulus><ds:Exponent>AQAB</ds:Exponent></ds:RSAKeyValue>",
  };
  for (const auto& xml : accepted) EXPECT_EQ(RsaPublicKey::FromXml(xml).Bits(), 1024) << xml;

  struct Case {
    std::string xml;
    std::string error;
  };
  // The whole message is compared, so rewording an error means changing it here too. "AAAA"
  // decodes to three zero bytes, and such a modulus is reported as empty. "AQ&amp;B" is
  // well-formed XML whose text is "AQ&B", so the failure must come from Base64 and not from the
  // XML.
  const Case refused[] = {
      {"", "Key XML is malformed."},
      {"not xml", "Key XML is malformed."},
      {"<RSAKeyValue><Modulus>" + m + "</Modulus>", "Key XML is malformed."},
      {"<RSAKeyValue><Modulus>" + m + "</Exponent></RSAKeyValue>", "Key XML is malformed."},
      {"<RSAKeyValue></RSAKeyValue> trailing", "Key XML is malformed."},
      {"<Key><Modulus>" + m + "</Modulus></Key>", "Key XML root element must be RSAKeyValue."},
      {"<RSAKeyValue><Exponent>AQAB</Exponent></RSAKeyValue>", "Key XML has no Modulus element."},
      {"<RSAKeyValue><Modulus>" + m + "</Modulus></RSAKeyValue>",
       "Key XML has no Exponent element."},
      {"<RSAKeyValue><Modulus>" + m + "</Modulus><Modulus>" + m + "</Modulus></RSAKeyValue>",
       "Key XML has more than one Modulus element."},
      {"<RSAKeyValue><Modulus>@@@@</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>",
       "Modulus is not valid Base64."},
      {"<RSAKeyValue><Modulus>" + m + "</Modulus><Exponent>AQ&amp;B</Exponent></RSAKeyValue>",
       "Exponent is not valid Base64."},
      {"<RSAKeyValue><Modulus>AAAA</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>",
       "RSA modulus is empty."},
      {"<RSAKeyValue><Modulus>" + m + "</Modulus><Exponent></Exponent></RSAKeyValue>",
       "RSA exponent is empty."},
  };
  for (const auto& c : refused) {
    try {
      RsaPublicKey::FromXml(c.xml);
      // Reached only when the key was accepted without an exception.
      ADD_FAILURE() << c.xml;
    } catch (const CryptoError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.xml;
    }
  }
}

}  // namespace
}  // namespace platform
