// kovalmi-pack: creates, lists, extracts and prints "pack" archives with the
// same reader the game uses.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "assets/archive_codec.h"
#include "assets/archive_reader.h"
#include "assets/archive_writer.h"
#include "assets/printable.h"
#include "files/files.h"

namespace fs = std::filesystem;
namespace files = kovalmi::files;
using namespace kovalmi::assets::archive;
using kovalmi::assets::escapeControls;
using kovalmi::assets::quoteName;

namespace {

// One line naming the file and the fault, exit code 1.
struct Failure {
  std::string text;
};
// An output refused before anything is read or written (exit 2).
struct Refusal {
  std::string text;
};

// Always ends by exception, so a caller may use the value it just checked without a null test. The
// text becomes "file: fault", and main puts the program name in front, as in "kovalmi-pack:
// a.pack: no entry x".
[[noreturn]] void fail(const std::string& file, const std::string& fault) {
  throw Failure{file + ": " + fault};
}

// Every command derives its key here, so an archive made with a given text opens with the same
// text. An empty string, which is also what keyString holds when the option was not given, is
// passed on as null rather than as a pointer to empty text.
Key keyFor(const std::string& keyString) {
  return buildKey(keyString.empty() ? nullptr : keyString.c_str());
}

// Never returns null: a source that does not open and an archive that does not parse both leave
// through fail. The source is moved into the archive, so the caller has one object to keep alive
// for as long as it uses its entries.
std::unique_ptr<Archive> openArchive(const std::string& path, const std::string& keyString) {
  std::string fault;
  auto source = openFileSource(path, &fault);
  if (!source) fail(path, "cannot open: " + fault);
  auto archive = Archive::open(std::move(source), keyFor(keyString), &fault);
  if (!archive) fail(path, fault);
  return archive;
}

// --- create ------------------------------------------------------------------

void collect(const fs::path& directory, const std::string& prefix, int depth,
             const struct stat& skip, std::vector<WriteEntry>& out) {
  // The starting folder is depth 0, so 64 levels below it are still read and the 65th fails. stat
  // follows links, so a link to a folder above would otherwise recurse without end.
  if (depth > 64) fail(directory.string(), "folders nested too deeply (a link loop?)");
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms do not throw. A failed open or a failed step ends the loop, and ec is
  // tested once after it, so a half-read folder is reported instead of being packed as if it were
  // complete.
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) fail(directory.string(), "cannot list: " + ec.message());
  // Directory order depends on the file system; sorting by bytes gives the same entry order for
  // the same names.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const fs::path path = directory / name;
    if (hasSeparator(name)) fail(path.string(), "a name with \"\\\" cannot be stored");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(path.string(), std::strerror(errno));
    // Device and inode are compared rather than paths, so the old archive is recognised below the
    // packed folder under any spelling, link or hard link.
    if (st.st_dev == skip.st_dev && st.st_ino == skip.st_ino)
      continue;  // the archive being written
    // Paths are built with "/" whatever the depth: file x.txt in folder sub gets prefix "sub/" and
    // path "sub/x.txt". The top level has an empty prefix, so the packed folder's own name is not
    // stored.
    WriteEntry e;
    e.path = prefix + name;
    e.lastWriteTime = fileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (S_ISDIR(st.st_mode)) {
      e.isDirectory = true;
      // The folder's entry goes in before the recursion adds its contents, so a parent precedes
      // its children in the list, and an empty folder still gets an entry.
      out.push_back(std::move(e));
      collect(path, prefix + name + "/", depth + 1, skip, out);
    } else if (S_ISREG(st.st_mode)) {
      std::string error;
      // The whole file is held in memory until the archive is written. The error text is thrown as
      // it comes, without fail putting the path in front.
      if (files::readFile(path.string(), e.data, error) != files::OpenResult::Opened)
        throw Failure{error};
      out.push_back(std::move(e));
    } else {
      fail(path.string(), "neither a file nor a folder");
    }
  }
}

