// The JSON forms of the records: members in field order, base fields first,
// date-times as RFC 3339 text, DeletedAt null while live, nested records as
// objects and unfilled lists as null. Reading matches members without regard
// to letter case, lets a later member win, ignores unknown members and
// refuses a member of the wrong JSON type.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/strings.h"
#include "store/internal/table.h"

namespace store {

// A record text that cannot be read: the sender's input, refused.
inline base::Error BadRecord(std::string message) {
  return base::Err(std::move(message), base::ErrorKind::kInvalidInput);
}

using Json = nlohmann::ordered_json;

template <class R>
void AppendFields(Json& j, const R& r, const Field<R>& f) {
  std::visit(
      [&](auto m) {
        using T = std::decay_t<decltype(r.*m)>;
        const auto& v = r.*m;
        if constexpr (std::is_same_v<T, base::DateTime>)
          j[f.json] = v.ToRfc3339();
        else if constexpr (std::is_same_v<T, std::optional<base::DateTime>>) {
          if (v)
            j[f.json] = v->ToRfc3339();
          else
            j[f.json] = nullptr;
        } else
          j[f.json] = v;
      },
      f.member);
}

template <class R>
Json ToJson(const R& r) {
  Json j = Json::object();
  for (const auto& f : Table<R>::Fields()) AppendFields(j, r, f);
  return j;
}

Json ToJson(const DrawRecord& h);
// A whole draw as the draw routes answer it: ToJson with its ProofHash and
// ProofSeq.
Json DrawToJson(const DrawRecord& h);
Json ToJson(const DrawGroup& g);

// The history's rows carry their proof's hash and number (DrawToJson).
Json ToJsonList(const std::vector<DrawRecord>& rows);

template <class R>
Json ToJsonList(const std::vector<R>& rows) {
  Json a = Json::array();
  for (const auto& r : rows) a.push_back(ToJson(r));
  return a;
}

// Reads one field from a JSON value; error text when the type is wrong.
template <class R>
base::Status ReadJsonField(R& r, const Field<R>& f, const Json& v) {
  return std::visit(
      [&](auto m) -> base::Status {
        using T = std::decay_t<decltype(r.*m)>;
        auto& dst = r.*m;
        const std::string where = std::string(" into field ") + f.name;
        if constexpr (std::is_same_v<T, std::optional<base::DateTime>>) {
          if (v.is_null()) {
            dst.reset();
            return base::Status::Ok();
          }
        }
        if (v.is_null()) return base::Status::Ok();  // null leaves the field alone
        if constexpr (std::is_same_v<T, std::string>) {
          if (!v.is_string()) return BadRecord(std::string("cannot unmarshal ") + v.type_name() + where);
          dst = v.template get<std::string>();
        } else if constexpr (std::is_same_v<T, bool>) {
          if (!v.is_boolean()) return BadRecord(std::string("cannot unmarshal ") + v.type_name() + where);
          dst = v.template get<bool>();
        } else if constexpr (std::is_same_v<T, base::DateTime> ||
                             std::is_same_v<T, std::optional<base::DateTime>>) {
          if (!v.is_string()) return BadRecord(std::string("cannot unmarshal ") + v.type_name() + where);
          auto t = base::DateTime::FromRfc3339(v.template get<std::string>());
          if (!t) return BadRecord("parsing time " + v.dump() + where);
          dst = *t;
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          if (!v.is_number_unsigned())
            return BadRecord(std::string("cannot unmarshal number ") + v.dump() + where);
          dst = v.template get<uint64_t>();
        } else {
          if (!v.is_number_integer())
            return BadRecord(std::string("cannot unmarshal ") + v.type_name() + where);
          if (v.is_number_unsigned() && v.template get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
            return BadRecord("cannot unmarshal number " + v.dump() + where);
          }
          dst = v.template get<int64_t>();
        }
        return base::Status::Ok();
      },
      f.member);
}

// Reads a record from JSON text. On error `out` is left unchanged.
template <class R>
base::Status FromJson(std::string_view text, R* out) {
  Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    return BadRecord(text.empty() ? "unexpected end of JSON input" : "invalid JSON text");
  }
  R r;
  if (j.is_null()) {
    *out = r;
    return base::Status::Ok();
  }
  if (!j.is_object()) return BadRecord(std::string("cannot unmarshal ") + j.type_name() + " into a record");
  for (auto it = j.begin(); it != j.end(); ++it) {
    for (const auto& f : Table<R>::Fields()) {
      if (!base::EqualFold(it.key(), f.json)) continue;
      base::Status st = ReadJsonField(r, f, it.value());
      if (!st.ok()) return st;
      break;
    }
  }
  *out = std::move(r);
  return base::Status::Ok();
}

}  // namespace store
