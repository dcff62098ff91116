#include "store/pwd_digest.h"

#include <array>
#include <optional>
#include <vector>

#include "base/strings.h"
#include "platform/crypto.h"

namespace store {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::string_view kMd5Scheme = "pbkdf2-sha256-md5";
constexpr size_t kSaltBytes = 16;
// A stored count above this is refused unchecked: a restored package could
// otherwise make every login run for minutes.
constexpr uint32_t kMaxRounds = 10 * kPwdRounds;

// "<scheme>$<rounds>$<salt hex>$<key hex>" of `secret` under a fresh salt.
std::string Derive(std::string_view scheme, std::string_view secret) {
  std::array<unsigned char, kSaltBytes> salt{};
  if (!platform::RandomBytes(salt.data(), salt.size())) return {};
  const std::string saltText(reinterpret_cast<const char*>(salt.data()), salt.size());
  const auto key = platform::Pbkdf2Sha256(secret, saltText, kPwdRounds);
  if (!key) return {};
  return std::string(scheme) + "$" + std::to_string(kPwdRounds) + "$" +
         base::HexLower(salt.data(), salt.size()) + "$" + base::HexLower(key->data(), key->size());
}

struct Parsed {
  std::string scheme;
  uint32_t rounds = 0;
  std::string salt;
  std::string key;
};

std::optional<Parsed> Parse(std::string_view stored) {
  const std::vector<std::string> parts = base::Split(stored, '$');
  if (parts.size() != 4) return std::nullopt;
  const auto rounds = base::ParseUint64(parts[1]);
  if (!rounds || *rounds == 0 || *rounds > kMaxRounds) return std::nullopt;
  auto salt = base::FromHexLower(parts[2]);
  auto key = base::FromHexLower(parts[3]);
  if (!salt || salt->empty() || !key || key->size() != 32) return std::nullopt;
  return Parsed{parts[0], static_cast<uint32_t>(*rounds), std::move(*salt), std::move(*key)};
}

}  // namespace

std::string Md5(std::string_view text) {
  const auto d = platform::Md5Digest(text);
  return base::HexLower(d.data(), d.size());
}

std::string DigestPwd(std::string_view pwd) { return Derive(kScheme, pwd); }

bool IsMd5Digest(std::string_view stored) {
  if (stored.size() != 32) return false;
  for (char c : stored) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string WrapMd5Digest(std::string_view md5Hex) { return Derive(kMd5Scheme, md5Hex); }

PwdMatch MatchPwd(std::string_view stored, std::string_view pwd) {
  if (IsMd5Digest(stored)) {
    return platform::SameBytes(Md5(pwd), stored) ? PwdMatch::kYesStale : PwdMatch::kNo;
  }
  const auto p = Parse(stored);
  if (!p) return PwdMatch::kNo;
  std::string secret;
  if (p->scheme == kScheme) {
    secret = std::string(pwd);
  } else if (p->scheme == kMd5Scheme) {
    secret = Md5(pwd);
  } else {
    return PwdMatch::kNo;
  }
  const auto key = platform::Pbkdf2Sha256(secret, p->salt, p->rounds);
  if (!key) return PwdMatch::kNo;
  if (!platform::SameBytes(std::string_view(reinterpret_cast<const char*>(key->data()), key->size()),
                           p->key)) {
    return PwdMatch::kNo;
  }
  const bool current = p->scheme == kScheme && p->rounds == kPwdRounds;
  return current ? PwdMatch::kYes : PwdMatch::kYesStale;
}

}  // namespace store
