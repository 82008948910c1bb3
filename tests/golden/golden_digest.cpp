/*
 * Reduces a replay trace to a small text digest and checks a later trace against it, naming the
 * first record and field that differ. digestTrace() keeps for each record the items that changed
 * since the one before, plus a SHA-256 over all records; formatDigest() and parseDigest() carry
 * this to text and back, and checkTrace() rebuilds the expected values by applying the changes in
 * order. A coin array is kept only as four weighted sums, from which locateSlots() works out one
 * or two differing slots. Items are known by their position in digestItems(), so a digest is
 * readable only with the same trace fields in the same order.
 */
#include "golden/golden_digest.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "support/sha256.h"

namespace kovalmi::testing {
namespace {

// The sums: S_0 exact (below 1000 * 2^32 < 2^42), S_1..S_3 modulo the
// Mersenne prime 2^31 - 1, where every slot weight (i + 1)^j stays below it.
constexpr uint64_t kPrime = (uint64_t{1} << 31) - 1;

// Both factors are reduced below 2^31 first, so the product stays below 2^62 and fits 64 bits.
uint64_t mulMod(uint64_t a, uint64_t b) { return a % kPrime * (b % kPrime) % kPrime; }
uint64_t addMod(uint64_t a, uint64_t b) { return (a % kPrime + b % kPrime) % kPrime; }
// Adding kPrime before subtracting keeps the unsigned value from wrapping: 2 - 5 gives kPrime - 3.
uint64_t subMod(uint64_t a, uint64_t b) { return (a % kPrime + kPrime - b % kPrime) % kPrime; }
// Raises by repeated squaring, one step for each bit of e. For e = 5, binary 101, r takes in a and
// then a^4.
uint64_t powMod(uint64_t a, uint64_t e) {
  uint64_t r = 1;
  for (a %= kPrime; e > 0; e >>= 1, a = mulMod(a, a)) {
    if (e & 1) r = mulMod(r, a);
  }
  return r;
}
// By Fermat's little theorem b^(p-2) is the inverse of b modulo the prime p. A b of zero has no
// inverse and would quietly give 0, so callers have to rule it out first.
uint64_t divMod(uint64_t a, uint64_t b) { return mulMod(a, powMod(b, kPrime - 2)); }
// In C++ the remainder keeps the sign of v, so -5 stays -5; adding the prime and reducing again
// gives kPrime - 5.
int64_t signedMod(int64_t v) {
  return ((v % static_cast<int64_t>(kPrime)) + static_cast<int64_t>(kPrime)) %
         static_cast<int64_t>(kPrime);
}

// A digest item: one word of a record, or a whole coin array as its sums.
struct Item {
  // Points into what traceFields() returns, which has to stay in place as long as the static item
  // list does.
  const TraceField* field;
  int index;
  // When true the item stands for the whole array and index is left at 0.
  bool sums;
};

bool isCoinArray(const TraceField& f) { return f.name.starts_with("coin."); }

const std::vector<Item>& digestItems() {
  // Built once, in the order of the trace fields. The position in this list is the item number
  // written in a digest, so reordering, adding or removing fields gives old digests another
  // meaning.
  static const std::vector<Item> items = [] {
    std::vector<Item> out;
    for (const TraceField& f : traceFields()) {
      if (isCoinArray(f)) {
        out.push_back({&f, 0, true});
      } else {
        for (int i = 0; i < f.count; ++i) out.push_back({&f, i, false});
      }
    }
    return out;
  }();
  return items;
}

std::string itemName(const Item& item) {
  return item.sums ? std::string(item.field->name) : traceElementName(*item.field, item.index);
}

DigestValue itemValue(const TraceRecord& r, const Item& item) {
  if (item.sums) return coinArraySums(r, *item.field);
  // A single word fills the first place and the other three stay zero, so both sorts of item can
  // be compared as whole values.
  return {traceWord(r, *item.field, item.index), 0, 0, 0};
}

std::vector<DigestValue> itemValues(const TraceRecord& r) {
  std::vector<DigestValue> out;
  for (const Item& item : digestItems()) out.push_back(itemValue(r, item));
  return out;
}

std::string hex(uint64_t v) {
  // 64 bits take at most 16 hex digits, which leaves room for the end mark.
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
  return text;
}

// The sums are written in base 64, most significant digit first.
constexpr std::string_view kDigits64 =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";

std::string base64Number(uint64_t v) {
  std::string out;
  // The loop runs at least once, so that 0 becomes "0" and not an empty text. 75 is 1 * 64 + 11
  // and becomes "1B".
  do {
    out.insert(out.begin(), kDigits64[v % 64]);
    v /= 64;
  } while (v > 0);
  return out;
}

bool parseBase64Number(const std::string& s, uint64_t& v) {
  v = 0;
  // Ten digits of six bits make 60 bits, so v cannot overflow below. The largest sum, under 2^42,
  // needs seven digits.
  if (s.empty() || s.size() > 10) return false;
  for (char c : s) {
    const std::size_t digit = kDigits64.find(c);
    if (digit == std::string_view::npos) return false;
    v = v * 64 + digit;
  }
  return true;
}

}  // namespace

// Sums the words four times, weighted by powers 0 to 3 of the slot number counted from 1. A word
// of 5 in slot 2 adds 5, 15, 45 and 135.
DigestValue coinArraySums(const TraceRecord& r, const TraceField& coinArray) {
  DigestValue s{0, 0, 0, 0};
  for (int i = 0; i < coinArray.count; ++i) {
    const uint64_t w = traceWord(r, coinArray, i);
    // Counting from 1 matters: with a weight of 0 the first slot would vanish from all sums but
    // S_0, and a difference there could not be placed.
    const uint64_t a = static_cast<uint64_t>(i) + 1;  // a^3 <= 10^9 < 2^31 - 1
    s[0] += w;
    s[1] = (s[1] + w % kPrime * a) % kPrime;
    s[2] = (s[2] + w % kPrime * (a * a) % kPrime) % kPrime;
    // The word is reduced below 2^31 before it meets a weight of up to 10^9, so the product stays
    // below 2^61 and leaves room for adding s[3].
    s[3] = (s[3] + w % kPrime * (a * a * a) % kPrime) % kPrime;
  }
  return s;
}

std::vector<SlotDifference> locateSlots(const DigestValue& expected, const DigestValue& actual,
                                        const TraceRecord& actualRecord,
                                        const TraceField& coinArray) {
  // d_j = sum over the differing slots i of e_i * (i + 1)^j, e_i = actual - expected word.
  const int64_t d0 = static_cast<int64_t>(actual[0]) - static_cast<int64_t>(expected[0]);
  // d0 is kept exact and signed beside its remainder, because it is what later turns remainders
  // back into real differences. The other three are known modulo the prime only.
  const uint64_t d[4] = {static_cast<uint64_t>(signedMod(d0)), subMod(actual[1], expected[1]),
                         subMod(actual[2], expected[2]), subMod(actual[3], expected[3])};
  const uint64_t n = static_cast<uint64_t>(coinArray.count);
  // Takes the slot number counted from 1, as the weights do, and returns the word the trace holds
  // there.
  auto word = [&](uint64_t a) {
    return static_cast<int64_t>(traceWord(actualRecord, coinArray, static_cast<int>(a - 1)));
  };
  // A candidate for an expected word is believable only if it fits the 32 bits of a trace word.
  auto isWord = [](int64_t v) { return v >= 0 && v <= int64_t{UINT32_MAX}; };

  // One slot a with difference e: d_j = e * a^j, and d_0 = e exactly.
  if (d[0] != 0) {
    // With a difference of 5 in slot 2 the d are 5, 15, 45 and 135, so 15 / 5 gives a = 3. The
    // slot is accepted only if d[2] and d[3] follow with the same factor and the expected word
    // comes out in range.
    const uint64_t a = divMod(d[1], d[0]);
    if (a >= 1 && a <= n && d[2] == mulMod(a, d[1]) && d[3] == mulMod(a, d[2]) &&
        isWord(word(a) - d0)) {
      return {{static_cast<int>(a - 1), true, static_cast<uint32_t>(word(a) - d0)}};
    }
  }
  // Two slots a, b: their weights are the roots of x^2 - s1 x + s2, and
  // d_{j+2} = s1 d_{j+1} - s2 d_j for j = 0, 1.
  const uint64_t det = subMod(mulMod(d[0], d[2]), mulMod(d[1], d[1]));
  // For two slots this is e_a * e_b * (b - a)^2 modulo the prime. Zero means that the equations
  // have no single solution, and it must not reach the divisions below.
  if (det == 0) return {};
  // Solves the two equations for s1 and s2. Differences of 2 in slot 0 and 1 in slot 2 give d = 3,
  // 5, 11, 29, so det = 8, s1 = 32 / 8 = 4 and s2 = 24 / 8 = 3; x^2 - 4x + 3 has the roots 1 and
  // 3.
  const uint64_t s1 = divMod(subMod(mulMod(d[0], d[3]), mulMod(d[1], d[2])), det);
  const uint64_t s2 = divMod(subMod(mulMod(d[1], d[3]), mulMod(d[2], d[2])), det);
  std::vector<uint64_t> roots;
  // Tries each slot number instead of taking a square root modulo the prime; an array has at most
  // 1000 slots.
  for (uint64_t x = 1; x <= n && roots.size() <= 2; ++x) {
    if (addMod(subMod(mulMod(x, x), mulMod(s1, x)), s2) == 0) roots.push_back(x);
  }
  // A root missing from 1..n does not belong to a slot, so the difference is not one of exactly
  // two slots.
  if (roots.size() != 2) return {};
  const uint64_t a = roots[0], b = roots[1];
  // Solves d[0] = ea + eb and d[1] = ea * a + eb * b. In the example eb = (5 - 3) / (3 - 1) = 1
  // and ea = 2. The roots are distinct, so the divisor is not zero.
  const uint64_t eb = divMod(subMod(d[1], mulMod(a, d[0])), subMod(b, a));
  const uint64_t ea = subMod(d[0], eb);
  const uint64_t a2 = mulMod(a, a), b2 = mulMod(b, b);
  if (d[2] != addMod(mulMod(ea, a2), mulMod(eb, b2)) ||
      d[3] != addMod(mulMod(ea, mulMod(a2, a)), mulMod(eb, mulMod(b2, b)))) {
    return {};
  }
  // The exact differences: e_a is one of ea + k p, and e_b = d_0 - e_a.
  std::vector<std::pair<int64_t, int64_t>> words;
  const auto p = static_cast<int64_t>(kPrime);
  // A real difference lies within 2^32 - 1 = 2p + 1 on either side of zero while ea lies in
  // 0..p-1, so this range of k reaches every possible value.
  for (int64_t k = -3; k <= 3; ++k) {
    const int64_t exactA = static_cast<int64_t>(ea) + k * p;
    const int64_t exactB = d0 - exactA;
    // A difference of zero would mean that the slot does not differ at all, and both expected
    // words must fit 32 bits.
    if (exactA != 0 && exactB != 0 && isWord(word(a) - exactA) && isWord(word(b) - exactB)) {
      words.emplace_back(word(a) - exactA, word(b) - exactB);
    }
  }
  if (words.empty()) return {};
  // When several pairs fit, the slots are certain but their expected words are not. The first pair
  // is still stored, so callers must look at the flag before they show it.
  const bool known = words.size() == 1;
  return {{static_cast<int>(a - 1), known, static_cast<uint32_t>(words[0].first)},
          {static_cast<int>(b - 1), known, static_cast<uint32_t>(words[0].second)}};
}

GoldenDigest digestTrace(const std::filesystem::path& trace) {
  GoldenDigest d;
  TraceStream in(trace);
  if (!in.isOpen()) throw std::runtime_error("cannot read " + trace.string());
  Sha256 sha;
  // Starts from all zeros, so the first record lists just its items that are not zero.
  // checkTrace() has to start from the same state.
  std::vector<DigestValue> before(digestItems().size(), DigestValue{});
  auto record = std::make_unique<TraceRecord>();
  while (in.next(*record)) {
    sha.update(record.get(), kTraceRecordBytes);
    const std::vector<DigestValue> now = itemValues(*record);
    // An entry is added even if nothing changed, so that the position in changes is the record's
    // number.
    auto& changes = d.changes.emplace_back();
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (now[i] != before[i]) changes.emplace_back(static_cast<int>(i), now[i]);
    }
    before = now;
  }
  // The loop stops at the last whole record, so bytes left over can be seen only now; such a trace
  // is refused and gives no digest.
  if (in.trailingBytes() != 0)
    throw std::runtime_error(trace.string() + " ends in a partial record");
  d.records = d.changes.size();
  d.sha256 = sha.hexDigest();
  return d;
}

