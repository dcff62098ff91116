/*
 * Tokenizes UTF-8 XML in one growable buffer and calls the handler for element starts, ends and
 * text. ScanXml builds a Scanner whose Run alternates Scan, which works through the buffered
 * tokens, with Fill, which shifts the unread tail to the front and reads more. Markup is rescanned
 * from its '<' until it is complete, while text is delivered in whatever pieces the buffer yields.
 * Attribute pointers and text views lead into the buffer, which later calls overwrite, so a
 * handler must copy what it keeps. ScannerTakes judges from a document's first bytes whether it
 * suits this scanner.
 */
#include "xlsx/xml_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "xlsx/xml_chars.h"

namespace xlsx {
namespace {

using namespace xmlchar;

// One instance parses one document: eof_, lines_ and state_ are not reset. The reader, the name
// and the handler are held by reference and must outlive Run.
class Scanner {
 public:
  Scanner(const XmlReader& read, const std::string& name, XmlHandler& h, const ScanOptions& o)
      : read_(read), name_(name), h_(h), opts_(o) {}

  base::Status Run(std::string_view prefix) {
    // The buffer must hold the whole prefix, so a prefix longer than bufferBytes, or even than
    // maxTokenBytes, is accepted.
    cap_ = std::max(opts_.bufferBytes, prefix.size());
    if (cap_ < 16) cap_ = 16;
    buf_.reset(new char[cap_]);
    std::memcpy(buf_.get(), prefix.data(), prefix.size());
    end_ = prefix.size();
    bool bomChecked = false;
    for (;;) {
      if (!bomChecked) {
        // The byte order mark can be split over reads, so scanning waits for three bytes or the
        // end of input.
        if (end_ < 3 && !eof_) {
          if (!Fill()) return Result();
          continue;
        }
        // Skipping the mark through pos_ leaves atStart_ set, so a declaration right behind it
        // still counts as first.
        if (std::string_view(buf_.get(), std::min<size_t>(end_, 3)) == kBom) pos_ = 3;
        bomChecked = true;
      }
      Step s = Scan();
      if (s != kMore) break;
      // With no input left, kMore is final: leftover bytes are an unfinished token, an empty
      // buffer before or inside the root is an incomplete document, and an empty buffer in kEpilog
      // is success.
      if (eof_) {
        if (pos_ < end_) {
          Fail("unclosed token", buf_.get() + pos_);
        } else if (state_ != kEpilog) {
          Fail(state_ == kProlog ? "no element found" : "unclosed element", buf_.get() + end_);
        }
        break;
      }
      if (!Fill()) break;
    }
    if (opts_.nonAsciiName) *opts_.nonAsciiName = nonAsciiName_;
    return Result();
  }

 private:
  // kMore asks for input and leaves a markup token unconsumed. kStop means the handler failed or
  // is done. kFail means error_ or refused_ is set.
  enum Step { kOk, kMore, kStop, kFail };
  // Between tokens kContent implies that starts_ is not empty, which EndTag relies on when it
  // calls starts_.back().
  enum State { kProlog, kContent, kEpilog };

  // A scan ended by the handler's Done() has none of these set and returns Ok, although the rest
  // of the document was not checked.
  base::Status Result() const {
    if (refused_) return base::Err("DTD or entity declaration in " + name_);
    if (!h_.failure.ok()) return h_.failure;
    if (!error_.empty()) return base::Err(error_);
    return base::Status::Ok();
  }

  Step Fail(const char* what, const char* at) {
    uint64_t line = lines_ + CountLines(buf_.get(), at);
    error_ = "bad XML in " + name_ + ": " + what + " at line " + std::to_string(line);
    return kFail;
  }

  // Has to be asked after handler calls, before the next event, so that a handler that failed or
  // is done gets no further ones.
  Step Stopped() const { return !h_.failure.ok() || h_.Done() ? kStop : kOk; }

