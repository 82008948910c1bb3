// Metasequoia text reader.
//
// [SECTION] tokens       - the token stream and number conversion
// [SECTION] materials    - first pass: the "Material" chunk
// [SECTION] objects      - second pass: "Object" chunks, faces, mirroring
// [SECTION] entry        - header check and the two passes
#include "assets/mqo.h"

#include <cfloat>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>

#include "assets/decimal.h"
#include "assets/sjis.h"

namespace kovalmi::assets::mqo {

namespace {

// ---------------------------------------------------------------------------
// [SECTION] tokens
// ---------------------------------------------------------------------------

enum class Tok { End, Error, String, LParen, RParen, LBrace, RBrace, Number, Word };

struct Token {
  Tok type = Tok::End;
  std::string_view text;  // a string's text without its quotes

  bool is(Tok t) const { return type == t; }
  bool isWord(std::string_view w) const { return type == Tok::Word && text == w; }
};

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNumberChar(char c) { return c == '-' || c == '.' || isDigit(c); }

class Tokenizer {
 public:
  Tokenizer(std::string_view text, std::size_t pos)
      : text_(text), pos_(pos < text.size() ? pos : text.size()) {}

  Token next() {
    while (pos_ < text_.size() && isSeparator(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return {Tok::End, {}};
    const char c = text_[pos_];
    const std::size_t start = pos_;
    switch (c) {
      case '(':
        ++pos_;
        return {Tok::LParen, text_.substr(start, 1)};
      case ')':
        ++pos_;
        return {Tok::RParen, text_.substr(start, 1)};
      case '{':
        ++pos_;
        return {Tok::LBrace, text_.substr(start, 1)};
      case '}':
        ++pos_;
        return {Tok::RBrace, text_.substr(start, 1)};
      default:
        break;
    }
    if (c == '"') {
      // A Shift-JIS lead byte takes the next byte with it, so a trail byte
      // equal to '"' does not end the string.
      std::size_t i = start + 1;
      while (i < text_.size() && text_[i] != '"')
        i += isSjisLeadByte(static_cast<unsigned char>(text_[i])) ? 2 : 1;
      if (i >= text_.size()) return error();
      pos_ = i + 1;
      return {Tok::String, text_.substr(start + 1, i - start - 1)};
    }
    if (isNumberChar(c)) {
      while (pos_ < text_.size() && isNumberChar(text_[pos_])) ++pos_;
      return {Tok::Number, text_.substr(start, pos_ - start)};
    }
    if (isLetter(c)) {
      while (pos_ < text_.size() &&
             (isLetter(text_[pos_]) || isDigit(text_[pos_]) || text_[pos_] == '_'))
        ++pos_;
      return {Tok::Word, text_.substr(start, pos_ - start)};
    }
    return error();
  }

  // Takes the next token when it is the word `w`; else leaves it for next().
  bool takeWord(std::string_view w) {
    const std::size_t saved = pos_;
    if (next().isWord(w)) return true;
    pos_ = saved;
    return false;
  }

  // Skips spaces and tabs; true when the line ends here (a CR).
  bool atLineEnd() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    return pos_ < text_.size() && text_[pos_] == '\r';
  }

  std::size_t remaining() const { return text_.size() - pos_; }

 private:
  static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  Token error() {
    pos_ = text_.size();
    return {Tok::Error, {}};
  }

  std::string_view text_;
  std::size_t pos_;
};

// Integer value of a number token, as far as it reads as one: an optional
// "-", then digits ("15.0" is 15, "-" is 0). Saturates instead of overflowing.
int64_t toInteger(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t v = 0;
  constexpr int64_t kLimit = int64_t{1} << 40;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > kLimit) v = kLimit;
  }
  return negative ? -v : v;
}

int toInt(std::string_view s) {
  int64_t v = toInteger(s);
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Float value of a number token, read as far as it forms a decimal number
// ("1.5.2" is 1.5, "-" is 0). Magnitudes beyond float range become the
// largest float, ones too small for it become zero.
float toFloat(std::string_view s) {
  // The common case first: "-ddd.ddd" with at most 2^24 as its digits and
  // at most ten after the point. Both the digits and the power of ten are
  // then exact as floats, and one division rounds the quotient correctly,
  // exactly as from_chars below rounds the decimal (so the value is the same
  // to the bit).
  {
    static constexpr float kTens[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                        1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    uint32_t digits = 0;
    int after = -1;  // digits after the point; -1 before it
    bool any = false, fits = true;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '.' && after < 0) {
        after = 0;
        continue;
      }
      if (!isDigit(c)) break;
      any = true;
      if (after >= 0) ++after;
      if (digits > (uint32_t{1} << 24) / 10) {
        fits = false;
        break;
      }
      digits = digits * 10 + static_cast<uint32_t>(c - '0');
    }
    if (any && fits && digits <= (uint32_t{1} << 24) && after <= 10) {
      const float v = static_cast<float>(digits) / kTens[after < 0 ? 0 : after];
      return negative ? -v : v;
    }
  }
  float v = 0.0f;
  auto [ptr, ec] = floatFromChars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::invalid_argument) return 0.0f;
  if (ec == std::errc::result_out_of_range) {
    const bool negative = !s.empty() && s[0] == '-';
    bool large = false;
    for (char c : s) {
      if (c == '.') break;
      if (c >= '1' && c <= '9') large = true;
    }
    const float magnitude = large ? FLT_MAX : 0.0f;
    return negative ? -magnitude : magnitude;
  }
  (void)ptr;
  return v;
}

