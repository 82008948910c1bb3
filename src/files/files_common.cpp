// The file layer's code that is the same on every system: moving and
// destroying the handles (each system's part closes them), reading a whole
// file and replacing one, built on the system's InputFile and OutputFile.
//
// [SECTION] reading
// [SECTION] writing
#include <algorithm>
#include <utility>

#include "files/files.h"
#include "files/printable.h"

namespace kovalmi::files {

// [SECTION] reading ------------------------------------------------------------

std::string pathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path pathOf(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    kind_ = other.kind_;
    id_ = other.id_;
    size_ = other.size_;
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

InputFile::~InputFile() { close(); }

OpenResult readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                    uint64_t maxBytes, ReadOptions options) {
  bytes.clear();
  InputFile in;
  const OpenResult result = in.open(path, options);
  if (result != OpenResult::Opened) {
    error = in.error();
    return result;
  }
  if (in.size() > maxBytes) {
    error = escapeControls(path) + ": it is longer than " + std::to_string(maxBytes) + " bytes";
    return OpenResult::Failed;
  }
  bytes.resize(static_cast<std::size_t>(in.size()));
  std::size_t got = 0;
  for (;;) {
    // A file that grows while it is read is read up to the bound and one
    // byte beyond, which tells it is too long.
    if (got == bytes.size()) {
      if (got > maxBytes) break;
      bytes.resize(got + std::min<uint64_t>(64 * 1024, maxBytes - got + 1));
    }
    const long n = in.read(bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      error = in.error();
      bytes.clear();
      return OpenResult::Failed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  if (got > maxBytes) {
    error = escapeControls(path) + ": it is longer than " + std::to_string(maxBytes) + " bytes";
    bytes.clear();
    return OpenResult::Failed;
  }
  return OpenResult::Opened;
}

// [SECTION] writing ------------------------------------------------------------

Folder::Folder(Folder&& other) noexcept { *this = std::move(other); }

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    abandon();
    handle_ = std::exchange(other.handle_, -1);
    folderHandle_ = std::exchange(other.folderHandle_, -1);
    mode_ = other.mode_;
    inPlace_ = other.inPlace_;
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    name_ = std::move(other.name_);
    temporary_ = std::exchange(other.temporary_, {});
    error_ = std::move(other.error_);
  }
  return *this;
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(const std::string& reason) {
  if (error_.empty()) error_ = escapeControls(path_) + ": " + reason;
  return false;
}

std::string OutputFile::reason() const {
  const std::size_t shown = escapeControls(path_).size() + 2;  // "<path>: "
  return error_.size() > shown ? error_.substr(shown) : error_;
}

bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) {
  OutputFile out;
  if (out.open(path, WriteMode::Replace) && out.write(bytes) && out.commit()) return true;
  error = out.error();
  return false;
}

}  // namespace kovalmi::files
