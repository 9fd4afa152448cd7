/*
 * Tests the rules that the symmetric ciphers share, mostly through AES, with Blowfish, RC4 and
 * ChaCha20-Poly1305 where block size or cipher kind matters. Much of it concerns nonce reuse:
 * encryption records which IVs or counter blocks a key has used, refuses to use them again, and
 * stops for good under a key whose record is full or was dropped, while decryption is not held to
 * this. The rest covers partial blocks, 64-bit lengths, key, mode and IV given in any order,
 * random generation across fork, and the transform callbacks. A bare encrypt or decrypt call with
 * no expectation is a check too, because an exception would fail the test.
 */
#include "CipherTestSupport.h"
#include "crypto/CipherBlowfish.h"
#include "crypto/CipherChacha20Poly1305.h"
#include "crypto/CipherRC4.h"
#include "crypto/CipherRijndael.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

const TBytes Key16 = Hex("000102030405060708090a0b0c0d0e0f");
const TBytes IV16 = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
// Twelve bytes, the nonce length that GCM and ChaCha20-Poly1305 use directly.
const TBytes IV12 = Hex("cafebabefacedbaddecaf888");

// Exposes the protected hooks the edge cases need.
struct TProbe : TCipher_Rijndael {
    using TCipher_Rijndael::EmitAAD;
    using TCipher_Rijndael::IncVector;
    using TCipher_Rijndael::PrepareAAD;
    using TSymmetricAlgorithm::Counter;
};

// Runs the action and returns the text of the Exception it raises. Exceptions of other types pass
// through and fail the calling test.
std::string MessageOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const Exception& E) {
        return E.Message();
    }
    // No exception gives an empty text, so a comparison with an expected message fails when the
    // action wrongly succeeds.
    return "";
}

TEST(SymmetricAlgorithmTest, UnkeyedObjectRefuses) {
    TCipher_Rijndael C;
    TBytes Data(16);
    // The message begins with the name of the concrete class, and both directions must refuse
    // before a key is set.
    EXPECT_EQ(MessageOf([&] { C.EncodeBuffer(Data.data(), Data.data(), Data.size()); }),
              "TCipher_Rijndael is not initialized. Set Key first");
    EXPECT_EQ(MessageOf([&] { C.DecodeInPlace(Data.data(), Data.size()); }),
              "TCipher_Rijndael is not initialized. Set Key first");
}

TEST(SymmetricAlgorithmTest, ShortIVReplacesTheFirstBytesOnly) {
    TCipher_Rijndael C;
    C.SetKey(Key16);
    C.Set_IV(IV16);
    // Eight bytes overwrite positions 0 to 7, while f8 to ff remain from the 16-byte IV before it.
    // A caller who sets a short IV therefore still depends on the earlier one.
    C.Set_IV(Hex("0001020304050607"));
    EXPECT_EQ(ToHex(TBytes(C.CounterBlock().begin(), C.CounterBlock().end())),
              "0001020304050607f8f9fafbfcfdfeff");
    // Valid lengths here run from 1 to the block size: 0 and 17 both raise.
    EXPECT_THROW(C.Set_IV(TBytes()), Exception);
    EXPECT_THROW(C.Set_IV(TBytes(17, 0)), Exception);
}

TEST(SymmetricAlgorithmTest, IncVectorNeverChangesByteZero) {
    TProbe C;
    C.SetKey(Key16);
    // Adding one carries through bytes 15 to 1 and is dropped there. A full 128-bit increment
    // would give 13 in the first byte instead of 12.
    C.Set_IV(Hex("12ffffffffffffffffffffffffffffff"));
    C.IncVector();
    EXPECT_EQ(ToHex(TBytes(C.CounterBlock().begin(), C.CounterBlock().end())),
              "12000000000000000000000000000000");
}

TEST(SymmetricAlgorithmTest, ChainingWithPartialLastBlockRoundTrips) {
    const TBytes Key = Hex("0123456789abcdef"), IV = Hex("1122334455667788");
    // Blowfish has 8-byte blocks, so 20 bytes are two blocks and a remainder of four. No mode is
    // set, because chaining is the default, as GcmNeedsA16ByteBlock shows.
    const TBytes Data = RandomBytes(20, 1);
    TCipher_Blowfish E, D;
    E.SetKey(Key);
    E.Set_IV(IV);
    D.SetKey(Key);
    D.Set_IV(IV);
    EXPECT_EQ(Decoded(D, Encoded(E, Data)), Data);
}

