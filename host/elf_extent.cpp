/*
 * Looks through an ELF file's headers and names the first part found to lie past the end of the
 * file. It reads the file header, picks the field offsets for the 32-bit or 64-bit class, then
 * checks the program header table, each segment and the section header table against the file
 * size. An empty answer means that nothing missing was found or that the file is left to the
 * loader.
 */
#include "host/elf_extent.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// The fields of the ELF header and program headers this check reads, at their offsets in each class.
struct ElfLayout {
  std::size_t headerSize;
  std::size_t programTableOffsetAt, sectionTableOffsetAt, offsetSize;
  std::size_t programEntrySizeAt, programCountAt, sectionEntrySizeAt, sectionCountAt;
  std::size_t segmentOffsetAt, segmentFileSizeAt;
};
constexpr ElfLayout kElf32{52, 28, 32, 4, 42, 44, 46, 48, 4, 16};
constexpr ElfLayout kElf64{64, 32, 40, 8, 54, 56, 58, 60, 8, 32};

// Puts the bytes together from the last to the first: 34 12 in hexadecimal gives 0x1234.
std::uint64_t little(const std::vector<unsigned char> &bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

// Whether [offset, offset + count × entry) lies within a file of fileSize bytes, without overflow.
bool within(std::uint64_t offset, std::uint64_t count, std::uint64_t entry, std::uint64_t fileSize) {
  // Must come first, or the subtraction below would wrap. Dividing instead of multiplying avoids
  // overflow: with 100 bytes, offset 64 and entries of 32, 36 / 32 leaves room for one entry.
  if (offset > fileSize) return false;
  return entry == 0 || count <= (fileSize - offset) / entry;
}

} // namespace

std::string elfExtentProblem(const std::string &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::uint64_t fileSize = static_cast<std::uint64_t>(in.tellg());
  in.seekg(0);
  // Room for the larger of the two headers; a 32-bit file may be shorter, and got tells how much
  // was read.
  std::vector<unsigned char> header(64, 0);
  in.read(reinterpret_cast<char *>(header.data()), static_cast<std::streamsize>(header.size()));
  const std::size_t got = static_cast<std::size_t>(in.gcount());
  if (got < 6 || std::memcmp(header.data(), "\x7f" "ELF", 4) != 0 || header[5] != 1) return {};
  if (header[4] != 1 && header[4] != 2) return {};
  const ElfLayout &elf = header[4] == 1 ? kElf32 : kElf64;
  const std::string damaged = "damaged module file: ";
  if (got < elf.headerSize) return damaged + "it ends inside its ELF header, at byte " + std::to_string(fileSize);

  const std::uint64_t programOffset = little(header, elf.programTableOffsetAt, elf.offsetSize);
  const std::uint64_t programEntry = little(header, elf.programEntrySizeAt, 2);
  const std::uint64_t programCount = little(header, elf.programCountAt, 2);
  const std::uint64_t sectionOffset = little(header, elf.sectionTableOffsetAt, elf.offsetSize);
  const std::uint64_t sectionEntry = little(header, elf.sectionEntrySizeAt, 2);
  const std::uint64_t sectionCount = little(header, elf.sectionCountAt, 2);
  const std::string ends = ", but the file ends at byte " + std::to_string(fileSize) + " (is it cut short?)";
  if (!within(programOffset, programCount, programEntry, fileSize))
    return damaged + "its program headers lie past its end" + ends;
  // Each entry must reach past the last field read from it, to byte 20 or 40 by class, or little()
  // would read outside table.
  if (programEntry < elf.segmentFileSizeAt + elf.offsetSize)
    return damaged + "its program headers are " + std::to_string(programEntry) + " bytes each, too few";

  std::vector<unsigned char> table(static_cast<std::size_t>(programCount * programEntry));
  // A file shorter than 64 bytes has set the stream's fail state, under which the seek would do
  // nothing.
  in.clear();
  in.seekg(static_cast<std::streamoff>(programOffset));
  in.read(reinterpret_cast<char *>(table.data()), static_cast<std::streamsize>(table.size()));
  if (static_cast<std::size_t>(in.gcount()) != table.size()) return {};
  for (std::uint64_t i = 0; i < programCount; ++i) {
    const std::size_t entry = static_cast<std::size_t>(i * programEntry);
    const std::uint64_t offset = little(table, entry + elf.segmentOffsetAt, elf.offsetSize);
    const std::uint64_t size = little(table, entry + elf.segmentFileSizeAt, elf.offsetSize);
    if (!within(offset, size, 1, fileSize))
      return damaged + "its segment " + std::to_string(i) + " runs to byte " + std::to_string(offset + size) + ends;
  }
  // An offset of 0 means that the file has no section headers.
  if (sectionOffset != 0 && !within(sectionOffset, sectionCount, sectionEntry, fileSize))
    return damaged + "its section headers lie past its end" + ends;
  return {};
}