void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The archive is complete in memory before this call, so a failure while collecting or encoding
  // leaves an existing archive untouched.
  std::string error;
  if (!files::replaceFile(
          path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error))
    throw Failure{error};
}

void create(const std::string& archivePath, const std::string& dir, int format, bool store,
            const std::string& keyString) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) fail(dir, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) fail(dir, "not a folder");
  // The archive may not be among what it packs: not inside the folder, not
  // through a link (dangling or not) into it, not a hard link of one of its
  // files (the file layer's rules for every output).
  files::OutputPlan plan;
  plan.protectTree(dir, "the folder being packed");
  plan.addOutput(archivePath, "archive");
  if (const std::string refused = plan.check(); !refused.empty()) throw Refusal{refused};
  struct stat skip {};
  ::stat(archivePath.c_str(), &skip);
  std::vector<WriteEntry> entries;
  collect(dir, "", 0, skip, entries);
  WriteOptions options;
  options.version = static_cast<uint16_t>(format);
  options.storeOnly = store;
  options.key = keyFor(keyString);
  std::vector<uint8_t> bytes;
  std::string fault;
  if (!writeArchive(entries, options, bytes, &fault)) fail(archivePath, fault);
  writeFileAtomically(archivePath, bytes);
}

// --- list, cat, extract -------------------------------------------------------

void list(const std::string& archivePath, const std::string& keyString) {
  auto archive = openArchive(archivePath, keyString);
  const auto& entries = archive->entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // One line per entry, whatever bytes a name holds.
    std::printf("%c %u %u %s\n", e.isDirectory ? 'd' : 'f', e.isDirectory ? 0u : e.dataSize,
                e.isDirectory ? 0u : archive->storedSize(e), quoteName(archive->path(i)).c_str());
  }
}

// Streams one entry to `write` in pieces.
template <class Write>
void copyEntry(const std::string& archivePath, const Archive& archive, std::size_t index,
               Write write) {
  const Entry& e = archive.entries()[index];
  // A packed entry is decoded as a whole before write sees any of it, so a decoding fault passes
  // on no bytes of that entry. A plain entry goes out piece by piece, and a read fault can come
  // after earlier pieces were delivered.
  if (archive.isPacked(e)) {
    std::vector<uint8_t> bytes;
    std::string fault;
    if (!archive.readEntry(e, bytes, &fault))
      fail(archivePath, "entry " + archive.path(index) + ": " + fault);
    write(bytes.data(), bytes.size());
    return;
  }
  // Pieces are at most 1 MiB (1,048,576 bytes), which bounds memory for large plain entries. An
  // entry of 2,500,000 bytes goes out as 1,048,576, 1,048,576 and 402,848; an empty one never
  // calls write.
  std::vector<uint8_t> chunk(1 << 20);
  for (uint64_t pos = 0; pos < e.dataSize;) {
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), e.dataSize - pos));
    if (!archive.readPlain(e, pos, chunk.data(), n))
      fail(archivePath, "entry " + archive.path(index) + ": cannot read the stored bytes");
    write(chunk.data(), n);
    pos += n;
  }
}

void cat(const std::string& archivePath, const std::string& path, const std::string& keyString) {
  auto archive = openArchive(archivePath, keyString);
  auto index = archive->findFile(path);
  if (!index) fail(archivePath, "no entry " + path);
  copyEntry(archivePath, *archive, *index, [&](const uint8_t* p, std::size_t n) {
    if (std::fwrite(p, 1, n, stdout) != n) fail("standard output", "cannot write");
  });
  // fwrite may only have filled the buffer, so a full disk or similar fault can first show here.
  // Without the check, cat would report success for output that was cut short.
  if (std::fflush(stdout) != 0) fail("standard output", "cannot write");
}

