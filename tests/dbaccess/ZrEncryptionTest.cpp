// The field encryptor: key derivation, round trips of every value kind under every
// algorithm, fresh nonces, and refusal of wrong keys and changed data.
#include "dbaccess/KyEncryption.h"

#include "crypto/ZrDECUtil.h"
#include "crypto/ZrHMAC.h"
#include "framework/ZrHash.h"

#include "../crypto/CipherTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zemfa {
namespace {

using testing::Hex;
using testing::ToHex;

// Few iterations keep the tests quick; the count itself is tested once below.
TComponentPtr<TZrEncryptor> NewEncryptor(const String& Password,
                                         TZrEncryptionAlgorithm Algorithm = eaChaCha20Poly1305) {
    auto E = MakeComponent<TZrEncryptor>();
    E->SetKeyIterations(MinKeyIterations);
    E->SetEncryptionAlgorithm(Algorithm);
    E->SetPassword(Password);
    return E;
}

TBytes StoredBytes(const Variant& V) {
    return VariantToBytes(V);
}

// The length asked for is that of the expected key: 32, 64 or 40 bytes. SHA-256 gives 32 at a
// time, so the longer keys need a second block, and 40 uses just 8 bytes of it.
TEST(ZrEncryptionTest, PBKDF2HMACSHA256KnownAnswers) {
    const auto Text = [](std::string_view S) { return TBytes(S.begin(), S.end()); };
    struct {
        const char* Password;
        const char* Salt;
        uint32_t Iterations;
        const char* Key;
    } const Cases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b3"
         "9d77ef317c71b845b1e30bd509112041d3a19783"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    };
    for (const auto& C : Cases) {
        const TBytes Key = Hex(C.Key);
        EXPECT_EQ(
            ToHex(PBKDF2_HMAC_SHA256(Text(C.Password), Text(C.Salt), C.Iterations, Key.size())),
            C.Key)
            << C.Password << " " << C.Iterations;
    }
}

// PBKDF2 by its definition on the generic HMAC: the key of any length as HMAC takes it.
TBytes ReferencePBKDF2(const TBytes& Password, const TBytes& Salt, uint32_t Iterations) {
    // Builds the first block alone, so the result is 32 bytes and can be compared only with a key
    // of that length.
    THMAC Mac(THash_SHA256::Create, Password);
    TBytes First = Salt;
    // The block number follows the salt as four big-endian bytes, and the first block is number 1.
    First.insert(First.end(), {0, 0, 0, 1});
    TBytes U = Mac.ComputeHash(First);
    TBytes T = U;
    // The first hash above counts as one iteration, so 5 iterations run this loop four times.
    for (uint32_t I = 1; I < Iterations; ++I) {
        U = Mac.ComputeHash(U);
        for (size_t J = 0; J < T.size(); ++J)
            T[J] ^= U[J];
    }
    return T;
}

TEST(ZrEncryptionTest, PBKDF2AgreesWithTheGenericHMACForPasswordsOfEveryLength) {
    const TBytes Salt = {1, 2, 3, 4, 5, 6, 7, 8};
    // HMAC with SHA-256 pads a key of up to 64 bytes and hashes a longer one first, so 63, 64 and
    // 65 lie around the switch.
    for (size_t Length : {0, 1, 31, 32, 63, 64, 65, 100, 200}) {
        TBytes Password(Length);
        // The cast wraps at 256: position 36 gives 255 and position 37 gives 262, stored as 6.
        for (size_t I = 0; I < Length; ++I)
            Password[I] = static_cast<uint8_t>(I * 7 + 3);
        EXPECT_EQ(PBKDF2_HMAC_SHA256(Password, Salt, 5, 32), ReferencePBKDF2(Password, Salt, 5))
            << Length;
    }
}