// Skips a chunk whose first token has been read: everything up to the first
// "{", then up to its matching "}". Returns End or Error when the data ends or
// breaks first, else LBrace.
Tok skipChunk(Tokenizer& tk, const Token& first) {
  if (!first.is(Tok::LBrace)) {
    for (;;) {
      Token t = tk.next();
      if (t.is(Tok::End) || t.is(Tok::Error)) return t.type;
      if (t.is(Tok::LBrace)) break;
    }
  }
  int64_t depth = 1;
  while (depth > 0) {
    Token t = tk.next();
    if (t.is(Tok::End) || t.is(Tok::Error)) return t.type;
    if (t.is(Tok::LBrace)) ++depth;
    if (t.is(Tok::RBrace)) --depth;
  }
  return Tok::LBrace;
}

const char kPrefix[] = "MQO Load Error : ";

// ---------------------------------------------------------------------------
// [SECTION] materials
// ---------------------------------------------------------------------------

class MaterialReader {
 public:
  MaterialReader(Tokenizer& tk, LogSink& log) : tk_(tk), log_(log) {}

  // After the word "Material".
  bool read(std::vector<Material>& out) {
    Token countTok = tk_.next();
    const int count = countTok.is(Tok::Number) ? toInt(countTok.text) : 0;
    // A material line takes at least three bytes (a quoted name and a CR):
    // a count the rest of the data cannot hold is refused before anything is reserved.
    if (!countTok.is(Tok::Number) || count < 0 ||
        static_cast<std::size_t>(count) > tk_.remaining() / 3) {
      log_.write(std::string(kPrefix) + "マテリアルの数( " + std::to_string(count) +
                 " )が不正です\n");
      return false;
    }
    if (static_cast<std::size_t>(count) > kMaxModelMaterials) {
      log_.write(std::string(kPrefix) + "the model has more than " +
                 std::to_string(kMaxModelMaterials) + " materials; it is not loaded\n");
      return false;
    }
    if (!tk_.next().is(Tok::LBrace)) {
      log_.write(std::string(kPrefix) + "Material 数の後に { がありません\n");
      return false;
    }
    out.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
      Material m;
      if (!readLine(i, m)) return false;
      out.push_back(std::move(m));
    }
    if (!tk_.next().is(Tok::RBrace)) {
      log_.write(std::string(kPrefix) + "Material チャンクの終端に } がありません\n");
      return false;
    }
    return true;
  }

 private:
  std::string no(int i) const { return std::string(kPrefix) + "No." + std::to_string(i) + " の "; }

  bool lineError(int i) {
    log_.write(no(i) + "Material の読み込み中にエラーが発生しました\n");
    return false;
  }
  bool noOpen(int i, std::string_view key) {
    log_.write(no(i) + "Material の " + std::string(key) + " の後に ( がありませんでした\n");
    return false;
  }
  bool noClose(int i, std::string_view key) {
    log_.write(no(i) + "Material の " + std::string(key) + " の数値の後に ) がありませんでした\n");
    return false;
  }

  // key ( v1 … vn )
  bool readValues(int i, std::string_view key, float* values, int n) {
    Token t = tk_.next();
    if (t.is(Tok::Error) || t.is(Tok::End)) return lineError(i);
    if (!t.is(Tok::LParen)) return noOpen(i, key);
    for (int k = 0; k < n; ++k) {
      t = tk_.next();
      if (t.is(Tok::Error) || t.is(Tok::End)) return lineError(i);
      if (!t.is(Tok::Number)) return noClose(i, key);
      values[k] = toFloat(t.text);
    }
    t = tk_.next();
    if (t.is(Tok::Error) || t.is(Tok::End)) return lineError(i);
    if (!t.is(Tok::RParen)) return noClose(i, key);
    return true;
  }

  // key ( "file" )
  bool readFile(int i, std::string_view key, std::string& file) {
    Token t = tk_.next();
    if (t.is(Tok::Error) || t.is(Tok::End)) return lineError(i);
    if (!t.is(Tok::LParen)) return noOpen(i, key);
    t = tk_.next();
    if (!t.is(Tok::String)) {
      log_.write(no(i) + std::string(key) + " の文字列読み込みに失敗しました\n");
      return false;
    }
    file.assign(t.text);
    t = tk_.next();
    if (t.is(Tok::Error) || t.is(Tok::End)) return lineError(i);
    if (!t.is(Tok::RParen)) return noClose(i, key);
    return true;
  }

  bool readLine(int i, Material& m) {
    Token name = tk_.next();
    if (!name.is(Tok::String)) {
      log_.write(no(i) + "Material 名の取得に失敗しました\n");
      return false;
    }
    m.name.assign(name.text);
    float col[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    while (!tk_.atLineEnd()) {
      Token key = tk_.next();
      if (key.is(Tok::Error) || key.is(Tok::End)) return lineError(i);
      if (!key.is(Tok::Word)) continue;  // values of keys we do not read
      float v = 0.0f;
      if (key.text == "col") {
        if (!readValues(i, key.text, col, 4)) return false;
      } else if (key.text == "dif") {
        if (!readValues(i, key.text, &v, 1)) return false;
        m.diffuse.r = col[0] * v;
        m.diffuse.g = col[1] * v;
        m.diffuse.b = col[2] * v;
      } else if (key.text == "amb") {
        if (!readValues(i, key.text, &v, 1)) return false;
        m.ambient = {v, v, v, 0.0f};
      } else if (key.text == "emi") {
        if (!readValues(i, key.text, &v, 1)) return false;
        m.emissive = {col[0] * v, col[1] * v, col[2] * v, 0.0f};
      } else if (key.text == "spc") {
        if (!readValues(i, key.text, &v, 1)) return false;
        m.specular = {v, v, v, 0.0f};
      } else if (key.text == "power") {
        if (!readValues(i, key.text, &v, 1)) return false;
        m.power = v * 4.0f;
      } else if (key.text == "tex") {
        if (!readFile(i, key.text, m.tex)) return false;
      } else if (key.text == "aplane") {
        if (!readFile(i, key.text, m.aplane)) return false;
      } else if (key.text == "bump") {
        if (!readFile(i, key.text, m.bump)) return false;
      }
      // Any other word (shader, vcol, uv, proj_type …) is passed over token
      // by token, together with its parenthesised values.
    }
    m.diffuse.a = col[3];
    return true;
  }

  Tokenizer& tk_;
  LogSink& log_;
};

