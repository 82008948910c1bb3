// One archive in memory: record formats per version, entry lookup, keys and
// the refusal of damaged tables.
#include <gtest/gtest.h>

#include <random>

#include "assets/archive_codec.h"
#include "assets/archive_reader.h"
#include "support/archive_test_util.h"

namespace kovalmi::assets::archive {
namespace {

using namespace testing;

// Gives null when the archive is refused, with the reason in fault if the caller passed one. Tests
// that expect success assert the pointer before they use it.
std::unique_ptr<Archive> openImage(const std::vector<uint8_t>& image, const Key& key = defaultKey(),
                                   std::string* fault = nullptr) {
  return Archive::open(memorySource(image), key, fault);
}

// Folds every outcome into one string so that a table of cases can compare it directly: the
// content, "<missing>" when no file has that name, or the read fault in angle brackets.
std::string contentOf(const Archive& a, std::string_view name) {
  auto i = a.findFile(name);
  if (!i) return "<missing>";
  std::vector<uint8_t> out;
  std::string fault;
  if (!a.readEntry(a.entries()[*i], out, &fault)) return "<" + fault + ">";
  return textOf(out);
}

// The fixed seed makes each call return the same bytes, so a test can call it again to get the
// expected content instead of keeping a copy.
std::vector<uint8_t> noise(std::size_t n) {
  std::mt19937 rng(11);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// The order and names matter to other tests: the version test takes element 0 as dai.mqo, and the
// damage test addresses records by number. push1 and Sub are not given as entries; the archive
// gets them from the paths.
std::vector<WriteEntry> sampleTree() {
  std::string text;
  // Seven names repeated over 200 lines give text that packs to well under a quarter of its size,
  // which the version test relies on.
  for (int i = 0; i < 200; ++i) text += "Object \"obj" + std::to_string(i % 7) + "\" {\r\n";
  std::vector<WriteEntry> e = {fileEntry("push1/dai.mqo", text),
                               fileEntry("Savedata2.dat", "plain"),
                               fileEntry("push1/Sub/deep.txt", "deep")};
  WriteEntry n;
  n.path = "push1/noise.bin";
  n.data = noise(3000);
  e.push_back(n);
  WriteEntry d;
  d.path = "emptydir";
  d.isDirectory = true;
  e.push_back(d);
  return e;
}

TEST(ArchiveReader, RecordsAndCompressionFollowTheVersion) {
  for (uint16_t version = 0; version <= 3; ++version) {
    WriteOptions options;
    options.version = version;
    auto image = makeArchive(sampleTree(), options);
    std::string fault;
    auto a = openImage(image, defaultKey(), &fault);
    ASSERT_TRUE(a) << "version " << version << ": " << fault;
    EXPECT_EQ(a->version(), version);

    // Applying scramble to the finished image from position 0 gives back the plain bytes, which
    // layoutOf needs to read the head.
    auto plain = image;
    scramble(defaultKey(), 0, plain.data(), plain.size());
    Layout l = layoutOf(plain);
    // Root record plus 7 entries (push1, Sub, emptydir and four files).
    EXPECT_EQ(l.directoryTable - l.fileTable, 8 * (version >= 2 ? 44u : 40u)) << version;

    std::vector<std::string> listed;
    for (std::size_t i = 0; i < a->entries().size(); ++i)
      listed.push_back(std::string(a->entries()[i].isDirectory ? "d " : "f ") + a->path(i));
    // Records are grouped by folder, with the root's children first, then those of push1, then
    // those of Sub. Within a folder the order is by byte value, so "Savedata2.dat" precedes
    // "emptydir". The root record itself is not listed, so entry i is record i + 1.
    EXPECT_EQ(listed, (std::vector<std::string>{"f Savedata2.dat", "d emptydir", "d push1",
                                                "d push1/Sub", "f push1/dai.mqo",
                                                "f push1/noise.bin", "f push1/Sub/deep.txt"}));

    const Entry& mqo = a->entries()[*a->findFile("PUSH1\\DAI.MQO")];
    EXPECT_EQ(a->isPacked(mqo), version >= 2) << version;
    // Below version 2 the bound is dataSize + 1, which allows the stored size to equal the data
    // size but not to exceed it.
    EXPECT_LT(a->storedSize(mqo), version >= 2 ? mqo.dataSize / 4 : mqo.dataSize + 1);
    // Noise does not pay: stored plain even where compression is possible.
    const Entry& bin = a->entries()[*a->findFile("push1/noise.bin")];
    EXPECT_FALSE(a->isPacked(bin));
    // Versions 0 and 1 have no packed size in the record, yet the entry reports kStoredPlain, so
    // callers need not ask for the version.
    EXPECT_EQ(bin.packedSize, version >= 2 ? kStoredPlain : kStoredPlain);

    EXPECT_EQ(contentOf(*a, "push1/Sub/deep.txt"), "deep");
    EXPECT_EQ(contentOf(*a, "push1/noise.bin"), textOf(noise(3000)));
    EXPECT_EQ(contentOf(*a, "push1/dai.mqo"), textOf(sampleTree()[0].data));
  }
}

TEST(ArchiveReader, PlainEntryInVersionTwo) {
  WriteEntry e = fileEntry("a.txt", std::string(5000, 'a'));
  // 5,000 equal letters would pack very well, so a plain entry here can only come from this flag.
  // "b.txt", without it, is packed.
  e.storePlain = true;
  WriteOptions options;
  options.version = 2;
  auto a = openImage(makeArchive({e, fileEntry("b.txt", std::string(5000, 'b'))}, options));
  ASSERT_TRUE(a);
  const Entry& plain = a->entries()[*a->findFile("a.txt")];
  EXPECT_EQ(plain.packedSize, kStoredPlain);
  EXPECT_EQ(contentOf(*a, "a.txt"), std::string(5000, 'a'));
  uint8_t mid[3];
  // 4998 + 2 reaches exactly the entry's 5,000 bytes and is allowed; 4999 + 2 is one byte too many
  // and the whole read is refused.
  ASSERT_TRUE(a->readPlain(plain, 4998, mid, 2));
  EXPECT_FALSE(a->readPlain(plain, 4999, mid, 2));  // past the entry
  EXPECT_TRUE(a->isPacked(a->entries()[*a->findFile("b.txt")]));
}

TEST(ArchiveReader, NamesMatchWithoutAsciiCase) {
  // "\x83\x61" is one Shift-JIS character whose second byte is 'a': it is
  // never upper-cased, so only that exact byte finds it.
  const std::string sjis =
      "\x83\x61"
      "bc.wav";
  // "\x83\x5C" (ソ) ends in the byte of "\\" but is one character, never a
  // separator.
  const std::string so = "\x83\x5C.wav";
  auto a =
      openImage(makeArchive({fileEntry("SOUND/Kouka1.WAV", "k1"), fileEntry("SOUND/" + sjis, "sj"),
                             fileEntry("SOUND/" + so, "so"), fileEntry("B", "file b"),
                             fileEntry("A", "upper"), fileEntry("a", "lower")}));
  ASSERT_TRUE(a);
  struct Case {
    std::string name, expected;
  };
  // 0x41 is the capital of 0x61, so the row with 0x83 0x41 would be found if trail bytes were
  // folded like ordinary letters. A doubled separator counts as one. "B" is a file, so a path that
  // goes on below it finds nothing.
  const std::vector<Case> cases = {
      {"SOUND\\KOUKA1.WAV", "k1"},
      {"sound/kouka1.wav", "k1"},
      {"Sound\\Kouka1.wav", "k1"},
      {"sound//kouka1.wav", "k1"},
      {"sound\\\x83\x61"
       "BC.WAV",
       "sj"},
      {"SOUND/\x83\x41"
       "bc.wav",
       "<missing>"},
      {"sound\\\x83\x5C.WAV", "so"},
      {"\x83\x5C.WAV", "<missing>"},
      {"B", "file b"},
      {"b", "file b"},
      {"B\\C.WAV", "<missing>"},  // a folder component must be a folder
      {"sound", "<missing>"},     // a directory is not a file
      {"a", "upper"},             // first record in table order wins
      {"sound/kouka1.wav/x", "<missing>"},
      {"", "<missing>"},
  };
  for (const Case& c : cases) EXPECT_EQ(contentOf(*a, c.name), c.expected) << c.name;
}

TEST(ArchiveReader, KeysDefaultStringAndSecond) {
  auto entries = std::vector<WriteEntry>{fileEntry("x.txt", "x")};
  WriteOptions second;
  second.key = kSecondKey;
  WriteOptions custom;
  custom.key = buildKey("kovalmi");
  // If the two keys were equal, opening with the second one would prove nothing about trying it.
  EXPECT_NE(defaultKey(), kSecondKey);
  EXPECT_EQ(buildKey(""), defaultKey());
  EXPECT_EQ(buildKey("abcdefghijklXYZ"), buildKey("abcdefghijkl"));  // only 12 bytes count
  // A short string is repeated until the 12 bytes are full: "ab" six times.
  EXPECT_EQ(buildKey("ab"), buildKey("abababababab"));

  // The second key is tried whatever the first key is.
  EXPECT_TRUE(openImage(makeArchive(entries, second)));
  EXPECT_TRUE(openImage(makeArchive(entries, second), buildKey("kovalmi")));
  std::string fault;
  EXPECT_FALSE(openImage(makeArchive(entries, custom), defaultKey(), &fault));
  // A wrong key turns the head into other bytes, so the first thing to fail is the magic and the
  // fault names it.
  EXPECT_NE(fault.find("magic"), std::string::npos) << fault;
  auto a = openImage(makeArchive(entries, custom), buildKey("kovalmi"));
  ASSERT_TRUE(a);
  EXPECT_EQ(contentOf(*a, "x.txt"), "x");
}

// Every damaged field is refused when the archive opens.
TEST(ArchiveReader, RefusesDamagedTables) {
  WriteOptions options;
  const auto image = makeArchive(sampleTree(), options);
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  // The step of 44 bytes fits archives of version 2 and later, so the options above must keep
  // writing such a version. Index 0 is the root's record.
  auto fileRecord = [](std::vector<uint8_t>& p, std::size_t i) {
    Layout l = layoutOf(p);
    return p.data() + l.tableStart + l.fileTable + i * 44;
  };
  auto rootDir = [](std::vector<uint8_t>& p) {
    Layout l = layoutOf(p);
    return p.data() + l.tableStart + l.directoryTable;
  };
  // Record 1 is Savedata2.dat (plain, 5 bytes), 3 is push1, 5 is dai.mqo (packed).
  const std::vector<std::pair<const char*, Edit>> cases = {
      {"version 4", [](auto& p) { storeU16(p.data() + 2, 4); }},
      {"wrong magic", [](auto& p) { p[0] ^= 1; }},
      {"table past the end", [](auto& p) { storeU32(p.data() + 4, layoutOf(p).tableSize + 1); }},
      {"data start past the end",
       [](auto& p) { storeU32(p.data() + 8, static_cast<uint32_t>(p.size() + 1)); }},
      {"directory table outside",
       [](auto& p) { storeU32(p.data() + 20, layoutOf(p).tableSize - 8); }},
      {"huge entry count", [&](auto& p) { storeU32(rootDir(p) + 8, 0x7FFFFFFF); }},
      {"first entry outside", [&](auto& p) { storeU32(rootDir(p) + 12, 0xFFFFFF00); }},
      {"name outside", [&](auto& p) { storeU32(fileRecord(p, 1), 0xFFFFFFF0); }},
      {"name words outside",
       [&](auto& p) {
         // A record's first field is the name's offset from the start of the tables. Setting the
         // first word of the name to 0xFFFF leaves that offset valid and makes the name itself run
         // out of the table.
         uint8_t* name = p.data() + layoutOf(p).tableStart + loadU32(fileRecord(p, 1));
         storeU16(name, 0xFFFF);
       }},
      {"directory loop", [&](auto& p) { storeU32(fileRecord(p, 3) + 32, 0); }},
      {"shared records",
       [&](auto& p) {
         // Offset 32 of a folder's record leads to its directory record, whose offset 12 is the
         // position of its first child record in bytes. The value 44 is therefore record 1, which
         // already belongs to the root.
         uint8_t* push1 = rootDir(p) + loadU32(fileRecord(p, 3) + 32);
         storeU32(push1 + 12, 44);  // push1 claims the root's records
       }},
      {"plain data past the end", [&](auto& p) { storeU32(fileRecord(p, 1) + 36, 0x10000000); }},
      {"packed block past the end", [&](auto& p) { storeU32(fileRecord(p, 5) + 40, 0x10000000); }},
      {"packed block too small", [&](auto& p) { storeU32(fileRecord(p, 5) + 40, 8); }},
      {"size beyond what the block can give",
       [&](auto& p) {
         // The claimed size is one more than 2049 bytes for each block byte after the first nine.
         // A packed size of 100 would give 91 * 2049 + 1 = 186,460.
         uint32_t packed = loadU32(fileRecord(p, 5) + 40);
         storeU32(fileRecord(p, 5) + 36, (packed - 9) * 2049 + 1);
       }},
  };
  {
    std::string fault;
    // The untouched image has to open first, or the refusals below could come from something other
    // than the edits.
    ASSERT_TRUE(openImage(image, defaultKey(), &fault)) << fault;
  }
  for (const auto& [name, edit] : cases) {
    auto damaged = image;
    editPlain(damaged, defaultKey(), edit);
    std::string fault;
    EXPECT_FALSE(openImage(damaged, defaultKey(), &fault)) << name;
    EXPECT_FALSE(fault.empty()) << name;
  }
  // The cuts leave nothing, part of the head, a head one byte short of the end of its field at
  // offset 20, and an image that lacks just its last byte.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, std::size_t{23}, image.size() - 1}) {
    std::vector<uint8_t> shorter(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(openImage(shorter)) << cut;
  }
}

// A block whose stream is damaged opens as an archive but its entry fails.
TEST(ArchiveReader, DamagedBlockFailsTheEntryOnly) {
  WriteEntry bad;
  bad.path = "bad.bin";
  // The head agrees with itself: data size 4 matches rawDataSize and block size 12 is the number
  // of bytes given. The fault therefore appears only when the stream is unpacked.
  bad.rawBlock =
      std::vector<uint8_t>{4, 0, 0, 0, 12, 0, 0, 0, 0xF0, 0xF0, 3, 0};  // distance size 3
  bad.rawDataSize = 4;
  WriteEntry mismatch;
  mismatch.path = "mismatch.bin";
  mismatch.rawBlock = std::vector<uint8_t>{5, 0, 0, 0, 11, 0, 0, 0, 0xF0, 'a', 'b'};
  mismatch.rawDataSize = 2;  // the head says 5
  // Opening checks the tables and does not unpack blocks, so both bad entries get through here and
  // fail on reading, while their neighbour stays readable.
  auto a = openImage(makeArchive({bad, mismatch, fileEntry("good.txt", "good")}));
  ASSERT_TRUE(a);
  EXPECT_EQ(contentOf(*a, "bad.bin"),
            std::string("<") + describe(UnpackFault::DistanceSizeThree) + ">");
  EXPECT_EQ(contentOf(*a, "mismatch.bin"), std::string("<") + describe(UnpackFault::BadHead) + ">");
  EXPECT_EQ(contentOf(*a, "good.txt"), "good");
}

TEST(ArchiveReader, LookupCostDoesNotGrowWithEntries) {
  std::vector<WriteEntry> entries;
  for (int i = 0; i < 1000; ++i)
    entries.push_back(fileEntry("dir/f" + std::to_string(i) + ".txt", "x"));
  WriteOptions options;
  options.storeOnly = true;
  auto a = openImage(makeArchive(entries, options));
  ASSERT_TRUE(a);
  // The name differs in case from the stored one and is the last of the thousand in byte order, so
  // a search through the records would need far more than the two probes counted below.
  ASSERT_TRUE(a->findFile("DIR/F999.TXT"));
  EXPECT_EQ(a->probes(), 2u);  // one per component
}

}  // namespace
}  // namespace kovalmi::assets::archive