// The name as the operating system will read it when it is written: every
// "/" byte is a separator there, also the second byte of a Shift-JIS
// character (which the game's lookup inside archives does not split at), so a
// name holding one is refused; so is a "\" that is not the second byte of a
// Shift-JIS character, and every name that is empty, "." or "..", or a drive.
bool safeName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A zero byte would end the name early once it is handed to the system as a C string, so the
  // name checked and the name used would differ.
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
  if (hasSeparator(name)) return false;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return false;
  return true;
}

// Folders are reached through descriptors and never through a link, so
// nothing lands outside `dir`; each file is a new file renamed over its name,
// so nothing is written through a file (or a hard link) already there.
void extract(const std::string& archivePath, const std::string& dir, const std::string& keyString) {
  auto archive = openArchive(archivePath, keyString);
  const auto& entries = archive->entries();
  // Every name is checked before anything is written.
  for (const Entry& e : entries)
    if (!safeName(e.name))
      fail(archivePath,
           "entry name " + quoteName(e.name) + " would leave " + dir + "; nothing extracted");
  // Identifies the archive by file rather than by path, so the look pass below can recognise it in
  // the target under another name.
  files::Target self;
  std::string reason;
  if (!files::resolveTarget(archivePath, self, reason)) fail(archivePath, reason);

  // Turns the parent index of each entry into lists of children, with one extra slot for entries
  // whose parent is negative. Parents -1, 0, 0 give children[3] = {0} and children[0] = {1, 2};
  // both walks below therefore start at entries.size().
  std::vector<std::vector<std::size_t>> children(entries.size() + 1);  // the last: the top
  for (std::size_t i = 0; i < entries.size(); ++i)
    children[entries[i].parent < 0 ? entries.size() : static_cast<std::size_t>(entries[i].parent)]
        .push_back(i);

  // What is already in the target is looked at first: an entry that would
  // replace the archive itself, or a link, FIFO or file where a folder goes
  // (or the other way round), stops the extraction before anything is written.
  auto shown = [&](std::size_t i) { return dir + "/" + archive->path(i); };
  // A std::function because the lambda has to call itself by name.
  std::function<void(std::size_t, const files::Folder&)> look = [&](std::size_t parent,
                                                                    const files::Folder& folder) {
    for (std::size_t i : children[parent]) {
      const Entry& e = entries[i];
      files::FileId id;
      const files::Kind there = folder.look(e.name, &id);
      // Nothing can exist below a missing folder, so its whole subtree is skipped along with it.
      if (there == files::Kind::Missing) continue;
      if (e.isDirectory) {
        if (there != files::Kind::Folder)
          fail(shown(i), std::string("is there and is ") + files::describe(there) +
                             ", not a folder; nothing extracted");
        files::Folder sub;
        if (!sub.openChild(folder, e.name)) throw Failure{sub.error()};
        look(i, sub);
      } else if (there != files::Kind::Regular) {
        fail(shown(i), std::string("is there and is ") + files::describe(there) +
                           ", not a regular file; nothing extracted");
      } else if (id == self.file) {
        fail(shown(i), "is the archive being extracted; nothing extracted");
      }
    }
  };
  files::Folder root;
  // A failed open is not an error yet, as the target folder may simply not exist; then there is
  // nothing to look at. If it cannot be opened for another reason, the second open below reports
  // that.
  if (root.open(dir)) look(entries.size(), root);

  std::error_code ec;
  // ec is left unread because the open that follows fails if the folder could not be made, and
  // supplies the message.
  fs::create_directories(dir, ec);
  if (!root.open(dir)) throw Failure{root.error()};
  // Walks the same tree as look, creating content this time. It runs only after look has returned
  // for every entry, since a conflict found halfway would leave a partial extraction.
  std::function<void(std::size_t, const files::Folder&)> write = [&](std::size_t parent,
                                                                     const files::Folder& folder) {
    for (std::size_t i : children[parent]) {
      const Entry& e = entries[i];
      if (e.isDirectory) {
        files::Folder sub;
        if (!sub.openChild(folder, e.name)) throw Failure{sub.error()};
        write(i, sub);
        continue;
      }
      files::OutputFile out;
      if (!out.openIn(folder, e.name, files::WriteMode::Replace)) throw Failure{out.error()};
      copyEntry(archivePath, *archive, i, [&](const uint8_t* p, std::size_t n) {
        if (!out.write(p, n)) throw Failure{out.error()};
      });
      // The file takes its name only here, after copyEntry has delivered every byte. A fault in a
      // later entry does not undo the files already committed.
      if (!out.commit()) throw Failure{out.error()};
    }
  };
  write(entries.size(), root);
}