// ---------------------------------------------------------------------------
// [SECTION] objects
// ---------------------------------------------------------------------------

class ObjectReader {
 public:
  ObjectReader(Tokenizer& tk, const std::vector<Material>& materials, LogSink& log)
      : tk_(tk), materials_(materials), log_(log) {}

  // After the word "Object".
  bool read(std::vector<Object>& objects) {
    Token name = tk_.next();
    if (!name.is(Tok::String)) {
      log_.write(std::string(kPrefix) + "Object チャンクの名前の取得に失敗しました\n");
      return false;
    }
    nameUtf8_ = sjisToUtf8(name.text);
    if (!tk_.next().is(Tok::LBrace)) {
      log_.write(std::string(kPrefix) + "Object チャンク名の後に { がありません\n");
      return false;
    }

    // The first token is taken as "depth"; any other word is dropped and the
    // object is a root.
    int depth = 0;
    bool closed = false;
    Token first = tk_.next();
    if (first.isWord("depth")) {
      Token d = tk_.next();
      if (!d.is(Tok::Number)) return chunkError();
      depth = toInt(d.text);
    } else if (first.is(Tok::RBrace)) {
      closed = true;
    } else if (!first.is(Tok::Word)) {
      return chunkError();
    }

    if (objects.size() >= kMaxModelObjects) return tooLarge("objects", kMaxModelObjects);
    // The frame exists from here on, so frame order is file order.
    const int index = static_cast<int>(objects.size());
    objects.emplace_back();
    Object& obj = objects.back();
    obj.name.assign(name.text);
    if (depth > 0) {
      auto it = lastAtDepth_.find(depth - 1);
      if (it != lastAtDepth_.end()) obj.parent = it->second;
    }
    lastAtDepth_[depth] = index;

    if (!closed && !readKeys(obj)) return false;
    return finish(obj);
  }

