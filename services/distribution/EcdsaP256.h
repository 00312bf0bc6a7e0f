#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmor::services::distribution
{

/** Bytes of one P-256 coordinate or signature half. */
inline constexpr size_t p256FieldBytes = 32;
/** X then Y; r then s. */
inline constexpr size_t p256PublicKeyBytes = 2 * p256FieldBytes;
inline constexpr size_t p256SignatureBytes = 2 * p256FieldBytes;

/** Verifies an ECDSA signature over the SHA-256 of `message` with a P-256 (prime256v1) public key.

    The key is X then Y, 32 bytes each, big-endian; it must be a point of the curve. The signature
    is r then s, 32 bytes each, big-endian; an r or s of 0 or not below the group order fails
    without being tried. Any other length fails. Through OpenSSL's libcrypto; any thread, no state. */
bool verifyEcdsaP256Sha256 (std::span<const uint8_t> publicKey,
                            std::span<const uint8_t> message,
                            std::span<const uint8_t> signature);

} // namespace velmor::services::distribution
