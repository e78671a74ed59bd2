// A folder's host names of any bytes: sorted where they lie, they come in the order a plain
// sort of the names gives, each entry still itself; the visible names given over them are
// all different, none empty, each a legal 8.3 name.
//
// The input is a list of records, each a byte and then the bytes of a name up to a NUL. The
// byte's low seven bits, doubled, tell how many bytes of the name before start this one (so
// that names sharing long starts, the sort's hard case, come easily); its top bit makes the
// entry a folder, whose inode follows its name.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos_view/dos_names.h"
#include "dos_view/folder_listing.h"
#include "dos_view/host_name_sort.h"
#include "machine/find_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using venko::ListingEntry;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  std::set<std::string> seen;
  venko::FolderListing listing;
  std::string previous;
  while (!input.empty() && names.size() < 4096) {
    const unsigned char lead = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    const std::size_t end = std::min(input.find('\0'), input.size());
    std::string name = previous.substr(0, std::min<std::size_t>(previous.size(), (lead & 0x7Fu) * 2u));
    name.append(input.substr(0, end));
    input.remove_prefix(std::min(end + 1, input.size()));
    if (name.size() > 255) name.resize(255);
    previous = name;
    if (name.empty() || !seen.insert(name).second) continue;  // a folder holds each name once
    ListingEntry e{};
    e.nameOffset = static_cast<std::uint32_t>(listing.names.size());
    e.nameLength = static_cast<std::uint16_t>(name.size());
    e.attribute = lead & 0x80 ? venko::kAttrDirectory : venko::kAttrArchive;
    listing.names.Append(name.c_str(), name.size() + 1);
    if (lead & 0x80) {
      const std::uint64_t inode = names.size() + 1;
      char bytes[sizeof inode];
      std::memcpy(bytes, &inode, sizeof bytes);
      listing.names.Append(bytes, sizeof bytes);
    }
    listing.entries.push_back(e);
    names.push_back(name);
  }
  const std::vector<ListingEntry> before(listing.entries.begin(), listing.entries.end());

  venko::SortEntriesByHostName(listing);
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());  // std::string compares bytes as unsigned
  if (listing.entries.size() != expected.size()) __builtin_trap();
  std::vector<std::string_view> hosts;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ListingEntry& e = listing.entries[i];
    if (listing.HostView(e) != expected[i]) __builtin_trap();
    for (char c : e.visible) {
      if (c != '\0') __builtin_trap();
    }
    // The entry moved whole: it is the entry made for this name (made in the order of the
    // names' offsets).
    const auto was = std::lower_bound(before.begin(), before.end(), e.nameOffset,
                                      [](const ListingEntry& b, std::uint32_t offset) { return b.nameOffset < offset; });
    if (was == before.end() || was->nameOffset != e.nameOffset || was->nameLength != e.nameLength ||
        was->attribute != e.attribute)
      __builtin_trap();
    if ((e.attribute & venko::kAttrDirectory) && listing.FolderInode(e) == 0) __builtin_trap();
    hosts.push_back(listing.HostView(e));
  }

  std::vector<venko::dosnames::ShortName> visible(hosts.size());
  venko::dosnames::AssignShortNames(hosts, visible);
  std::set<std::string_view> given;
  for (const venko::dosnames::ShortName& v : visible) {
    const std::string_view name = venko::dosnames::View(v);
    if (name.empty() || name.size() > 12 || !venko::dosnames::IsLegalShortName(name)) __builtin_trap();
    if (!given.insert(name).second) __builtin_trap();
  }
  return 0;
}