 private:
  std::string objectPrefix() const {
    return std::string(kPrefix) + "Object " + nameUtf8_ + " チャンクの";
  }
  bool fail(const std::string& rest) {
    log_.write(objectPrefix() + rest + "\n");
    return false;
  }
  bool chunkError() { return fail("解析中にエラーが発生しました"); }

  bool number(float& v) {
    Token t = tk_.next();
    if (!t.is(Tok::Number)) return false;
    v = toFloat(t.text);
    return true;
  }
  bool number(int& v) {
    Token t = tk_.next();
    if (!t.is(Tok::Number)) return false;
    v = toInt(t.text);
    return true;
  }
  bool numbers3(float* v) { return number(v[0]) && number(v[1]) && number(v[2]); }

  bool readKeys(Object& obj) {
    for (;;) {
      Token key = tk_.next();
      if (key.is(Tok::RBrace)) return true;
      if (key.is(Tok::End) || key.is(Tok::Error)) return chunkError();
      if (key.is(Tok::LBrace)) {
        // A nested chunk of a key we do not read (vertexattr …).
        if (skipChunk(tk_, key) != Tok::LBrace) return chunkError();
        continue;
      }
      if (!key.is(Tok::Word)) continue;  // values of keys we do not read
      bool ok = true;
      if (key.text == "visible") {
        int v = 0;
        ok = number(v);
        obj.visible = v == 15;
      } else if (key.text == "scale") {
        ok = numbers3(obj.scale);
      } else if (key.text == "rotation") {
        ok = numbers3(obj.rotation);
      } else if (key.text == "translation") {
        ok = numbers3(obj.translation);
      } else if (key.text == "facet") {
        float degrees = 0.0f;
        ok = number(degrees);
        obj.smoothingAngle =
            static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295);
      } else if (key.text == "mirror") {
        ok = number(obj.mirror);
      } else if (key.text == "mirror_axis") {
        ok = number(obj.mirrorAxis);
      } else if (key.text == "vertex") {
        if (!readVertices(obj)) return false;
      } else if (key.text == "face") {
        if (!readFaces(obj)) return false;
      }
      // Any other word (shading, color, patch, segment …) is passed over
      // token by token.
      if (!ok) return chunkError();
    }
  }

  bool readVertices(Object& obj) {
    int count = 0;
    if (!number(count) || count < 0) return chunkError();
    if (!tk_.next().is(Tok::LBrace)) return fail(" vertex 後に { がありません");
    // "0 0 0" and a separator: at least six bytes per vertex.
    if (static_cast<std::size_t>(count) > tk_.remaining() / 6 + 1)
      return fail("頂点座標を保存するメモリ領域の確保に失敗しました");
    // A mirror already asked for doubles them.
    if (vertices_ + copiesOf(obj) * static_cast<std::size_t>(count) > kMaxModelVertices)
      return tooLarge("vertices", kMaxModelVertices);
    obj.positions.clear();
    obj.positions.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      float v[3];
      if (!numbers3(v)) return chunkError();
      obj.positions.push_back({v[0], v[1], -v[2]});
    }
    if (!tk_.next().is(Tok::RBrace)) return fail(" vertex の終端に } がありません");
    return true;
  }

  bool readFaces(Object& obj) {
    int count = 0;
    if (!number(count) || count < 0) return chunkError();
    if (!tk_.next().is(Tok::LBrace)) return fail(" face 後に { がありません");
    // "3 V(0 0 0)" and a separator: at least eleven bytes per face.
    if (static_cast<std::size_t>(count) > tk_.remaining() / 11 + 1)
      return fail("面情報を保存するメモリ領域の確保に失敗しました");
    // Every face gives at least one triangle, two with a mirror already asked for.
    if (triangles_ + copiesOf(obj) * static_cast<std::size_t>(count) > kMaxModelTriangles)
      return tooLarge("triangles", kMaxModelTriangles);
    obj.faces.clear();
    obj.faces.reserve(static_cast<std::size_t>(count));
    obj.hasVertexColors = false;
    for (int f = 0; f < count; ++f)
      if (!readFace(obj)) return false;
    if (!tk_.next().is(Tok::RBrace)) return fail(" face の終端に } がありません");
    return true;
  }

  bool readFace(Object& obj) {
    const int noMaterial = static_cast<int>(materials_.size()) - 1;
    int n = 0;
    if (!number(n) || n < 0) return chunkError();
    const bool kept = n == 3 || n == 4;
    Face face;
    face.cornerCount = kept ? n : 0;
    face.material = noMaterial;

    if (!tk_.next().isWord("V")) return fail(" face の頂点数の数の後に V がありません");
    if (!tk_.next().is(Tok::LParen)) return fail(" face の V の ( がありません");
    for (int i = 0; i < n; ++i) {
      Token t = tk_.next();
      if (!t.is(Tok::Number))
        return fail(" face の " + std::to_string(i) + "番目の V の頂点インデックスが不正です");
      if (kept) {
        const int64_t v = toInteger(t.text);
        // Checked against the vertex list when the object is complete.
        face.corners[i].vertex = v < 0 || v > std::numeric_limits<uint32_t>::max()
                                     ? std::numeric_limits<uint32_t>::max()
                                     : static_cast<uint32_t>(v);
      }
    }
    if (!tk_.next().is(Tok::RParen)) return fail(" face の V の ) がありません");

    bool hasMaterial = false;
    if (tk_.takeWord("M")) {
      if (!tk_.next().is(Tok::LParen)) return fail(" face の M の ( がありません");
      int m = 0;
      if (!number(m)) return chunkError();
      if (!tk_.next().is(Tok::RParen)) return fail(" face の M の ) がありません");
      if (m < 0 || m >= noMaterial)
        return fail(" face の M のマテリアル番号( " + std::to_string(m) + " )が範囲外です");
      face.material = m;
      hasMaterial = true;
    }
    const Color4& diffuse = materials_[static_cast<std::size_t>(face.material)].diffuse;
    for (Corner& c : face.corners) c.color = hasMaterial ? diffuse : Color4{1.0f, 1.0f, 1.0f, 1.0f};

    if (tk_.takeWord("UV")) {
      if (!tk_.next().is(Tok::LParen)) return fail(" face の UV の ( がありません");
      for (int i = 0; i < n; ++i) {
        float u = 0.0f, v = 0.0f;
        if (!number(u) || !number(v)) return chunkError();
        if (kept) {
          face.corners[i].uv[0] = u;
          face.corners[i].uv[1] = v;
        }
      }
      if (!tk_.next().is(Tok::RParen)) return fail(" face の UV の ) がありません");
    }

    if (tk_.takeWord("COL")) {
      if (!tk_.next().is(Tok::LParen)) return fail(" face の COL の ( がありません");
      for (int i = 0; i < n; ++i) {
        Token t = tk_.next();
        if (!t.is(Tok::Number)) return chunkError();
        if (kept) {
          const auto c = static_cast<uint32_t>(static_cast<uint64_t>(toInteger(t.text)));
          const float scale[4] = {hasMaterial ? diffuse.r : 1.0f, hasMaterial ? diffuse.g : 1.0f,
                                  hasMaterial ? diffuse.b : 1.0f, hasMaterial ? diffuse.a : 1.0f};
          Color4& out = face.corners[i].color;
          out.r = static_cast<float>(c & 0xFFu) / 255.0f * scale[0];
          out.g = static_cast<float>((c >> 8) & 0xFFu) / 255.0f * scale[1];
          out.b = static_cast<float>((c >> 16) & 0xFFu) / 255.0f * scale[2];
          out.a = static_cast<float>((c >> 24) & 0xFFu) / 255.0f * scale[3];
        }
      }
      if (!tk_.next().is(Tok::RParen)) return fail(" face の COL の ) がありません");
      obj.hasVertexColors = true;
    }

    // Lines and polygons of more than four corners are read and dropped.
    if (kept) obj.faces.push_back(face);
    return true;
  }

  // The object's closing "}": index checks, the no-mesh rules, mirroring.
  bool finish(Object& obj) {
    for (const Face& face : obj.faces)
      for (int i = 0; i < face.cornerCount; ++i)
        if (face.corners[i].vertex >= obj.positions.size())
          return fail(" face の " + std::to_string(i) +
                      "番目の V の頂点インデックスが頂点の範囲外です");

    obj.hasMesh = !obj.faces.empty();
    if (obj.hasMesh) {
      const int m = obj.faces.front().material;
      bool single = true;
      for (const Face& face : obj.faces) single = single && face.material == m;
      if (single && materials_[static_cast<std::size_t>(m)].diffuse.a == 0.0f) obj.hasMesh = false;
    }
    if (!obj.hasMesh) {
      obj.positions.clear();
      obj.positions.shrink_to_fit();
      obj.faces.clear();
      obj.faces.shrink_to_fit();
      obj.hasVertexColors = false;
      return true;
    }

    const int axis = mirrorAxisOf(obj);
    const bool mirrored = axis >= 0;
    std::size_t triangles = 0;
    for (const Face& face : obj.faces) triangles += face.cornerCount == 4 ? 2 : 1;
    const std::size_t copies = mirrored ? 2 : 1;
    if (triangles_ + copies * triangles > kMaxModelTriangles)
      return tooLarge("triangles", kMaxModelTriangles);
    if (vertices_ + copies * obj.positions.size() > kMaxModelVertices)
      return tooLarge("vertices", kMaxModelVertices);
    triangles_ += copies * triangles;
    vertices_ += copies * obj.positions.size();
    if (mirrored) mirror(obj, axis);
    return true;
  }

  // The axis an object is mirrored across (0 x, 1 y, 2 z); -1 when it is not.
  static int mirrorAxisOf(const Object& obj) {
    if (obj.mirror != 1) return -1;
    return obj.mirrorAxis == 1 ? 0 : obj.mirrorAxis == 2 ? 1 : obj.mirrorAxis == 4 ? 2 : -1;
  }
  static std::size_t copiesOf(const Object& obj) { return mirrorAxisOf(obj) >= 0 ? 2 : 1; }

  bool tooLarge(const char* what, std::size_t limit) {
    log_.write(std::string(kPrefix) + "Object " + nameUtf8_ + ": the model has more than " +
               std::to_string(limit) + " " + what +
               " (quads split, mirroring included); it is not loaded\n");
    return false;
  }

  // Every vertex gets a copy across the plane (vertices on the plane are
  // shared by both halves); every face gets a copy over the copies with its
  // corners reversed.
  static void mirror(Object& obj, int axis) {
    const std::size_t n = obj.positions.size();
    std::vector<uint32_t> copyOf(n);
    obj.positions.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      Vec3 p = obj.positions[i];
      float& c = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
      const bool onPlane = c == 0.0f;
      c = -c;
      obj.positions.push_back(p);
      copyOf[i] = static_cast<uint32_t>(onPlane ? i : n + i);
    }
    const std::size_t faceCount = obj.faces.size();
    obj.faces.reserve(2 * faceCount);
    static constexpr int kTriangleOrder[3] = {0, 2, 1};
    static constexpr int kQuadOrder[4] = {3, 2, 1, 0};
    for (std::size_t f = 0; f < faceCount; ++f) {
      const Face src = obj.faces[f];
      Face copy = src;
      const int* order = src.cornerCount == 3 ? kTriangleOrder : kQuadOrder;
      for (int i = 0; i < src.cornerCount; ++i) {
        copy.corners[i] = src.corners[order[i]];
        copy.corners[i].vertex = copyOf[copy.corners[i].vertex];
      }
      obj.faces.push_back(copy);
    }
  }

  Tokenizer& tk_;
  const std::vector<Material>& materials_;
  LogSink& log_;
  std::string nameUtf8_;
  // Triangles and vertex positions of the objects finished so far.
  std::size_t triangles_ = 0, vertices_ = 0;
  // The latest object read at each depth (parents are found here).
  std::map<int, int> lastAtDepth_;
};

