#include "disk_image/fat_volume.h"

#include <algorithm>
#include <cstring>

namespace venko::image {
namespace {

constexpr std::uint8_t kFreeEntry = 0x00;
constexpr std::uint8_t kDeletedEntry = 0xE5;
constexpr std::uint8_t kLongNameAttributes = 0x0F;

// Adds one 32-byte directory entry; false at the end mark.
bool TakeEntry(const std::uint8_t* e, std::vector<DirEntry>& out) {
  if (e[0] == kFreeEntry) return false;
  if (e[0] == kDeletedEntry || e[11] == kLongNameAttributes) return true;
  DirEntry d;
  std::memcpy(d.name.data(), e, 11);
  // A name that starts with the byte E5h (a Shift-JIS lead byte) is stored with 05h.
  if (e[0] == 0x05) d.name[0] = static_cast<char>(0xE5);
  d.attribute = e[11];
  d.time = Le16(e + 22);
  d.date = Le16(e + 24);
  d.cluster = Le16(e + 26);
  d.size = Le32(e + 28);
  out.push_back(d);
  return true;
}

}  // namespace

std::optional<FatVolume> FatVolume::Open(const ImageBytes& bytes, const DiskLayout& layout, std::uint64_t offset,
                                         bool floppy, std::string& why) {
  FatVolume v;
  v.bytes_ = &bytes;
  v.layout_ = &layout;
  v.offset_ = offset;
  std::uint8_t boot[kBootSectorBytes];
  if (!layout.Read(bytes, offset, boot, sizeof boot)) {
    why = "its boot sector cannot be read";
    return std::nullopt;
  }
  std::optional<BootParameters> p = ParseBootSector(boot);
  if (!p && floppy) {
    // Early PC-98 floppies carry no BPB: their geometry says what they are, the first FAT
    // entry (media byte, FFh FFh) that they are FAT at all.
    p = FloppyDefaults(layout.geometry);
    std::uint8_t head[3];
    if (p && !(layout.Read(bytes, offset + std::uint64_t{p->reservedSectors} * p->bytesPerSector, head, 3) &&
               head[0] >= 0xF0 && head[1] == 0xFF && head[2] == 0xFF)) {
      p.reset();
    }
  }
  if (!p) {
    why = "no FAT12 or FAT16 boot sector";
    return std::nullopt;
  }
  v.p_ = *p;
  v.rootStart_ = p->reservedSectors + p->fats * p->sectorsPerFat;
  v.dataStart_ = v.rootStart_ + p->rootEntries * 32 / p->bytesPerSector;
  v.clusters_ = (p->totalSectors - v.dataStart_) / p->sectorsPerCluster;
  // Only the part of the FAT that has entries for the clusters is kept.
  const std::size_t entries = std::size_t{v.clusters_} + 2;
  const std::size_t fatBytes = v.IsFat12() ? (entries * 3 + 1) / 2 : entries * 2;
  v.fat_.resize(fatBytes);
  bool read = false;
  for (std::uint32_t k = 0; k < p->fats && !read; ++k) {
    read = v.ReadSectors(p->reservedSectors + std::uint64_t{k} * p->sectorsPerFat, v.fat_.data(), fatBytes);
  }
  if (!read) {
    why = "its FAT cannot be read";
    return std::nullopt;
  }
  for (std::uint32_t c = 2; c < v.clusters_ + 2; ++c) {
    if (v.Entry(c) == 0) ++v.free_;
  }
  return v;
}

std::uint32_t FatVolume::Entry(std::uint32_t cluster) const {
  if (IsFat12()) {
    const std::size_t at = std::size_t{cluster} * 3 / 2;
    const std::uint32_t pair = fat_[at] | fat_[at + 1] << 8;
    return cluster & 1 ? pair >> 4 : pair & 0xFFF;
  }
  return Le16(&fat_[std::size_t{cluster} * 2]);
}

void FatVolume::Chain(std::uint32_t first, std::uint32_t most, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (most == 0 || !ValidCluster(first)) return;
  std::vector<bool> seen(std::size_t{clusters_} + 2);
  std::uint32_t c = first;
  while (out.size() < most && ValidCluster(c) && !seen[c]) {
    seen[c] = true;
    out.push_back(c);
    // End marks, bad clusters, free and reserved entries all end the chain here.
    c = Entry(c);
  }
}

bool FatVolume::ReadCluster(std::uint32_t cluster, std::uint32_t within, void* out, std::size_t n) const {
  if (!ValidCluster(cluster) || within > ClusterBytes() || n > ClusterBytes() - within) return false;
  const std::uint64_t sector = dataStart_ + std::uint64_t{cluster - 2} * p_.sectorsPerCluster;
  return layout_->Read(*bytes_, offset_ + sector * p_.bytesPerSector + within, out, n);
}

DirectoryRead FatVolume::ReadDirectory(std::uint32_t cluster, std::vector<DirEntry>& out) const {
  out.clear();
  const std::uint32_t sectorBytes = p_.bytesPerSector;
  std::vector<std::uint8_t> buffer;
  // One sector (of the root) or one cluster at a time: what is read before a damaged place
  // is kept.
  auto takeAll = [&](std::size_t count) {
    for (std::size_t at = 0; at + 32 <= count; at += 32) {
      if (out.size() >= kMostEntries || !TakeEntry(&buffer[at], out)) return false;
    }
    return true;
  };
  if (cluster == 0) {
    buffer.resize(sectorBytes);
    const std::uint32_t sectors = p_.rootEntries * 32 / sectorBytes;
    for (std::uint32_t s = 0; s < sectors; ++s) {
      if (!ReadSectors(rootStart_ + s, buffer.data(), sectorBytes)) {
        return s == 0 ? DirectoryRead::kUnreadable : DirectoryRead::kBroken;
      }
      if (!takeAll(sectorBytes)) return DirectoryRead::kWhole;
    }
    return DirectoryRead::kWhole;
  }
  if (!ValidCluster(cluster)) return DirectoryRead::kUnreadable;
  std::vector<std::uint32_t> chain;
  const std::uint32_t most = static_cast<std::uint32_t>(kMostEntries * 32 / ClusterBytes() + 1);
  Chain(cluster, most, chain);
  buffer.resize(ClusterBytes());
  for (std::size_t k = 0; k < chain.size(); ++k) {
    if (!ReadCluster(chain[k], 0, buffer.data(), buffer.size())) {
      return k == 0 ? DirectoryRead::kUnreadable : DirectoryRead::kBroken;
    }
    if (!takeAll(buffer.size())) return DirectoryRead::kWhole;
  }
  // A chain that ends at a bad place rather than an end mark broke off.
  const std::uint32_t last = Entry(chain.back());
  const std::uint32_t endMark = IsFat12() ? 0xFF8 : 0xFFF8;
  return last >= endMark ? DirectoryRead::kWhole : DirectoryRead::kBroken;
}

std::string FatVolume::Label() const {
  std::vector<DirEntry> root;
  ReadDirectory(0, root);
  for (const DirEntry& e : root) {
    if ((e.attribute & 0x08) && e.attribute != kLongNameAttributes) return std::string(e.name.data(), 11);
  }
  return "";
}

}  // namespace venko::image