// Supplies the round trip with values at the ends of their ranges, a negative year, and empty text
// and bytes, which must come back as empty and not as null.
std::vector<Variant> ValuesOfEveryKind() {
    TSQLTimeStamp Stamp;
    Stamp.Year = -44;
    Stamp.Month = 3;
    Stamp.Day = 15;
    Stamp.Hour = 23;
    Stamp.Minute = 59;
    Stamp.Second = 58;
    Stamp.Fractions = 9999;
    TSQLTimeStampOffset Offset;
    Offset.Year = 2026;
    Offset.Month = 12;
    Offset.Day = 15;
    Offset.TimeZoneHour = -5;
    // Both parts carry the sign, so this is five and a half hours behind UTC.
    Offset.TimeZoneMinute = -30;
    Currency Money;
    Money.Raw = -123456789;
    TBcd Bcd;
    Bcd.Precision = 5;
    Bcd.SignSpecialPlaces = 0x82;
    // The five digits 12345 are packed two to a byte, and the last one takes the high half of
    // 0x50.
    Bcd.Fraction[0] = 0x12;
    Bcd.Fraction[1] = 0x34;
    Bcd.Fraction[2] = 0x50;
    return {Variant(int16_t(-32768)),
            Variant(int32_t(INT32_MIN)),
            Variant(int64_t(INT64_MAX)),
            Variant(uint8_t(255)),
            Variant(uint16_t(65535)),
            Variant(uint32_t(UINT32_MAX)),
            Variant(uint64_t(UINT64_MAX)),
            Variant(int8_t(-7)),
            Variant(true),
            Variant(1.5f),
            Variant(-0.1),
            Variant::FromDateTime(46006.75),
            Variant(Money),
            Variant(String("Grüße, 世界 🙂")),
            Variant(String()),
            Variant::FromAnsiString("abc\xff"),
            Variant(WideString(u"wide \u00e9")),
            BytesToVariant(Hex("00ff10")),
            BytesToVariant(TBytes()),
            Variant(Stamp),
            Variant(Offset),
            Variant(Bcd)};
}

// Compares the type first, because a value that came back as another type could still read as the
// same text. A failed ASSERT leaves this helper only, so the caller goes on with its next value.
void ExpectSameValue(const Variant& Expected, const Variant& Actual) {
    ASSERT_EQ(Actual.VarType(), Expected.VarType()) << VarTypeAsText(Expected.VarType());
    switch (Expected.VarType()) {
    case varArray | varByte:
        EXPECT_EQ(VariantToBytes(Actual), VariantToBytes(Expected));
        break;
    case varSQLTimeStamp:
        EXPECT_TRUE(Actual.AsSQLTimeStamp() == Expected.AsSQLTimeStamp());
        break;
    case varSQLTimeStampOffset:
        EXPECT_TRUE(Actual.AsSQLTimeStampOffset() == Expected.AsSQLTimeStampOffset());
        break;
    case varFMTBcd: {
        const TBcd A = Actual.AsBcd(), B = Expected.AsBcd();
        // The whole structure is compared, so digits beyond the precision must come back unchanged
        // as well.
        EXPECT_EQ(std::memcmp(&A, &B, sizeof A), 0);
        break;
    }
    case varOleStr:
        EXPECT_EQ(Actual.AsWideString(), Expected.AsWideString());
        break;
    case varUInt64:
        EXPECT_EQ(Actual.AsUInt64(), Expected.AsUInt64());
        break;
    default:
        // Once the types agree, the remaining kinds are compared by their text.
        EXPECT_EQ(Actual.AsString(), Expected.AsString());
    }
}

TEST(ZrEncryptionTest, EveryValueKindRoundTripsUnderEveryAlgorithm) {
    for (const auto Algorithm :
         {eaChaCha20Poly1305, eaAES128, eaAES192, eaAES256, eaTripleDES, eaBlowfish, eaCast128}) {
        SCOPED_TRACE(int(Algorithm));
        auto E = NewEncryptor("secret", Algorithm);
        for (const Variant& V : ValuesOfEveryKind()) {
            const Variant Stored = E->EncryptValue(V);
            const TBytes Bytes = StoredBytes(Stored);
            // The packed value already holds two of the bytes that the overhead constant counts,
            // so they are taken off here or they would count twice.
            ASSERT_EQ(Bytes.size(), PackEncryptedValue(V).size() + EncryptedValueOverhead - 2);
            EXPECT_EQ(Bytes[0], EncryptedFormatVersion);
            EXPECT_EQ(Bytes[1], EncryptionAlgorithmId(Algorithm));
            ExpectSameValue(V, E->DecryptValue(Stored));
        }
    }
    auto E = NewEncryptor("secret");
    // Null passes through both ways as null, unlike empty text, which is encrypted. Anyone reading
    // the column can therefore see which values are null.
    EXPECT_TRUE(VarIsNull(E->EncryptValue(Null())));
    EXPECT_TRUE(VarIsNull(E->DecryptValue(Null())));
    // An array of variants is not a kind that can be packed, so it raises instead of being stored
    // in some other form.
    EXPECT_THROW(E->EncryptValue(VarArrayOf({1, 2})), EEncryptionError);
}

