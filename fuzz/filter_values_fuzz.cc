// Filter values from the command line: any text after D, T or S.
#include <cstdint>
#include <string_view>

#include "finder/filter_values.h"
#include "finder/search_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  venko::SearchSettings settings;
  venko::ApplyDateOption(text, venko::PackDate(1994, 3, 5), settings);
  venko::ApplyTimeOption(text, settings);
  venko::ApplySizeOption(text, settings);
  if (settings.sizeLow > settings.sizeHigh && !settings.Has(venko::kSizeExact)) __builtin_trap();
  return 0;
}