TEST(SymmetricAlgorithmTest, GcmNeedsA16ByteBlock) {
    TCipher_Blowfish C;
    EXPECT_EQ(MessageOf([&] { C.SetMode(cmGCM); }),
              "GCM supports only symmetric block ciphers whose block size is 128 bits");
    // The refused SetMode must leave the earlier mode in force, here the default, and not a
    // half-made switch to GCM.
    EXPECT_EQ(C.ChainMode(), cmCBC);
}

TEST(SymmetricAlgorithmTest, KeyWithoutIVUsesTheEncryptedZeroBlock) {
    TCipher_Rijndael C, Ecb;
    // With no IV given, the start vector is derived from the key by encrypting sixteen zero bytes,
    // so two objects with the same key start from the same vector.
    C.Init(Key16, nullptr);
    Ecb.SetKey(Key16);
    Ecb.SetMode(cmECB);
    EXPECT_EQ(TBytes(C.CounterBlock().begin(), C.CounterBlock().end()),
              Encoded(Ecb, TBytes(16, 0)));
}

// ---- nonce reuse ----

TEST(SymmetricAlgorithmTest, CounterModeRefusesTheSameIVTwice) {
    TCipher_Rijndael C;
    C.SetKey(Key16);
    C.SetMode(cmCTR);
    C.Set_IV(IV16);
    TBytes A(40, 1), B(40, 2);
    C.EncodeInPlace(A.data(), A.size());
    C.Set_IV(IV16);
    // Setting the IV is accepted; the refusal comes when encryption would use its counter blocks
    // again.
    EXPECT_THROW(C.EncodeInPlace(B.data(), B.size()), Exception);
    // The refusal must come before any byte is written, or B would hold output made from a
    // repeated key stream. The counter has not moved either, so the decryption below starts at
    // IV16.
    EXPECT_EQ(B, TBytes(40, 2));
    // Decrypting under the same IV is fine; a new IV encrypts again.
    EXPECT_EQ(Decoded(C, A), TBytes(40, 1));
    C.Set_IV(Hex("00000000000000000000000000000001"));
    C.EncodeInPlace(B.data(), B.size());
}

TEST(SymmetricAlgorithmTest, RekeyingWithTheSameKeyDoesNotAllowTheSameIV) {
    TCipher_Rijndael C;
    C.SetKey(Key16);
    C.SetMode(cmCTR);
    C.Set_IV(IV16);
    TBytes A(16, 1);
    C.EncodeInPlace(A.data(), A.size());
    // Setting a key looks like a fresh start, but the history belongs to the key's value, so the
    // block used at IV16 still counts.
    C.SetKey(Key16);
    C.Set_IV(IV16);
    EXPECT_THROW(C.EncodeInPlace(A.data(), A.size()), Exception);
    // Another key may use it.
    C.SetKey(Hex("ffeeddccbbaa99887766554433221100"));
    C.Set_IV(IV16);
    C.EncodeInPlace(A.data(), A.size());
}

// The counter runs on for a new message: after Done the next message takes the next
// whole counter block (the rest of a partly used one is dropped), never a key stream
// already used.
TEST(SymmetricAlgorithmTest, CounterRunsOnAcrossMessages) {
    // Both ciphers get the same key and IV, so One yields the whole key stream as a reference for
    // the two messages of Two.
    TCipher_Rijndael One, Two;
    for (auto* C : {&One, &Two}) {
        C->SetKey(Key16);
        C->SetMode(cmCTR);
        C->Set_IV(IV16);
    }
    const TBytes Whole = Encoded(One, TBytes(64, 0));
    // 20 bytes take block 0 and four bytes of block 1. Bytes 20 to 31 of the key stream are then
    // dropped, and the second message starts with block 2 at byte 32.
    const TBytes First = Encoded(Two, TBytes(20, 0));
    Two.Done();
    const TBytes Second = Encoded(Two, TBytes(28, 0));
    EXPECT_EQ(First, TBytes(Whole.begin(), Whole.begin() + 20));
    EXPECT_EQ(Second, TBytes(Whole.begin() + 32, Whole.begin() + 60));
}