std::string formatDigest(const GoldenDigest& d) {
  std::ostringstream out;
  out << "# Golden replay digest, written by scripts/bless-golden.sh (see "
         "tests/golden/README.md).\n"
         "# One line per trace record: its frame, then item:value for every item that changed\n"
         "# since the record before (hex; a coin array is its four sums). Items:\n#";
  const auto& items = digestItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    out << ' ' << i << '=' << itemName(items[i]);
    // Breaks after eight names, but not after the very last one, which would leave an empty
    // comment line.
    if (i % 8 == 7 && i + 1 < items.size()) out << "\n#";
  }
  out << "\nsha256 " << d.sha256 << "\nrecords " << d.records << '\n';
  // The frame is found by its field name, since its item number depends on the field list.
  const std::size_t frameItem = [&] {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].field->name == "frame") return i;
    }
    throw std::logic_error("no frame item");
  }();
  // Carried from record to record, as a line lists the frame item only when it changed.
  uint64_t frame = 0;
  for (const auto& changes : d.changes) {
    for (const auto& [item, value] : changes) {
      if (static_cast<std::size_t>(item) == frameItem) frame = value[0];
    }
    out << frame;
    for (const auto& [item, value] : changes) {
      out << ' ' << item << ':';
      if (items[static_cast<std::size_t>(item)].sums) {
        out << base64Number(value[0]);
        for (std::size_t j = 1; j < 4; ++j) out << ',' << base64Number(value[j]);
      } else {
        out << hex(value[0]);
      }
    }
    out << '\n';
  }
  return out.str();
}