// ---------------------------------------------------------------------------
// [SECTION] entry
// ---------------------------------------------------------------------------

constexpr std::string_view kHeader = "Metasequoia Document\r\n";
// Both header lines: "Metasequoia Document" CR LF "Format Text Ver 1.0" CR LF.
constexpr std::size_t kBodyStart = 43;

}  // namespace

ReadResult readMqo(std::string_view text, Document& out, LogSink& log) {
  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  if (text.substr(0, kHeader.size()) != kHeader) return ReadResult::Declined;

  out = Document{};

  // First pass: the first "Material" chunk.
  {
    Tokenizer tk(text, kBodyStart);
    for (;;) {
      Token t = tk.next();
      if (t.is(Tok::End) || t.is(Tok::Error)) {
        log.write(std::string(kPrefix) + "予期せぬ EOF です\n");
        return ReadResult::Failed;
      }
      if (t.isWord("Material")) {
        MaterialReader reader(tk, log);
        if (!reader.read(out.materials)) return ReadResult::Failed;
        break;
      }
      if (skipChunk(tk, t) != Tok::LBrace) {
        log.write(std::string(kPrefix) + "予期せぬ EOF です\n");
        return ReadResult::Failed;
      }
    }
    Material none;
    none.name = "NoMaterial";
    out.materials.push_back(std::move(none));
  }

  // Second pass: every "Object" chunk, up to "Eof" or the end of the data.
  {
    Tokenizer tk(text, kBodyStart);
    ObjectReader reader(tk, out.materials, log);
    for (;;) {
      Token t = tk.next();
      if (t.is(Tok::End) || t.isWord("Eof")) break;
      if (t.is(Tok::Error)) {
        log.write(std::string(kPrefix) + "チャンク解析中に文字列解析エラーが発生しました\n");
        return ReadResult::Failed;
      }
      if (t.isWord("Object")) {
        if (!reader.read(out.objects)) return ReadResult::Failed;
        continue;
      }
      const Tok end = skipChunk(tk, t);
      if (end == Tok::End) break;
      if (end == Tok::Error) {
        log.write(std::string(kPrefix) + "チャンク解析中に文字列解析エラーが発生しました\n");
        return ReadResult::Failed;
      }
    }
  }
  return ReadResult::Accepted;
}

}  // namespace kovalmi::assets::mqo