TEST(SymmetricAlgorithmTest, AuthenticatedModeNeedsANewIVPerMessage) {
    TCipher_Rijndael Gcm;
    Gcm.SetKey(Key16);
    Gcm.SetMode(cmGCM);
    TCipher_Chacha20Poly1305 Aead;
    Aead.SetKey(TBytes(32, 7));
    Aead.SetMode(cmGCM);
    // Both are driven through the base class, as the rule must hold for a block cipher in GCM and
    // for a stream cipher with its own authenticator.
    for (TSymmetricAlgorithm* C :
         {static_cast<TSymmetricAlgorithm*>(&Gcm), static_cast<TSymmetricAlgorithm*>(&Aead)}) {
        C->Set_IV(IV12);
        TBytes Data(30, 3);
        C->EncodeInPlace(Data.data(), Data.size());
        // Unlike counter mode, an authenticated mode does not run on: a second message without a
        // new IV raises, and so does setting the same IV again.
        EXPECT_THROW(C->EncodeInPlace(Data.data(), Data.size()), Exception) << C->ClassName();
        C->Set_IV(IV12);
        EXPECT_THROW(C->EncodeInPlace(Data.data(), Data.size()), Exception) << C->ClassName();
        C->Set_IV(Hex("cafebabefacedbaddecaf889"));
        C->EncodeInPlace(Data.data(), Data.size());
    }
}

// What one key has encrypted is remembered, not only the last IV: every cipher of the
// counter modes, also after the same key is set again.
TEST(SymmetricAlgorithmTest, AnIVUsedEarlierUnderTheKeyIsRefusedInCounterAndGCMModes) {
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<TSymmetricAlgorithm>()> Make;
        uint8_t Mode;
        TBytes Key, OtherKey;
        // Counter mode takes a whole block, 16 bytes for AES and 8 for Blowfish; the authenticated
        // cases take 12.
        size_t IVLength;
    };
    const TCase Cases[] = {
        {"AES CTR", [] { return std::make_unique<TCipher_Rijndael>(); }, cmCTR, Key16,
         TBytes(16, 9), 16},
        {"AES GCM", [] { return std::make_unique<TCipher_Rijndael>(); }, cmGCM, Key16,
         TBytes(16, 9), 12},
        {"Blowfish CTR", [] { return std::make_unique<TCipher_Blowfish>(); }, cmCTR, Key16,
         TBytes(16, 9), 8},
        {"ChaCha20-Poly1305", [] { return std::make_unique<TCipher_Chacha20Poly1305>(); }, cmGCM,
         TBytes(32, 7), TBytes(32, 9), 12},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // IVs far apart, so that no counter range of one reaches another.
        const TBytes A(Case.IVLength, 0x10), B(Case.IVLength, 0x60);
        auto C = Case.Make();
        C->SetKey(Case.Key);
        C->SetMode(Case.Mode);
        const auto Encrypt = [&C](const TBytes& IV) {
            C->Set_IV(IV);
            TBytes Data(40, 5);
            C->EncodeInPlace(Data.data(), Data.size());
        };
        // Expects a refusal and also that the buffer is unchanged, so a call that encrypts first
        // and raises afterwards fails here.
        const auto Refused = [&C](const TBytes& IV) {
            C->Set_IV(IV);
            TBytes Data(40, 5);
            EXPECT_THROW(C->EncodeInPlace(Data.data(), Data.size()), Exception);
            EXPECT_EQ(Data, TBytes(40, 5));
        };
        Encrypt(A);
        Encrypt(B);
        // A is no longer the latest IV, so a check against the last one alone would let it
        // through.
        Refused(A);
        C->SetKey(Case.Key);
        Refused(A);
        Refused(B);
        // A new key starts a history of its own; each key keeps its own when another
        // was set in between.
        C->SetKey(Case.OtherKey);
        Encrypt(A);
        C->SetKey(Case.Key);
        Refused(A);
        Refused(B);
        // Under this key A has been used but B has not, so A is refused and B goes through. Mixing
        // the two histories would break one of these expectations.
        C->SetKey(Case.OtherKey);
        Refused(A);
        Encrypt(B);
    }
}