GoldenDigest parseDigest(const std::string& text) {
  GoldenDigest d;
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  bool haveRecords = false;
  const auto& items = digestItems();
  // Always throws, so the checks that call it need no return of their own.
  auto fail = [&](const std::string& what) {
    throw std::runtime_error("digest line " + std::to_string(lineNumber) + ": " + what);
  };
  auto number = [&](const std::string& s, int base) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s.c_str(), &end, base);
    // The whole text must be used up: "12x" leaves the x over and is refused, as is an empty text.
    if (s.empty() || *end != '\0') fail("not a number: \"" + s + "\"");
    return static_cast<uint64_t>(v);
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "sha256") {
      words >> d.sha256;
      if (d.sha256.size() != 64) fail("a SHA-256 has 64 hex digits");
      continue;
    }
    if (first == "records") {
      std::string n;
      words >> n;
      d.records = number(n, 10);
      haveRecords = true;
      continue;
    }
    // Only tested for being a number; the frame that counts comes from its own item among the
    // values.
    number(first, 10);  // the record's frame, for the reader
    auto& changes = d.changes.emplace_back();
    std::string word;
    while (words >> word) {
      const std::size_t colon = word.find(':');
      if (colon == std::string::npos) fail("expected item:value, got \"" + word + "\"");
      const uint64_t item = number(word.substr(0, colon), 10);
      if (item >= items.size()) fail("no item " + word.substr(0, colon));
      DigestValue value{};
      std::istringstream parts(word.substr(colon + 1));
      std::string part;
      std::size_t count = 0;
      const bool sums = items[item].sums;
      while (std::getline(parts, part, ',')) {
        // Has to come before the store below, since DigestValue has four places and a fifth part
        // would be written past them.
        if (count == 4) fail("too many sums in \"" + word + "\"");
        if (!sums) {
          value[count++] = number(part, 16);
        } else if (!parseBase64Number(part, value[count++])) {
          fail("not a base-64 number: \"" + part + "\"");
        }
      }
      // Four sums for a coin array, one word for other items. An item with nothing after the colon
      // has no parts and fails here as well.
      if (count != (sums ? 4u : 1u)) fail("wrong number of values in \"" + word + "\"");
      changes.emplace_back(static_cast<int>(item), value);
    }
  }
  if (d.sha256.empty() || !haveRecords) fail("missing the sha256 or records line");
  // Catches a digest that lost lines, and lets checkTrace() use the record count as the bound for
  // changes.
  if (d.changes.size() != d.records)
    fail("records says " + std::to_string(d.records) + ", the file has " +
         std::to_string(d.changes.size()));
  return d;
}

