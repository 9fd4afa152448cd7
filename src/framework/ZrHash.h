// MD5 (RFC 1321) and SHA-1, SHA-256, SHA-384, SHA-512, SHA-512/256 (FIPS 180-4) on the
// framework's hash base.
#pragma once

#include "framework/ZrHashAlgorithm.h"

#include <array>

namespace zemfa {

// The padding and buffering that MD5 and the SHA family share: 64- or 128-byte blocks,
// the message length in bits at the end of the last block.
class TBlockHash : public THashAlgorithm {
public:
    ~TBlockHash() override;
    int32_t Get_BlockSize() const override { return FBlockSize; }

protected:
    TBlockHash(int32_t BlockSize, bool BigEndian);
    void HashCore(const uint8_t* Data, int32_t Offset, int32_t Count) override;
    TBytes HashFinal() override;
    void ResetBuffer();
    virtual void Compress(const uint8_t* Block) = 0;
    virtual TBytes Digest() const = 0;

private:
    int32_t FBlockSize;
    bool FBigEndian;
    std::array<uint8_t, 128> FBuffer{};
    size_t FUsed = 0;
    uint64_t FLength = 0; // bytes
};

class THash_MD5 : public TBlockHash {
public:
    THash_MD5();
    ~THash_MD5() override;
    void Initialize() override;
    int32_t Get_HashSize() const override { return 16; }
    static std::unique_ptr<THashAlgorithm> Create() { return HashClassOf<THash_MD5>(); }

protected:
    void Compress(const uint8_t* Block) override;
    TBytes Digest() const override;

private:
    uint32_t FState[4] = {};
};

class THash_SHA1 : public TBlockHash {
public:
    THash_SHA1();
    ~THash_SHA1() override;
    void Initialize() override;
    int32_t Get_HashSize() const override { return 20; }
    static std::unique_ptr<THashAlgorithm> Create() { return HashClassOf<THash_SHA1>(); }

protected:
    void Compress(const uint8_t* Block) override;
    TBytes Digest() const override;

private:
    uint32_t FState[5] = {};
};

// One SHA-256 compression of a 64-byte block into the eight state words; on the
// processor's SHA extensions where it has them.
void Sha256Compress(uint32_t* State, const uint8_t* Block);
// The same without the extensions, for processors that lack them.
void Sha256CompressPortable(uint32_t* State, const uint8_t* Block);
// The state SHA-256 starts from.
const uint32_t* Sha256InitialState();

class THash_SHA256 : public TBlockHash {
public:
    THash_SHA256();
    ~THash_SHA256() override;
    void Initialize() override;
    int32_t Get_HashSize() const override { return 32; }
    static std::unique_ptr<THashAlgorithm> Create() { return HashClassOf<THash_SHA256>(); }

protected:
    void Compress(const uint8_t* Block) override;
    TBytes Digest() const override;

private:
    uint32_t FState[8] = {};
};

// SHA-512 and the variants that differ only in start value and digest length.
class THash_SHA512 : public TBlockHash {
public:
    THash_SHA512();
    ~THash_SHA512() override;
    void Initialize() override;
    int32_t Get_HashSize() const override { return 64; }
    static std::unique_ptr<THashAlgorithm> Create() { return HashClassOf<THash_SHA512>(); }

protected:
    void Compress(const uint8_t* Block) override;
    TBytes Digest() const override;
    virtual const uint64_t* StartValue() const;

    uint64_t FState[8] = {};
};

class THash_SHA384 : public THash_SHA512 {
public:
    THash_SHA384();
    int32_t Get_HashSize() const override { return 48; }
    static std::unique_ptr<THashAlgorithm> Create() { return HashClassOf<THash_SHA384>(); }

protected:
    const uint64_t* StartValue() const override;
};

// 32-byte digest on 128-byte blocks.
class THash_SHA512_256 : public THash_SHA512 {
public:
    THash_SHA512_256();
    int32_t Get_HashSize() const override { return 32; }
    static std::unique_ptr<THashAlgorithm> Create() { return HashClassOf<THash_SHA512_256>(); }

protected:
    const uint64_t* StartValue() const override;
};

} // namespace zemfa