// Histories of as many keys as are kept; the key whose history made room refuses to
// encrypt rather than let a nonce come back.
TEST(SymmetricAlgorithmTest, AKeyWhoseHistoryWasDroppedEncryptsNoMore) {
    TCipher_Rijndael C;
    C.SetMode(cmGCM);
    const TBytes IV(12, 1);
    // The number goes into the first two key bytes, which keeps the keys distinct up to 65536 of
    // them.
    const auto KeyOf = [](size_t N) {
        TBytes Key(16, 0);
        Key[0] = uint8_t(N);
        Key[1] = uint8_t(N >> 8);
        return Key;
    };
    TBytes Data(16, 5);
    // The bound is inclusive, so MaxKeys + 1 keys are used and the history of key 0 has to make
    // room. The same IV serves them all because each key has its own history.
    for (size_t N = 0; N <= TKeyedNonceHistory::MaxKeys; ++N) {
        C.SetKey(KeyOf(N));
        C.Set_IV(IV);
        C.EncodeInPlace(Data.data(), Data.size());
    }
    C.SetKey(KeyOf(0));
    // An IV that key 0 has never seen, so the refusal can only come from its lost history and not
    // from a repeated nonce.
    C.Set_IV(TBytes(12, 2));
    const std::string Message = MessageOf([&] { C.EncodeInPlace(Data.data(), Data.size()); });
    EXPECT_NE(Message.find("set a new key"), std::string::npos) << Message;
    // The keys still kept refuse their own nonces and take new ones.
    C.SetKey(KeyOf(TKeyedNonceHistory::MaxKeys));
    // The last key set still has its history: the IV from the loop is refused and another is
    // accepted.
    C.Set_IV(IV);
    EXPECT_THROW(C.EncodeInPlace(Data.data(), Data.size()), Exception);
    C.Set_IV(TBytes(12, 2));
    C.EncodeInPlace(Data.data(), Data.size());
}

TEST(SymmetricAlgorithmTest, CounterModeRefusesAnIVWhoseBlocksAnEarlierMessageUsed) {
    TCipher_Rijndael C;
    C.SetKey(Key16);
    C.SetMode(cmCTR);
    const TBytes One = Hex("00000000000000000000000000000001");
    const TBytes Two = Hex("00000000000000000000000000000002");
    const TBytes Three = Hex("00000000000000000000000000000003");
    const auto Encrypt = [&C](const TBytes& IV, size_t Length) {
        C.Set_IV(IV);
        TBytes Data(Length, 5);
        C.EncodeInPlace(Data.data(), Data.size());
    };
    // IV 1 over two blocks uses counters 1 and 2.
    Encrypt(One, 32);
    // IV 2 itself was never set, but the first message ran into counter 2. The history therefore
    // has to hold ranges of blocks, not just start values.
    EXPECT_THROW(Encrypt(Two, 16), Exception);
    // Counter 3 is free; a message passed in pieces takes its blocks as it goes.
    C.Set_IV(Three);
    // Three pieces of ten bytes are 30 bytes, which take counters 3 and 4 and leave two bytes of
    // the second block unused.
    for (int I = 0; I < 3; ++I) {
        TBytes Piece(10, 1);
        C.EncodeInPlace(Piece.data(), Piece.size());
    }
    // Counter 4 counts as used although its block was not used up, so even one byte is refused
    // there; counter 5 is still free.
    EXPECT_THROW(Encrypt(Hex("00000000000000000000000000000004"), 1), Exception);
    Encrypt(Hex("00000000000000000000000000000005"), 1);
    // A run that carries out of the last eight bytes is remembered on both sides.
    Encrypt(Hex("0000000000000000ffffffffffffffff"), 32);
    // The two blocks used ffffffffffffffff in the low half and then, after the carry, 1 in the
    // high half with a low half of zero. Both ends of that run must be refused.
    EXPECT_THROW(Encrypt(Hex("00000000000000010000000000000000"), 16), Exception);
    EXPECT_THROW(Encrypt(Hex("0000000000000000ffffffffffffffff"), 1), Exception);
    // Decrypting is not encrypting: any IV decrypts.
    C.Set_IV(One);
    TBytes Data(32, 5);
    C.DecodeInPlace(Data.data(), Data.size());
}

TEST(SymmetricAlgorithmTest, AKeyThatFilledItsNonceHistoryEncryptsNoMoreUntilANewKey) {
    TCipher_Rijndael C;
    C.SetKey(Key16);
    C.SetMode(cmCTR);
    TBytes IV(16, 0);
    // Writes 2 * N big-endian into the last eight bytes, so N = 3 gives an IV ending in 06. It
    // changes the captured IV and returns a copy.
    const auto Next = [&IV](uint64_t N) {
        // Every other counter, so that no two runs join.
        for (int I = 0; I < 8; ++I)
            IV[15 - I] = uint8_t((2 * N) >> (8 * I));
        return IV;
    };
    // One block per message, so each run covers a single counter and takes an entry of its own.
    // Longer data would reach the next even counter and be refused.
    TBytes Data(16, 5);
    for (uint64_t N = 0; N < TNonceHistory::MaxEntries; ++N) {
        C.Set_IV(Next(N));
        C.EncodeInPlace(Data.data(), Data.size());
    }
    // This counter is new, so the refusal comes from the full history: a nonce that cannot be
    // recorded must not be used.
    C.Set_IV(Next(TNonceHistory::MaxEntries));
    const TBytes Before = Data;
    const std::string Message = MessageOf([&] { C.EncodeInPlace(Data.data(), Data.size()); });
    EXPECT_NE(Message.find("set a new key"), std::string::npos) << Message;
    EXPECT_EQ(Data, Before);
    // Decryption goes on; a new key encrypts again.
    C.DecodeInPlace(Data.data(), Data.size());
    C.SetKey(TBytes(16, 9));
    // The same IV as in the first round, which the new key has not used.
    C.Set_IV(Next(0));
    C.EncodeInPlace(Data.data(), Data.size());
}