  // Moves the unread tail to the front (growing the buffer when the tail
  // fills it) and reads once more. False on a read error or an overlong token.
  bool Fill() {
    char* b = buf_.get();
    if (pos_ > 0) {
      // These line ends must be added before the move overwrites them.
      lines_ += CountLines(b, b + pos_);
      std::memmove(b, b + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    // The unread tail alone fills the buffer. Growing it here also means read_ is not asked for
    // zero bytes, whose answer of 0 would pass for the end of input.
    if (end_ == cap_) {
      if (cap_ >= opts_.maxTokenBytes) {
        Fail("token too long", b);
        return false;
      }
      // Doubles up to the limit. With bufferBytes 16 and maxTokenBytes 128 the sizes run 16, 32,
      // 64, 128, and a token still unfinished at 128 bytes is an error.
      size_t cap = std::min(cap_ * 2, std::max(opts_.maxTokenBytes, cap_ + 1));
      std::unique_ptr<char[]> grown(new char[cap]);
      std::memcpy(grown.get(), b, end_);
      buf_ = std::move(grown);
      cap_ = cap;
    }
    auto got = read_(buf_.get() + end_, cap_ - end_);
    if (!got.ok()) {
      error_ = got.error();
      return false;
    }
    if (*got == 0) eof_ = true;
    end_ += *got;
    return true;
  }

  // Runs over the tokens in the buffer; kMore when it needs more input.
  Step Scan() {
    // Raw pointers hold for the whole call because only Fill moves or replaces the buffer, and it
    // runs between scans.
    char* p = buf_.get() + pos_;
    char* e = buf_.get() + end_;
    for (;;) {
      pos_ = static_cast<size_t>(p - buf_.get());
      if (p == e) return kMore;
      Step s;
      if (*p == '<') {
        s = Markup(p, e);
      } else if (state_ == kContent) {
        s = Text(p, e);
      } else if (Is(*p, kSpace)) {
        while (p < e && Is(*p, kSpace)) ++p;
        s = kOk;
      } else {
        return Fail(state_ == kProlog ? "text before the root element" : "junk after document element", p);
      }
      // Text may have consumed part of its run before asking for more. Markup leaves p at its '<'
      // and is scanned again from there.
      if (s == kMore) pos_ = static_cast<size_t>(p - buf_.get());
      if (s != kOk) return s;
      // Reached only after a complete token, so a declaration split over reads is still the first
      // one, while a single leading space rules it out.
      atStart_ = false;
    }
  }

  Step Markup(char*& p, char* e) {
    if (e - p < 2) return kMore;
    switch (p[1]) {
      case '/':
        return EndTag(p, e);
      case '?':
        return Pi(p, e);
      case '!':
        return Bang(p, e);
      default:
        return StartTag(p, e);
    }
  }

  // Scans a name from `q`; on kOk `q` is past it.
  Step Name(char*& q, char* e) {
    if (q == e) return kMore;
    if (static_cast<uint8_t>(*q) < 0x80) {
      if (!Is(*q, kNameStart)) return Fail("not well-formed (invalid token)", q);
      ++q;
    }
    for (;;) {
      while (q < e && Is(*q, kNameChar)) ++q;
      // A name that touches the end of the buffer may go on in the next read, so it is not
      // finished yet.
      if (q == e) return kMore;
      if (static_cast<uint8_t>(*q) < 0x80) return kOk;
      int n = Utf8Len(q, e);
      if (n == 0) return kMore;
      if (n < 0) return Fail("not well-formed (invalid token)", q);
      // Any valid non-ASCII character is taken into a name; the flag lets the caller learn that
      // this happened.
      nonAsciiName_ = true;
      q += n;
    }
  }

  // As Name; ASCII names, the rule, are scanned here without a call.
  Step FastName(char*& q, char* e) {
    char* r = q;
    if (r < e && Is(*r, kNameStart)) {
      ++r;
      while (r < e && Is(*r, kNameChar)) ++r;
      // q moves only on success. A name that reaches the end of the buffer, holds a non-ASCII byte
      // or is invalid is scanned again from its first byte by Name, which decides the outcome.
      if (r < e && static_cast<uint8_t>(*r) < 0x80) {
        q = r;
        return kOk;
      }
    }
    return Name(q, e);
  }

  // Skips allowed characters from `q` up to `stop`; kOk with `q` at it.
  Step Chars(char*& q, char* e, char stop) {
    // A stop byte does not have to end the construct: the caller looks at the bytes behind it and
    // steps over it when it is data.
    for (;;) {
      while (q < e && Is(*q, kCharPlain) && *q != stop) ++q;
      if (q == e) return kMore;
      if (*q == stop) return kOk;
      if (static_cast<uint8_t>(*q) < 0x80) return Fail("not well-formed (invalid token)", q);
      int n = Utf8Len(q, e);
      if (n == 0) return kMore;
      if (n < 0) return Fail("not well-formed (invalid token)", q);
      q += n;
    }
  }

  // Works in two passes. The first only records spans, because kMore can abandon it anywhere and
  // the tag is then rescanned. Decoding in place before the tag is complete would decode twice,
  // turning "&amp;lt;" into "<".
  Step StartTag(char*& p, char* e) {
    if (state_ == kEpilog) return Fail("junk after document element", p);
    char* q = p + 1;
    if (Step s = FastName(q, e); s != kOk) return s;
    char* name = p + 1;
    char* nameEnd = q;
    spans_.clear();
    bool empty = false;
    for (;;) {
      if (q == e) return kMore;
      if (*q == '>') {
        ++q;
        break;
      }
      if (*q == '/') {
        if (q + 1 == e) return kMore;
        if (q[1] != '>') return Fail("not well-formed (invalid token)", q);
        q += 2;
        empty = true;
        break;
      }
      // After a name or a value only '>', '/' or white space may follow, which is what refuses
      // x="1"y="2".
      if (!Is(*q, kSpace)) return Fail("not well-formed (invalid token)", q);
      while (q < e && Is(*q, kSpace)) ++q;
      if (q == e) return kMore;
      if (*q == '>' || *q == '/') continue;
      Span a;
      a.name = q;
      if (Step s = FastName(q, e); s != kOk) return s;
      a.nameEnd = q;
      while (q < e && Is(*q, kSpace)) ++q;
      if (q == e) return kMore;
      if (*q != '=') return Fail("not well-formed (invalid token)", q);
      ++q;
      while (q < e && Is(*q, kSpace)) ++q;
      if (q == e) return kMore;
      char quote = *q;
      if (quote != '"' && quote != '\'') return Fail("not well-formed (invalid token)", q);
      a.value = ++q;
      a.decode = false;
      for (;;) {
        while (q < e && Is(*q, kAttrPlain)) ++q;
        if (q == e) return kMore;
        char c = *q;
        if (c == quote) break;
        if (c == '"' || c == '\'') {
          ++q;
        } else if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
          // Only marked values go through DecodeAttr; the others are handed over as they stand.
          a.decode = true;
          ++q;
        } else if (c == '<') {
          return Fail("not well-formed (invalid token)", q);
        } else if (static_cast<uint8_t>(c) < 0x80) {
          return Fail("not well-formed (invalid token)", q);
        } else {
          int n = Utf8Len(q, e);
          if (n == 0) return kMore;
          if (n < 0) return Fail("not well-formed (invalid token)", q);
          q += n;
        }
      }
      // valueEnd rests on the closing quote, a byte that is free to take the terminator later.
      a.valueEnd = q++;
      spans_.push_back(a);
    }
    // The whole tag is in the buffer: decode values, terminate strings.
    attrs_.clear();
    for (size_t i = 0; i < spans_.size(); ++i) {
      Span& a = spans_[i];
      size_t len = static_cast<size_t>(a.nameEnd - a.name);
      // Names are compared as written, prefix included. The search is quadratic in the number of
      // attributes.
      for (size_t j = 0; j < i; ++j) {
        const Span& b = spans_[j];
        if (static_cast<size_t>(b.nameEnd - b.name) == len && SameName(a.name, b.name, len)) {
          return Fail("duplicate attribute", a.name);
        }
      }
      if (a.decode && DecodeAttr(a) != kOk) return kFail;
    }
    // The terminators overwrite bytes the scan has already passed: the '=' or space behind the
    // name, and the closing quote or a byte freed by decoding.
    for (Span& a : spans_) {
      *a.nameEnd = '\0';
      *a.valueEnd = '\0';
      attrs_.push_back(a.name);
      attrs_.push_back(a.value);
    }
    // The handler gets name, value, name, value and so on up to this null; a tag without
    // attributes yields the null alone.
    attrs_.push_back(nullptr);
    std::string_view full(name, static_cast<size_t>(nameEnd - name));
    std::string_view local = LocalName(full);
    p = q;
    state_ = kContent;
    // The name is copied because the buffer may move before the end tag arrives. An empty element
    // ends below and needs no entry.
    if (!empty) {
      starts_.push_back(static_cast<uint32_t>(names_.size()));
      names_.append(full);
    }
    h_.Start(local, attrs_.data());
    // A stop here also suppresses the End of an empty element: a handler done at <b/> sees its
    // Start only.
    if (Stopped() != kOk) return kStop;
    if (empty) {
      h_.End(local);
      if (starts_.empty()) state_ = kEpilog;
      return Stopped();
    }
    return kOk;
  }

  struct Span {
    char* name;
    char* nameEnd;
    char* value;
    char* valueEnd;  // moves back when decoding shortens the value
    bool decode;
  };

  // Replaces references and normalises tab, CR, LF (CRLF as one) to spaces, in place.
  Step DecodeAttr(Span& a) {
    char* w = a.value;
    // Decoded characters are written out without another look, so a literal line feed becomes a
    // space while "&#10;" stays a line feed. w cannot overtake r, since a reference decodes to no
    // more bytes than it takes.
    for (const char* r = a.value; r < a.valueEnd;) {
      char c = *r;
      if (c == '&') {
        int len = 0;
        const char* next = nullptr;
        RefResult rr = ParseRef(r, a.valueEnd, w, &len, &next);
        // The value is complete, so a reference running past its end is malformed, not waiting for
        // input.
        if (rr != kRefOk) return Fail(RefError(rr == kRefMore ? kRefBad : rr), r);
        w += len;
        r = next;
      } else if (c == '\r') {
        *w++ = ' ';
        ++r;
        if (r < a.valueEnd && *r == '\n') ++r;
      } else {
        *w++ = c == '\t' || c == '\n' ? ' ' : c;
        ++r;
      }
    }
    // Stale bytes behind the shortened value could hold a line end that would be counted again.
    if (w != a.valueEnd) std::memset(w, ' ', static_cast<size_t>(a.valueEnd - w));
    a.valueEnd = w;
    return kOk;
  }

  Step EndTag(char*& p, char* e) {
    if (state_ != kContent) return Fail("not well-formed (invalid token)", p);
    std::string_view top(names_.data() + starts_.back(), names_.size() - starts_.back());
    char* q;
    // Usual case, the exact name followed at once by '>': for "row" that is 3 + 3 = 6 bytes with
    // '>' at p[5]. White space before '>', a tag cut by the buffer end and a mismatch take the
    // slower path.
    if (static_cast<size_t>(e - p) >= top.size() + 3 && SameName(p + 2, top.data(), top.size()) &&
        p[2 + top.size()] == '>') {
      q = p + 3 + top.size();
    } else {
      q = p + 2;
      if (Step s = FastName(q, e); s != kOk) return s;
      if (std::string_view(p + 2, static_cast<size_t>(q - p - 2)) != top) return Fail("mismatched tag", p);
      while (q < e && Is(*q, kSpace)) ++q;
      if (q == e) return kMore;
      if (*q != '>') return Fail("not well-formed (invalid token)", q);
      ++q;
    }
    p = q;
    // top is a view into names_, so End has to run before the name is removed.
    h_.End(LocalName(top));
    names_.resize(starts_.back());
    starts_.pop_back();
    if (starts_.empty()) state_ = kEpilog;
    return Stopped();
  }

  Step Pi(char*& p, char* e) {
    char* q = p + 2;
    if (Step s = FastName(q, e); s != kOk) return s;
    std::string_view target(p + 2, static_cast<size_t>(q - p - 2));
    bool decl = target == "xml";
    // Setting bit 0x20 folds ASCII capitals, so "XML" or "Xml" is refused as a target. Longer
    // names such as "xml-stylesheet" pass.
    if (!decl && target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l') {
      return Fail("not well-formed (invalid token)", p);
    }
    if (decl && !atStart_) return Fail("XML or text declaration not at start of entity", p);
    if (q == e) return kMore;
    char* body = q;
    if (*q != '?' && !Is(*q, kSpace)) return Fail("not well-formed (invalid token)", q);
    for (;;) {
      if (Step s = Chars(q, e, '?'); s != kOk) return s;
      if (q + 1 == e) return kMore;
      if (q[1] == '>') break;
      if (q == body) return Fail("not well-formed (invalid token)", q);  // "<?target?x"
      ++q;
    }
    if (decl) {
      std::string_view enc;
      if (!ParseDecl(std::string_view(body, static_cast<size_t>(q - body)), &enc)) {
        return Fail("XML declaration not well-formed", p);
      }
      if (!enc.empty() && !IsUtf8Name(enc)) return Fail("unknown encoding", p);
    }
    p = q + 2;
    return kOk;
  }

  Step Bang(char*& p, char* e) {
    static constexpr std::string_view kCdata = "<![CDATA[", kDoctype = "<!DOCTYPE";
    // Both keywords are 9 bytes long. Comparing just the bytes at hand lets a cut-off keyword wait
    // for input and a wrong one fail at once.
    std::string_view have(p, static_cast<size_t>(std::min<ptrdiff_t>(e - p, 9)));
    if (have.size() >= 3 && p[2] == '-') {
      if (have.size() < 4) return kMore;
      if (p[3] != '-') return Fail("not well-formed (invalid token)", p);
      char* q = p + 4;
      for (;;) {
        if (Step s = Chars(q, e, '-'); s != kOk) return s;
        if (e - q < 2) return kMore;
        // Inside a comment "--" is allowed only as part of the closing "-->", so "--->" is an
        // error while a single '-' is data.
        if (q[1] == '-') {
          if (e - q < 3) return kMore;
          if (q[2] != '>') return Fail("not well-formed (invalid token)", q);
          p = q + 3;
          return kOk;
        }
        ++q;
      }
    }
    if (kDoctype.substr(0, have.size()) == have) {
      if (have.size() < kDoctype.size()) return kMore;
      // Refused wherever it stands, and through its own flag, so that Result gives a message
      // distinct from malformed XML.
      refused_ = true;
      return kFail;
    }
    if (kCdata.substr(0, have.size()) != have) return Fail("not well-formed (invalid token)", p);
    if (have.size() < kCdata.size()) return kMore;
    if (state_ != kContent) return Fail("not well-formed (invalid token)", p);
    char* s = p + kCdata.size();
    char* q = s;
    for (;;) {
      if (Step st = Chars(q, e, ']'); st != kOk) return st;
      if (e - q < 3) return kMore;
      if (q[1] == ']' && q[2] == '>') break;
      // Steps one byte only: in "]]]>" the first ']' is data and the other two close the section.
      ++q;
    }
    p = q + 3;
    char* w = q;
    if (std::memchr(s, '\r', static_cast<size_t>(q - s))) w = NormaliseLines(s, q);
    // An empty section produces no Text call.
    if (w == s) return kOk;
    h_.Text(std::string_view(s, static_cast<size_t>(w - s)));
    if (w != q) std::memset(w, ' ', static_cast<size_t>(q - w));
    return Stopped();
  }

  // CRLF and lone CR in [s, e) become LF, in place; returns the new end.
  static char* NormaliseLines(char* s, char* e) {
    // "a\r\nb\rc" becomes "a\nb\nc", 6 bytes to 5; the output never grows, so w stays at or behind
    // r.
    char* w = s;
    for (char* r = s; r < e;) {
      if (*r == '\r') {
        *w++ = '\n';
        ++r;
        if (r < e && *r == '\n') ++r;
      } else {
        *w++ = *r++;
      }
    }
    return w;
  }

  // Character data up to the next '<' (or the end of the buffer), decoded in
  // place and handed over as one piece.
  Step Text(char*& p, char* e) {
    char* s = p;
    char* w = p;    // end of the decoded output
    char* seg = p;  // start of the plain bytes not yet moved to w
    Step result = kOk;
    // Plain bytes are moved only when something before them shrank. In "a&lt;b" the 'a' stays, '<'
    // lands at offset 1 and 'b' moves from 5 to 2. Callers that go on must reset seg.
    auto flushSeg = [&] {
      if (w != seg) std::memmove(w, seg, static_cast<size_t>(p - seg));
      w += p - seg;
    };
    auto fail = [&](const char* what) {
      if (w != seg) std::memset(w, ' ', static_cast<size_t>(seg - w));  // freed bytes: no line ends
      return Fail(what, p);
    };
    for (;;) {
      while (e - p >= 8 && TextPlain8(p)) p += 8;
      while (p < e && Is(*p, kTextPlain)) ++p;
      if (p == e) {
        result = kMore;
        break;
      }
      char c = *p;
      if (c == '<') break;
      if (c == '&') {
        // Decoded into a side buffer because the plain bytes from seg to p have not been moved
        // yet, and writing at w could overwrite them.
        char out[4];
        int len = 0;
        const char* next = nullptr;
        RefResult rr = ParseRef(p, e, out, &len, &next);
        if (rr == kRefMore && !eof_) {
          result = kMore;
          break;
        }
        if (rr != kRefOk) return fail(RefError(rr == kRefMore ? kRefBad : rr));
        flushSeg();
        std::memcpy(w, out, static_cast<size_t>(len));
        w += len;
        p = const_cast<char*>(next);
        seg = p;
      } else if (c == '\r') {
        // Whether a line feed follows is not known yet; deciding now could turn one CRLF into two
        // line ends.
        if (p + 1 == e && !eof_) {
          result = kMore;
          break;
        }
        flushSeg();
        *w++ = '\n';
        ++p;
        if (p < e && *p == '\n') ++p;
        seg = p;
      } else if (c == ']') {
        // Three bytes are needed to tell "]]>" from plain brackets. The text before the ']' is
        // still delivered, and the next call starts at the bracket.
        if (e - p < 3 && !eof_) {
          result = kMore;
          break;
        }
        if (e - p >= 3 && p[1] == ']' && p[2] == '>') return fail("]]> in character data");
        ++p;
      } else if (static_cast<uint8_t>(c) < 0x80) {
        return fail("not well-formed (invalid token)");
      } else {
        int n = Utf8Len(p, e);
        if (n < 0 || (n == 0 && eof_)) return fail("not well-formed (invalid token)");
        if (n == 0) {
          result = kMore;
          break;
        }
        p += n;
      }
    }
    flushSeg();
    if (w != s) h_.Text(std::string_view(s, static_cast<size_t>(w - s)));
    // The bytes freed by decoding must not count as line ends in a later error.
    if (w != p) std::memset(w, ' ', static_cast<size_t>(p - w));
    // The handler is asked only if it was called, and its stop takes precedence over a request for
    // more input.
    if (w != s && Stopped() != kOk) return kStop;
    return result;
  }

  const XmlReader& read_;
  const std::string& name_;
  XmlHandler& h_;
  ScanOptions opts_;
  std::unique_ptr<char[]> buf_;
  // pos_ <= end_ <= cap_; the bytes from pos_ to end_ are read but not yet consumed.
  size_t cap_ = 0, pos_ = 0, end_ = 0;
  bool eof_ = false;
  uint64_t lines_ = 1;  // line of buf_[0]
  State state_ = kProlog;
  bool atStart_ = true;
  bool refused_ = false;
  bool nonAsciiName_ = false;
  std::string names_;             // the open elements' names, one after another
  // With <sheet><row> open, names_ is "sheetrow" and starts_ is {0, 5}; closing row cuts names_
  // back to 5.
  std::vector<uint32_t> starts_;  // where each starts in names_
  // spans_ and attrs_ are refilled for each start tag and are members so that their storage is
  // reused.
  std::vector<Span> spans_;
  std::vector<const char*> attrs_;
  std::string error_;
};

}  // namespace

bool ScannerTakes(std::string_view s) {
  if (s.size() >= 2) {
    auto b0 = static_cast<uint8_t>(s[0]), b1 = static_cast<uint8_t>(s[1]);
    // A UTF-16 byte order mark, or a zero among the first two bytes as in UTF-16 "<", rules this
    // scanner out.
    if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE) || b0 == 0 || b1 == 0) return false;
  }
  if (s.substr(0, 3) == kBom) s.remove_prefix(3);
  // Only "<?xml" followed by white space or '?' counts as a declaration; "<?xml-stylesheet" is an
  // ordinary instruction.
  if (s.substr(0, 5) != "<?xml" || s.size() < 6 || !(Is(s[5], kSpace) || s[5] == '?')) return true;
  size_t end = s.find("?>", 5);
  // Without the closing "?>" the declared encoding cannot be relied on.
  if (end == std::string_view::npos) return false;
  std::string_view enc;
  if (!ParseDecl(s.substr(5, end - 5), &enc)) return false;
  return enc.empty() || IsUtf8Name(enc);
}

}  // namespace xlsx

namespace xlsx {

base::Status ScanXml(std::string_view prefix, const XmlReader& read, const std::string& name,
                     XmlHandler& handler, const ScanOptions& options) {
  // The scanner and its buffer live only for this call.
  Scanner scanner(read, name, handler, options);
  return scanner.Run(prefix);
}

}  // namespace xlsx