// Returns an empty text when the trace matches, otherwise the report to show. It stops at the
// first record that differs, since what follows usually differs as a consequence.
std::string checkTrace(const std::filesystem::path& trace, const GoldenDigest& expected) {
  TraceStream in(trace);
  if (!in.isOpen()) return "cannot read the trace " + trace.string();
  const auto& items = digestItems();
  Sha256 sha;
  std::vector<DigestValue> want(items.size(), DigestValue{});
  auto record = std::make_unique<TraceRecord>();
  std::size_t n = 0;
  for (; in.next(*record); ++n) {
    sha.update(record.get(), kTraceRecordBytes);
    // Must be tested before changes[n] is read below, where an extra record would index past the
    // end.
    if (n == expected.records) {
      return "the run wrote more records than the blessed one (" +
             std::to_string(expected.records) + "); the first extra one is frame " +
             std::to_string(record->frame());
    }
    // Only changed items are listed, so want keeps the others from earlier records and holds the
    // full expected state after this loop.
    for (const auto& [item, value] : expected.changes[n])
      want[static_cast<std::size_t>(item)] = value;
    std::vector<std::string> differences;
    uint64_t frame = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      // The frame in the report is the expected one, so it stays meaningful even when the frame
      // field itself differs.
      if (item.field->name == "frame") frame = want[i][0];
      const DigestValue got = itemValue(*record, item);
      if (got == want[i]) continue;
      if (!item.sums) {
        differences.push_back(itemName(item) + ": expected " +
                              traceValueText(*item.field, static_cast<uint32_t>(want[i][0])) +
                              ", got " +
                              traceValueText(*item.field, static_cast<uint32_t>(got[0])));
        continue;
      }
      // The sums in got were taken from this same record, as locateSlots() requires: it subtracts
      // the differences from the record's own words.
      const std::vector<SlotDifference> slots = locateSlots(want[i], got, *record, *item.field);
      if (slots.empty()) differences.push_back(itemName(item) + ": more than two slots differ");
      for (const SlotDifference& s : slots) {
        const std::string got =
            traceValueText(*item.field, traceWord(*record, *item.field, s.slot));
        differences.push_back(
            traceElementName(*item.field, s.slot) +
            (s.expectedKnown
                 ? ": expected " + traceValueText(*item.field, s.expectedWord) + ", got " + got
                 : ": got " + got + ", expected another value"));
      }
    }
    if (differences.empty()) continue;
    std::ostringstream out;
    out << "first differing frame " << frame << " (record " << n + 1 << " of " << expected.records
        << ")\n"
        << "first differing field " << differences[0];
    // The first difference has its own line and counts towards the twelve. With 15 of them, 11
    // more are listed and the last line says 3 more.
    constexpr std::size_t kShown = 12;
    if (differences.size() > 1) out << "\nalso differing in that frame:";
    for (std::size_t i = 1; i < differences.size() && i < kShown; ++i)
      out << "\n  " << differences[i];
    if (differences.size() > kShown)
      out << "\n  ... and " << differences.size() - kShown << " more";
    return out.str();
  }
  if (in.trailingBytes() != 0)
    return "the trace ends in a partial record after record " + std::to_string(n);
  // Reached when the trace ended early but every record it holds matched, so this is reported as a
  // short run and not as a difference.
  if (n < expected.records) {
    return "the run wrote " + std::to_string(n) + " records, the blessed one " +
           std::to_string(expected.records) + "; the records written match";
  }
  // The last check, on the raw bytes of all records: different coin words can share the same four
  // sums, and this tells them apart.
  const std::string sum = sha.hexDigest();
  if (sum != expected.sha256) {
    return "every record matches its digest, but the trace's SHA-256 " + sum +
           " is not the blessed " + expected.sha256 + " (a change the per-record sums cannot see)";
  }
  return {};
}

}  // namespace kovalmi::testing