// ---- lengths ----

// Bit counts are 64-bit: a message of 2^32 bytes is not taken for an empty one (a 32-bit
// field holds 2^35 bits as 0).
TEST(SymmetricAlgorithmTest, GcmLengthsAre64Bit) {
    // EmitAAD takes the message length as an argument, so the test can state 2^32 bytes without
    // processing them. Everything else is equal between the two calls, so only the length can make
    // the tags differ. PrepareAAD has to run first to set up the hash.
    auto TagFor = [](uint64_t Total) {
        TProbe C;
        C.SetKey(Key16);
        C.SetMode(cmGCM);
        C.Set_IV(IV12);
        C.PrepareAAD();
        C.EmitAAD(Total);
        return TBytes(C.TagBlock().begin(), C.TagBlock().end());
    };
    EXPECT_NE(TagFor(uint64_t(1) << 32), TagFor(0));
}

// ---- mode 0 ----

TEST(SymmetricAlgorithmTest, BlockModeRefusesAPartialBlockOfABlockCipher) {
    TCipher_Rijndael C;
    C.SetKey(Key16);
    C.SetMode(cmECB);
    // 20 bytes are one whole block and four bytes. The length is checked up front, so not even the
    // whole block may change, in either direction.
    TBytes Data = RandomBytes(20, 2);
    const TBytes Before = Data;
    EXPECT_EQ(MessageOf([&] { C.EncodeInPlace(Data.data(), Data.size()); }),
              "TCipher_Rijndael: block-by-block mode needs data whose length is a multiple of 16 "
              "bytes");
    EXPECT_THROW(C.DecodeInPlace(Data.data(), Data.size()), Exception);
    EXPECT_EQ(Data, Before);
}

TEST(SymmetricAlgorithmTest, BlockModeOfAStreamCipherRoundTripsAnyLength) {
    // Two objects, because the RC4 state moves on with each byte and decryption has to start from
    // the same state as encryption.
    TCipher_RC4 E, D;
    for (auto* C : {&E, &D}) {
        C->SetKey(Hex("0102030405"));
        C->SetMode(cmECB);
    }
    const TBytes Data = RandomBytes(45, 3);
    EXPECT_EQ(Decoded(D, Encoded(E, Data)), Data);
}

// ---- key, IV and mode in any order ----

TEST(SymmetricAlgorithmTest, KeyIVAndModeInAnyOrder) {
    struct TCase {
        std::function<std::unique_ptr<TSymmetricAlgorithm>()> Make;
        TBytes Key;
        TBytes IV;
        uint8_t Mode;
    };
    // 77 bytes leave a remainder with 16-byte and 8-byte blocks alike, so the partial last block
    // is compared too.
    const TBytes Data = RandomBytes(77, 4);
    const TCase Cases[] = {
        {[] { return std::make_unique<TCipher_Rijndael>(); }, Key16, IV16, cmCBC},
        {[] { return std::make_unique<TCipher_Rijndael>(); }, Key16, IV16, cmCTR},
        {[] { return std::make_unique<TCipher_Rijndael>(); }, Key16, IV12, cmGCM},
        {[] { return std::make_unique<TCipher_Rijndael>(); }, Key16, IV16, cmGCM},
        {[] { return std::make_unique<TCipher_Blowfish>(); }, Key16, Hex("0102030405060708"),
         cmCBC},
        {[] { return std::make_unique<TCipher_Chacha20Poly1305>(); }, TBytes(32, 9), IV12, cmCTR},
        {[] { return std::make_unique<TCipher_Chacha20Poly1305>(); }, TBytes(32, 9), IV12, cmGCM},
    };
    for (const auto& Case : Cases) {
        // The reference order: key, mode, IV.
        auto Reference = Case.Make();
        Reference->SetKey(Case.Key);
        Reference->SetMode(Case.Mode);
        Reference->Set_IV(Case.IV);
        const TBytes Expected = Encoded(*Reference, Data);
        // next_permutation visits all six orders only when it starts from the sorted one; it
        // returns false after 2, 1, 0.
        std::vector<int> Order{0, 1, 2};
        do {
            // A new object for each order, so neither an earlier IV nor the nonce history can
            // affect the result.
            auto C = Case.Make();
            // An IV given early has to be kept and applied again once key and mode are known. The
            // 16-byte IV in GCM shows this best, since its start counter is a hash that depends on
            // the key.
            for (int Step : Order) {
                if (Step == 0)
                    C->SetKey(Case.Key);
                else if (Step == 1)
                    C->SetMode(Case.Mode);
                else
                    C->Set_IV(Case.IV);
            }
            EXPECT_EQ(Encoded(*C, Data), Expected) << C->ClassName() << " mode " << int(Case.Mode)
                                                   << " order " << Order[0] << Order[1] << Order[2];
        } while (std::next_permutation(Order.begin(), Order.end()));
    }
}