// Encrypt takes bytes of any length, none included, and Decrypt gives them back.
TEST(ZrEncryptionTest, BytesOfEveryLengthRoundTrip) {
    for (const auto Algorithm : {eaChaCha20Poly1305, eaAES128, eaTripleDES, eaBlowfish}) {
        SCOPED_TRACE(int(Algorithm));
        auto E = NewEncryptor("secret", Algorithm);
        for (const size_t Length : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(17)}) {
            TBytes Plain(Length);
            for (size_t I = 0; I < Length; ++I)
                Plain[I] = uint8_t(0xA0 + I);
            const TBytes Stored = E->Encrypt(Plain);
            // Nothing is padded, even under the block ciphers: 17 bytes of plain text stay 17
            // bytes of ciphertext between header and tag.
            EXPECT_EQ(Stored.size(), Length + EncryptedHeaderLength + EncryptedTagLength);
            EXPECT_EQ(E->Decrypt(Stored), Plain) << Length << " bytes";
            // Still authenticated: the tag of an empty value is checked as any other.
            TBytes Changed = Stored;
            // The last byte belongs to the tag. With an empty value there is no ciphertext to
            // change, so the tag has to catch this by itself.
            Changed.back() ^= 0x01;
            EXPECT_THROW(E->Decrypt(Changed), EEncryptionError) << Length << " bytes";
        }
    }
    // A value too short for its kind is a format error, not a read past the bytes.
    auto E = NewEncryptor("secret");
    // The single byte is encrypted correctly and its tag matches, so the error comes from
    // unpacking the value after decryption.
    EXPECT_THROW(E->DecryptValue(BytesToVariant(E->Encrypt(TBytes{0x03}))), EEncryptionError);
}

TEST(ZrEncryptionTest, EachValueGetsAFreshNonceUnderTheEncryptorsSalt) {
    auto E = NewEncryptor("secret");
    const TBytes A = StoredBytes(E->EncryptValue("same text"));
    const TBytes B = StoredBytes(E->EncryptValue("same text"));
    ASSERT_EQ(A.size(), B.size());
    // Version, algorithm, iterations and salt agree; nonce, ciphertext and tag do not.
    EXPECT_TRUE(std::equal(A.begin(), A.begin() + 22, B.begin()));
    // Byte 0 is the version, byte 1 the algorithm, bytes 2 to 5 the iterations with the high byte
    // first, 6 to 21 the salt and 22 to 33 the nonce. Ciphertext and tag start at 34.
    EXPECT_NE(TBytes(A.begin() + 22, A.begin() + 34), TBytes(B.begin() + 22, B.begin() + 34));
    EXPECT_NE(TBytes(A.begin() + 34, A.end()), TBytes(B.begin() + 34, B.end()));
    EXPECT_EQ(GetBE32(&A[2]), MinKeyIterations);
    // The plaintext does not show through.
    const String Text(A.begin(), A.end());
    EXPECT_EQ(Text.find("same"), String::npos);
}

TEST(ZrEncryptionTest, AnotherEncryptorWithThePasswordDecryptsWhateverItsAlgorithm) {
    auto Writer = NewEncryptor("pass phrase", eaAES256);
    const Variant Stored = Writer->EncryptValue(int64_t(42));
    auto Reader = NewEncryptor("pass phrase", eaBlowfish);
    // Algorithm, iterations and salt are read from the stored value, so a reader set to Blowfish
    // opens an AES-256 value as long as the password is the same.
    EXPECT_EQ(Reader->DecryptValue(Stored).AsInt64(), 42);
    // Its own values carry another salt and still read back.
    const TBytes Own = StoredBytes(Reader->EncryptValue(int64_t(7)));
    const TBytes Theirs = StoredBytes(Stored);
    EXPECT_NE(TBytes(Own.begin() + 6, Own.begin() + 22),
              TBytes(Theirs.begin() + 6, Theirs.begin() + 22));
    EXPECT_EQ(Writer->DecryptValue(BytesToVariant(Own)).AsInt64(), 7);
}

