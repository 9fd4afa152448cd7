// Helpers of the cipher tests: hex text, keyed objects, piecewise runs.
#pragma once

#include "crypto/CipherRijndael.h"
#include "crypto/ZrSymmetricAlgorithm.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

namespace zemfa::testing {

inline TBytes Hex(std::string_view Text) {
    TBytes Out;
    int High = -1;
    for (char C : Text) {
        int V;
        if (C >= '0' && C <= '9')
            V = C - '0';
        else if (C >= 'a' && C <= 'f')
            V = C - 'a' + 10;
        else if (C >= 'A' && C <= 'F')
            V = C - 'A' + 10;
        else
            continue;
        if (High < 0) {
            High = V;
        } else {
            Out.push_back(uint8_t(High * 16 + V));
            High = -1;
        }
    }
    return Out;
}

inline std::string ToHex(const TBytes& Bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string Out;
    for (uint8_t B : Bytes) {
        Out += Digits[B >> 4];
        Out += Digits[B & 15];
    }
    return Out;
}

inline TBytes RandomBytes(size_t Count, uint32_t Seed) {
    std::mt19937 Gen(Seed);
    TBytes Out(Count);
    for (auto& B : Out)
        B = uint8_t(Gen());
    return Out;
}

inline TBytes Encoded(TSymmetricAlgorithm& Cipher, TBytes Data) {
    Cipher.EncodeInPlace(Data.data(), Data.size());
    return Data;
}

inline TBytes Decoded(TSymmetricAlgorithm& Cipher, TBytes Data) {
    Cipher.DecodeInPlace(Data.data(), Data.size());
    return Data;
}

// The awkward piece sizes of the streaming tests, used in turn.
inline const std::vector<size_t>& AwkwardPieces() {
    static const std::vector<size_t> Pieces{1, 7, 15, 17};
    return Pieces;
}

// Runs Data through the cipher in pieces of the given sizes, cycling through them.
inline TBytes InPieces(TSymmetricAlgorithm& Cipher, TBytes Data, bool Encoding,
                       const std::vector<size_t>& Pieces) {
    size_t Done = 0;
    for (size_t I = 0; Done < Data.size(); ++I) {
        const size_t N = std::min(Pieces[I % Pieces.size()], Data.size() - Done);
        if (Encoding)
            Cipher.EncodeInPlace(Data.data() + Done, N);
        else
            Cipher.DecodeInPlace(Data.data() + Done, N);
        Done += N;
    }
    return Data;
}

// The AES paths, for parameterised tests; a test skips those the processor lacks.
inline auto AesPaths() {
    return ::testing::Values(TAesPath::Wide, TAesPath::AesNI, TAesPath::Tables);
}

inline std::string AesPathName(const ::testing::TestParamInfo<TAesPath>& Info) {
    return Info.param == TAesPath::Wide    ? "Wide"
           : Info.param == TAesPath::AesNI ? "AesNI"
                                           : "Tables";
}

} // namespace zemfa::testing
