// The ciphers: block ciphers, the stream and AEAD ciphers, and class references through
// which a caller creates them by class.
#pragma once

#include "crypto/CipherBlowfish.h"
#include "crypto/CipherCast128.h"
#include "crypto/CipherChacha20Poly1305.h"
#include "crypto/CipherDES.h"
#include "crypto/CipherRC2.h"
#include "crypto/CipherRC4.h"
#include "crypto/CipherRijndael.h"

#include <memory>

namespace zemfa {

// A cipher class reference: makes a new, unkeyed object of the class.
using TSymmetricAlgorithmClass = std::unique_ptr<TSymmetricAlgorithm> (*)();

template <class T> std::unique_ptr<TSymmetricAlgorithm> CipherClassOf() {
    return std::make_unique<T>();
}

} // namespace zemfa