TEST(ZrEncryptionTest, AWrongPasswordOrAnyChangedBitRaises) {
    for (const auto Algorithm : {eaChaCha20Poly1305, eaAES128, eaTripleDES}) {
        SCOPED_TRACE(int(Algorithm));
        auto E = NewEncryptor("right", Algorithm);
        const TBytes Stored = StoredBytes(E->EncryptValue("account 1234"));
        // The second encryptor keeps the default algorithm, which does not matter for reading, so
        // the password alone makes this fail.
        EXPECT_THROW(NewEncryptor("wrong")->DecryptValue(BytesToVariant(Stored)), EEncryptionError);
        // The header's first bytes once: a changed iteration count costs a derivation.
        const size_t First = Algorithm == eaChaCha20Poly1305 ? 0 : 6;
        // Starting at 6 skips version, algorithm and iterations; the loop then changes one bit in
        // each byte of salt, nonce, ciphertext and tag.
        for (size_t I = First; I < Stored.size(); ++I) {
            TBytes Changed = Stored;
            Changed[I] ^= 0x01;
            EXPECT_THROW(E->Decrypt(Changed), EEncryptionError) << "byte " << I;
        }
        // 33 bytes end one short of the full header. 50 bytes are as long as a stored empty value,
        // so the size alone does not give that cut away and the tag must.
        for (const size_t Length : {size_t(0), size_t(33), size_t(50), Stored.size() - 1}) {
            EXPECT_THROW(E->Decrypt(std::span(Stored).first(Length)), EEncryptionError);
        }
        TBytes Longer = Stored;
        // An added byte moves the place where the tag is expected, so a value must have exactly
        // its stored length.
        Longer.push_back(0);
        EXPECT_THROW(E->Decrypt(Longer), EEncryptionError);
    }
    // Plain text is never taken for a value.
    auto E = NewEncryptor("right");
    EXPECT_THROW(E->DecryptValue("not encrypted at all, but long enough for a header"),
                 EEncryptionError);
}

TEST(ZrEncryptionTest, OneEncryptorServesSeveralThreads) {
    auto E = NewEncryptor("shared");
    std::vector<std::thread> Threads;
    std::atomic<int32_t> Failures{0};
    // The threads use one encryptor at the same time. Their values do not overlap (0 to 49, 1000
    // to 1049 and so on), so a result mixed up between threads would show as a wrong number.
    for (int32_t T = 0; T < 4; ++T)
        Threads.emplace_back([&, T] {
            // T is captured by value because the outer loop goes on changing it. The encryptor and
            // the counter are captured by reference, which holds because the threads are joined
            // before either goes out of scope.
            for (int32_t I = 0; I < 50; ++I) {
                const int64_t Value = T * 1000 + I;
                if (E->DecryptValue(E->EncryptValue(Value)).AsInt64() != Value) ++Failures;
            }
        });
    for (std::thread& T : Threads)
        T.join();
    EXPECT_EQ(Failures, 0);
}

TEST(ZrEncryptionTest, SettingsAreChecked) {
    auto E = MakeComponent<TZrEncryptor>();
    EXPECT_EQ(E->EncryptionAlgorithm(), eaChaCha20Poly1305);
    EXPECT_EQ(E->KeyIterations(), DefaultKeyIterations);
    EXPECT_FALSE(E->HasPassword());
    // Without a password there is no key, so encrypting raises instead of returning the plain
    // value.
    EXPECT_THROW(E->EncryptValue(1), EEncryptionError);
    EXPECT_THROW(E->SetKeyIterations(MinKeyIterations - 1), EEncryptionError);
    EXPECT_THROW(E->SetKeyIterations(MaxKeyIterations + 1), EEncryptionError);
    EXPECT_THROW(E->SetEncryptionAlgorithm(static_cast<TZrEncryptionAlgorithm>(99)),
                 EEncryptionError);
    // The refused setting must not replace the one in force.
    EXPECT_EQ(E->EncryptionAlgorithm(), eaChaCha20Poly1305);
    // A new password: old values no longer decrypt.
    E->SetKeyIterations(MinKeyIterations);
    E->SetPassword("one");
    const Variant Stored = E->EncryptValue(1);
    E->SetPassword("two");
    EXPECT_THROW(E->DecryptValue(Stored), EEncryptionError);
    // An empty password counts as none, which is how a password is taken away again.
    E->SetPassword("");
    EXPECT_FALSE(E->HasPassword());
}

