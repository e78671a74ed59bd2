/*
 * Turns the drive map text into a list of mounts in letter order and works out the device byte of
 * a mount from its place in that list. ParseDriveMap cuts the text at semicolons, has ParseEntry
 * fill one mount per entry, and refuses a second mount for the same letter. The first bad entry
 * ends the parse with an empty list and a message. The code keeps no state between calls.
 */
#include "dos_view/drive_map.h"

#include <algorithm>

#include "common/visible_text.h"

namespace venko {
namespace {

struct KindName {
  std::string_view name;
  DriveKind kind;
};

constexpr KindName kKinds[] = {
    {"sasi", DriveKind::kSasi}, {"scsi", DriveKind::kScsi}, {"fdd", DriveKind::kFdd},
    {"ram", DriveKind::kRam},   {"etc", DriveKind::kEtc},
};

// Only `a` is folded to lower case, so `b` must already be lower case, as the names in kKinds are.
bool SameWordIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Expects an entry with its outer blanks trimmed. Blanks inside count: "A =/x" fails because the
// second byte is not '='.
bool ParseEntry(std::string_view entry, DriveMount& mount, std::string& error) {
  std::string quoted = "\"" + VisibleText(entry) + "\": ";
  if (entry.size() < 2 || entry[1] != '=') {
    error = quoted + "expected a drive letter, '=' and a folder";
    return false;
  }
  char letter = entry[0];
  if (letter >= 'a' && letter <= 'p') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'P') {
    error = quoted + "the drive letter must be one of A to P";
    return false;
  }
  mount.drive = letter - 'A';
  mount.kind = DriveKind::kSasi;
  std::string_view rest = entry.substr(2);
  // A leading '/' means no kind was given, so a colon later in the path, as in "A=/mnt/x:y", stays
  // part of the folder name.
  if (!rest.empty() && rest.front() != '/') {
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
      error = quoted + "the folder must be an absolute path";
      return false;
    }
    std::string_view word = rest.substr(0, colon);
    const KindName* found = nullptr;
    for (const KindName& k : kKinds) {
      if (SameWordIgnoringCase(word, k.name)) found = &k;
    }
    if (!found) {
      error = quoted + "unknown drive kind \"" + VisibleText(word) + "\" (sasi, scsi, fdd, ram or etc)";
      return false;
    }
    mount.kind = found->kind;
    rest = rest.substr(colon + 1);
  }
  // "A=" and "A=fdd:" both end here; the test must precede front(), which needs a non-empty view.
  if (rest.empty()) {
    error = quoted + "no folder given";
    return false;
  }
  if (rest.front() != '/') {
    error = quoted + "the folder must be an absolute path";
    return false;
  }
  while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
  // "/media/usb//" is stored as "/media/usb", while "/" keeps its single character.
  mount.hostRoot.assign(rest);
  return true;
}

}  // namespace

bool ParseDriveMap(std::string_view text, std::vector<DriveMount>& drives, std::string& error) {
  drives.clear();
  error.clear();
  while (true) {
    std::size_t semicolon = text.find(';');
    // Without a further semicolon the count is npos, and substr takes all that is left.
    std::string_view entry = TrimBlanks(text.substr(0, semicolon));
    if (!entry.empty()) {
      DriveMount mount;
      if (!ParseEntry(entry, mount, error)) {
        drives.clear();
        return false;
      }
      for (const DriveMount& other : drives) {
        if (other.drive == mount.drive) {
          error = "drive " + std::string(1, static_cast<char>('A' + mount.drive)) +
                  " is given twice";
          drives.clear();
          return false;
        }
      }
      drives.push_back(std::move(mount));
    }
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  if (drives.empty()) {
    error = "no drive given";
    return false;
  }
  // DeviceAddressOf counts units by position, so this order makes unit numbers follow the letters,
  // however the entries were written.
  std::sort(drives.begin(), drives.end(),
            [](const DriveMount& a, const DriveMount& b) { return a.drive < b.drive; });
  return true;
}

std::vector<DriveMount> DefaultDriveMap(const std::string& workingFolder) {
  return {DriveMount{0, DriveKind::kSasi, workingFolder}};
}

// With A and C as SASI and B as FDD, index 2 has one SASI drive before it and gives 81h, while B
// gives 90h.
std::uint8_t DeviceAddressOf(const std::vector<DriveMount>& drives, std::size_t index) {
  if (index >= drives.size()) return 0xFF;
  DriveKind kind = drives[index].kind;
  int unit = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (drives[i].kind == kind) ++unit;
  }
  switch (kind) {
    case DriveKind::kFdd: return static_cast<std::uint8_t>(0x90 + unit);
    case DriveKind::kSasi: return static_cast<std::uint8_t>(0x80 + unit);
    case DriveKind::kScsi: return static_cast<std::uint8_t>(0xA0 + unit);
    case DriveKind::kRam: return 0xE0;
    case DriveKind::kEtc: return 0x00;
  }
  return 0xFF;
}

}  // namespace venko
