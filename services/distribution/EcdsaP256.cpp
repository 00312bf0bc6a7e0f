#include "services/distribution/EcdsaP256.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <memory>
#include <vector>

namespace velmor::services::distribution
{

namespace
{
/** SEC 1 prefix of an uncompressed point: 0x04 then X then Y. */
constexpr uint8_t uncompressedPointTag = 0x04;

struct Releaser
{
    void operator() (EVP_PKEY* key) const noexcept { EVP_PKEY_free (key); }
    void operator() (EVP_PKEY_CTX* context) const noexcept { EVP_PKEY_CTX_free (context); }
    void operator() (EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free (context); }
    void operator() (BIGNUM* number) const noexcept { BN_free (number); }
    void operator() (ECDSA_SIG* signature) const noexcept { ECDSA_SIG_free (signature); }
    void operator() (EC_GROUP* group) const noexcept { EC_GROUP_free (group); }
};

template <typename T>
using Owned = std::unique_ptr<T, Releaser>;

/** The public key from X and Y, checked to be a point of the curve; null when it is not. */
Owned<EVP_PKEY> importPublicKey (std::span<const uint8_t> xy)
{
    std::vector<uint8_t> point;
    point.reserve (1 + xy.size());
    point.push_back (uncompressedPointTag);
    point.insert (point.end(), xy.begin(), xy.end());

    char groupName[] = "prime256v1";
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string (OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0),
        OSSL_PARAM_construct_octet_string (OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
        OSSL_PARAM_construct_end(),
    };

    Owned<EVP_PKEY_CTX> context (EVP_PKEY_CTX_new_from_name (nullptr, "EC", nullptr));
    EVP_PKEY* imported = nullptr;

    if (context == nullptr || EVP_PKEY_fromdata_init (context.get()) != 1 ||
        EVP_PKEY_fromdata (context.get(), &imported, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*> (parameters)) != 1)
        return nullptr;

    Owned<EVP_PKEY> key (imported);

    // fromdata decodes the point; the public check also proves it lies on the curve and is not the identity.
    Owned<EVP_PKEY_CTX> checker (EVP_PKEY_CTX_new_from_pkey (nullptr, key.get(), nullptr));

    if (checker == nullptr || EVP_PKEY_public_check (checker.get()) != 1)
        return nullptr;

    return key;
}

/** True for a value of [1, n - 1], n the order of the P-256 group. */
bool isScalarInRange (const BIGNUM* value)
{
    Owned<EC_GROUP> group (EC_GROUP_new_by_curve_name (NID_X9_62_prime256v1));
    return group != nullptr && !BN_is_zero (value) && !BN_is_negative (value) &&
           BN_cmp (value, EC_GROUP_get0_order (group.get())) < 0;
}

/** The DER form that libcrypto verifies, from r and s; empty when either is out of range. */
std::vector<uint8_t> encodeSignature (std::span<const uint8_t> rs)
{
    Owned<BIGNUM> r (BN_bin2bn (rs.data(), (int) p256FieldBytes, nullptr));
    Owned<BIGNUM> s (BN_bin2bn (rs.data() + p256FieldBytes, (int) p256FieldBytes, nullptr));

    if (r == nullptr || s == nullptr || !isScalarInRange (r.get()) || !isScalarInRange (s.get()))
        return {};

    Owned<ECDSA_SIG> signature (ECDSA_SIG_new());

    if (signature == nullptr || ECDSA_SIG_set0 (signature.get(), r.get(), s.get()) != 1)
        return {};

    // The signature owns r and s now.
    (void) r.release();
    (void) s.release();

    const auto length = i2d_ECDSA_SIG (signature.get(), nullptr);
    if (length <= 0)
        return {};

    std::vector<uint8_t> der ((size_t) length);
    auto* cursor = der.data();
    return i2d_ECDSA_SIG (signature.get(), &cursor) == length ? der : std::vector<uint8_t>{};
}
} // namespace

bool verifyEcdsaP256Sha256 (std::span<const uint8_t> publicKey,
                            std::span<const uint8_t> message,
                            std::span<const uint8_t> signature)
{
    if (publicKey.size() != p256PublicKeyBytes || signature.size() != p256SignatureBytes)
        return false;

    const auto der = encodeSignature (signature);
    if (der.empty())
        return false;

    const auto key = importPublicKey (publicKey);
    if (key == nullptr)
        return false;

    Owned<EVP_MD_CTX> context (EVP_MD_CTX_new());

    if (context == nullptr || EVP_DigestVerifyInit (context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;

    // An empty message may come with a null pointer; the verifier wants a valid one.
    static const uint8_t none = 0;
    const auto* data = message.empty() ? &none : message.data();

    return EVP_DigestVerify (context.get(), der.data(), der.size(), data, message.size()) == 1;
}

} // namespace velmor::services::distribution