TEST(ZrEncryptionTest, TheEncryptionEncryptsOnlyItsFields) {
    auto E = NewEncryptor("k");
    TKyEncryption Encryption;
    // Blanks around the names and the empty entries between separators are dropped. The list keeps
    // the spelling given, while later lookups ignore case, so CARD_NO finds card_no.
    Encryption.SetFields(" card_no ; PIN,, ");
    EXPECT_EQ(Encryption.FieldList(), (std::vector<String>{"card_no", "PIN"}));
    // A listed field without an encryptor raises, so a missing setting cannot lead to plain text
    // in the column.
    EXPECT_THROW(Encryption.EncryptFieldValue("CARD_NO", "4111"), EEncryptionError);
    Encryption.SetEncryptor(E.get());
    const Variant Stored = Encryption.EncryptFieldValue("CARD_NO", "4111");
    EXPECT_EQ(Stored.VarType(), varArray | varByte);
    EXPECT_EQ(Encryption.DecryptFieldValue("Card_No", Stored).AsString(), "4111");
    // Fields outside the list pass through unchanged in both directions.
    EXPECT_EQ(Encryption.EncryptFieldValue("NAME", "Ann").AsString(), "Ann");
    EXPECT_EQ(Encryption.DecryptFieldValue("NAME", "Ann").AsString(), "Ann");
    TKyEncryption Copy;
    Copy.Assign(Encryption);
    // Assign copies the list and the reference to the encryptor, so both settings now share one
    // encryptor that neither of them owns.
    EXPECT_EQ(Copy.Encryptor(), E.get());
    EXPECT_TRUE(Copy.IsFieldEncrypted("pin"));
    // The encryptor goes: both settings forget it and refuse to write in the clear.
    E.reset();
    EXPECT_EQ(Encryption.Encryptor(), nullptr);
    EXPECT_EQ(Copy.Encryptor(), nullptr);
    EXPECT_THROW(Copy.EncryptFieldValue("PIN", 1), EEncryptionError);
}

TEST(ZrEncryptionTest, ColumnTypesHoldTheLongestStoredValue) {
    // A text takes four bytes per character and 52 more: 10 characters make 40 + 52 = 92. Integers
    // are packed in eight bytes, giving 60. With 8180 characters the sum is 32772, too long for a
    // VARCHAR, so the column becomes a BLOB, as it does for a memo without a length.
    struct {
        TFieldType Type;
        int32_t Size;
        const char* Column;
    } const Cases[] = {
        {ftString, 10, "VARCHAR(92) CHARACTER SET OCTETS"},
        {ftInteger, 0, "VARCHAR(60) CHARACTER SET OCTETS"},
        {ftBoolean, 0, "VARCHAR(53) CHARACTER SET OCTETS"},
        {ftTimeStampOffset, 0, "VARCHAR(72) CHARACTER SET OCTETS"},
        {ftVarBytes, 100, "VARCHAR(152) CHARACTER SET OCTETS"},
        {ftString, 8180, "BLOB SUB_TYPE BINARY"},
        {ftMemo, 0, "BLOB SUB_TYPE BINARY"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(EncryptedColumnType(C.Type, C.Size), C.Column);
    // The size matches what is really stored for the longest text.
    auto E = NewEncryptor("k");
    // Forty one-byte letters stand for ten characters of four bytes each, the longest text the
    // field can hold.
    EXPECT_EQ(StoredBytes(E->EncryptValue(String(10 * 4, 'x'))).size(),
              size_t(EncryptedFieldSize(ftString, 10)));
    EXPECT_EQ(StoredBytes(E->EncryptValue(int32_t(5))).size(),
              size_t(EncryptedFieldSize(ftInteger)));
}

} // namespace
} // namespace zemfa