// ---- generated keys and IVs ----

// Keys come from the system's random source: a forked child, which shares the parent's
// whole memory (a seeded generator included), still gets a different key.
TEST(SymmetricAlgorithmTest, GeneratedKeysDifferAcrossFork) {
    // Generating a key before the fork makes sure that any generator state would already exist and
    // be copied into the child.
    TCipher_Rijndael Warm;
    Warm.GenerateKey();
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    // The child sends its generated counter block through the pipe, and that is the value compared
    // in the parent. It leaves with _exit so that it neither returns into the test runner nor runs
    // the parent's exit handlers.
    if (Child == 0) {
        TCipher_Rijndael C;
        C.GenerateKey();
        C.GenerateIV();
        const auto IV = C.CounterBlock();
        const ssize_t Written = write(Pipe[1], IV.data(), IV.size());
        _exit(Written == ssize_t(IV.size()) ? 0 : 1);
    }
    TCipher_Rijndael C;
    C.GenerateKey();
    C.GenerateIV();
    TBytes FromChild(16);
    // Blocks until the child has written. The sixteen bytes are written in one call and are far
    // below the pipe's atomic limit, so they arrive together.
    ASSERT_EQ(read(Pipe[0], FromChild.data(), FromChild.size()), 16);
    int Status = 0;
    // Reaps the child so that it does not remain as a zombie for the rest of the test run.
    waitpid(Child, &Status, 0);
    close(Pipe[0]);
    close(Pipe[1]);
    EXPECT_NE(FromChild, TBytes(C.CounterBlock().begin(), C.CounterBlock().end()));
    EXPECT_TRUE(C.IsKeyed());
    // A generated key has the longest AES length, 32 bytes.
    EXPECT_EQ(C.KeyLength(), 32);
}

// ---- transform interface ----

TEST(SymmetricAlgorithmTest, TransformMethodsForwardToTheHandler) {
    TCipher_Rijndael C;
    TBytes Buffer(8);
    // With no handler set there is nothing to forward to, so the call raises instead of doing
    // nothing.
    EXPECT_THROW(C.TransformBlock(Buffer.data(), 0, 8), Exception);
    std::vector<int32_t> Seen;
    // The handler only records the offsets and the count in call order, three numbers per call,
    // and leaves the buffers alone.
    C.TransformHandler = [&](const uint8_t*, int32_t InOffset, int32_t Count, uint8_t*,
                             int32_t OutOffset) {
        Seen.insert(Seen.end(), {InOffset, Count, OutOffset});
    };
    // Without an output buffer the input offset serves for the output as well: (2, 4) is recorded
    // as 2, 4, 2.
    C.TransformBlock(Buffer.data(), 2, 4);
    // The form with an output buffer returns the count it was given, 3, since the handler itself
    // returns nothing. Offset 5 plus 3 bytes just fits the 8-byte buffer.
    EXPECT_EQ(C.TransformBlock(Buffer.data(), 1, 3, Buffer.data(), 5), 3);
    C.TransformFinalBlock(Buffer.data(), 0, 8);
    EXPECT_EQ(Seen, (std::vector<int32_t>{2, 4, 2, 1, 3, 5, 0, 8, 0}));
    EXPECT_EQ(C.GetOutputBlockSize(), 16);
}

} // namespace
