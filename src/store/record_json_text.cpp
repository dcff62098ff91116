#include "store/record_json_text.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "base/strings.h"
#include "store/record_json.h"

namespace store {
namespace {

// The bytes written as they stand: printable ASCII but for the quote, the
// backslash and the three the envelope escapes.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return plain;
}();

// The escape of an ASCII byte that is not copied as it stands.
void AppendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\r':
      out += "\\r";
      break;
    default: {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    }
  }
}

void AppendString(std::string& out, std::string_view s) {
  const size_t start = out.size();
  out += '"';
  size_t run = 0;  // the start of the bytes copied as they stand
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (kPlain[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      char32_t cp;
      const size_t n = base::DecodeUtf8(s, i, &cp);  // 0: not well-formed, as the JSON library decides
      if (n == 0) {
        // Not UTF-8: the JSON library's own replacement, whatever it makes of it.
        out.resize(start);
        base::AppendJsonHtmlSafe(out,
                                 Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace));
        return;
      }
      i += n;
      continue;
    }
    out.append(s.data() + run, i - run);
    AppendEscape(out, c);
    run = ++i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void AppendKey(std::string& out, const char* key) {
  out += '"';
  out += key;
  out += "\":";
}

template <class R>
void AppendValue(std::string& out, const R& r, const Field<R>& f) {
  std::visit(
      [&](auto m) {
        using T = std::decay_t<decltype(r.*m)>;
        const auto& v = r.*m;
        if constexpr (std::is_same_v<T, std::string>)
          AppendString(out, v);
        else if constexpr (std::is_same_v<T, bool>)
          out += v ? "true" : "false";
        else if constexpr (std::is_same_v<T, base::DateTime>)
          AppendString(out, v.ToRfc3339());
        else if constexpr (std::is_same_v<T, std::optional<base::DateTime>>) {
          if (v)
            AppendString(out, v->ToRfc3339());
          else
            out += "null";
        } else
          out += std::to_string(v);
      },
      f.member);
}

// The members of one field, with the comma before it unless it is the first.
template <class R>
void AppendField(std::string& out, const R& r, const Field<R>& f, bool& first) {
  if (!first) out += ',';
  first = false;
  AppendKey(out, f.json);
  AppendValue(out, r, f);
}

// A drawn member: its fields, then "Deleted" (ToJson's MemberJson).
template <class R>
void AppendMember(std::string& out, const R& r) {
  out += '{';
  bool first = true;
  for (const auto& f : Table<R>::Fields()) AppendField(out, r, f, first);
  out += ",\"Deleted\":";
  out += r.DeletedAt ? "true" : "false";
  out += '}';
}

template <class R>
void AppendMembers(std::string& out, const std::optional<std::vector<R>>& rows) {
  if (!rows) {
    out += "null";
    return;
  }
  out += '[';
  for (size_t i = 0; i < rows->size(); ++i) {
    if (i) out += ',';
    AppendMember(out, (*rows)[i]);
  }
  out += ']';
}

void AppendDraw(std::string& out, const DrawRecord& h);

void AppendGroup(std::string& out, const DrawGroup& g) {
  out += '{';
  bool first = true;
  for (const auto& f : Table<DrawGroup>::Fields()) {
    const std::string_view col = f.column;
    if (col == "his_id") {
      out += first ? "" : ",";
      first = false;
      AppendKey(out, "InspactHis");
      AppendDraw(out, g.His);
    }
    if (col == "leader_id") {
      out += first ? "" : ",";
      first = false;
      AppendKey(out, "Leader");
      AppendMember(out, g.Leader);
    }
    AppendField(out, g, f, first);
  }
  out += ",\"Inspactors\":";
  AppendMembers(out, g.Inspectors);
  out += ",\"Merchants\":";
  AppendMembers(out, g.Merchants);
  out += '}';
}

// ToJson(DrawRecord) without its closing brace.
void AppendDrawMembers(std::string& out, const DrawRecord& h) {
  out += '{';
  bool first = true;
  for (const auto& f : Table<DrawRecord>::Fields()) {
    if (std::string_view(f.column) == "group_count") {
      out += first ? "" : ",";
      first = false;
      AppendKey(out, "Groups");
      if (h.Groups) {
        out += '[';
        for (size_t i = 0; i < h.Groups->size(); ++i) {
          if (i) out += ',';
          AppendGroup(out, (*h.Groups)[i]);
        }
        out += ']';
      } else {
        out += "null";
      }
    }
    AppendField(out, h, f, first);
  }
}

void AppendDraw(std::string& out, const DrawRecord& h) {
  AppendDrawMembers(out, h);
  out += '}';
}

// A guess at the text's length, so that it grows once or twice at most.
size_t SizeHint(const DrawRecord& h) {
  size_t members = 0;
  if (h.Groups) {
    for (const auto& g : *h.Groups) {
      members += 1 + (g.Inspectors ? g.Inspectors->size() : 0) + (g.Merchants ? g.Merchants->size() : 0);
    }
  }
  return 1024 + members * 512;
}

}  // namespace

std::string DrawJsonText(const DrawRecord& h) {
  std::string out;
  out.reserve(SizeHint(h));
  AppendDrawMembers(out, h);
  out += ",\"ProofHash\":";
  AppendString(out, h.ProofHash);
  out += ",\"ProofSeq\":";
  out += std::to_string(h.ProofSeq);
  out += '}';
  return out;
}

}  // namespace store