std::string hexKey(const Key& key) {
  std::string out;
  // Two hex digits and the terminating zero; the leading zero is kept, so byte 10 prints as "0a"
  // and each byte takes two characters.
  char buf[3];
  for (uint8_t b : key) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kovalmi-pack: create, list, extract and print Kovalmi \"pack\" archives",
               "kovalmi-pack"};
  app.require_subcommand(1, 1);
  app.set_version_flag("--version", "kovalmi-pack 1.0.0");

  std::string archivePath, dir, path, keyString;
  int format = 3;
  bool store = false, second = false;

  auto* create_ = app.add_subcommand("create", "write ARCHIVE holding everything below DIR");
  create_->add_option("ARCHIVE", archivePath, "archive to write")->required();
  create_->add_option("DIR", dir, "folder to pack")->required();
  create_->add_option("--format", format, "format version (0..3; 0 and 1 never compress)")
      ->check(CLI::Range(0, 3));
  create_->add_flag("--store", store, "keep every entry uncompressed");
  create_->add_option("--key-string", keyString, "build the key from this text");

  auto* list_ = app.add_subcommand("list", "one line per entry: d|f, size, stored size, path");
  list_->add_option("ARCHIVE", archivePath, "archive to read")->required();
  list_->add_option("--key-string", keyString, "build the key from this text");

  auto* extract_ = app.add_subcommand("extract", "write every entry below DIR");
  extract_->add_option("ARCHIVE", archivePath, "archive to read")->required();
  extract_->add_option("DIR", dir, "target folder")->required();
  extract_->add_option("--key-string", keyString, "build the key from this text");

  auto* cat_ = app.add_subcommand("cat", "write one entry's bytes to standard output");
  cat_->add_option("ARCHIVE", archivePath, "archive to read")->required();
  cat_->add_option("PATH", path, "entry path (any case, \\ or /)")->required();
  cat_->add_option("--key-string", keyString, "build the key from this text");

  auto* key_ = app.add_subcommand("key", "print the 12-byte archive key as hex");
  auto* keyOpt = key_->add_option("--key-string", keyString, "build the key from this text");
  key_->add_flag("--second", second, "the second fixed key")->excludes(keyOpt);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "kovalmi-pack: %s\n%s", escapeControls(e.what()).c_str(),
                 app.help().c_str());
    return 2;
  }

  try {
    if (create_->parsed()) {
      create(archivePath, dir, format, store, keyString);
    } else if (list_->parsed()) {
      list(archivePath, keyString);
    } else if (extract_->parsed()) {
      extract(archivePath, dir, keyString);
    } else if (cat_->parsed()) {
      cat(archivePath, path, keyString);
    } else if (key_->parsed()) {
      std::printf("%s\n", hexKey(second ? kSecondKey : keyFor(keyString)).c_str());
    }
  } catch (const Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "kovalmi-pack: %s\n", escapeControls(f.text).c_str());
    return 1;
  } catch (const Refusal& r) {
    std::fprintf(stderr, "kovalmi-pack: %s\n", r.text.c_str());  // escaped by the check
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kovalmi-pack: %s: not enough memory\n",
                 escapeControls(archivePath).c_str());
    return 1;
  }
  return 0;
}
