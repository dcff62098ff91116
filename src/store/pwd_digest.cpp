#include "store/pwd_digest.h"

#include <array>
#include <map>
#include <mutex>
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

// The passwords found right since start-up, each kept only as its HMAC under
// a random key of this run, by the stored digest it matched: the same right
// password again (every login of the page, dozens at once under load) is
// checked without the slow derivation. A wrong one always pays for it, and a
// changed digest is a new entry.
class VerifiedPasswords {
 public:
  bool Has(std::string_view stored, std::string_view pwd) {
    std::lock_guard<std::mutex> lock(mu_);
    if (key_.empty()) return false;
    auto it = macs_.find(std::string(stored));
    return it != macs_.end() && platform::SameBytes(it->second, Mac(pwd));
  }

  void Add(std::string_view stored, std::string_view pwd) {
    std::lock_guard<std::mutex> lock(mu_);
    if (key_.empty()) {
      std::array<unsigned char, 32> key{};
      if (!platform::RandomBytes(key.data(), key.size())) return;
      key_.assign(reinterpret_cast<const char*>(key.data()), key.size());
    }
    if (macs_.size() >= kMaxEntries) macs_.clear();
    macs_[std::string(stored)] = Mac(pwd);
  }

 private:
  static constexpr size_t kMaxEntries = 16;

  std::string Mac(std::string_view pwd) const {
    const auto mac = platform::HmacSha256(key_, pwd);
    return std::string(reinterpret_cast<const char*>(mac.data()), mac.size());
  }

  std::mutex mu_;
  std::string key_;  // drawn at the first password found right
  std::map<std::string, std::string> macs_;
};

VerifiedPasswords& Verified() {
  static VerifiedPasswords verified;
  return verified;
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
  const bool current = p->scheme == kScheme && p->rounds == kPwdRounds;
  if (current && Verified().Has(stored, pwd)) return PwdMatch::kYes;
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
  if (!current) return PwdMatch::kYesStale;
  Verified().Add(stored, pwd);
  return PwdMatch::kYes;
}

}  // namespace store
